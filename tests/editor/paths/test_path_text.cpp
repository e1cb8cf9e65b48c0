// Path text: the six export languages line by line, the import reader's refusals (with the path
// left as it was) and the round trip from export back to the same control points.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/composition.h"
#include "support/editor/editor_fixture.h"
#include "paths/path_context.h"

namespace {

using test_kit::EditorTest;
using vyr_editor::ImportPathFromJSON;
using vyr_editor::PathExportText;
using vyr_editor::ValidatePathImportJSON;

// A built path of `n` control points, node i at (i, 0.5 i, -0.25 i).
struct text_test_path {
    // The constructor allocates this path's memory and the destructor frees it, so a test may
    // change the path in place but must keep it inside this struct.
    vyr_emitter_path_s path;
    explicit text_test_path(uint32_t n, vyr_vec3_t (*point)(uint32_t) = nullptr) {
        // Zeroing comes before vyr__initialise_path, so no field starts with stack garbage when
        // resize and the build step use the struct.
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        path.points.resize(n);
        // The default coordinates are multiples of 0.25, which a float and a six-decimal text both
        // hold exactly. Node 0 gets z = -0.25f * 0 = negative zero, hence the "-0.000000" in the
        // expected texts.
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = point ? point(i) : vyr_vec3_t{(float)i, 0.5f * (float)i, -0.25f * (float)i};
        // The built nodes are derived from the control points, so this must follow the loop that
        // fills them.
        vyr__build_path_nodes(&path);
    }
    ~text_test_path() { vyr__free_path_memory(&path); }
    // Returns a copy, so a list taken before an import still holds the old points afterwards.
    std::vector<vyr_vec3_t> points() const { return std::vector<vyr_vec3_t>(path.points.data, path.points.data + path.points.size); }
};

// Compares bits, not values, so 0 and -0 differ here. Sizes are checked first, which keeps memcmp
// inside both arrays, and an empty list skips memcmp because its data pointer may be null.
bool same_points(const std::vector<vyr_vec3_t>& a, const std::vector<vyr_vec3_t>& b) {
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(vyr_vec3_t)) == 0);
}

TEST_F(EditorTest, PathExportWritesEachLanguage) {
    // Two nodes are enough to export, though the import reader asks for at least four.
    text_test_path two(2);
    struct Case {
        int32_t format;
        const char* expected;
    };
    const Case cases[] = {
        {vyr_editor::vyr_editor_path_export_c, "const float path_name[6] = {\n\t0.000000f, 0.000000f, -0.000000f, 1.000000f, 0.500000f, -0.250000f\n};\n"},
        {vyr_editor::vyr_editor_path_export_cpp,
         "constexpr std::array<float, 6> path_name = {{\n\t0.000000f, 0.000000f, -0.000000f, 1.000000f, 0.500000f, -0.250000f\n}};\n"},
        {vyr_editor::vyr_editor_path_export_csharp,
         "static readonly float[] PathName = {\n\t0.000000f, 0.000000f, -0.000000f, 1.000000f, 0.500000f, -0.250000f\n};\n"},
        {vyr_editor::vyr_editor_path_export_rust, "const PATH_NAME: [f32; 6] = [\n\t0.000000, 0.000000, -0.000000, 1.000000, 0.500000, -0.250000\n];\n"},
        {vyr_editor::vyr_editor_path_export_python, "path_name = [\n\t0.000000, 0.000000, -0.000000, 1.000000, 0.500000, -0.250000\n]\n"},
        {vyr_editor::vyr_editor_path_export_json, "[\n\t0.000000, 0.000000, -0.000000, 1.000000, 0.500000, -0.250000\n]\n"},
        {vyr_editor::vyr_editor_path_export_format_count, ""}, // an unknown format writes nothing
        {-1, ""},
    };
    // The same string serves every case without being cleared, so an export that appended, or an
    // unknown format that left the text alone, would fail the comparison.
    std::string text = "old";
    for (const Case& c : cases) {
        PathExportText(&two.path, c.format, &text);
        EXPECT_EQ(text, c.expected) << c.format;
    }
    EXPECT_STREQ(vyr_editor::kPathExportFormatNames[vyr_editor::vyr_editor_path_export_json], "JSON");
}

