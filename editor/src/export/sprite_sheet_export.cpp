// Sprite sheets: the exported effect's sheet recording drawn frame by frame with the preview's own
// particle drawing into a frame target of its own on a headless context, read back, corrected into
// the export's colour option and alpha, and laid out as a packed sheet, a strip or separate images.
// Every PNG goes through the safe save.
//
// A drawn frame holds premultiplied colour (the particles blend onto a transparent or opaque black
// target). The correction keeps the frame's coverage as the PNG's straight alpha when the
// transparency flag is set (colour divided by alpha), and writes opaque pixels without it. Additive
// particles draw colour without coverage (alpha 0): a pixel's coverage is the larger of its alpha
// and its brightest channel, so a transparent sheet laid over black shows what the opaque one shows.
#include "export/sprite_export.h"

#include <math.h>
#include <string.h>

#include <vector>

#include <stb/stb_image_write.h>

#include "interface/icons.h"
#include "interface/notifications.h"
#include "platform/dialogs.h"
#include "render/frame_graph_plan.h"
#include "shape_files/shape_files.h"

namespace vyr_editor {

constexpr const char* kExportDialogTitle = "Export Effect Animation";
constexpr const char* const kPngPatterns[] = {"*.png"};
constexpr const char* kFrameTarget = "Sprite Sheet Frame Target";
constexpr const char* kPostProcessTarget = "Post Process Output";
constexpr const char* kLayerInstances = "Sprite Sheet Instances";
constexpr uint32_t kFrameIndexDigits = 4;
// What an export wrote, by its layout (SheetLayout).
constexpr const char* kSheetExportedTitles[SheetLayout_Count] = {"Sprite sheet has been exported.", "Animation strip has been exported.",
                                                                 "Separate images have been exported."};
constexpr const char* kSheetExportErrorTitle = "Error exporting";

// ---- Sizes and names ------------------------------------------------------------------------------

uint32_t GetTexSize(uint32_t frame_width, uint32_t frame_height, uint32_t frames, vyr_Extent& size, vyr_Extent& grid) {
    const uint64_t w = frame_width ? frame_width : 1, h = frame_height ? frame_height : 1;
    // The width: the smallest power of two at least one frame wide whose square reaches the frames'
    // pixels. Every frame then gets a whole cell of its own, row by row: as many rows as the frames
    // that width holds call for.
    const uint64_t area = w * h * frames;
    uint64_t side = 1;
    while (side < w || side * side < area) side *= 2;
    const uint64_t columns = side / w;
    const uint64_t rows = frames ? (frames + columns - 1) / columns : 1;
    const uint64_t height = rows * h;
    size = {(uint32_t)side, height > UINT32_MAX ? UINT32_MAX : (uint32_t)height};
    grid = {(uint32_t)columns, rows > UINT32_MAX ? UINT32_MAX : (uint32_t)rows};
    return grid.height;
}

void SheetImageSize(uint32_t frame_width, uint32_t frame_height, uint32_t frames, uint32_t layout, vyr_Extent* size, vyr_Extent* grid) {
    *grid = {1, 1};
    if (layout == SheetLayout_Strip) {
        *size = {frame_width * (frames ? frames : 1), frame_height};
        grid->width = frames ? frames : 1;
    } else if (layout == SheetLayout_SeparateImages || frames <= 1) {
        *size = {frame_width, frame_height};
    } else {
        GetTexSize(frame_width, frame_height, frames, *size, *grid);
    }
}

vyr_Extent SheetCell(uint32_t frame, uint32_t layout, const vyr_Extent& grid, uint32_t frame_width, uint32_t frame_height) {
    if (layout == SheetLayout_SeparateImages) return {0, 0};
    const uint32_t columns = grid.width ? grid.width : 1;
    return {(frame % columns) * frame_width, (frame / columns) * frame_height};
}

// The frames an export writes: "Frames to Record", or the recording's frames when it is 0.
static uint32_t export_frames(const vyr_sprite_sheet_settings_s& sheet) {
    return sheet.export_frame_count ? sheet.export_frame_count : sheet.frames;
}

uint32_t SheetFrameSide(float side) { return side >= 1.0f && isfinite(side) ? (uint32_t)fminf(side, kSheetMaxFrameSide) : 1u; }

void SetExportImages(SpriteExport* sprite_export) {
    const vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(ExportedEffect(sprite_export));
    if (!sheet) return;
    SheetImageSize(SheetFrameSide(sheet->frame_width), SheetFrameSide(sheet->frame_height), export_frames(*sheet), sheet->export_option,
                   &sprite_export->sheet_image_size, &sprite_export->sheet_grid);
}

std::string SeparateFrameFileName(const std::string& path, uint32_t index) {
    const size_t slash = path.find_last_of('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find('.', name_start);
    char number[16];
    snprintf(number, sizeof(number), "%0*u", (int)kFrameIndexDigits, index);
    return path.substr(0, dot == std::string::npos ? path.size() : dot) + number + ".png";
}

bool SheetTooLarge(float frame_width, float frame_height, uint32_t frames, uint32_t layout) {
    return layout != SheetLayout_SeparateImages && frame_width * frame_height * (float)frames > (float)kSheetPixelLimit;
}

// ---- Alpha correction and PNG files ---------------------------------------------------------------

static uint8_t to_byte(float value) { return (uint8_t)(value <= 0.0f ? 0 : value >= 255.0f ? 255 : lrintf(value)); }

void CorrectAlphaIntoSheet(const uint32_t* frame, uint32_t width, uint32_t height, uint32_t color_option, bool transparent,
                           uint32_t* sheet, uint32_t sheet_width, uint32_t sheet_height, uint32_t x, uint32_t y) {
    for (uint32_t row = 0; row < height && y + row < sheet_height; row++) {
        for (uint32_t column = 0; column < width && x + column < sheet_width; column++) {
            const uint32_t pixel = frame[(size_t)row * width + column];
            float r = (float)(pixel & 0xFF), g = (float)((pixel >> 8) & 0xFF), b = (float)((pixel >> 16) & 0xFF);
            // Additive light adds colour and no coverage: its brightest channel is taken as its
            // coverage, so the straight colour laid over black at that alpha gives back the light.
            const float a = transparent ? fmaxf((float)(pixel >> 24), fmaxf(r, fmaxf(g, b))) : 255.0f;
            if (transparent && a > 0.0f) {
                // Premultiplied to straight: the colour as it shows where the frame is opaque.
                const float unpremultiply = 255.0f / a;
                r *= unpremultiply, g *= unpremultiply, b *= unpremultiply;
            } else if (transparent) {
                r = g = b = 0.0f;
            }
            const float grey = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            uint8_t out[4] = {to_byte(r), to_byte(g), to_byte(b), to_byte(a)};
            if (color_option == SheetColor_GreyScale) {
                out[0] = out[1] = out[2] = to_byte(grey);
            } else if (color_option == SheetColor_OneColorAlpha) {
                // One colour: white, the frame's coverage (or, opaque, its brightness) as alpha.
                out[0] = out[1] = out[2] = 255;
                out[3] = transparent ? to_byte(a) : to_byte(grey);
            }
            uint32_t value;
            memcpy(&value, out, 4);
            sheet[(size_t)(y + row) * sheet_width + x + column] = value;
        }
    }
}

bool WritePngSafely(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height) {
    vyr_vector_t<uint8_t> png = {};
    bool written = stbi_write_png_to_func(AppendPngBytes, &png, (int)width, (int)height, 4, pixels, (int)width * 4) && png.size;
    vyr_safe_file_s file;
    if (written && vyr_BeginSafeFile(&file, path)) {
        if (vyr_WriteSafeFile(&file, png.data, png.size)) {
            written = vyr_CommitSafeFile(&file);
        } else {
            vyr_AbandonSafeFile(&file);
            written = false;
        }
    } else {
        written = false;
    }
    png.free();
    return written;
}

// ---- Drawing a frame ------------------------------------------------------------------------------

void SheetFrameRows(const vyr_sprite_data_s& record, uint32_t frame, vyr_vec3_t position, float scale, std::vector<vyr_instance_s>* rows,
                       uint32_t counts[VYR_SPRITE_DATA_LAYERS]) {
    rows->clear();
    const vyr_sprite_data_metrics_s& metrics = record.compressed;
    const vyr_instance_s* instances = record.compressed_sprite_arrays.instances;
    for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) counts[layer] = 0;
    if (frame >= metrics.frames.size || !instances) return;
    const vyr_frame_meta_s& meta = metrics.frames.data[frame];
    const uint64_t capacity = record.compressed_sprites.size;
    for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
        for (uint64_t i = meta.index_offset[layer]; i < (uint64_t)meta.index_offset[layer] + meta.sprite_count[layer] && i < capacity; i++) {
            vyr_instance_s row = instances[i];
            row.position[0] = row.position[0] * scale + position.x;
            row.position[1] = row.position[1] * scale + position.y;
            row.position[2] = row.position[2] * scale + position.z;
            if (scale != 1.0f) {
                const float w = (float)(int16_t)(row.size & 0xFFFFu) * scale, h = (float)(int16_t)(row.size >> 16) * scale;
                const int32_t wi = (int32_t)fmaxf(-32767.0f, fminf(32767.0f, w)), hi = (int32_t)fmaxf(-32767.0f, fminf(32767.0f, h));
                row.size = ((uint32_t)(uint16_t)(int16_t)wi) | ((uint32_t)(uint16_t)(int16_t)hi << 16);
            }
            rows->push_back(row);
            counts[layer]++;
        }
    }
}

