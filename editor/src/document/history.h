// The revision history: the editor's record of each descriptor of the open library with its undo
// history and base snapshot, the effect state hash, the commits, what is selected for editing, the
// change batches and recorders that write an edit as a revision, undo and redo by replay over the
// base snapshot, and the emitter clipboard. Edits to the document go through this subsystem, so undo
// has one door; what follows above it (the preview, the open graph) is told through the door's listeners.
//
// Descriptors are borrowed everywhere here: a descriptor that a commit, a delete or a library swap
// frees is first handed to ForgetDescriptors, which clears every editor reference to it and (through
// the listeners) stops the preview stage from running it, so no pointer of the editor outlives its descriptor.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

#include "document/post_processing_settings.h"
#include "document/undo_order.h"

namespace vyr_editor {

struct Document;
struct EditContext;
struct History;
struct GraphTables;
struct Selection;

// How a revision's lines are replayed.
enum vyr_change_kind : uint32_t {
    vyr_change_property_lines = 0, // key=value lines applied to the descriptor
    vyr_change_graph_nodes = 1,    // node lines; the named graphs are emptied first
    vyr_change_graph_settings = 2, // graph-settings lines
    vyr_change_path_points = 3,    // the path's control points replaced
    vyr_change_effect_hue = 4,     // hue and colour factor applied to the effect's colours
    vyr_change_child_order = 5,    // the parent's children reordered
    vyr_change_dropped_copy = 6,   // key=value and node lines with both paths' points
    vyr_change_forces = 7,         // the emitter's forces rebuilt from force lines
};

// Which path a revision's lines and points belong to.
enum vyr_change_path_selector : uint32_t {
    vyr_change_path_emitter = 0,
    vyr_change_path_second = 1,
    vyr_change_path_both = 2,
};

// One revision of an effect: the lines that bring the effect from the previous revision to this one,
// and the effect's state hash after it. Zeroed before it is filled; the colour factor defaults to 1.
struct vyr_effect_change_t {
    int32_t graph_index = -1;                 // the one graph a graph revision rewrites; -1 for none
    uint32_t graph_type = vyr_graph_none;     // its type
    vyr_effect_descriptor_s* descriptor = nullptr; // the descriptor the revision changes
    vyr_stream_s lines = {};                  // text lines in the library's own forms (owned)
    uint32_t kind = vyr_change_property_lines; // a vyr_change_kind
    vyr_vector_t<vyr_vec3_t> path_points = {};        // the emitter path's control points after the change (owned)
    vyr_vector_t<vyr_vec3_t> second_path_points = {}; // the second path's (owned)
    uint32_t path_selector = vyr_change_path_emitter; // a vyr_change_path_selector
    uint32_t made_path = VYR_NONE;            // a path slot the change gave its descriptor, given back by redo
    vyr_vector_t<vyr_effect_descriptor_s*> child_order = {}; // the parent's children in their new order (owned)
    uint32_t revision_index = 0;              // position in the effect's revisions
    vyr_str_t<512> description;               // what the History window shows
    float hue = 0.0f;                         // degrees, after the change
    float color_factor = 1.0f;                // after the change
    uint64_t state_hash = 0;                  // of the effect after the change
    uint8_t current = 0;                      // 1 on the one revision the effect's state equals
    uint8_t relink_shape = 0;                 // replay re-links the particle shape after the lines
    uint8_t gpu_rules = 0;                    // replay applies what running on the GPU rules after the lines (a "run_on_gpu" line: its effect's user spawn locations)
    uint8_t refresh_color_copies = 0;         // replay refreshes the record's colour graph copies
    uint8_t sets_hue = 0;                     // replay gives the descriptor's record this hue and colour factor (the hue row's)
};

// One node of an effect's base snapshot: a descriptor's settings at revision 0, with private copies of
// its graph lists, paths and property records in slots of the library's own arrays.
struct vyr_base_effect_state_t {
    vyr_effect_descriptor_s* descriptor;
    uint32_t type;
    vyr_common_state_properties_s common; // slot indexes are the snapshot's own copies (VYR_NONE for none)
    vyr_str_t<64> name;
    uint32_t ribbon_flags;
    uint32_t effect_flags;
    float warmup_time;
    float noise_base_offset_range;
    uint32_t sort_passes;
    float emitter_handle[3];
    vyr_vector_t<vyr_base_effect_state_t> children; // one per child descriptor (owned)
};

// What a descriptor's editor record and own path slots held at a kept snapshot's revision.
struct KeptRecord {
    vyr_effect_descriptor_s* descriptor;
    uint32_t path;                   // the descriptor's own path slots then (VYR_NONE for none)
    uint32_t second_path;
    float hue;                       // the record's hue and colour factor then
    float color_factor;
    vyr_graph_s color_copies[3];     // the record's colour copies then (owned)
};

// A root effect's state at one revision, kept as the revision was committed, so that undo, redo and a
// History jump replay from the nearest kept state at or below their target rather than from revision 0.
struct KeptSnapshot {
    uint32_t revision;                    // the revision whose state it holds
    uint64_t bytes;                       // what it holds, counted for the bound on all kept snapshots
    vyr_base_effect_state_t state;        // the effect's tree then, its slots private copies in the library's arrays
    vyr_vector_t<KeptRecord> records;     // one per descriptor of the tree then (owned)
};

constexpr uint32_t kKeptSnapshotInterval = 64;         // revisions between an effect's kept snapshots to begin with
constexpr uint32_t kMaxKeptSnapshots = 128;             // an effect's kept snapshots at most: past it, the interval doubles
constexpr uint64_t kKeptSnapshotBytes = 64ull << 20;    // all effects' kept snapshots together hold at most this

// Per-descriptor settings that the preview, sprite and path panels keep in the record.
struct EmitterPanelSettings {
    uint32_t path_change_counter[2];  // per path slot: advanced by the path tools
    uint32_t path_commit_counter[2];  // the counter's value at the last path commit
    uint8_t preview_playback;         // the effect's preview playback choice
};

// One path slot's own undo list: copies of the path's control points, nothing else of the path.
struct PathSnapshots {
    vyr_vector_t<vyr_vector_t<vyr_vec3_t>> snapshots; // oldest first (owned, with their node buffers)
    int32_t position;                                 // the snapshot the path's control points equal
    int32_t committed;                                // the position last recorded in the effect's history; -1 none
};

// The editor's record of one descriptor of the open library.
struct EmitterData {
    vyr_base_effect_state_t base_snapshot;        // the effect's state at revision 0 (root effects only)
    EmitterPanelSettings panel_settings;
    uint8_t open;                                 // the tree node is open
    uint8_t last_root;                            // the last of the library's roots
    uint8_t open_request;                         // the tree opens the node on its next frame
    uint8_t close_request;                        // the tree closes the node on its next frame
    uint8_t filtered_out;                         // the library filter hides the node
    uint8_t quiet_close;                          // the served close request counts as no click
    uint8_t notes_shown;                          // the descriptor has author notes to show
    uint8_t notes_editing;                        // the Author Notes window edits them
    uint8_t insights_stale;                       // the insights report must be rebuilt
    vyr_vector_t<vyr_effect_change_t> revisions;  // a root effect's history, revision 0 first (owned)
    vyr_vector_t<KeptSnapshot> kept_snapshots;    // a root effect's kept snapshots, oldest first (owned, with their library slots)
    uint32_t kept_interval;                       // revisions at least between two of them; 0 before the first
    uint8_t state_off_history;                    // its state is not what a replay of its history gives (the history was
                                                  // deleted): no snapshot is kept until a move to a revision makes it so
    vyr_vector_t<uint32_t> made_path_revisions;   // the revisions below made_paths_scanned that made a path (owned)
    uint32_t made_paths_scanned;                  // revisions looked at for made paths so far
    vyr_stream_s author_notes;                    // Markdown (owned)
    vyr_stream_s insights_report;                 // Markdown (owned)
    uint64_t insights_hash;                       // the restriction hash the report was built for
    uint8_t insights_raw_view;                    // the Insights window shows the report's Markdown text
    float row_rect[4];                            // the tree row: min x, min y, max x, max y
    vyr_effect_descriptor_s* root;                // its root effect (itself for a root effect or folder)
    vyr_effect_descriptor_s* parent;              // the descriptor directly containing it; null at the root
    int32_t current_revision;                     // the revision the effect's state equals; -1 before the first commit
    uint64_t edited_at;                           // a root item's: the document's edit count at the last edit of it or below it
    uint32_t saved_version;                       // the descriptor's version at the last save or load
    uint64_t saved_state_hash;                    // the state hash of the revision current at the last save
    uint8_t saved_revision_known;                 // saved_state_hash is set: the effect was saved in this session
    uint32_t recent_graph_type;                   // the graph type last opened for it
    float spin_display_values[6];                 // degrees shown by the base and variation spin rows
    float hue;                                    // degrees last applied
    float color_factor;                           // colour scale last applied with the hue
    float properties_scroll[2];                   // the Properties panel's scroll for it
    vyr_graph_s color_copies[3];                  // red, green, blue colour graphs before any hue change (owned)
    vyr_post_processing_t preview_post_processing; // bloom and tone mapping of the preview and the sprite-data view
    vyr_post_processing_t sheet_post_processing;   // those of the sprite-sheet view
    PathSnapshots path_history[2];                // the path tools' undo lists of the first and second path
    uint8_t edit_path_window_open;                // the Edit Path window is shown for it
    uint8_t path_generator_preview;               // a path generator section shows its preview
    uint8_t path_transform_open;                  // the Edit Path window's Transform section is open
};

// The emitter whose properties were copied.
struct EmitterPropertiesClipboard {
    vyr_effect_descriptor_s* emitter;
    uint64_t key;
    uint32_t kind;
};

// The one drop batch: the copies of one accepted drop in the library tree written as one revision.
struct DropBatch {
    vyr_effect_change_t change;  // kind 6, filled while open
    bool open = false;
    bool paths_changed = false;  // a copied group changed the target's paths
};

struct History {
    vyr_storage_map_t<EmitterData> emitter_data = {};     // by the descriptor's user-data key
    uint64_t next_user_data_key = 1;                      // never reset: 0 means "not prepared", and no key is reused
    vyr_vector_t<vyr_effect_descriptor_s*> bin = {};      // deleted roots, hidden so that undo can show them again
    UndoOrder order;                                      // every undoable step in the order it was made (Ctrl+Z)
    vyr_effect_descriptor_s* history_snapshot = nullptr;  // the edited effect at the revision the History tab previews
    vyr_str_t<512> history_snapshot_name;                 // what the status bar names it while it plays
    EmitterPropertiesClipboard emitter_properties_clipboard = {};
    DropBatch drop;                                       // open only while the tree copies one drop
    vyr_str_t<256> drag_start_value;                      // the dragged property's value text when its drag began
    vyr_str_t<256> library_tab_label;                     // the library window's tab: its name and "###effect_library_tab"
    uint64_t tree_changes = 0;                            // counts MakeDirty, new records and the tree rows' requests: the same count, no change since
    uint32_t kept_snapshot_interval = kKeptSnapshotInterval; // the interval an effect's kept snapshots start with
    uint64_t kept_snapshot_budget = kKeptSnapshotBytes;   // what every effect's kept snapshots may hold together
    uint64_t kept_snapshot_bytes = 0;                     // what every effect's kept snapshots hold together
    vyr_vector_t<uint64_t> kept_snapshot_owners = {};     // keys of the root effects that hold kept snapshots
};

// Which emitter path the path tools edit (Selection::path_mode).
enum vyr_editor_path_mode : int32_t {
    vyr_editor_path_mode_none = 0,
    vyr_editor_path_mode_emitter = 1,
    vyr_editor_path_mode_ribbon = 2,
};

constexpr int32_t kNoPathNode = -1;  // no path node

// What is selected for editing. Every pointer is borrowed from the open library; ForgetDescriptors
// clears the ones whose descriptor is freed.
struct Selection {
    vyr_effect_descriptor_s* edited_effect = nullptr;
    vyr_effect_descriptor_s* edited_emitter = nullptr;   // a particle emitter of the edited effect
    vyr_effect_descriptor_s* edited_ribbon = nullptr;    // a ribbon emitter; never set together with edited_emitter
    vyr_effect_descriptor_s* selected_tree_node = nullptr;
    vyr_effect_descriptor_s* import_effect = nullptr;    // the effect selected in the Import Library window
    EmitterData* edited_emitter_data = nullptr;          // the record of the edited emitter or ribbon
    uint32_t current_path[2] = {VYR_NONE, VYR_NONE};     // path and second path the path tools edit
    int32_t path_mode = vyr_editor_path_mode_none;       // a vyr_editor_path_mode: which of them is edited in the preview
    int32_t path_node = kNoPathNode;                     // the path node selected in the preview
    uint32_t camera_settings_index = 0;                  // the last selected effect's preview camera
    vyr_str_t<512> edited_effect_name;
    vyr_str_t<64> node_name_text;                        // the selected emitter's name, for the rename box
    float preview_effect_lifetime = 0.0f;                // ms at the fixed update step; 0 when it never ends
    uint64_t preview_spawn_location = VYR_INVALID_SPAWN_LOCATION_HANDLE; // the preview effect's user spawn location
    uint32_t preview_spawn_effect = VYR_INVALID_EFFECT_HANDLE;           // the effect handle it was made for
};

// ---- Records of the descriptors (user_data.cpp) -------------------------------------------------------
// The record under `key`; null when no record has that key.
EmitterData* GetEmitterData(History* history, uint64_t key);
// The record of a descriptor; null when it has none.
EmitterData* GetEmitterData(History* history, const vyr_effect_descriptor_s* descriptor);
// The record of the descriptor's root effect; null when either has none.
EmitterData* GetRootEmitterData(History* history, const vyr_effect_descriptor_s* descriptor);
// Gives a descriptor without a key its record and a new key; nothing for one that has a key.
void PrepareUserData(History* history, vyr_effect_descriptor_s* descriptor, bool set_name);
// Asks the library tree to open (or close) the record's row at its next frame; null asks nothing.
void RequestTreeRow(History* history, EmitterData* data, bool open);
// Takes new colour copies of every emitter and ribbon emitter of the tree and sets their hue to 0
// (after colour graphs were edited directly, and on undo and redo).
void UpdateDataColors(History* history, vyr_effect_descriptor_s* descriptor);
// After colours set anew (a gradient edit, the curve editor on a colour graph, a dropped colour
// group): the hue rows start again from them, the tree's new colour copies with hue 0 and its root
// effect's hue offset 0. The door does it when it records such an edit, and replay after its revision.
void RestartColorCopies(History* history, vyr_effect_descriptor_s* descriptor);
// Prepares every descendant of `descriptor` and links it to `root` and to its direct parent.
void ReIndexRootEmitter(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root);
// The same as ReIndexRootEmitter.
void ReIndexRootEffect(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root);
// Prepares every descriptor of the library and sets every root and parent link.
void ReIndexRootParent(History* history, vyr_library_s* library);
// ReIndexRootParent for the one item (a root, or an item of a folder) holding `descriptor` and all
// below it: what a command that placed, moved or hid that descriptor alone calls.
void ReIndexTreeItem(History* history, vyr_effect_descriptor_s* descriptor);
// Frees what every record owns and empties the map (its memory and the key counter are kept).
void FreeAllUserData(History* history);
// Moves a deleted descriptor to the bin and hides it.
void MoveEffectToBin(History* history, vyr_effect_descriptor_s* descriptor);
// Clears every editor reference to `descriptor` and its subtree before they are freed: the
// selection, the clipboard, the bin, the records' links, the open graphs, path editing and the
// history preview; waits for the preview stage and clears it when it runs the descriptor's effect.
// Returns true when it cleared the preview stage, so that the caller restarts the preview once the
// descriptor is gone.
bool ForgetDescriptors(const EditContext& context, vyr_effect_descriptor_s* descriptor);
// Releases every record kept for the open library's descriptors, the history preview's copy and
// the bin, and unbinds the curve editor's slots: nothing stays selected or open through them once
// the library goes. The key counter goes on.
void ReleaseLibraryUserData(const EditContext& context);
// Forgets the emitter whose properties were copied.
void ResetClipboard(History* history);
// Gives back everything the history holds.
void ReleaseHistory(History* history);

// ---- The library's records of an effect (library_records.cpp) ------------------------------------------
// The effect's sprite-sheet settings in its library (null without a library or a slot).
vyr_sprite_sheet_settings_s* SpriteSheetSettingsOf(vyr_effect_descriptor_s* effect);
// The effect's sprite-data settings in its library (null without a library or a slot).
vyr_sprite_data_settings_s* SpriteDataSettingsOf(vyr_effect_descriptor_s* effect);

// ---- Base snapshots (base_snapshot.cpp) -----------------------------------------------------------------
// Fills a zeroed node, and its children, from the descriptor's present state.
void CreateBaseEffect(vyr_effect_descriptor_s* descriptor, vyr_base_effect_state_t* node);
// Frees the node's children and, with a library, the library slots every node below owns.
void FreeBaseEffect(vyr_base_effect_state_t* node, vyr_library_s* library);
// Adds a hidden node for a descriptor just inserted into the root effect's tree; false when no node
// holds its parent.
bool AddToBaseEffect(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root_effect);
// Removes the descriptor's node below `node`, detaches the descriptor from its parent and frees it
// (after ForgetDescriptors); false when no node names it. Sets *preview_cleared when the preview
// stage was cleared for it.
bool RemoveFromBaseEffect(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_base_effect_state_t* node, bool* preview_cleared);
// Writes the snapshot back into its descriptors, keeping their own slot indexes, and rebuilds the
// library's path map.
void RestoreToBaseEffect(vyr_base_effect_state_t* node);
// Writes a snapshot tree back into its descriptors, keeping their own slot indexes; the path map is
// left to the caller.
void RestoreSnapshotTree(vyr_base_effect_state_t* node);
// Adds a hidden node for `descriptor` below the node of its parent in a snapshot tree; false when no
// node holds its parent.
bool AddSnapshotNode(vyr_base_effect_state_t* root, vyr_effect_descriptor_s* descriptor);
// Takes the descriptor's node out of a snapshot tree below `node` and, with a library, gives its
// slots back; the descriptor itself is left alone. False when no node names it.
bool RemoveSnapshotNode(vyr_base_effect_state_t* node, const vyr_effect_descriptor_s* descriptor, vyr_library_s* library);
// Puts the parent's children in the order of `order`; children it does not name follow in their order.
void ReorderChildrenToMatch(vyr_effect_descriptor_s* parent, vyr_effect_descriptor_s* const* order, uint32_t count);

// ---- Kept snapshots (kept_snapshots.cpp) ------------------------------------------------------------------
// A root effect keeps its state every so many revisions (History::kept_snapshot_interval to begin
// with), taken as the revision is committed; a move to a revision restores the nearest kept state at
// or below it and replays only the revisions after that one. An effect keeps at most
// kMaxKeptSnapshots (its interval doubles and every other one goes when it would keep more), and all
// effects' kept snapshots hold at most History::kept_snapshot_budget (the effect holding the most is
// thinned so).
// A commit has appended revision `data->current_revision` of `effect`: keeps the effect's state when
// it is due, which it is not while the path tools hold changes the history has no revision of yet, or
// when the revision takes new colour copies after it is recorded.
void KeepSnapshotIfDue(const EditContext& context, vyr_effect_descriptor_s* effect);
// The kept snapshot nearest at or below `target` (above revision 0); null when there is none.
const KeptSnapshot* NearestKeptSnapshot(const EmitterData* data, uint32_t target);
// Writes a kept snapshot back: the tree (the path map left to the caller), each descriptor's own path
// slots and the hue rows' records as they were at its revision (those of descriptors that joined the
// effect later start from their colour graphs, as at revision 0).
void RestoreKeptSnapshot(History* history, vyr_effect_descriptor_s* effect, const KeptSnapshot* kept);
// Drops the effect's kept snapshots of revisions after `revision` (0: all of them), with their slots.
void DropKeptSnapshots(History* history, EmitterData* data, vyr_library_s* library, uint32_t revision);
// A descriptor joined the effect after its kept snapshots were taken: each gets a hidden node for it.
void AddToKeptSnapshots(History* history, EmitterData* data, vyr_effect_descriptor_s* descriptor);
// A descriptor of the effect is about to be freed: its nodes and records leave the kept snapshots.
void RemoveFromKeptSnapshots(History* history, EmitterData* data, const vyr_effect_descriptor_s* descriptor);
// Frees the memory of a record's kept snapshots, and with a library their slots too.
void FreeKeptSnapshots(History* history, EmitterData* data, vyr_library_s* library);

// ---- The effect state hash (state_hash.cpp) ------------------------------------------------------------
// XXH64 (seed 0) of the whole edit state of an effect tree; equal states give equal hashes.
uint64_t HashEffectState(vyr_effect_descriptor_s* descriptor);
// Feeds one descriptor and its children into a running hasher.
void HashEffectStateInto(vyr_effect_descriptor_s* descriptor, vyr_hasher_s* hasher);

// ---- Commits (commit.cpp) ---------------------------------------------------------------------------------
// Commits a filled change to the root effect's history unless the effect's state hash is unchanged;
// consumes the change and returns the record that is current afterwards (null when the effect has
// no record).
vyr_effect_change_t* AddHistory(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change, bool initial);
// Makes the effect's base snapshot and revision 0.
void InitialCommit(const EditContext& context, vyr_effect_descriptor_s* effect);
// Makes revision 0 of every effect of the library that has no history, inside folders too.
void CreateInitialCommits(const EditContext& context, vyr_library_s* library);
// Keeps revision 0 only.
void DeleteHistory(History* history, vyr_effect_descriptor_s* effect);
// After a successful save: every root effect's saved version becomes its version.
void MarkEffectVersionsSaved(History* history, vyr_library_s* library);
// Frees what a revision owns, leaving the record in place.
void FreeEffectChange(vyr_effect_change_t* change);
// Clears the current mark of every revision of a list.
void ClearCurrentRevisions(vyr_vector_t<vyr_effect_change_t>* revisions);

// ---- Selection (selection.cpp) ---------------------------------------------------------------------------
// Sets the enabled flag of every ancestor of the descriptor (not the descriptor itself).
void EnableParentEmitters(History* history, vyr_effect_descriptor_s* descriptor);
// Sets the enabled flag of the descriptor and every descendant.
void EnableSubEffectEmitters(vyr_effect_descriptor_s* descriptor);
// True when an effect is edited and its descriptor is live; a stale pointer is cleared.
bool EffectIsBeingEdited(Selection* selection);
// True when an effect is edited and the edited emitter is live; a stale one is cleared.
bool EmitterIsBeingEdited(Selection* selection);
// The same for the edited ribbon emitter.
bool RibbonIsBeingEdited(Selection* selection);
// Makes the effect the edited effect and runs it in the preview stage; false when it has no record.
bool SetCurrentEffect(const EditContext& context, vyr_effect_descriptor_s* effect);
// Selects a particle or ribbon emitter of `parent` (the effect directly containing it).
void SetCurrentEmitter(const EditContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent);
// Clears the edited effect, emitter and ribbon, the selected tree node and the emitter's record.
void UnsetAllDescriptors(Selection* selection);
// Clears the preview stage and the edited effect, emitter, ribbon, path node and path.
void UnSetCurrentEffect(const EditContext& context);
// When the document asks for it (select_first_effect), makes the open library's first effect the
// edited one and clears the request; true when an effect was selected.
bool SelectFirstEffectWhenAsked(const EditContext& context);
// True when `key` is not 0 and names a visible descriptor of the open library; otherwise sets it to 0.
bool IsValidLibraryKey(const Document* document, uint64_t* key);
// The open library's descriptor at a path hash; null when none.
vyr_effect_descriptor_s* GetEffectByKey(const Document* document, uint64_t key);

// ---- Document marks (document_marks.cpp) ---------------------------------------------------------------------
// An emitter whose particles spawn from another emitter, and that other emitter.
struct vyr_paired_emitter_s {
    vyr_effect_descriptor_s* emitter;
    vyr_effect_descriptor_s* partner;
};
// Appends the paired emitters of a descriptor tree (emitters spawning on another emitter or ribbon).
void StorePairedEmitters(vyr_effect_descriptor_s* descriptor, vyr_vector_t<vyr_paired_emitter_s>* pairs);
// Rewrites the old ribbon emission type (Path) of a tree: Area when its emitter size graphs hold a
// value other than 0, else Point.
void MigrateRibbonEmissionTypes(vyr_effect_descriptor_s* descriptor);
// The same for every descriptor of a library.
void MigrateRibbonEmissionTypes(vyr_library_s* library);
// Marks the open library unsaved and refreshes the tab label.
void MakeDirty(Document* document, History* history);
// Counts one door entry that changed the open library and notes which root items it may have changed:
// those of the `count` descriptors (and the edited effect's), or, for none, every root item. What
// reads the library a root item at a time (the recovery snapshot) asks EditedSince which changed since.
void NoteEditedItems(Document* document, History* history, const Selection* selection, vyr_effect_descriptor_s* const* descriptors, uint32_t count);
// Whether the root item (a root-level effect or folder) may have changed since the document's edit
// count was `count`.
bool EditedSince(const Document* document, History* history, const vyr_effect_descriptor_s* root_item, uint64_t count);
// The library tab's label: the library's name once it has a file, else "Unsaved Effect Library".
void UpdateLibraryLabel(const Document* document, History* history);

// ---- Change batches and recorders (change_batches.cpp, change_recorders.cpp) ----------------------------
// What a queued graph edit did; other values are carried unchanged and described by the prefix only.
enum Changes : uint32_t {
    Changes_NodeChanged = 74,          // a node was moved or its value changed
    Changes_FramesScaled = 75,         // the node frames were scaled to the loop length
    Changes_NodeAdded = 76,
    Changes_NodeMatchedToStart = 77,
    Changes_LeftCurve = 78,            // a node's left curve handle changed
    Changes_RightCurve = 79,           // a node's right curve handle changed
    Changes_NodeDeleted = 99,
    Changes_NodesDeleted = 100,
    Changes_CurveToggled = 101,        // a node's curve was switched on or off
    Changes_GraphReset = 103,
    Changes_UniformToggled = 104,      // the uniform padlock of a size graph
    Changes_PresetLinearAscending = 108, // 108 to 119: a preset shape was applied
    Changes_PresetFallAndRise = 119,
    Changes_NodesPasted = 122,
};

// One queued graph edit, copied by value.
struct GraphChange {
    uint32_t graph_type;       // a vyr_graph_type
    uint32_t kind;             // a Changes value
    vyr_attribute_node_s node; // the edited node after the edit
    bool angles;               // the graph holds angles: the text shows degrees
    vyr_str_t<64> name;        // the graph as the row or the Graphs window that edited it shows it; empty: the Graphs window's name of its type
};

// Bounded formatting into a 256-byte text (cut at 255 characters).
void SetText(vyr_str_t<256>* buffer, const char* format, ...);
// The descriptor's kind in brackets of a description: "effect", "particle emitter", "ribbon
// emitter"; null for a folder, whose descriptions have no name prefix.
const char* DescriptorKindWord(const vyr_effect_descriptor_s* descriptor);
// Appends "name (kind): " for an effect or emitter; nothing for a folder.
void AppendNamePrefix(vyr_str_t<512>* text, const vyr_effect_descriptor_s* descriptor);
// The path slot the path tools edit: 1 while the second path is edited, else 0.
uint32_t CurrentPathSlot(const Selection* selection);
// 1 when `path` is the descriptor's second path, else 0.
uint32_t PathSlotOf(vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path);

// A fresh property batch of the descriptor (kind 0, no graph).
vyr_effect_change_t BeginPropertyChanges(Selection* selection, vyr_effect_descriptor_s* descriptor);
// Appends "key=value" with the descriptor's present value of `key`.
void AddPropertyChange(vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* key);
// Marks what replay does after a revision's line of `key` beside writing it: an "image_hash" links the
// emitter to its shape again, a "run_on_gpu" applies what running on the GPU rules.
void NoteLineFollowUps(vyr_effect_change_t* change, const char* key);
// Describes the batch as "name (kind): <name> changed to <formatted>.###" and commits it to the
// edited effect; true when a new revision was added.
bool EndPropertyChanges(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* name,
                        const char* format, ...);
// Appends "<text> <source name>.###" to the description already started and commits to the edited effect.
void EndPropertyChangesCopyOp(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* text,
                              const vyr_effect_descriptor_s* source);
// A fresh graph batch (kind 1, no single graph).
vyr_effect_change_t BeginGraphChanges(Selection* selection, vyr_effect_descriptor_s* descriptor);
// Appends every node of the graph as named lines.
void AddGraphChange(vyr_effect_change_t* change, const vyr_graph_s* graph);
// Describes the batch as "name (kind): <text>##" and commits it to the edited effect; true when a new
// revision was added.
bool EndGraphChanges(const EditContext& context, vyr_effect_change_t* change, const char* text);
// Opens the drop batch on the descriptor a group, graph or gradient is dropped onto (making its
// effect's first revision when it has none, so that the drop can be undone).
void BeginDropChanges(const EditContext& context, vyr_effect_descriptor_s* target);
// While the drop batch is open: appends "key=value" (an "image_hash" asks replay to re-link the shape).
void AddDropPropertyChange(History* history, vyr_effect_descriptor_s* descriptor, const char* key);
// While the drop batch is open: appends the whole graph (a colour graph asks replay to refresh the copies).
void AddDropGraphChange(History* history, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph);
// While the drop batch is open: notes that the descriptor's paths changed.
void AddDropPathChange(History* history, vyr_effect_descriptor_s* descriptor);
// Closes the drop batch: "name (kind): <formatted>.###" committed to the descriptor's root effect
// with both paths' points when they changed; an empty drop makes no revision. True when a revision
// was added.
bool EndDropChanges(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* format, ...);
// The places of a particle emitter's five noise graphs in its graph list: noise resolution
// variation, velocity turbulence, noise resolution over life, motion randomness variation and over life.
inline constexpr uint32_t vyrForceNoiseGraphIndexes[5] = {29, 49, 52, 30, 53};
// Appends the emitter's noise settings: five property lines and five whole graphs.
void StreamEmitterNoiseSettings(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream);

// The description of a property revision, from the key's data type; always ends in "###".
vyr_str_t<512> CreatePropertyChangeText(const vyr_effect_descriptor_s* descriptor, const char* key, const char* value,
                                        const char* name, const char* value_override);
// The same for a setting of a graph, led by the graph's name as the Graphs window shows it.
vyr_str_t<512> CreateGraphPropertyChangeText(const vyr_effect_descriptor_s* descriptor, const char* graph_name, const char* key,
                                             const char* value, const char* name, const char* value_override);
// The description of a graph edit by its kind, naming the graph by the change's name (its property
// key when the change has none); angle graphs show degrees.
vyr_str_t<512> CreateGraphChangeText(const vyr_effect_descriptor_s* descriptor, const GraphChange& change);

// The recorders write one edit that has ended as a revision of the edited effect (RecordCopy: of the
// given effect); the commit drops it when the effect's state did not change. Each returns true when
// a new revision was added.
// The key's present value; a path selector of VYR_NONE takes the current path slot.
bool RecordPropertyChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* name,
                          const char* value_override, uint32_t path_selector);
