// Window layouts: saved and read back (names, order, a duplicate replaced in place, a long name cut
// whole), the user's own file read over the shipped one, damaged files refused without losing a
// layout, the first layout applied in the first frame when there is no "imgui.ini", "Modern" on a
// first run, an unknown name dropped, and authoring that survives its own reload. A damaged user's
// file is kept aside before any save can write over it; a GUI settings file with lines that cannot
// be read is said to be damaged.
#include <filesystem>

#include "support/editor/pane_frame_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::PaneFrameTest;
using test_kit::read_text_file;
using test_kit::TreeText;
using test_kit::WriteFile;

std::vector<std::string> NamesOf(const vyr_storage_map_t<WindowLayout>& layouts) {
    std::vector<std::string> names;
    for (const WindowLayout& layout : layouts.data) names.push_back(layout.name.c_str());
    return names;
}

std::string TextOf(vyr_storage_map_t<WindowLayout>* layouts, const char* name) {
    uint32_t index = layouts->GetIndex(name);
    if (index == VYR_NONE) return "<missing>";
    const vyr_stream_s& text = layouts->data[index].settings;
    return std::string(text.data, text.size);
}

WindowLayout MakeLayout(const char* name, const char* text) {
    WindowLayout layout = {};
    layout.name = LayoutName(name);
    vyr__copy_data_to_stream(&layout.settings, text, strlen(text));
    return layout;
}

using LayoutTest = PaneFrameTest;

TEST_F(LayoutTest, SavedAndReadBack) {
    // 30 ASCII characters and a two-byte character across the 31-byte limit: the cut keeps 30.
    const char* long_name = "A layout name that is much too\xC3\xA9 long to keep";
    InsertLayout(&editor->window_layouts.layouts, MakeLayout("Alpha", "[Window][A]\nPos=1,2\n"));
    InsertLayout(&editor->window_layouts.layouts, MakeLayout("Beta", "old"));
    InsertLayout(&editor->window_layouts.layouts, MakeLayout("Gamma", "[Window][G]\n"));
    InsertLayout(&editor->window_layouts.layouts, MakeLayout("Beta", "new"));
    InsertLayout(&editor->window_layouts.layouts, MakeLayout(long_name, "long"));
    EXPECT_EQ(LayoutName(long_name).characters(), 30u);
    ASSERT_TRUE(SaveLayouts(&editor->window_layouts, editor->window_layouts.layouts_file_path.c_str()));

    std::string bytes = read_text_file(editor->window_layouts.layouts_file_path);
    vyr_storage_map_t<WindowLayout> read = {};
    ASSERT_TRUE(ReadLayoutsPackage(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(NamesOf(read), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "A layout name that is much too"}));
    EXPECT_EQ(TextOf(&read, "Beta"), "new") << "a duplicate is replaced in place";
    EXPECT_EQ(TextOf(&read, "Alpha"), "[Window][A]\nPos=1,2\n");
    FreeLayouts(&read);

    // Entries without a name or without text are passed over.
    vyr_package_s* package = vyr__create_package(nullptr);
    const char* entries[][2] = {{"", "nameless"}, {"Empty", ""}, {"Kept", "text"}};
    for (const auto& e : entries) {
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        strcpy(entry.name, e[0]);
        entry.name_length = (uint32_t)strlen(e[0]) + 1;
        entry.size = strlen(e[1]);
        vyr__copy_data_to_stream(&entry.data, e[1], entry.size);
        vyr__add_entry_to_package(package, entry);
    }
    vyr_stream_s* image = vyr__save_package_memory(package);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(ReadLayoutsPackage(image->data, image->size, &read));
    EXPECT_EQ(NamesOf(read), (std::vector<std::string>{"Kept"}));
    FreeLayouts(&read);
    vyr__free_stream(image);
    vyr__free_package(package);

    // Loading reads the shipped layouts, then the user's file over them.
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts),
              (std::vector<std::string>{"Modern", "Classic", "Alpha", "Beta", "Gamma", "A layout name that is much too"}));
}

