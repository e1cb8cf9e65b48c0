// The sprite-data view: while the Preview window's "Sprite Data Baking" switch is on, the edited
// effect's baked sprite data (the library's recording) plays in the canvas in place of the live
// simulation. A settings change that needs a new recording asks the recording thread for one; the
// toolbar holds the view's options ("sprite_data_mainoptions"), the refresh button, the "Time (ms)"
// slider, play or pause and the recording's stats ("SpriteDataStats", while the info button is
// hovered). The recorded rows of the frame at the playback time are handed to the
// preview's particle feeding as its instance source.
//
// Also the debug print of an animation manager's rows (DumpSpriteData).
#include <math.h>
#include <stdio.h>

#include <imgui.h>

#include "document/history.h"
#include "interface/name_tables.h"
#include "interface/tooltips.h"
#include "interface/widget_edits.h"
#include "platform/update_rate.h"
#include "preview/preview.h"
#include "properties/row_widgets.h"
#include "settings/settings.h"
#include "export/sheet_canvas.h"
#include "export/sprite_export.h"
#include "interface/widgets.h"

namespace vyr_editor {

constexpr const char* kSpriteDataOptionsPopup = "sprite_data_mainoptions";
constexpr float kSpriteDataTimeSliderWidth = 500.0f;
constexpr float kSpriteDataMinTime = 0.01f;
constexpr int32_t kSpriteDataMaxLength = 10000;
constexpr int32_t kSpriteDataMaxOffset = 1000;
constexpr float kSpriteDataItemWidth = 200.0f;
constexpr const char* kDumpRule = "--------------------------";
constexpr const char* kInterpolationSetting = "sprite_data_tab_use_compute";
constexpr int32_t kInterpolationModes = 2; // "No Interpolation", "GPU Interpolation"
constexpr int32_t kSpriteDataMaxLoopLength = 1000;
constexpr int32_t kSpriteDataMaxExtraFrames = 1000;

SpriteDataStats SpriteDataStatsOf(const vyr_sprite_data_settings_s& settings, const vyr_sprite_data_s* record) {
    SpriteDataStats stats = {};
    stats.frames_compressed = settings.frames_after_compression;
    stats.frames_real = settings.frames;
    if (!record) return stats;
    stats.sprites_compressed = record->compressed.total_sprites;
    stats.sprites_real = record->recorded.total_sprites;
    const uint32_t compressed = record->compressed.total_memory_for_sprites, real = record->recorded.total_memory_for_sprites;
    stats.kb_compressed = compressed >> 10;
    stats.kb_real = real >> 10;
    // An empty recording saves nothing (no division by zero).
    stats.memory_saved_percent = real ? 100.0f * (1.0f - (float)compressed / (float)real) : 0.0f;
    return stats;
}

int32_t SpriteDataLoopLength(float loop_ms, float frame_ms) {
    if (!(loop_ms > 0.0f) || !(frame_ms > 0.0f)) return 0;
    const double frames = (double)loop_ms / (double)frame_ms;
    if (!(frames <= (double)kSpriteDataMaxLoopLength)) return kSpriteDataMaxLoopLength;
    return frames < 1.0 ? 1 : (int32_t)frames;
}

void DumpSpriteData(const vyr_animation_manager_s& manager, int32_t frame) {
    printf("%s\n", kDumpRule);
    if (manager.instances.size && frame >= 0) {
        const uint32_t index = manager.instances.data[0].metrics_index;
        if (index < manager.sprite_data.data.size) {
            const vyr_sprite_data_metrics_s& record = manager.sprite_data.data.data[index];
            if ((uint32_t)frame < record.frames.size) {
                const uint64_t first = (uint64_t)record.start_offset + record.frames.data[frame].frame_start;
                const uint64_t count = manager.buffer_metrics.total_sprites_to_draw;
                for (uint64_t row = first; row < first + count && row < manager.sprite_rows.size; row++) {
                    const vyr_instance_s& sprite = manager.sprite_rows.data[row];
                    vyr_vec2_t scale = {};
                    vyr_GetSpriteScale(&sprite, &scale);
                    printf("%i) P %f, %f, %f - S %f, %f\n", (int)row, sprite.position[0], sprite.position[1], sprite.position[2], scale.x,
                           scale.y);
                }
            }
        }
    }
    printf("%s\n", kDumpRule);
}

vyr_sprite_data_s* SpriteDataOf(vyr_effect_descriptor_s* effect) {
    if (!vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG) || !effect->library) return nullptr;
    vyr_sprite_data_s* record = vyr_GetLibrarySpriteData(effect->library, effect->path_hash, false);
    return record && record->compressed.frames.size ? record : nullptr;
}