// The same for a descriptor a tree command just added, committed to `effect`.
bool RecordCopy(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* descriptor, const char* key,
                const char* name, const char* value_override);
// The whole edited graph; the uniform padlock of a size graph becomes its property change.
bool RecordGraphChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const GraphChange& change);
// One setting (oscillator, easing and the like) of a graph.
bool RecordGraphPropertyChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, const char* key,
                               const char* name, const char* value_override);
// The red, green and blue over-life graphs, described by `text` alone. Colours set anew take new
// colour copies after the revision (`refresh_color_copies`); colours the hue row adjusted keep the
// copies, and the revision keeps the descriptor's hue and colour factor, which replay gives back.
bool RecordColorChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* text, bool refresh_color_copies);
// The emitter's forces and force graphs, with its noise settings and an extra section when asked.
bool RecordForcesChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* text, bool noise, const vyr_stream_s* extra);
// The effect's hue and colour factor.
bool RecordEffectHueChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, float hue, float color_factor);
// The order of the descriptor's parent's children.
bool RecordEmitterMove(const EditContext& context, vyr_effect_descriptor_s* descriptor);
// The control points of one of the descriptor's paths.
bool RecordPathChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path);
// The handle of one of the descriptor's paths.
bool RecordPathOffsetChange(const EditContext& context, vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path);
// Records the edited emitter's path of `slot` when the path tools changed it since its last commit
// (its undo position moved, or its change counter).
void CommitPathSlot(const EditContext& context, uint32_t slot);