TEST_F(LayoutTest, DamagedFilesAreRefusedWithoutLosingALayout) {
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    Step();
    AddLayout(&editor->window_layouts, "Mine");
    std::string good = read_text_file(editor->window_layouts.layouts_file_path);
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    const std::vector<std::string> all = {"Modern", "Classic", "Mine"};
    ASSERT_EQ(NamesOf(editor->window_layouts.layouts), all);
    std::string mine = TextOf(&editor->window_layouts.layouts, "Mine");

    // Every truncation of a good file is refused whole, or read without a layout going wrong.
    for (size_t length = 0; length < good.size(); ++length) {
        vyr_storage_map_t<WindowLayout> read = {};
        if (ReadLayoutsPackage(good.data(), length, &read)) {
            for (const WindowLayout& layout : read.data) EXPECT_GT(layout.settings.size, 0u);
        } else {
            EXPECT_EQ(read.size(), 0u) << "a refused file adds nothing, at " << length;
        }
        FreeLayouts(&read);
    }

    // Damaged on disk: the load says so, and the list keeps every layout.
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    std::string huge_count = good;
    uint64_t inventory = 0;
    memcpy(&inventory, good.data() + 16, sizeof(inventory));
    const uint32_t count = 0x7FFFFFFF;
    memcpy(&huge_count[inventory + 4], &count, sizeof(count));
    std::string outside = good;
    const uint64_t far = 1ull << 40;
    const size_t first_name = strlen("Mine") + 1; // the file's first entry: the user's own "Mine"
    ASSERT_LE(inventory + 8 + 4 + first_name + 8 + sizeof(far), outside.size());
    memcpy(&outside[inventory + 8 + 4 + first_name + 8], &far, sizeof(far)); // that entry's offset
    const std::string damaged[] = {good.substr(0, good.size() / 2), good.substr(0, 70), bad_magic, huge_count, outside,
                                   std::string("[Window][Help]\nPos=1,1\n")};
    const std::string& path = editor->window_layouts.layouts_file_path;
    for (const std::string& bytes : damaged) {
        WriteFile(path, bytes);
        editor->window_layouts.damaged_files.clear();
        EXPECT_FALSE(LoadLayouts(&editor->window_layouts));
        EXPECT_EQ(NamesOf(editor->window_layouts.layouts), all);
        EXPECT_EQ(TextOf(&editor->window_layouts.layouts, "Mine"), mine);
        // Kept aside whole, before any save could write over it.
        ASSERT_EQ(editor->window_layouts.damaged_files.size(), 1u);
        const DamagedFile& kept = editor->window_layouts.damaged_files[0];
        EXPECT_EQ(kept.kept_as.rfind(path + kDamagedFileSuffix, 0), 0u) << kept.kept_as;
        EXPECT_EQ(read_text_file(kept.kept_as), bytes);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(kept.in_use, "the shipped window layouts and your own ones read before");
    }

    // A damaged file met at start-up, with none of its layouts in memory: a later save writes the
    // new layout alone, and the unread ones are still in the copy kept aside.
    FreeLayouts(&editor->window_layouts.layouts);
    editor->window_layouts.damaged_files.clear();
    WriteFile(path, good.substr(0, good.size() / 2));
    EXPECT_FALSE(LoadLayouts(&editor->window_layouts));
    ASSERT_EQ(editor->window_layouts.damaged_files.size(), 1u);
    EXPECT_EQ(editor->window_layouts.damaged_files[0].in_use, "the shipped window layouts (your own ones in it are not in the Layouts menu)");
    const std::string kept_copy = editor->window_layouts.damaged_files[0].kept_as;
    AddLayout(&editor->window_layouts, "Other");
    EXPECT_EQ(read_text_file(kept_copy), good.substr(0, good.size() / 2));
    vyr_storage_map_t<WindowLayout> saved = {};
    const std::string written = read_text_file(path);
    ASSERT_TRUE(ReadLayoutsPackage(written.data(), written.size(), &saved));
    EXPECT_EQ(NamesOf(saved), std::vector<std::string>{"Other"});
    FreeLayouts(&saved);

    // A damaged resource package gives no shipped layouts; the user's file still reads, and it
    // holds the user's own layouts only.
    WriteFile(editor->window_layouts.layouts_file_path, good);
    WriteResourcePackage(good.substr(0, 100));
    FreeLayouts(&editor->window_layouts.layouts);
    editor->window_layouts.damaged_files.clear();
    EXPECT_FALSE(LoadLayouts(&editor->window_layouts));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(editor->window_layouts.damaged_files.empty()) << "the user's file read whole stays where it is";
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The shipped layouts stay the shipped ones: the user's file holds the user's own layouts only,
// listed after the shipped ones, and a copy of a shipped layout that an older version left in the
// user's file (or a new layout given a shipped name) does not stand in for the shipped layout.
TEST_F(LayoutTest, ShippedLayoutsStayTheShippedOnes) {
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    const std::string shipped_modern = TextOf(&editor->window_layouts.layouts, "Modern");
    Step();
    AddLayout(&editor->window_layouts, "Mine");
    AddLayout(&editor->window_layouts, "Modern"); // a shipped name is taken
    std::string bytes = read_text_file(editor->window_layouts.layouts_file_path);
    vyr_storage_map_t<WindowLayout> saved = {};
    ASSERT_TRUE(ReadLayoutsPackage(bytes.data(), bytes.size(), &saved));
    EXPECT_EQ(NamesOf(saved), std::vector<std::string>{"Mine"});
    FreeLayouts(&saved);

    // A user's file from an older version: a stale "Modern" before the user's own layout.
    InsertLayout(&saved, MakeLayout("Modern", "[Window][Preview]\nPos=1,1\n"));
    InsertLayout(&saved, MakeLayout("Old Mine", "[Window][Help]\nPos=2,2\n"));
    vyr_package_s* package = vyr__create_package(editor->window_layouts.layouts_file_path.c_str());
    for (const WindowLayout& layout : saved.data) {
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        strcpy(entry.name, layout.name.c_str());
        entry.name_length = layout.name.characters() + 1;
        entry.size = layout.settings.size;
        vyr__copy_stream(&entry.data, &layout.settings);
        vyr__add_entry_to_package(package, entry);
    }
    ASSERT_TRUE(vyr__save_package_disk(package));
    vyr__free_package(package);
    FreeLayouts(&saved);
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts), (std::vector<std::string>{"Modern", "Classic", "Old Mine"}));
    EXPECT_EQ(TextOf(&editor->window_layouts.layouts, "Modern"), shipped_modern);

    // Updating or deleting a shipped layout changes nothing and says it did not (no notice follows).
    EXPECT_FALSE(UpdateLayout(&editor->window_layouts, "Classic"));
    EXPECT_FALSE(DeleteLayout(&editor->window_layouts, "Classic"));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts), (std::vector<std::string>{"Modern", "Classic", "Old Mine"}));
}