uint32_t SpriteDataFrameAtTime(const vyr_sprite_data_s& record, float time_ms) {
    const uint32_t frames = record.compressed.frames.size;
    const float length = record.compressed.animation_length_in_time;
    if (frames == 0 || !(length > 0.0f) || !isfinite(time_ms) || time_ms <= 0.0f) return 0;
    const double frame = floor((double)time_ms / (double)length * (double)frames);
    return frame >= (double)(frames - 1) ? frames - 1 : (uint32_t)frame;
}

// The preview's instance source while the view plays: the rows of the frame at the playback time,
// placed at the origin.
static void sprite_data_rows(void* user, const void** instances, uint32_t* count) {
    const SpriteDataViewSource* source = (const SpriteDataViewSource*)user;
    SpriteExport* sprite_export = source->sprite_export;
    *instances = nullptr;
    *count = 0;
    const vyr_sprite_data_s* record = SpriteDataOf(source->selection->edited_effect);
    if (!record) return;
    uint32_t counts[VYR_SPRITE_DATA_LAYERS];
    const uint32_t frame = SpriteDataFrameAtTime(*record, sprite_export->sprite_data_time_ms);
    SheetFrameRows(*record, frame, vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, &sprite_export->sprite_data_rows, counts);
    *instances = sprite_export->sprite_data_rows.data();
    *count = (uint32_t)sprite_export->sprite_data_rows.size();
}

// Hands the door the edited effect's sprite-data settings at `step`, `value` a copy of them with the
// field's new value: the door writes them and marks the library modified; a finished edit brings the
// effect's emitters' states up to date and the preview follows it, while a live step of a held field
// runs the preview on as it is.
static void hand_sprite_data(SpriteExportContext& context, vyr_effect_descriptor_s* effect, EditStep step, const vyr_sprite_data_settings_s& value) {
    Edit edit;
    edit.step = step;
    edit.descriptor = effect;
    edit.show = step == EditStep_Live ? EditShow_None : EditShow_Tier;
    edit.settings_write.effect = effect;
    edit.settings_write.sprite_data = &value;
    ApplyEdit(context.edit, edit);
}

// The same for the field drawn last, one entry a frame: live while it is held and edited, finished
// when it is let go. A field let go with `records` set asks for a new recording.
static void hand_sprite_data_field(SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_data_settings_s value, bool records) {
    EditStep step;
    if (!WidgetEditStep(vyr_change_trigger_held, &step)) return;
    if (records && step == EditStep_Done) value.flags |= kSpriteFlagNeedsRecording;
    hand_sprite_data(context, effect, step, value);
}

// The interpolation combo: the setting's entry; a different one chosen is stored in the setting.
static void draw_interpolation_combo(const SpriteExportContext& context) {
    const NameTables& names = *context.names;
    const int32_t mode = SettingInt(*context.settings, kInterpolationSetting);
    if (ImGui::BeginCombo("Interpolation Mode", NameOf(names.sprite_data_interpolation_names, (uint64_t)mode))) {
        for (int32_t value = 0; value < kInterpolationModes; value++) {
            const char* name = NameOf(names.sprite_data_interpolation_names, (uint64_t)value);
            if (name && ImGui::Selectable(name, value == mode) && value != mode)
                vyr_AddDataInt(&context.settings->config, kInterpolationSetting, value);
        }
        ImGui::EndCombo();
    }
    ShowToolTip(context.ui, context.settings, ToolTip_SpriteDataInterpolation);
    context.sprite_export->interpolation_mode = SettingInt(*context.settings, kInterpolationSetting);
}

