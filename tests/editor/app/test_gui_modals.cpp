// The unsaved-changes, error and please-wait modals drawn through the GUI test driver: every answer
// against every follow-up and saver outcome, the error modal's OK and Escape, and the please-wait
// modal's end.
#include <string.h>

#include <filesystem>
#include <string>

#include <imgui_internal.h>

#include "app/confirm_save.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using test_kit::EditorGuiTest;
using test_kit::temporary_folder;

constexpr int kGlfwKeyEscape = 256;  // GLFW_KEY_ESCAPE
// ImGui shows only the part before "##" but builds the identity from the whole string, so opening
// checks, clicks and window lookups must use this exact text.
constexpr const char* kConfirm = "Are you sure?##confirm";
// Compared with the modal's message as a whole, so a change of wording in the modal has to be made
// here too.
constexpr const char* kSaveFailed =
    "Could not save the library, make sure there's enough disk space and that the location you're saving to is not readonly.";

// What the fake savers report: 0 lets the follow-up run, 1 raises the error modal, 3 does neither.
int32_t g_saver_result = 0;
std::string g_saver_called;

// Hands the result back both ways, as the return value and in file_op_result. It leaves
// unsaved_changes and library_version alone, so changes the tests see in them come from the code
// under test.
int32_t record(const vyr_editor::LibraryFilesContext& context, const char* name) {
    g_saver_called = name;
    context.jobs->file_op_result = g_saver_result;
    return g_saver_result;
}
int32_t fake_folder(const vyr_editor::LibraryFilesContext& c) { return record(c, "folder"); }
int32_t fake_as_folder(const vyr_editor::LibraryFilesContext& c) { return record(c, "as_folder"); }
int32_t fake_package(const vyr_editor::LibraryFilesContext& c) { return record(c, "package"); }
int32_t fake_save_as(const vyr_editor::LibraryFilesContext& c) { return record(c, "save_as"); }

// The library is a member of the fixture, not an allocation of the editor, so only its path text
// needs freeing.
class ModalTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        // Filled by position: folder, as folder, package, save as. The four fakes share one
        // signature, so swapped entries would still compile and only the recorded names would show
        // it.
        editor->jobs.savers = {fake_folder, fake_as_folder, fake_package, fake_save_as};
        // These globals outlive a test, so a name or failure left by the previous one has to be
        // wiped.
        g_saver_called.clear();
        g_saver_result = 0;
        library = &library_record;
        library->unsaved_changes = 1;
        editor->document.library = library;
        // The confirm modal is drawn first, so whatever it requests is already set when the error
        // and please-wait modals are drawn in the same frame.
        draw = [this] {
            DrawConfirmSaveModal(editor.get());
            DrawErrorHappenedModal(&editor->ui);
            DrawPleaseWaitModal(&editor->ui);
        };
    }
    void TearDown() override {
        // Detached before the base teardown, so that the editor no longer points at a record it
        // does not own.
        editor->document.library = nullptr;
        library->file_path.Free();
        EditorGuiTest::TearDown();
    }
    // Puts the question up and checks that it opened. The wording stays the same for each action,
    // because the callers check what follows and not this text.
    void Ask(int32_t action) {
        editor->ui.confirm_save_requested = true;
        editor->ui.confirm_save_action = (vyr_editor::ConfirmSaveAction)action;
        editor->ui.confirm_save_message = "There are unsaved changes, do you want to save them before opening?";
        Step(2);
        ASSERT_TRUE(gui_driver_popup_open(driver, kConfirm));
    }
    vyr_library_s library_record = {};  // only the fields the modal reads
    vyr_library_s* library = nullptr;
};

// The values index answer_names and bound the loop from Yes to Escape, so a new answer needs a
// name there and a place inside that range.
enum Answer { Yes, No, Cancel, Escape };

// What an answer leaves behind.
struct Outcome {
    bool closes_window;
    bool new_library;
    bool opens;
    bool error;
    bool saved;
};

