// The desktop question (the dialogs' table entry `choose`) asks zenity, or kdialog where zenity
// cannot be run, with an argument vector, and reads the answer from how the program ended: stand-in
// programs on PATH note their arguments and answer as each case says. With no display, with neither
// program, or with an ending that is no answer, the question goes unanswered (-1).
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "support/editor/user_folders.h"
#include "support/temporary_folder.h"

namespace {

using namespace vyr_editor;
using test_kit::scoped_variable;

const char* const kAnswers[] = {"Save As...", "Replace It", "Cancel"};

// A stand-in dialog program at `folder`/`name`: notes its arguments a line each, prints `output`
// and ends with `status`.
void write_program(const test_kit::temporary_folder& folder, const char* name, const std::string& output, int status) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder.at(std::string(name) + ".args") + "'\n" +
                               (output.empty() ? std::string() : "printf '%s\\n' '" + output + "'\n") + "exit " + std::to_string(status) + "\n";
    ASSERT_TRUE(test_kit::WriteFile(folder.at(name), script));
    chmod(folder.at(name).c_str(), 0755);
}

TEST(DesktopQuestion, AsksWithAnArgumentVectorAndReadsTheAnswerFromTheProgramsEnd) {
    struct Case {
        const char* what;
        const char* program; // the one stand-in on PATH
        const char* output;
        int status;
        int answer;
    };
    const Case cases[] = {
        {"zenity's OK button", "zenity", "", 0, 0},
        {"zenity's extra button", "zenity", "Replace It", 1, 1},
        {"zenity's Cancel button, Escape or its window closed", "zenity", "", 1, 2},
        {"zenity timed out", "zenity", "", 5, -1},
        {"zenity printing no answer of ours", "zenity", "Something else", 1, -1},
        {"kdialog's yes", "kdialog", "", 0, 0},
        {"kdialog's no", "kdialog", "", 1, 1},
        {"kdialog's cancel", "kdialog", "", 2, 2},
        {"neither program", "", "", 0, -1},
    };
    const FileDialogs dialogs = DesktopFileDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_kit::temporary_folder bin;
        if (c.program[0]) write_program(bin, c.program, c.output, c.status);
        scoped_variable path("PATH", bin.path.c_str());
        scoped_variable display("DISPLAY", ":77");
        EXPECT_EQ(ChooseAnswer(dialogs, "Library changed on disk", "\"fx.vyr\" was changed; $(touch x) `y`", kAnswers, 3), c.answer);
        if (!c.program[0]) continue;
        const std::string args = test_kit::read_text_file(bin.at(std::string(c.program) + ".args"));
        const std::string expected =
            std::string(c.program) == "zenity"
                ? "--question\n--no-markup\n--title=Library changed on disk\n--text=\"fx.vyr\" was changed; $(touch x) `y`\n--ok-label=Save As...\n"
                  "--cancel-label=Cancel\n--extra-button=Replace It\n"
                : "--title\nLibrary changed on disk\n--yesnocancel\n\"fx.vyr\" was changed; $(touch x) `y`\n--yes-label\nSave As...\n--no-label\n"
                  "Replace It\n--cancel-label\nCancel\n";
        EXPECT_EQ(args, expected); // the text as it was given: no shell read it
    }
    // No display: unanswered, and nothing is started.
    test_kit::temporary_folder bin;
    write_program(bin, "zenity", "", 0);
    scoped_variable path("PATH", bin.path.c_str());
    scoped_variable display("DISPLAY", nullptr);
    scoped_variable wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(ChooseAnswer(dialogs, "Library changed on disk", "text", kAnswers, 3), -1);
    EXPECT_EQ(test_kit::read_text_file(bin.at("zenity.args")), "");
    // A table without the entry leaves every question unanswered.
    FileDialogs without = dialogs;
    without.choose = nullptr;
    EXPECT_EQ(ChooseAnswer(without, "Library changed on disk", "text", kAnswers, 3), -1);
}

} // namespace
