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
#include <imgui_internal.h>

#include "app/composition.h"
#include "app/markdown_links.h"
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
    vyr_editor::SetGraphTypeToIndexes(&editor->graph_tables);
    vyr_editor::SetupGraphs(&editor->curves.graph_slots);
    vyr_editor::AddAllProperties(&editor->properties);
    vyr_editor::LoadPropertyConditionTypes(&editor->properties);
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
    ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always); // a click on its title bar does not hide the notes
    vyr_editor::DrawNotes(vyr_editor::HelpContextOf(editor));
    ImGui::Render();
}

// The notes stream lent a block of its own (exactly the notes' bytes, from malloc, so the sanitizer
// sees a read past them), or given back (to a block of the particle library's, which the editor may
// grow and free).
static void lend(vyr_stream_s* notes, char* block, uint64_t size) {
    notes->data = block;
    notes->size = notes->capacity = size;
    notes->position = 0;
}
static void take_back(vyr_stream_s* notes) { lend(notes, nullptr, 0); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NotesScene* scene = make_scene();
    vyr_editor::Editor* editor = scene->editor;
    vyr_editor::EmitterData* notes_data = vyr_editor::GetEmitterData(&editor->history, scene->effect);
    if (!notes_data) abort();
    vyr_stream_s* notes = &notes_data->author_notes;
    // Now and then the notes editor instead, over the particle library's copy of the bytes.
    const bool editing = size > 0 && (data[0] & 0x80) && (data[size - 1] & 1);
    char* lent = nullptr;
    if (editing) {
        if (!vyr__copy_data_to_stream(notes, data, size)) return 0;
    } else {
        lent = (char*)malloc(size ? size : 1);
        if (!lent) abort();
        if (size) memcpy(lent, data, size);
        lend(notes, lent, size);
    }
    notes_data->notes_shown = 1;
    notes_data->notes_editing = editing;

    // The pointer walks the window from a place the bytes choose, clicking where it stops.
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 16; ++i) seed = (seed ^ data[i]) * 16777619u;
    bool edited = editing;
    for (int step = 0; step < 4; ++step) {
        const ImVec2 mouse((float)((seed >> (step * 4)) % 420u), (float)((seed >> (8 + step * 3)) % 460u));
        for (bool down : {false, true, false}) {
            // A click on the close button hides the window, and a link may select another entry: the
            // notes are shown again.
            editor->selection.selected_tree_node = scene->effect;
            notes_data = vyr_editor::GetEmitterData(&editor->history, scene->effect); // a link may have rebuilt the records
            if (!notes_data) abort();
            notes = &notes_data->author_notes;
            notes_data->notes_shown = 1;
            const bool editor_drawn = notes_data->notes_editing; // this frame draws the text field
            draw_frame(editor, mouse, down);
            notes_data = vyr_editor::GetEmitterData(&editor->history, scene->effect);
            if (!notes_data) abort();
            notes = &notes_data->author_notes;
            if (notes_data->notes_editing && notes->data == lent && lent) {
                // The edit button: the editor may now grow the notes, so they go to a block of its own.
                take_back(notes);
                if (!vyr__copy_data_to_stream(notes, lent, size)) abort();
            }
            edited = edited || notes_data->notes_editing;
            // The text field reads the notes as text: they end in a NUL within their size.
            const ImGuiWindow* window = ImGui::FindWindowByName("Author Notes");
            const bool field_drawn = editor_drawn && window && window->Active && !window->SkipItems;
            if (field_drawn && notes_data->notes_editing && (!notes->data || notes->size == 0 || notes->data[notes->size - 1] != 0))
            {
                fprintf(stderr, "notes: %llu bytes, capacity %llu, last %d\n", (unsigned long long)notes->size,
                        (unsigned long long)notes->capacity, notes->data && notes->size ? notes->data[notes->size - 1] : -1);
                fail("the notes editor got notes that do not end in a NUL");
            }
        }
    }
    if (!edited && (notes->size != size || (size && memcmp(notes->data, data, size) != 0))) fail("drawing the notes changed them");
    if (notes->data == lent) take_back(notes);
    else notes->Free();
    free(lent);
    notes_data->notes_editing = 0;
    return 0;
}
