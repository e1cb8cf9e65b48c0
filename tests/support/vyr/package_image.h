// Package images for tests, assembled in memory: "data.txt" with the given library text and any
// other entries, and library text joined from lines.
//
//   std::string image = test_kit::PackageImage(test_kit::Lines({"library_version=1", ...}), {{"a.png", bytes}});
#pragma once

#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vyrelight.h"

namespace test_kit {

// The bytes of a package holding "data.txt" = `text` (when `with_text`) and the given entries, with
// `file_version` in its header.
inline std::string PackageImage(const std::string& text, const std::vector<std::pair<std::string, std::string>>& files = {},
                                uint32_t file_version = 6, bool with_text = true) {
    vyr_package_s* package = vyr__create_package("");
    auto add = [package](const std::string& name, const std::string& bytes) {
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        memcpy(entry.name, name.c_str(), name.size() + 1);
        entry.name_length = (uint32_t)name.size() + 1;
        vyr__copy_data_to_stream(&entry.data, bytes.data(), bytes.size());
        vyr__add_entry_to_package(package, entry);
    };
    if (with_text) add("data.txt", text);
    for (const auto& file : files) add(file.first, file.second);
    package->header.format_version = file_version;
    vyr_stream_s* stream = vyr__save_package_memory(package);
    std::string image(stream->data, stream->size);
    vyr__free_stream(stream);
    vyr__free_package(package);
    return image;
}

// Joins lines with line feeds (and one after the last).
inline std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\n";
    }
    return text;
}

} // namespace test_kit