// Runs 24 cases on one editor: Yes takes 4 actions with 3 saver results, the other three answers
// take 4 actions each. Sharing the editor is why each case resets its state first and closes its
// popups last.
TEST_F(ModalTest, EveryAnswerAgainstEveryActionAndSaverOutcome) {
    const char* answer_names[] = {"Yes", "No", "Cancel", "Escape"};
    for (int answer = Yes; answer <= Escape; ++answer) {
        // Action 0 closes the window, 1 requests a new library, 2 opens with an empty path and 3
        // opens the path already stored.
        for (int32_t action = 0; action <= 3; ++action) {
            for (int32_t saver : {0, 1, 3}) {
                if (answer != Yes && saver != 0) continue;  // only Yes saves
                SCOPED_TRACE(std::string(answer_names[answer]) + " action " + std::to_string(action) + " saver " +
                             std::to_string(saver));
                editor->jobs.request_code = 0;
                // Starts away from the expected 0, so that a reset by the follow-up shows. The
                // stored path, recovery_blocked and library_version below are preset for the same
                // reason.
                editor->jobs.request_counter = 5;
                editor->app.window_should_close = false;
                editor->jobs.file_op_pending = false;
                editor->jobs.file_op = 0;
                editor->jobs.file_op_path = "/recent/library.vyr";
                editor->ui.error_modal_requested = false;
                editor->jobs.recovery_blocked = true;
                library->unsaved_changes = 1;
                library->library_version = 1;
                g_saver_result = saver;
                Step(2);  // any earlier modal gone
                Ask(action);

                if (answer == Yes) Click(kConfirm, "Yes##confirmyes");
                if (answer == No) Click(kConfirm, "No##confirmno");
                if (answer == Cancel) Click(kConfirm, "Cancel##confirmcancel");
                if (answer == Escape) {
                    // Escape reaches the modals as this flag, so no key press is needed here.
                    editor->ui.close_popups_requested = true;
                    Step();
                }
                Step();

                // The action goes ahead after No, or after Yes with a save that worked. Yes with
                // saver 3 gives false: nothing follows, no error appears and the library stays
                // unsaved.
                bool follow = answer == No || (answer == Yes && saver == 0);
                EXPECT_EQ(editor->app.window_should_close, follow && action == 0);
                EXPECT_EQ(editor->jobs.request_code.load(), follow && action == 1 ? 1u : 0u);
                if (follow && action == 1) {
                    EXPECT_EQ(editor->jobs.request_counter.load(), 0u);
                }
                EXPECT_EQ(editor->jobs.file_op_pending, follow && action >= 2);
                if (follow && action >= 2) {
                    EXPECT_EQ(editor->jobs.file_op, vyr_editor::vyrFileOp_Open);
                    EXPECT_EQ(editor->jobs.file_op_message, "Loading library.");
                    // Action 2 must blank the preset path, while action 3 must keep it.
                    EXPECT_EQ(editor->jobs.file_op_path, action == 3 ? "/recent/library.vyr" : "");
                }
                // Closing keeps the modal requested while the editor closes.
                EXPECT_EQ(editor->ui.confirm_save_requested, follow && action == 0);
                EXPECT_EQ(gui_driver_popup_open(driver, kConfirm), follow && action == 0);
                bool saved = answer == Yes && saver == 0;
                // The library has no path in this test, so Yes ends up at save_as.
                EXPECT_EQ(g_saver_called, answer == Yes ? "save_as" : "");
                EXPECT_EQ(library->unsaved_changes, saved ? 0 : 1);
                // Yes raises the version from 1 to 2 whatever the saver returns, even when the
                // save fails or is cancelled.
                EXPECT_EQ(library->library_version, answer == Yes ? 2u : 1u);
                EXPECT_EQ(editor->ui.error_modal_requested.load(), answer == Yes && saver == 1);
                if (answer == Yes && saver == 1) {
                    EXPECT_EQ(editor->ui.error_message, kSaveFailed);
                }
                if (answer == Yes) {
                    EXPECT_FALSE(editor->jobs.recovery_blocked.load());
                }

                g_saver_called.clear();
                // Action 0 leaves its request set and its popup open, which would otherwise carry
                // over into the next case.
                editor->ui.confirm_save_requested = false;
                editor->ui.error_modal_requested = false;
                editor->ui.close_popups_requested = true;  // close whatever is left open
                Step(2);
                // Left set, the flag would dismiss the next question as well.
                editor->ui.close_popups_requested = false;
            }
        }
    }
}

