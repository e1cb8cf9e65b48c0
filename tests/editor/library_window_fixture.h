// The library window through the GUI test driver: a small library of two effects with emitters,
// ribbons and sub-effects, a folder holding an effect and an empty folder, a preview stage on the
// CPU, and every frame drawing what the interface frame draws of the library: the queued tree
// tasks first, key navigation, the library window, and a "Sources" window whose buttons start the
// drags the Properties panel, the curve editor and the gradient editor start.
#pragma once

#include <string.h>

#include <string>

#include <GLFW/glfw3.h>

#include "app/composition.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "interface/labels.h"
#include "library/library_context.h"
#include "properties/property_rows.h"
#include "support/editor/editor_gui_fixture.h"

namespace test_kit {

constexpr const char* kLibraryWindow = "Unsaved Effect Library###effect_library_tab";
constexpr const char* kSourcesWindow = "Sources";

class LibraryWindowTest : public HistoryTestOn<EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        fire = RichEffect(library, "Fire", 2);  // E0 (with Sub[S0]), E1, R
        smoke = RichEffect(library, "Smoke", 1); // E0 (with Sub[S0]), R
        folder_a = NewDescriptor(library, nullptr, vyr_type_folder, "A");
        spark = NewDescriptor(library, folder_a, vyr_type_effect, "Spark");
        vyr__reset_effect_graphs(spark, true);
        vyr__reset_transform_graphs(spark, true);
        NewPointEmitter(spark, "P", 10.0f);
        folder_b = NewDescriptor(library, nullptr, vyr_type_folder, "B");
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        ReIndexRootParent(&editor->history, library);
        FillContextTables();
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        SetSharedGraphs(&editor->graph_tables);
        MakePreviewStage();
        ShapeLibrary();
        DeriveAsLoaded(library); // as an opened library holds it
        vyr__update_library_compute_nodes();
        CreateInitialCommits(EditContextOf(editor.get()), library);
        vyr_editor::UpdateLibraryLabel(&editor->document, &editor->history);
        library->unsaved_changes = 0;
        draw = [this] { Frame(); };
        Step(2);
    }

    // Changes the library before its effects' first revisions.
    virtual void ShapeLibrary() {}

    // Edit > Undo and Edit > Redo as the main menu runs them.
    void ClickUndo() {
        vyr_editor::LibraryContext library_context = vyr_editor::LibraryContextOf(editor.get());
        vyr_editor::MenuUndo(library_context);
    }
    void ClickRedo() {
        vyr_editor::LibraryContext library_context = vyr_editor::LibraryContextOf(editor.get());
        vyr_editor::MenuRedo(library_context);
    }

    void Frame() {
        vyr_editor::Editor* e = editor.get();
        vyr_editor::LibraryContext library_context = vyr_editor::LibraryContextOf(e);
        vyr_editor::MoveThings(library_context);
        vyr_editor::HandleKeyNavigation(library_context);
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(420, 660));
        vyr_editor::EffectLibraries(library_context);
        ImGui::SetNextWindowPos(ImVec2(440, 220));
        ImGui::SetNextWindowSize(ImVec2(400, 440));
        vyr_editor::DrawImportWindow(library_context);
        ImGui::SetNextWindowPos(ImVec2(700, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin(kSourcesWindow);
        ImGui::Button("Group##source");
        if (ImGui::BeginDragDropSource()) {
            vyr_editor::PropertyContext context = vyr_editor::PropertyContextOf(e);
            vyr_editor::BeginPropertyGroupDrag(context, group_section, nullptr);
            ImGui::SetDragDropPayload(vyr_editor::kPayloadPropertyGroup, &e->properties.drag_payload, sizeof e->properties.drag_payload);
            ImGui::EndDragDropSource();
        }
        ImGui::Button("Graph##source");
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload(vyr_editor::kPayloadGraph, &dragged_graph, sizeof dragged_graph);
            ImGui::EndDragDropSource();
        }
        ImGui::Button("Gradient##source");
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload(vyr_editor::kPayloadGradient, &gradient_key, sizeof gradient_key);
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    }

    // ---- Names of things -------------------------------------------------------------------------------
    vyr_effect_descriptor_s* Child(vyr_effect_descriptor_s* d, const char* name) {
        for (vyr_effect_descriptor_s* child : d->children)
            if (strcmp(child->name.c_str(), name) == 0) return child;
        return nullptr;
    }
    vyr_effect_descriptor_s* Find(const std::string& path) { return test_kit::FindByPath(library, path); }
    // The label a row is drawn with.
    static std::string RowLabel(const vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_folder) return vyr_editor::MakeFolderLabel(d->name.c_str(), d->uid, "###folder").c_str();
        if (d->type == vyr_type_effect) return vyr_editor::MakeLabel(d->name.c_str(), d->uid, "###effect");
        return std::string("         ") + d->name.c_str() + "##" + std::to_string(d->uid);
    }
    gui_driver_item Row(const vyr_effect_descriptor_s* d) {
        gui_driver_item item = {};
        const std::string label = RowLabel(d);
        EXPECT_TRUE(gui_driver_find(driver, {kLibraryWindow, label.c_str()}, &item)) << gui_driver_last_error(driver);
        return item;
    }
    bool RowShown(const vyr_effect_descriptor_s* d) {
        const std::string label = RowLabel(d);
        return gui_driver_item_visible(driver, {kLibraryWindow, label.c_str()});
    }
    // The navigation list of the last frame: the visible rows by name.
    std::string Visible() {
        std::string text;
        for (const vyr_effect_descriptor_s* d : editor->library_pane.nav_tree) text += (text.empty() ? "" : ",") + std::string(d->name.c_str());
        return text;
    }
    // The visible tree: "name[child,child]" for every visible root.
    static std::string Tree(const vyr_effect_descriptor_s* d) {
        std::string children;
        for (const vyr_effect_descriptor_s* child : d->children) {
            if (vyr__is_descriptor_hidden(child)) continue;
            children += (children.empty() ? "" : ",") + Tree(child);
        }
        return children.empty() ? std::string(d->name.c_str()) : std::string(d->name.c_str()) + "[" + children + "]";
    }
    std::string Library() {
        std::string text;
        for (const vyr_effect_descriptor_s* root : library->effects)
            if (!vyr__is_descriptor_hidden(root)) text += (text.empty() ? "" : ",") + Tree(root);
        return text;
    }
    uint32_t Revisions(vyr_effect_descriptor_s* root) { return vyr_editor::GetEmitterData(&editor->history, root)->revisions.size; }
    const char* LastDescription(vyr_effect_descriptor_s* root) {
        vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor->history, root);
        return data->revisions.data[data->current_revision].description.c_str();
    }
    void Open(vyr_effect_descriptor_s* d) {
        vyr_editor::GetEmitterData(&editor->history, d)->open_request = 1;
        Step(2);
    }

    // ---- Input ----------------------------------------------------------------------------------------
    void ClickRow(const vyr_effect_descriptor_s* d, ImGuiMouseButton button = ImGuiMouseButton_Left) {
        const std::string label = RowLabel(d);
        ASSERT_TRUE(gui_driver_click(driver, {kLibraryWindow, label.c_str()}, button)) << gui_driver_last_error(driver);
        Step(1);
    }
    // Presses at `from`, drags to `to` and lets go there; then the frame that runs the queued tasks.
    void DragTo(ImVec2 from, ImVec2 to) {
        gui_driver_queue_mouse_move(driver, from);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        gui_driver_queue_mouse_move(driver, ImVec2(from.x + 12.0f, from.y));
        for (int i = 1; i <= 4; i++) {
            const float t = (float)i / 4.0f;
            gui_driver_queue_mouse_move(driver, ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
        }
        gui_driver_queue_mouse_move(driver, to, 3);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        gui_driver_queue_wait(driver, 3);
        gui_driver_run_queued(driver);
    }
    ImVec2 Centre(const vyr_effect_descriptor_s* d) { return Row(d).hit_rect.GetCenter(); }
    ImVec2 SourceButton(const char* label) {
        gui_driver_item item = {};
        EXPECT_TRUE(gui_driver_find(driver, {kSourcesWindow, label}, &item)) << gui_driver_last_error(driver);
        return item.hit_rect.GetCenter();
    }

    vyr_effect_descriptor_s *fire = nullptr, *smoke = nullptr, *spark = nullptr, *folder_a = nullptr, *folder_b = nullptr;
    vyr_editor::vyr_property_section_t* group_section = nullptr; // what the "Group" source drags
    vyr_editor::OpenGraph dragged_graph = {};                 // what the "Graph" source drags
    uint64_t gradient_key = 0;                      // what the "Gradient" source drags
};

} // namespace test_kit
