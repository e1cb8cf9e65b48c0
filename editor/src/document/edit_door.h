// The edit door: the one way the editor's panes change the open library's effects. A pane says what
// it edited in an Edit (the descriptor, the new value, whether the edit is a live step of a drag or
// finished, and how its revision reads) and hands it to ApplyEdit, which writes the value (through
// the library's own property reader, or as the graph, path, hue, force or settings write names it),
// derives what follows from what it wrote (by the per-key table DeriveBitsOfKey and the write kinds:
// a graph's handles and two-node form, maximum lives, the GPU graph lookups, colour ramps, bucket
// keys, the emitters' states), records the revision of a finished edit, marks the library unsaved
// and queues a change event. The preview drains the queue once per interface frame (DrainEditQueue),
// refreshing or restarting its stage as each event says. Undo, redo and the History window move an
// effect through the same door.
//
// The library's own commands come through it too (ApplyLibraryEdit): adding, deleting, duplicating,
// moving or renaming an effect or emitter, a preset, a shape's import, rename or conversion, a
// library setting. The door waits for the preview stage before the command writes, records the
// command's revision, if it has one, marks the library unsaved and queues how the preview shows it.
// What only restarts the preview and changes nothing in the library queues a restart (QueueRestart)
// for the frame's end.
//
// A pane reaches the door through an EditContext: the document, the selection, the history and the
// queue, the graph tables, and the listeners through which the door tells the panes above it what
// follows (the preview stage waits, graphs close): never the whole editor.
//
// ---- One way to hand in each kind of edit ----------------------------------------------------------
// | kind of edit                                   | the call                 | Edit fields                                      |
// |------------------------------------------------|--------------------------|--------------------------------------------------|
// | a property: a row, checkbox, combo or drag     | ApplyEdit                | key, value (text); record Property               |
// | several properties as one revision             | ApplyEdit                | keys, values, key_count; record Properties (or   |
// |   (a vector, a pair of switches, Run on GPU)   |                          |   ChangedProperties: the lines the write changed)|
// | a graph's first node, nodes or setting         | ApplyEdit                | graph_write (more: graph_writes); record Graph   |
// | whole graphs copied in (the gradient bar)      | ApplyEdit                | graph_write Copies; record Color or Graphs       |
// | a path's points, offset or spacing             | ApplyEdit                | path_write; record Path or PathOffset            |
// | a hue and colour factor                        | ApplyEdit                | hue_write; record Color or EffectHue             |
// | an emitter's forces (a setting, add, delete,   | ApplyEdit                | force_write (with keys, values and graph_write   |
// |   move, mute, paste)                           |                          |   for a pasted noise force); record Forces       |
// | an effect's sprite-sheet or sprite-data fields | ApplyEdit                | settings_write; record None                      |
// | rows copied from one descriptor onto another   | ApplyEdit                | copy_write; record Copy                          |
// | a held widget, one entry a frame               | HandHeldEdit             | any of the above; the step follows the widget    |
// |                                                |   (interface/)           |   (live entries show nothing; the release does)  |
// | what follows alone (no write)                  | ApplyEdit                | derive bits, graph; record as it asks            |
// | undo, redo, a History jump                     | ApplyEdit                | kind Revision, revision                          |
// | a library command (tree, shapes, presets)      | ApplyLibraryEdit + write | derive and gpu bits named by the command         |
// | only a restart, only a GPU upload, a scene     | QueueRestart, QueueGpu,  | -                                                |
// |                                                |   QueueShow              |                                                  |
//
// ---- Writes the door leaves to a caller (ApplyLibraryEdit and ApplyEdit with a write) ---------------
// Commands that free, move or make many library records at once, each naming its derive and GPU bits,
// and a row whose revisions are being remade:
//   library/edit_commands.cpp       RestoreDeletedEffect, undo_delete: a descriptor taken out of the bin
//                                   undo_import, redo_import: descriptors to and from the bin, shapes taken out or put back
//   library/library_shape_files.cpp AdoptShapeFile: a shape merged into another, or its image replaced from a file
//   library/library_tree.cpp        DropGraphOnNode, DropGradientOnNode: a graph or gradient dropped on a tree node, with its revision
//                                   RenameTreeNode: a rename that moves paths, the path map and running memory
//   properties/color_layer_rows.cpp order_checkbox: the two exclusive draw orders, whose revisions the draw-order fix remakes
#pragma once