TEST_F(EditorTest, PathExportBreaksLinesEveryEightNodes) {
    struct Case {
        uint32_t nodes;
        int lines; // node lines
    };
    // The counts sit on both sides of a line break: 8 nodes fill one line, 9 start a second, and
    // 1024 give 1024 / 8 = 128 full lines. 1024 is also the most nodes an import accepts.
    const Case cases[] = {{4, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {1024, 128}};
    for (const Case& c : cases) {
        text_test_path path(c.nodes);
        std::string text;
        PathExportText(&path.path, vyr_editor::vyr_editor_path_export_json, &text);
        int node_lines = 0, separators = 0;
        size_t at = 0;
        while (at < text.size()) {
            const size_t line_end = text.find('\n', at);
            // The line is taken without its newline. The export ends with one, so stepping past
            // the last newline lands on text.size() and ends the loop.
            const std::string line = text.substr(at, line_end - at);
            if (!line.empty() && line[0] == '\t') {
                node_lines++;
                // The footer takes two bytes, so the last node line has its newline at text.size()
                // - 3. Every earlier node line must end with ", " and this one must not.
                const bool last = line_end + 1 == text.size() - 2; // the footer "]\n" follows
                EXPECT_EQ(line.size() >= 2 && line.compare(line.size() - 2, 2, ", ") == 0, !last) << c.nodes << ": " << line;
            }
            at = line_end + 1;
        }
        for (char ch : text) separators += ch == ',';
        EXPECT_EQ(node_lines, c.lines) << c.nodes;
        // Each node writes three numbers with a comma between neighbours, across line breaks too:
        // 4 nodes give 12 numbers and 11 commas.
        EXPECT_EQ(separators, (int)(3 * c.nodes - 1)) << c.nodes;
    }
}

TEST_F(EditorTest, PathExportOfAnEmptyPathOrHugeNumbersIsWhole) {
    vyr_emitter_path_s empty;
    // Zeroed but neither initialised nor built, this path has no points and owns no memory, so
    // nothing is freed at the end.
    memset((void*)&empty, 0, sizeof(empty));
    std::string text = "old";
    PathExportText(&empty, vyr_editor::vyr_editor_path_export_c, &text);
    EXPECT_TRUE(text.empty());
    // A null path gives the same result as an empty one: no text at all, not even the array's
    // opening and closing lines.
    PathExportText(nullptr, vyr_editor::vyr_editor_path_export_c, &text);
    EXPECT_TRUE(text.empty());

    // Numbers of 40 digits are written whole (a node longer than a fixed buffer is not cut) and read back.
    text_test_path huge(4, [](uint32_t i) { return vyr_vec3_t{1e30f, -3e38f, (float)i}; });
    PathExportText(&huge.path, vyr_editor::vyr_editor_path_export_json, &text);
    // The float nearest to 1e30 is 1000000015047466219876688855040, and the text must show all of
    // its digits.
    EXPECT_NE(text.find("1000000015047466219876688855040.000000"), std::string::npos) << text;
    std::vector<vyr_vec3_t> nodes;
    std::string error;
    ASSERT_TRUE(ValidatePathImportJSON(text, nodes, error)) << error;
    EXPECT_TRUE(same_points(nodes, huge.points()));
}

TEST_F(EditorTest, PathTextRoundTripsExactly) {
    // Values a six-decimal text holds exactly come back bit for bit; any path's text is the same
    // after one import and export.
    const uint32_t counts[] = {4, 9, 1024};
    for (uint32_t n : counts) {
        // x steps by 1/8, y by whole numbers from -2.5 and z by 1/4, so no coordinate needs more
        // than three decimals and the bitwise comparison below is fair.
        text_test_path path(n, [](uint32_t i) { return vyr_vec3_t{0.125f * (float)i, -2.5f + (float)(i % 7), 1000.0f - 0.25f * (float)i}; });
        // The Python text passes through the same reader because whatever stands before the
        // opening '[', here "path_name = ", is skipped.
        for (int32_t format : {vyr_editor::vyr_editor_path_export_json, vyr_editor::vyr_editor_path_export_python}) {
            std::string text;
            PathExportText(&path.path, format, &text);
            editor->path_tools.path_import_text = text;
            // The target starts with 4 points, so for 9 and 1024 the import has to grow it.
            text_test_path into(4);
            ASSERT_TRUE(ImportPathFromJSON(PathToolContextOf(editor.get()), &into.path)) << editor->path_tools.path_import_error;
            EXPECT_TRUE(same_points(into.points(), path.points())) << n;
            // The test does not build the path after importing, so these counts show that the
            // import did.
            EXPECT_EQ(into.path.path_node_count, n);
            EXPECT_EQ(into.path.editor_node_count, n);
        }
    }
    // These values lose digits in the text: 1/3 becomes 0.333333 and -4e-7 becomes -0.000000. The
    // reader must keep the sign of that zero, or the second text would lack the minus.
    text_test_path odd(5, [](uint32_t i) { return vyr_vec3_t{0.1f * (float)i, 1.0f / 3.0f, -1e-7f * (float)i}; });
    std::string first, second;
    PathExportText(&odd.path, vyr_editor::vyr_editor_path_export_json, &first);
    editor->path_tools.path_import_text = first;
    // The import overwrites the path it was exported from, so the second export writes the rounded
    // values.
    ASSERT_TRUE(ImportPathFromJSON(PathToolContextOf(editor.get()), &odd.path));
    PathExportText(&odd.path, vyr_editor::vyr_editor_path_export_json, &second);
    EXPECT_EQ(first, second);
}

TEST_F(EditorTest, PathImportReadsOrRefusesWithAMessage) {
    const std::string twelve = "0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3";
    // Despite its name this holds 3 * 1025 = 3075 numbers, one node past the limit. The trailing
    // ", " before the bracket is no error in itself.
    std::string thousand_and_one = "[";
    for (int i = 0; i < 3 * 1025; i++) thousand_and_one += "1.5, ";
    thousand_and_one += "]";
    std::string million = "[";
    // These 1,050,000 numbers make 350000 nodes. The expected message names that full count, so
    // the reader must go on counting past the limit.
    for (int i = 0; i < 3 * 350000; i++) million += "1,";
    million += "]";
    struct Case {
        std::string text;
        const char* error; // null: accepted
        size_t nodes;
    };
    // Positions are zero-based offsets into the whole text, bracket included, and point at the
    // start of the bad number: in "[1, 2, x, 4]" the x is at 7. Several inputs break two rules,
    // which fixes the order of checks: a bad number is reported before a wrong count, and
    // divisibility by 3 before the minimum of 4 nodes. The case with a null byte passes its
    // length, 13, since the string would otherwise end at that byte.
    const Case cases[] = {
        {"[" + twelve + "]", nullptr, 4},
        {"path = [\n\t" + twelve + "\n]\n# after", nullptr, 4},
        {"[+1, -2, 3e2, .5, 1E-3, 0, 0, 0, 0, 0, 0, 0]", nullptr, 4},
        {"[1, 2, 3]", "Need at least 4 nodes (12 floats). Got 1 nodes.", 0},
        {"[1, 2, x, 4]", "Invalid number at position 7.", 0},
        {"[]", "No numbers found in the array.", 0},
        {"[ , ,\n\t, ]", "No numbers found in the array.", 0},
        {twelve, "No opening '[' found. Expected a flat JSON array of floats.", 0},
        {"[" + twelve, "No closing ']' found.", 0},
        {"]" + twelve + "[", "No closing ']' found.", 0},
        {"[1, 2, 3, 4]", "Float count (4) is not divisible by 3. Each node needs x, y, z.", 0},
        {"[nan, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0},
        {"[0, NAN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 4.", 0},
        {"[0, 0, inf, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 7.", 0},
        {"[-Infinity, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0},
        {"[0x1p3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0},
        {"[1e39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0},  // past the float range
        {"[1e400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0}, // past the double range
        {"[1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", "Invalid number at position 1.", 0},
        {"[1,5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]", nullptr, 4}, // a decimal comma is two numbers
        {"[1;5]", "Invalid number at position 1.", 0},
        {"[+-1]", "Invalid number at position 1.", 0},
        {"[+]", "Invalid number at position 1.", 0},
        {"[[1, 2, 3]]", "Invalid number at position 1.", 0},
        {"{\"x\": [1]}", "Float count (1) is not divisible by 3. Each node needs x, y, z.", 0}, // only the array is read
        {std::string("[0, 0, 0\0, 1]", 13), "Invalid number at position 7.", 0}, // a number must end at a separator
        {thousand_and_one, "Too many nodes: a path holds at most 1024 nodes. Got 1025 nodes.", 0},
        {million, "Too many nodes: a path holds at most 1024 nodes. Got 350000 nodes.", 0},
        {"", "No opening '[' found. Expected a flat JSON array of floats.", 0},
    };
    for (const Case& c : cases) {
        text_test_path path(10);
        // Taken before the import, as the reference for a refusal leaving the control points
        // alone.
        const std::vector<vyr_vec3_t> before = path.points();
        editor->path_tools.path_import_text = c.text;
        // A leftover message must be replaced on refusal and cleared on success.
        editor->path_tools.path_import_error = "stale";
        const bool imported = ImportPathFromJSON(PathToolContextOf(editor.get()), &path.path);
        // Failure output shows 40 characters at most, as the largest case is over two million
        // bytes long.
        const std::string shown = c.text.substr(0, 40);
        if (c.error) {
            EXPECT_FALSE(imported) << shown;
            EXPECT_EQ(editor->path_tools.path_import_error, c.error) << shown;
            EXPECT_FALSE(editor->path_tools.path_import_succeeded);
            EXPECT_TRUE(same_points(path.points(), before)) << shown;
            EXPECT_EQ(path.path.path_node_count, 10u);
        } else {
            EXPECT_TRUE(imported) << shown << ": " << editor->path_tools.path_import_error;
            EXPECT_TRUE(editor->path_tools.path_import_error.empty());
            EXPECT_TRUE(editor->path_tools.path_import_succeeded);
            EXPECT_EQ(path.path.points.size, c.nodes);
            EXPECT_EQ(path.path.path_node_count, c.nodes);
        }
        // The validator is also called directly, with one node and a message already in its
        // outputs. A refusal must empty the node list, so the expected size is 0 and not 1.
        std::vector<vyr_vec3_t> nodes = {{1, 2, 3}};
        std::string error = "stale";
        EXPECT_EQ(ValidatePathImportJSON(c.text, nodes, error), c.error == nullptr) << shown;
        EXPECT_EQ(nodes.size(), c.nodes);
        if (c.error) EXPECT_EQ(error, c.error);
        else EXPECT_TRUE(error.empty());
    }
}

TEST_F(EditorTest, PathImportKeepsTheOffsetAndFlags) {
    text_test_path path(10);
    path.path.offset = {1, 2, 3};
    // The flag and offset are set after the path was built, so they reach the built nodes through
    // the rebuild that the import does.
    path.path.flags |= VYR_PATH_REVERSE_DIRECTION;
    editor->path_tools.path_import_text = "[0,0,0, 1,0,0, 2,0,0, 3,0,0, 4,0,0]";
    // Node 7 exists among the 10 old nodes but not among the 5 imported ones, so the selection has
    // to be dropped.
    editor->selection.path_node = 7;
    ASSERT_TRUE(ImportPathFromJSON(PathToolContextOf(editor.get()), &path.path));
    EXPECT_EQ(path.path.flags & VYR_PATH_REVERSE_DIRECTION, VYR_PATH_REVERSE_DIRECTION);
    // Reversed, built node 0 comes from the last point, x = 4, plus the offset 1. Below, y is 0
    // plus the offset 2.
    EXPECT_EQ(path.path.nodes.x[0], 5.0f); // the last point first, with the offset
    EXPECT_EQ(path.path.nodes.y[4], 2.0f);
    EXPECT_EQ(editor->selection.path_node, vyr_editor::kNoPathNode);
}

} // namespace
