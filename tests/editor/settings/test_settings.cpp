// The settings file "config.cfg": the default file, malformed lines, keys of the particle library,
// the reset to defaults, unsafe numbers and the safe save; a damaged file (cut, random bytes, NULs,
// bad values, a 1 MB line) keeps every good line's value and is kept aside whole before anything
// is written in its place, over seeded random damage too.
#include <math.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/editor/editor_fixture.h"
#include "support/vyr/file_support.h"

namespace {

using test_kit::EditorTest;
using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;

class Settings : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterSettings();
        editor->settings.config_file_path = folder.at("config.cfg");
    }
    const vyr_data_entry_s& Entry(const char* key) {
        uint32_t index = editor->settings.config.GetIndex(key);
        EXPECT_NE(index, 0xFFFFFFFFu) << key;
        return editor->settings.config.data[index];
    }
    temporary_folder folder;
};

TEST_F(Settings, NoFileLeavesTheDefaultsAndWritesTheDefaultFile) {
    EXPECT_FALSE(LoadConfig(&editor->settings));
    ASSERT_EQ(editor->settings.config.size(), vyr_editor::kSettingCount);
    ASSERT_TRUE(SaveConfig(&editor->settings));
    std::vector<std::string> lines = test_kit::SplitLines(read_text_file(editor->settings.config_file_path));
    ASSERT_EQ(lines.size(), 73u);
    EXPECT_EQ(lines.front(), "only_play_selected_emitter=0");
    EXPECT_EQ(lines.back(), "path_line_color=4294902015");
    // Every line in registration order, floats in printf's "%f" form.
    for (uint32_t i = 0; i < vyr_editor::kSettingCount; ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), vyr_editor::kSettings[i].key) << i;
    EXPECT_EQ(lines[3], "load_last_file_path=Effects.vyr"); // registered before the base folder is set
    EXPECT_EQ(lines[10], "background_color_red=0.094000");
    EXPECT_EQ(lines[18], "preview_texture_scale=1");
    EXPECT_EQ(lines[27], "autoplay_effect=-1");
    EXPECT_EQ(lines[57], "camera_mouse_sensitivity=0.050000");
    EXPECT_EQ(lines[70], "path_node_color=4294902015");
    EXPECT_EQ(lines[4], "recent1=");
}

TEST_F(Settings, EverySettingsKeyIsTypedAsItsDefault) {
    uint32_t custom = 0;
    for (const vyr_editor::SettingDefinition& setting : vyr_editor::kSettings) {
        vyr_data_type kind;
        ASSERT_TRUE(vyr__get_data_type(&editor->settings.data_types, setting.key, strlen(setting.key), &kind)) << setting.key;
        EXPECT_EQ(kind, setting.kind) << setting.key;
        EXPECT_EQ(Entry(setting.key).kind, setting.kind) << setting.key;
        custom += !setting.library_key;
    }
    EXPECT_EQ(custom, vyr_editor::kCustomSettingKeyCount);
}

struct LineCase {
    const char* what;
    const char* line;
    const char* key;
    const char* written; // the key's line after reading
};

TEST_F(Settings, MalformedLinesGiveTheirResults) {
    vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", "/home/user/fx/effects.vyr");
    const LineCase cases[] = {
        {"an empty value is ignored", "recent1=\n", "recent1", "recent1="},
        {"a second \"=\" after text drops the line", "load_last_file_path=/tmp/a=b.vyr\n", "load_last_file_path",
         "load_last_file_path=/home/user/fx/effects.vyr"},
        {"a boolean of 2 reads as true", "show_tool_tips=2\n", "show_tool_tips", "show_tool_tips=1"},
        {"a boolean of 0 reads as false", "show_tool_tips=0\n", "show_tool_tips", "show_tool_tips=0"},
        {"a non-numeric integer is not read", "window_x=3\nwindow_x=left\n", "window_x", "window_x=3"},
        {"a number with trailing letters is not read", "max_threads=12abc\n", "max_threads", "max_threads=0"},
        {"a non-numeric colour is not read", "path_line_color=magenta\n", "path_line_color", "path_line_color=4294902015"},
        {"CRLF reads as LF for numbers", "window_y=40\r\n", "window_y", "window_y=40"},
        {"a number past its kind's range is not read", "window_y=4294967295\n", "window_y", "window_y=40"},
        {"a float in printf's forms", "dpi_factor=1.5e0\n", "dpi_factor", "dpi_factor=1.500000"},
        {"CRLF reads as LF for text", "recent2=/tmp/b.vyr\r\n", "recent2", "recent2=/tmp/b.vyr"},
        {"a line without \"=\" is not read", "recent3\n", "recent3", "recent3="},
        {"the later of two lines wins", "window_x=3\nwindow_x=9\n", "window_x", "window_x=9"},
    };
    for (const LineCase& c : cases) {
        ReadConfigText(&editor->settings, c.line, strlen(c.line));
        ASSERT_TRUE(SaveConfig(&editor->settings));
        std::string text = read_text_file(editor->settings.config_file_path);
        bool found = false;
        for (const std::string& line : test_kit::SplitLines(text)) found |= line == c.written;
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(editor->settings.config.size(), vyr_editor::kSettingCount) << c.what;
    }
}

