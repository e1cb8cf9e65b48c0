// A small sprite-data package laid out as its writer writes one (two recorded effects, one of them
// with a ribbon, two emitter rows, two shapes whose files begin as PNG files of their sheets do), and
// damaged copies of it: each kind of damage named one by one (an inventory name with a flipped bit, a
// shape line naming a path, a cut shape line, sizes and counts of 4294967295, ...) with what a load
// must say of it, and seeded random damage (a line deleted, doubled or swapped with the next, a stray
// line put in, a bit of the text or of the inventory flipped, the text or the whole file cut). The
// sprite-data damage tests load them all; the named copies are also the sprite-data fuzz target's
// seeds (fuzz/corpus/sprite_data/damaged_*), written again by
//   VYR_WRITE_SPRITE_DATA_SEEDS=fuzz/corpus/sprite_data build/release/tests/vyr_sprites_tests --gtest_filter='SpriteDataDamage.*'
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vyrelight.h"

namespace test_kit {

using SpriteDataEntries = std::vector<std::pair<std::string, std::string>>;

// The bytes of a package of the entries in order, with `row_size` as its header's user word.
inline std::string SpriteDataPackage(const SpriteDataEntries& entries, uint64_t row_size = VYR_SPRITE_DATA_ROW_SIZE) {
    vyr_package_s* package = vyr__create_package(nullptr);
    package->header.user_word = row_size;
    for (const auto& entry : entries) vyr__add_package_bytes(package, entry.first.c_str(), entry.second.data(), entry.second.size());
    vyr_stream_s* image = vyr__save_package_memory(package);
    std::string bytes(image->data, (size_t)image->size);
    vyr__free_stream(image);
    vyr__free_package(package);
    return bytes;
}

// The start of a PNG file of width x height: its signature, its header chunk and its end chunk (the
// loader reads the size from the header; the pixels are the host's to decode).
inline std::string PngHeaderBytes(uint32_t width, uint32_t height) {
    auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + header + be32(0) + be32(0) + "IEND" + be32(0);
}

// The lines of the sample package's text, up to the shapes section.
inline std::string SampleSpriteDataRecords() {
    const char* const frame = "16776981\n16776983\nindex_offset,%u,%u,%u,%u\nsprite_count,0,1,0,0\n16776984\ntotal_sprites=1\n"
                              "min_corner=0.000000,0.000000,0.000000\nmax_corner=1.000000,0.000000,0.000000\n16776982\n";
    auto frame_at = [&](uint32_t row) {
        char text[512];
        snprintf(text, sizeof(text), frame, row, row, row, row);
        return std::string(text);
    };
    auto effect = [](const char* name, uint32_t start, uint32_t ribbons, uint32_t animation_flags) {
        char text[1024];
        snprintf(text, sizeof(text),
                 "16776979\nname=%s\npath_hash=0\nframes_after_compression=2\nreal_frames=2\nframe_count=2\n"
                 "animation_length_in_time=33.299999\ntotal_sprites=2\ntotal_memory_for_sprites=96\nstart_offset=%u\ntotal_ribbons=%u\n"
                 "total_memory_for_ribbons=%u\nribbon_start_offset=0\nribbon_segment_start_offset=0\nribbon_property_start=0\n"
                 "ribbon_property_count=%u\nflags=0\nanimation_flags=%u\n",
                 name, start, ribbons, ribbons * 64, ribbons, animation_flags);
        return std::string(text);
    };
    const std::string ribbon_frames = "16776991\nindex_offset=0\nribbon_count=0\ncaptured_offset=0\n16776992\n"
                                      "16776991\nindex_offset=0\nribbon_count=1\ncaptured_offset=0\n16776992\n"
                                      "16776993\n0\n16776994\n16776993\n1\n16776994\n";
    const char* const emitter = "16776962\nanimation_frames=1.000000\nflags=0\nhandle=0.500000,0.000000\nstart_frame_index=%u\ncolor_ramp_index=0\n16776963\n";
    std::string rows;
    for (uint32_t e = 0; e < 2; e++) {
        char row[512];
        snprintf(row, sizeof(row), emitter, e);
        rows += row;
    }
    return effect("Sparks", 0, 1, 0) + frame_at(0) + frame_at(1) + ribbon_frames + "16776980\n" + effect("Smoke", 2, 0, 1) + frame_at(2) +
           frame_at(3) + "16776980\n" + rows;
}

// The sample package's shape lines: a sheet of four 8 x 8 frames and a still 32 x 32 image.
inline std::string SampleSpriteDataShapeLines() {
    return "spark.png,0,4,8,8,1,0,spark.png\nsmoke.png,0,1,32,32,1,0,smoke.png\n";
}

// The sample package's entries, in the writer's order, with the text given (the sample's by default).
inline SpriteDataEntries SampleSpriteDataEntries(const std::string& text = SampleSpriteDataRecords() + "16776966\n" + SampleSpriteDataShapeLines() +
                                                                         "16776967\n16776972\n") {
    // Four sprite rows and one ribbon row, each linked to no earlier row (captured index 0xFFFFFFFF).
    std::string sprite_rows(4 * 48, '\0'), ribbon_rows(64, '\0');
    for (size_t row = 0; row < 4; row++) memset(&sprite_rows[row * 48 + 44], 0xFF, 4);
    memset(&ribbon_rows[28], 0xFF, 4);
    return {{"data.txt", text},
            {"spark.png", PngHeaderBytes(16, 16)},
            {"smoke.png", PngHeaderBytes(32, 32)},
            {"sprite_data", sprite_rows},
            {"ribbon_data", ribbon_rows},
            {"ribbon_segment_data", std::string(32, '\0')},
            {"ribbon_properties", std::string("\x04", 1) + std::string(67, '\0')}};
}

// What the whole sample holds once loaded with a shape loader.
constexpr uint32_t kSampleSpriteRecords = 2, kSampleSpriteEmitterRows = 2, kSampleSpriteShapes = 2;

// One damaged copy of the sample: the package's bytes, what was done, and, for the named kinds, what a
// load must give: its flags, the records and shapes it keeps, and a line of its description.
struct SpriteDataDamage {
    std::string name; // a file name for the copy
    std::string what;
    std::string image;
    uint32_t flags = 0;
    uint32_t records = kSampleSpriteRecords;
    uint32_t shapes = kSampleSpriteShapes;
    std::string told;
};

// The sample with its text's `from` replaced by `to`.
inline std::string SampleSpriteDataWith(const std::string& from, const std::string& to) {
    SpriteDataEntries entries = SampleSpriteDataEntries();
    std::string& text = entries[0].second;
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return SpriteDataPackage(entries);
}

// The line of the sample's text on which `fragment` stands (the first line is 1).
inline uint32_t SampleSpriteDataLine(const std::string& fragment) {
    const std::string text = SampleSpriteDataEntries()[0].second;
    const size_t at = text.find(fragment);
    uint32_t line = 1;
    for (size_t i = 0; i < at && i < text.size(); i++) line += text[i] == '\n';
    return line;
}

// The first byte of an entry's name in the inventory of a package image.
inline size_t InventoryNameAt(const std::string& image, const std::string& name) {
    const size_t inventory = image.rfind("INV!");
    return image.find(name + std::string(1, '\0'), inventory);
}

// One copy for each kind of damage a load must tell, with what it must say.
inline std::vector<SpriteDataDamage> NamedSpriteDataDamage() {
    constexpr uint32_t kLeftOut = VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SOME_NOT_LOADED;
    const std::string whole = SpriteDataPackage(SampleSpriteDataEntries());
    const uint32_t spark_line = SampleSpriteDataLine("spark.png,0,4"), smoke_line = SampleSpriteDataLine("smoke.png,0,1");
    const std::string smoke_record = std::to_string(SampleSpriteDataLine("16776979\nname=Smoke"));
    const std::string second_row_end = std::to_string(SampleSpriteDataLine("16776963\n16776966") - 1); // once its start tag is gone
    std::vector<SpriteDataDamage> set;
    auto add = [&](const char* name, const char* what, const std::string& image, uint32_t flags, uint32_t records, uint32_t shapes,
                   const std::string& told) {
        SpriteDataDamage damage;
        damage.name = name;
        damage.what = what;
        damage.image = image;
        damage.flags = flags;
        damage.records = records;
        damage.shapes = shapes;
        damage.told = told;
        set.push_back(damage);
    };
    {
        std::string image = whole;
        image[InventoryNameAt(image, "spark.png") + 8] ^= 0x01; // "spark.pnf"
        add("damaged_inventory_name", "a bit of a shape entry's name in the inventory flipped", image, kLeftOut, 2, 1,
            "shape \"spark.png\" (file \"spark.png\"): its file is not in the sprite data (line " + std::to_string(spark_line) +
                ")\nentry \"spark.pnf\": nothing in the sprite data reads it\n");
    }
    add("damaged_path_shape", "a shape line naming ../../etc/passwd",
        SampleSpriteDataWith("smoke.png,0,1,32,32,1,0,smoke.png\n", "../../etc/passwd,0,1,32,32,1,0\n"), kLeftOut, 2, 1,
        "shape \"../../etc/passwd\" (file \"../../etc/passwd\"): its file name is not a plain file name (line " + std::to_string(smoke_line) +
            ")\nentry \"smoke.png\": nothing in the sprite data reads it\n");
    {
        SpriteDataEntries entries = SampleSpriteDataEntries();
        std::string& text = entries[0].second;
        text.replace(text.find("smoke.png,0,1,32,32,1,0,smoke.png"), 33, "smoke.png,0,1,32,32,1,0,../../etc/passwd");
        entries.push_back({"../../etc/passwd", PngHeaderBytes(32, 32)});
        add("damaged_path_entry", "a shape stored under the entry ../../etc/passwd", SpriteDataPackage(entries), kLeftOut, 2, 1,
            "shape \"smoke.png\" (file \"../../etc/passwd\"): its file name is not a plain file name");
    }
    add("damaged_cut_shape_line", "a shape line cut after its fourth piece", SampleSpriteDataWith("smoke.png,0,1,32,32,1,0,smoke.png\n", "smoke.png,0,1,32\n"),
        kLeftOut, 2, 1, "shape \"smoke.png\": its line in the sprite data text is damaged (line " + std::to_string(smoke_line) + ")");
    add("damaged_huge_width", "a shape line declaring 4294967295 pixels wide",
        SampleSpriteDataWith("smoke.png,0,1,32,32,", "smoke.png,0,1,4294967295,32,"), kLeftOut, 2, 1,
        "shape \"smoke.png\" (file \"smoke.png\"): its size or frame count is more than its file holds (line " + std::to_string(smoke_line) + ")");
    add("damaged_huge_frames", "a shape line declaring 4294967295 frames", SampleSpriteDataWith("spark.png,0,4,", "spark.png,0,4294967295,"), kLeftOut, 2,
        1, "shape \"spark.png\" (file \"spark.png\"): its size or frame count is more than its file holds (line " + std::to_string(spark_line) + ")");
    add("damaged_frames_past_sheet", "a shape line declaring five frames of a sheet of four", SampleSpriteDataWith("spark.png,0,4,", "spark.png,0,5,"),
        kLeftOut, 2, 1, "shape \"spark.png\" (file \"spark.png\"): its size or frame count is more than its file holds");
    add("damaged_frame_past_image", "a shape line declaring a frame larger than its image", SampleSpriteDataWith("smoke.png,0,1,32,32,", "smoke.png,0,1,64,64,"),
        kLeftOut, 2, 1, "shape \"smoke.png\" (file \"smoke.png\"): its size or frame count is more than its file holds");
    add("damaged_huge_sprites", "an effect record declaring 4294967295 sprites",
        SampleSpriteDataWith("name=Smoke\npath_hash=0\nframes_after_compression=2\nreal_frames=2\nframe_count=2\nanimation_length_in_time=33.299999\ntotal_sprites=2",
                             "name=Smoke\npath_hash=0\nframes_after_compression=2\nreal_frames=2\nframe_count=2\nanimation_length_in_time=33.299999\ntotal_sprites=4294967295"),
        kLeftOut, 1, 2, "effect \"Smoke\": it names rows the sprite data does not hold (line " + smoke_record + ")");
    add("damaged_huge_frame_count", "an effect record declaring 4294967295 frames", SampleSpriteDataWith("name=Sparks\npath_hash=0\nframes_after_compression=2\nreal_frames=2\nframe_count=2",
        "name=Sparks\npath_hash=0\nframes_after_compression=2\nreal_frames=2\nframe_count=4294967295"), kLeftOut, 1, 2,
        "effect \"Sparks\": it names rows the sprite data does not hold (line 1)");
    {
        std::string image = whole;
        const uint64_t huge = ~0ull;
        const size_t at = InventoryNameAt(image, "smoke.png");
        memcpy(&image[at + 10], &huge, 8); // the entry's size
        add("damaged_huge_entry_size", "a shape entry declaring 2^64 - 1 bytes", image, VYR_PACKAGE_WRONG_SIZE, 0, 0, "");
    }
    {
        const std::string text = SampleSpriteDataEntries()[0].second;
        SpriteDataEntries entries = SampleSpriteDataEntries(text.substr(0, text.find("16776980\n16776979\nname=Smoke") - 40));
        add("damaged_cut_record", "the text cut inside the first record", SpriteDataPackage(entries), kLeftOut, 0, 0,
            "effect \"Sparks\": the sprite data text ends before it does (line 1)");
    }
    {
        SpriteDataEntries entries = SampleSpriteDataEntries();
        entries[3].second.resize(3 * 48 + 20);
        add("damaged_cut_rows", "the sprite rows cut inside their fourth row", SpriteDataPackage(entries), kLeftOut, 1, 2,
            "entry \"sprite_data\": its bytes end inside a row");
    }
    add("damaged_lost_start", "an emitter row without its start tag", SampleSpriteDataWith("16776963\n16776962\n", "16776963\n"), kLeftOut, 2, 2,
        "emitter without a name: its first line is missing or damaged (line " + second_row_end + ")");
    add("damaged_whole_file_cut", "the whole file cut in the middle", whole.substr(0, whole.size() / 2), VYR_PACKAGE_NO_INVENTORY, 0, 0, "");
    return set;
}

// One seeded random damage of the sample.
inline SpriteDataDamage RandomSpriteDataDamage(std::mt19937* random) {
    const SpriteDataEntries entries = SampleSpriteDataEntries();
    const std::string text = entries[0].second;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (const std::string& line : parts) joined += line + "\n";
        return joined;
    };
    const auto pick = [&](size_t count) { return (size_t)((*random)() % count); };
    const size_t at = pick(lines.size());
    const char* const strays[] = {"0", "4294967295", "", "16776979", "16776980", "16776981", "16776982", "16776962", "16776963", "16776966",
                                  "16776967", "16776972", "16776993", "name=Stray", "spark.png,0,1,8,8,1,0,spark.png"};
    SpriteDataDamage damage;
    std::string damaged = text;
    switch (pick(9)) {
    case 0:
        damage.what = "line " + std::to_string(at + 1) + " deleted";
        lines.erase(lines.begin() + (long)at);
        damaged = join(lines);
        break;
    case 1:
        damage.what = "line " + std::to_string(at + 1) + " doubled";
        lines.insert(lines.begin() + (long)at, lines[at]);
        damaged = join(lines);
        break;
    case 2:
        if (at + 1 < lines.size()) std::swap(lines[at], lines[at + 1]);
        damage.what = "line " + std::to_string(at + 1) + " swapped with the next";
        damaged = join(lines);
        break;
    case 3: {
        const char* stray = strays[pick(sizeof(strays) / sizeof(strays[0]))];
        damage.what = std::string("\"") + stray + "\" put in before line " + std::to_string(at + 1);
        lines.insert(lines.begin() + (long)at, stray);
        damaged = join(lines);
        break;
    }
    case 4: {
        const size_t byte = pick(text.size());
        damaged[byte] ^= (char)(1u << pick(8));
        damage.what = "a bit of text byte " + std::to_string(byte) + " flipped";
        break;
    }
    case 5:
        damaged.resize(pick(text.size()));
        damage.what = "the text cut at byte " + std::to_string(damaged.size());
        break;
    default:
        break;
    }
    SpriteDataEntries changed = entries;
    changed[0].second = damaged;
    damage.image = SpriteDataPackage(changed);
    if (damage.what.empty()) {
        const size_t inventory = damage.image.rfind("INV!");
        const size_t byte = inventory + 8 + pick(damage.image.size() - inventory - 8);
        if (pick(2)) {
            damage.image[byte] ^= (char)(1u << pick(8));
            damage.what = "a bit of inventory byte " + std::to_string(byte) + " flipped";
        } else {
            damage.image.resize(pick(damage.image.size()));
            damage.what = "the file cut at byte " + std::to_string(damage.image.size());
        }
    }
    return damage;
}

} // namespace test_kit
