// The path tools' own record and what they do: the path editing state (the selected nodes, where the
// path transform gizmo sits, the path gizmos and generators, the toolbar, free drawing and the path
// text popups), its queries, the node operations, the path's own undo and redo, the preset paths
// and path text. The path gizmos' drags are in path_picking.h, path_translation.h, path_rotation.h
// and path_viewport.h; the context the tools take is in path_context.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "document/history.h"
#include "gizmos/gizmos.h"
#include "paths/path_generators.h"
#include "paths/path_viewport.h"
#include "imgui.h"
#include "vyrelight_editing.h"

struct vyr_emitter_path_s;
struct vyr_graph_s;
struct vyr_library_s;

namespace vyr_editor {

constexpr double kPathToolsPulseLength = 2000000.0; // microseconds the path tools pulse after the help points at them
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
constexpr uint32_t kMaxPathSnapshots = 512; // the most undo snapshots a path slot keeps; the oldest go first

// The axis a path is flattened onto, numbered as the transform gizmo numbers its axis handles.
enum vyr_editor_path_axis : int32_t {
    vyr_editor_path_axis_x = 3,
    vyr_editor_path_axis_y = 4,
    vyr_editor_path_axis_z = 5,
};

// The sections of the Edit Path window, in the order they are listed.
enum vyr_editor_path_tool_section : int32_t {
    kNoPathToolSection = -1,
    vyr_editor_path_section_length = 0,
    vyr_editor_path_section_looping = 1,
    vyr_editor_path_section_relax = 2,
    vyr_editor_path_section_transform = 3,
    vyr_editor_path_section_spiral = 4,
    vyr_editor_path_section_bend = 5,
    vyr_editor_path_section_wave = 6,
    vyr_editor_path_section_free_draw = 7,
    vyr_editor_path_section_count = 8,
};

// The axis plane a free-drawn path lies in.
enum vyr_editor_free_draw_plane : int32_t {
    vyr_editor_free_draw_xz = 0, // seen from above
    vyr_editor_free_draw_xy = 1, // seen from the front
    vyr_editor_free_draw_yz = 2, // seen from the side
};
constexpr float kFreeDrawDistance = 0.4f; // the least distance between two drawn nodes at start

// What a drag of the path transform gizmo has applied so far; cleared whenever the gizmo is placed
// again on a changed path.
struct PathTransformDrag {
    vyr_vec3_t values;             // the drag's translation, angles or scale
    vyr_vec3_t applied;            // how much of it the path already took
    float uniform_scale;
    float uniform_scale_applied;
    bool chain_snapshot_taken;     // the drag stored its undo snapshot
};

// The path tools' state: the selected node range, where the path transform gizmo sits, the path
// gizmos and generators, the toolbar, free drawing and the path text popups. The path edit mode
// (which path is edited) and the selected node stay with the gizmos.
struct PathTools {
    // The selected node range, both ends included, in the order the preview lists the nodes.
    int32_t path_selection_start = kNoPathNode;
    int32_t path_selection_end = kNoPathNode;
    int32_t path_gizmo_node = kNoPathNode;     // the node the path transform gizmo sits on; else the selection's middle
    int32_t path_pivot_node = kNoPathNode;     // the pivot node of the path transform gizmos
    vyr_vec3_t path_gizmo_position = {};       // the gizmo in path space (a built node, offset included)
    vyr_vec3_t path_gizmo_world_position = {}; // the same where the preview shows it
    bool path_generator_refresh = false;       // the path generators recompute their preview
    PathTransformDrag path_drag = {};
    PathViewport path_viewport;                // the path gizmos and node picking in the preview
    PathGenerators path_generators;            // the Spiral, Bend and Wave sections and their preview
    // The path toolbar, the Edit Path window and the node menu.
    std::vector<vyr_vec3_t> path_node_clipboard;     // the nodes the toolbar's copy button took
    int32_t path_tool_section = kNoPathToolSection;  // the Edit Path window's open section (a vyr_editor_path_tool_section)
    int32_t path_context_node = kNoPathNode;         // the node the context menu acts on
    bool path_context_pending = false;               // a right click on a node waits for its release
    bool path_context_open_request = false;          // the preview opens the node menu this frame
    // Microseconds the path tools have pulsed for: they pulse while it is at most kPathToolsPulseLength
    // (the help's "path_tools" link sets it to 0).
    double path_tools_highlight_time = 2147483648.0;
    // Free drawing: the plane (a vyr_editor_free_draw_plane), the least distance between drawn
    // nodes, whether a stroke is on and how many nodes it appended.
    bool free_draw_open = false;
    bool free_draw_drawing = false;
    int32_t free_draw_plane = vyr_editor_free_draw_xz;
    float free_draw_distance = kFreeDrawDistance;
    int32_t free_draw_stroke_count = 0;
    // The path text popups: the chosen export language, the last export and the undo position it
    // was made for, the text pasted for import and what the last import attempt said.
    int32_t path_export_format = vyr_editor_path_export_c; // a vyr_editor_path_export_format
    std::string path_export_text;
    int32_t path_export_position = -1;
    std::string path_import_text;
    std::string path_import_error;
    bool path_import_succeeded = false;
};

struct OpenGraph;
struct PathToolContext;
struct Preview;
struct PreviewRender;
struct Selection;

// ---- Path editing state and queries (path_editing.cpp) -----------------------------------------------
// The emitter path the path tools work on: the edited emitter's (else ribbon's) first path, or its
// second path in the second-path mode; null when the shown emitter has no path, the preview runs
// no effect or nothing is edited.
vyr_emitter_path_s* GetCurrentEditingPath(const PathToolContext& context);
// True while the Edit Path window's Transform section is open for the edited emitter or ribbon (its
// record's flag): the one answer the path overlay's drawing and the path gizmos' picking share.
bool PathTransformSectionOpen(const Selection* selection);
// The other path of the edited emitter or ribbon (the second for the first and the reverse); null
// when there is none or `path` is neither.
vyr_emitter_path_s* GetOtherMorphPath(Selection* selection, const vyr_emitter_path_s* path);
// Changes the path edit mode; the slot that is left has its path edits recorded in the effect's
// history, and the gizmo is placed again on the selection of the path now edited.
void SetPathEditMode(const PathToolContext& context, int32_t mode);
// Stores which paths the shown emitter has (VYR_NONE for none); the second-path mode ends, without
// a revision, when that path is gone.
void SetCurrentPathAttributes(Selection* selection, uint32_t first, uint32_t second);
// True when the path holds exactly 4 control points all equal to the first: the empty placeholder.
bool PathIsEmptyPlaceholder(const vyr_emitter_path_s* path);
// Places the path transform gizmo on `node`, or on the middle of the selection when `node` is not
// a built node.
void UpdateTransformGizmoPosition(const PathToolContext& context, const vyr_emitter_path_s* path, int32_t node);
// Checks the selection and the gizmo node against the path after it changed under them: an end
// beyond the path clears the selection and leaves the gizmo where it was; otherwise the gizmo is
// placed again. The gizmo's drag is cleared either way.
void SyncPathTransformGizmoToSelection(const PathToolContext& context, const vyr_emitter_path_s* path);
// After a revision move (the edit listeners' paths part): while a path is edited, its gizmo and
// selection are checked against the path the revision left.
void FollowRevisionPath(const PathToolContext& context);
// The point at fraction `t` of the Catmull-Rom segment that starts at built node `index`; (0, 1, 0)
// for an index outside the nodes.
void GetPathPosition(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index, float t, float* out);
// The curve's tangent there; (0, 1, 0) for an index outside the nodes.
vyr_vec3_t GetPathGradient(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index, float t);
// The chord from built node `index` to the next (from the one before for the last); (0, 1, 0) outside.
vyr_vec3_t GetPathVector(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t index);


// ---- Path edits through the edit door (path_editing.cpp) ----------------------------------------------
// A tool never writes the edited path: it hands the door the path's new control points (or offset),
// and the door waits for the preview stage, writes them, builds the path's nodes, marks the library
// unsaved and has the running ribbons follow the path at the frame's end. A drag hands them in once a
// frame, live while it is held and finished on its release. The path's own undo snapshot
// (StorePathChange) stays the tool's, taken after the door wrote.

// What a tool changes instead of the path: the path's settings and a copy of its control points,
// without built nodes. The node operations below change a draft as they change a path, building
// nodes only on a path that has them; the door takes the draft's points (HandPathDraft).
struct PathDraft {
    vyr_emitter_path_s path;
    explicit PathDraft(const vyr_emitter_path_s* source);
    ~PathDraft();
    PathDraft(const PathDraft&) = delete;
    PathDraft& operator=(const PathDraft&) = delete;
};
// Builds the path's nodes again when it has built nodes (a draft has none: the door builds the path).
void RebuildBuiltPath(vyr_emitter_path_s* path);
// The descriptor whose path the tools edit: the edited emitter, else the edited ribbon; null for none.
vyr_effect_descriptor_s* PathOwner(Selection* selection);
// The edit that hands the door `count` points as the control points of `path` at `step` (the
// node-count setting becomes `node_count` when not null); with `ribbon` the running ribbons follow
// the path at the frame's end.
Edit PathPointsEdit(const PathToolContext& context, vyr_emitter_path_s* path, const vyr_vec3_t* points, uint32_t count, EditStep step,
                    const uint32_t* node_count = nullptr, bool ribbon = true);
// Hands that edit to the door.
void HandPathPoints(const PathToolContext& context, vyr_emitter_path_s* path, const vyr_vec3_t* points, uint32_t count, EditStep step,
                    const uint32_t* node_count = nullptr, bool ribbon = true);
// Hands the door the draft's control points and node-count setting as the path's, finished; false
// (nothing handed in) when they are the path's already.
bool HandPathDraft(const PathToolContext& context, vyr_emitter_path_s* path, const PathDraft& draft);
// Hands the door `offset` as the path's offset, recorded as a revision of the path owner's offset.
void HandPathOffset(const PathToolContext& context, vyr_emitter_path_s* path, vyr_vec3_t offset);

// ---- Node operations (path_nodes.cpp) ---------------------------------------------------------------
// Node indices and the selection count nodes as the preview lists them (from the last stored one
// on a path drawn backwards). Each does nothing when it cannot act and never leaves fewer than 4 or
// more than 1,024 control points; each builds a built path again when it changed it (RebuildBuiltPath).
// Drops the nodes after `node` (3 <= node < count - 1).
void TrimPath(PathTools* tools, vyr_emitter_path_s* path, int32_t node);
// Drops the nodes before `node` (1 <= node < count - 3).
void TrimPathFromStart(PathTools* tools, vyr_emitter_path_s* path, int32_t node);
// Lines the nodes between the selection's ends up on the straight chord between them.
void StraightenPath(PathTools* tools, vyr_emitter_path_s* path);
// Lays the nodes between the selection's ends on a smooth curve with the path's own end tangents.
void SmoothPath(PathTools* tools, vyr_emitter_path_s* path);
// Adds a node half-way along each selected segment; the same stretch stays selected.
void SubdividePath(PathTools* tools, vyr_emitter_path_s* path);
// Drops every second node inside the selection, keeping both ends.
void DecimatePath(PathTools* tools, vyr_emitter_path_s* path);
// Closes the path into a loop with added nodes from its end back round to its second node.
void ClosePath(PathTools* tools, vyr_emitter_path_s* path);
// Closes the path into a loop by bending its own trailing nodes (about `count`) back to its start.
void FormPathLoop(PathTools* tools, vyr_emitter_path_s* path, int32_t count);
// Moves the path's offset so that `node` lies at the path's origin, and the other path by the same
// amount; each offset change is a revision of the effect.
void SetPathOffsetToNode(const PathToolContext& context, vyr_emitter_path_s* path, int32_t node);
// Moves the other path's offset so that its node of the same index (its last when it is shorter)
// lies on `node` of this path; a revision of the effect.
void AlignOtherPathToNode(const PathToolContext& context, vyr_emitter_path_s* path, int32_t node);
// Sets one coordinate (a vyr_editor_path_axis) of the nodes to the gizmo's: every node, or with
// `weighted` the selection and, fading out smoothly, `falloff` nodes on either side of it.
void FlattenPathToAxis(const PathToolContext& context, vyr_emitter_path_s* path, int32_t axis, bool weighted, int32_t falloff);

// ---- Path toolbar, Edit Path window and node menu (path_toolbar.cpp) ---------------------------------
// The column of path buttons over the preview's top-left corner, its popups and the Edit Path
// window; nothing unless the shown emitter has a path and the preview shows the edited effect.
void DrawPathToolbar(const PathToolContext& context);
// The Edit Path window beside the toolbar: the selected node range and the tool sections.
void DrawEditPathPopup(const PathToolContext& context, vyr_emitter_path_s* path, ImVec2 position);
// One frame of the pulsing orange outline around min..max (grown by a margin), advancing the pulse's
// time by the frame's length; nothing once the pulse has run for kPathToolsPulseLength.
void HighlightPathTools(const PathToolContext& context, ImVec2 min, ImVec2 max);
// The node context menu "##path_node_context_menu" while it is open; forgets the node otherwise.
void DrawPathNodeContextMenu(const PathToolContext& context);
// The toolbar's "export_path_popup" and "import_path_popup" while they are open.
void DrawPathTextPopups(const PathToolContext& context, vyr_emitter_path_s* path);
// Pastes the copied nodes over the path's control points as one undo step.
void PastePathNodes(const PathToolContext& context, vyr_emitter_path_s* path);

// ---- Free drawing (path_free_draw.cpp) --------------------------------------------------------------
// Turns the preview camera to look straight at the free-draw plane through the path.
void SnapCameraToFreeDrawPlane(const PathToolContext& context, const vyr_emitter_path_s* path);
// One frame of free drawing from the mouse over the preview canvas.
void UpdatePathFreeDrawInteraction(const PathToolContext& context, vyr_emitter_path_s* path);
// The same from a ray already cast (origin, direction) and the buttons' state: appends a node where
// the ray meets the plane while the left button is held over the canvas, and completes the stroke
// when it ends.
void FreeDrawStep(const PathToolContext& context, vyr_emitter_path_s* path, bool hovered, bool left_down, bool right_down, vyr_vec3_t origin,
                  vyr_vec3_t direction);
// Ends a stroke: hands the door the path padded to 4 nodes, finished, and stores one undo snapshot.
void FinishFreeDrawStroke(const PathToolContext& context, vyr_emitter_path_s* path);

// ---- Path undo and redo (path_history.cpp) ----------------------------------------------------------
// Appends a snapshot of the path's control points to its slot's undo list (after any change),
// dropping the redo tail and, past kMaxPathSnapshots, the oldest snapshot.
void StorePathChange(const PathToolContext& context, const vyr_emitter_path_s* path);
// Steps the path one snapshot back; false when there is none.
bool UndoPath(const PathToolContext& context, vyr_emitter_path_s* path);
// Steps the path one snapshot forward; false when there is none.
bool RedoPath(const PathToolContext& context, vyr_emitter_path_s* path);

// ---- Path extension (path_extension.cpp) ------------------------------------------------------------
// Adds up to `extend_count` control points at the designer's end (`at_end`) or start of the path,
// continuing its end segment in steps of that segment's length (straight up or down in steps of 0.25
// from a lone point), never past 1,024 points; selects the old end node through the new ones and
// builds a built path again. Returns the points added (0 for a full or empty path or a count below 1).
int32_t ExtendPath(PathTools* tools, vyr_emitter_path_s* path, int32_t extend_count, bool at_end);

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
// Replaces the path's control points with the nodes of `text` and builds a built path again; on
// refusal keeps the path as it was and leaves the message in `error`.
bool ImportPathText(const std::string& text, vyr_emitter_path_s* path, std::string* error);
// Hands the door the nodes of the pasted import text as the path's control points; on refusal
// keeps the path as it was and leaves the message in `path_import_error`.
bool ImportPathFromJSON(const PathToolContext& context, vyr_emitter_path_s* path);

} // namespace vyr_editor