void WriteSheetUniform(vyr_library_render_resources_s* resources, const vesk_camera_t& camera, uint32_t view_mode, uint32_t width,
                       uint32_t height, uint32_t time_ms, const vesk_matrix4* framing) {
    vyr_uniform_record_s record;
    memset((void*)&record, 0, sizeof(record));
    SheetViewProjection(camera, view_mode, (float)width / (float)height, &record.view, &record.projection);
    if (framing) record.projection = vesk_MatrixTransform(framing, &record.projection);
    record.target_width = (float)width;
    record.target_height = (float)height;
    record.preview_time_ms = time_ms;
    record.alpha = 1.0f;
    record.update_time_ms = 1000.0f / 60.0f;
    vesk_CalculateFrustumPlanes(&record.view, &record.projection, resources->frustum_planes);
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources->uniform_buffer);
    if (void* data = uniform ? vesk_GetUniformBufferData(uniform) : nullptr) memcpy(data, &record, sizeof(record));
}

static void upload_sheet_layer(vesk_command_list_t* list, void* layer) { vesk_UploadInstanceLayerData(list, layer); }

// What an exported frame's "Sprite Data Pass" draws: the layer's particles, then the frame's ribbons.
struct ExportedFrame {
    vyr_library_render_resources_s* resources;
    const PlaybackRibbons* ribbons;
};
static void draw_exported_frame(vesk_command_list_t* list, void* user) {
    const ExportedFrame* frame = (const ExportedFrame*)user;
    vesk_vyr_DrawParticleLayer(list, frame->resources);
    DrawPlaybackRibbons(list, frame->resources, *frame->ribbons);
}

