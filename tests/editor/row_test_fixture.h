// The property rows through the GUI test driver on a real library and preview stage: one row of the
// Properties panel's tables drawn in a window of its own for the descriptor it edits, with the
// effect running in the preview stage, so a test can click or drag it and then read the descriptor,
// the revision it recorded and what the stage did.
#pragma once

#include <string>

#include "app/composition.h"
#include "editor.h"
#include "preview/preview_instances.h"
#include "editor/history_fixture.h"
#include "interface/name_tables.h"
#include "support/editor/editor_gui_fixture.h"

namespace test_kit {

constexpr const char* kRowWindow = "Rows";

class RowTest : public HistoryTestOn<EditorGuiTest> {
protected:
    void SetUp() override {
        display_height = 900.0f;
        HistoryTestOn::SetUp();
        FillContextTables();
        stage = MakePreviewStage();
        vyr_editor::Editor* e = editor.get();
        vyr_editor::SetGraphTypeToIndexes(&e->graph_tables);
        vyr_editor::SetupGraphs(&e->curves.graph_slots);
        vyr_editor::SetSharedGraphs(&e->graph_tables);
        vyr_editor::InitPropertyChangeTiers(&e->graph_tables);
        vyr_editor::AddAllProperties(&e->properties);
        vyr_editor::LoadPropertyConditionTypes(&e->properties);
        vyr_editor::LoadPropertyMaps(&e->properties);
        vyr_editor::InitNameTables(&e->names);
        e->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
        e->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
        draw = [this] {
            vyr_editor::WaitForPreviewStage(&editor->preview);
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(900, 800), ImGuiCond_Always);
            ImGui::Begin(kRowWindow);
            if (row && (!row->condition || row->condition(&editor->selection, effect, second, nullptr))) {
                vyr_editor::PropertyContext context = vyr_editor::PropertyContextOf(editor.get());
                row->draw(row, context, effect, second, nullptr);
                // What the row asks the preview to take to the GPU at the frame's end.
                for (const vyr_editor::EditEvent& event : editor->edits.events) queued_gpu |= event.gpu;
            }
            ImGui::End();
        };
    }
    // A fresh effect with two particle emitters, a ribbon emitter and a sub-effect; `prepare` changes
    // it before its first revision, so undo comes back to the prepared state.
    template <typename Prepare>
    void NewEffect(const char* name, Prepare prepare) {
        effect = RichEffect(library, name, 2);
        emitter = effect->children.data[0];
        other = effect->children.data[1];
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_ribbon_emitter) ribbon = child;
        prepare();
        DeriveAsLoaded(library);
        blocks_before += LayOutComputeNodes();
        vyr_editor::ReIndexRootParent(&editor->history, library);
        // The new effect's rows and ramps go to the GPU, as the command that adds an effect takes them.
        vyr_editor::QueueGpu(EditContextOf(editor.get()), vyr_editor::EditGpu_All);
    }
    void NewEffect(const char* name) {
        NewEffect(name, [] {});
    }
    // Edits the row `key` of `descriptor` (the effect, an emitter or the ribbon; the emitter or ribbon
    // is selected, with the effect, and runs in the stage).
    void Show(const char* key, vyr_effect_descriptor_s* selected) {
        row = vyr_editor::FindPropertyRow(&editor->properties, key);
        ASSERT_NE(row, nullptr) << key;
        second = selected;
        vyr_editor::SetCurrentEmitter(EditContextOf(editor.get()), selected, effect);
        // Revision 0 as undo gives it back. The first replay grows the stage's and the context's tables
        // once (the count stays the same over further replays): counted out of the blocks to give back.
        const int32_t blocks = vyrGetAllocator()->blocks_in_use;
        vyr_editor::RevertChanges(EditContextOf(editor.get()), effect, 0);
        if (!replayed) blocks_before += vyrGetAllocator()->blocks_in_use - blocks;
        replayed = true;
        library->unsaved_changes = 0;
        // Away from the last widget and past the double-click time, so a press is a new single click.
        gui_driver_queue_mouse_move(driver, ImVec2(890.0f, 890.0f));
        gui_driver_run_queued(driver);
        Step(30);
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; i++) vyr_editor::UpdatePreviewStage(&editor->preview, editor->app.update_rate.update_interval_ms);
        vyr_CompleteStageWork(stage);
    }
    double RunningTime() {
        if (!vyr__effect_handle_valid(stage, editor->preview.preview_effect)) return -1.0;
        return stage->effect_states.data[vyr_editor::EffectSlot(editor->preview.preview_effect)].running_time;
    }
    uint32_t Revisions() { return vyr_editor::GetEmitterData(&editor->history, effect)->revisions.size; }
    const vyr_editor::vyr_effect_change_t& Last() {
        vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor->history, effect);
        return data->revisions.data[data->revisions.size - 1];
    }
    std::string LastLines() { return std::string(Last().lines.data, strnlen(Last().lines.data, Last().lines.size)); }
    std::string Value(vyr_effect_descriptor_s* descriptor, const char* key) {
        const vyr_str_t<256> name(key);
        return vyr__get_property_as_string(descriptor, &name).c_str();
    }
    bool Shows(const char* label) { return gui_driver_item_exists(driver, {kRowWindow, label}); }
    void Drag(const char* label, float dx) {
        ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, label}, ImVec2(dx, 0.0f), 8)) << gui_driver_last_error(driver);
        Step(2);
    }
    void Choose(const char* combo, const char* item) {
        Click(kRowWindow, combo);
        ASSERT_TRUE(gui_driver_click(driver, {nullptr, item})) << gui_driver_last_error(driver);
        Step(2);
    }

    vyr_stage_s* stage = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* other = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
    vyr_effect_descriptor_s* second = nullptr;
    vyr_editor::vyr_property_t* row = nullptr;
    uint32_t queued_gpu = 0; // the EditGpu bits of the events the row queued, gathered from frame to frame
    bool replayed = false;
};

} // namespace test_kit
