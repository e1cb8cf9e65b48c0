// The main window's frame graph, built from a few states: which tabs show, whether there are
// ribbons, bloom and tone mapping, the magenta mask, the preset preview, the GUI and the GPU
// particles. The states are packed into an 8-byte cache key; a graph already compiled for the same
// key is taken from the renderer's cache, so a steady frame compiles nothing. Sizes that change from
// frame to frame (targets, buffers) are read by providers when the graph runs.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#include "render/post_processing.h"
#include "render/ribbon_renderer.h"

namespace vyr_editor {

// The state bits of the main frame graph's key.
enum MainGraphBit : uint32_t {
    MainGraph_PreviewTab = 0x1,         // the Preview tab shows
    MainGraph_PreviewRibbons = 0x2,     // the preview's ribbon batch has something to draw
    MainGraph_SpriteDataTab = 0x4,      // the sprite-data tab shows with recorded sprite data
    MainGraph_SpriteSheetTab = 0x8,     // the sprite-sheet tab shows
    MainGraph_EmitterEdited = 0x10,     // a particle or ribbon emitter is edited
    MainGraph_PresetVisible = 0x20,     // the preset preview shows
    MainGraph_ToneMapping = 0x40,       // always on
    MainGraph_Bloom = 0x80,
    MainGraph_MagentaMask = 0x100,
    MainGraph_PresetRibbons = 0x400,    // the preset preview's ribbon batch has something to draw
    MainGraph_GuiDrawData = 0x1000,     // the GUI has something to draw
    MainGraph_GpuParticles = 0x2000,    // with the Preview tab: the GPU particle pool has particles
    MainGraph_GpuReadBack = 0x4000,     // with GPU particles: the GPU check reads the pool back
    MainGraph_CarryIntoRead = 0x8000,   // with GPU particles: carry mode 1
    MainGraph_CarryIntoWrite = 0x10000, // with GPU particles: carry mode 2
    MainGraph_KeptBackground = 0x20000, // "Background Target" is the preview's kept image (imported)
    MainGraph_BackgroundAsKept = 0x40000, // with the kept image: it already shows this frame's background, no "Background Pass"
    MainGraph_ToneMapInGui = 0x80000,   // with the Preview or sprite-data tab and the GUI: the GUI pass tone-maps the preview in place
};

constexpr uint32_t kDefaultBloomMips = 7;
constexpr uint32_t kPresetTargetSide = 256;

// What the editor shows this frame, as far as the graph's shape depends on it.
struct MainFrameGraphState {
    bool preview_tab;
    bool preview_ribbons;
    bool sprite_data_tab;       // the tab shows and sprite data is recorded with a manager
    bool sprite_sheet_tab;
    bool emitter_edited;
    bool preset_visible;
    bool bloom;
    bool magenta_mask;
    bool preset_ribbons;
    bool gui_draw_data;
    bool gpu_particles;         // the pool exists and its counters are not both zero
    bool gpu_read_back;         // the GPU check is in its read-back state
    bool kept_background;       // the preview's background is its kept image (MainFrameGraphInputs::kept_background)
    bool background_as_kept;    // and that image already shows this frame's background
    bool tone_map_in_gui;       // the preview's canvas shows its target a texel to a pixel: the GUI pass tone-maps it in place
    uint32_t carry_mode;        // 0 none, 1 into the read buffer, 2 into the write buffer
    uint32_t bloom_mips;        // the edited effect's bloom mip count; 0 means the default
    uint32_t sheet_bloom_mips;  // with the sprite-sheet tab: the exported effect's sheet bloom mip count; 0 means the default
};

// The 8 bytes of the key. The bloom mip counts: the preview chain's in the low byte, the
// sprite-sheet chain's in the next one (0 without the sprite-sheet tab).
struct MainFrameGraphKey {
    uint32_t bits;
    uint32_t bloom_mips;
};
inline uint32_t PreviewBloomMipsOf(const MainFrameGraphKey& key) { return key.bloom_mips & 0xFFu; }
inline uint32_t SheetBloomMipsOf(const MainFrameGraphKey& key) { return (key.bloom_mips >> 8) & 0xFFu; }
static_assert(sizeof(MainFrameGraphKey) == 8, "the main frame graph's key data is 8 bytes");

// Packs the state into the key. Tone mapping is always on; the GPU bits only come with the Preview
// tab (and the read-back and carry bits only with GPU particles); the sprite-sheet tab hides the
// sprite-data tab, so the two never add the same passes twice.
MainFrameGraphKey MainFrameGraphKeyOf(const MainFrameGraphState& state);

// The frame-to-frame sizes the graph's providers read (the caller keeps the record alive as long as
// graphs built with it may run).
struct MainFrameGraphSizes {
    uint32_t preview_width, preview_height;           // the preview canvas (or the sprite-sheet frame)
    uint32_t sprite_sheet_width, sprite_sheet_height;
    uint32_t shape_width, shape_height;               // the edited emitter's shape
    uint64_t gpu_upload_bytes;
    uint64_t preview_ribbon_bytes[5];                 // segments, ribbons, emitters, vertices, indices
    uint64_t preset_ribbon_bytes[5];
};

// What the graph draws with. A missing layer (the set was never made on a device) stands its
// instance buffers in with transient ones of one instance.
struct MainFrameGraphInputs {
    vesk_layer_t* library_layer;
    vesk_layer_t* preset_layer;
    vesk_buffer_t* gpu_particle_pool;                 // imported when GPU particles run
    MainFrameGraphSizes* sizes;
    // Opens the GUI's render pass (returning it) or returns null when there is nothing to draw.
    vesk_pass_node_t* (*begin_gui_pass)(void* user);
    void* gui_user;
    void* task_user;                                  // what the passes' tasks get
    vesk_pass_task_t background_task;                 // draws over the cleared background (the ground plane); null records nothing
    vesk_pass_task_t preview_task;                    // draws the preview's particles; null records nothing
    void* preview_user;
    void* preview_ribbons;                            // the preview's vyr_ribbon_renderer_s; null: its ribbon passes record nothing
    void* bloom_user;                                 // the bloom passes' BloomPassData; null: they record nothing
    void* tonemap_user;                               // the tone mapping's TonemapPassData; null: it records nothing
    vesk_pass_task_t shape_task;                      // draws the shape preview into "Shape Target"; null records nothing
    void* shape_user;
    vesk_pass_task_t preset_task;                     // draws the preset preview into "Preset Target"; null records nothing
    void* preset_user;
    void* preset_ribbons;                             // the preset preview's vyr_ribbon_renderer_s; null: its ribbon passes record nothing
    vesk_layer_t* sheet_layer;                        // the "Anim Billboard Layer" the sprite-sheet tab's frame is fed into
    vesk_pass_task_t sheet_task;                      // draws that layer in the sprite-sheet tab's "Sprite Data Pass"; null records nothing
    void* sheet_user;
    vesk_pass_task_t sheet_background_task;           // draws the sheet's ground into "Sprite Sheet Background Target"; null records nothing
    void* sheet_bloom_user;                           // the sprite-sheet chain's BloomPassData (names kSheetChainNames); null: they record nothing
    void* sheet_tonemap_user;                         // the sprite-sheet chain's TonemapPassData (names kSheetChainNames); null: it records nothing
    const float* background_color;                    // what "Background Target" clears to (4 floats); null: black
    vesk_image_t* kept_background;                    // the preview's kept background image, with MainGraph_KeptBackground
};

// The preview's ribbon buffers (segment, instance, emitter, vertex, index): the preview pass's task
// draws the ribbons from the last two.
constexpr RibbonBufferNames kPreviewRibbonBuffers = {{"Preview Ribbon Segment Buffer", "Preview Ribbon Instance Buffer",
                                                      "Preview Ribbon Emitter Buffer", "Preview Ribbon Vertex Buffer",
                                                      "Preview Ribbon Index Buffer"}};

constexpr uint32_t kMainGraphMaxPasses = 48;

// The passes a build declared, in order (for tests and the debug window).
struct MainFrameGraphPasses {
    const char* names[kMainGraphMaxPasses];
    uint32_t count;
};

// The images of a bloom chain: its mip count (2 at least), the source's size and the provider
// that sizes all three each frame (null: fixed at width x height), whether tone mapping reads
// the composite (else the GUI shows it through an array view), and the chain's names (null: the
// preview's).
struct BloomImages {
    uint32_t mips;
    uint32_t width, height;
    vesk_resource_provider_t provider;
    void* provider_user;
    bool tone_mapped;
    const PostChainNames* names = nullptr;
};

// What AddBloomPasses added: its three passes' names and its images.
struct BloomNodes {
    const char* pass_names[3];
    vesk_resource_node_t* down;
    vesk_resource_node_t* up;
    vesk_resource_node_t* composite;
};

// Adds "Downsampler", "Upsampler" and "Composite Target" and the passes "Downsampler Pass",
// "Upsampler Pass" and "Final Render" (or the names the images give) on `source` to the graph being
// built, their tasks given `bloom_user` (a BloomPassData with the same names; null: they record
// nothing); returns the composite. `nodes` (may be null) receives what was added.
vesk_resource_node_t* AddBloomPasses(vesk_resource_node_t* source, const BloomImages& images, void* bloom_user, BloomNodes* nodes);

// Builds, compiles and caches the graph for the key (the caller looked the cache up first); null
// when a graph cannot be begun. `passes` (may be null) receives the declared pass names.
vesk_frame_graph_t* BuildMainFrameGraph(vesk_context_t* context, const MainFrameGraphKey& key, const MainFrameGraphInputs& inputs,
                                        MainFrameGraphPasses* passes);
// The graph for this frame's state: the cached one for its key (its backgrounds set to clear to
// this frame's background colour), else a new one.
vesk_frame_graph_t* MainFrameGraphFor(vesk_context_t* context, const MainFrameGraphState& state, const MainFrameGraphInputs& inputs,
                                      MainFrameGraphPasses* passes);

} // namespace vyr_editor
