// The editor's user folders pointed at a test's temporary folder for a scope: XDG_CONFIG_HOME,
// XDG_STATE_HOME and XDG_DATA_HOME name folders inside it (the old values come back at the end), so
// an editor started in the test, in this process or as a child, keeps its settings, layouts, log,
// crash reports, recovery file and sample copy there and never in the user's own folders.
//
//   test_kit::temporary_folder folder;
//   WriteFile(user_config_path(folder, "config.cfg"), "first_run=0\n"); // <folder>/config/Vyrelight/config.cfg
//   test_kit::user_folders folders(folder);       // the variables name <folder>/config, <folder>/state, <folder>/data
//   ... start the editor ...
//   read_text_file(folders.state("vesk_log.txt"));                  // <folder>/state/Vyrelight/vesk_log.txt
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temporary_folder.h"

namespace test_kit {

// The editor's folders inside a test's folder, as the variables user_folders sets point them; a
// file's path in one, its folder made.
inline std::string user_folder_path(const temporary_folder& folder, const char* kind, const std::string& name) {
    const std::string inside = folder.at(std::string(kind) + "/Vyrelight");
    std::error_code ignored;
    std::filesystem::create_directories(inside, ignored);
    return name.empty() ? inside : inside + "/" + name;
}
// Settings and layouts ("config.cfg", "imgui.ini", "window_layouts.dat").
inline std::string user_config_path(const temporary_folder& folder, const std::string& name) { return user_folder_path(folder, "config", name); }
// The log, crash reports and the new library's recovery file.
inline std::string user_state_path(const temporary_folder& folder, const std::string& name) { return user_folder_path(folder, "state", name); }
// The user's copy of the samples.
inline std::string user_data_path(const temporary_folder& folder, const std::string& name) { return user_folder_path(folder, "data", name); }

// An environment variable set (or, with null, removed) for a scope, the old value put back after.
struct scoped_variable {
    std::string name, old_value;
    bool had = false;
    scoped_variable(const char* variable, const char* value) : name(variable) {
        const char* old = getenv(variable);
        had = old != nullptr;
        if (had) old_value = old;
        if (value) setenv(variable, value, 1);
        else unsetenv(variable);
    }
    ~scoped_variable() {
        if (had) setenv(name.c_str(), old_value.c_str(), 1);
        else unsetenv(name.c_str());
    }
    scoped_variable(const scoped_variable&) = delete;
    scoped_variable& operator=(const scoped_variable&) = delete;
};

struct user_folders {
    const temporary_folder& folder;
    scoped_variable config_home, state_home, data_home;

    explicit user_folders(const temporary_folder& test_folder)
        : folder(test_folder), config_home("XDG_CONFIG_HOME", test_folder.at("config").c_str()),
          state_home("XDG_STATE_HOME", test_folder.at("state").c_str()), data_home("XDG_DATA_HOME", test_folder.at("data").c_str()) {}
    user_folders(const user_folders&) = delete;
    user_folders& operator=(const user_folders&) = delete;

    // A file in the editor's folders (see above); an empty name gives the folder.
    std::string config(const std::string& name) const { return user_config_path(folder, name); }
    std::string state(const std::string& name) const { return user_state_path(folder, name); }
    std::string data(const std::string& name) const { return user_data_path(folder, name); }
};

} // namespace test_kit
