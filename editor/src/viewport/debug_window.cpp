// The developer's debug window: recorded debug values, the mouse, the preview stage's GPU
// simulation switches and pool, and the GPU-versus-CPU check with its results.
#include "viewport/debug_window.h"

#include <stdio.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "document/edit_door.h"
#include "gpu_particles/gpu_validation.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/labels.h"
#include "preview/preview.h"
#include "preview/preview_listener.h"

namespace vyr_editor {

constexpr uint32_t kValidationUpdatesMin = 1;
constexpr uint32_t kValidationUpdatesMax = 100000;
constexpr float kValidationDragWidth = 100.0f;

// The preview stage's switches; turning the GPU simulation over queues a restart of the edited effect
// from its start for the frame's end. `renderer` is the main window's renderer context, or null.
static void draw_switches(const PreviewListenerContext& listener, vesk_context_t* renderer, Interface* ui) {
    Preview* preview = listener.preview;
    if (preview->preview_stage) {
        bool gpu_on = vyr_StageGPUSimulationIsOn(preview->preview_stage);
        if (ImGui::Checkbox("Simulate Run on GPU emitters on the GPU", &gpu_on)) {
            vyr_SetStageGPUSimulation(preview->preview_stage, gpu_on);
            QueueRestart(listener.edit);
        }
    }
    // Without a renderer context (tests) the switch is only remembered.
    if (ImGui::Checkbox("GPU profiling", &preview->gpu_profiling_enabled) && renderer)
        vesk_EnableGPUProfiling(renderer, preview->gpu_profiling_enabled);
    if (ImGui::Button("Print frame graph")) ui->print_frame_graph_requested = true;
}

// The validation row's drag and button, both disabled while a check runs; true when the button
// asked for a check (the caller starts it before the row's status is drawn).
static bool draw_validation_controls(Preview* preview) {
    bool running = preview->gpu_validation.state != GPUValidation_Idle;
    if (running) DisableNext();
    ImGui::SetNextItemWidth(kValidationDragWidth);
    ImGui::DragScalar("Updates##gpuvalidation", ImGuiDataType_U32, &preview->gpu_validation.updates, 1.0f,
                      &kValidationUpdatesMin, &kValidationUpdatesMax, "%u", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    const bool pressed = ImGui::Button("Validate GPU Simulation");
    if (running) EndDisable();
    return pressed;
}

// The end of the validation row: the check's status.
static void draw_validation_status(const Preview& preview) {
    ImGui::SameLine();
    ImGui::TextUnformatted(preview.gpu_validation.status.c_str());
}

static void draw_validation_results(const Preview& preview) {
    for (const GPUValidationResult& row : preview.gpu_validation.results) {
        if (row.verdict == kGPUValidationPassed)
            ImGui::TextColored(ImVec4(0.4f, 1.0f, 0.4f, 1.0f), "%s %s", kIconDone, row.label.c_str());
        else if (row.verdict == kGPUValidationStragglers)
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s %s: matched, %u rounding stragglers", kIconWarning,
                               row.label.c_str(), row.over_tolerance_count);
        else
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s %s", kIconFailed, row.label.c_str());
        ImGui::Text("    GPU %u, CPU %u, matched %u, over tolerance %u", row.gpu_count, row.cpu_count, row.matched_count,
                    row.over_tolerance_count);
        ImGui::Text("    worst: position %.2e, velocity %.2e, age %.4fms", row.worst_position_error,
                    row.worst_velocity_error, row.worst_age_error_ms);
    }
}

static void draw_gpu_pool(Preview* preview) {
    vyr_gpu_particle_stats_s stats = {};
    if (preview->preview_stage || preview->gpu_stats_source != vyr_GetGPUParticleStats)
        preview->gpu_stats_source(&stats, preview->preview_stage);
    ImGui::Text("GPU pool: %u / %u slots, %u rings, %u live", stats.range_slots, stats.capacity, stats.groups_with_range,
                stats.alive);
    ImGui::Text("Blocked emitters: %u, Dropped spawns: %llu", stats.groups_without_range,
                (unsigned long long)stats.unplaced_spawns);
}

// A range a group moved out of, held until the frame that reported the move is released.
static void draw_held_range(const vyr_gpu_old_range_s& held, const char* prefix) {
    if (held.frame == 0)
        ImGui::Text("%sHeld: Base: %u, Capacity: %u, until its move is taken", prefix, held.start, held.capacity);
    else
        ImGui::Text("%sHeld: Base: %u, Capacity: %u, until frame %u is released", prefix, held.start, held.capacity, held.frame);
}

static bool has_live_group(const vyr_stage_s* stage, uint32_t emitter) {
    for (const vyr_gpu_particle_group_s& group : stage->gpu_groups) {
        if (group.emitter != VYR_NONE && group.emitter == emitter) return true;
    }
    return false;
}

// One block of lines per GPU particle group in use, its held ranges beside its live one, then the
// ranges held for groups since released; read right after the statistics call, which waited for the
// stage's update thread, and only the main thread starts updates.
static void draw_gpu_groups(const Preview& preview) {
    if (!preview.preview_stage) return;
    const vyr_stage_s* stage = preview.preview_stage;
    for (const vyr_gpu_particle_group_s& group : stage->gpu_groups) {
        if (group.emitter == VYR_NONE) continue;
        ImGui::Text("Group: emitter %u, property %u, layer %u", group.emitter, group.emitter_properties, group.layer);
        ImGui::Text("Base: %u, Capacity: %u", group.range_start, group.range_capacity);
        for (const vyr_gpu_old_range_s& held : stage->gpu_old_ranges) {
            if (held.emitter == group.emitter) draw_held_range(held, "");
        }
        ImGui::Text("Head: %u, Tail: %u, Current Size: %u", group.head, group.tail, group.alive);
        ImGui::Text("Instance start: %u, Ticks since fetch: %u", group.instance_offset, group.spawn_records.size);
        ImGui::Text("Tracking batches: %u / %u", group.tracking_count, group.tracking_capacity);
        if (group.tracking_count > 0 && group.tracking && group.tracking_start < group.tracking_capacity) {
            const vyr_gpu_tracking_entry_s& oldest = group.tracking[group.tracking_start];
            ImGui::Text("Oldest batch: %u particles, expires in %.0fms", oldest.count, oldest.expiry_ms - group.clock);
        }
        ImGui::Separator();
    }
    for (const vyr_gpu_old_range_s& held : stage->gpu_old_ranges) {
        if (has_live_group(stage, held.emitter)) continue;
        char prefix[48];
        snprintf(prefix, sizeof prefix, "Released emitter %u: ", held.emitter);
        draw_held_range(held, prefix);
    }
}

void DrawDebug(const PreviewListenerContext& listener, Interface* ui, vesk_context_t* renderer) {
    Preview* preview = listener.preview;
    if (ImGui::Begin("Debug")) {
        for (const DebugValue& value : ui->debug_values.data) ImGui::Text("%s: %f", value.name.text, value.value);
        ImGui::Text("Mouse: %f, %f", (double)preview->mouse_state.x, (double)preview->mouse_state.y);
        ImGui::Separator();
        draw_switches(listener, renderer, ui);
        if (draw_validation_controls(preview)) StartGPUValidation(listener);
        draw_validation_status(*preview);
        draw_validation_results(*preview);
        draw_gpu_pool(preview);
        draw_gpu_groups(*preview);
    }
    ImGui::End();
}

} // namespace vyr_editor