TEST_F(ModalTest, YesPicksTheSaverByWhereTheLibraryLives) {
    temporary_folder folder;
    struct Case {
        const char* path;
        bool has_file;
        const char* saver;
        const char* recovers; // the library a recovery file stands for
    };
    // The two recovery cases differ in what they stand for: a library file path leads to save_as,
    // this existing directory to as_folder. It must therefore exist before Yes is clicked.
    const std::string recovered_folder = folder.at("Sparks");
    std::filesystem::create_directories(recovered_folder);
    // The entries borrow the c_str() of folder.path and recovered_folder, so both strings must
    // stay unchanged until the loop ends.
    const Case cases[] = {
        {nullptr, false, "save_as", nullptr},
        {"/tmp/effects.vyr", true, "package", nullptr},
        {folder.path.c_str(), true, "folder", nullptr},
        // A library opened from a recovery file is never saved over it: the designer picks where.
        {"/tmp/effects.vyr_r", true, "save_as", "/tmp/effects.vyr"},
        {"/tmp/Sparks.vyr_r", true, "as_folder", recovered_folder.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "no path");
        library->file_path.Free();
        if (c.path) library->file_path.SetText(c.path);
        library->name = vyr_editor::GetFileFromPath(c.path ? c.path : "");
        // An empty string marks a library that was not opened from a recovery file.
        editor->jobs.recovery_library = c.recovers ? c.recovers : "";
        library->has_file = c.has_file;
        Ask(2);
        Click(kConfirm, "Yes##confirmyes");
        EXPECT_EQ(g_saver_called, c.saver);
        // Lets the answered question go away before the next case asks again.
        Step(2);
    }
    library->file_path.Free();
}