TEST_F(Settings, NonNumericFloatIsCorrectedNotLeftAtZero) {
    // "dpi_factor" of 0 would scale the whole interface to nothing: the default comes back.
    const char* text = "dpi_factor=large\n";
    ReadConfigText(&editor->settings, text, strlen(text));
    EXPECT_EQ(Entry("dpi_factor").float_value, 1.0f);
}

TEST_F(Settings, UnknownKeysAreDroppedAndLibraryKeysKept) {
    WriteFile(editor->settings.config_file_path,
              "no_such_setting=5\n"
              "window_width=1280\n"
              "emission_type=3\n" // a key of the particle library's text formats
              "path_node_color=255\n");
    ASSERT_TRUE(LoadConfig(&editor->settings));
    ASSERT_EQ(editor->settings.config.size(), vyr_editor::kSettingCount + 1);
    ASSERT_TRUE(SaveConfig(&editor->settings));
    std::vector<std::string> lines = test_kit::SplitLines(read_text_file(editor->settings.config_file_path));
    ASSERT_EQ(lines.size(), 74u);
    EXPECT_EQ(lines[30], "window_width=1280");
    EXPECT_EQ(lines[70], "path_node_color=255");
    EXPECT_EQ(lines[73], "emission_type=3");
    for (const std::string& line : lines) EXPECT_EQ(line.find("no_such_setting"), std::string::npos);

    // Read back, the kept key stays after the settings and the file comes out the same.
    std::string first = read_text_file(editor->settings.config_file_path);
    InitConfig(&editor->settings, editor->app.base_folder);
    ASSERT_TRUE(LoadConfig(&editor->settings));
    ASSERT_TRUE(SaveConfig(&editor->settings));
    EXPECT_EQ(read_text_file(editor->settings.config_file_path), first);
}

TEST_F(Settings, ResetRestoresEveryDefaultInPlace) {
    WriteFile(editor->settings.config_file_path, "window_width=800\nwindow_maximised=0\nrecent1=/a.vyr\nemission_type=3\n"
                                        "load_last_file_path=/home/user/x.vyr\n");
    ASSERT_TRUE(LoadConfig(&editor->settings));
    ASSERT_TRUE(SaveConfig(&editor->settings));
    std::string before_reset = read_text_file(editor->settings.config_file_path);

    editor->app.base_folder = "./";
    InitConfig(&editor->settings, editor->app.base_folder); // F10 held at quit
    ASSERT_TRUE(SaveConfig(&editor->settings));
    std::vector<std::string> lines = test_kit::SplitLines(read_text_file(editor->settings.config_file_path));
    ASSERT_EQ(lines.size(), 74u); // the library key stays, after the settings
    EXPECT_EQ(lines[3], "load_last_file_path=./Effects.vyr");
    EXPECT_EQ(lines[4], "recent1=");
    EXPECT_EQ(lines[29], "window_maximised=1");
    EXPECT_EQ(lines[30], "window_width=1920");
    EXPECT_EQ(lines[73], "emission_type=3");
    EXPECT_NE(read_text_file(editor->settings.config_file_path), before_reset);
}

struct ClampCase {
    const char* line;
    const char* key;
    double expected;
};

