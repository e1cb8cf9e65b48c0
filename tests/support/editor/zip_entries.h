// The entries of a ZIP file read back with minizip, for the tests of crash-report bundles.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <minizip/unzip.h>

namespace test_kit {

struct ZipEntry {
    std::string name;
    unsigned long method;
    unsigned long flag;
    uint64_t compressed_size;
    std::string bytes;
};

// Every entry of the ZIP in order, its bytes checked against its CRC; empty when it cannot be read.
inline std::vector<ZipEntry> ReadZip(const std::string& path) {
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return entries;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info = {};
        char name[512] = {};
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
        ZipEntry entry = {name, info.compression_method, info.flag, info.compressed_size, {}};
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        entry.bytes.resize(info.uncompressed_size);
        if (!entry.bytes.empty()) {
            EXPECT_EQ(unzReadCurrentFile(zip, entry.bytes.data(), (unsigned)entry.bytes.size()), (int)entry.bytes.size());
        }
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": CRC mismatch";
        entries.push_back(entry);
    }
    unzClose(zip);
    return entries;
}

inline std::vector<std::string> Names(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries) names.push_back(entry.name);
    return names;
}

} // namespace test_kit