// Gives back a path slot's undo list; it is empty afterwards with nothing committed.
void FreePathSnapshots(PathSnapshots* history);

// ---- Colour adjustment and the emitter clipboard (colors.cpp, emitter_clipboard.cpp) --------------------
// A gradient's colour at a time is each of its red, green and blue graphs read at that time; the
// channels may hold their nodes at different times.
// The position of the graph's node at exactly `time`; VYR_NONE when it has none there.
uint32_t GradientNodeAt(const vyr_graph_s* graph, float time);
// Every time at which one of the three graphs has a node, in order, each once.
void GetGradientTimes(const vyr_graph_s* const graphs[3], vyr_vector_t<float>* times);
// A channel's value at a time: its node there, else the straight line between its nodes around the
// time, as the colour ramp reads it.
float GradientChannelValue(const vyr_graph_s* graph, float time);
// Sets a channel's value at a time: on its node there, or on a node added there. The caller places
// the automatic handles afterwards (vyr_ReindexGraph).
void SetGradientChannelValue(vyr_graph_s* graph, float time, float value);
// Rewrites the red, green and blue over-life graphs of one emitter's list from the colour copies in
// its record: the copies' colour at each time any of them has a node at, scaled by `factor` (at most
// 1) and turned by `hue` degrees, set at that time in all three graphs.
void AdjustColors(EmitterData* data, vyr_graph_list_s* list, float hue, float factor);
// The same for every emitter and ribbon emitter of a tree that is not excluded from the global hue,
// each remembering the hue; their colour ramps are re-plotted. True when a list had to take a new ramp
// row (the running effect reads a row the preview has not seen: the caller's edit restarts it).
bool AdjustEffectColors(const EditContext& context, vyr_effect_descriptor_s* descriptor, float hue, float factor);
// Copies three given graphs into a record's colour copies.
void UpdateColors(EmitterData* data, const vyr_graph_s* red, const vyr_graph_s* green, const vyr_graph_s* blue);
// Edit > Copy Properties: the selected tree node becomes the emitter whose properties are pasted.
void CopyEmitterPropertiesToClipboard(const Selection* selection, History* history);
// Edit > Paste Properties: the copied emitter's spawn, image and shape settings onto the selected
// tree node, as one revision listing the values that changed, handed to the door; an image the
// library lacks falls back to the default shape.
void CopyClipboardToEmitterProperties(const EditContext& context);