TEST_F(Settings, UnsafeNumbersAreCorrected) {
    const ClampCase cases[] = {
        {"updates_per_second=0", "updates_per_second", 60.0},    // a zero rate would never tick
        {"updates_per_second=-30", "updates_per_second", 60.0},
        {"updates_per_second=nan", "updates_per_second", 60.0},
        {"updates_per_second=inf", "updates_per_second", 60.0},
        {"updates_per_second=1e9", "updates_per_second", 1000.0},
        {"updates_per_second=144", "updates_per_second", 144.0}, // sound values stay
        {"dpi_factor=0", "dpi_factor", 1.0},
        {"dpi_factor=50", "dpi_factor", 4.0},
        {"dpi_factor=1.5", "dpi_factor", 1.5},
        {"preview_zoom=-2", "preview_zoom", 1.0},
        {"path_node_scale=5000", "path_node_scale", 1000.0},
        {"path_line_size=-1", "path_line_size", 0.0},
        {"path_line_size=25", "path_line_size", 20.0},
        {"background_color_red=nan", "background_color_red", 0.094f},
        {"window_width=0", "window_width", 1920},                 // a zero size divides by zero
        {"window_height=-5", "window_height", 1080},
        {"window_width=99999999", "window_width", 1920},
        {"window_x=-99999999", "window_x", -16384},
        {"preview_texture_scale=3", "preview_texture_scale", 1},
        {"preview_texture_scale=4", "preview_texture_scale", 4},
        {"update_mode=7", "update_mode", 2},
        {"sprite_data_tab_use_compute=9", "sprite_data_tab_use_compute", 1},
        {"autorecovery_interval_seconds=0", "autorecovery_interval_seconds", 1}, // a save every frame at most once a second
        {"autorecovery_interval_seconds=99999999", "autorecovery_interval_seconds", 86400},
        {"autorecovery_interval_seconds=30", "autorecovery_interval_seconds", 30},
    };
    for (const ClampCase& c : cases) {
        InitConfig(&editor->settings, editor->app.base_folder);
        ReadConfigText(&editor->settings, c.line, strlen(c.line));
        const vyr_data_entry_s& entry = Entry(c.key);
        double value = entry.kind == vyr_data_type_float ? (double)entry.float_value : (double)entry.signed_value;
        EXPECT_EQ(value, c.expected) << c.line;
        EXPECT_EQ(entry.kind, editor->settings.config.data[editor->settings.config.GetIndex(c.key)].kind);
    }
    EXPECT_EQ(editor->settings.config.size(), vyr_editor::kSettingCount);
}

TEST_F(Settings, LongPathsSurviveTheRoundTrip) {
    // Recent files and the last library can hold paths longer than 255 characters.
    std::string path = "/" + std::string(300, 'p') + "/effects.vyr";
    vyr__add_data_value_str(&editor->settings.config, "recent1", path.c_str());
    ASSERT_TRUE(SaveConfig(&editor->settings));
    InitConfig(&editor->settings, editor->app.base_folder);
    ASSERT_TRUE(LoadConfig(&editor->settings));
    EXPECT_EQ(std::string(Entry("recent1").text_value.c_str()), path);
}

// ---- Damaged files ----------------------------------------------------------------------------------

// A settings file as the editor writes it, with recent files, the recovery file and a window size
// of the user's.
std::string UsersSettingsFile(vyr_editor::Settings* settings) {
    vyr_storage_map_t<vyr_data_entry_s>* config = &settings->config;
    vyr__add_data_value_str(config, "recent1", "/home/user/fx/fire.vyr");
    vyr__add_data_value_str(config, "recent2", "/home/user/fx/smoke.vyr");
    vyr__add_data_value_str(config, "autorecovery_file", "/home/user/fx/fire.vyr_r");
    vyr__add_data_value_int(config, "window_width", 800);
    vyr__add_data_value_float(config, "background_color_red", 0.5f);
    EXPECT_TRUE(SaveConfig(settings));
    return read_text_file(settings->config_file_path);
}

// The files kept aside beside `path` (named path + ".damaged-YYYYMMDD-HHMMSS"), by name.
std::vector<std::string> KeptAside(const std::string& path) {
    std::vector<std::string> kept;
    const std::filesystem::path file(path);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = file.filename().string() + vyr_editor::kDamagedFileSuffix;
        if (name.rfind(prefix, 0) == 0) kept.push_back(entry.path().string());
    }
    return kept;
}