#include <stdint.h>

#include "vyrelight.h"

#include "document/document.h"
#include "document/edit_listeners.h"
#include "document/graph_tables.h"
#include "document/history.h"

namespace vyr_editor {

// Where an edit stands when a pane hands it in.
enum EditStep : uint32_t {
    EditStep_Live = 0, // a drag step of this frame, still held: applied and shown, not recorded
    EditStep_Done = 1, // finished (let go, clicked, chosen, a command): applied, shown and recorded
    EditStep_Shown = 2, // finished, and shown already by the live steps or the edit handed in before it: recorded, not shown again
};

// What an edit does to the document.
enum EditKind : uint32_t {
    EditKind_Value = 0,    // a value of `descriptor` written (or left by the widget bound to it) and recorded as `record` says
    EditKind_Revision = 1, // the root effect `descriptor` moved to revision `revision` of its history (undo, redo, History)
    EditKind_Library = 2,  // a library command's change, written by the command itself and recorded as `record` says
};

// How the preview shows an edit at the frame's end.
enum EditShow : uint32_t {
    EditShow_Tier = 0,    // the running effect follows by the edit's change tier (refreshed in place or restarted where it was)
    EditShow_Restart = 1, // the effect restarts, warmed up to `restart_ms` (0: from its start), whatever the tier
    EditShow_None = 2,    // the preview runs on as it is (the event's EditGpu bits, if any, still go to the GPU)
    EditShow_Select = 3,       // the selection as the frame leaves it is shown (the effect, or its emitter's line, or nothing)
    EditShow_PlayImport = 4,   // the Import Library window's selected effect (Selection::import_effect) plays
    EditShow_PlaySnapshot = 5, // the History window's previewed revision (History::history_snapshot) plays
    EditShow_Clear = 6,        // the stage runs nothing
};

// What of the open library the preview takes to the GPU again with an event, bit by bit.
enum EditGpu : uint32_t {
    EditGpu_ColorRamps = 1u << 0,   // the colour ramps
    EditGpu_Properties = 1u << 1,   // the particle properties
    EditGpu_GraphLookups = 1u << 2, // the graph lookups
    EditGpu_ShapeImages = 1u << 3,  // the shape images an import or conversion added, and the image rows that point at them
    EditGpu_RibbonPath = 1u << 4,   // the running ribbons' path
    EditGpu_All = EditGpu_ColorRamps | EditGpu_Properties | EditGpu_GraphLookups,
};

// The revision a finished value edit records, by the recorder that writes it.
enum EditRecord : uint32_t {
    EditRecord_None = 0,          // nothing: a value let go where it began, or an edit its own batch records
    EditRecord_Property = 1,      // the line of `key` (RecordPropertyChange)
    EditRecord_Graph = 2,         // the edited graph by `graph_change` (RecordGraphChange)
    EditRecord_GraphProperty = 3, // the setting `key` of `graph` (RecordGraphPropertyChange)
    EditRecord_Color = 4,         // the three colour-over-life graphs described by `text` (RecordColorChange)
    EditRecord_EffectHue = 5,     // the effect's `hue` and `color_factor` (RecordEffectHueChange)
    EditRecord_Forces = 6,        // the emitter's forces described by `text`, with its noise settings when `noise` (RecordForcesChange)
    EditRecord_Properties = 7,    // the lines of `keys` as one revision named `name`, its value shown as `value_override`
    EditRecord_Graphs = 8,        // the whole `graphs` as one revision described by `text`
    EditRecord_Batch = 9,         // the revision `batch` the pane filled (lines and description), committed to the root effect `batch_root`
    EditRecord_PathOffset = 10,   // the offset of `path`, one of the emitter's two paths (RecordPathOffsetChange)
    EditRecord_Path = 11,         // the control points of `path`, one of the emitter's two paths (RecordPathChange)
    EditRecord_PropertyThenGraphs = 12, // the line of `key` over `graphs` as `graphs_before` holds them, then the `graphs` as EditRecord_Graphs
    EditRecord_ChangedProperties = 13,  // as EditRecord_Properties, the lines of those `keys` whose text the edit changed (the first always)
    EditRecord_Copy = 14,               // the rows `copy_write` copied, as one revision of the root effect above `descriptor`
};

// ---- What the door writes and derives ----------------------------------------------------------
// A pane hands the door the new value; the door writes it (after the stage's thread is idle) and
// derives what follows from it (document/edit_derive.cpp), so no pane writes a record it edits.

// What an edit's graph write sets.
enum EditGraphWriteKind : uint32_t {
    EditGraphWrite_None = 0,
    EditGraphWrite_Node = 1,    // the node `index` of `graph` becomes `node`
    EditGraphWrite_Nodes = 2,   // `graph` takes the `count` nodes of `nodes`
    EditGraphWrite_Setting = 3, // the setting `key` of `graph` becomes `value` (the library's text of a graph setting line)
    EditGraphWrite_Copies = 4,  // each of the `count` graphs of `targets` takes the nodes and sampling settings of its copy in `sources`
};

// The graph value an edit hands the door.
struct EditGraphWrite {
    EditGraphWriteKind kind = EditGraphWrite_None;
    vyr_graph_s* graph = nullptr;
    uint32_t index = 0;                        // EditGraphWrite_Node
    vyr_attribute_node_s node = {};            // EditGraphWrite_Node
    const vyr_attribute_node_s* nodes = nullptr; // EditGraphWrite_Nodes
    uint32_t count = 0;                        // EditGraphWrite_Nodes, EditGraphWrite_Copies
    const char* key = nullptr;                 // EditGraphWrite_Setting
    const char* value = nullptr;               // EditGraphWrite_Setting
    vyr_graph_s* const* targets = nullptr;     // EditGraphWrite_Copies: the library's graphs, with `count`
    const vyr_graph_s* const* sources = nullptr; // EditGraphWrite_Copies: the copies the pane edited, one a target
    bool adjacent_curves = false;              // EditGraphWrite_Node: the automatic handles beside the node placed again (a graph a colour ramp bakes)
    bool clamp = false;                        // EditGraphWrite_Copies: the copied nodes brought into each target's range (a paste)
};

// The path value an edit hands the door: the points, the offset, or both.
struct EditPathWrite {
    vyr_emitter_path_s* path = nullptr;
    const vyr_vec3_t* points = nullptr;       // with `count`: the path's control points become these (its nodes built again); null: kept
    uint32_t count = 0;
    const vyr_vec3_t* offset = nullptr;       // the path's offset becomes this; null: kept
    const uint32_t* node_count = nullptr;     // the path's node-count setting (editor_node_count) becomes this; null: kept
    bool unbuilt = false;                     // the nodes are not built from the points (fewer than 4: no curve runs through them)
    bool spaced = false;                      // the points are then spaced evenly from `space_first` to `space_last` (-1, -1: the whole path)
    int32_t space_first = -1;
    int32_t space_last = -1;
};

// What an edit's force write does to the forces of the edit's emitter (`descriptor`).
enum EditForceWriteKind : uint32_t {
    EditForceWrite_None = 0,
    EditForceWrite_Set = 1,    // the force `index` takes the settings of `force` (it keeps its own wave list)
    EditForceWrite_Add = 2,    // a force of the type of `force` is added after the others, with its defaults
    EditForceWrite_Paste = 3,  // as Set (or as Add and Set when `index` is VYR_NONE); with `wave`, the force's wave graph takes its nodes, clamped
    EditForceWrite_Delete = 4, // the force `index` goes, with its wave list
    EditForceWrite_Move = 5,   // the force `index` moves to the place `to`
};

// The force value an edit hands the door. The wave graph a write leaves is derived as the edit's graph is.
struct EditForceWrite {
    EditForceWriteKind kind = EditForceWrite_None;
    uint32_t index = VYR_NONE;
    uint32_t to = 0;                    // EditForceWrite_Move
    vyr_force_s force = {};             // EditForceWrite_Set, EditForceWrite_Paste: the settings; EditForceWrite_Add: the type
    const vyr_graph_s* wave = nullptr;  // EditForceWrite_Paste: the nodes of the pasted force's wave graph; null: kept
};

// The export settings an edit hands the door: an effect's sprite-sheet and sprite-data records
// (no revision records them; the library is marked unsaved and keeps them when saved).
struct EditSettingsWrite {
    vyr_effect_descriptor_s* effect = nullptr;
    const vyr_sprite_sheet_settings_s* sheet = nullptr;      // the effect's sprite-sheet settings become these; null: kept
    const vyr_sprite_data_settings_s* sprite_data = nullptr; // its sprite-data settings become these; null: kept
};

// One row's part of a copy from one descriptor onto another (the Properties panel's dragged groups).
enum EditCopyItemKind : uint32_t {
    EditCopy_Key = 0,          // the value of `key`, as the library's text
    EditCopy_Graph = 1,        // the graph of type `graph_type`, whole
    EditCopy_Colors = 2,       // the colour copies the hue rows start from, taken again from the copied colours
    EditCopy_Shape = 3,        // the particle shape: its key (the door links the target to it) and the count that travels with it
    EditCopy_Path = 4,         // the path: its settings and points (the target takes a path when it has none)
    EditCopy_MorphPath = 5,    // the second path of a morphing ribbon, or the morph switch turned off when the source has none
    EditCopy_PathEmission = 6, // a particle emitter target becomes a Path emitter
};

struct EditCopyItem {
    EditCopyItemKind kind = EditCopy_Key;
    const char* key = nullptr;          // EditCopy_Key
    uint32_t graph_type = vyr_graph_none; // EditCopy_Graph
};

// The copy an edit hands the door: each item from `source` onto the edit's `descriptor`, in order.
// The door derives what the copied keys and graphs imply; EditRecord_Copy records every value written.
struct EditCopyWrite {
    vyr_effect_descriptor_s* source = nullptr;
    const EditCopyItem* items = nullptr;
    uint32_t count = 0;
    const char* description = ""; // the revision's description after the target's name prefix
};

// The hue an edit hands the door: an effect's (its emitters' and ribbons' colours re-tinted) or one
// emitter's hue and colour factor; the door re-tints from the colour copies, never from the last tint.
struct EditHueWrite {
    vyr_effect_descriptor_s* descriptor = nullptr;
    float hue = 0.0f;          // degrees
    float color_factor = 1.0f;
};

// What the door derives after a write, beside the per-key table, as a command names it.
enum EditDerive : uint32_t {
    EditDerive_ColorRamps = 1u << 0,   // the library's colour ramps plotted again
    EditDerive_ShapeRefs = 1u << 1,    // every emitter linked to its shape again, and to its shape's image
    EditDerive_EffectPaths = 1u << 2,  // every descriptor's path in the library's tree
    EditDerive_AllNodes = 1u << 3,     // every registered library's compute nodes
    EditDerive_TreeLerp = 1u << 4,     // the two-node forms of the descriptor's graphs and its children's
    EditDerive_ColorGraphs = 1u << 5,  // the colour graphs of the descriptor's effect's emitters
    EditDerive_GpuRows = 1u << 6,      // the GPU rows of the descriptor (an emitter's, or an effect's emitters')
    EditDerive_SourceFlags = 1u << 7,  // the spawn-source marks of the descriptor's effect's emitters
    EditDerive_RibbonBucket = 1u << 8, // the ribbon's bucket key from its segment count and shader
    EditDerive_EmitterLives = 1u << 9, // the descriptor's maximum life (a particle emitter's) and compute nodes
    EditDerive_ColorList = 1u << 10,    // the descriptor's own colour list plotted again (a new ramp row restarts the preview)
    EditDerive_ComputeNodes = 1u << 11, // the descriptor's compute nodes (the graphs the GPU particles read; a graph copied onto it)
    EditDerive_GraphLerp = 1u << 12,    // the written graphs' sampled-value caches (the edit's `graph` without a graph write)
    EditDerive_GraphOscillator = 1u << 13, // the written graphs' oscillator caches (the same graphs)
    EditDerive_ImageIndex = 1u << 14,   // the descriptor's index into its shape's image
    EditDerive_ShapeLink = 1u << 24,    // the descriptor linked to the shape its image hash names (the default shape when that is gone), and its image index
    EditDerive_EmitterStates = 1u << 15, // the emitter states of the selected effect (what spawns from or with what)
    EditDerive_ColorListByTier = 1u << 16, // the same as ColorList, the preview following by the edit's tier (the colour interpolation mode)
    EditDerive_TrajectoryPreset = 1u << 17, // the velocity graph read as the position along the path while the path is the trajectory
    EditDerive_GpuRules = 1u << 18,      // what running on the GPU rules out of the emitter, cleared (the write of its switch)
    EditDerive_MorphPath = 1u << 19,     // a morphing ribbon without a second path given one, a copy of its path
    EditDerive_PlacedNodes = 1u << 20,   // the compute nodes of the descriptor's subtree, just placed (every other emitter's rows stay)
};

// How often the door did each part of its work (a released drag enters once, waits once, marks once).
struct EditDoorCounts {
    uint64_t door_entries = 0; // edits handed in (ApplyEdit, ApplyLibraryEdit)
    uint64_t stage_waits = 0;  // waits for the preview stage's thread
    uint64_t marks = 0;        // the library marked unsaved
    uint32_t inside = 0;       // door entries under way: the stage, waited for at their start, is idle until they end
};

// One edit as a pane hands it to the door. Zeroed fields mean "none"; a pane fills what it edited.
struct Edit {
    EditKind kind = EditKind_Value;
    EditStep step = EditStep_Done;
    vyr_effect_descriptor_s* descriptor = nullptr; // the descriptor the edit changes
    vyr_change_tier tier = vyr_change_tier_refresh; // how the running preview follows the edit
    vyr_graph_s* graph = nullptr;      // the edited graph, whose derived values the door updates; null for none
    const char* key = nullptr;         // the property key the edit writes or records
    const char* value = nullptr;       // the key's new value as the library's text; null when the widget bound to it wrote it
    EditRecord record = EditRecord_None;
    const char* name = "";             // the History window's name of the value; the key when empty
    const char* value_override = "";   // shown instead of the value text when not empty
    uint32_t path_selector = VYR_NONE; // which path a property line belongs to; VYR_NONE takes the path the tools edit
    GraphChange graph_change = {};     // EditRecord_Graph: what was done to the graph (a graph written by node: its node as the door left it)
    const char* text = "";             // EditRecord_Color, EditRecord_Forces: the revision's description
    bool refresh_color_copies = false; // EditRecord_Color: replay takes new colour copies after it
    bool noise = false;                // EditRecord_Forces: the noise settings go with the forces
    float hue = 0.0f;                  // EditRecord_EffectHue: degrees
    float color_factor = 1.0f;         // EditRecord_EffectHue
    uint32_t revision = 0;             // EditKind_Revision: the revision the effect moves to
    const char* const* keys = nullptr; // several keys: written with `values`, recorded by EditRecord_Properties and EditRecord_ChangedProperties
    uint32_t key_count = 0;
    vyr_graph_s* const* graphs = nullptr; // further graphs the edit changed, derived as `graph` is; EditRecord_Graphs: the revision's graphs
    uint32_t graph_count = 0;
    const char* const* values = nullptr; // with `keys`: their new values as the library's text, one each, written by the door (a null one is not written)
    EditShow show = EditShow_Tier;     // how the preview shows the edit
    float restart_ms = 0.0f;           // EditShow_Restart: the time the restarted effect is brought to
    vyr_effect_change_t* batch = nullptr;            // EditRecord_Batch: the revision to commit
    vyr_effect_descriptor_s* batch_root = nullptr;   // EditRecord_Batch: the root effect it is committed to
    const vyr_emitter_path_s* path = nullptr;        // EditRecord_PathOffset, EditRecord_Path: the edited path
    EditGraphWrite graph_write = {};  // the graph nodes or setting the door writes (kind EditGraphWrite_None: none)
    EditPathWrite path_write = {};    // the path points or offset the door writes (null path: none)
    EditHueWrite hue_write = {};      // the hue and colour factor the door writes and re-tints by (null descriptor: none)
    const EditGraphWrite* graph_writes = nullptr; // further graph writes after `graph_write` (the components of an emission area)
    uint32_t graph_write_count = 0;
    EditForceWrite force_write = {};  // the forces the door writes (kind EditForceWrite_None: none)
    EditSettingsWrite settings_write = {}; // the export settings the door writes (null effect: none)
    EditCopyWrite copy_write = {};    // the rows the door copies onto `descriptor` (null source: none)
    uint32_t derive = 0;              // EditDerive_* bits: what the door derives after the write, beside the keys' own table
    const GraphChange* graph_changes = nullptr; // EditRecord_Graph: with a count, each a revision of its own instead of `graph_change`
    uint32_t graph_change_count = 0;
    vyr_effect_descriptor_s* const* descriptors = nullptr; // further descriptors `derive`'s per-descriptor bits are derived for (an import's redo)
    uint32_t descriptor_count = 0;
    const vyr_graph_s* const* graphs_before = nullptr; // EditRecord_PropertyThenGraphs: `graphs` before the edit, one each