TEST_F(LayoutTest, WithoutSettingsFileTheFirstLayoutAppliesInTheFirstFrame) {
    ASSERT_FALSE(std::filesystem::exists(editor->window_layouts.imgui_ini_path));
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    EXPECT_STREQ(editor->window_layouts.pending_layout.c_str(), "Modern");
    Step();
    EXPECT_EQ(editor->window_layouts.pending_layout.length, 0u);
    EXPECT_EQ(TreeText(editor->panes.tree), LayoutTreeText("Modern"));
    std::string ini = read_text_file(editor->window_layouts.imgui_ini_path);
    EXPECT_NE(ini.find("[Panes][Layout]\nSplit=X,2000\n"), std::string::npos) << "imgui.ini is written at once";
    EXPECT_FALSE(std::filesystem::exists(editor->window_layouts.imgui_ini_path + ".vyrtmp"));

    // With a settings file, loading asks for nothing.
    editor->window_layouts.pending_layout = vyr_str_t<64>();
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    EXPECT_EQ(editor->window_layouts.pending_layout.length, 0u);
}

// The GUI's settings file is read and written by the editor, never by the GUI itself: read into the
// GUI (the pane tree with it), written when the GUI asks through the safe save, which leaves the old
// file whole when the write fails.
TEST_F(LayoutTest, TheGuiSettingsFileIsReadAndWrittenThroughTheSafeSave) {
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    const std::string& path = editor->window_layouts.imgui_ini_path;
    EXPECT_FALSE(LoadGuiSettings(&editor->window_layouts)); // none yet: the GUI's defaults stay
    WriteFile(path, TextOf(&editor->window_layouts.layouts, "Classic"));
    ASSERT_TRUE(LoadGuiSettings(&editor->window_layouts));
    EXPECT_EQ(TreeText(editor->panes.tree), LayoutTreeText("Classic"));

    ImGuiIO& io = ImGui::GetIO();
    io.WantSaveIniSettings = false;
    WriteFile(path, "old");
    EXPECT_FALSE(SaveGuiSettingsWhenDue(&editor->window_layouts)); // not asked for: not written
    EXPECT_EQ(read_text_file(path), "old");
    io.WantSaveIniSettings = true;
    EXPECT_TRUE(SaveGuiSettingsWhenDue(&editor->window_layouts));
    EXPECT_FALSE(io.WantSaveIniSettings);
    EXPECT_NE(read_text_file(path).find("[Panes][Layout]\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".vyrtmp"));

    // A write that fails (its temporary file cannot be made) leaves the old file as it was.
    WriteFile(path, "old");
    std::filesystem::create_directory(path + ".vyrtmp");
    io.WantSaveIniSettings = true;
    EXPECT_FALSE(SaveGuiSettingsWhenDue(&editor->window_layouts));
    EXPECT_EQ(read_text_file(path), "old");
    std::filesystem::remove(path + ".vyrtmp");
}

// A GUI settings text reads whole when each line is blank, a section header or a key=value line,
// with no control character: garbage, NULs or a cut header make it damaged, and the file is then
// read as far as it goes and said to be damaged.
TEST_F(LayoutTest, AGuiSettingsFileWithLinesItCannotReadIsSaidToBeDamaged) {
    struct Case {
        const char* what;
        std::string text;
        bool whole;
    } cases[] = {
        {"a shipped layout", TextOf(&editor->window_layouts.layouts, "Modern"), true},
        {"CRLF and blank lines", "[Window][Help]\r\nPos=1,2\r\n\r\n[Panes][Layout]\nArea=0\nTab=Preview\n", true},
        {"no line feed at the end", "[Window][Help]\nPos=1,2", true},
        {"empty", "", true},
        {"garbage", "[Window][Help]\nPos=1,2\nthis is not a settings line\n", false},
        {"NULs", std::string("[Window][Help]\nPos=1,2\n") + std::string(8, '\0') + "\n", false},
        {"a cut header", "[Window][Help]\nPos=1,2\n[Panes][Lay", false},
        {"a header of one part", "[Window]\nPos=1,2\n", false},
        {"a value without a key", "[Window][Help]\n=1,2\n", false},
    };
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    cases[0].text = TextOf(&editor->window_layouts.layouts, "Modern");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GuiSettingsTextIsWhole(c.text.data(), c.text.size()), c.whole);
        WriteFile(editor->window_layouts.imgui_ini_path, c.text);
        EXPECT_EQ(LoadGuiSettings(&editor->window_layouts), c.whole ? GuiSettings_Read : GuiSettings_Damaged);
    }
    std::filesystem::remove(editor->window_layouts.imgui_ini_path);
    EXPECT_EQ(LoadGuiSettings(&editor->window_layouts), GuiSettings_Missing);
}