static void draw_sprite_data_options(SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_data_settings_s* settings) {
    SpriteExport* sprite_export = context.sprite_export;
    if (!ImGui::BeginPopup(kSpriteDataOptionsPopup)) return;
    ImGui::PushItemWidth(kSpriteDataItemWidth * context.ui->ui_scale);
    vyr_sprite_data_settings_s copy = *settings;
    ImGui::InputScalar("Seed", ImGuiDataType_U32, &copy.seed);
    hand_sprite_data_field(context, effect, copy, true);
    ShowToolTip(context.ui, context.settings, ToolTip_RandomSeed);
    uint32_t flags = settings->flags;
    if (ImGui::CheckboxFlags("Loop Animation", &flags, kSpriteFlagLoop)) {
        copy = *settings;
        copy.flags = flags | kSpriteFlagNeedsRecording;
        hand_sprite_data(context, effect, EditStep_Done, copy);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_Loop);
    const int32_t loop_length = SpriteDataLoopLength(vyr_GetEffectHighestLoopLength(effect), context.update_rate->update_interval_ms);
    if (loop_length > 0) {
        if (ImGui::Button("Match Length to Effect Loop") && (uint32_t)loop_length != settings->frames) {
            // As an edited length: the compressed length never exceeds the new frame count.
            sprite_export->length_edit = loop_length;
            copy = *settings;
            SpriteDataLengthEdited(&copy, loop_length);
            hand_sprite_data(context, effect, EditStep_Done, copy);
        }
        ShowToolTip(context.ui, context.settings, ToolTip_FramesFromLoopLength);
    }
    ImGui::DragInt("Length", &sprite_export->length_edit, 1.0f, 1, kSpriteDataMaxLength, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy = *settings;
        SpriteDataLengthEdited(&copy, sprite_export->length_edit);
        hand_sprite_data(context, effect, EditStep_Done, copy);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_FrameCount);
    int32_t compressed = (int32_t)settings->frames_after_compression;
    const int32_t most = settings->frames > 2 ? (int32_t)settings->frames : 2;
    ImGui::DragInt("Compressed Length", &compressed, 1.0f, (int32_t)kMinCompressedLength, most, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy = *settings;
        SpriteDataCompressedLengthEdited(&copy, compressed);
        hand_sprite_data(context, effect, EditStep_Done, copy);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_Compress);
    ImGui::Text("Compression Amount: %i%%", (int)(100.0f * (1.0f - settings->playback_speed)));
    ImGui::DragFloat("Recording Frame Rate", &sprite_export->frame_rate_edit, 1.0f, kMinRecordingFrameRate, kMaxRecordingFrameRate, "%.0f");
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy = *settings;
        SpriteDataFrameRateEdited(&copy, sprite_export->frame_rate_edit);
        hand_sprite_data(context, effect, EditStep_Done, copy);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_RecordingFrameRate);
    // The offset and the extra frames are a new recording once let go.
    int32_t offset = (int32_t)settings->frame_offset;
    ImGui::DragInt("Offset", &offset, 1.0f, 0, kSpriteDataMaxOffset, "%d", ImGuiSliderFlags_AlwaysClamp);
    copy = *settings;
    copy.frame_offset = (uint32_t)(offset < 0 ? 0 : offset);
    hand_sprite_data_field(context, effect, copy, true);
    ShowToolTip(context.ui, context.settings, ToolTip_FrameOffset);
    if (settings->flags & kSpriteFlagLoop) {
        int32_t extra = (int32_t)settings->extra_frames_count;
        ImGui::DragInt("Record Extra Frames", &extra, 1.0f, 0, kSpriteDataMaxExtraFrames, "%d", ImGuiSliderFlags_AlwaysClamp);
        copy = *settings;
        copy.extra_frames_count = (uint32_t)(extra < 0 ? 0 : extra);
        hand_sprite_data_field(context, effect, copy, true);
        ShowToolTip(context.ui, context.settings, ToolTip_ExtraFrames);
    }
    // The export mark is saved with the library, so it marks the library changed as the library
    // tree's checkbox does.
    uint32_t effect_flags = effect->effect_flags;
    if (ImGui::CheckboxFlags("Include In Export", &effect_flags, VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT)) {
        // The door writes the mark by its key; it has no revision, and the preview runs on as it is.
        Edit edit = PropertyValueEditOf(effect, "include_in_sprite_data_export", (effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) ? "1" : "0",
                                        vyr_change_tier_refresh);
        edit.record = EditRecord_None;
        edit.show = EditShow_None;
        ApplyEdit(context.edit, edit);
    }
    ShowToolTip(context.ui, context.settings, ToolTip_SpriteDataExportShortcut);
    draw_interpolation_combo(context);
    ImGui::PopItemWidth();
    ImGui::EndPopup();
}

