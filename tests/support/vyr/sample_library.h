// A production-sized library for the benchmarks that measure how a figure grows with the library:
// the sample library's four effects (Fire, Smoke, Sparks and Ribbon Trail, "editor/samples") repeated
// in turn under new names until the library holds `effects` roots. The first four keep their names;
// copy n after them is named "<name> <n>". Built as text, so 2,000 effects (a 70 MB "effects.txt")
// cost no committed file.
//
//   std::string text = test_kit::SampleLibraryText(2000);           // "effects.txt" of 2,000 effects
//   std::string image = test_kit::SampleLibraryPackage(2000);       // the same as a ".vyr" package image
//   test_kit::WriteSampleLibraryFolder("/tmp/x/Big", 2000);         // a folder library on disk
//   std::string folder = test_kit::TemporarySampleLibraryFolder(400); // the same in a temporary folder, once per size
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vyrelight.h"

#ifndef VYR_SAMPLES_FOLDER
#error "VYR_SAMPLES_FOLDER names the folder holding \"Sample Effects\""
#endif

namespace test_kit {

inline std::string SampleLibraryFolder() { return std::string(VYR_SAMPLES_FOLDER) + "/Sample Effects"; }

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The sample text cut at its roots: what comes before the first root, each root's lines whole (with
// the line of its name), and the end.
struct SampleRoots {
    std::string head, tail;
    struct Root {
        std::vector<std::string> lines;
        size_t name_line = (size_t)-1; // index of its "name=" line
    };
    std::vector<Root> roots;
};

inline SampleRoots CutSampleRoots() {
    const std::string text = ReadWholeFile(SampleLibraryFolder() + "/effects.txt");
    SampleRoots cut;
    const char* starts[] = {"16776960", "16776962", "16776973", "16776985"};
    const char* ends[] = {"16776961", "16776963", "16776974", "16776986"};
    int depth = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        bool start = false, end = false;
        for (const char* tag : starts) start = start || line == tag;
        for (const char* tag : ends) end = end || line == tag;
        if (depth == 0 && (!start || !cut.tail.empty())) {
            (cut.roots.empty() ? cut.head : cut.tail) += line + "\n"; // before the first root, or after the last
            continue;
        }
        if (depth == 0) cut.roots.emplace_back();
        SampleRoots::Root& root = cut.roots.back();
        if (root.lines.size() == 1 && line.rfind("name=", 0) == 0) root.name_line = 1;
        root.lines.push_back(line);
        depth += start ? 1 : end ? -1 : 0;
    }
    return cut;
}

// "effects.txt" of a library of `effects` roots.
inline std::string SampleLibraryText(uint32_t effects) {
    const SampleRoots cut = CutSampleRoots();
    std::string text = cut.head;
    text.reserve(cut.head.size() + (size_t)effects * 40000);
    for (uint32_t i = 0; i < effects && !cut.roots.empty(); i++) {
        const SampleRoots::Root& root = cut.roots[i % cut.roots.size()];
        for (size_t l = 0; l < root.lines.size(); l++) {
            text += root.lines[l];
            if (l == root.name_line && i >= cut.roots.size()) text += " " + std::to_string(i / cut.roots.size());
            text += "\n";
        }
    }
    return text + cut.tail;
}

// The sample library's shape files (name, bytes).
inline std::vector<std::pair<std::string, std::string>> SampleShapeFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(SampleLibraryFolder() + "/shapes"))
        files.emplace_back(entry.path().filename().string(), ReadWholeFile(entry.path().string()));
    return files;
}

// The library of `effects` roots as a package image: "data.txt" and the shape files.
inline std::string SampleLibraryPackage(uint32_t effects) {
    const std::string text = SampleLibraryText(effects);
    vyr_package_s* package = vyr__create_package(nullptr);
    vyr__add_package_bytes(package, "data.txt", text.data(), text.size());
    for (const auto& [name, bytes] : SampleShapeFiles()) vyr__add_package_bytes(package, name.c_str(), bytes.data(), bytes.size());
    vyr_stream_s* image = vyr__save_package_memory(package);
    std::string out = image ? std::string(image->data, image->size) : std::string();
    if (image) vyr__free_stream(image);
    vyr__free_package(package);
    return out;
}

// The library of `effects` roots as a folder library at `folder` ("effects.txt" and "shapes").
inline void WriteSampleLibraryFolder(const std::string& folder, uint32_t effects) {
    std::filesystem::create_directories(folder + "/shapes");
    std::ofstream(folder + "/effects.txt", std::ios::binary) << SampleLibraryText(effects);
    for (const auto& [name, bytes] : SampleShapeFiles()) std::ofstream(folder + "/shapes/" + name, std::ios::binary) << bytes;
}

// The library of `effects` roots as a folder library "Library <effects>" in a temporary folder of the
// process, written at the first call for that size; the temporary folder is removed at exit.
inline std::string TemporarySampleLibraryFolder(uint32_t effects) {
    static std::map<uint32_t, std::string> folders;
    static std::string parent = [] {
        char name[] = "/tmp/vyr_sample_library_XXXXXX";
        if (!mkdtemp(name)) abort();
        atexit([] { std::filesystem::remove_all(parent); });
        return std::string(name);
    }();
    std::string& folder = folders[effects];
    if (folder.empty()) {
        folder = parent + "/Library " + std::to_string(effects);
        WriteSampleLibraryFolder(folder, effects);
    }
    return folder;
}

} // namespace test_kit