TEST_F(LayoutTest, FirstRunAppliesModernAndUnknownNamesAreDropped) {
    WriteFile(editor->window_layouts.imgui_ini_path, "[Window][Help]\nPos=10,10\n");
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    EXPECT_EQ(editor->window_layouts.pending_layout.length, 0u);
    Apply("Classic");
    ASSERT_EQ(TreeText(editor->panes.tree), LayoutTreeText("Classic"));

    editor->window_layouts.is_first_run = true;
    Step();
    EXPECT_FALSE(editor->window_layouts.is_first_run);
    EXPECT_STREQ(editor->window_layouts.pending_layout.c_str(), "Modern") << "asked for by the frame, applied by the next";
    EXPECT_EQ(TreeText(editor->panes.tree), LayoutTreeText("Classic"));
    Step();
    EXPECT_EQ(TreeText(editor->panes.tree), LayoutTreeText("Modern"));

    // A name no layout has is dropped: nothing changes, nothing is written, the request is gone.
    std::filesystem::remove(editor->window_layouts.imgui_ini_path);
    std::string before = TreeText(editor->panes.tree);
    editor->window_layouts.pending_layout = vyr_str_t<64>("Nope");
    Step();
    EXPECT_EQ(editor->window_layouts.pending_layout.length, 0u);
    const vyr_str_t<64> cleared;
    EXPECT_EQ(memcmp(&editor->window_layouts.pending_layout, &cleared, sizeof(cleared)), 0) << "all 64 characters cleared";
    EXPECT_EQ(TreeText(editor->panes.tree), before);
    EXPECT_FALSE(std::filesystem::exists(editor->window_layouts.imgui_ini_path));
}

TEST_F(LayoutTest, AuthoringSurvivesItsOwnReload) {
    ASSERT_TRUE(LoadLayouts(&editor->window_layouts));
    Step(2);
    AddLayout(&editor->window_layouts, "Mine");
    ASSERT_EQ(NamesOf(editor->window_layouts.layouts), (std::vector<std::string>{"Modern", "Classic", "Mine"}));

    // An update writes and reloads; the user's change is still there after the reload.
    EXPECT_TRUE(FocusPaneWindow(&editor->panes, "Export"));
    Step();
    EXPECT_TRUE(UpdateLayout(&editor->window_layouts, "Mine"));
    EXPECT_NE(TextOf(&editor->window_layouts.layouts, "Mine").find("Area=1\nTab=Preview\nTab=Export\n"), std::string::npos);

    // Deleting a shipped layout brings it back from the package; the user's own goes for good.
    EXPECT_FALSE(DeleteLayout(&editor->window_layouts, "Modern"));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts), (std::vector<std::string>{"Modern", "Classic", "Mine"}));
    EXPECT_TRUE(DeleteLayout(&editor->window_layouts, "Mine"));
    EXPECT_EQ(NamesOf(editor->window_layouts.layouts), (std::vector<std::string>{"Modern", "Classic"}));
    EXPECT_FALSE(DeleteLayout(&editor->window_layouts, "Mine")) << "unknown names change nothing";
    EXPECT_FALSE(UpdateLayout(&editor->window_layouts, "Nope")) << "unknown names change nothing";
}

} // namespace