// Draws the layer's instructions into the frame target with one graph and waits for it; false when
// the graph could not run. With `post` the particles are drawn into a high-dynamic-range frame of
// the graph's own, bloomed when the data asks for it and tone-mapped into the frame target
// ("Post Process Output"); the tone mapping has no background, so the frame keeps its coverage.
static bool draw_frame(const SheetRenderer& renderer, const PlaybackRibbons& ribbons, vesk_image_t* target, bool transparent,
                       PostProcessingPasses* post, bool bloom, uint32_t bloom_mips) {
    vesk_layer_t* layer = vesk_GetLayer(renderer.resources->layer);
    if (!layer || !vesk_BeginCommandGraph(renderer.context, "Export Sprite Sheets", nullptr)) return false;
    vesk_resource_node_t* instances = vesk_AddTransientLayerResource(kLayerInstances, layer, 0);
    vesk_resource_node_t* output = vesk_ImportImageResource(post ? kPostProcessTarget : kFrameTarget, target, nullptr);
    vesk_FlagResourceAsEssential(output);
    vesk_resource_node_t* frame = output;
    if (post) {
        const vesk_image_resource_info_t info = {vesk_format_r16g16b16a16_sfloat, 0, vesk_ImageInfo(target)->width, vesk_ImageInfo(target)->height, 1, 1};
        frame = vesk_AddTransientImageResource(kFrameTarget, &info);
    }
    vesk_SetResourceClearColor(frame, 0.0f, 0.0f, 0.0f, transparent ? 0.0f : 1.0f);
    vesk_BeginTransferPass("Transfer Sprite Sheet Frame");
    vesk_ConnectOutput(instances);
    vesk_SetPassTask(upload_sheet_layer, layer);
    vesk_EndPass();
    vesk_BeginRenderPass("Sprite Data Pass");
    vesk_ConnectInput(instances);
    vesk_ConnectOutput(frame);
    ExportedFrame drawn = {renderer.resources, &ribbons}; // read while the graph runs below
    vesk_SetPassTask(draw_exported_frame, &drawn);
    vesk_EndPass();
    if (post) {
        vesk_resource_node_t* source = frame;
        BloomNodes nodes = {};
        if (bloom) {
            const BloomImages images = {bloom_mips, vesk_ImageInfo(target)->width, vesk_ImageInfo(target)->height, nullptr, nullptr, true, nullptr};
            source = AddBloomPasses(frame, images, &post->bloom, &nodes);
        }
        // After bloom the tone mapping adds the bloom itself, from the frame and the upsample chain
        // (the composite pass, which nothing then reads, is culled).
        vesk_BeginRenderPass("Tonemap Pass");
        vesk_ConnectInput(frame);
        if (source != frame) vesk_ConnectInput(nodes.up);
        vesk_ConnectOutput(output);
        vesk_SetPassTask(DrawTonemap, &post->tonemap);
        vesk_EndPass();
    }
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    return graph && vesk_FlushFrameGraphAndWait(graph) == vesk_flush_done;
}