// The info button's tooltip: the "SpriteDataStats" table while the button is hovered.
static void draw_sprite_data_stats(const vyr_sprite_data_settings_s& settings, const vyr_sprite_data_s* record) {
    if (!ImGui::IsItemHovered()) return;
    const SpriteDataStats stats = SpriteDataStatsOf(settings, record);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    ImGui::BeginTooltip();
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInner |
                                  ImGuiTableFlags_BordersOuter | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable;
    if (ImGui::BeginTable("SpriteDataStats", 3, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Name");
        ImGui::TableSetupColumn("Compressed");
        ImGui::TableSetupColumn("Real");
        ImGui::TableHeadersRow();
        auto row = [](const char* name, const char* format, uint32_t compressed, uint32_t real) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(name);
            ImGui::TableNextColumn();
            ImGui::Text(format, (int)compressed);
            ImGui::TableNextColumn();
            ImGui::Text(format, (int)real);
        };
        row("Frames", "%i", stats.frames_compressed, stats.frames_real);
        if (record) {
            row("Total Sprites", "%i", stats.sprites_compressed, stats.sprites_real);
            row("Memory Used", "%i kb", stats.kb_compressed, stats.kb_real);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("Memory Saved: %.1f%%", stats.memory_saved_percent);
        }
        ImGui::EndTable();
    }
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

bool DrawSpriteDataView(SpriteExportContext& context) {
    SpriteExport* sprite_export = context.sprite_export;
    Preview* preview = context.preview;
    vyr_effect_descriptor_s* effect = context.edit.selection->edited_effect;
    vyr_sprite_data_settings_s* settings = SpriteDataSettingsOf(effect);
    if (!settings) return false;
    sprite_export->exported_effect = effect; // the recording thread records the exported effect
    if (settings->flags & kSpriteFlagNeedsRecording) {
        if (!sprite_export->start_recording && !sprite_export->recording_busy.load()) {
            ResetSpriteDataSettingsIfUnset(settings);
            sprite_export->length_edit = (int32_t)settings->frames;
            sprite_export->recording_done.exchange(false);
            sprite_export->start_recording = true;
        }
        return false;
    }
    // The callbacks run when the preview feeds its particles, after this frame's interface: they
    // read the records through the export's own source, not through this context.
    sprite_export->view_source = SpriteDataViewSource{sprite_export, preview, context.edit.selection, context.settings};
    preview->render.instance_source = sprite_data_rows;
    preview->render.instance_source_user = &sprite_export->view_source;
    preview->render.gpu_playback = PlaySpriteDataViewOnGPU;
    preview->render.gpu_playback_user = &sprite_export->view_source;
    preview->render.ribbon_playback = PlaySpriteDataViewRibbons;
    preview->render.ribbon_playback_user = &sprite_export->view_source;

    const vyr_sprite_data_s* record = SpriteDataOf(effect);
    const float length = record ? record->compressed.animation_length_in_time : 0.0f;
    if (sprite_export->sprite_data_playing && record && length > 0.0f)
        sprite_export->sprite_data_time_ms = (float)fmod((double)sprite_export->sprite_data_time_ms + ImGui::GetIO().DeltaTime * 1000.0, (double)length);
    if (ImGui::Button("Options##sprite_data_options")) ImGui::OpenPopup(kSpriteDataOptionsPopup);
    ImGui::SameLine();
    if (ImGui::Button("Refresh##refreshanimation")) settings->flags |= kSpriteFlagNeedsRecording;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSpriteDataTimeSliderWidth);
    const bool scrubbed = ImGui::SliderFloat("Time (ms)", &sprite_export->sprite_data_time_ms, kSpriteDataMinTime,
                                             length > kSpriteDataMinTime ? length : kSpriteDataMinTime, "%.2f");
    ImGui::KeepCursorVisibleForItem(); // a slider follows the pointer where it is: it is never put back
    if (scrubbed) sprite_export->sprite_data_playing = false;
    if (ImGui::IsItemHovered() && record) {
        const uint32_t frame = SpriteDataFrameAtTime(*record, sprite_export->sprite_data_time_ms);
        ImGui::SetTooltip("Current Frame: %u / %u\nSprites this Frame: %u", frame + 1, settings->frames_after_compression,
                          record->compressed.frames.data[frame].total_sprites);
    }
    ImGui::SameLine();
    if (ImGui::Button(sprite_export->sprite_data_playing ? "Pause##effect_animation" : "Play##effect_animation"))
        sprite_export->sprite_data_playing = !sprite_export->sprite_data_playing;
    // A playing recording keeps the editor drawing at its rate, though nothing else moves.
    preview->playback_playing = sprite_export->sprite_data_playing && record && length > 0.0f;
    ImGui::SameLine();
    ImGui::Button("Info##sprite_data_info");
    draw_sprite_data_stats(*settings, record);
    draw_sprite_data_options(context, effect, settings);
    return true;
}

void LeaveSpriteDataView(Preview* preview) {
    if (preview->render.instance_source == sprite_data_rows) {
        preview->render.instance_source = nullptr;
        preview->render.instance_source_user = nullptr;
        preview->render.gpu_playback = nullptr;
        preview->render.gpu_playback_user = nullptr;
        preview->render.ribbon_playback = nullptr;
        preview->render.ribbon_playback_user = nullptr;
    }
}

} // namespace vyr_editor
