// Recording sprite data: the thread that records the exported effect with its sprite-data settings
// and the modal that shows its progress; the recording for sprite sheets on the main thread; the
// loading of a recording into the views' animation manager; the rules the sprite-data settings
// follow when their length, compression or rate is edited.
//
// The thread borrows the preview stage: it asks the main thread to clear the stage
// (vyrRequest_ClearPreviewStage) and waits without spinning hot; a Cancel or a close withdraws the
// request. It records into a record and a copy of the settings of its own, which the main thread
// moves into the library when it collects the thread, so a drawn frame never reads a record being
// written.
#include "export/sprite_export.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include <imgui.h>

#include "interface/icons.h"
#include "jobs/jobs.h"
#include "platform/crash_handler.h"
#include "interface/notifications.h"
#include "platform/update_rate.h"
#include "preview/preview.h"

namespace vyr_editor {

constexpr float kSheetBaseRate = 60.0f;     // frames a second of a sheet recording at playback speed 1
constexpr float kDefaultRecordingRate = 60.0f;
constexpr float kRecordingModalWidth = 250.0f;
constexpr long kStageWaitSleepNs = 1000000; // the thread looks for the cleared stage once a millisecond

// The defaults an uninitialised sprite-data settings record takes before it is recorded.
constexpr uint32_t kDefaultSpriteDataFrames = 32;
constexpr uint32_t kDefaultSpriteDataFlags = kSpriteFlagNeedsRecording | kSpriteFlagTransparency;

vyr_effect_descriptor_s* ExportedEffect(SpriteExport* sprite_export) {
    vyr_effect_descriptor_s* effect = sprite_export->exported_effect;
    if (effect && !vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) sprite_export->exported_effect = effect = nullptr;
    return effect;
}


// ---- Progress -------------------------------------------------------------------------------------

struct RecordingStep {
    const char* text;
    float share; // of the bar's divisions
};
constexpr RecordingStep kRecordingSteps[] = {
    {"Calculating Frames", 0.0f},        {"Baking Sprite Data", 1.0f},        {"Linking up sprites", 2.0f},
    {"Linking up ribbons", 2.5f},        {"Compressing Sprite Frames", 3.0f}, {"Compressing Ribbon Frames", 3.5f},
};
constexpr int32_t kRecordingStepCount = (int32_t)(sizeof(kRecordingSteps) / sizeof(kRecordingSteps[0]));

float RecordingProgressFraction(int32_t step, bool compressed) {
    if (step == kRecordingStepDone) return 1.0f;
    if (step < 0 || step >= kRecordingStepCount) return 0.0f;
    const float fraction = kRecordingSteps[step].share / (compressed ? 4.0f : 2.0f);
    return fraction < 1.0f ? fraction : 1.0f;
}

const char* RecordingStepText(int32_t step) { return step >= 0 && step < kRecordingStepCount ? kRecordingSteps[step].text : ""; }

// ---- The settings' edit rules ---------------------------------------------------------------------

// Frames of the record, never below 1.
static uint32_t frames_of(const vyr_sprite_data_settings_s* settings) { return settings->frames ? settings->frames : 1; }

void SpriteDataLengthEdited(vyr_sprite_data_settings_s* settings, int32_t length) {
    const uint32_t frames = length < 1 ? 1u : (uint32_t)length;
    settings->flags |= kSpriteFlagNeedsRecording;
    if (settings->reserved_a > frames) settings->reserved_a = frames; // the current frame
    settings->frames = frames;
    // The compression follows: an uncompressed recording stays so; a shorter length than the
    // compressed one ends the compression.
    if (settings->playback_speed == 1.0f || frames < settings->frames_after_compression ||
        settings->frames_after_compression < kMinCompressedLength) {
        settings->frames_after_compression = frames;
        settings->playback_speed = 1.0f;
    } else {
        settings->playback_speed = (float)settings->frames_after_compression / (float)frames;
    }
}

void SpriteDataCompressedLengthEdited(vyr_sprite_data_settings_s* settings, int32_t compressed_length) {
    const uint32_t frames = frames_of(settings);
    settings->flags |= kSpriteFlagNeedsRecording;
    // Fewer than two frames cannot be compressed: the range 2..frames would be empty.
    if (frames < kMinCompressedLength) {
        settings->frames_after_compression = settings->frames;
        settings->playback_speed = 1.0f;
        return;
    }
    uint32_t length = compressed_length < (int32_t)kMinCompressedLength ? kMinCompressedLength : (uint32_t)compressed_length;
    if (length > frames) length = frames;
    settings->frames_after_compression = length;
    settings->playback_speed = (float)length / (float)frames;
}

void SpriteDataFrameRateEdited(vyr_sprite_data_settings_s* settings, float rate) {
    settings->flags |= kSpriteFlagNeedsRecording;
    if (!(rate >= kMinRecordingFrameRate)) rate = kMinRecordingFrameRate; // NaN too
    if (rate > kMaxRecordingFrameRate) rate = kMaxRecordingFrameRate;
    settings->recording_frame_rate = rate;
}

void ResetSpriteDataSettingsIfUnset(vyr_sprite_data_settings_s* settings) {
    if ((int32_t)settings->frame_offset >= 0) return;
    settings->frames = kDefaultSpriteDataFrames;
    settings->frames_after_compression = kDefaultSpriteDataFrames;
    settings->reserved_a = 1; // current frame
    settings->frame_offset = 0;
    settings->extra_frames_count = 0;
    settings->seed = 0;
    settings->flags = kDefaultSpriteDataFlags;
    settings->playback_speed = 1.0f;
}

// A recording rate the library can divide by.
static float usable_rate(float rate) { return isfinite(rate) && rate > 0.0f ? rate : kDefaultRecordingRate; }

// ---- The recording thread -------------------------------------------------------------------------

// Posts vyrRequest_ClearPreviewStage and waits until the main thread has cleared the stage; false
// when the recording was cancelled (or the editor closes) first, with the request withdrawn if it
// was still pending.
static bool wait_for_cleared_stage(SpriteExport* sprite_export, Jobs* jobs) {
    const timespec pause = {0, kStageWaitSleepNs};
    for (;;) {
        if (sprite_export->recording_cancelled.load()) return false;
        if (PostRequest(jobs, vyrRequest_ClearPreviewStage)) break;
        nanosleep(&pause, nullptr);
    }
    for (;;) {
        if (jobs->request_code.load() != vyrRequest_ClearPreviewStage) return true;
        if (sprite_export->recording_cancelled.load()) {
            uint32_t expected = vyrRequest_ClearPreviewStage;
            // Withdrawn: the main thread will not clear the stage for nobody. Already served: go on
            // as if it were not cancelled; the result is thrown away at the collection.
            return !jobs->request_code.compare_exchange_strong(expected, vyrRequest_None);
        }
        nanosleep(&pause, nullptr);
    }
}

int RecordSpriteDataThread(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    if (wait_for_cleared_stage(sprite_export, jobs) && !sprite_export->recording_cancelled.load()) {
        __atomic_store_n(&sprite_export->recording_step, 0, __ATOMIC_RELEASE);
        vyr_sprite_data_settings_s* settings = &sprite_export->thread_settings;
        settings->recording_frame_rate = usable_rate(settings->recording_frame_rate);
        vyr_RecordSpriteData(stage, sprite_export->thread_effect, settings, &sprite_export->thread_record, settings->recording_frame_rate,
                                nullptr, &sprite_export->recording_step);
        settings->flags &= ~kSpriteFlagNeedsRecording;
    }
    __atomic_store_n(&sprite_export->recording_step, kRecordingStepDone, __ATOMIC_RELEASE);
    sprite_export->recording_done.store(true, std::memory_order_release);
    return 1;
}

bool StartSpriteRecording(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage) {
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    vyr_sprite_data_settings_s* settings = SpriteDataSettingsOf(effect);
    if (!settings || !stage || jobs->sprite_recording_thread.joinable()) return false;
    ResetSpriteDataSettingsIfUnset(settings);
    sprite_export->thread_settings = *settings;
    sprite_export->thread_effect = effect;
    vyr_FreeSpriteData(&sprite_export->thread_record);
    sprite_export->recording_step = 0;
    sprite_export->recording_done.store(false);
    sprite_export->recording_cancelled.store(false);
    sprite_export->main_thread_id = std::this_thread::get_id();
    sprite_export->recording_busy.exchange(true);
    sprite_export->length_edit = (int32_t)settings->frames;
    if (sprite_export->manager) vyr_ResetAnimationManager(sprite_export->manager);
    jobs->sprite_recording_thread = std::thread(RecordSpriteDataThread, sprite_export, jobs, stage);
    return true;
}

// Moves the thread's record into the library's record of the effect, leaving the thread's empty.
static void move_record_into_library(SpriteExport* sprite_export, vyr_effect_descriptor_s* effect) {
    vyr_sprite_data_s* target = vyr_GetLibrarySpriteData(effect->library, effect->path_hash, true);
    if (!target) {
        vyr_FreeSpriteData(&sprite_export->thread_record);
        return;
    }
    vyr_FreeSpriteData(target);
    memcpy((void*)target, (const void*)&sprite_export->thread_record, sizeof(*target));
    vyr_BindSpriteData(target);
    memset((void*)&sprite_export->thread_record, 0, sizeof(sprite_export->thread_record));
}

bool CollectSpriteRecording(SpriteExport* sprite_export, Jobs* jobs) {
    if (!sprite_export->recording_done.load(std::memory_order_acquire) || !jobs->sprite_recording_thread.joinable()) return false;
    jobs->sprite_recording_thread.join();
    vyr_effect_descriptor_s* effect = sprite_export->thread_effect;
    vyr_sprite_data_settings_s* settings = vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG) ? SpriteDataSettingsOf(effect) : nullptr;
    if (settings && !sprite_export->recording_cancelled.load()) {
        *settings = sprite_export->thread_settings;
        move_record_into_library(sprite_export, effect);
    } else {
        // A cancelled recording leaves the library's record as it was; the refresh button records again.
        vyr_FreeSpriteData(&sprite_export->thread_record);
        memset((void*)&sprite_export->thread_record, 0, sizeof(sprite_export->thread_record));
        if (settings) settings->flags &= ~kSpriteFlagNeedsRecording;
    }
    if (settings) {
        sprite_export->length_edit = (int32_t)settings->frames;
        sprite_export->frame_rate_edit = settings->recording_frame_rate;
        settings->reserved_a = 1; // current frame
        settings->reserved_b = 0; // current time
    }
    sprite_export->thread_effect = nullptr;
    jobs->request_counter.exchange(0);
    sprite_export->reload_sprite_data = true;
    sprite_export->start_recording = false;
    sprite_export->recording_busy.exchange(false);
    return true;
}

