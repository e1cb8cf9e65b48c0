// Two editors on one library, as a designer with two windows open meets it: editor A (this process,
// the scenario driver: real X events in, the dialogs' table answering) opens fx.vyr; editor B (the
// program in a child process, driven by X events to its window) opens the same file, adds a folder
// and saves with Ctrl+S. A then adds two folders and presses Ctrl+S:
// - A asks before writing over B's save ("Library changed on disk", naming fx.vyr); answered
//   Cancel, fx.vyr holds B's folder and not A's, A's library stays unsaved, and A says nothing of a
//   save;
// - Ctrl+S again, answered Save As... and a new name: A's folders are written there, fx.vyr keeps
//   B's, and A's library is the new file, saved;
// - that file then changed by another program (a copy put in its place), another folder and Ctrl+S
//   answered Replace It: A's library is written over it.
// The validation layer is on and silent; the editor closes cleanly.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_process.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vyr/library_builder.h"

namespace {
// The names of this file stay apart from those of the other window tests compiled with it.
namespace two_editors_window {

using test_kit::read_text_file;
using test_kit::temporary_folder;
namespace fs = std::filesystem;

constexpr int kLoadFrames = 600;   // a library is open, a save done, by then
constexpr int kEditFrames = 60;    // a key's edit is in the library by then
constexpr double kChildSeconds = 180; // editor B's start, open or save on a loaded machine
constexpr const char* kChildSettings =
    "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\nwindow_maximised=0\nwindow_width=960\n"
    "window_height=540\nwindow_x=900\nwindow_y=500\nsync_refresh_rate=0\n";

// Whether the package at `path` holds a root folder of `name` (its library text is stored as it is).
bool holds_folder(const std::string& path, const std::string& name) { return read_text_file(path).find("\nname=" + name + "\n") != std::string::npos; }

// The root items of the open library.
uint32_t open_roots() {
    const vyr_library_s* library = vyr_editor::editor.document.library;
    return library ? vyr_GetLibraryRootDescriptorCount(library) : 0;
}

std::string open_path() {
    const vyr_library_s* library = vyr_editor::editor.document.library;
    return library && library->file_path.data ? library->file_path.data : "";
}

// Puts a copy of `from` in place of `to`, as a program's safe save does (a new file renamed over it).
void put_in_place(const std::string& from, const std::string& to) {
    fs::copy_file(from, to + ".other", fs::copy_options::overwrite_existing);
    fs::rename(to + ".other", to);
}

class TwoEditorsWindow : public test_kit::DisplaySuite {};

TEST_F(TwoEditorsWindow, ASaveOverAnotherEditorsSaveAsksAndWritesOnlyAsAnswered) {
    temporary_folder folder;
    fs::create_directories(folder.at("lib"));
    const std::string library = folder.at("lib/fx.vyr");
    const std::string mine = folder.at("lib/fx mine.vyr");
    ASSERT_TRUE(test_kit::WriteFireLibrary(library.c_str())); // both editors open it
    test_kit::editor_process other(folder.at("b"));
    ASSERT_TRUE(test_kit::WriteFile(other.settings_file(), kChildSettings));

    scenario_desc desc;
    desc.folder = folder.at("a");
    desc.display = display->name;
    desc.library = library;
    bool through = false;
    std::vector<std::string> questions;
    const scenario_result result = scenario_play(desc, scenario_settings(1280, 720, false), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        auto idle = [&] { return editor.document.library && !editor.jobs.file_op_pending; };
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && open_path() == library; }, "A's library open"));

        // B opens the same library, adds a folder and saves it.
        ASSERT_TRUE(other.start({library}));
        size_t seen = other.wait_for_output("Library opened: " + library + "\n", kChildSeconds);
        ASSERT_GT(seen, 0u) << other.output();
        ASSERT_TRUE(other.wait_for_window(kChildSeconds));
        EXPECT_TRUE(other.key_chord({XK_Control_L, XK_Shift_L, XK_f}));
        EXPECT_TRUE(other.key_chord({XK_Control_L, XK_s}));
        seen = other.wait_for_output("Library saved: " + library + "\n", kChildSeconds, seen);
        ASSERT_GT(seen, 0u) << other.output();
        ASSERT_TRUE(other.request_close());
        EXPECT_EQ(other.wait_for_exit(kChildSeconds), 0) << other.output();
        ASSERT_TRUE(holds_folder(library, "New Folder"));

        // Back in A's window, A adds two folders and saves: asked, answered Cancel.
        scenario_focus(s);
        scenario_key(s, "ctrl+shift+f");
        ASSERT_TRUE(scenario_until(s, kEditFrames, [&] { return open_roots() == 2; }, "A's first folder")) << open_roots();
        scenario_key(s, "ctrl+shift+f");
        ASSERT_TRUE(scenario_until(s, kEditFrames, [&] { return open_roots() == 3; }, "A's second folder")) << open_roots();
        const std::string b_state = read_text_file(library);
        scenario_answer_question(s, "Cancel");
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && scenario_questions_asked(s).size() == 1; }, "the question, answered"));
        EXPECT_TRUE(read_text_file(library) == b_state) << "A wrote over B's save";
        EXPECT_FALSE(holds_folder(library, "New Folder.1"));
        EXPECT_TRUE(editor.document.library->unsaved_changes) << "A's library counts as saved";
        EXPECT_EQ(open_path(), library);

        // Ctrl+S again, answered Save As... with a new name.
        scenario_answer_question(s, "Save As...");
        scenario_answer_dialog(s, mine);
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && open_path() == mine; }, "A's library saved as a new file"));
        EXPECT_EQ(scenario_questions_asked(s).size(), 2u);
        EXPECT_EQ(scenario_dialogs_asked(s), std::vector<std::string>{"Save effect library"});
        EXPECT_TRUE(read_text_file(library) == b_state) << "Save As wrote over B's save";
        EXPECT_TRUE(holds_folder(mine, "New Folder") && holds_folder(mine, "New Folder.1"));
        EXPECT_FALSE(editor.document.library->unsaved_changes);

        // The new file changed by another program; another folder, Ctrl+S answered Replace It.
        put_in_place(library, mine);
        scenario_key(s, "ctrl+shift+f");
        ASSERT_TRUE(scenario_until(s, kEditFrames, [&] { return open_roots() == 4; }, "A's third folder"));
        scenario_answer_question(s, "Replace It");
        scenario_key(s, "ctrl+s");
        ASSERT_TRUE(scenario_until(s, kLoadFrames, [&] { return idle() && !editor.document.library->unsaved_changes; }, "A's library saved"));
        EXPECT_TRUE(holds_folder(mine, "New Folder.2")) << "Replace It did not write A's library";
        questions = scenario_questions_asked(s);
        through = true;
    });
    EXPECT_TRUE(through) << "the story did not reach its end";
    ASSERT_EQ(questions.size(), 3u);
    for (size_t i = 0; i < questions.size(); i++) {
        const std::string name = i < 2 ? "fx.vyr" : "fx mine.vyr";
        EXPECT_EQ(questions[i].find("Library changed on disk: \"" + name + "\" was changed on disk by another program"), 0u) << questions[i];
    }
    // A never said it saved B's file.
    EXPECT_EQ(result.console.find("Library saved: " + library + "\n"), std::string::npos) << result.console;
}

} // namespace two_editors_window
} // namespace
