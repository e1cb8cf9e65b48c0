// A GUI-driver editor test with an open library holding the rich effect "Fire" (one emitter with a
// sub-effect, and a ribbon), its records made, and with `properties` the Properties panel's tables.
#pragma once

#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"

namespace test_kit {

class RichLibraryGuiTest : public EditorGuiTest {
protected:
    void SetUpLibrary(bool properties) {
        AllowLibraries();
        library = vyr_CreateLibrary();
        editor->document.library = library;
        effect = RichEffect(library, "Fire", 1);
        emitter = effect->children.data[0];
        blocks_before += LayOutComputeNodes(); // as an opened library has them
        vyr__update_library_effect_paths(library);
        vyr_editor::ReIndexRootParent(&editor->history, library);
        if (!properties) return;
        vyr_editor::SetGraphTypeToIndexes(&editor->graph_tables);
        vyr_editor::SetupGraphs(&editor->curves.graph_slots);
        vyr_editor::AddAllProperties(&editor->properties);
        vyr_editor::LoadPropertyConditionTypes(&editor->properties);
        vyr_editor::LoadPropertyMaps(&editor->properties);
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
    }
    void TearDown() override {
        vyr_editor::ReleaseLibraryUserData(EditContextOf(editor.get()));
        vyr_FreeLibrary(library);
        editor->document.library = nullptr;
        EditorGuiTest::TearDown();
    }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr; // the effect's first emitter, "E0"
};

} // namespace test_kit
