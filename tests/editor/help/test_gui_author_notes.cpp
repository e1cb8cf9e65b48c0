// Author notes: the first text of new notes with the list of children, the in-place edit callback
// (shrinking zeroes the rest, growing at least doubles), and the Author Notes window drawing,
// editing and saving them through the GUI test driver.
#include <string.h>

#include <string>

#include "app/composition.h"
#include "help/help.h"
#include "document/history.h"
#include "interface/icons.h"
#include "editor/rich_library_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::RichLibraryGuiTest;

class AuthorNotesTest : public RichLibraryGuiTest {
protected:
    void SetUp() override {
        RichLibraryGuiTest::SetUp();
        SetUpLibrary(false);
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(600, 500), ImGuiCond_Always);
            DrawNotes(HelpContextOf(editor.get()));
        };
    }
    static void Edit(vyr_stream_s* stream, ImGuiInputTextFlags event, int length, int buffer_size) {
        ImGuiInputTextCallbackData data = {};
        data.EventFlag = event;
        data.UserData = stream;
        data.Buf = stream->data;
        data.BufTextLen = length;
        data.BufSize = buffer_size;
        EditMarkdownCallback(&data);
    }
};

TEST_F(AuthorNotesTest, NewNotesInviteTextAndListTheChildren) {
    vyr_stream_s notes = {};
    CreateAuthorNotes(&notes, effect);
    const std::string text = notes.data;
    EXPECT_EQ(text.rfind("Add your effect author notes here.\nThis effect has the following emitters\n  * [E0](<Fire/E0>)\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n    * [Sub](<Fire/E0/Sub>)\n"), std::string::npos) << text; // nested two blanks deeper
    notes.Free();
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    CreateAuthorNotes(&notes, folder);
    EXPECT_EQ(notes.data, nullptr);
}

TEST_F(AuthorNotesTest, EditingDownZeroesTheRestAndTypingPastTheEndGrowsAtLeastTwice) {
    vyr_stream_s notes = {};
    notes.SetText("0123456789");
    ASSERT_EQ(notes.size, 11u);
    memcpy(notes.data, "0123", 4); // the field edits in place: four characters remain
    notes.data[4] = 0;
    Edit(&notes, ImGuiInputTextFlags_CallbackEdit, 4, (int)notes.size);
    EXPECT_EQ(notes.size, 5u);
    for (uint64_t i = notes.size; i < notes.capacity; ++i) ASSERT_EQ(notes.data[i], 0) << i;
    const uint64_t size = notes.size;
    Edit(&notes, ImGuiInputTextFlags_CallbackResize, 4, (int)notes.capacity + 1);
    EXPECT_GE(notes.capacity, 2 * size);
    EXPECT_EQ(notes.size, notes.capacity > size ? notes.size : 0u);
    EXPECT_STREQ(notes.data, "0123");
    notes.Free();
}

TEST_F(AuthorNotesTest, TheWindowDrawsEditsAndSavesTheNotes) {
    editor->selection.selected_tree_node = effect;
    ASSERT_TRUE(ShowAuthorNotes(&editor->history, effect));
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Author Notes", "Add your effect author notes here."));
    gui_driver_queue_mouse_move(driver, ImVec2(300, 200));
    gui_driver_run_queued(driver);
    Step(1);
    Click("Author Notes", (std::string(kIconEditText) + "###edit_author_notes").c_str());
    Step(1);
    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_TRUE(data->notes_editing);
    ASSERT_TRUE(gui_driver_type(driver, {"Author Notes", "###MarkDownAuthorNotes"}, "More.")) << gui_driver_last_error(driver);
    Step(1);
    EXPECT_NE(std::string(data->author_notes.data).find("More."), std::string::npos);
    Click("Author Notes", (std::string(kIconSave) + "###save_author_notes").c_str());
    EXPECT_FALSE(data->notes_editing);
    Step(1);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Author Notes", "More."));
}

} // namespace

namespace {

// Notes read from a library end in no NUL: the notes editor gets one added within the notes'
// bytes before it reads them as text, so it never reads past them.
TEST_F(AuthorNotesTest, NotesReadWithoutANulAreEditedWithinTheirBytes) {
    editor->selection.selected_tree_node = effect;
    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_NE(data, nullptr);
    const char text[] = {'N', 'o', 't', 'e', 's'};
    ASSERT_TRUE(vyr__copy_data_to_stream(&data->author_notes, text, sizeof text));
    ASSERT_EQ(data->author_notes.capacity, sizeof text) << "the stream holds the bytes alone";
    data->notes_shown = 1;
    data->notes_editing = 1;
    Step(2);
    ASSERT_EQ(data->author_notes.size, sizeof text + 1);
    EXPECT_EQ(data->author_notes.data[sizeof text], 0);
    EXPECT_EQ(std::string(data->author_notes.data), "Notes");
}

} // namespace