void DrawRecordSpritesModal(SpriteExport* sprite_export, Jobs* jobs, vyr_stage_s* stage) {
    if (sprite_export->start_recording && !ImGui::IsPopupOpen(kRecordingModal) && !jobs->sprite_recording_thread.joinable()) {
        if (StartSpriteRecording(sprite_export, jobs, stage)) ImGui::OpenPopup(kRecordingModal);
        else sprite_export->start_recording = false;
    }
    const bool collected = CollectSpriteRecording(sprite_export, jobs);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kRecordingModalWidth, -1.0f));
    if (!ImGui::BeginPopupModal(kRecordingModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const vyr_sprite_data_settings_s& settings = sprite_export->thread_settings;
    const int32_t step = __atomic_load_n(&sprite_export->recording_step, __ATOMIC_ACQUIRE);
    ImGui::TextUnformatted(RecordingStepText(step));
    ImGui::ProgressBar(RecordingProgressFraction(step, settings.playback_speed < 1.0f), ImVec2(-FLT_MIN, 0.0f), "");
    if (sprite_export->recording_cancelled.load()) {
        ImGui::TextUnformatted("Cancelling...");
    } else if (ImGui::Button("Cancel")) {
        sprite_export->recording_cancelled.store(true);
    }
    if (collected || !jobs->sprite_recording_thread.joinable()) {
        sprite_export->start_recording = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---- Recording for sprite sheets ------------------------------------------------------------------

void FreeAnimationData(SpriteExport* sprite_export) {
    if (sprite_export->sheet_sprite_data_made) vyr_FreeSpriteData(&sprite_export->sheet_sprite_data);
    memset((void*)&sprite_export->sheet_sprite_data, 0, sizeof(sprite_export->sheet_sprite_data));
    sprite_export->sheet_sprite_data_made = false;
    sprite_export->sheet_recorded_effect = nullptr;
}

void RecordFrames(SpriteExport* sprite_export, UpdateRate* update_rate, vyr_stage_s* stage) {
    vyr_effect_descriptor_s* effect = ExportedEffect(sprite_export);
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(effect);
    if (!sheet || !stage) return;
    FreeAnimationData(sprite_export);
    const float previous_rate = update_rate->update_frequency;
    // A playback speed of 0 (or less) would divide by zero: it records at the base rate.
    const float speed = isfinite(sheet->playback_speed) && sheet->playback_speed > 0.0f ? sheet->playback_speed : 1.0f;
    const float rate = kSheetBaseRate * speed;
    SetUpdateFrequency(update_rate, rate);
    vyr_sprite_data_settings_s settings = {};
    settings.frames = sheet->frames;
    settings.frame_offset = sheet->frame_offset;
    settings.extra_frames_count = sheet->extra_frames_count;
    settings.seed = sheet->seed;
    settings.flags = sheet->animation_flags;
    settings.playback_speed = 1.0f;
    settings.recording_frame_rate = rate;
    vyr_RecordEffect(effect, &settings, &sprite_export->sheet_sprite_data, stage, nullptr, rate);
    sprite_export->sheet_sprite_data_made = true;
    sprite_export->sheet_recorded_effect = effect;
    sheet->frames = settings.frames;
    sprite_export->sheet_length_edit = (int32_t)settings.frames;
    if (previous_rate > 0.0f) SetUpdateFrequency(update_rate, previous_rate);
    vyr_DisableStageSpawning(stage, false);
}

// ---- Loading a recording into the views' manager --------------------------------------------------

void AddSpriteDataToAnimationManager(const SpriteExportContext& context, vyr_effect_descriptor_s* effect, vyr_sprite_data_s* data,
                                     uint32_t frames) {
    SpriteExport* sprite_export = context.sprite_export;
    if (!vyr_HasTag(effect, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    if (!sprite_export->manager || !vyr_HasTag(sprite_export->manager, VYR_ANIMATION_MANAGER_TAG)) {
        sprite_export->manager = vyr_CreateAnimationManager(kSheetManagerInstances, kSheetManagerRows);
        if (!sprite_export->manager) return;
    }
    vyr_animation_manager_s* manager = sprite_export->manager;
    vyr_ResetAnimationManager(manager);
    vyr_AddEffectShapes(manager, effect);
    vyr_stage_s* stage = context.preview->preview_stage;
    vyr_AddSpriteData(manager, effect, stage, nullptr, data);
    const uint32_t index = manager->sprite_data.GetIndex(effect->path_hash);
    if (index == VYR_NONE || manager->sprite_data.data.data[index].frames.size == 0) {
        vyr_ResetAnimationManager(manager);
        sprite_export->loaded_effect = sprite_export->exported_effect;
        AddNotification(context.notifications, kIconWarning, "Nothing was recorded", "%s",
                        "The effect didn't spawn any particles or ribbons while recording.");
        return;
    }
    const int32_t instance = vyr_AddAnimationInstanceByKey(manager, effect->path_hash, 0);
    CalculateBoundingBoxes(&sprite_export->gpu_bounds, context.device, manager, effect, frames);
    if (instance >= 0) vyr_SetAnimationPosition(manager, instance, sprite_export->playback_position);
    sprite_export->loaded_effect = sprite_export->exported_effect;
}

void ReleaseSpriteExport(SpriteExport* sprite_export, Jobs* jobs) {
    if (jobs->sprite_recording_thread.joinable()) {
        sprite_export->recording_cancelled.store(true);
        jobs->sprite_recording_thread.join();
    }
    vyr_FreeSpriteData(&sprite_export->thread_record);
    memset((void*)&sprite_export->thread_record, 0, sizeof(sprite_export->thread_record));
    FreeAnimationData(sprite_export);
    if (sprite_export->manager) vyr_FreeAnimationManager(sprite_export->manager);
    sprite_export->manager = nullptr;
    sprite_export->exported_effect = sprite_export->loaded_effect = sprite_export->sheet_recorded_effect = nullptr;
    sprite_export->recording_busy.store(false);
}

} // namespace vyr_editor