// The text in folder_save_error takes the place of the general kSaveFailed message.
TEST_F(ModalTest, AFailedSaveShowsTheFolderWritersTextWhenItLeftOne) {
    g_saver_result = 1;
    Ask(0);
    // Swapped in while the question is already open, so the test relies on the saver being looked
    // up when Yes is answered.
    editor->jobs.savers.save_as = [](const vyr_editor::LibraryFilesContext& c) -> int32_t {
        c.jobs->folder_save_error = vyr_save_error_t("Could not write effects/fire.vyr");
        return 1;
    };
    Click(kConfirm, "Yes##confirmyes");
    Step(2);
    EXPECT_TRUE(gui_driver_popup_open(driver, "Error"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Error", "Could not write effects/fire.vyr"));
    // The action was to close, and a failed save must hold that back.
    EXPECT_FALSE(editor->app.window_should_close);
}

// An error naming a very long path (a folder library deep in the file system), and a question as
// long, wrap inside the window instead of running past its edges.
TEST_F(ModalTest, ALongErrorOrQuestionFitsTheWindow) {
    // A path of 622 characters without a space, so wrapping at spaces alone could not make it fit.
    const std::string path = "/home/designer/" + std::string(600, 'p') + "/Sparks";
    struct Case {
        const char* window;
        const char* words;
    };
    // The expected words come after the long path in each message, so finding them shows that the
    // text was drawn to its end.
    const Case cases[] = {{"Error", "Unable to read file"}, {kConfirm, "before closing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        if (strcmp(c.window, "Error") == 0) {
            vyr_editor::RaiseError(&editor->ui, ("Could not load the library \"" + path + "\":\nUnable to read file\n").c_str());
        } else {
            editor->ui.confirm_save_requested = true;
            editor->ui.confirm_save_action = vyr_editor::ConfirmSave_Close;
            editor->ui.confirm_save_message = "\"" + path + "\" has unsaved changes, do you want to save them before closing?";
        }
        // ImGui measures ContentSize from an earlier frame, so the layout needs a few frames
        // before its numbers are read.
        Step(3);
        // The box stays well inside the window, and all of its text inside the box (a box that only
        // stopped growing at the window's edges would cut the text off).
        ImGuiContext* previous = ImGui::GetCurrentContext();
        // FindWindowByName searches the current context, and the windows live in the driver's. The
        // previous context is put back after the measurements.
        ImGui::SetCurrentContext(gui_driver_context(driver));
        ImGuiWindow* box = ImGui::FindWindowByName(c.window);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Active);
        EXPECT_GE(box->Pos.x, 0.0f);
        EXPECT_LE(box->Size.x, 0.75f * test_kit::kDisplayWidth) << "the box is as wide as the window";
        EXPECT_LE(box->Pos.y + box->Size.y, test_kit::kDisplayHeight);
        // Content plus padding on both sides must fit, with one pixel of tolerance: content 500
        // wide with padding 8 needs 516, so a box of 515 still passes.
        EXPECT_LE(box->ContentSize.x + box->WindowPadding.x * 2.0f, box->Size.x + 1.0f) << "the text runs past the box";
        ImGui::SetCurrentContext(previous);
        EXPECT_TRUE(gui_driver_text_shown(driver, c.window, c.words));
        editor->ui.close_popups_requested = true;
        Step(2);
        editor->ui.close_popups_requested = false;
    }
}

TEST_F(ModalTest, ErrorModalClosesOnOkAndOnEscape) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "OK");
        editor->ui.error_message = "The library could not be opened.";
        editor->ui.error_modal_requested = true;
        Step(2);
        ASSERT_TRUE(gui_driver_popup_open(driver, "Error"));
        EXPECT_TRUE(gui_driver_text_shown(driver, "Error", "The library could not be opened."));
        if (escape) {
            editor->ui.close_popups_requested = true;
            Step();
        } else {
            Click("Error", "OK");
        }
        Step();
        EXPECT_FALSE(gui_driver_popup_open(driver, "Error"));
        EXPECT_FALSE(editor->ui.error_modal_requested.load());
        // On the Escape pass the error modal has to clear this flag itself, since the test does
        // not.
        EXPECT_FALSE(editor->ui.close_popups_requested);
    }
}

// Only please_wait_done may end this modal; both the Escape key and the close flag are tried first
// and must leave it open.
TEST_F(ModalTest, PleaseWaitIgnoresEscapeAndClosesWhenTheWorkIsDone) {
    editor->ui.please_wait_requested = true;
    Step(2);
    ASSERT_TRUE(gui_driver_popup_open(driver, "Please wait..."));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Please wait...", "Please wait..."));
    gui_driver_press_key(driver, kGlfwKeyEscape);
    editor->ui.close_popups_requested = true;
    Step(3);
    EXPECT_TRUE(gui_driver_popup_open(driver, "Please wait..."));
    // Cleared before the work is reported done, so the closing below can only come from
    // please_wait_done.
    editor->ui.close_popups_requested = false;
    editor->ui.please_wait_done = true;
    Step(2);
    EXPECT_FALSE(gui_driver_popup_open(driver, "Please wait..."));
    // Both flags must drop back, or a later wait would start with stale state.
    EXPECT_FALSE(editor->ui.please_wait_requested);
    EXPECT_FALSE(editor->ui.please_wait_done);
}

} // namespace