    // ---- The preview's and its stage's part
    uint32_t gpu = 0;        // EditGpu bits the preview takes to the GPU again with the event
    bool structural = false; // the write frees or moves library records: the stage lets go of the library first
};

// What the door did with an edit.
struct EditResult {
    bool applied;  // the edit reached the document (a revision move: the effect has that revision)
    bool recorded; // a new revision was added to the effect's history
};

// What the preview must do about a graph that an edit changed, by the graph's kind.
enum EditGraphKind : uint32_t {
    EditGraph_None = 0,       // no graph, or one nothing else derives from
    EditGraph_GlobalLife = 1, // the effect's global life: every emitter's maximum life
    EditGraph_Life = 2,       // an emitter's base or variation life: its maximum life
    EditGraph_TwoNode = 3,    // a graph sampled in two-node form over life, length or as a factor
    EditGraph_FactorLife = 4, // the life factor: a two-node graph that also sets the maximum life
};

// One change event: what the preview shows of an edit. It names no descriptor: the preview follows
// the selection as the frame leaves it, and an edit's descriptor may be gone by then (a delete).
struct EditEvent {
    vyr_change_tier tier;           // how the running preview follows, with EditShow_Tier
    uint32_t graph_kind;            // an EditGraphKind
    EditShow show = EditShow_Tier;  // follow by the tier, restart, or leave the preview as it is
    uint32_t other_graph_kinds = 0; // the EditGraphKinds of the edit's further graphs, bit (1 << kind) each
    float restart_ms = 0.0f;        // EditShow_Restart: the time the restarted effect is brought to
    uint32_t gpu = 0;               // EditGpu bits
    bool new_effect = false;        // EditShow_Select: another effect than the one shown before was selected
};

// The change events of the edits of one interface frame, oldest first.
struct EditQueue {
    vyr_vector_t<EditEvent> events = {};
    EditDoorCounts counts = {}; // how often the door was entered, waited for the stage and marked the library
};

// What a pane reaches the door with: the document, the selection, the history and the queue, the
// graph tables recorders and replay find graphs by, and the listeners the door tells what follows.
// The composition root makes it (app/composition.h, EditContextOf); the panes' contexts hold one each.
struct EditContext {
    Document* document;
    Selection* selection;
    History* history;
    EditQueue* queue;
    const GraphTables* tables;       // the graph-type tables, the change tiers, the graph names
    const EditListeners* listeners;  // the preview stage, the curve editor's graphs, the path gizmo (never null)
};

// The EditDerive bits the per-key table names for `key` (0 for none or null).
uint32_t DeriveBitsOfKey(const char* key);
// The EditGpu bits the per-key table names for `key`: a path key ("path_...") takes the running ribbons' path.
uint32_t GpuBitsOfKey(const char* key);
// The EditGpu bits the preview takes to the GPU with `edit`: its own `gpu`, those its keys (`key`,
// `keys` and the copied ones) name and those of the GPU rows its derive bits write, so no caller names them by hand.
uint32_t EditGpuBits(const Edit& edit);

// What the door's write of an edit left, for the rest of its entry.
struct EditWritten {
    bool wrote = false;            // the edit named a value and the door wrote it
    vyr_graph_s* wave = nullptr;   // the wave graph a pasted force took, derived as the edit's graphs are
    uint32_t made_path = VYR_NONE; // the path slot a Path emitter without a path was given (its revision gives it back on redo)
};

// Writes what `edit` hands the door: its keys' text (a path key on the path its selector names, that
// path built again), its graph, path, force, settings and copy writes.
EditWritten WriteEditValue(const EditContext& context, const Edit& edit);
// Whether the edit's force write can be carried out (an index in the list, room for a new force).
bool ForceWriteApplies(const Edit& edit);
// Records the revision of a copy write (EditRecord_Copy): every value it wrote, in its order; true when added.
bool RecordEditCopy(const EditContext& context, const Edit& edit);
// A second path for a morphing ribbon: a copy of its path, built; its slot, or VYR_NONE.
uint32_t CreateRibbonMorphPath(vyr_effect_descriptor_s* ribbon);

// Derives what follows from a write: the colours re-tinted by its hue, its key's table bits and `edit.derive`; true when a colour ramp
// took a new row (the previewed effect restarts).
bool DeriveEditValue(const EditContext& context, const Edit& edit);
// Derives what the EditDerive bits `derive` name for `descriptor` (null: the open library's); true when a colour ramp took a new row.
bool DeriveEditBits(const EditContext& context, vyr_effect_descriptor_s* descriptor, uint32_t derive);
// Derives what a library command's `edit.derive` names: for `edit.descriptor` (the library-wide bits once) and its further `descriptors`.
void DeriveLibraryEditBits(const EditContext& context, const Edit& edit);
// ---- end of what the door writes and derives ---------------------------------------------------

// The door: applies one edit (see the top of this file); what it did.
EditResult ApplyEdit(const EditContext& context, const Edit& edit);

// ApplyEdit and ApplyLibraryEdit for a caller that waited for the preview stage itself (WaitForEditStage)
// before writing: the door does not wait again.
EditResult ApplyEditAfterWait(const EditContext& context, const Edit& edit);
EditResult ApplyLibraryEditAfterWait(const EditContext& context, const Edit& edit);

// Waits until the preview stage's update thread is idle, before a write of what it reads.
void WaitForEditStage(const EditContext& context);

// ---- Events of the preview's own (the selection, the Import Library and History windows) ---------------
// Queues `show` (Select, PlayImport, PlaySnapshot, Clear) for the frame's end, with `new_effect` for a
// Select that chose another effect; it changes nothing in the library.
void QueueShow(const EditContext& context, EditShow show, bool new_effect = false);
// The stage runs nothing of the library any more, before a write that frees or moves its records.
void LetGoOfEditStage(const EditContext& context);

// The door for a value edit whose write the pane makes: it waits for the preview stage, whose update
// thread reads the records the write changes, then calls `write`, which returns false when it changed
// nothing (then nothing is handed in), and hands `edit` in (ApplyEdit). The door reads `edit` after
// the write, so the write may fill what only it knows (a description, the graphs it changed).
template <typename Write>
EditResult ApplyEdit(const EditContext& context, const Edit& edit, Write&& write) {
    WaitForEditStage(context);
    context.queue->counts.inside++; // what the write calls waits for nothing more
    const bool wrote = write();
    context.queue->counts.inside--;
    if (!wrote) return EditResult{false, false};
    return ApplyEditAfterWait(context, edit);
}

// A library command's edit, shown as `show` (brought to `restart_ms` by a restart): it records nothing
// until the caller fills `record` and what that recorder reads.
Edit LibraryEdit(EditShow show, float restart_ms = 0.0f);

// A library command's edit recorded as the revision of `key` of `descriptor` (RecordPropertyChange),
// named `name`, its value shown as `value_override`.
Edit LibraryPropertyEdit(vyr_effect_descriptor_s* descriptor, const char* key, const char* name, const char* value_override, EditShow show);

// Hands a library command's change, written already, to the door: what `edit.derive` names is
// derived, the revision `edit.record` asks for is recorded, the library marked unsaved and the change
// event queued (none for EditStep_Shown or EditShow_None, unless `edit.gpu` has bits for the GPU).
EditResult ApplyLibraryEdit(const EditContext& context, const Edit& edit);

// The same for a change the door lets the command write: it waits for the preview stage, whose
// update thread reads the library's records (or, for a `structural` edit, the stage lets go of the
// library), then calls `write`, which returns false when it changed nothing (then nothing is
// recorded, marked or queued).
template <typename Write>
EditResult ApplyLibraryEdit(const EditContext& context, const Edit& edit, Write&& write) {
    if (edit.structural) LetGoOfEditStage(context);
    else WaitForEditStage(context);
    context.queue->counts.inside++; // what the write calls waits for nothing more
    const bool wrote = write();
    context.queue->counts.inside--;
    if (!wrote) return EditResult{false, false};
    return ApplyLibraryEditAfterWait(context, edit);
}

// Queues a restart of the previewed effect, brought to `time_ms` (0: from its start), for the frame's
// end; it changes nothing in the library, so nothing is recorded or marked unsaved.
void QueueRestart(const EditContext& context, float time_ms = 0.0f);

// Queues the EditGpu bits `gpu` for the frame's end, for a change that enters no door (nothing is
// recorded or marked unsaved: a record a widget writes itself while it is held): the preview takes that part of the open library to the GPU again.
void QueueGpu(const EditContext& context, uint32_t gpu);

// `descriptor` leaves its place in the tree (a move or a rename inside the door's write): the preview
// stage frees the pooled particle memory of its running copies (the whole effect's lists when `effect`).
void FreeRunningMemory(const EditContext& context, vyr_effect_descriptor_s* descriptor, bool effect);

// The kind of an edited graph, for the preview.
uint32_t EditGraphKindOf(const vyr_graph_s* graph);

// Brings up to date what derives from an edited graph in the document: its first node set again
// (clamped, with its handles, and the curves beside it), its two-node form, the edited emitter's (or,
// for the global life, every emitter's) maximum life and GPU graph lookups; its EditGraphKind.
uint32_t DeriveGraphEdit(const EditContext& context, vyr_graph_s* graph);

// Reads the velocity-over-life graph of an emitter as its position along the path while it uses
// its path as a trajectory (its nodes brought into that range), else as velocity.
void ApplyTrajectoryVelocityPreset(vyr_effect_descriptor_s* emitter);

// Gives back the queue's storage.
void ReleaseEditQueue(EditQueue* queue);

} // namespace vyr_editor