// Asks for the export's path; empty when the dialog was cancelled.
static std::string ask_for_path(const FileDialogs* dialogs, vyr_effect_descriptor_s* effect) {
    std::string path;
    const char* name = effect->name.text;
    if (!dialogs->save_file(kExportDialogTitle, name, {kPngPatterns, 1}, &path)) path.clear();
    return path;
}

// Says what a finished export wrote, or that it could not: a sheet or a strip names its file,
// separate images their count and their first and last files. A cancelled dialog says nothing.
static void announce_export(Notifications* notifications, int32_t result, const std::string& path, uint32_t layout, uint32_t frames) {
    const char* title = kSheetExportedTitles[layout < SheetLayout_Count ? layout : SheetLayout_Sheet];
    if (result == SheetExportResult_Written && layout == SheetLayout_SeparateImages) {
        const uint32_t count = frames ? frames : 1;
        AddNotification(notifications, kIconSave, title, "%u frames written as %s to %s", count, SeparateFrameFileName(path, 0).c_str(),
                        SeparateFrameFileName(path, count - 1).c_str());
    } else if (result == SheetExportResult_Written) {
        AddNotification(notifications, kIconSave, title, "Written to %s", path.c_str());
    } else if (result == SheetExportResult_WriteFailed) {
        AddNotification(notifications, kIconExportError, kSheetExportErrorTitle, "The sprite sheet could not be written to %s", path.c_str());
    } else if (result == SheetExportResult_GpuFailed) {
        AddNotification(notifications, kIconExportError, kSheetExportErrorTitle, "%s", "The frames of the sprite sheet could not be drawn.");
    }
}

// Ends an export: the state the Export window reads.
static int32_t finish_export(SpriteExport* sprite_export, vyr_sprite_sheet_settings_s* sheet, int32_t result) {
    if (sheet) sheet->export_state = SheetExport_Finished;
    sprite_export->sheet_done = true;
    sprite_export->last_export_result = result;
    return result;
}

