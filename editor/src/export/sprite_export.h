// Sprite export: recording the exported effect into sprite data (on a thread of its own, with the
// modal "Recording Particles"), the sprite-data settings' length and compression rules, the
// recording for sprite sheets, the per-frame bounding boxes (on the CPU, or on the GPU by two
// computes) and the framing that fits a camera to them, sprite sheets written as PNG files (a packed
// sheet, a strip or one image per frame), the Export window and the picture its canvas shows, the
// recordings the playback compute draws, and the sprite-data view.
//
// Threads: the recording thread borrows the preview stage through the request word (the main thread
// clears the stage first) and records into a record and a settings copy of its own; the main thread
// moves both into the library when it collects the thread, so the thread never writes a record the
// main thread reads. recording_done is stored last, with release order, after every result it
// publishes; recording_step is written by the particle library's recording as it advances.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

#include "document/history.h"
#include "export/export_context.h"
#include "preview/playback_ribbons.h"
#include "render/post_processing.h"
#include "render/render_resources.h"
#include "preview/sprite_playback.h"

struct ImDrawList;
struct ImDrawCmd;

namespace vyr_editor {

struct Jobs;
struct NameTables;
struct Preview;
struct UpdateRate;
struct PreviewCanvas;
struct Selection;
struct Settings;
struct SpriteExport;

// The modal's title and its step texts, by the recording's progress code (0 to 5; 6 is done).
constexpr const char* kRecordingModal = "Recording Particles";
constexpr int32_t kRecordingStepDone = 6;
// Bits of the sprite-data and sprite-sheet settings' flag words that these views set or read.
constexpr uint32_t kSpriteFlagLoop = 0x1u;
constexpr uint32_t kSpriteFlagSeamless = 0x2u;
constexpr uint32_t kSpriteFlagNeedsRecording = 0x4u;
constexpr uint32_t kSpriteFlagTransparency = 0x8u;
constexpr uint32_t kSpriteFlagAutoSetFrames = 0x10u;
constexpr float kMinRecordingFrameRate = 30.0f;
constexpr float kMaxRecordingFrameRate = 240.0f;
constexpr uint32_t kMinCompressedLength = 2;     // a compressed recording keeps at least this many frames
constexpr uint32_t kSheetPixelLimit = 16777216;  // pixels of a sheet or strip that still export
constexpr uint32_t kSheetManagerInstances = 10;  // the views' animation manager
constexpr uint32_t kSheetManagerRows = 100000;
constexpr float kSheetMaxFrameSide = 16384.0f;   // a frame side is never taken as more pixels than this

// The colour options and layouts of a sprite-sheet export (the settings' colour option and layout).
enum SheetColorOption : uint32_t { SheetColor_Full = 0, SheetColor_OneColorAlpha = 1, SheetColor_GreyScale = 2, SheetColor_Count = 3 };
enum SheetLayout : uint32_t { SheetLayout_Sheet = 0, SheetLayout_Strip = 1, SheetLayout_SeparateImages = 2, SheetLayout_Count = 3 };
// Their names are the name tables' export_color_options and export_options (interface/name_tables.h).

// Where an export stands (the sheet settings' export state).
enum SheetExportState : uint32_t { SheetExport_Idle = 0, SheetExport_Requested = 1, SheetExport_Exported = 2, SheetExport_Finished = 3 };

// A width and a height (or columns and rows).
struct vyr_Extent {
    uint32_t width, height;
};

// Why a sprite-sheet export did not write (ExportSpriteSheet's result).
enum SheetExportResult : int32_t {
    SheetExportResult_Written = 0,
    SheetExportResult_Cancelled = 1,  // the save dialog was cancelled: nothing written
    SheetExportResult_NoEffect = 2,   // no valid exported effect
    SheetExportResult_GpuFailed = 3,  // a target or a frame could not be made or drawn
    SheetExportResult_WriteFailed = 4, // a PNG could not be written (an earlier file is left whole)
};

// One bounding-box compute with its buffers: the manager's rows it reads and its group boxes.
struct GpuBoundsCompute {
    vesk_shader_handle shader = {};
    vesk_compute_handle compute = {};
    vesk_buffer_t* rows = nullptr;   // the manager's sprite (or ribbon) rows
    uint32_t rows_index = 0xFFFFFFFFu;
    vesk_buffer_t* boxes = nullptr;  // 32 bytes per group of 256 rows of every frame
    uint32_t boxes_index = 0xFFFFFFFFu;
};

// The bounding-box computes of sprites and ribbons (gpu_sprite_bounds.cpp), made on first use.
struct GpuSpriteBounds {
    vesk_device_t* device = nullptr;
    GpuBoundsCompute sprites;
    GpuBoundsCompute ribbons;
};

// What the sprite-data view's playback callbacks read when the preview feeds its particles (the
// preview render record's instance source, GPU playback and ribbon playback, whose user it is): the
// view sets it from its context each frame it plays.
struct SpriteDataViewSource {
    SpriteExport* sprite_export = nullptr; // the view's playback time and rows
    Preview* preview = nullptr;            // the render set and the playback the frame goes into
    const Selection* selection = nullptr;  // the edited effect, whose recording plays
    const Settings* settings = nullptr;    // "sprite_data_tab_use_compute"
};

// The state of the sprite export views, one record of the editor.
struct SpriteExport {
    vyr_effect_descriptor_s* exported_effect = nullptr; // the effect shown in the export views
    vyr_effect_descriptor_s* loaded_effect = nullptr;   // the exported effect as it was last loaded for playback
    bool start_recording = false;                      // a sprite-data recording is asked for
    std::atomic<bool> recording_done{false};           // the thread has finished: stored last, release order
    std::atomic<bool> recording_busy{false};           // from the start of a recording until it is collected
    std::atomic<bool> recording_cancelled{false};      // the modal's Cancel: the result is thrown away
    std::thread::id main_thread_id;                    // the thread that started the recording
    int32_t recording_step = 0;                        // progress code 0 to 6 (atomic stores by the library)
    bool reload_sprite_data = false;                   // the manager must be reloaded from the library
    uint32_t sheet_recording_loaded = 0;               // 1 while the manager holds the sheet recording
    int32_t length_edit = 32;                          // "Length" of the sprite-data view
    float frame_rate_edit = 60.0f;                     // "Recording Frame Rate"
    int32_t sheet_length_edit = 32;                    // "Length" of the Export window
    vyr_animation_manager_s* manager = nullptr;        // the views' player, made on first load
    vyr_sprite_data_s sheet_sprite_data = {};          // the recording RecordFrames makes for sprite sheets
    bool sheet_sprite_data_made = false;               // sheet_sprite_data holds blocks to free
    vyr_effect_descriptor_s* sheet_recorded_effect = nullptr; // the effect sheet_sprite_data was recorded from (compared, never read)
    const vyr_effect_descriptor_s* noted_emitter = nullptr; // the edited emitter or ribbon the window saw last (compared, never read)
    float frame_size_edit[2] = {256.0f, 256.0f};       // the frame width and height being edited
    vyr_Extent sheet_image_size = {};                  // set by SetExportImages
    vyr_Extent sheet_grid = {};                        // columns and rows of a packed sheet
    bool sheet_done = false;                           // set after a recording or an export
    int32_t last_export_result = SheetExportResult_Written;
    vyr_vec3_t playback_position = {};                 // where the loaded animation instance is placed
    vesk_camera_t sheet_camera = {};                   // the sheet view's camera, copied from the settings
    float sheet_zoom = 1.0f;                           // display zoom of the Export window's canvas, 0.02 to 4
    float canvas_position[2] = {};                     // the canvas's top-left corner on the screen
    float canvas_size[2] = {1.0f, 1.0f};               // the canvas (at least 1 x 1) and its centre
    float canvas_centre[2] = {0.5f, 0.5f};
    bool canvas_hovered = false;                       // the mouse is over the canvas (kept while the right button is held)
    bool positioning = false;                          // the effect is being placed with the mouse
    bool moving = false;                               // the effect or the camera moved this frame
    bool sheet_popup_open = false;                     // one of the window's popups is open: canvas clicks wait
    vesk_vec3 camera_ray = {};                         // the ray through the last placed frame pixel
    // The sheet view's framing of the recording: applied to the view's projection so that a recording
    // the camera would cut shows whole (SheetRecordingFraming); kept while the effect is being placed.
    vesk_matrix4 sheet_framing = {};
    bool sheet_framed = false;                         // sheet_framing applies (false: the camera's own view)
    bool show_frame_border = false;                    // "Show Frame Border": the frame outlined among seamless tiles
    bool sheet_playing = false;                        // the canvas plays the recording; the "Frame" slider stops it
    bool sheet_drawn = false;                          // the window drew its canvas this interface frame
    GpuSpriteBounds gpu_bounds;                        // the recorded frames' boxes on the GPU
    // The sprite-data export's manager while its file-operation thread waits for
    // vyrRequest_BoundingBoxes (stored before the request is posted, cleared after it was served).
    std::atomic<vyr_animation_manager_s*> export_manager{nullptr};
    bool magenta_mask = false;                         // the canvas draws the frame masked in magenta (set each frame)
    vyr_random_s seed_random = {{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull}}; // the seed button's generator

