// Path text: the edited path's control points copied out as source text for a game, and a flat
// JSON array of floats pasted back in. The reader takes plain decimal numbers only and refuses the
// whole text rather than letting a NaN, an infinity or a huge count into the path.
#include <ctype.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <charconv>

#include "paths/paths.h"
#include "paths/path_context.h"

namespace vyr_editor {

const char* const kPathExportFormatNames[vyr_editor_path_export_format_count] = {"C", "C++", "C#", "Rust", "Python", "JSON"};

namespace {

// What tells one export language from another: the first line (with the float count when it holds
// a %d), the node format and the closing line.
struct path_export_layout_t {
    const char* header;
    const char* node;
    const char* footer;
};

const path_export_layout_t kPathExportLayouts[vyr_editor_path_export_format_count] = {
    {"const float path_name[%d] = {\n", "%ff, %ff, %ff", "};\n"},
    {"constexpr std::array<float, %d> path_name = {{\n", "%ff, %ff, %ff", "}};\n"},
    {"static readonly float[] PathName = {\n", "%ff, %ff, %ff", "};\n"},
    {"const PATH_NAME: [f32; %d] = [\n", "%f, %f, %f", "];\n"},
    {"path_name = [\n", "%f, %f, %f", "]\n"},
    {"[\n", "%f, %f, %f", "]\n"},
};

constexpr uint32_t kPathExportNodesPerLine = 8;

// Appends printf-formatted text, however long (a node of 1e30 coordinates prints over 100 bytes).
void append_formatted(std::string* text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        const size_t at = text->size();
        text->resize(at + (size_t)length + 1);
        vsnprintf(&(*text)[at], (size_t)length + 1, format, arguments);
        text->resize(at + (size_t)length);
    }
    va_end(arguments);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

bool fail(std::string& error, std::vector<vyr_vec3_t>& nodes, const std::string& message) {
    nodes.clear();
    error = message;
    return false;
}

} // namespace

void PathExportText(const vyr_emitter_path_s* path, int32_t format, std::string* text) {
    text->clear();
    if (!path || format < 0 || format >= vyr_editor_path_export_format_count) return;
    // The built count can lag behind the control points: never read past either.
    const uint32_t n = path->path_node_count < path->points.size ? path->path_node_count : path->points.size;
    if (n == 0) return;
    const path_export_layout_t& layout = kPathExportLayouts[format];
    append_formatted(text, layout.header, (int)(3 * n));
    for (uint32_t k = 1; k <= n; k++) {
        const vyr_vec3_t p = path->points.data[k - 1];
        if (k % kPathExportNodesPerLine == 1) text->push_back('\t');
        append_formatted(text, layout.node, (double)p.x, (double)p.y, (double)p.z);
        if (k < n) {
            text->append(", ");
            if (k % kPathExportNodesPerLine == 0) text->push_back('\n');
        }
    }
    text->push_back('\n');
    text->append(layout.footer);
}

bool ValidatePathImportJSON(const std::string& text, std::vector<vyr_vec3_t>& nodes, std::string& error) {
    nodes.clear();
    error.clear();
    const size_t open = text.find('[');
    if (open == std::string::npos) return fail(error, nodes, "No opening '[' found. Expected a flat JSON array of floats.");
    const size_t close = text.rfind(']');
    if (close == std::string::npos || close < open) return fail(error, nodes, "No closing ']' found.");

    // Only the first nodes the path can hold are kept; the rest are counted for the message.
    constexpr size_t kMaxFloats = 3 * (size_t)kMaxPathControlPoints;
    float values[kMaxFloats];
    size_t count = 0;
    const char* const begin = text.data();
    const char* at = begin + open + 1;
    const char* const end = begin + close;
    while (at < end) {
        if (is_separator(*at)) {
            at++;
            continue;
        }
        // A plain decimal number (the locale never changes the decimal point here), ending at a
        // separator or the closing bracket: "nan", "inf", "0x1p3", "1.0f" and 1e39 are refused.
        double value = 0.0;
        const char* start = *at == '+' ? at + 1 : at;
        if (start != at && (start == end || !(isdigit((unsigned char)*start) || *start == '.'))) start = end; // "+" alone, "+-1"
        const std::from_chars_result read = std::from_chars(start, end, value, std::chars_format::general);
        const bool ends_cleanly = read.ptr == end || is_separator(*read.ptr);
        if (read.ec != std::errc() || read.ptr == start || !ends_cleanly || !isfinite(value) || !isfinite((float)value)) {
            return fail(error, nodes, "Invalid number at position " + std::to_string(at - begin) + ".");
        }
        if (count < kMaxFloats) values[count] = (float)value;
        count++;
        at = read.ptr;
    }
    if (count == 0) return fail(error, nodes, "No numbers found in the array.");
    if (count % 3 != 0) {
        return fail(error, nodes, "Float count (" + std::to_string(count) + ") is not divisible by 3. Each node needs x, y, z.");
    }
    const size_t node_count = count / 3;
    if (node_count < kMinPathControlPoints) {
        return fail(error, nodes, "Need at least 4 nodes (12 floats). Got " + std::to_string(node_count) + " nodes.");
    }
    if (node_count > kMaxPathControlPoints) {
        return fail(error, nodes,
                    "Too many nodes: a path holds at most " + std::to_string(kMaxPathControlPoints) + " nodes. Got " + std::to_string(node_count) + " nodes.");
    }
    nodes.resize(node_count);
    for (size_t i = 0; i < node_count; i++) nodes[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
    return true;
}

bool ImportPathText(const std::string& text, vyr_emitter_path_s* path, std::string* error) {
    std::vector<vyr_vec3_t> nodes;
    if (!ValidatePathImportJSON(text, nodes, *error)) return false;
    if (!path) return true;
    const uint32_t n = (uint32_t)nodes.size();
    path->points.resize(n);
    memcpy((void*)path->points.data, nodes.data(), (size_t)n * sizeof(vyr_vec3_t));
    path->editor_node_count = n;
    RebuildBuiltPath(path);
    return true;
}

bool ImportPathFromJSON(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    PathDraft draft(path);
    tools->path_import_succeeded = ImportPathText(tools->path_import_text, path ? &draft.path : nullptr, &tools->path_import_error);
    if (!tools->path_import_succeeded || !path) return tools->path_import_succeeded;
    // One import is one undo step of the path; the slot's edits reach the effect's history when
    // the edit mode is left.
    HandPathDraft(context, path, draft);
    StorePathChange(context, path);
    context.edit.selection->path_node = kNoPathNode;
    tools->path_selection_start = tools->path_selection_end = kNoPathNode;
    return true;
}

} // namespace vyr_editor