int32_t ExportSpriteSheet(const SpriteExportContext& context, const SheetRenderer& renderer, const char* path_argument) {
    SpriteExport* sprite_export = context.sprite_export;
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(effect);
    if (!sheet) return finish_export(sprite_export, sheet, SheetExportResult_NoEffect);
    const std::string path = path_argument && *path_argument ? std::string(path_argument) : ask_for_path(context.dialogs, effect);
    if (path.empty()) return finish_export(sprite_export, sheet, SheetExportResult_Cancelled);
    if (!renderer.context || !renderer.resources || !renderer.resources->device) {
        announce_export(context.notifications, SheetExportResult_GpuFailed, path, SheetLayout_Sheet, 0);
        return finish_export(sprite_export, sheet, SheetExportResult_GpuFailed);
    }

    const uint32_t w = SheetFrameSide(sprite_export->frame_size_edit[0]), h = SheetFrameSide(sprite_export->frame_size_edit[1]);
    const uint32_t n = export_frames(*sheet);
    const bool transparent = (sheet->animation_flags & kSpriteFlagTransparency) != 0;
    const uint32_t layout = sheet->export_option < SheetLayout_Count ? sheet->export_option : SheetLayout_Sheet;
    // The image and its cells for the frame size the frames are drawn at.
    SheetImageSize(w, h, n, layout, &sprite_export->sheet_image_size, &sprite_export->sheet_grid);
    const vyr_Extent size = sprite_export->sheet_image_size, grid = sprite_export->sheet_grid;

    vesk_device_t* device = renderer.resources->device;
    vesk_image_info_t info = vesk_CreateImageInfo(w, h);
    info.flags = vesk_image_flag_device_local | vesk_image_flag_color_attachment | vesk_image_flag_transfer_src | vesk_image_flag_sampled;
    vesk_image_handle target_handle = vesk_CreateImage(device, &info);
    vesk_image_t* target = vesk_GetImage(target_handle);
    const uint64_t frame_bytes = target ? vesk_ImageReadBackSize(target) : 0;
    if (!target || frame_bytes != (uint64_t)w * h * 4) {
        vesk_FreeImageNow(target_handle);
        announce_export(context.notifications, SheetExportResult_GpuFailed, path, layout, n);
        return finish_export(sprite_export, sheet, SheetExportResult_GpuFailed);
    }
    std::vector<uint32_t> frame_pixels((size_t)w * h);
    std::vector<uint32_t> sheet_pixels((size_t)size.width * size.height, 0u);

    // Frame i plays the recording at i x L / n; its recorded frame is the one that time falls in.
    const vyr_sprite_data_s& record = sprite_export->sheet_sprite_data;
    const uint32_t recorded = record.compressed.frames.size;
    const float length = record.compressed.animation_length_in_time;
    const float step = n > 0 ? length / (float)n : 0.0f;
    const vyr_vec3_t position = {sheet->position_x, sheet->position_y, sheet->position_z};
    const float scale = sheet->scale > 0.0f && isfinite(sheet->scale) ? sheet->scale : 1.0f;
    std::vector<vyr_instance_s> rows;
    PlaybackRibbons ribbons;
    vesk_layer_t* layer = vesk_GetLayer(renderer.resources->layer);
    // The sheet's post-processing: the effect's sprite-sheet settings (the defaults without them).
    PostProcessingPasses post = {};
    const EmitterData* data = GetEmitterData(context.edit.history, effect);
    const vyr_post_processing_t* post_settings = data ? &data->sheet_post_processing : nullptr;
    if (renderer.pipelines) PreparePostProcessingPasses(&post, renderer.pipelines, renderer.resources->sampler_index, post_settings, false);
    const uint32_t bloom_mips = BloomMipLevels(post_settings ? *post_settings : kDefaultPostProcessing);
    // Every frame whole in its cell: the sheet view framed to the recording's boxes (loaded with them
    // when the views' manager holds another recording).
    if (!SheetRecordingBoxes(sprite_export) && sprite_export->sheet_sprite_data_made)
        AddSpriteDataToAnimationManager(context, effect, &sprite_export->sheet_sprite_data, sheet->frames);
    FrameSheetRecording(sprite_export, *sheet);
    int32_t result = SheetExportResult_Written;
    for (uint32_t i = 0; i < n && result == SheetExportResult_Written; i++) {
        const float time = (float)i * step;
        const uint32_t frame = recorded && length > 0.0f ? (uint32_t)fminf((float)(recorded - 1), floorf(time / length * (float)recorded)) : 0;
        uint32_t counts[VYR_SPRITE_DATA_LAYERS];
        SheetFrameRows(record, frame, position, scale, &rows, counts);
        if (layer) {
            vesk_ResetInstanceLayer(layer);
            vesk_SetLayerViewPort(layer, 0, 0, w, h, (float)w, (float)h);
            const vyr_instance_s* next = rows.data();
            for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; next += counts[l], l++) {
                if (counts[l]) vesk_vyr_RenderInstances(renderer.resources, next, counts[l]);
            }
        }
        WriteSheetUniform(renderer.resources, sprite_export->sheet_camera, sheet->animation_view_mode, w, h, (uint32_t)time,
                          sprite_export->sheet_framed ? &sprite_export->sheet_framing : nullptr);
        PlayRecordRibbons(renderer.context, renderer.resources, &ribbons, record, effect, frame, position, scale,
                          SheetViewEye(sprite_export->sheet_camera, sheet->animation_view_mode));
        if (!draw_frame(renderer, ribbons, target, transparent, renderer.pipelines ? &post : nullptr, renderer.bloom, bloom_mips) ||
            !vesk_CopyImageToBitmap(device, target, frame_pixels.data())) {
            result = SheetExportResult_GpuFailed;
            break;
        }
        const vyr_Extent cell = SheetCell(i, layout, grid, w, h);
        CorrectAlphaIntoSheet(frame_pixels.data(), w, h, sheet->color_option, transparent, sheet_pixels.data(), size.width, size.height,
                              cell.width, cell.height);
        if (layout == SheetLayout_SeparateImages &&
            !WritePngSafely(SeparateFrameFileName(path, i).c_str(), sheet_pixels.data(), size.width, size.height)) {
            result = SheetExportResult_WriteFailed;
        }
    }
    if (result == SheetExportResult_Written && layout != SheetLayout_SeparateImages &&
        !WritePngSafely(path.c_str(), sheet_pixels.data(), size.width, size.height)) {
        result = SheetExportResult_WriteFailed;
    }
    if (layer) vesk_ResetInstanceLayer(layer);
    ReleasePlaybackRibbons(&ribbons);
    vesk_FreeImageNow(target_handle);
    announce_export(context.notifications, result, path, layout, n);
    return finish_export(sprite_export, sheet, result);
}

} // namespace vyr_editor
