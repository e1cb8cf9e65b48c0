// The Properties panel's tables: the effect, particle-emitter and ribbon sections with their groups
// and rows, built once at start-up, and the name index from a row's key to its place.
//
// [SECTION] Table records
// [SECTION] The effect, emitter and ribbon tables
// [SECTION] Building rows, groups and sections
// [SECTION] The name index
#include <string.h>

#include "colours/colours.h"
#include "interface/icons.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] Table records
//-------------------------------------------------------------------------------------------------

struct PropertySectionRecord {
    // Section names are not unique: "Path Settings" and "Spawn Options" each occur in both the
    // emitter and the ribbon table. Code that wants one particular section has to go by its place
    // or its target, not by this text.
    const char* name;
    // Copied into a vyr_str_t<16>, so it has to stay a short UTF-8 glyph string. Sections may
    // share one: kIconOvertime stands on five of the sections below.
    const char* icon;
    // A section carries one target value, and GetSectionIntendedTargetType turns it into a
    // descriptor type by comparing for equality. The rows inside may carry another target: the
    // emitter section "Path Settings" is PropertyTarget_Emitter while most of its rows are
    // PropertyTarget_Path.
    uint32_t target;
    // A plain function pointer, so the tables can be constant data. It is asked about the present
    // selection and descriptors each time, which means availability is never stored in the section
    // itself.
    vyr_property_condition_fn condition;
    // Picks the message that explains a failed condition. Nothing ties it to the function above
    // it, so the two have to be changed together, or the panel gives a reason that doesn't match
    // the test that failed. There is no copy field here because add_table gives each section
    // CopyEffectSection.
    uint32_t condition_type;
};

// Groups and rows are kept in flat arrays and joined by order alone. A group names its section by
// number and its rows by count, and add_table walks both arrays once from front to back. Moving a
// group therefore means moving its rows to the matching place as well.
struct PropertyGroupRecord {
    // This is the absolute place, counted over all the tables, not an index into the table's own
    // section array. The first emitter group says 2 because the two effect sections stand before
    // it. A new effect section would shift this number in each emitter and ribbon group.
    uint32_t section; // the section's place in the panel
    // ImGui shows the part before "##" and hashes the whole string into the widget's ID, so the
    // suffix stays out of sight on a tree node. Code that prints the name elsewhere has to cut the
    // suffix off itself.
    const char* name;
    vyr_property_condition_fn condition;
    // ConditionType_None goes with AlwaysTrueCondition in these group tables, since a condition
    // that cannot fail needs no message.
    uint32_t condition_type;
    // Runs when the group is dragged, on its own or as part of its section. The colour groups and
    // the ribbon's "Changes Over Length" name CopyColorGroupGraphs, the others CopyPropertyGroup.
    vyr_group_copy_fn copy;
    // Overrides the true that InitPropertyGroup sets. False matters most for section 2, whose two
    // groups would otherwise qualify for tree nodes of their own. The two path groups are the only
    // ones in their sections.
    bool tree_node;
    // Nothing checks this count against the rows themselves. If an eighth row were added to "3D
    // Effect" while its count stayed 7, "Effect Rotation" would take the new row, roll and pitch,
    // yaw would slide into the translation group, and the last row of the table would not be built
    // at all.
    uint32_t row_count; // its rows follow the rows of the groups before it
};

// A row; a null draw shows the row's value read-only until its widget is built. The comment at the
// end of each row gives its place (section.group.row) and the widget that will draw it. The two
// area-size rows name the emitter width graph, the first of the three their widget edits (an
// effect's global emitter width is not a graph of an emitter).
struct PropertyRowRecord {
    // The row's identity in the name index, which is one flat map over all sections, so a key has
    // to be unique across the three tables. It is matched exactly as written:
    // "close_path_Extrusion" and "User Spawn Locations" keep their capitals and spaces. Renaming a
    // key also means changing any alias record that names it.
    const char* key;
    // Kept as a bare pointer to a string literal, which lives as long as the program, so copies of
    // a row can share it. Null marks the separator and the sub-panel open and close rows, which
    // have no value to show beside it.
    const char* label;
    // Stored as given, with no change of case on the way, so the words have to be typed in lower
    // case here. Repeated words such as "global particle size width height" let a row be found
    // under names its label does not show.
    const char* keywords;
    // Not a unique handle on a row. Height and line length both edit
    // vyr_graph_property_emitter_height, "overtime_velocity" and "overtime_path_position" both
    // edit vyr_graph_overtime_velocity, and the path arc rows share their graphs with the emitter
    // arc rows. The condition decides which of them applies, so finding a row by its graph type
    // alone is ambiguous.
    uint32_t graph_type;
    // Draw functions are shared between tables: EmitterAreaSize, EmitterImage or ParticleLife
    // serve an emitter row and a ribbon row alike. Such a widget is handed the row it is drawn
    // for, so anything that differs between the two has to come from that row or from the
    // descriptor.
    vyr_property_draw_fn draw;
    // The same widget can stand under different conditions in different tables. EmitterFillArea is
    // offered under CanFillAreaCondition for a particle emitter but under IsCircularCondition for
    // a ribbon, so a change to one of them does not carry over to the other.
    vyr_property_condition_fn condition;
    // Several rows may share one type and so one message. The grid rows "grid_spawn_clockwise" and
    // "grid_points", for example, both use ConditionType_GridOption.
    uint32_t condition_type;
    // Null keeps a row out of a dragged group. Where one callback covers a family of settings it
    // can stand on a single row or on several: CopyEmissionProperties is named by the emission
    // type and by both paired-emitter rows, so it may run more than once in one drop and has to
    // give the same result each time.
    vyr_property_copy_fn copy;
    // Says which descriptor the row writes to, which need not be the one its section is for: path
    // rows use PropertyTarget_Path in both the emitter and the ribbon tables.
    uint32_t target;
    // False on the rows that open and close a path sub-panel. ReIndexProperties passes over such a
    // row, so FindPropertyRow cannot reach it by its key.
    bool indexed;
};

//-------------------------------------------------------------------------------------------------
// [SECTION] The effect, emitter and ribbon tables
//-------------------------------------------------------------------------------------------------

// The "Color Overtime" row of a particle or ribbon emitter: its label over the gradient editor, drawn
// with the gradient editor's context; nothing without an emitter.
static ImRect ParticleColorRow(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s*, vyr_effect_descriptor_s* second,
                               vyr_emitter_path_s*) {
    // The empty rectangle has zero for all its corners, so a caller that joins or hit-tests it
    // must allow for a row that drew nothing. This test also comes before any ImGui call, which
    // leaves the cursor where it was.
    if (!second) return ImRect();
    // Read before anything is submitted, because each ImGui item moves the cursor. Taken after the
    // label, it would leave the label out of the rectangle the row reports.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // CreateProperty leaves the label null and add_table fills it in afterwards, so a row built
    // any other way may arrive without one; its key is shown then. TextUnformatted prints the text
    // as it is, so a percent sign in a label would not be taken for a format.
    ImGui::TextUnformatted(row->label ? row->label : row->key.c_str());
    // The row can be drawn twice in one frame, in its own group and as a copy among the search
    // results. ImGui derives a widget's ID from its whole string, including what follows "##", so
    // the suffix gives the copy an ID of its own. With equal IDs in the same scope, a click or
    // drag on one would also act on the other.
    DrawParticleColorGradient(context.colour_bar, second, row->drawn_as_search_result ? "color_invis_button##search" : "color_invis_button");
    // GetItemRectMax belongs to the last item submitted, so the rectangle runs from the label's
    // top left corner to the bottom right corner of whatever the gradient editor submitted last.
    // An item added between the two calls would change the area the row claims.
    return ImRect(top, ImGui::GetItemRectMax());
}