// The user's file damaged in each way the campaign met: the settings of its good lines are read
// (the recent files and the recovery file among them), those of the lines that could not be read
// keep their defaults, and the file is kept aside whole, under the suffix, before anything is
// written in its place; what the editor itself writes, or a person's hand-written file, is read
// whole and stays where it is.
TEST_F(Settings, ADamagedFileKeepsItsGoodLinesAndIsKeptAsideWhole) {
    const std::string users = UsersSettingsFile(&editor->settings);
    const size_t recovery_line_end = users.find('\n', users.find("autorecovery_file=")) + 1;
    std::mt19937 random(2024);
    std::string random_bytes(3000, 0);
    for (char& c : random_bytes) c = (char)(random() & 0xFF);
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
        uint32_t first_unreadable; // counted from 1
        bool users_values;         // the recent files, the recovery file, the window width and colour come back
    } cases[] = {
        {"cut inside a line", users.substr(0, recovery_line_end + 7), true, 41, true},
        {"random bytes between two lines", users.substr(0, recovery_line_end) + random_bytes + "\n" + users.substr(recovery_line_end),
         true, 41, true},
        {"NULs over a line", users.substr(0, recovery_line_end) + std::string(30, '\0') + users.substr(users.find('\n', recovery_line_end)),
         true, 41, true},
        {"a file of NULs", std::string(users.size(), '\0'), true, 1, false},
        {"bad values after good ones", users + "window_width=8oo\nbackground_color_red=0,7\npath_line_color=-1\n", true, 74, true},
        {"a 1 MB line", users.substr(0, recovery_line_end) + "recent3=" + std::string(1 << 20, 'x') + "\n" + users.substr(recovery_line_end),
         true, 41, true},
        {"the editor's own file", users, false, 0, true},
        {"hand-written: CRLF, a blank line, an unknown key, an empty value",
         "recent1=/home/user/fx/fire.vyr\r\n\nrecent2=/home/user/fx/smoke.vyr\nsome_newer_setting=4\nrecent3=\n"
         "autorecovery_file=/home/user/fx/fire.vyr_r\nwindow_width=800\nbackground_color_red=0.5\n",
         false, 0, true},
    };
    const std::string& path = editor->settings.config_file_path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& kept : KeptAside(path)) std::filesystem::remove(kept);
        InitConfig(&editor->settings, editor->app.base_folder);
        editor->settings.damaged_files.clear();
        WriteFile(path, c.bytes);

        ASSERT_TRUE(LoadConfig(&editor->settings));
        const std::vector<std::string> kept = KeptAside(path);
        ASSERT_EQ(kept.size(), c.damaged ? 1u : 0u);
        ASSERT_EQ(editor->settings.damaged_files.size(), c.damaged ? 1u : 0u);
        EXPECT_FALSE(editor->settings.keep_file_unwritten);
        if (c.damaged) {
            const vyr_editor::DamagedFile& damaged = editor->settings.damaged_files[0];
            EXPECT_EQ(damaged.path, path);
            EXPECT_EQ(damaged.kept_as, kept[0]);
            EXPECT_EQ(kept[0].size(), path.size() + strlen(vyr_editor::kDamagedFileSuffix) + strlen("YYYYMMDD-HHMMSS"));
            EXPECT_EQ(read_text_file(kept[0]), c.bytes) << "kept aside byte for byte";
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written in its place yet";
            EXPECT_NE(damaged.in_use.find("(the first is line " + std::to_string(c.first_unreadable) + ")"), std::string::npos) << damaged.in_use;
            if (c.users_values) {
                EXPECT_NE(damaged.in_use.find("(2 recent files and the recovery file)"), std::string::npos) << damaged.in_use;
            }
        } else {
            EXPECT_EQ(read_text_file(path), c.bytes);
        }
        ASSERT_TRUE(SaveConfig(&editor->settings));
        const std::string written = read_text_file(path);
        for (const char* line : {"recent1=/home/user/fx/fire.vyr\n", "recent2=/home/user/fx/smoke.vyr\n",
                                 "autorecovery_file=/home/user/fx/fire.vyr_r\n", "window_width=800\n", "background_color_red=0.500000\n"})
            EXPECT_EQ(written.find(std::string("\n") + line) != std::string::npos, c.users_values) << line;
        EXPECT_NE(written.find("\npath_line_color=4294902015\n"), std::string::npos) << "an unreadable value keeps the default";
    }
}

// Over seeded random damage, line by line: every line left whole keeps its value, every damaged
// line's setting keeps its default, and the file is kept aside whole exactly when a line was damaged.
TEST_F(Settings, RandomDamageKeepsEveryWholeLinesValue) {
    const std::string users = UsersSettingsFile(&editor->settings);
    const std::vector<std::string> lines = test_kit::SplitLines(users);
    InitConfig(&editor->settings, editor->app.base_folder);
    ASSERT_TRUE(SaveConfig(&editor->settings));
    const std::vector<std::string> defaults = test_kit::SplitLines(read_text_file(editor->settings.config_file_path));
    ASSERT_EQ(defaults.size(), lines.size());
    const std::string& path = editor->settings.config_file_path;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<bool> damaged(lines.size(), false);
        std::string bytes;
        for (size_t i = 0; i < lines.size(); ++i) {
            damaged[i] = random() % 8 == 0;
            if (!damaged[i]) {
                bytes += lines[i] + "\n";
                continue;
            }
            std::string noise(1 + random() % 40, '\0'); // random bytes after a NUL, which no line of the editor's holds
            for (size_t k = 1; k < noise.size(); ++k) noise[k] = (char)(random() % 256);
            for (char& c : noise) c = c == '\n' ? '\x02' : c;
            bytes += lines[i].substr(0, random() % (lines[i].size() + 1)) + noise + "\n";
        }
        const bool any = std::find(damaged.begin(), damaged.end(), true) != damaged.end();
        for (const std::string& kept : KeptAside(path)) std::filesystem::remove(kept);
        InitConfig(&editor->settings, editor->app.base_folder);
        editor->settings.damaged_files.clear();
        WriteFile(path, bytes);
        ASSERT_TRUE(LoadConfig(&editor->settings));
        const std::vector<std::string> kept = KeptAside(path);
        ASSERT_EQ(kept.size(), any ? 1u : 0u);
        if (any) {
            EXPECT_EQ(read_text_file(kept[0]), bytes);
        }
        ASSERT_TRUE(SaveConfig(&editor->settings));
        const std::vector<std::string> written = test_kit::SplitLines(read_text_file(path));
        ASSERT_EQ(written.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(written[i], damaged[i] ? defaults[i] : lines[i]) << "line " << i + 1;
    }
}