// ---- Unique names (unique_names.cpp) -------------------------------------------------------------------------
// True when a visible sibling has the name, ignoring letter case.
bool NameExists(const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const char* name);
// A name no visible sibling uses: the name itself, else its base (the text before a ".N" ending)
// followed by ".1", ".2" and so on.
vyr_str_t<64> FindNewEffectName(const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const vyr_str_t<64>& name);

// ---- Undo and redo (replay.cpp, revision_commands.cpp) ------------------------------------------------------
// The edit door's move of a root effect to revision `target` of its history: restores the nearest
// kept snapshot at or below the target (else the base snapshot), applies the revisions after it up to
// the target again and derives what the library derives from them, the path map and the colour ramps
// of the effect's own descriptors only; false when the effect has no such revision. Touches no pane
// and leaves the selection as it is.
bool MoveToRevision(const EditContext& context, vyr_effect_descriptor_s* effect, uint32_t target);
// Undo, redo and the History window: moves the effect through the edit door, then selects again
// what was selected (or what the revision changed, with its graph open, or the effect); false when
// the effect has no such revision. The listeners move what follows: the curve editor's graph and
// the path tools' gizmo.
bool RevertChanges(const EditContext& context, vyr_effect_descriptor_s* effect, uint32_t target);
// Applies revisions `from` + 1 to `target` of the record's history, in order, to the library, whose
// effect stands at revision `from` (restored from the base snapshot for 0, else from a kept snapshot).
void ApplyChangesUptoRevision(const EditContext& context, EmitterData* data, uint32_t from, uint32_t target);
// At a commit, before the effect's state hash is taken: the values the revision's lines carry are
// read back into the descriptor through the readers undo, redo and a load use (numbers at the text's
// precision, automatic handles placed by the reader; graph lines written again where reading moved
// a value, until they read back to themselves), and what undo and redo derive from an effect's
// settings is derived, so the committed state is the one they give back.
void SettleCommit(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change);
// Applies the emitter noise section of a forces revision, from byte `start` of its lines.
void ApplyForcesEmitterSection(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, uint64_t start);
// Visit the descriptor and its descendants, parents first: effects get their source-emitter flags
// again, emitters and ribbon emitters their GPU graph lookups, effects their emitter states.
void ReapplySourceEmitterFlags(vyr_effect_descriptor_s* descriptor);
void RebuildEmitterComputeNodes(vyr_effect_descriptor_s* descriptor);
void RefreshEmitterControlProfiles(vyr_effect_descriptor_s* descriptor);
// The root effect a descriptor's record links to; null when it has no record.
vyr_effect_descriptor_s* GetRootEffect(History* history, const vyr_effect_descriptor_s* descriptor);
// Moves the effect one revision back; false at revision 0.
bool Undo(const EditContext& context, vyr_effect_descriptor_s* effect);
// Moves the effect one revision forward; false at the newest.
bool Redo(const EditContext& context, vyr_effect_descriptor_s* effect);

} // namespace vyr_editor
