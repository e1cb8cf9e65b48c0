// Files for the tests of savers and loaders: the kit's temporary folder, whole-file reads and writes,
// and a device that fills up part-way (a file-size limit).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace test_kit {

// The whole file, or "(missing)" when it cannot be opened.
inline std::string ReadFile(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "(missing)";
    std::string content;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), file)) > 0) content.append(block, n);
    fclose(file);
    return content;
}

inline bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The text's lines without their line feeds; a last line without one counts too.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Names in the folder but "." and "..", sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` while this process may write no file past `limit` bytes: with SIGXFSZ ignored, writes
// beyond it fail with EFBIG, as on a device that fills up. The limit is lifted afterwards.
template <typename Work>
auto WithFileSizeLimit(rlim_t limit, Work work) -> decltype(work()) {
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    auto result = work();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);
    return result;
}

} // namespace test_kit