    // The canvas's picture: the recorded frame fed into the "Anim Billboard Layer" each frame and
    // drawn with the library set's pipeline, shape rows and ramps, through a uniform of its own
    // holding the sheet camera (the preview's uniform keeps the preview camera).
    vyr_library_render_resources_s frame_set = {};     // the library set's indexes with the layer and uniform below
    vesk_layer_handle anim_layer = {};                 // "Anim Billboard Layer"
    vesk_uniform_buffer_handle sheet_uniform = {};     // "Sprite Sheet uniform"
    bool frame_set_tried = false;                      // the layer and uniform were asked for (once)
    uint32_t frame_instances = 0;                      // instances fed into the layer this frame
    uint32_t shown_frame = 0;                          // the recorded frame the canvas shows
    SpritePlayback sheet_playback;                     // the canvas's frame played by the compute (the setting "sprite_data_tab_use_compute")
    PlaybackRibbons sheet_ribbons;                     // the canvas's frame's recorded ribbons
    vesk_atlas_region_t frame_region = {};             // the sheet frame target as the canvas draws it
    PostProcessingPasses sheet_post_passes = {};       // the sheet's tone mapping (no viewport widgets)
    std::vector<vyr_instance_s> frame_rows;            // the shown frame's rows, kept between frames
    float sprite_data_time_ms = 0.0f;                  // the sprite-data view's playback time
    bool sprite_data_playing = false;                  // the sprite-data view plays; "Time (ms)" stops it
    std::vector<vyr_instance_s> sprite_data_rows;      // the rows the sprite-data view hands to the preview
    int32_t interpolation_mode = 1;                    // the setting "sprite_data_tab_use_compute": 0 none, 1 GPU interpolation
    SpriteDataViewSource view_source;                  // the user of the sprite-data view's playback callbacks

