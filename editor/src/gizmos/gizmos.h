// Viewport gizmos and emitter paths: what the preview's widgets and the path tools keep. Path text
// export and import, the node operations and the preset paths are here; the gizmos, the path tool
// bar and free drawing are not built yet, and the interface frame and the selection already clear
// what they will read.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight.h"

struct vyr_emitter_path_s;

namespace vyr_editor {

// Which emitter path is being edited.
enum vyr_editor_path_mode : int32_t {
    vyr_editor_path_mode_none = 0,
    vyr_editor_path_mode_emitter = 1,
    vyr_editor_path_mode_ribbon = 2,
};

constexpr int32_t kNoPathNode = -1;  // no path node
constexpr uint32_t kMaxPathControlPoints = 1024; // the most control points a path tool leaves in a path
constexpr uint32_t kMinPathControlPoints = 4;    // the fewest control points an imported path may have

// The languages a path's control points can be copied out as.
enum vyr_editor_path_export_format : int32_t {
    vyr_editor_path_export_c = 0,
    vyr_editor_path_export_cpp = 1,
    vyr_editor_path_export_csharp = 2,
    vyr_editor_path_export_rust = 3,
    vyr_editor_path_export_python = 4,
    vyr_editor_path_export_json = 5,
    vyr_editor_path_export_format_count = 6,
};
extern const char* const kPathExportFormatNames[vyr_editor_path_export_format_count]; // "C" .. "JSON", for the format combo
constexpr int32_t kNoForce = -1;     // no force slot

// What the emission widgets of the viewport are drawn from, as the gizmos fill it each frame: the
// emission area's size and the arc of ring and ellipse shapes.
struct emission_widget_source_t {
    float width, height, depth;
    float arc_size;   // radians
    float arc_offset; // radians
};

struct Gizmos {
    int32_t path_edit_mode = vyr_editor_path_mode_none; // a vyr_editor_path_mode
    int32_t selected_path_node = kNoPathNode;           // the path node selected in the preview
    // The selected node range, both ends included, in the order the preview lists the nodes.
    int32_t path_selection_start = kNoPathNode;
    int32_t path_selection_end = kNoPathNode;
    // What the property rows hovered or edited this frame ask the viewport to draw; the interface
    // frame clears them before the windows are drawn.
    bool show_emission_direction_widget = false;
    bool show_emitter_area_widget = false;
    bool show_emission_steps = false;  // the emission step lines of the edited emitter
    bool show_emission_area = false;   // the emission area of the edited emitter
    int32_t active_force_index = kNoForce;
    // The path text popups: the chosen export language, the last export and the undo position it
    // was made for, the text pasted for import and what the last import attempt said.
    int32_t path_export_format = vyr_editor_path_export_c; // a vyr_editor_path_export_format
    std::string path_export_text;
    int32_t path_export_position = -1;
    std::string path_import_text;
    std::string path_import_error;
    bool path_import_succeeded = false;
};

struct Editor;

// The emitter path the path tools edit: the edited emitter's path, or its second path while that
// is edited; null when no path is edited.
vyr_emitter_path_s* GetCurrentEditingPath(Editor* editor);
// Checks the path gizmo against the edited path after the path changed under it (undo and redo):
// a selected node the path no longer has is let go.
void SyncPathTransformGizmoToSelection(Editor* editor, const vyr_emitter_path_s* path);


// ---- Node operations (path_nodes.cpp) ---------------------------------------------------------------
// Node indices and the selection count nodes as the preview lists them (from the last stored one
// on a path drawn backwards). Each does nothing when it cannot act and never leaves fewer than 4 or
// more than 1,024 control points; each rebuilds the path when it changed it.
// Drops the nodes after `node` (3 <= node < count - 1).
void TrimPath(Gizmos* gizmos, vyr_emitter_path_s* path, int32_t node);
// Drops the nodes before `node` (1 <= node < count - 3).
void TrimPathFromStart(Gizmos* gizmos, vyr_emitter_path_s* path, int32_t node);
// Lines the nodes between the selection's ends up on the straight chord between them.
void StraightenPath(Gizmos* gizmos, vyr_emitter_path_s* path);
// Lays the nodes between the selection's ends on a smooth curve with the path's own end tangents.
void SmoothPath(Gizmos* gizmos, vyr_emitter_path_s* path);
// Adds a node half-way along each selected segment; the same stretch stays selected.
void SubdividePath(Gizmos* gizmos, vyr_emitter_path_s* path);
// Drops every second node inside the selection, keeping both ends.
void DecimatePath(Gizmos* gizmos, vyr_emitter_path_s* path);
// Closes the path into a loop with added nodes from its end back round to its second node.
void ClosePath(Gizmos* gizmos, vyr_emitter_path_s* path);
// Closes the path into a loop by bending its own trailing nodes (about `count`) back to its start.
void FormPathLoop(Gizmos* gizmos, vyr_emitter_path_s* path, int32_t count);

// ---- Path extension (path_extension.cpp) ------------------------------------------------------------
// Adds up to `extend_count` control points at the designer's end (`at_end`) or start of the path,
// continuing its end segment in steps of that segment's length (straight up or down in steps of 0.25
// from a lone point), never past 1,024 points; selects the old end node through the new ones and
// rebuilds the path. Returns the points added (0 for a full or empty path or a count below 1).
int32_t ExtendPath(Gizmos* gizmos, vyr_emitter_path_s* path, int32_t extend_count, bool at_end);

// ---- Preset paths (path_presets.cpp) ----------------------------------------------------------------
// The built-in shapes a path can start from, in menu order.
enum vyr_path_preset : int32_t {
    vyr_path_preset_vertical_line, vyr_path_preset_horizontal_line, vyr_path_preset_ring, vyr_path_preset_flat_ring,
    vyr_path_preset_spiral, vyr_path_preset_spiral_sphere, vyr_path_preset_whirlpool, vyr_path_preset_triangle,
    vyr_path_preset_loop, vyr_path_preset_whispy_loop, vyr_path_preset_whispy_loops, vyr_path_preset_infinity_loop1,
    vyr_path_preset_infinity_loop2, vyr_path_preset_fly_path, vyr_path_preset_meander, vyr_path_preset_count,
};
extern const uint32_t kPathPresetNodeCounts[vyr_path_preset_count]; // each preset's control points
// A preset's control points; empty for an unknown preset.
const std::vector<vyr_vec3_t>& PathPresetTable(int32_t preset);
// Replaces the path's control points with a preset's (an unknown preset gives `node_count` points at
// the origin) and sets its node-count setting to their count; the caller builds the path.
void InitialisePath(vyr_emitter_path_s* path, int32_t node_count, int32_t preset);

// ---- Path text (path_text.cpp) ----------------------------------------------------------------------
// Replaces `text` with the path's control points as source text in `format`: eight nodes a line,
// six decimals a number; empty for a path without points or an unknown format.
void PathExportText(const vyr_emitter_path_s* path, int32_t format, std::string* text);
// Reads a flat JSON array of x, y, z floats. False with a message in `error` (and no nodes) for text
// without brackets, a token that is not a plain finite decimal number (NaN, infinities, hex floats,
// values past the float range, suffixes), a count not a multiple of 3, fewer than 4 or more than
// 1,024 nodes.
bool ValidatePathImportJSON(const std::string& text, std::vector<vyr_vec3_t>& nodes, std::string& error);
// Replaces the path's control points with the nodes of `text` and rebuilds it; on refusal keeps the
// path as it was and leaves the message in `error`.
bool ImportPathText(const std::string& text, vyr_emitter_path_s* path, std::string* error);
// Replaces the path's control points with the nodes of the pasted import text and rebuilds it; on
// refusal keeps the path as it was and leaves the message in `path_import_error`.
bool ImportPathFromJSON(Editor* editor, vyr_emitter_path_s* path);

} // namespace vyr_editor