// A damaged file that cannot be renamed (its folder cannot be written: a file of /proc, damaged as
// it holds NULs) is never written over in this run.
TEST_F(Settings, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver) {
    editor->settings.config_file_path = "/proc/self/cmdline";
    EXPECT_TRUE(LoadConfig(&editor->settings));
    ASSERT_EQ(editor->settings.damaged_files.size(), 1u);
    EXPECT_EQ(editor->settings.damaged_files[0].kept_as, "");
    EXPECT_TRUE(editor->settings.keep_file_unwritten);
    editor->settings.config_file_path = folder.at("config.cfg");
    EXPECT_FALSE(SaveConfig(&editor->settings)) << "no settings file is written in this run";
    EXPECT_FALSE(std::filesystem::exists(folder.at("config.cfg")));
}

TEST_F(Settings, AFailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(SaveConfig(&editor->settings));
    const std::string saved = read_text_file(editor->settings.config_file_path);
    vyr__add_data_value_int(&editor->settings.config, "window_width", 800);

    // A folder standing where the temporary file must go makes the save fail before the rename.
    std::filesystem::create_directory(editor->settings.config_file_path + ".vyrtmp");
    EXPECT_FALSE(SaveConfig(&editor->settings));
    EXPECT_EQ(read_text_file(editor->settings.config_file_path), saved);

    // A folder that does not exist: nothing written, failure reported, no file left behind.
    editor->settings.config_file_path = folder.at("missing/config.cfg");
    EXPECT_FALSE(SaveConfig(&editor->settings));
    EXPECT_FALSE(std::filesystem::exists(folder.at("missing")));

    // A successful save replaces the file whole and leaves no temporary file.
    editor->settings.config_file_path = folder.at("config.cfg");
    std::filesystem::remove(editor->settings.config_file_path + ".vyrtmp");
    ASSERT_TRUE(SaveConfig(&editor->settings));
    EXPECT_NE(read_text_file(editor->settings.config_file_path).find("window_width=800\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(editor->settings.config_file_path + ".vyrtmp"));
}

} // namespace

// Start-up reads settings by key through their kinds; a key missing from the map (never
// registered, or a map still empty) reads as its registered default instead of out of bounds.
TEST(SettingReads, KeysAreReadThroughTheirKindsAndMissingOnesAsDefaults) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(16 << 20, nullptr), nullptr);
    {
        vyr_editor::Editor empty;
        EXPECT_EQ(SettingInt(empty.settings, "window_width"), 1920);
        EXPECT_TRUE(SettingBool(empty.settings, "sync_refresh_rate"));
        EXPECT_FLOAT_EQ(SettingFloat(empty.settings, "updates_per_second"), 60.0f);
        EXPECT_STREQ(SettingText(empty.settings, "autorecovery_file"), "");
        EXPECT_EQ(SettingInt(empty.settings, "no_such_setting"), 0);
        EXPECT_EQ(empty.settings.config.size(), 0u);

        InitConfig(&empty.settings, empty.app.base_folder);
        vyr__add_data_value_int(&empty.settings.config, "window_maximised", 0);
        vyr__add_data_value_float(&empty.settings.config, "dpi_factor", 1.5f);
        EXPECT_FALSE(SettingBool(empty.settings, "window_maximised")); // written as an integer, read back as the bool
        EXPECT_FLOAT_EQ(SettingFloat(empty.settings, "dpi_factor"), 1.5f);
        vyr_editor::vyr_CleanupEditorMemory(&empty);
    }
    vyr__release_context_memory(false);
}