    // What the thread works on: a copy of the settings and a record of its own (moved into the
    // library at collection), the effect and the stage it borrowed.
    vyr_sprite_data_settings_s thread_settings = {};
    vyr_sprite_data_s thread_record = {};
    vyr_effect_descriptor_s* thread_effect = nullptr;
};

// ---- Recording (sprite_recording.cpp) ------------------------------------------------------------
// The exported effect when it is a valid descriptor; clears a pointer without the descriptor tag.
vyr_effect_descriptor_s* ExportedEffect(SpriteExport* sprite_export);
// The progress bar's fraction for a step code; compressed recordings advance in quarters, others in halves.
float RecordingProgressFraction(int32_t step, bool compressed);
// The modal's line for a step code ("" for the done step and unknown codes).
const char* RecordingStepText(int32_t step);
// Starts the recording thread on the preview stage `stage` (its thread in `jobs`) when asked, collects
// it when it is done and draws the modal "Recording Particles" with its progress and a Cancel
// button; once per interface frame.
void DrawRecordSpritesModal(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage);
// Starts a recording of the exported effect on the preview stage `stage`, on its thread in `jobs`
// (the modal's first step, without the modal); false when one runs already, or there is no effect or
// no preview stage.
bool StartSpriteRecording(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage);
// Joins a finished recording and moves its record and settings into the library (unless it was
// cancelled); true when one was collected.
bool CollectSpriteRecording(SpriteExport* sprite_export, Jobs* jobs);
// The recording thread: waits for the preview stage `stage` (vyrRequest_ClearPreviewStage in the
// request word of `jobs`), records into `sprite_export`'s thread record, raises the done flag; returns 1.
int RecordSpriteDataThread(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage);
// Records the exported effect for the sprite sheet into the sheet sprite data, at 60 x the sheet's
// playback speed frames a second (a speed of 0 or less counts as 1); the editor's update rate
// `update_rate` is set for the recording and restored after.
void RecordFrames(SpriteExport* sprite_export, UpdateRate* update_rate, vyr_stage_s* stage);
// Frees the sheet sprite data.
void FreeAnimationData(SpriteExport* sprite_export);
// Loads one effect's sprite data (null: the library's record) into the views' manager, with
// bounding boxes for `frames` frames (on the context's device); "Nothing was recorded" when the
// recording has no frames.
void AddSpriteDataToAnimationManager(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_data_s* data,
                                     uint32_t frames);
// Gives back the manager, the sheet recording and a collected thread's record; joins a running
// thread (in `jobs`) first.
void ReleaseSpriteExport(SpriteExport* sprite_export, Jobs* jobs);

// ---- The sprite-data settings' edit rules (sprite_recording.cpp) ---------------------------------
// "Length" edited to `length` (at least 1): the current frame is clamped, frames take the length and
// the compression follows; needs recording.
void SpriteDataLengthEdited(vyr_sprite_data_settings_s* settings, int32_t length);
// "Compressed Length" edited: clamped to 2..frames (frames itself when fewer than 2 frames), the
// playback speed follows (1 for a recording of fewer than 2 frames); needs recording.
void SpriteDataCompressedLengthEdited(vyr_sprite_data_settings_s* settings, int32_t compressed_length);
// "Recording Frame Rate" edited: clamped to 30..240; needs recording.
void SpriteDataFrameRateEdited(vyr_sprite_data_settings_s* settings, float rate);
// A settings record whose frame offset marks it uninitialised, given its defaults.
void ResetSpriteDataSettingsIfUnset(vyr_sprite_data_settings_s* settings);

// ---- Bounding boxes and framing (sprite_bounds.cpp; on the GPU, gpu_sprite_bounds.cpp) ------------
// Fills the boxes and spheres of the effect's record in the manager for its first `frames` frames:
// each frame's sprites, grown by their reach, and its ribbons' positions; an empty frame is all zero.
void CalculateBoundingBoxes(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect, uint32_t frames);
// The same for one record by its path hash; false when the manager holds none.
bool CalculateRecordBoundingBoxes(vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t frames);
// The same on the editor's GPU, `device` (the sprites' boxes by groups of 256 from the computes of
// `bounds`, the ribbons on the CPU); on the CPU when there is no device or a GPU step fails.
void CalculateBoundingBoxes(GpuSpriteBounds* bounds, vesk_device_t* device, vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect,
                            uint32_t frames);
// The boxes of every root effect of `library` marked for export that `manager` (the sprite-data
// export's) holds, all of each record's frames: through CalculateBoundingBoxes with `bounds` on
// `device` when `on_gpu` (the main thread only), else on the CPU.
void CalculateExportBoundingBoxes(vyr_library_s* library, GpuSpriteBounds* bounds, vesk_device_t* device, vyr_animation_manager_s* manager,
                                  bool on_gpu);
// Serves the request for a sprite-data export's boxes (vyrRequest_BoundingBoxes): the boxes of the
// manager the export's thread handed over, on the GPU, while that export is the pending file
// operation; stores 0 in the request word whatever it did.
void CalculateBoundingBoxesForExport(const SpriteExportContext& context);
// Grows [low, high] by the path samples the ribbons of a recorded ribbon frame are drawn through (the
// first of each ribbon's path run, as many as its emitter's segments), each by half the ribbon's
// drawn width; a ribbon is drawn along its path wherever it was born. False when none was.
bool GrowByRibbonPaths(const vyr_animation_manager_s* manager, const vyr_ribbon_frame_meta_s& ribbon_frame, float low[3], float high[3]);
// The box of one frame's sprites (the manager's rows, layer by layer), grown by each sprite's reach;
// false, with an all-zero box, when the frame has no sprite with a finite position.
bool SpriteFrameBounds(const vyr_vector_t<vyr_instance_s>& rows, vyr_frame_meta_s* frame);
// Frame f's box finished from its sprites' box (`any`: the sprites gave one, else it is all zero):
// grown by the frame's ribbons (their rows and the paths they are drawn through), and its sphere.
void FinishFrameBounds(const vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s& record, uint32_t f, bool any,
                       vyr_frame_meta_s* frame);
// Frame f's sphere round its finished box (`any`: the box holds something, else box and sphere are
// all zero).
void FrameBoundingSphere(bool any, vyr_frame_meta_s* frame);
// The package entries of the bounding-box computes of sprites and of ribbons.
extern const char* const kSpriteBoundsShaderEntry;
extern const char* const kRibbonBoundsShaderEntry;
// Groups of 256 sprites (or ribbons) a frame of `sprites` is reduced in: (sprites >> 8) + 1, none for none.
uint32_t SpriteBoundsGroups(uint64_t sprites);
// Makes the two bounding-box computes on `device` (once); false when either cannot be made.
bool PrepareGpuSpriteBounds(vesk_device_t* device, GpuSpriteBounds* bounds);
// Frees the computes and their buffers (before the device goes).
void ReleaseGpuSpriteBounds(GpuSpriteBounds* bounds);
// The boxes and spheres of the record's first `frames` frames: the sprites' and the ribbons' boxes
// from the computes (a box per group of 256 sprites, and per group of 256 ribbons), merged here, the
// sprites' first; false, with nothing written, when the manager holds no such record or a GPU step
// failed.
bool CalculateRecordBoundingBoxesOnGpu(GpuSpriteBounds* bounds, vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t frames);
// Copies the sheet settings' camera into a camera record (the isometric scale as its orthographic
// scale) and aims it.
void SheetCameraFromSettings(const vyr_sprite_sheet_settings_s& sheet, vesk_camera_t* camera);
// Fits the camera of `sheet` (the exported effect's sprite-sheet settings, or the copy the door
// writes) to the effect's recorded frames, and aims the sheet camera by it (the Export window's
// auto-fit); false when nothing was recorded.
bool AutoFitAnimation(SpriteExport* sprite_export, vyr_sprite_sheet_settings_s* sheet);
// What ComputeAutoFraming gives: a projection that frames the boxes, their bounds in device
// coordinates (min x, min y, max x, max y) and whether any corner was projected.
struct AutoFraming {
    vesk_matrix4 projection;
    float bounds[4];
    bool framed;
};
// A projection from `camera` (view mode 1 perspective, 2 isometric, 4 2D) that frames the effect's
// recorded boxes with `margin` (0..1) left free on each side.
AutoFraming ComputeAutoFraming(const vesk_camera_t& camera, uint32_t view_mode, vyr_animation_manager_s* manager,
                               vyr_effect_descriptor_s* effect, uint32_t frames, float viewport_width, float viewport_height, float margin);
// The sheet view's view and projection (view mode 2 isometric, 4 2D flat, else perspective) for a
// frame of `aspect`; the projection's [1][1] negated (y down in the target).
void SheetViewProjection(const vesk_camera_t& camera, uint32_t view_mode, float aspect, vesk_matrix4* view, vesk_matrix4* projection);
// The margin the framing below leaves free on each side of the frame, a fraction of its half size.
constexpr float kSheetFramingMargin = 0.1f;
// How the sheet view frames a recording that `manager` holds: the recording placed as the sheet places
// it (scaled by `scale` about the origin, then moved to `position`), seen through `view` and
// `projection`. While every sprite's centre and every sample of the ribbons' paths shows on the
// frame, nothing changes (false, `framing` the identity). When one falls outside, the picture is cut:
// `framing` (to be applied after `projection`) shrinks it about the frame's centre just enough for
// the union of the recorded frames' boxes to fit within the margin, and moves it only as far as
// needed to bring that union inside: true. Points behind the camera are not framed.
bool SheetRecordingFraming(const vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s* record, vyr_vec3_t position, float scale,
                           const vesk_matrix4& view, const vesk_matrix4& projection, vesk_matrix4* framing);
// The exported effect's recording as the views' manager holds it (its frames' boxes), or null.
const vyr_sprite_data_metrics_s* SheetRecordingBoxes(SpriteExport* sprite_export);
// The framing of the exported effect's recording in the sheet view (SheetRecordingFraming with the
// sheet's placement, camera and frame size) into the export's framing fields.
void FrameSheetRecording(SpriteExport* sprite_export, const vyr_sprite_sheet_settings_s& sheet);

// ---- Sprite-sheet images (sprite_sheet_export.cpp) -----------------------------------------------
// The sprite rows of recorded frame `frame`, placed at `position` and scaled by `scale` about it; the
// count of each depth layer's rows (in order) into `counts`. A frame past the recording gives none.
void SheetFrameRows(const vyr_sprite_data_s& record, uint32_t frame, vyr_vec3_t position, float scale, std::vector<vyr_instance_s>* rows,
                    uint32_t counts[VYR_SPRITE_DATA_LAYERS]);
// Writes the set's uniform for the sheet camera and a frame of that size at `time_ms`, its projection
// framed by `framing` when one is given.
void WriteSheetUniform(vyr_library_render_resources_s* resources, const vesk_camera_t& camera, uint32_t view_mode, uint32_t width,
                       uint32_t height, uint32_t time_ms, const vesk_matrix4* framing = nullptr);
// The packed-sheet rule for any frame count: the smallest power-of-two width S at least one frame
// wide whose square reaches the frames' pixels, then as many whole rows of S / frame width cells as
// the frames fill; the grid as (columns, rows). Returns the rows.
uint32_t GetTexSize(uint32_t frame_width, uint32_t frame_height, uint32_t frames, vyr_Extent& size, vyr_Extent& grid);
// The image size (and grid) of an export of `frames` frames of the given size in `layout`.
void SheetImageSize(uint32_t frame_width, uint32_t frame_height, uint32_t frames, uint32_t layout, vyr_Extent* size, vyr_Extent* grid);
// The top-left corner of frame `frame`'s cell in an image of that layout and grid: row by row, each
// frame whole in a cell of its own; (0, 0) for separate images.
vyr_Extent SheetCell(uint32_t frame, uint32_t layout, const vyr_Extent& grid, uint32_t frame_width, uint32_t frame_height);
// A frame side as a whole number of pixels: at least 1 (also for a side that is not a number), at most 16,384.
uint32_t SheetFrameSide(float side);
// Sets the sheet image size and grid from the exported effect's sheet settings.
void SetExportImages(SpriteExport* sprite_export);
// The file of frame `index` of a separate-images export to `path`: the file name up to its first '.',
// the index with at least four digits, ".png"; dots in folder names never shorten it.
std::string SeparateFrameFileName(const std::string& path, uint32_t index);
// Whether an export of `frames` frames of that size in `layout` is refused as too large.
bool SheetTooLarge(float frame_width, float frame_height, uint32_t frames, uint32_t layout);
// Turns one rendered frame (premultiplied RGBA8, `width` x `height`) into the export's colour option,
// straight alpha with the transparency flag (a pixel's coverage the larger of its alpha and its
// brightest channel, so additive light keeps its place), opaque without it, and copies it into the
// sheet at (x, y) (clipped to the sheet).
void CorrectAlphaIntoSheet(const uint32_t* frame, uint32_t width, uint32_t height, uint32_t color_option, bool transparent,
                           uint32_t* sheet, uint32_t sheet_width, uint32_t sheet_height, uint32_t x, uint32_t y);
// Writes RGBA8 pixels as a PNG through the safe save; false (the old file intact) on any failure.
bool WritePngSafely(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height);

// ---- The Export window (sprite_sheet_window.cpp) ----------------------------------------------------
// Draws the "Export" window: keeps the sheet recording current with its settings, runs a requested
// export, and offers the settings in its popups; true when its content showed. The pane table's
// entry, with the context the composition root makes.
bool DrawSpriteSheetExporter(const SpriteExportContext& context);
// Notes the edited emitter or ribbon; when another one is edited, the edited effect's sheet needs a
// recording again. The window calls it each frame, shown or not.
void NoteEditedEmitter(const SpriteExportContext& context);
// The popup "animation_camera_controls" when it is open: the sheet camera's view mode, field of view
// or zoom, position, pitch and yaw, effect offset, floor, reset, and copy and paste through the
// preview's camera clipboard; the changes of `effect`'s settings go through the edit door, and the
// settings are copied into `camera` after it.
void DrawSpriteSheetCameraControls(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_sheet_settings_s& sheet,
                                   vesk_camera_t& camera);
// The settings that mask the Export window's frame in magenta: while the effect is moved or scaled,
// and always (editor settings, kept in config.cfg).
constexpr const char* kMagentaMaskSetting = "animation_magenta_mask";
constexpr const char* kMagentaMaskAlwaysSetting = "animation_magenta_mask_always";
// Whether the canvas's frame is drawn masked this frame: only while the Export window drives the
// sheet view and its recording is current; always with the second setting, else while the effect
// moves with the first (the editor's settings, `settings`).
bool SheetMagentaMaskWanted(const SpriteExport* sprite_export, const Preview* preview, const Settings& settings);
// A new random seed for the sheet (0 to 0x7FFFFFFF) from the window's generator.
uint32_t NewSheetSeed(SpriteExport* sprite_export);
// The frame side after the "-" button: 128 less above 128, else half; at least 16.
float HalvedFrameSide(float side);
// The frame side after the "+" button: 128 more above 128, else double; at most 1024.
float DoubledFrameSide(float side);

// ---- The Export window's picture (sheet_frame.cpp) -------------------------------------------------
// Once per rendered frame, after the preview's feeding: while the Export window drew its canvas, the
// recorded frame at the sheet's current time into the "Anim Billboard Layer" with the sheet camera's
// uniform, and the frame size into the frame graph's sprite-sheet sizes (made on first use).
void FeedSheetFrame(SpriteExport* sprite_export, Preview* preview, const Settings& settings);
// The "Anim Billboard Layer", made on first use with the context and device of the preview's
// library set; null when it cannot be made.
vesk_layer_t* SheetFrameLayer(SpriteExport* sprite_export, const vyr_library_render_resources_s& library_set);
// Frees the layer and the uniform (before the device goes).
void ReleaseSheetFrame(SpriteExport* sprite_export);

// ---- Recordings played by the playback compute (sprite_playback_views.cpp) --------------------------
// Whether the setting "sprite_data_tab_use_compute" asks for the playback compute.
bool PlaybackUsesCompute(const Settings& settings);
// The eye the sheet view's ribbons face: the camera's position, the flat view's own eye in 2D.
vesk_vec3 SheetViewEye(const vesk_camera_t& camera, uint32_t view_mode);
// Plays the recorded ribbons of frame `shown` of an effect's recording (placed and scaled) into the
// ribbons' slot of the context's frame in flight, facing `eye`; false when it has none to draw.
bool PlayRecordRibbons(vesk_context_t* context, const vyr_library_render_resources_s* resources, PlaybackRibbons* ribbons,
                       const vyr_sprite_data_s& record, const vyr_effect_descriptor_s* effect, uint32_t shown, vyr_vec3_t position,
                       float scale, vesk_vec3 eye);
// PreviewRender::ribbon_playback of the sprite-data view (user: its SpriteDataViewSource): the edited
// effect's recorded ribbons of the frame the view shows, into the preview's playback ribbons.
void PlaySpriteDataViewRibbons(void* source);
// PreviewRender::gpu_playback of the sprite-data view (user: its SpriteDataViewSource): the edited
// effect's recording at the view's time played with interpolation into the preview's playback;
// false: feed it on the CPU.
bool PlaySpriteDataViewOnGPU(void* source);
// The Export window's shown frame played, placed and scaled, into the sheet's playback; false: feed
// it on the CPU (also when the settings ask for no playback compute).
bool PlaySheetFrameOnGPU(SpriteExport* sprite_export, const Settings& settings, const vyr_sprite_data_s& record, uint32_t shown,
                         vyr_vec3_t position, float scale);
// Pass task of the sheet tab's "Sprite Data Pass" (user: the SpriteExport): the sheet's layer, then
// the billboards its playback made this frame, then its recorded ribbons.
void DrawSheetFrame(vesk_command_list_t* list, void* sprite_export);
// Interface draw callback of the canvas's first frame image (user data: the SpriteExport): points the frame
// region at the GUI pass's "Sprite Sheet Tonemapped Target", else "Sprite Sheet Composite Target", else "Sprite Sheet Tab Target".
void ImGuiSpriteSheetTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

// ---- The sprite-data view (sprite_data_view.cpp) ----------------------------------------------------
// Prints the rows to draw of the manager's first instance from frame `frame`'s first row, each as
// "<row>) P x, y, z - S width, height", between two rules of 26 dashes (a debugging aid).
void DumpSpriteData(const vyr_animation_manager_s& manager, int32_t frame);
// The library's recording of the effect when it holds frames; else null.
vyr_sprite_data_s* SpriteDataOf(vyr_effect_descriptor_s* effect);
// The recorded frame playing at `time_ms`: the time's share of the recording's length in frames,
// the last frame at or past the end, 0 before the start or for a time that is not a finite number.
uint32_t SpriteDataFrameAtTime(const vyr_sprite_data_s& record, float time_ms);
// What the sprite-data view's "SpriteDataStats" table shows of a recording: its frames, sprites
// and sprite memory compressed and as recorded, and the memory the compression saves (per cent;
// 0 when nothing was recorded).
struct SpriteDataStats {
    uint32_t frames_compressed, frames_real;
    uint32_t sprites_compressed, sprites_real;
    uint32_t kb_compressed, kb_real;   // bytes shifted right by 10
    float memory_saved_percent;
};
// The stats of the settings and (may be null: no recording) the recording.
SpriteDataStats SpriteDataStatsOf(const vyr_sprite_data_settings_s& settings, const vyr_sprite_data_s* record);
// "Match Length to Effect Loop": the recording length in frames that covers a loop of `loop_ms`
// at frames of `frame_ms` (truncated; 1000 at most, 1 at least); 0 when either is not above 0.
int32_t SpriteDataLoopLength(float loop_ms, float frame_ms);
// The Preview window's sprite-data view toolbar and options, for the edited effect, while "Sprite
// Data Baking" is on: asks for a recording when its settings need one (false then: nothing plays
// yet), else plays the library's recording in the canvas (the preview's instance source). The
// Preview window makes its context.
bool DrawSpriteDataView(SpriteExportContext& context);
// The view switched off: the preview draws its live simulation again.
void LeaveSpriteDataView(Preview* preview);

// What an export draws with: the render set of the exported effect's library on a headless context,
// and the post-processing pipelines (null: frames are written as drawn, without tone mapping) with
// the editor's bloom switch.
struct SheetRenderer {
    vesk_context_t* context;
    vyr_library_render_resources_s* resources;
    const PreviewPipelines* pipelines = nullptr;
    bool bloom = false;
};
// Exports the exported effect's sheet recording to `path` (empty: the save dialog asks; a cancelled
// dialog writes nothing). Every frame is drawn into a frame target on the renderer's context (its
// particles, then its recorded ribbons), read back and corrected into the sheet; sheets and strips are written once, separate images per frame.
// With the renderer's pipelines each frame is drawn in high dynamic range, bloomed when bloom is on
// and tone-mapped with the effect's sprite-sheet post-processing settings, as the Export window's
// canvas shows it.
// Sets the sheet-done flag and the export state to finished whatever came of it, and says in a
// notice where the sheet was written (or that it could not be; a cancelled dialog says nothing).
int32_t ExportSpriteSheet(const SpriteExportContext& context, const SheetRenderer& renderer, const char* path);

} // namespace vyr_editor
