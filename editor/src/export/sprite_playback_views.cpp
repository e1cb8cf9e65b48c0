// The sprite-data view's and the Export window's recordings played by the playback compute when the
// setting "sprite_data_tab_use_compute" asks for it (1, "GPU Interpolation"): the recording's rows
// go to the GPU when the record was written since they were last sent, each frame one instance row places the shown frame, and the
// billboards the compute writes into the frame's slot are drawn instead of rows fed on the CPU.
// The view interpolates between recorded frames; the Export window shows whole frames, as the
// export writes them. Without a device, the shader or the setting, both feed rows on the CPU.
#include <string.h>

#include "document/history.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "export/sprite_export.h"
#include "preview/sprite_playback.h"
#include "settings/settings.h"

namespace vyr_editor {

constexpr const char* kPlaybackComputeSetting = "sprite_data_tab_use_compute";

bool PlaybackUsesCompute(const Settings& settings) { return SettingInt(settings, kPlaybackComputeSetting) == 1; }

// Plays `shown` of the record at `time_ms` into the playback's slot of the current frame in flight.
static bool play_record_on_gpu(vesk_context_t* context, SpritePlayback* playback, const vyr_sprite_data_s& record, uint32_t shown,
                               float time_ms, vyr_vec3_t position, float scale, uint32_t interpolation) {
    if (!context || !record.compressed_sprite_arrays.instances || !PrepareSpritePlayback(context, playback)) return false;
    // Sent again only when the record was written since (a recording made again into the same blocks
    // has a new generation too).
    if (!UploadPlaybackRecordRows(playback, record)) return false;
    PlaybackFrame frame;
    PlaybackFrameOfRecord(record, shown, time_ms, position, scale, &frame);
    return PlayFrameNow(playback, frame, interpolation, vesk_CurrentFIF(context) % kGPUInstanceFrames);
}

bool PlaySpriteDataViewOnGPU(void* user) {
    const SpriteDataViewSource* source = (const SpriteDataViewSource*)user;
    Preview* preview = source->preview;
    preview->sprite_playback.drawn_slot = 0xFFFFFFFFu;
    if (!PlaybackUsesCompute(*source->settings)) return false;
    const vyr_sprite_data_s* record = SpriteDataOf(source->selection->edited_effect);
    if (!record) return false;
    const float time_ms = source->sprite_export->sprite_data_time_ms;
    const uint32_t shown = SpriteDataFrameAtTime(*record, time_ms);
    if (!play_record_on_gpu(preview->render.library_render_resources.context, &preview->sprite_playback, *record, shown, time_ms,
                            vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, kPlaybackGPUInterpolation))
        return false;
    preview->render.layer_instance_counts[0] = preview->sprite_playback.billboards[preview->sprite_playback.drawn_slot].count;
    return true;
}

bool PlaySheetFrameOnGPU(SpriteExport* sprite_export, const Settings& settings, const vyr_sprite_data_s& record, uint32_t shown,
                         vyr_vec3_t position, float scale) {
    sprite_export->sheet_playback.drawn_slot = 0xFFFFFFFFu;
    if (!PlaybackUsesCompute(settings)) return false;
    if (!play_record_on_gpu(sprite_export->frame_set.context, &sprite_export->sheet_playback, record, shown, 0.0f, position, scale,
                            kPlaybackNoInterpolation))
        return false;
    sprite_export->frame_instances = sprite_export->sheet_playback.billboards[sprite_export->sheet_playback.drawn_slot].count;
    return true;
}

void DrawSheetFrame(vesk_command_list_t* list, void* user) {
    SpriteExport* sprite_export = (SpriteExport*)user;
    vesk_vyr_DrawParticleLayer(list, &sprite_export->frame_set);
    DrawPlaybackBillboards(list, &sprite_export->frame_set, sprite_export->sheet_playback);
    DrawPlaybackRibbons(list, &sprite_export->frame_set, sprite_export->sheet_ribbons);
}

vesk_vec3 SheetViewEye(const vesk_camera_t& camera, uint32_t view_mode) {
    return view_mode == PreviewView_Flat ? vesk_vec3{0.0f, 0.0f, kFlatViewEyeZ} : camera.position;
}

bool PlayRecordRibbons(vesk_context_t* context, const vyr_library_render_resources_s* resources, PlaybackRibbons* ribbons,
                       const vyr_sprite_data_s& record, const vyr_effect_descriptor_s* effect, uint32_t shown, vyr_vec3_t position,
                       float scale, vesk_vec3 eye) {
    ribbons->drawn_slot = 0xFFFFFFFFu;
    if (!context || !effect || record.compressed.ribbon_frames.size == 0) return false;
    PlaybackRibbonFrame frame;
    PlaybackRibbonFrameOfRecord(record, effect->library, shown, position, scale, &frame);
    return PlayRibbonsNow(ribbons, context, resources, frame, eye, vesk_CurrentFIF(context) % kGPUInstanceFrames);
}

void PlaySpriteDataViewRibbons(void* user) {
    const SpriteDataViewSource* source = (const SpriteDataViewSource*)user;
    Preview* preview = source->preview;
    vyr_effect_descriptor_s* effect = source->selection->edited_effect;
    const vyr_sprite_data_s* record = SpriteDataOf(effect);
    if (!record) return;
    const vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
    const vesk_vec3 eye = SheetViewEye(preview->camera, settings ? settings->preview_camera_view_mode : PreviewView_Perspective);
    const uint32_t shown = SpriteDataFrameAtTime(*record, source->sprite_export->sprite_data_time_ms);
    PlayRecordRibbons(preview->render.library_render_resources.context, &preview->render.library_render_resources, &preview->playback_ribbons,
                      *record, effect, shown, vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, eye);
}

} // namespace vyr_editor
