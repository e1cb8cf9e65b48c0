// The texts of shape conversions: undo lines naming a converted shape's old key rewritten only where
// the key stands as a whole line, GPU memory texts on both sides of 1 MiB, and the percentage a
// format row shows against the current format.
#include <gtest/gtest.h>

#include <string>

#include "shape_files/shape_formats.h"
#include "shapes/shape_conversion_menus.h"
#include "shapes/shape_conversions.h"

using namespace vyr_editor;

TEST(ShapeConversionTexts, UndoLinesFollowTheNewKey) {
    struct Case {
        const char* name;
        std::string text;
        bool changed;
        std::string expected;
    };
    const std::string nul("image_hash=42\0", 14);
    const Case cases[] = {
        {"the whole text", "image_hash=42", true, "image_hash=7"},
        {"first line", "image_hash=42\nwidth=3\n", true, "image_hash=7\nwidth=3\n"},
        {"last line after a line feed", "a=1\nimage_hash=42", true, "a=1\nimage_hash=7"},
        {"line ended by a carriage return", "a=1\r\nimage_hash=42\r\nb=2", true, "a=1\r\nimage_hash=7\r\nb=2"},
        {"every matching line", "image_hash=42\nimage_hash=42\n", true, "image_hash=7\nimage_hash=7\n"},
        {"a NUL counted in the size", nul, true, "image_hash=7"},
        {"preceded by other characters", "xx image_hash=42\n", false, ""},
        {"followed by further digits", "image_hash=421\n", false, ""},
        {"another key", "image_hash=43\n", false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        EXPECT_EQ(RewriteImageHashLines(c.text.data(), c.text.size(), 42, 7, &out), c.changed);
        EXPECT_EQ(out, c.changed ? c.expected : "untouched");
    }
}

TEST(ShapeConversionTexts, GpuMemoryAndRowChanges) {
    EXPECT_EQ(ShapeGpuMemoryText(1048575), "1024.0 KB");
    EXPECT_EQ(ShapeGpuMemoryText(1048576), "1.0 MB");
    EXPECT_EQ(ShapeGpuMemoryText(21845), "21.3 KB");
    EXPECT_STREQ(ShapePlural(1), "");
    EXPECT_STREQ(ShapePlural(0), "s");
    EXPECT_STREQ(ShapePlural(2), "s");
    // A 64 x 64 RGBA shape: BC7 costs a quarter; Alpha (BC4) against Luminance (BC4) is the same.
    const uint64_t rgba = ShapeFormatGpuBytes(1, 1, 64, 64);
    EXPECT_EQ(ShapeFormatRowShortcut(ShapeFormatGpuBytes(9, 1, 64, 64), rgba, false), "5.3 KB  -75%");
    EXPECT_EQ(ShapeFormatRowShortcut(rgba, rgba, true), "21.3 KB");
    const uint64_t bc4 = ShapeFormatGpuBytes(7, 1, 64, 64);
    EXPECT_EQ(ShapeFormatRowShortcut(ShapeFormatGpuBytes(6, 1, 64, 64), bc4, false), "2.7 KB  same");
    EXPECT_EQ(ShapeFormatRowShortcut(rgba, bc4, false), "21.3 KB  +700%");
    EXPECT_EQ(ShapeFormatRowShortcut(rgba, 0, false), "21.3 KB");
}
