// Damaged copies of the sample library (as a package: its text and its three shape files) through
// the loader, seeded: a line deleted, doubled or swapped with the next, a stray line put in (a number
// that is no tag, a known or unknown tag, an empty line), one bit of the text or of the package's
// inventory flipped, the text cut short. Each copy loads as far as it can, and every effect, emitter,
// folder or shape it has fewer of than the whole library is named in its load report (unless the
// report says the text was cut short: what a cut removed was never in the file). Under the sanitizer
// build the same loads run with every check on.

#include <fstream>
#include <random>
#include <sstream>

#include "support/vyr/library_text_support.h"

#include "vyrelight.h"

namespace {

using test_kit::Loaded;

class DamagedLibraries : public test_kit::LibraryTextTest {};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

const char* const kShapeFiles[] = {"glow.png", "smoke.png", "spark.png"};

std::vector<std::pair<std::string, std::string>> SampleShapes() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : kShapeFiles) files.push_back({name, ReadFile(std::string(VYR_SAMPLES_FOLDER "/Sample Effects/shapes/") + name)});
    return files;
}

// What a library holds: descriptors of each kind (folders, effects, emitters and ribbon emitters
// together) and shapes.
struct Holdings {
    uint32_t descriptors = 0;
    uint32_t shapes = 0;
};

Holdings HoldingsOf(vyr_library_s* library) {
    Holdings held;
    vyr__walk_library(library, [&](vyr_effect_descriptor_s*) {
        held.descriptors++;
        return false;
    });
    held.shapes = library->particle_shapes.size();
    return held;
}

// The report's items of shapes and of descriptors (an item known only by its name counts as a
// descriptor); items past the listed ones count for either.
Holdings NamedIn(const vyr_library_s* library) {
    Holdings named;
    const vyr_load_report_s& report = library->load_report;
    for (const vyr_unloaded_item_s& item : report.items) (item.kind == vyr_unloaded_shape ? named.shapes : named.descriptors)++;
    const uint32_t unlisted = report.item_count - report.items.size;
    named.shapes += unlisted;
    named.descriptors += unlisted;
    return named;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One damaged copy: the package image and what was done to it.
struct Damage {
    std::string image;
    std::string what;
};

Damage Damaged(const std::string& text, const std::vector<std::pair<std::string, std::string>>& shapes, std::mt19937* random) {
    std::vector<std::string> lines = SplitLines(text);
    const auto pick = [&](size_t count) { return (size_t)((*random)() % count); };
    const size_t at = pick(lines.size());
    const char* const strays[] = {"0", "-5", "4294967295", "100000000", "", "16776966", "16776961", "16776963", "16776967", "16776972",
                                  "16776974", "16777100", "16776960", "16776962", "16776973"};
    Damage damage;
    std::string damaged_text = text;
    switch (pick(8)) {
    case 0:
        damage.what = "line " + std::to_string(at + 1) + " deleted";
        lines.erase(lines.begin() + (long)at);
        damaged_text = JoinLines(lines);
        break;
    case 1:
        damage.what = "line " + std::to_string(at + 1) + " doubled";
        lines.insert(lines.begin() + (long)at, lines[at]);
        damaged_text = JoinLines(lines);
        break;
    case 2:
        if (at + 1 < lines.size()) std::swap(lines[at], lines[at + 1]);
        damage.what = "line " + std::to_string(at + 1) + " swapped with the next";
        damaged_text = JoinLines(lines);
        break;
    case 3:
    case 4: {
        const char* stray = strays[pick(sizeof(strays) / sizeof(strays[0]))];
        damage.what = std::string("\"") + stray + "\" put in before line " + std::to_string(at + 1);
        lines.insert(lines.begin() + (long)at, stray);
        damaged_text = JoinLines(lines);
        break;
    }
    case 5: {
        const size_t byte = pick(text.size());
        damaged_text[byte] ^= (char)(1u << pick(8));
        damage.what = "a bit of text byte " + std::to_string(byte) + " flipped";
        break;
    }
    case 6:
        damaged_text.resize(pick(text.size()));
        damage.what = "cut at byte " + std::to_string(damaged_text.size());
        break;
    default:
        break;
    }
    damage.image = test_kit::PackageImage(damaged_text, shapes);
    if (damage.what.empty()) {
        // One bit of an inventory entry's name: the inventory follows the entries' bytes at the end.
        const size_t inventory = damage.image.rfind("INV!");
        const size_t byte = inventory + 8 + pick(damage.image.size() - inventory - 8);
        damage.image[byte] ^= (char)(1u << pick(8));
        damage.what = "a bit of inventory byte " + std::to_string(byte) + " flipped";
    }
    return damage;
}

TEST_F(DamagedLibraries, EveryItemADamagedSampleLibraryLeavesOutIsNamed) {
    const std::string text = ReadFile(VYR_SAMPLES_FOLDER "/Sample Effects/effects.txt");
    ASSERT_FALSE(text.empty());
    const std::vector<std::pair<std::string, std::string>> shapes = SampleShapes();
    const std::string whole_image = test_kit::PackageImage(text, shapes);
    Holdings whole;
    {
        Loaded loaded(vyr_LoadEffectLibraryFromMemory(whole_image.data(), (uint32_t)whole_image.size(), nullptr, nullptr, nullptr));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SHAPE_NOT_SUPPLIED) << "the sample library loads whole";
        EXPECT_EQ(vyr_DescribeLibraryLoad(loaded, nullptr, 0), 0u);
        whole = HoldingsOf(loaded);
        ASSERT_EQ(whole.shapes, 3u);
    }
    std::mt19937 random(92);
    uint32_t partial = 0;
    for (int copy = 0; copy < 400; copy++) {
        const Damage damage = Damaged(text, shapes, &random);
        SCOPED_TRACE(damage.what);
        Loaded loaded(vyr_LoadEffectLibraryFromMemory(damage.image.data(), (uint32_t)damage.image.size(), nullptr, nullptr, nullptr));
        ASSERT_NE(loaded.library, nullptr);
        const uint32_t status = vyr_GetLibraryErrorStatus(loaded);
        std::string report(vyr_DescribeLibraryLoad(loaded, nullptr, 0), '\0');
        vyr_DescribeLibraryLoad(loaded, report.data(), (uint32_t)report.size() + 1);
        if (status & VYR_LOAD_SOME_DATA_NOT_LOADED) {
            partial++;
            EXPECT_FALSE(report.empty()) << "status " << status;
        }
        if (status & (VYR_LOAD_STOPPING_BITS | VYR_LOAD_NO_DATA) || loaded->load_report.cut_short) continue;
        const Holdings held = HoldingsOf(loaded), named = NamedIn(loaded);
        if (held.descriptors < whole.descriptors) {
            EXPECT_GE(named.descriptors, whole.descriptors - held.descriptors) << report;
            EXPECT_TRUE(status & VYR_LOAD_CONTENT_NOT_LOADED);
        }
        if (held.shapes < whole.shapes) {
            EXPECT_GE(named.shapes, whole.shapes - held.shapes) << report;
            EXPECT_TRUE(status & VYR_LOAD_CONTENT_NOT_LOADED);
        }
    }
    EXPECT_GT(partial, 100u) << "most damage is told";
}

} // namespace
