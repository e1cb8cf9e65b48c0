// A temporary folder of a test's own, removed with everything in it at the end of its scope, and
// whole-file reads and writes of what tests put there. Every kit (library, renderer, editor) uses it.
//
//   test_kit::temporary_folder folder;           // folder.path: "/tmp/vyr_test_XXXXXX", or "" when none could be made
//   WriteFile(folder.at("a.txt"), "text");       // folder.at(name): the path of name inside it
//   read_text_file(folder.log_path());           // the renderer's log file, "" when there is none
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_kit {

// A folder under /tmp, removed with everything in it (also when a test took its write permission
// away) when the test ends. `path` is empty when the folder could not be made.
struct temporary_folder {
    std::string path;
    temporary_folder() {
        char name[] = "/tmp/vyr_test_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~temporary_folder() {
        if (path.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    // The path of `name` inside the folder.
    std::string at(const std::string& name) const { return path + "/" + name; }
    // The renderer's log file, written there by a device whose log path is the folder.
    std::string log_path() const { return at("vesk_log.txt"); }
};

// The whole file as text, "" when there is none.
inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the whole file; false when any step fails.
inline bool WriteFile(const std::string& path, const std::string& content) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
    return fclose(file) == 0 && written;
}

// Lines of text containing needle.
inline uint32_t count_lines_with(const std::string& text, const std::string& needle) {
    uint32_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) != std::string::npos) count++;
    }
    return count;
}

} // namespace test_kit
