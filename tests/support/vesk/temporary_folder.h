// A temporary folder for a test's log file, removed with it at the end of its scope, and the
// helpers that read what was written there.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vesk_test {

// The log file's text, "" when there is none.
inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// A temporary folder removed with its log file at the end of its scope.
struct temporary_folder {
    std::string path;
    temporary_folder() {
        char name[] = "/tmp/vesk_test_XXXXXX";
        path = mkdtemp(name);
    }
    ~temporary_folder() {
        unlink((path + "/vesk_log.txt").c_str());
        rmdir(path.c_str());
    }
    std::string log_path() const { return path + "/vesk_log.txt"; }
};

} // namespace vesk_test
