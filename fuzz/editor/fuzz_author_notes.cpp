// Shows arbitrary bytes as an effect's author notes in the editor's own "Author Notes" window, as
// notes read from a library that anyone may have written: md4c parses them and our renderer draws
// them with the editor's Markdown configuration (its link and image callbacks; no GPU, so an image
// is looked for in the resource package and not found), while the mouse moves over the window and
// clicks, so links are followed; every other input is shown in the notes editor instead. Checks
// that:
// - nothing reads or writes outside its buffers (AddressSanitizer) and nothing crashes;
// - the only program a link may start is xdg-open with a web address;
// - drawing the notes does not change them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <imgui.h>

#include "editor.h"
#include "help/markdown.h"
#include "platform/launcher.h"
#include "support/editor/effect_builder.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "author notes fuzz: %s\n", what);
    abort();
}

// Links never start a program here; a web address is the only thing that may ask to.
static bool refuse_launch(const char* const* argv) {
    if (!argv[0] || strcmp(argv[0], "xdg-open") != 0 || !argv[1] || argv[2]) fail("a link started something other than xdg-open <address>");
    if (!vyr_editor::IsAllowedWebAddress(argv[1], (uint32_t)strlen(argv[1]))) fail("a link that is no web address went to xdg-open");
    return true;
}

struct NotesScene {
    vyr_editor::Editor* editor = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
};

static NotesScene* make_scene() {
    if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
    NotesScene* scene = new NotesScene();
    vyr_editor::Editor* editor = new vyr_editor::Editor();
    editor->app.main_thread_id = pthread_self();
    editor->app.base_folder = "/tmp/";
    vyr_library_s* library = vyr_CreateLibrary();
    editor->document.library = library;
    scene->effect = test_kit::RichEffect(library, "Fire", 1);
    vyr__update_library_effect_paths(library);
    vyr_editor::ReIndexRootParent(&editor->history, library);
    vyr_editor::SetGraphTypeToIndexes(&editor->properties);
    vyr_editor::SetupGraphs(&editor->properties.graph_slots);
    vyr_editor::AddAllProperties(editor);
    vyr_editor::LoadPropertyConditionTypes(editor);
    // Property lines in links are applied to the edited emitter.
    editor->selection.edited_effect = scene->effect;
    editor->selection.edited_emitter = scene->effect->children.data[0];
    editor->selection.selected_tree_node = scene->effect;
    vyr__context_dictionary();
    vyr_editor::SetProgramLauncher(refuse_launch);
    scene->editor = editor;

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640.0f, 480.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels;
    int width, height;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return scene;
}

// One interface frame of the notes window with the mouse at `mouse`, its left button down or up.
static void draw_frame(vyr_editor::Editor* editor, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(420, 460), ImGuiCond_Always);
    vyr_editor::DrawNotes(editor);
    ImGui::Render();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NotesScene* scene = make_scene();
    vyr_editor::Editor* editor = scene->editor;
    vyr_editor::EmitterData* notes_data = vyr_editor::GetEmitterData(&editor->history, scene->effect);
    if (!notes_data) abort();
    vyr_stream_s* notes = &notes_data->author_notes;
    if (!vyr__copy_data_to_stream(notes, data, size)) return 0;
    notes_data->notes_shown = 1;
    notes_data->notes_editing = size > 0 && (data[0] & 0x80) && (data[size - 1] & 1); // now and then the editor instead

    // The pointer walks the window from a place the bytes choose, clicking where it stops.
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 16; ++i) seed = (seed ^ data[i]) * 16777619u;
    for (int step = 0; step < 4; ++step) {
        const ImVec2 mouse((float)((seed >> (step * 4)) % 420u), (float)((seed >> (8 + step * 3)) % 460u));
        draw_frame(editor, mouse, false);
        draw_frame(editor, mouse, true);
        draw_frame(editor, mouse, false);
    }
    if (!notes_data->notes_editing) {
        if (notes->size != size || (size && memcmp(notes->data, data, size) != 0)) fail("drawing the notes changed them");
    }
    notes->Free();
    notes_data->notes_editing = 0;
    return 0;
}
