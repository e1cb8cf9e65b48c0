// The rows, groups and sections of the Properties panel: what each row edits, when it is available
// (its condition and the message that explains why not), how it is drawn and how it is copied when
// its group is dragged onto another descriptor. The tables are built once at start-up and read-only
// afterwards but for the rows' search flags.
#pragma once

#include <stdint.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "vyrelight_editing.h"

#include "interface/tooltips.h"
#include "properties/property_context.h"

namespace vyr_editor {

struct Properties;
struct PropertyIndexEntry;
struct vyr_property_t;
struct vyr_property_group_t;
struct vyr_property_section_t;

// What kind of descriptor a row, or a section, edits (a row's target).
enum PropertyTarget : uint32_t {
    PropertyTarget_Layout = 0,  // a separator or a sub-panel marker; edits nothing
    PropertyTarget_Effect = 1,
    PropertyTarget_Emitter = 2, // a particle emitter
    PropertyTarget_Ribbon = 4,  // a ribbon emitter
    PropertyTarget_Path = 8,    // the path of a particle or ribbon emitter
};

// Why a condition failed: an index into the condition-message table.
enum vyr_property_condition_type : uint32_t {
    ConditionType_None = 0,
    ConditionType_SelectEffect = 1,
    ConditionType_SelectEmitter = 2,
    ConditionType_SelectPathEmitter = 3,
    ConditionType_SelectRibbon = 4,
    ConditionType_SelectPathRibbon = 5,
    ConditionType_AreaEmission = 6,
    ConditionType_OpenEnds = 7,
    ConditionType_FillArea = 8,
    ConditionType_GridSpawn = 9,
    ConditionType_GridOption = 10,
    ConditionType_Icosphere = 11,
    ConditionType_EllipseOrDisc = 12,
    ConditionType_Circular = 13,
    ConditionType_Line = 14,
    ConditionType_LineOrPath = 15,
    ConditionType_NotPoint = 16,
    ConditionType_NotPointAlso = 17,
    ConditionType_NotInUse = 18,
    ConditionType_FaceCamera = 19,
    ConditionType_FreeAlign = 20,
    ConditionType_AlignVector = 21,
    ConditionType_Single = 22,
    ConditionType_SingleDecay = 23,
    ConditionType_SingleNoDecay = 24,
    ConditionType_Path = 25,
    ConditionType_PathArcExtrusion = 26,
    ConditionType_PathLinearExtrusion = 27,
    ConditionType_PathRotationRange = 28,
    ConditionType_PathCycleRotation = 29,
    ConditionType_PathRotationStepped = 30,
    ConditionType_EmissionCanStep = 31,
    ConditionType_EmissionStepped = 32,
    ConditionType_RollCanStep = 33,
    ConditionType_RollStepped = 34,
    ConditionType_PathRotationRandom = 35,
    ConditionType_OtherEmitter = 36,
    ConditionType_SpawnOnRibbon = 37,
    ConditionType_RibbonFixedAngle = 38,
    ConditionType_Unused39 = 39,
    ConditionType_SinusoidalRamp = 40,
    ConditionType_PathTrajectory = 41,
    ConditionType_NotPathTrajectory = 42,
    ConditionType_NoEdgeTraversal = 43,
    ConditionType_NoiseAlgorithm = 44,
    ConditionType_RibbonMorph = 45,
    ConditionType_RibbonNoise = 46,
    ConditionType_RibbonLag = 47,
    ConditionType_RibbonLagGroup = 48,
    ConditionType_SpawnOverDistance = 49,
    ConditionType_RelativeAngle = 50,
    ConditionType_Count = 51,
};

// Whether a row, group or section is available: (the selection, edited effect, edited particle or
// ribbon emitter or null, path or null).
typedef bool (*vyr_property_condition_fn)(Selection* selection, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second,
                                          vyr_emitter_path_s* path);
// Draws a row's widgets and returns the screen rectangle it covered.
typedef ImRect (*vyr_property_draw_fn)(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect,
                                       vyr_effect_descriptor_s* second, vyr_emitter_path_s* path);
// Copies a row's settings from the source to the target descriptor inside the open drop batch,
// adding one line per copied item to `lines`.
typedef void (*vyr_property_copy_fn)(vyr_property_t* row, vyr_stream_s* lines, PropertyContext& context, vyr_effect_descriptor_s* source_effect,
                                     vyr_effect_descriptor_s* source_emitter, vyr_effect_descriptor_s* target_effect,
                                     vyr_effect_descriptor_s* target_emitter);
// Queues the copyable rows of a dragged group.
typedef void (*vyr_group_copy_fn)(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect,
                                  vyr_effect_descriptor_s* second);
// Queues the copyable rows of a dragged section.
typedef void (*vyr_section_copy_fn)(vyr_property_section_t* section, PropertyContext& context, vyr_effect_descriptor_s* effect,
                                    vyr_effect_descriptor_s* second);

// One row of the Properties panel.
struct vyr_property_t {
    vyr_str_t<64> key;                  // the property key links and the name index use
    vyr_str_t<256> keywords;            // lower-case words the search matches; empty for layout rows
    vyr_property_draw_fn draw;
    vyr_property_condition_fn condition;
    uint32_t condition_type;            // a vyr_property_condition_type
    vyr_property_copy_fn copy;          // null: the row never travels with a dragged group
    uint32_t target;                    // a PropertyTarget
    uint32_t graph_type;                // the graph it edits; vyr_graph_none for none
    uint32_t group_index;               // its group's place in the section; set by the index
    uint64_t key_hash;                  // XXH64 (seed 0) of the key's characters
    bool indexed;                       // it enters the name index
    bool matches_search;                // the last search matched its keywords
    bool drawn_as_search_result;        // set while a copy of it is drawn among the search results
    const char* label;                  // what the panel shows beside its value; null for layout rows
};

// One collapsible group of rows.
struct vyr_property_group_t {
    vyr_str_t<64> name;                 // ends in "##treenode"
    vyr_property_condition_fn condition;
    uint32_t condition_type;
    vyr_group_copy_fn copy;
    uint32_t section_index;             // set by the index
    bool tree_node;                     // drawn as its own tree node when its section has several groups
    vyr_vector_t<vyr_property_t> rows;  // owned
};

// One section of the panel.
struct vyr_property_section_t {
    vyr_str_t<64> name;
    vyr_str_t<16> icon;                 // one icon glyph as UTF-8
    vyr_property_condition_fn condition;
    uint32_t condition_type;
    vyr_section_copy_fn copy;
    uint32_t target;                    // PropertyTarget_Effect, _Emitter or _Ribbon
    vyr_vector_t<vyr_property_group_t> groups; // owned
};

// One message of the condition-message table.
struct vyr_property_condition_t {
    vyr_str_t<256> message;             // completes "... because %s"; empty for some types
    vyr_str_t<256> related_key;         // the row to change to make the setting available; empty when none
};

// The group or section being dragged onto the library tree.
struct PropertyGroupPayload {
    vyr_str_t<64> name;
    vyr_vector_t<vyr_property_t> rows;  // copies of the rows to copy, in queue order (owned)
    uint32_t source_kind;               // 0 effect, 1 particle emitter, 2 ribbon emitter
};

// ---- Building the tables (property_tables.cpp) ------------------------------------------------------------
// A row by value with its key hashed; `target` is a PropertyTarget.
vyr_property_t CreateProperty(const char* key, uint32_t target, uint32_t graph_type, const char* keywords, vyr_property_draw_fn draw,
                              vyr_property_condition_fn condition, uint32_t condition_type, vyr_property_copy_fn copy, bool indexed);
// Fills a group in place; its tree-node flag starts set and its rows empty.
void InitPropertyGroup(vyr_property_group_t* group, const char* name, vyr_property_condition_fn condition, uint32_t condition_type,
                       vyr_group_copy_fn copy);
// Fills a section in place; its groups start empty.
void InitPropertySection(vyr_property_section_t* section, const char* name, const char* icon, uint32_t target,
                         vyr_property_condition_fn condition, uint32_t condition_type, vyr_section_copy_fn copy);
// Appends the two effect sections.
void AddEffectProperties(Properties* properties);
// Appends the nine particle-emitter sections.
void AddEmitterProperties(Properties* properties);
// Appends the six ribbon sections.
void AddRibbonProperties(Properties* properties);
// Builds every section and the name index; once, at start-up.
void AddAllProperties(Properties* properties);
// Builds the name index and the rows' and groups' back references.
void ReIndexProperties(Properties* properties);
// The descriptor kind a section is meant for: 1 emitter for target 2, 2 ribbon for target 4, else 0.
uint32_t GetSectionIntendedTargetType(uint32_t section_target);
// The graph of type `graph_type` of an effect, particle or ribbon emitter; null when its kind has none.
// Adds the sub-property names (the graphs a row edits beside the one its key names, such as
// "base_height" of the row "base_size") to the alias map; once, after the name index is built.
void LoadPropertyMaps(Properties* properties);
// Where the row a key names sits: a row key through the name index, else a sub-property name through
// the alias map; null for a key neither holds.
const PropertyIndexEntry* FindPropertyIndex(Properties* properties, const char* key);
// The row a key (or a sub-property name) names; null when neither map holds it.
vyr_property_t* FindPropertyRow(Properties* properties, const char* key);

// ---- Conditions and their messages (property_conditions.cpp) ------------------------------------------
// Fills the table of 51 condition messages.
void LoadPropertyConditionTypes(Properties* properties);
// The message of a condition type; empty for a value outside the table.
const char* ConditionMessage(const Properties* properties, uint32_t type);
// The related property key of a condition type; empty when none.
const char* ConditionRelatedKey(const Properties* properties, uint32_t type);

// The conditions of the tables; each is false for a null emitter unless it only asks what is edited.
bool AlwaysTrueCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool EffectEditedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool EmitterEditedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RibbonEditedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool EmitterOrRibbonEditedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RibbonLagAvailable(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool SingleSpawnCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool SingleDecayCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool SingleNoDecayCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanSpawnOverDistanceCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsOtherEmitterEmissionType(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsSpawnOnRibbonEmissionType(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsSpawnOnRibbonOrOtherEmitterEmissionType(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsIcoSphereCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsLineCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsLineOrPathCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsCircularCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsEllipseOrDiscCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsAreaCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsNotPointCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanFillAreaCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanOpenEndsCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanHaveEmissionDirection(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanUseSpawnRatioCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanGridSpawnCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
// The emission type of an emitter or ribbon emitter; Point for a descriptor that has none.
uint32_t EmissionTypeOf(vyr_effect_descriptor_s* descriptor);
bool HasGridOptionCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool DragIsNotNoop(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathUsedAsTrajectory(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathNotUsedAsTrajectory(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool EmissionCanStepCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool EmissionSteppedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RollCanStepCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RollSteppedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool FaceCameraCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool FreeAlignCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RelativeAngleCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool CanAlignVectorCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsRibbonFixedAngle(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RibbonHasNoise(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RibbonHasLag(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool RibbonIsMorphed(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsPathCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsPathConditionEmitterOnly(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool IsPathConditionRibbonOnly(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathArcExtrusionCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathLinearExtrusionCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathHasRotationRangeCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathRotationSteppedCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathRotationRandomCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
bool PathCanCycleRotationCondition(Selection*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);

// ---- Rows drawn by the panel itself (property_panel.cpp) -------------------------------------------------
// Begins a framed sub-panel of path rows.
ImRect PropertyGroupOpen(vyr_property_t*, PropertyContext&, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
// Ends the sub-panel.
ImRect PropertyGroupClose(vyr_property_t*, PropertyContext&, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
// An empty item 5 pixels high.
ImRect PropertySeparator(vyr_property_t*, PropertyContext&, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*);
// Shows a row's label and present value, read-only: the fallback for a table row given no draw
// function (every row of the tables has its own).
ImRect DrawPropertyValue(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second,
                         vyr_emitter_path_s* path);
// Draws the "Properties" window for the current selection.
bool DrawPropertyList(PropertyContext& context);
// Runs the search over the searched sections for the search text now in the box.
void RunPropertySearch(Properties* properties, vyr_effect_descriptor_s* second);
// Asks the panel to bring the row `key` into view and flash it; refused with a notification naming
// the failed condition's reason when the row is unavailable for the selection.
void HighlightProperty(const PropertyContext& context, const char* key);
// Flashes the closed header of the force a force-field link names, advancing its timer; `rect`
// grows to the flashed frame.
void DrawHighlightedForceRow(PropertyContext& context, ImRect& rect);

// ---- Restriction notes (restriction_notes.cpp) -----------------------------------------------------------
// Notes on an effect.
enum EffectNote : uint32_t {
    EffectNote_GpuSpawnsAtUserLocations = 0x1, // an emitter runs on the GPU: the effect always spawns at user locations
    EffectNote_WarmUpOnlyExistingLocations = 0x2, // the warm-up only simulates the locations that exist when it is added
    EffectNote_OnlyCpuSorted = 0x4,            // only the CPU emitters are drawn in order
    EffectNote_NothingSorted = 0x8,            // every emitter runs on the GPU: nothing is sorted
};
// Notes on a particle or ribbon emitter (the force notes below are added for its enabled forces).
enum EmitterNote : uint32_t {
    EmitterNote_RibbonAnchored = 0x1,   // a relative ribbon at user locations is anchored where it spawns
    EmitterNote_SourceOnCpu = 0x2,      // a GPU emitter that another spawns from is simulated on the CPU
    EmitterNote_NoTraversal = 0x4,      // a GPU Line or Path emitter cannot traverse or follow its path
    EmitterNote_SingleDoesNotLoop = 0x8, // a GPU single spawn does not loop
    EmitterNote_NotSorted = 0x10,       // a GPU emitter of an ordered effect is not sorted
};
// Notes on one force of an emitter whose effect spawns at user locations.
enum ForceNote : uint32_t {
    ForceNote_OriginFollowsLocation = 0x20, // a World-space origin becomes an offset from each location
    ForceNote_WindNotTurned = 0x40,         // an Effect- or Emitter-space wind does not turn with a location
    ForceNote_WorldWindTurned = 0x80,       // a World-space wind is turned by each location's rotation
    ForceNote_FieldStaysAtEffect = 0x800,   // the field stays at the effect: these particles record no location
};
// The EffectNote bits of an effect; 0 for any other descriptor.
uint32_t EffectRestrictions(vyr_effect_descriptor_s* effect);
// The EmitterNote and ForceNote bits of a particle or ribbon emitter; 0 for any other descriptor.
uint32_t EmitterRestrictions(vyr_effect_descriptor_s* emitter);
// The ForceNote bits of one force of a particle emitter.
uint32_t ForceRestrictions(vyr_effect_descriptor_s* emitter, const vyr_force_s* force);
// The tooltip of a ribbon emission type.
EditorToolTip RibbonEmissionTypeToolTip(uint32_t emission_type);
// The tooltip of an emission direction.
EditorToolTip EmissionDirectionToolTip(uint32_t direction);

// ---- Group copy (group_copy.cpp) ------------------------------------------------------------------------
// Section copy: runs the copy of each of its groups.
void CopyEffectSection(vyr_property_section_t* section, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second);
// Group copy: queues each row with a copy callback whose condition holds.
void CopyPropertyGroup(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second);
// The colour groups' copy; the same as CopyPropertyGroup.
void CopyColorGroupGraphs(vyr_property_group_t* group, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second);
// Starts a drag of a section (group null) or a group: fills the payload's name, kind and rows.
void BeginPropertyGroupDrag(PropertyContext& context, vyr_property_section_t* section, vyr_property_group_t* group);
// What a drop of the payload did.
enum PropertyDropResult : uint32_t {
    PropertyDrop_Copied = 0,        // one revision (or none when nothing changed)
    PropertyDrop_NothingQueued = 1, // the payload holds no rows
    PropertyDrop_BadTarget = 2,     // no target, a folder, or a kind the payload cannot go to
    PropertyDrop_NoHistory = 3,     // the target's root effect has no history record
};
// Drops the payload on `target` (an effect, particle or ribbon emitter): waits for the preview stage,
// runs every queued row's copy inside one drop batch committed as one revision described "properties
// copied from <source>", and writes the report lines into `report` when given.
PropertyDropResult DropPropertyGroup(PropertyContext& context, vyr_effect_descriptor_s* target, vyr_stream_s* report);

#define VYR_PROPERTY_COPY_FN(name)                                                                                                \
    void name(vyr_property_t* row, vyr_stream_s* lines, PropertyContext& context, vyr_effect_descriptor_s* source_effect,                   \
              vyr_effect_descriptor_s* source_emitter, vyr_effect_descriptor_s* target_effect, vyr_effect_descriptor_s* target_emitter)
// The row copies of the tables: each copies its settings or graphs from the source to the target.
VYR_PROPERTY_COPY_FN(CopyEffectGraph);
VYR_PROPERTY_COPY_FN(CopyEmitterGraph);
VYR_PROPERTY_COPY_FN(CopyBaseSizeGraph);
VYR_PROPERTY_COPY_FN(CopyVariationSizeGraph);
VYR_PROPERTY_COPY_FN(CopyLifetimeSizeGraph);
VYR_PROPERTY_COPY_FN(CopyDragProperty);
VYR_PROPERTY_COPY_FN(CopyDragVariationProperty);
VYR_PROPERTY_COPY_FN(CopySpawnImpulseProperty);
VYR_PROPERTY_COPY_FN(CopySpawnImpulseVariationProperty);
VYR_PROPERTY_COPY_FN(CopySpawnDistanceSpacingProperty);
VYR_PROPERTY_COPY_FN(CopySpawnDistanceMaxRateProperty);
VYR_PROPERTY_COPY_FN(CopyEmitterOptions);
VYR_PROPERTY_COPY_FN(CopyEmitterOffset);
VYR_PROPERTY_COPY_FN(CopyRollSteps);
VYR_PROPERTY_COPY_FN(CopyEmissionSteps);
VYR_PROPERTY_COPY_FN(CopyColorGraphs);
VYR_PROPERTY_COPY_FN(CopyColorRibbonGraphs);
VYR_PROPERTY_COPY_FN(CopyParticleAngleProperties);
VYR_PROPERTY_COPY_FN(CopySpawnOptions);
VYR_PROPERTY_COPY_FN(CopyImageProperties);
VYR_PROPERTY_COPY_FN(CopyEmissionProperties);
VYR_PROPERTY_COPY_FN(CopyRibbonOptions);
VYR_PROPERTY_COPY_FN(CopyPathProperties);
VYR_PROPERTY_COPY_FN(CopyRibbonPathProperties);

} // namespace vyr_editor