// The place of a record in this array is the section's place in the panel, because this table is
// the first to be added. The numbers at the ends of the lines, 0 and 1, are the ones kEffectGroups
// refers to.
static const PropertySectionRecord kEffectSections[] = {
    {"Effect Properties", kIconEffectProperties, PropertyTarget_Effect, &EffectEditedCondition, ConditionType_SelectEffect}, // 0
    {"Effect Attributes Overtime", kIconOvertime, PropertyTarget_Effect, &EffectEditedCondition, ConditionType_SelectEffect}, // 1
};
// The counts 7, 3, 3 and 14 add up to 27, the number of records in kEffectRows. Section 0 has one
// group and section 1 has three, listed together, as add_table requires the groups of one section
// to be neighbours and to follow section order.
static const PropertyGroupRecord kEffectGroups[] = {
    {0, "3D Effect##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 7},
    {1, "Effect Rotation##treenode", &EffectEditedCondition, ConditionType_SelectEffect, &CopyPropertyGroup, true, 3},
    {1, "Effect Translation##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {1, "Effect Global Multipliers##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 14},
};
// The seven rows of section 0 edit settings of the effect: they have no graph and no copy
// callback, so they never travel with a dragged group. The twenty rows after them each name one
// graph and copy it with CopyEffectGraph. A new row has to keep its group's rows together and
// raise that group's row_count.
static const PropertyRowRecord kEffectRows[] = {
    {"effect_offset", "Effect Offset", "offset handle", vyr_graph_none, &EffectOffset, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.0 EffectOffset
    {"effect_loop_length", "Effect Loop Length (millisecs)", "loop length repeat", vyr_graph_none, &EffectLoopLength, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.1 EffectLoopLength
    {"effect_warmup_time", "Warm Up Time (millisecs)", "warmup time", vyr_graph_none, &EffectWarmUp, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.2 EffectWarmUp
    {"noise_base_offset_range", "Base Noise Offset Range", "base noise random movement", vyr_graph_none, &EffectBaseNoiseOffset, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.3 EffectBaseNoiseOffset
    {"User Spawn Locations", "Spawn at User Locations", "user spawn locations points positions", vyr_graph_none, &EffectUserSpawnLocations, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.4 EffectUserSpawnLocations
    {"draw_order", "Draw in Age Order", "draw ordering", vyr_graph_none, &EffectDrawOrder, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.5 EffectDrawOrder
    {"effect_hue", "Hue", "global hue", vyr_graph_none, &EffectGlobalHue, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Effect, true}, // 0.0.6 EffectGlobalHue
    {"effect_transform_roll", "Effect Angle Roll", "transform effect angle effect roll", vyr_graph_transform_roll, &EffectTransformRoll, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.0.0 EffectTransformRoll
    {"effect_transform_pitch", "Effect Angle Pitch", "transform effect angle effect pitch", vyr_graph_transform_pitch, &EffectTransformPitch, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.0.1 EffectTransformPitch
    {"effect_transform_yaw", "Effect Angle Yaw", "transform effect angle effect yaw", vyr_graph_transform_yaw, &EffectTransformYaw, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.0.2 EffectTransformYaw
    {"effect_transform_translate_x", "Translate X", "transform effect translation x", vyr_graph_transform_translate_x, &EffectTranslateX, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.1.0 EffectTranslateX
    {"effect_transform_translate_y", "Translate Y", "transform effect translation y", vyr_graph_transform_translate_y, &EffectTranslateY, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.1.1 EffectTranslateY
    {"effect_transform_translate_z", "Translate Z", "transform effect translation z", vyr_graph_transform_translate_z, &EffectTranslateZ, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.1.2 EffectTranslateZ
    {"global_life", "Global Life", "global life", vyr_graph_global_life, &EffectGlobalLife, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.0 EffectGlobalLife
    {"global_amount", "Global Amount", "global amount global spawn rate", vyr_graph_global_amount, &EffectGlobalAmount, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.1 EffectGlobalAmount
    {"global_velocity", "Global Velocity", "global velocity global speed movement", vyr_graph_global_velocity, &EffectGlobalVelocity, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.2 EffectGlobalVelocity
    {"global_noise", "Global Noise", "global noise", vyr_graph_global_noise, &EffectGlobalNoise, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.3 EffectGlobalNoise
    {"global_particle_size", "Global Width", "global particle size width height", vyr_graph_global_width, &EffectGlobalParticleSize, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.4 EffectGlobalParticleSize
    {"global_weight", "Global Weight", "global weight force gravity", vyr_graph_global_weight, &EffectGlobalWeight, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.5 EffectGlobalWeight
    {"global_spin", "Global Roll Spin", "global spin rotation", vyr_graph_global_roll_spin, &EffectGlobalSpin, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.6 EffectGlobalSpin
    {"global_stretch", "Global Stretch", "global stretch motion blur", vyr_graph_global_stretch, &EffectGlobalStretch, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.7 EffectGlobalStretch
    {"global_overall_scale", "Overall Scale", "overall scale", vyr_graph_global_overall_scale, &EffectGlobalOveralScale, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.8 EffectGlobalOveralScale
    {"global_intensity", "Global Intensity", "global intensity alpha", vyr_graph_global_intensity, &EffectGlobalIntensity, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.9 EffectGlobalIntensity
    {"global_splatter", "Global Splatter", "global splatter scatter distribution", vyr_graph_global_splatter, &EffectGlobalSplatter, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.10 EffectGlobalSplatter
    {"global_emitter_width", "Global Emitter Width", "global emitter width emitter size area", vyr_graph_global_emitter_width, &EffectGlobalEmitterWidth, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.11 EffectGlobalEmitterWidth
    {"global_emitter_height", "Global Emitter Height", "global emitter height emitter size area", vyr_graph_global_emitter_height, &EffectGlobalEmitterHeight, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.12 EffectGlobalEmitterHeight
    {"global_emitter_depth", "Global Emitter Depth", "global emitter depth emitter size area", vyr_graph_global_emitter_depth, &EffectGlobalEmitterDepth, &AlwaysTrueCondition, ConditionType_None, &CopyEffectGraph, PropertyTarget_Effect, true}, // 1.2.13 EffectGlobalEmitterDepth
};
// These nine sections take places 2 to 10, which holds only when the two effect sections are
// already in the panel. The path section is the one with a narrower condition:
// IsPathConditionEmitterOnly instead of EmitterEditedCondition, with a message type of its own.
static const PropertySectionRecord kEmitterSections[] = {
    {"Emitter Emission Type", kIconEmission, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 2
    {"Path Settings", kIconPath, PropertyTarget_Emitter, &IsPathConditionEmitterOnly, ConditionType_SelectPathEmitter}, // 3
    {"Particle Rotation and Alignment", kIconRotation, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 4
    {"Emitter Options", kIconOptions, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 5
    {"Spawn Options", kIconSpawn, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 6
    {"Particle Image", kIconImage, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 7
    {"Emitter Attributes Overtime", kIconOvertime, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 8
    {"Forces", kIconForces, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 9
    {"Particle Behaviour Overtime", kIconOvertime, PropertyTarget_Emitter, &EmitterEditedCondition, ConditionType_SelectEmitter}, // 10
};
// The counts add up to 125, the size of kEmitterRows, and a group's first row is the sum of the
// counts before it. "Particle Rotation" starts at 17 + 2 + 24 = 43, which is the row
// "billboarding" when counting from 0. Sections 2, 8 and 10 have several groups (two, four and
// seven), the other six have one each.
static const PropertyGroupRecord kEmitterGroups[] = {
    {2, "Emission Type##treenode", &EmitterOrRibbonEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, false, 17},
    {2, "Emitter Offset##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, false, 2},
    {3, "Path Settings##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, false, 24},
    {4, "Particle Rotation##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 7},
    {5, "Emitter Options##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 5},
    {6, "Spawn Options##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 10},
    {7, "Particle Image##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 3},
    {8, "Emitter Area Size Overtime##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 7},
    {8, "Emission Direction##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 5},
    {8, "Emitter Rotation##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {8, "Emitter Translation##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {9, "Forces##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 1},
    {10, "Spawn Rate##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 4},
    {10, "Particle Lifetime##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {10, "Particle Size##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 5},
    {10, "Particle Movement##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 8},
    {10, "Particle Weight##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 3},
    {10, "Particle Spin##treenode", &EmitterEditedCondition, ConditionType_SelectEmitter, &CopyPropertyGroup, true, 3},
    {10, "Color and Blending##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyColorGroupGraphs, true, 12},
};
// In section 3 the rows between a PropertyGroupOpen and the next PropertyGroupClose form one
// framed sub-panel. There are four such pairs, for graphs, extrusion, rotation and position, and
// they are not nested. A row placed outside a pair loses the frame, and an open row without its
// close leaves the frame unfinished for the rows after it, so the pairs have to be moved or
// removed together.
static const PropertyRowRecord kEmitterRows[] = {
    {"emission_type", "Emission Type", "emission type emitter type emitter shape", vyr_graph_none, &EmitterEmissionType, &EmitterEditedCondition, ConditionType_None, &CopyEmissionProperties, PropertyTarget_Emitter, true}, // 2.0.0 EmitterEmissionType
    {"paired_emitter", "Choose Emitter", "emission type paired emitter other emitter", vyr_graph_none, &PairedEmitter, &IsOtherEmitterEmissionType, ConditionType_OtherEmitter, &CopyEmissionProperties, PropertyTarget_Emitter, true}, // 2.0.1 PairedEmitter
    {"paired_ribbon_emitter", "Choose Ribbon Emitter", "emission type paired ribbon emitter spawn on ribbon", vyr_graph_none, &PairedRibbonEmitter, &IsSpawnOnRibbonEmissionType, ConditionType_SpawnOnRibbon, &CopyEmissionProperties, PropertyTarget_Emitter, true}, // 2.0.2 PairedRibbonEmitter
    {"area_size", "Area Size", "emitter size area size", vyr_graph_property_emitter_width, &EmitterAreaSize, &IsNotPointCondition, ConditionType_NotPoint, nullptr, PropertyTarget_Emitter, true}, // 2.0.3 EmitterAreaSize
    {"fill_area", "Fill Area", "fill area spawn on grid", vyr_graph_none, &EmitterFillArea, &CanFillAreaCondition, ConditionType_FillArea, nullptr, PropertyTarget_Emitter, true}, // 2.0.4 EmitterFillArea
    {"spawn_on_grid", "Grid Emission", "grid emission spawn on grid", vyr_graph_none, &EmitterGridEmission, &CanGridSpawnCondition, ConditionType_GridSpawn, nullptr, PropertyTarget_Emitter, true}, // 2.0.5 EmitterGridEmission
    {"spawn_on_ribbon", "Spawn Overlength of Ribbon", "ribbon grid emission spawn on grid", vyr_graph_none, &RibbonGridEmission, &IsSpawnOnRibbonEmissionType, ConditionType_SpawnOnRibbon, nullptr, PropertyTarget_Emitter, true}, // 2.0.6 RibbonGridEmission
    {"grid_spawn_clockwise", "Reverse Spawn Direction", "grid spawn type", vyr_graph_none, &EmitterGridSpawnTypeEmission, &HasGridOptionCondition, ConditionType_GridOption, nullptr, PropertyTarget_Emitter, true}, // 2.0.7 EmitterGridSpawnTypeEmission
    {"grid_points", "Points", "grid points rows columns", vyr_graph_none, &EmitterGridPoints, &HasGridOptionCondition, ConditionType_GridOption, nullptr, PropertyTarget_Emitter, true}, // 2.0.8 EmitterGridPoints
    {"icosphere_sub_divisions", "Icosphere Sub Divisions", "icosphere sub divisions", vyr_graph_none, &EmitterIcoSphereSubDivisions, &IsIcoSphereCondition, ConditionType_Icosphere, nullptr, PropertyTarget_Emitter, true}, // 2.0.9 EmitterIcoSphereSubDivisions
    {"grid_spawn_random", "Spawn Randomly", "icosphere spawn randomly", vyr_graph_none, &EmitterIcoSphereSpawnRandomly, &IsIcoSphereCondition, ConditionType_Icosphere, nullptr, PropertyTarget_Emitter, true}, // 2.0.10 EmitterIcoSphereSpawnRandomly
    {"uniform_distribution", "Even Distribution", "uniform distribution even spread spacing clump", vyr_graph_none, &EmitterUniformDistribution, &IsEllipseOrDiscCondition, ConditionType_EllipseOrDisc, nullptr, PropertyTarget_Emitter, true}, // 2.0.11 EmitterUniformDistribution
    {"area_open_ends", "Open Ended Area", "open ended area", vyr_graph_none, &EmitterOpenEndedArea, &CanOpenEndsCondition, ConditionType_OpenEnds, nullptr, PropertyTarget_Emitter, true}, // 2.0.12 EmitterOpenEndedArea
    {"emission_direction", "Emission Direction", "emission direction", vyr_graph_none, &EmitterEmissionDirection, &CanHaveEmissionDirection, ConditionType_NotPoint, nullptr, PropertyTarget_Emitter, true}, // 2.0.13 EmitterEmissionDirection
    {"edge_traversal", "Traverse Line", "line traversal edge", vyr_graph_none, &EmitterEdgeTraversal, &IsLineOrPathCondition, ConditionType_LineOrPath, nullptr, PropertyTarget_Emitter, true}, // 2.0.14 EmitterEdgeTraversal
    {"use_path_as_trajectory", "Path is Trajectory", "trajectory path line", vyr_graph_none, &EmitterUseAsTrajectory, &IsLineOrPathCondition, ConditionType_LineOrPath, nullptr, PropertyTarget_Emitter, true}, // 2.0.15 EmitterUseAsTrajectory
    {"path_scale_variation", "Scale Variation", "path scale variation", vyr_graph_variation_path_trajectory_scale, &PathScaleVariation, &PathUsedAsTrajectory, ConditionType_PathTrajectory, nullptr, PropertyTarget_Emitter, true}, // 2.0.16 PathScaleVariation
    {"emitter_offset", "Center Emitter", "emitter offset center emitter", vyr_graph_none, &EmitterOffset, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterOffset, PropertyTarget_Emitter, true}, // 2.1.0 EmitterOffset
    {"path_separator", nullptr, "", vyr_graph_none, &PropertySeparator, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Layout, true}, // 2.1.1 PropertySeparator
    {"open_path_graphs", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &AlwaysTrueCondition, ConditionType_Path, nullptr, PropertyTarget_Layout, false}, // 3.0.0 PropertyGroupOpen
    {"path_reverse_direction", "Reverse Path Direction", "path reverse direction", vyr_graph_none, &PathReverseDirection, &IsPathCondition, ConditionType_Path, &CopyPathProperties, PropertyTarget_Path, true}, // 3.0.1 PathReverseDirection
    {"path_offset", "Offset", "path offset", vyr_graph_none, &PathOffset, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 3.0.2 PathOffset
    {"close_path_graphs", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.3 PropertyGroupClose
    {"open_path_extrusion", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.4 PropertyGroupOpen
    {"path_extrusion_type", "Arc Extrusion", "path extrusion type", vyr_graph_none, &PathExtrusionType, &IsPathCondition, ConditionType_None, nullptr, PropertyTarget_Path, true}, // 3.0.5 PathExtrusionType
    {"path_extrusion_amount", "Path Extrusion Amount", "path extrusion amount", vyr_graph_property_extrusion, &PathExtrusion, &PathLinearExtrusionCondition, ConditionType_PathLinearExtrusion, nullptr, PropertyTarget_Path, true}, // 3.0.6 PathExtrusion
    {"path_arc_size", "Path Arc Size", "path arc size", vyr_graph_property_arc_size, &PathArcSize, &PathArcExtrusionCondition, ConditionType_PathArcExtrusion, &CopyEmitterGraph, PropertyTarget_Path, true}, // 3.0.7 PathArcSize
    {"path_arc_offset", "Path Arc Offset", "path arc offset", vyr_graph_property_arc_offset, &PathArcOffset, &PathArcExtrusionCondition, ConditionType_PathArcExtrusion, &CopyEmitterGraph, PropertyTarget_Path, true}, // 3.0.8 PathArcOffset
    {"close_path_Extrusion", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.9 PropertyGroupClose
    {"open_path_rotation", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.10 PropertyGroupOpen
    {"path_rotation_distribution", "Rotation Distribution", "path rotation distribution", vyr_graph_none, &PathRotationDistribution, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 3.0.11 PathRotationDistribution
    {"path_rotation_range_type", "Rotation Range on Y Axis Only", "path rotation", vyr_graph_none, &PathRotationRangeType, &PathRotationRandomCondition, ConditionType_PathRotationRandom, nullptr, PropertyTarget_Path, true}, // 3.0.12 PathRotationRangeType
    {"path_rotation_range", "Rotation Range", "path rotation", vyr_graph_none, &PathRotationRange, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 3.0.13 PathRotationRange
    {"path_rotation_pitch_yaw", "Rotation Pitch", "path rotation", vyr_graph_none, &PathRotationPitchYaw, &PathHasRotationRangeCondition, ConditionType_PathRotationRange, nullptr, PropertyTarget_Path, true}, // 3.0.14 PathRotationPitchYaw
    {"path_rotation_steps", "Rotation", "path rotation divisions jitter", vyr_graph_none, &PathRotationSteps, &PathRotationSteppedCondition, ConditionType_PathRotationStepped, nullptr, PropertyTarget_Path, true}, // 3.0.15 PathRotationSteps
    {"path_maximum_active_paths", "Maximum Active Paths", "path maximum active paths", vyr_graph_none, &PathRotationMaximumActivePaths, &PathHasRotationRangeCondition, ConditionType_PathRotationRange, nullptr, PropertyTarget_Path, true}, // 3.0.16 PathRotationMaximumActivePaths
    {"path_maximum_paths", "Maximum Paths", "path maximum cycles", vyr_graph_none, &PathRotationMaximumCycles, &PathHasRotationRangeCondition, ConditionType_PathRotationRange, nullptr, PropertyTarget_Path, true}, // 3.0.17 PathRotationMaximumCycles
    {"path_rotation_cycle_length", "Rotation Lifetime", "path rotation cycle length", vyr_graph_none, &PathRotationCycleLength, &PathCanCycleRotationCondition, ConditionType_PathCycleRotation, nullptr, PropertyTarget_Path, true}, // 3.0.18 PathRotationCycleLength
    {"path_rotation_stagger", "Rotation Stagger", "path rotation stagger", vyr_graph_none, &PathRotationStagger, &PathHasRotationRangeCondition, ConditionType_PathRotationRange, nullptr, PropertyTarget_Path, true}, // 3.0.19 PathRotationStagger
    {"close_path_rotation", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.20 PropertyGroupClose
    {"open_path_position", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.21 PropertyGroupOpen
    {"path_position_dictates_life", "Velocity Overtime", "path position life sample", vyr_graph_none, &PathDictatesLife, &IsPathCondition, ConditionType_None, nullptr, PropertyTarget_Path, true}, // 3.0.22 PathDictatesLife
    {"close_path_position", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 3.0.23 PropertyGroupClose
    {"billboarding", "Alignment", "billboarding face camera sprite", vyr_graph_none, &EmitterBillboarding, &AlwaysTrueCondition, ConditionType_None, &CopyParticleAngleProperties, PropertyTarget_Emitter, true}, // 4.0.0 EmitterBillboarding
    {"vector_alignment", "Vector Align Type", "particle alignment vector billboarding face camera", vyr_graph_none, &EmitterVectorAlignment, &CanAlignVectorCondition, ConditionType_AlignVector, nullptr, PropertyTarget_Emitter, true}, // 4.0.1 EmitterVectorAlignment
    {"camera_aligned_shape_angle", "Random", "particle rotation angle", vyr_graph_none, &EmitterCameraAlignedShapeAngle, &FaceCameraCondition, ConditionType_FaceCamera, nullptr, PropertyTarget_Emitter, true}, // 4.0.2 EmitterCameraAlignedShapeAngle
    {"roll_distribution", "Angle Distribution", "particle rotation angle distribution steps", vyr_graph_none, &RollStepDistribution, &RollCanStepCondition, ConditionType_RollCanStep, &CopyRollSteps, PropertyTarget_Emitter, true}, // 4.0.3 RollStepDistribution
    {"roll_steps", "Angle", "particle rotation angle divisions jitter", vyr_graph_none, &RollSteps, &RollSteppedCondition, ConditionType_RollStepped, nullptr, PropertyTarget_Emitter, true}, // 4.0.4 RollSteps
    {"free_aligned_shape_angle", "Random Pitch", "rotation angle", vyr_graph_none, &EmitterFreeAlignedShapeAngle, &FreeAlignCondition, ConditionType_FreeAlign, nullptr, PropertyTarget_Emitter, true}, // 4.0.5 EmitterFreeAlignedShapeAngle
    {"relative_angle", "Relative Angle", "relative angle rotation follow emitter effect", vyr_graph_none, &EmitterRelativeAngle, &RelativeAngleCondition, ConditionType_RelativeAngle, nullptr, PropertyTarget_Emitter, true}, // 4.0.6 EmitterRelativeAngle
    {"layer", "Layer", "draw layer", vyr_graph_none, &EmitterLayer, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterOptions, PropertyTarget_Emitter, true}, // 5.0.0 EmitterLayer
    {"emitter_loop_length", "Loop Length (millisecs)", "emitter loop length repeat", vyr_graph_none, &EmitterLoopLength, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 5.0.1 EmitterLoopLength
    {"relative_position", "Relative Position", "relative position emitter space", vyr_graph_none, &EmitterRelativePosition, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 5.0.2 EmitterRelativePosition
    {"orient_to_camera", "Orient to Camera on Creation", "orient to camera face camera billboard emitter rotation", vyr_graph_none, &EmitterOrientToCamera, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 5.0.3 EmitterOrientToCamera
    {"run_on_gpu", "Run on GPU", "run on gpu emitter compute simulate", vyr_graph_none, &EmitterRunOnGPU, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 5.0.4 EmitterRunOnGPU
    {"delay_spawning", "Delay Spawning (millisecs)", "delay spawning delay emission", vyr_graph_none, &EmitterDelaySpawning, &AlwaysTrueCondition, ConditionType_None, &CopySpawnOptions, PropertyTarget_Emitter, true}, // 6.0.0 EmitterDelaySpawning
    {"use_spawn_ratio", "Multiply spawn rate by particles in source emitter", "spawn rate area size", vyr_graph_none, &EmitterBaseSpawnRateOnAreaSize, &CanUseSpawnRatioCondition, ConditionType_NotPoint, nullptr, PropertyTarget_Emitter, true}, // 6.0.1 EmitterBaseSpawnRateOnAreaSize
    {"single", "Single", "single spawn one off spawn once", vyr_graph_none, &EmitterSingleSpawn, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 6.0.2 EmitterSingleSpawn
    {"spawn_amount", "Spawn Amount", "single spawn amount", vyr_graph_none, &EmitterSpawnAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Emitter, true}, // 6.0.3 EmitterSpawnAmount
    {"spawn_amount_variation", "Spawn Amount Variation", "single spawn amount", vyr_graph_none, &EmitterSpawnAmountVariation, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Emitter, true}, // 6.0.4 EmitterSpawnAmountVariation
    {"single_decay_amount", "Decay Amount", "single spawn decay falloff tail amount", vyr_graph_none, &EmitterSingleDecayAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Emitter, true}, // 6.0.5 EmitterSingleDecayAmount
    {"single_decay_time", "Decay Time (millisecs)", "single spawn decay falloff tail time", vyr_graph_none, &EmitterSingleDecayTime, &SingleDecayCondition, ConditionType_SingleDecay, nullptr, PropertyTarget_Emitter, true}, // 6.0.6 EmitterSingleDecayTime
    {"single_decay_shape", "Decay Shape", "single spawn decay falloff tail shape curve", vyr_graph_none, &EmitterSingleDecayShape, &SingleDecayCondition, ConditionType_SingleDecay, nullptr, PropertyTarget_Emitter, true}, // 6.0.7 EmitterSingleDecayShape
    {"single_shot_limit", "Single Loop Amount", "single spawn loop count loop amount", vyr_graph_none, &EmitterSingleLoopAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Emitter, true}, // 6.0.8 EmitterSingleLoopAmount
    {"wrap_single_sprite", "Wrap Sprite", "single spawn wrap animation spritesheet", vyr_graph_none, &EmitterWrapSpriteInAnimation, &SingleNoDecayCondition, ConditionType_SingleNoDecay, nullptr, PropertyTarget_Emitter, true}, // 6.0.9 EmitterWrapSpriteInAnimation
    {"image", "Image", "particle image shape texture", vyr_graph_none, &EmitterImage, &AlwaysTrueCondition, ConditionType_None, &CopyImageProperties, PropertyTarget_Emitter, true}, // 7.0.0 EmitterImage
    {"image_handle", "Image xy", "image handle image offset", vyr_graph_none, &EmitterImageHandle, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 7.0.1 EmitterImageHandle
    {"animation_options", "Animate", "animation options start frame play once reverse", vyr_graph_none, &EmitterAnimationOptions, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 7.0.2 EmitterAnimationOptions
    {"property_emitter_width", "Emitter Width", "emitter width area width emitter size area size", vyr_graph_property_emitter_width, &EmitterWidth, &IsAreaCondition, ConditionType_AreaEmission, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.0 EmitterWidth
    {"property_emitter_height", "Emitter Height", "emitter height area height emitter size area size", vyr_graph_property_emitter_height, &EmitterHeight, &IsAreaCondition, ConditionType_AreaEmission, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.1 EmitterHeight
    {"property_emitter_depth", "Emitter Depth", "emitter depth area depth emitter size area size", vyr_graph_property_emitter_depth, &EmitterDepth, &IsAreaCondition, ConditionType_AreaEmission, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.2 EmitterDepth
    {"property_arc_size", "Arc Size", "cylinder arc size ellipse arc size", vyr_graph_property_arc_size, &EmitterArcSize, &IsCircularCondition, ConditionType_Circular, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.3 EmitterArcSize
    {"property_arc_offset", "Arc Offset", "cylinder arc offset ellipse arc offset", vyr_graph_property_arc_offset, &EmitterArcOffset, &IsCircularCondition, ConditionType_Circular, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.4 EmitterArcOffset
    {"property_emitter_line_length", "Line Length", "emitter line length size area", vyr_graph_property_emitter_height, &EmitterLineLength, &IsLineCondition, ConditionType_Line, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.5 EmitterLineLength
    {"property_splatter", "Splatter", "splatter scatter distribution area", vyr_graph_property_splatter, &EmitterSplatter, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.0.6 EmitterSplatter
    {"property_emission_range", "Emission Range", "emission range", vyr_graph_property_emission_range, &EmissionRangeCallback, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.1.0 EmissionRangeCallback
    {"property_emission_pitch", "Emission Pitch", "emission pitch emission angle", vyr_graph_property_emission_pitch, &EmissionPitchCallback, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.1.1 EmissionPitchCallback
    {"property_emission_yaw", "Emission Yaw", "emission yaw emission angle", vyr_graph_property_emission_yaw, &EmissionYawCallback, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.1.2 EmissionYawCallback
    {"emission_distribution", "Emission Distribution", "emission distribution fan ring cap steps", vyr_graph_none, &EmissionStepDistribution, &EmissionCanStepCondition, ConditionType_EmissionCanStep, &CopyEmissionSteps, PropertyTarget_Emitter, true}, // 8.1.3 EmissionStepDistribution
    {"emission_steps", "Emission Layout", "emission layout divisions jitter fan ring cap sphere", vyr_graph_none, &EmissionSteps, &EmissionSteppedCondition, ConditionType_EmissionStepped, nullptr, PropertyTarget_Emitter, true}, // 8.1.4 EmissionSteps
    {"emitter_transform_roll", "Emitter Angle Roll", "emitter roll angle transform roll", vyr_graph_transform_roll, &EmitterTransformRoll, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.2.0 EmitterTransformRoll
    {"emitter_transform_pitch", "Emitter Angle Pitch", "emitter pitch angle transform pitch", vyr_graph_transform_pitch, &EmitterTransformPitch, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.2.1 EmitterTransformPitch
    {"emitter_transform_yaw", "Emitter Angle Yaw", "emitter yaw angle transform yaw", vyr_graph_transform_yaw, &EmitterTransformYaw, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.2.2 EmitterTransformYaw
    {"emitter_transform_translate_x", "Translate X", "emitter translate x transform", vyr_graph_transform_translate_x, &EmitterTranslateX, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.3.0 EmitterTranslateX
    {"emitter_transform_translate_y", "Translate Y", "emitter translate y transform", vyr_graph_transform_translate_y, &EmitterTranslateY, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.3.1 EmitterTranslateY
    {"emitter_transform_translate_z", "Translate Z", "emitter translate z transform", vyr_graph_transform_translate_z, &EmitterTranslateZ, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 8.3.2 EmitterTranslateZ
    {"emitter_forces", "Forces", "forces", vyr_graph_none, &EmitterForces, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 9.0.0 EmitterForces
    {"base_amount", "Single Spawn Amount", "base spawn rate spawn amount emission rate", vyr_graph_base_amount, &EmitterSpawnRate, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.0.0 EmitterSpawnRate
    {"variation_amount", "Spawn Rate Variation", "spawn rate variation spawn amount emission rate", vyr_graph_variation_amount, &EmitterSpawnRateVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.0.1 EmitterSpawnRateVariation
    {"spawn_distance_spacing", "Spawn Distance Spacing", "spawn distance spacing rate over distance travelled trail emission rate", vyr_graph_none, &EmitterSpawnDistanceSpacing, &CanSpawnOverDistanceCondition, ConditionType_SpawnOverDistance, &CopySpawnDistanceSpacingProperty, PropertyTarget_Emitter, true}, // 10.0.2 EmitterSpawnDistanceSpacing
    {"spawn_distance_max_rate", "Spawn Distance Max Rate", "spawn distance max rate limit cap over distance travelled trail emission rate", vyr_graph_none, &EmitterSpawnDistanceMaxRate, &CanSpawnOverDistanceCondition, ConditionType_SpawnOverDistance, &CopySpawnDistanceMaxRateProperty, PropertyTarget_Emitter, true}, // 10.0.3 EmitterSpawnDistanceMaxRate
    {"base_lifetime", "Base Life", "base lifetime age expire", vyr_graph_base_life, &ParticleLife, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.1.0 ParticleLife
    {"variation_life", "Life Variation", "lifetime variation age expire", vyr_graph_variation_life, &ParticleLifeVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.1.1 ParticleLifeVariation
    {"factor_life", "Life Factor", "particle life factor", vyr_graph_factor_life, &ParticleLifeFactor, &IsSpawnOnRibbonOrOtherEmitterEmissionType, ConditionType_OtherEmitter, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.1.2 ParticleLifeFactor
    {"base_size", "Base Width", "base size base particle size particle width particle height", vyr_graph_base_width, &ParticleSize, &AlwaysTrueCondition, ConditionType_None, &CopyBaseSizeGraph, PropertyTarget_Emitter, true}, // 10.2.0 ParticleSize
    {"variation_size", "Width Variation", "particle size variation particle width particle height", vyr_graph_variation_width, &ParticleSizeVariation, &AlwaysTrueCondition, ConditionType_None, &CopyVariationSizeGraph, PropertyTarget_Emitter, true}, // 10.2.1 ParticleSizeVariation
    {"overtime_size", "Width Overtime", "particle size overtime particle width particle height", vyr_graph_overtime_width, &ParticleSizeOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyLifetimeSizeGraph, PropertyTarget_Emitter, true}, // 10.2.2 ParticleSizeOvertime
    {"overtime_stretch", "Stretch", "particle stretch overtime size particle width particle height", vyr_graph_overtime_stretch, &ParticleStretchOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.2.3 ParticleStretchOvertime
    {"factor_size", "Size Factor", "particle size factor particle width particle height", vyr_graph_factor_size, &ParticleSizeFactor, &IsSpawnOnRibbonOrOtherEmitterEmissionType, ConditionType_OtherEmitter, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.2.4 ParticleSizeFactor
    {"drag_half_life", "Drag", "drag velocity speed movement", vyr_graph_none, &ParticleDragHalfLife, &DragIsNotNoop, ConditionType_NotPathTrajectory, &CopyDragProperty, PropertyTarget_Emitter, true}, // 10.3.0 ParticleDragHalfLife
    {"drag_variation", "Drag Variation", "drag variation velocity speed movement", vyr_graph_none, &ParticleDragVariation, &DragIsNotNoop, ConditionType_NotPathTrajectory, &CopyDragVariationProperty, PropertyTarget_Emitter, true}, // 10.3.1 ParticleDragVariation
    {"spawn_impulse", "Spawn Impulse", "spawn impulse launch speed starburst velocity", vyr_graph_none, &ParticleSpawnImpulse, &DragIsNotNoop, ConditionType_NotPathTrajectory, &CopySpawnImpulseProperty, PropertyTarget_Emitter, true}, // 10.3.2 ParticleSpawnImpulse
    {"spawn_impulse_variation", "Spawn Impulse Variation", "spawn impulse variation launch speed starburst velocity", vyr_graph_none, &ParticleSpawnImpulseVariation, &DragIsNotNoop, ConditionType_NotPathTrajectory, &CopySpawnImpulseVariationProperty, PropertyTarget_Emitter, true}, // 10.3.3 ParticleSpawnImpulseVariation
    {"overtime_velocity", "Acceleration", "particle acceleration velocity speed movement overtime", vyr_graph_overtime_velocity, &ParticleVelocityOvertime, &PathNotUsedAsTrajectory, ConditionType_NotPathTrajectory, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.3.4 ParticleVelocityOvertime
    {"overtime_path_position", "Line Position Overtime", "path position overtime velocity overtime speed", vyr_graph_overtime_velocity, &ParticlePathPositionOvertime, &PathUsedAsTrajectory, ConditionType_PathTrajectory, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.3.5 ParticlePathPositionOvertime
    {"overtime_velocity_adjuster", "Velocity Adjuster", "particle velocity global adjust speed multiplier", vyr_graph_overtime_velocity_adjuster, &ParticleVelocityGlobalAdjust, &PathNotUsedAsTrajectory, ConditionType_NotPathTrajectory, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.3.6 ParticleVelocityGlobalAdjust
    {"factor_velocity", "Velocity Factor", "particle velocity factor", vyr_graph_factor_velocity, &ParticleVelocityFactor, &IsSpawnOnRibbonOrOtherEmitterEmissionType, ConditionType_OtherEmitter, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.3.7 ParticleVelocityFactor
    {"base_weight", "Base Weight", "base particle weight base weight gravity", vyr_graph_base_weight, &ParticleWeight, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.4.0 ParticleWeight
    {"variation_weight", "Weight Variation", "particle weight variation gravity", vyr_graph_variation_weight, &ParticleWeightVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.4.1 ParticleWeightVariation
    {"overtime_weight", "Weight Overtime", "particle weight overtime gravity", vyr_graph_overtime_weight, &ParticleWeightOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.4.2 ParticleWeightOvertime
    {"base_spin", "Base Roll Spin", "base particle spin base spin rotation turn", vyr_graph_base_roll_spin, &ParticleSpin, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.5.0 ParticleSpin
    {"variation_spin", "Roll Spin Variation", "particle spin variation spin rotation turn", vyr_graph_variation_roll_spin, &ParticleSpinVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.5.1 ParticleSpinVariation
    {"overtime_spin", "Roll Spin Overtime", "particle spin overtime spin rotation turn ", vyr_graph_overtime_roll_spin, &ParticleSpinOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.5.2 ParticleSpinOvertime
    {"overtime_color", "Color Overtime", "particle color overtime color ramp ", vyr_graph_overtime_red, &ParticleColorRow, &AlwaysTrueCondition, ConditionType_None, &CopyColorGraphs, PropertyTarget_Emitter, true}, // 10.6.0 ParticleColor
    {"color_interpolation_mode", "Color Interpolation", "color interpolation mode oklab hsl linear", vyr_graph_none, &ParticleColorInterpolationMode, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 10.6.1 ParticleColorInterpolationMode
    {"emitter_hue", "Hue", "color hue", vyr_graph_none, &ParticleHue, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 10.6.2 ParticleHue
    {"random_color", "Random Colour from Gradient", "random color", vyr_graph_none, &ParticleRandomColor, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 10.6.3 ParticleRandomColor
    {"exclude_from_global_hue", "Exclude from Global Hue Adjustments", "exclude global hue color", vyr_graph_none, &ParticleGlobalHueExclude, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Emitter, true}, // 10.6.4 ParticleGlobalHueExclude
    {"overtime_blendfactor", "Blendfactor Overtime", "blend factor overtime alpha blend additive blend color", vyr_graph_overtime_blendfactor, &ParticleBlendFactorOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.5 ParticleBlendFactorOvertime
    {"overtime_heat_response", "Heat Response", "color heat response overtime", vyr_graph_overtime_heat_response, &ParticleHeatResponseOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.6 ParticleHeatResponseOvertime
    {"overtime_gradient_mapper", "Gradient Mapper", "texture influence overtime", vyr_graph_overtime_gradient_mapper, &ParticleGradientMapperOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.7 ParticleGradientMapperOvertime
    {"overtime_intensity", "Intensity Overtime", "intensity overtime alpha overtime additive blend color", vyr_graph_overtime_intensity, &ParticleIntensityOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.8 ParticleIntensityOvertime
    {"factor_intensity", "Intensity Factor", "particle intensity factor", vyr_graph_factor_intensity, &ParticleIntensityFactor, &IsSpawnOnRibbonOrOtherEmitterEmissionType, ConditionType_OtherEmitter, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.9 ParticleIntensityFactor
    {"overtime_alpha_sharpness", "Alpha Sharpness", "alpha sharpness overtime", vyr_graph_overtime_alpha_sharpness, &ParticleAlphaSharpnessOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.10 ParticleAlphaSharpnessOvertime
    {"overtime_curved_alpha", "Curved Alpha", "curved alpha overtime", vyr_graph_overtime_curved_alpha, &ParticleCurvedAlphaOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Emitter, true}, // 10.6.11 ParticleCurvedAlphaOvertime
};
// These six sections take places 11 to 16, after the two effect and nine emitter sections. "Path
// Settings" appears here a second time with a ribbon-only condition, so that the ribbon can have
// its own shorter set of path rows.
static const PropertySectionRecord kRibbonSections[] = {
    {"Path Settings", kIconPath, PropertyTarget_Ribbon, &IsPathConditionRibbonOnly, ConditionType_SelectPathRibbon}, // 11
    {"Ribbon Options", kIconOptions, PropertyTarget_Ribbon, &RibbonEditedCondition, ConditionType_SelectRibbon}, // 12
    {"Spawn Options", kIconSpawn, PropertyTarget_Ribbon, &RibbonEditedCondition, ConditionType_SelectRibbon}, // 13
    {"Ribbon Image", kIconImage, PropertyTarget_Ribbon, &RibbonEditedCondition, ConditionType_SelectRibbon}, // 14
    {"Ribbon Attributes Overtime", kIconOvertime, PropertyTarget_Ribbon, &RibbonEditedCondition, ConditionType_SelectRibbon}, // 15
    {"Ribbon Behaviour", kIconOvertime, PropertyTarget_Ribbon, &RibbonEditedCondition, ConditionType_SelectRibbon}, // 16
};
// The counts add up to 88, the size of kRibbonRows. Section 15 has three groups and section 16 has
// seven, the rest have one each. "Ribbon Lag" is the one group here with a condition of its own,
// RibbonLagAvailable, on top of what its rows ask for.
static const PropertyGroupRecord kRibbonGroups[] = {
    {11, "Path Settings##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, false, 12},
    {12, "Ribbon Options##treenode", &RibbonEditedCondition, ConditionType_SelectRibbon, &CopyPropertyGroup, true, 11},
    {13, "Spawn Options##treenode", &RibbonEditedCondition, ConditionType_SelectRibbon, &CopyPropertyGroup, true, 8},
    {14, "Ribbon Image##treenode", &RibbonEditedCondition, ConditionType_SelectRibbon, &CopyPropertyGroup, true, 2},
    {15, "Ribbon Area Size Overtime##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 6},
    {15, "Ribbon Emitter Rotation##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {15, "Ribbon Emitter Translation##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 3},
    {16, "Spawn Rate##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 2},
    {16, "Ribbon Lifetime##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 2},
    {16, "Ribbon Size##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyPropertyGroup, true, 5},
    {16, "Ribbon Noise##treenode", &RibbonEditedCondition, ConditionType_SelectRibbon, &CopyPropertyGroup, true, 10},
    {16, "Ribbon Lag##treenode", &RibbonLagAvailable, ConditionType_RibbonLagGroup, &CopyPropertyGroup, true, 4},
    {16, "Color, Blending and UV##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyColorGroupGraphs, true, 13},
    {16, "Changes Over Length##treenode", &AlwaysTrueCondition, ConditionType_None, &CopyColorGroupGraphs, true, 7},
};
// The keys all start with "r_" because the name index spans the tables: without the prefix,
// "base_lifetime" of a ribbon and of a particle emitter would be one key. The switches
// "r_noise_enable" and "r_lag_enable" are always available while the other rows of their groups
// need RibbonHasNoise or RibbonHasLag. Giving a switch the same condition as its group would leave
// no way to turn the feature on from the panel.
static const PropertyRowRecord kRibbonRows[] = {
    {"r_open_path_graphs", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &AlwaysTrueCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 11.0.0 PropertyGroupOpen
    {"r_path_reverse_direction", "Reverse Path Direction", "path reverse direction", vyr_graph_none, &PathReverseDirection, &IsPathCondition, ConditionType_Path, &CopyRibbonPathProperties, PropertyTarget_Path, true}, // 11.0.1 PathReverseDirection
    {"r_path_offset", "Offset", "path offset", vyr_graph_none, &PathOffset, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 11.0.2 PathOffset
    {"r_path_morph", "Enable Path Morphing", "path morph", vyr_graph_none, &PathMorph, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 11.0.3 PathMorph
    {"r_close_path_graphs", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 11.0.4 PropertyGroupClose
    {"r_open_path_rotation", nullptr, "", vyr_graph_none, &PropertyGroupOpen, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 11.0.5 PropertyGroupOpen
    {"r_path_rotation_distribution", "Rotation Distribution", "path rotation distribution", vyr_graph_none, &PathRotationDistribution, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 11.0.6 PathRotationDistribution
    {"r_path_rotation_range_type", "Rotation Range on Y Axis Only", "path rotation", vyr_graph_none, &PathRotationRangeType, &PathRotationRandomCondition, ConditionType_PathRotationRandom, nullptr, PropertyTarget_Path, true}, // 11.0.7 PathRotationRangeType
    {"r_path_rotation_range", "Rotation Range", "path rotation", vyr_graph_none, &PathRotationRange, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, true}, // 11.0.8 PathRotationRange
    {"r_path_rotation_pitch_yaw", "Rotation Pitch", "path rotation", vyr_graph_none, &PathRotationPitchYaw, &PathHasRotationRangeCondition, ConditionType_PathRotationRange, nullptr, PropertyTarget_Path, true}, // 11.0.9 PathRotationPitchYaw
    {"r_path_rotation_steps", "Rotation", "path rotation divisions jitter", vyr_graph_none, &PathRotationSteps, &PathRotationSteppedCondition, ConditionType_PathRotationStepped, nullptr, PropertyTarget_Path, true}, // 11.0.10 PathRotationSteps
    {"r_close_path_rotation", nullptr, "", vyr_graph_none, &PropertyGroupClose, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Path, false}, // 11.0.11 PropertyGroupClose
    {"r_emission_type", "Emission Type", "ribbon emission type", vyr_graph_none, &RibbonEmissionType, &RibbonEditedCondition, ConditionType_None, &CopyRibbonOptions, PropertyTarget_Ribbon, true}, // 12.0.0 RibbonEmissionType
    {"r_area_size", "Area Size", "", vyr_graph_property_emitter_width, &EmitterAreaSize, &IsNotPointCondition, ConditionType_NotPoint, nullptr, PropertyTarget_Ribbon, true}, // 12.0.1 EmitterAreaSize
    {"r_fill_area", "Fill Area", "fill area", vyr_graph_none, &EmitterFillArea, &IsCircularCondition, ConditionType_Circular, nullptr, PropertyTarget_Ribbon, true}, // 12.0.2 EmitterFillArea
    {"r_orient_to_surface_normal", "Orient to Surface Normal", "orient to surface normal face outwards radiate", vyr_graph_none, &RibbonOrientToSurfaceNormal, &IsCircularCondition, ConditionType_Circular, nullptr, PropertyTarget_Ribbon, true}, // 12.0.3 RibbonOrientToSurfaceNormal
    {"r_segment_count", "Segment Count", "segment count segments segment amount", vyr_graph_none, &RibbonSegmentCount, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 12.0.4 RibbonSegmentCount
    {"r_ribbon_generation_type", "Ribbon Compute Shader", "ribbon generation type", vyr_graph_none, &RibbonGeneration, &IsPathCondition, ConditionType_Path, nullptr, PropertyTarget_Ribbon, true}, // 12.0.5 RibbonGeneration
    {"r_overtime_fixed_angle", "Fixed Angle", "ribbon fixed angle overlength", vyr_graph_overlength_fixed_angle, &RibbonFixedAngle, &IsRibbonFixedAngle, ConditionType_RibbonFixedAngle, nullptr, PropertyTarget_Ribbon, true}, // 12.0.6 RibbonFixedAngle
    {"r_overtime_fixed_angle_normal", "Fixed Angle Normal", "ribbon fixed angle normal", vyr_graph_none, &RibbonFixedAngleNormal, &IsRibbonFixedAngle, ConditionType_RibbonFixedAngle, nullptr, PropertyTarget_Ribbon, true}, // 12.0.7 RibbonFixedAngleNormal
    {"r_loop_length", "Loop Length (millisecs)", "ribbon loop length repeat", vyr_graph_none, &EmitterLoopLength, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 12.0.8 EmitterLoopLength
    {"r_relative_position", "Relative Position", "relative position emitter space", vyr_graph_none, &RibbonRelativePosition, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 12.0.9 RibbonRelativePosition
    {"r_orient_to_camera", "Orient to Camera on Creation", "orient to camera face camera ribbon emitter rotation", vyr_graph_none, &EmitterOrientToCamera, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 12.0.10 EmitterOrientToCamera
    {"r_delay_spawning", "Delay Spawning (millisecs)", "delay spawning delay emission", vyr_graph_none, &EmitterDelaySpawning, &AlwaysTrueCondition, ConditionType_None, &CopySpawnOptions, PropertyTarget_Ribbon, true}, // 13.0.0 EmitterDelaySpawning
    {"r_single", "Single", "single spawn one off spawn once", vyr_graph_none, &EmitterSingleSpawn, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 13.0.1 EmitterSingleSpawn
    {"r_spawn_amount", "Spawn Amount", "single spawn amount", vyr_graph_none, &EmitterSpawnAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Ribbon, true}, // 13.0.2 EmitterSpawnAmount
    {"r_spawn_amount_variation", "Spawn Amount Variation", "single spawn amount", vyr_graph_none, &EmitterSpawnAmountVariation, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Ribbon, true}, // 13.0.3 EmitterSpawnAmountVariation
    {"r_single_decay_amount", "Decay Amount", "single spawn decay falloff tail amount", vyr_graph_none, &EmitterSingleDecayAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Ribbon, true}, // 13.0.4 EmitterSingleDecayAmount
    {"r_single_decay_time", "Decay Time (millisecs)", "single spawn decay falloff tail time", vyr_graph_none, &EmitterSingleDecayTime, &SingleDecayCondition, ConditionType_SingleDecay, nullptr, PropertyTarget_Ribbon, true}, // 13.0.5 EmitterSingleDecayTime
    {"r_single_decay_shape", "Decay Shape", "single spawn decay falloff tail shape curve", vyr_graph_none, &EmitterSingleDecayShape, &SingleDecayCondition, ConditionType_SingleDecay, nullptr, PropertyTarget_Ribbon, true}, // 13.0.6 EmitterSingleDecayShape
    {"r_single_shot_limit", "Single Loop Amount", "single spawn loop count loop amount", vyr_graph_none, &EmitterSingleLoopAmount, &SingleSpawnCondition, ConditionType_Single, nullptr, PropertyTarget_Ribbon, true}, // 13.0.7 EmitterSingleLoopAmount
    {"r_image", "Image", "ribbon texture particle image shape", vyr_graph_none, &EmitterImage, &AlwaysTrueCondition, ConditionType_None, &CopyImageProperties, PropertyTarget_Ribbon, true}, // 14.0.0 EmitterImage
    {"r_animation_options", "Animate", "animation options start frame play once reverse", vyr_graph_none, &EmitterAnimationOptions, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 14.0.1 EmitterAnimationOptions
    {"r_property_emitter_width", "Emitter Width", "emitter width area width ribbon size area size", vyr_graph_property_emitter_width, &EmitterWidth, &IsNotPointCondition, ConditionType_NotPoint, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.0 EmitterWidth
    {"r_property_emitter_height", "Emitter Height", "emitter height area height ribbon size area size", vyr_graph_property_emitter_height, &EmitterHeight, &IsNotPointCondition, ConditionType_NotPoint, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.1 EmitterHeight
    {"r_property_emitter_depth", "Emitter Depth", "emitter depth area depth ribbon size area size", vyr_graph_property_emitter_depth, &EmitterDepth, &IsNotPointCondition, ConditionType_NotPoint, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.2 EmitterDepth
    {"r_property_arc_size", "Arc Size", "cylinder arc size ellipse arc size", vyr_graph_property_arc_size, &EmitterArcSize, &IsCircularCondition, ConditionType_Circular, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.3 EmitterArcSize
    {"r_property_arc_offset", "Arc Offset", "cylinder arc offset ellipse arc offset", vyr_graph_property_arc_offset, &EmitterArcOffset, &IsCircularCondition, ConditionType_Circular, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.4 EmitterArcOffset
    {"r_property_splatter", "Splatter", "splatter scatter distribution area", vyr_graph_property_splatter, &EmitterSplatter, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.0.5 EmitterSplatter
    {"r_emitter_transform_roll", "Emitter Angle Roll", "emitter roll angle transform roll", vyr_graph_transform_roll, &EmitterTransformRoll, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.1.0 EmitterTransformRoll
    {"r_emitter_transform_pitch", "Emitter Angle Pitch", "emitter pitch angle transform pitch", vyr_graph_transform_pitch, &EmitterTransformPitch, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.1.1 EmitterTransformPitch
    {"r_emitter_transform_yaw", "Emitter Angle Yaw", "emitter yaw angle transform yaw", vyr_graph_transform_yaw, &EmitterTransformYaw, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.1.2 EmitterTransformYaw
    {"r_emitter_transform_translate_x", "Translate X", "emitter translate x transform", vyr_graph_transform_translate_x, &EmitterTranslateX, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.2.0 EmitterTranslateX
    {"r_emitter_transform_translate_y", "Translate Y", "emitter translate y transform", vyr_graph_transform_translate_y, &EmitterTranslateY, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.2.1 EmitterTranslateY
    {"r_emitter_transform_translate_z", "Translate Z", "emitter translate z transform", vyr_graph_transform_translate_z, &EmitterTranslateZ, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 15.2.2 EmitterTranslateZ
    {"r_base_amount", "Single Spawn Amount", "base spawn rate spawn amount emission rate", vyr_graph_base_amount, &EmitterSpawnRate, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.0.0 EmitterSpawnRate
    {"r_variation_amount", "Spawn Rate Variation", "spawn rate variation spawn amount emission rate", vyr_graph_variation_amount, &EmitterSpawnRateVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.0.1 EmitterSpawnRateVariation
    {"r_base_lifetime", "Base Life", "base lifetime age expire", vyr_graph_base_life, &ParticleLife, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.1.0 ParticleLife
    {"r_variation_life", "Life Variation", "lifetime variation age expire", vyr_graph_variation_life, &ParticleLifeVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.1.1 ParticleLifeVariation
    {"r_base_ribbon_width", "Base Width", "base size ribbon width", vyr_graph_base_width, &RibbonWidth, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.2.0 RibbonWidth
    {"r_variation_ribbon_width", "Width Variation", "variation size ribbon width", vyr_graph_variation_width, &RibbonWidthVariation, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.2.1 RibbonWidthVariation
    {"r_overtime_width", "Width Overtime", "ribbon size width overtime", vyr_graph_overtime_width, &RibbonWidthOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.2.2 RibbonWidthOvertime
    {"r_overtime_ribbon_scale", "Overall Scale Overtime", "ribbon size scale overtime", vyr_graph_overtime_overall_scale, &RibbonScaleOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.2.3 RibbonScaleOvertime
    {"r_width_overlength", "Width Over Length", "ribbon size width over length", vyr_graph_overlength_width, &RibbonWidthOverlength, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.2.4 RibbonWidthOverlength
    {"r_noise_enable", "Enable Noise", "ribbon noise displacement lightning energy", vyr_graph_none, &RibbonNoiseEnable, &AlwaysTrueCondition, ConditionType_None, &CopyRibbonOptions, PropertyTarget_Ribbon, true}, // 16.3.0 RibbonNoiseEnable
    {"r_noise_algorithm", "Noise Algorithm", "ribbon noise algorithm simplex gradient value", vyr_graph_none, &RibbonNoiseAlgorithm, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.1 RibbonNoiseAlgorithm
    {"r_noise_frequency", "Noise Frequency", "ribbon noise frequency detail wavelength", vyr_graph_none, &RibbonNoiseFrequency, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.2 RibbonNoiseFrequency
    {"r_noise_speed", "Noise Speed", "ribbon noise speed churn", vyr_graph_none, &RibbonNoiseSpeed, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.3 RibbonNoiseSpeed
    {"r_noise_phase_range", "Noise Phase Range", "ribbon noise phase range decorrelate", vyr_graph_none, &RibbonNoisePhaseRange, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.4 RibbonNoisePhaseRange
    {"r_noise_lock_rate", "Noise Lock Rate", "ribbon noise lock rate quantize lightning snap", vyr_graph_none, &RibbonNoiseLockRate, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.5 RibbonNoiseLockRate
    {"r_noise_octaves", "Noise Octaves", "ribbon noise octaves detail layers", vyr_graph_none, &RibbonNoiseOctaves, &RibbonHasNoise, ConditionType_RibbonNoise, nullptr, PropertyTarget_Ribbon, true}, // 16.3.6 RibbonNoiseOctaves
    {"r_overtime_noise_amount", "Noise Amount Overtime", "ribbon noise amount displacement", vyr_graph_overtime_noise_amount, &RibbonNoiseAmountOvertime, &RibbonHasNoise, ConditionType_RibbonNoise, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.3.7 RibbonNoiseAmountOvertime
    {"r_overtime_noise_scroll", "Noise Scroll Overtime", "ribbon noise scroll travel", vyr_graph_overtime_noise_scroll, &RibbonNoiseScrollOvertime, &RibbonHasNoise, ConditionType_RibbonNoise, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.3.8 RibbonNoiseScrollOvertime
    {"r_overlength_noise_envelope", "Noise Envelope Overlength", "ribbon noise envelope pin ends", vyr_graph_overlength_noise_envelope, &RibbonNoiseEnvelopeOverlength, &RibbonHasNoise, ConditionType_RibbonNoise, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.3.9 RibbonNoiseEnvelopeOverlength
    {"r_lag_enable", "Enable Lag", "ribbon lag trail behind drag whip", vyr_graph_none, &RibbonLagEnable, &AlwaysTrueCondition, ConditionType_None, &CopyRibbonOptions, PropertyTarget_Ribbon, true}, // 16.4.0 RibbonLagEnable
    {"r_lag_time", "Lag Time", "ribbon lag time reach milliseconds", vyr_graph_none, &RibbonLagTime, &RibbonHasLag, ConditionType_RibbonLag, nullptr, PropertyTarget_Ribbon, true}, // 16.4.1 RibbonLagTime
    {"r_overtime_lag_amount", "Lag Amount Overtime", "ribbon lag amount trail behind", vyr_graph_overtime_lag_amount, &RibbonLagAmountOvertime, &RibbonHasLag, ConditionType_RibbonLag, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.4.2 RibbonLagAmountOvertime
    {"r_overlength_lag_profile", "Lag Profile Overlength", "ribbon lag profile whip drag", vyr_graph_overlength_lag_profile, &RibbonLagProfileOverlength, &RibbonHasLag, ConditionType_RibbonLag, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.4.3 RibbonLagProfileOverlength
    {"r_overtime_color", "Color Overtime", "particle color overtime color ramp ", vyr_graph_overtime_red, &ParticleColorRow, &AlwaysTrueCondition, ConditionType_None, &CopyColorRibbonGraphs, PropertyTarget_Ribbon, true}, // 16.5.0 ParticleColor
    {"r_emitter_hue", "Hue", "color hue", vyr_graph_none, &ParticleHue, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 16.5.1 ParticleHue
    {"r_random_color", "Random Colour from Gradient", "random color", vyr_graph_none, &ParticleRandomColor, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 16.5.2 ParticleRandomColor
    {"r_exclude_from_global_hue", "Exclude from Global Hue Adjustments", "exclude global hue color", vyr_graph_none, &ParticleGlobalHueExclude, &AlwaysTrueCondition, ConditionType_None, nullptr, PropertyTarget_Ribbon, true}, // 16.5.3 ParticleGlobalHueExclude
    {"r_overtime_blendfactor", "Blendfactor Overtime", "blend factor overtime alpha blend additive blend color", vyr_graph_overtime_blendfactor, &ParticleBlendFactorOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.4 ParticleBlendFactorOvertime
    {"r_overtime_heat_response", "Heat Response", "color heat response overtime", vyr_graph_overtime_heat_response, &ParticleHeatResponseOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.5 ParticleHeatResponseOvertime
    {"r_overtime_gradient_mapper", "Gradient Mapper", "texture influence overtime", vyr_graph_overtime_gradient_mapper, &ParticleGradientMapperOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.6 ParticleGradientMapperOvertime
    {"r_overtime_intensity", "Intensity Overtime", "intensity overtime alpha overtime additive blend color", vyr_graph_overtime_intensity, &ParticleIntensityOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.7 ParticleIntensityOvertime
    {"r_overtime_alpha_sharpness", "Alpha Sharpness", "alpha sharpness overtime", vyr_graph_overtime_alpha_sharpness, &ParticleAlphaSharpnessOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.8 ParticleAlphaSharpnessOvertime
    {"r_overtime_curved_alpha", "Curved Alpha", "curved alpha overtime", vyr_graph_overtime_curved_alpha, &ParticleCurvedAlphaOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.9 ParticleCurvedAlphaOvertime
    {"r_overtime_uv_offset_y", "UV Offset", "uv offset", vyr_graph_overtime_uv_offset_y, &RibbonUVOffsetY, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.10 RibbonUVOffsetY
    {"r_overtime_uv_scale_y", "UV Scale", "uv offset", vyr_graph_overtime_uv_scale_y, &RibbonUVScaleY, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.11 RibbonUVScaleY
    {"r_overtime_morph_amount", "Morph Amount Overtime", "ribbon morph amount", vyr_graph_overtime_morph_amount, &RibbonMorphAmountOvertime, &RibbonIsMorphed, ConditionType_RibbonMorph, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.5.12 RibbonMorphAmountOvertime
    {"r_overlength_intensity", "Intensity", "intensity over length", vyr_graph_overlength_intensity, &RibbonIntensityOverlength, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.0 RibbonIntensityOverlength
    {"r_overlength_alpha_sharpness", "Alpha Sharpness", "alpha sharpness over length", vyr_graph_overlength_alpha_sharpness, &RibbonAlphaSharpnessOverlength, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.1 RibbonAlphaSharpnessOverlength
    {"r_overlength_curved_alpha", "Curved Alpha", "curved alpha over length", vyr_graph_overlength_curved_alpha, &RibbonCurvedAlphaOverlength, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.2 RibbonCurvedAlphaOverlength
    {"r_overlength_gradient_map", "Gradient Map", "gradient map over length color", vyr_graph_overlength_gradient_map, &RibbonGradientMapOverlength, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.3 RibbonGradientMapOverlength
    {"r_overtime_clip_offset", "Clip Offset Overtime", "ribbon clip offset", vyr_graph_overtime_clip_offset, &RibbonClipOffsetOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.4 RibbonClipOffsetOvertime
    {"r_overtime_clip_size", "Clip Size Overtime", "ribbon clip size", vyr_graph_overtime_clip_size, &RibbonClipSizeOvertime, &AlwaysTrueCondition, ConditionType_None, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.5 RibbonClipSizeOvertime
    {"r_overlength_morph_bias", "Morph Bias Overlength", "ribbon morph bias", vyr_graph_overlength_morph_bias, &RibbonMorphBiasOverlength, &RibbonIsMorphed, ConditionType_RibbonMorph, &CopyEmitterGraph, PropertyTarget_Ribbon, true}, // 16.6.6 RibbonMorphBiasOverlength
};

//-------------------------------------------------------------------------------------------------
// [SECTION] Building rows, groups and sections
//-------------------------------------------------------------------------------------------------

vyr_property_t CreateProperty(const char* key, uint32_t target, uint32_t graph_type, const char* keywords, vyr_property_draw_fn draw,
                              vyr_property_condition_fn condition, uint32_t condition_type, vyr_property_copy_fn copy, bool indexed) {
    vyr_property_t row;
    // Clears the fields that no parameter sets: group_index, the two search flags and the label.
    // Without it they would hold whatever was on the stack, since the row is returned by value and
    // copied into the tables. The cast tells the compiler that clearing a class type byte by byte
    // is intended. It has to come before the strings are assigned, or it would wipe them.
    memset((void*)&row, 0, sizeof row);
    // The key goes in first because the hash below is taken from this stored copy and not from the
    // argument.
    row.key = vyr_str_t<64>(key);
    vyr_hasher_s hasher;
    // ReIndexProperties enters the row under this number, while FindPropertyIndex later hands the
    // map plain text. The two meet only if the hash covers the same characters with the same seed
    // as the map's own hash of a string, so changing the seed or the length here would make each
    // key impossible to find.
    row.key_hash = vyr_Hash(&hasher, row.key.c_str(), row.key.characters(), 0);
    row.target = target;
    // An empty string is a valid value and is what the layout rows pass. The pointer itself is
    // never null in the tables.
    row.keywords = vyr_str_t<256>(keywords);
    row.draw = draw;
    row.condition = condition;
    row.condition_type = condition_type;
    row.copy = copy;
    row.graph_type = graph_type;
    // Only records the wish to be indexed. The row gets into the map when ReIndexProperties runs,
    // so a row added after that stays unknown to lookups until the index is built again.
    row.indexed = indexed;
    // Returned by value, so the caller owns the row and can still complete it before storing it.
    // add_table uses that to set the label, for which there is no parameter here.
    return row;
}

// Leaves the rows and section_index as they are, so the group handed in must already have an empty
// row vector, as the zeroed one from add_table does. Called on a group that has been filled, it
// would change the header fields and keep the old rows.
void InitPropertyGroup(vyr_property_group_t* group, const char* name, vyr_property_condition_fn condition, uint32_t condition_type,
                       vyr_group_copy_fn copy) {
    group->name = vyr_str_t<64>(name);
    group->condition = condition;
    group->condition_type = condition_type;
    group->copy = copy;
    // The default for a group built directly through this function. add_table replaces it at once
    // with the flag from the group's record.
    group->tree_node = true;
}

// Like InitPropertyGroup, this writes only the header fields. The groups vector is not touched, so
// it has to be empty, that is zeroed, before the call, and the section must already be at its
// final address or be copied as a whole afterwards.
void InitPropertySection(vyr_property_section_t* section, const char* name, const char* icon, uint32_t target,
                         vyr_property_condition_fn condition, uint32_t condition_type, vyr_section_copy_fn copy) {
    section->name = vyr_str_t<64>(name);
    section->icon = vyr_str_t<16>(icon);
    section->condition = condition;
    section->condition_type = condition_type;
    // add_table passes CopyEffectSection for the effect, emitter and ribbon sections alike. In
    // spite of its name it is not limited to effect sections.
    section->copy = copy;
    section->target = target;
}

// Appends one table's sections, each with its groups and their rows.
template <size_t S, size_t G, size_t R>
static void add_table(Properties* properties, const PropertySectionRecord (&sections)[S], const PropertyGroupRecord (&groups)[G],
                      const PropertyRowRecord (&rows)[R]) {
    // The number of sections already present turns the local index s into the absolute place that
    // the group records use. In the order of AddAllProperties it is 0 for the effect table, 2 for
    // the emitter table and 11 for the ribbon table.
    const uint32_t first_section = properties->sections.size;
    // This cursor and the next one run through the whole table and are not reset for each section.
    // That is how a group finds its rows without storing an offset, and also why the order of the
    // records is part of the data.
    uint32_t next_group = 0;
    uint32_t next_row = 0;
    for (size_t s = 0; s < S; s++) {
        const PropertySectionRecord& record = sections[s];
        vyr_property_section_t zeroed;
        // The zeroed copy gives the new section empty vectors and null pointers before it is
        // pushed. InitPropertySection relies on this, as it never sets up the groups vector.
        memset((void*)&zeroed, 0, sizeof zeroed);
        // The pointer refers to the element inside the vector, not to the local copy. It may go
        // stale once another section is pushed and the storage grows, so it is taken afresh on
        // each pass and used only until the next push_back on the sections.
        vyr_property_section_t* section = &properties->sections.push_back(zeroed);
        InitPropertySection(section, record.name, record.icon, record.target, record.condition, record.condition_type, &CopyEffectSection);
        // Takes groups as long as they name the current section. In the emitter table, with
        // first_section 2 and s 6, the four groups marked 8 are taken in one go. A group listed
        // out of order blocks the cursor: neither it nor anything after it would be added, and
        // nothing would report it. The bounds test comes first so that the record past the last
        // one is not read.
        while (next_group < G && groups[next_group].section == first_section + s) {
            // The cursor moves on here, before the rows are read, so the loop ends even for a
            // group with a row_count of 0.
            const PropertyGroupRecord& group_record = groups[next_group++];
            vyr_property_group_t zeroed_group;
            memset((void*)&zeroed_group, 0, sizeof zeroed_group);
            // Pushed onto the stored section and then filled in place. As with the section, the
            // pointer holds only until the next group is pushed, and the row loop below adds to
            // the group's own vector, which does not move the group.
            vyr_property_group_t* group = &section->groups.push_back(zeroed_group);
            InitPropertyGroup(group, group_record.name, group_record.condition, group_record.condition_type, group_record.copy);
            // Has to follow InitPropertyGroup, which would otherwise put the flag back to true,
            // for instance for "Emission Type" and the path groups.
            group->tree_node = group_record.tree_node;
            // The second test keeps the cursor within the table when the counts add up to more
            // than R. The last groups then simply come out short. Counts that add up to less leave
            // the final rows of the table unbuilt.
            for (uint32_t i = 0; i < group_record.row_count && next_row < R; i++) {
                const PropertyRowRecord& row = rows[next_row++];
                // The fallback means that the panel never has to test a row from these tables for
                // a null draw function. Arguments here follow CreateProperty's parameter order,
                // which differs from the field order of the record: target and graph type come
                // before the keywords.
                vyr_property_t built = CreateProperty(row.key, row.target, row.graph_type, row.keywords, row.draw ? row.draw : &DrawPropertyValue,
                                                      row.condition, row.condition_type, row.copy, row.indexed);
                // Set on the finished row before it is copied into the group. Doing it after the
                // push_back would change only the local copy.
                built.label = row.label;
                // The group holds its own copy of the row. Pushing may move the rows already
                // there, so a pointer to a row should not be kept while the tables are still being
                // built.
                group->rows.push_back(built);
            }
        }
    }
}

// Must run first, on an empty section list, since its groups name sections 0 and 1. The array
// sizes S, G and R are deduced from the tables, so a new record needs no size constant to be
// updated, only the row_count of its group.
void AddEffectProperties(Properties* properties) { add_table(properties, kEffectSections, kEffectGroups, kEffectRows); }

// Must run when exactly two sections are present. On an empty list first_section would be 0, so
// the groups marked 2 would land on the third emitter section, "Particle Rotation and Alignment",
// instead of the first, and the groups marked 9 and 10 would find no section at all.
void AddEmitterProperties(Properties* properties) { add_table(properties, kEmitterSections, kEmitterGroups, kEmitterRows); }

// Must run when exactly eleven sections are present, since the first ribbon group names section
// 11. With any other number the groups would be attached to the wrong sections or to none.
void AddRibbonProperties(Properties* properties) { add_table(properties, kRibbonSections, kRibbonGroups, kRibbonRows); }

// The order is fixed by the absolute section numbers in the group records. The calls append and
// clear nothing, so a second run would add every section again, and as the list would then start
// beyond the numbers in the records, those new sections would have no groups. The aliases are not
// loaded here: LoadPropertyMaps needs a call of its own afterwards.
void AddAllProperties(Properties* properties) {
    AddEffectProperties(properties);
    AddEmitterProperties(properties);
    AddRibbonProperties(properties);
    // Comes after the three tables, so that whatever it adds to the section list does not shift
    // the places 0 to 16 that their group records count on.
    AddForceFields(properties);
    // Last, because the index stores positions. A section, group or row inserted later would make
    // the stored section, group and row numbers point at something else.
    ReIndexProperties(properties);
}

// Compares for equality and does not test bits, although the target values are powers of two. A
// combined value such as 6, emitter and ribbon together, gives vyr_type_effect, and so do
// PropertyTarget_Path and PropertyTarget_Layout. Pass a section's target here, not a row's.
uint32_t GetSectionIntendedTargetType(uint32_t section_target) {
    if (section_target == PropertyTarget_Emitter) return vyr_type_emitter;
    if (section_target == PropertyTarget_Ribbon) return vyr_type_ribbon_emitter;
    return vyr_type_effect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The name index
//-------------------------------------------------------------------------------------------------

void ReIndexProperties(Properties* properties) {
    // Visits the sections in panel order and writes both directions: from a key to its place in
    // the map, and from a group or row back to what contains it. It goes by index and not by
    // iterator because the indices are the data being stored.
    for (uint32_t s = 0; s < properties->sections.size; s++) {
        vyr_property_section_t& section = properties->sections.data[s];
        for (uint32_t g = 0; g < section.groups.size; g++) {
            // References are enough here, as nothing is added to the sections, groups or rows
            // during the walk. Only the map grows.
            vyr_property_group_t& group = section.groups.data[g];
            // Set for each group, even one without any indexed rows, so a group can be traced back
            // to its section whatever it contains.
            group.section_index = s;
            for (uint32_t r = 0; r < group.rows.size; r++) {
                vyr_property_t& row = group.rows.data[r];
                // Skips the row's group_index as well as its map entry, so it keeps the 0 from
                // CreateProperty. In the tables above the skipped rows open and close path
                // sub-panels and sit in sections 3 and 11, which have one group each, so 0 is
                // their true group. An unindexed row in a later group would need its group_index
                // set before this test.
                if (!row.indexed) continue;
                // Only the group's place within its section. The section is reached through the
                // group's section_index, so a row needs both to be located from the row alone.
                row.group_index = g;
                PropertyIndexEntry entry = {};
                entry.section = s;
                // Packs section and group into one number that is unique over the whole panel: the
                // section in the upper 16 bits, the group in the lower 16. "Color and Blending" is
                // group 6 of section 10 and gives 10 * 65536 + 6 = 655366. FindPropertyRow masks
                // the lower half out again. This holds for up to 65536 groups in a section.
                entry.group = s * 65536u + g;
                // The place within the group, counting layout and unindexed rows too, because it
                // is used directly as an index into the group's row vector.
                entry.row = r;
                entry.key_hash = row.key_hash;
                // Entered under the hash made by CreateProperty, not under the text. The entry is
                // a small copy with positions and no pointers, so it stays right if the vectors'
                // storage moves, but not if rows are reordered.
                properties->property_index_map.SetIndex(row.key_hash, entry);
            }
        }
    }
}

// Sub-properties: graphs a row edits beside the one its key names (the height beside the width, the
// pitch and yaw spins beside the roll, the green and blue beside the red), and a graph whose row key
// differs from the graph's name. Each is found by the graph's name.
struct PropertyAliasRecord {
    // The alias text is not written here but asked of vyr_GraphTypeName when the map is loaded, so
    // it follows the library's own name for the graph.
    uint32_t graph_type; // its name is the alias
    // Has to match a row's key exactly. A key that no row has makes LoadPropertyMaps skip the
    // record without a message, so a renamed row loses its aliases silently.
    const char* row;     // the key of the row that edits it
};
// The 24 records lead to ten rows. The first graph of most families, such as the width or the roll
// spin, is listed too, since its row key is "base_size" or "base_spin" and not the graph's name.
// They point at effect and particle-emitter rows; no ribbon row is named here.
static const PropertyAliasRecord kPropertyAliases[] = {
    {vyr_graph_global_width, "global_particle_size"},  {vyr_graph_global_height, "global_particle_size"},
    {vyr_graph_global_roll_spin, "global_spin"},       {vyr_graph_global_pitch_spin, "global_spin"},
    {vyr_graph_global_yaw_spin, "global_spin"},        {vyr_graph_base_life, "base_lifetime"},
    {vyr_graph_base_width, "base_size"},               {vyr_graph_base_height, "base_size"},
    {vyr_graph_variation_width, "variation_size"},     {vyr_graph_variation_height, "variation_size"},
    {vyr_graph_overtime_width, "overtime_size"},       {vyr_graph_overtime_height, "overtime_size"},
    {vyr_graph_base_roll_spin, "base_spin"},           {vyr_graph_base_pitch_spin, "base_spin"},
    {vyr_graph_base_yaw_spin, "base_spin"},            {vyr_graph_variation_roll_spin, "variation_spin"},
    {vyr_graph_variation_pitch_spin, "variation_spin"}, {vyr_graph_variation_yaw_spin, "variation_spin"},
    {vyr_graph_overtime_roll_spin, "overtime_spin"},   {vyr_graph_overtime_pitch_spin, "overtime_spin"},
    {vyr_graph_overtime_yaw_spin, "overtime_spin"},    {vyr_graph_overtime_red, "overtime_color"},
    {vyr_graph_overtime_green, "overtime_color"},      {vyr_graph_overtime_blue, "overtime_color"},
};

// Copies index entries under further names, so it needs ReIndexProperties to have run before. On
// an empty index each lookup would fail and no alias would be added. Because the entries are
// copies, rebuilding the index after a change to the tables does not bring the aliases up to date.
void LoadPropertyMaps(Properties* properties) {
    for (const PropertyAliasRecord& alias : kPropertyAliases) {
        // Held in a local because the name is used three times below: for the length test, for the
        // lookup among the row keys and as the alias itself. A length of 1 or less is treated as
        // having no name.
        const vyr_str_t<64> name = vyr_GraphTypeName(alias.graph_type);
        // In spite of its name this is a position in the index map's data array, not a row number.
        // VYR_NONE means that no indexed row has that key.
        const uint32_t row = properties->property_index_map.GetIndex(alias.row);
        // A name that is a row key of its own keeps finding that row.
        if (name.length <= 1 || row == VYR_NONE || properties->property_index_map.GetIndex(name.c_str()) != VYR_NONE) continue;
        // The alias gets the same entry as its row, so a lookup by either name ends at the same
        // place. "base_height", for instance, receives the entry of "base_size": section 10, group
        // 2, row 0.
        properties->property_alias_map.Insert(name.c_str(), properties->property_index_map.data.data[row]);
    }
}

// Two maps are asked in a fixed order, row keys first, so an alias can never hide a row that has
// that name as its key. The result points into a map's own storage, so it should be used straight
// away and not held across anything that adds to the maps.
const PropertyIndexEntry* FindPropertyIndex(Properties* properties, const char* key) {
    // A null key counts as not found, so callers may pass on a link that has no key without
    // testing it first.
    if (!key) return nullptr;
    // GetIndex gives a position in the data array or VYR_NONE. Position 0 is a valid hit, so the
    // result has to be compared with VYR_NONE and not tested for being non-zero.
    uint32_t index = properties->property_index_map.GetIndex(key);
    if (index != VYR_NONE) return &properties->property_index_map.data.data[index];
    // Reached only when the key is not a row key. The variable is reused, and its new value
    // belongs to the alias map's data array, not to that of the index map.
    index = properties->property_alias_map.GetIndex(key);
    return index != VYR_NONE ? &properties->property_alias_map.data.data[index] : nullptr;
}

// Turns the stored position back into a row. For "base_height" the alias entry gives section 10,
// packed group 655362 and row 0, and 655362 & 0xFFFF is 2, so the result is the row "base_size" in
// "Particle Size". The pointer refers to the table's own row, not to a copy: what is written
// through it, such as a search flag, stays, and it is valid only as long as the tables are.
vyr_property_t* FindPropertyRow(Properties* properties, const char* key) {
    const PropertyIndexEntry* found = FindPropertyIndex(properties, key);
    if (!found) return nullptr;
    const PropertyIndexEntry& entry = *found;
    // The entry is only a set of numbers, so each of them is tested against the tables as they are
    // now before it is used. An entry that no longer fits gives null and not a read past the end.
    // An entry that still fits but whose row has changed places is not noticed.
    if (entry.section >= properties->sections.size) return nullptr;
    vyr_property_section_t& section = properties->sections.data[entry.section];
    // Drops the section from the upper half of the packed value. Using entry.group directly as an
    // index would work for section 0 only, where the upper half is 0.
    const uint32_t group = entry.group & 0xFFFFu;
    if (group >= section.groups.size || entry.row >= section.groups.data[group].rows.size) return nullptr;
    // The row test above has already reached into this group, which is why the group's own bound
    // has to be tested first in that condition.
    return &section.groups.data[group].rows.data[entry.row];
}

// The vectors are released by hand and from the inside out. Pointers to rows, groups or sections
// taken earlier, including those from FindPropertyRow, are no longer valid after this.
void ReleasePropertyTables(Properties* properties) {
    for (vyr_property_section_t& section : properties->sections) {
        // By reference, so that free acts on the stored vector and not on a copy of it. The rows
        // have to go before the groups, because the groups' storage holds the only pointers to
        // them.
        for (vyr_property_group_t& group : section.groups) group.rows.free();
        // Possible only after the loop above has released the rows of each group in this section.
        section.groups.free();
    }
    // Comes after the loop for the same reason: the section storage holds the groups vectors that
    // the loop walks.
    properties->sections.free();
    // The condition messages belong to the same Properties object but are filled separately, by
    // LoadPropertyConditionTypes, so they are released on their own and in no particular order
    // relative to the sections.
    properties->condition_types.free();
    properties->search_results.free();
    // The payload holds copies of rows in a vector of its own, so freeing the tables does not
    // release it. Rows may still be in it from the last drag.
    properties->drag_payload.rows.free();
}

} // namespace vyr_editor
