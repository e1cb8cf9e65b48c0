// A library opened through the file modal while the editor's whole interface draws every frame:
// the library is read on the file thread and swapped in by the main thread between frames, so no
// frame (at its start, or after every pane has drawn) sees a library that is partly loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "panes/dock_host.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

class LibraryOpenGuiTest : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        draw_runs_frame = true; // the interface frame runs NewFrame and Render itself
        EditorGuiTest::SetUp();
        AllowLibraries();
        RegisterSettings();
        const int32_t before_prime = vyrGetAllocator()->blocks_in_use;
        ASSERT_TRUE(test_kit::PrimeLibraryContext(folder));
        blocks_before += vyrGetAllocator()->blocks_in_use - before_prime; // kept by the context, not the editor
        editor->app.main_thread_id = pthread_self();
        editor->settings.config_file_path = folder.at("config.cfg");
        editor->window_layouts.imgui_ini_path = folder.at("imgui.ini");
        InstallPaneSettings(&editor->panes);
        editor->jobs.file_op_entries = DefaultFileOpEntries();
    }
    void TearDown() override {
        JoinBackgroundThreads(&editor->jobs);
        ReleaseDocument(&editor->document);
        blocks_before -= test_kit::ReleaseLibraryContextTables();
        EditorGuiTest::TearDown();
    }
    test_kit::temporary_folder folder;
};

TEST_F(LibraryOpenGuiTest, EveryFrameOfTheRealInterfaceSeesTheOldLibraryOrTheWholeNewOne) {
    test_kit::OpenEveryTagLibrary(editor.get(), 60, 3, 2u << 20);
    const std::string path = folder.at("fire.vyr");
    PrepareLibrarySave(editor.get());
    editor->jobs.file_op_path = path;
    ASSERT_EQ(SaveEffectLibraryPackage(editor.get()), vyrFileResult_Done);
    ApplySaveOutcome(editor.get());
    uint32_t roots = 0; // the root items a save writes: hidden ones are not saved
    for (vyr_effect_descriptor_s* root : editor->document.library->effects) roots += vyr__is_descriptor_hidden(root) ? 0 : 1;
    MenuNew(editor.get());
    vyr_library_s* old = editor->document.library;

    // What each frame finds, at its start and after the whole interface has drawn.
    std::vector<std::string> seen;
    auto look = [&] {
        vyr_library_s* library = editor->document.library;
        std::string state = "old";
        if (library != old) {
            const bool whole = (vyr_GetLibraryErrorStatus(library) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED) == 0 &&
                               vyr_GetLibraryRootDescriptorCount(library) == roots &&
                               strcmp(library->name.c_str(), "fire.vyr") == 0 && editor->shapes.library_shapes.size() == 3u + 1u; // and the default shape
            state = whole ? "new" : "partial";
        }
        if (seen.empty() || seen.back() != state) seen.push_back(state);
    };
    uint32_t frames_while_reading = 0; // frames drawn while the file thread ran
    draw = [&] {
        if (editor->jobs.file_op_thread.joinable()) frames_while_reading++;
        look();
        DrawUI(editor.get());
        look();
        UpdateRequestCounts(&editor->jobs); // as the main loop does after the interface frame
    };
    Step();
    ASSERT_TRUE(QueueFileOperation(&editor->jobs, vyrFileOp_Open, path.c_str(), "Loading library."));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((editor->jobs.file_op_pending || editor->document.library == old) && std::chrono::steady_clock::now() < limit) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Step(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"old", "new"}));
    EXPECT_GT(frames_while_reading, 1u);
    EXPECT_FALSE(editor->jobs.file_op_pending);
    EXPECT_EQ(editor->document.loaded_library, nullptr);
    EXPECT_FALSE(editor->ui.error_modal_requested.load()) << editor->ui.error_message;
}

} // namespace
