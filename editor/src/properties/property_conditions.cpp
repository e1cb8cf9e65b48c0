// When a row, group or section of the Properties panel is available, and the messages that say why
// one is not. Every condition only reads; a condition that tests the edited emitter is false when
// there is none (effect rows pass none), so the insights and the group copies may call any of them.
#include <string.h>

#include <initializer_list>

#include "properties/property_rows.h"
#include "properties/properties.h"

namespace vyr_editor {

// Answers yes-or-no questions about the selection and the edited descriptor, and keeps the texts
// that explain a refusal. The predicates share one four-parameter signature and read state flags,
// the emission type, and particle, ribbon or path properties through the small helpers above them;
// some call another predicate first and pass all four parameters on. Several flags stay meaningful
// only under certain emission types, so predicates test the type together with the flag. The texts
// live in a constant table by condition type. LoadPropertyConditionTypes copies it into
// Properties, and until that has run the two lookups at the end return an empty string.
uint32_t EmissionTypeOf(vyr_effect_descriptor_s* descriptor) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    // A descriptor without shared properties counts as a point emitter. Conditions that exclude
    // points are then false for it, while those that accept points, such as the emission step
    // test, can still pass.
    return shared ? shared->emission_type : vyr_emission_point;
}

// ---- What the conditions read ----------------------------------------------------------------------------

static bool has_state(const vyr_effect_descriptor_s* d, uint32_t bit) { return (d->common.state_flags & bit) != 0; }
static bool is_emitter_type(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_emitter; }
static bool is_ribbon_type(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_ribbon_emitter; }
// Reads the control profile, whereas PathUsedAsTrajectory reads a property flag and the emission
// type. The two are separate sources, so one cannot stand in for the other.
static bool follows_path(const vyr_effect_descriptor_s* d) { return (d->common.control_profile & vyr_profile_path_trajectory) != 0; }
// Gives the low two bits of the GPU flags, a value from 0 to 3, and 0 when there are no GPU
// properties. The alignment conditions below test these bits one at a time or as a whole value.
static uint32_t billboard_of(vyr_effect_descriptor_s* d) {
    const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(d);
    return gpu ? (gpu->flags & 3u) : 0u;
}
static const vyr_particle_emitter_properties_s* particle_of(vyr_effect_descriptor_s* d) { return vyr_GetParticleEmitterProperties(d); }
// The path a path row works on: the row's own, else the emitter's first path; null without either.
static vyr_emitter_path_s* path_of(vyr_effect_descriptor_s* second, vyr_emitter_path_s* path) {
    // The row's own path wins even when there is no emitter, so with several paths each row
    // answers for its own path and not for the first.
    if (path) return path;
    return second ? vyr_GetEmitterPath(second) : nullptr;
}
static bool any_of(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        if (v == value) return true;
    return false;
}

// The parameter names are part of the contract: every body refers to `selection`, `effect`, `e`
// and `path` by these names. Each is marked as possibly unused because most bodies read only `e`.
// The macro is undefined again after the last condition.
#define CONDITION(name)                                                                                                    \
    bool name([[maybe_unused]] Selection* selection, [[maybe_unused]] vyr_effect_descriptor_s* effect,                           \
              [[maybe_unused]] vyr_effect_descriptor_s* e, [[maybe_unused]] vyr_emitter_path_s* path)

// ---- What is edited -------------------------------------------------------------------------------------------

CONDITION(AlwaysTrueCondition) { return true; }
// This and the next three conditions ask the selection and never look at `e`, so they also work
// for effect rows, where `e` is null.
CONDITION(EffectEditedCondition) { return EffectIsBeingEdited(selection); }
CONDITION(EmitterEditedCondition) { return EmitterIsBeingEdited(selection); }
CONDITION(RibbonEditedCondition) { return RibbonIsBeingEdited(selection); }
CONDITION(EmitterOrRibbonEditedCondition) {
    return EmitterIsBeingEdited(selection) || RibbonIsBeingEdited(selection);
}
// The descriptor handed in must be a ribbon and the selection must also be editing one; either
// alone is not enough.
CONDITION(RibbonLagAvailable) { return e && is_ribbon_type(e) && RibbonIsBeingEdited(selection); }

// ---- Spawning -------------------------------------------------------------------------------------------------

CONDITION(SingleSpawnCondition) { return e && has_state(e, VYR_STATE_SINGLE); }
CONDITION(SingleDecayCondition) {
    if (!e || !has_state(e, VYR_STATE_SINGLE)) return false;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(e);
    // Without shared properties there is no decay amount to read, so this is false and
    // SingleNoDecayCondition takes the case.
    return shared && shared->single_decay_amount != 0;
}
// Not the plain opposite of SingleDecayCondition. With Single set exactly one of the two is true;
// with Single clear, or no emitter, both are false.
CONDITION(SingleNoDecayCondition) {
    if (!e || !has_state(e, VYR_STATE_SINGLE)) return false;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(e);
    // Missing shared properties count as no decay, which keeps the pair complementary for single
    // emitters.
    return !shared || shared->single_decay_amount == 0;
}
CONDITION(CanSpawnOverDistanceCondition) {
    return e && !has_state(e, VYR_STATE_SINGLE) && !vyr_EmitsFromAnotherEmitter(EmissionTypeOf(e));
}

// ---- Emission types -------------------------------------------------------------------------------------------

CONDITION(IsOtherEmitterEmissionType) { return e && EmissionTypeOf(e) == vyr_emission_other_emitter; }
CONDITION(IsSpawnOnRibbonEmissionType) { return e && EmissionTypeOf(e) == vyr_emission_spawn_on_ribbon; }
CONDITION(IsSpawnOnRibbonOrOtherEmitterEmissionType) { return e && vyr_EmitsFromAnotherEmitter(EmissionTypeOf(e)); }
CONDITION(IsIcoSphereCondition) { return e && EmissionTypeOf(e) == vyr_emission_icosphere; }
CONDITION(IsLineCondition) { return e && EmissionTypeOf(e) == vyr_emission_line; }
CONDITION(IsLineOrPathCondition) {
    // Ribbons are refused before the emission type is looked at, so a ribbon whose emission type
    // is line or path still gives false.
    return e && !is_ribbon_type(e) && any_of(EmissionTypeOf(e), {vyr_emission_line, vyr_emission_path});
}
CONDITION(IsCircularCondition) {
    return e && any_of(EmissionTypeOf(e), {vyr_emission_ellipse, vyr_emission_cylinder, vyr_emission_disc});
}
CONDITION(IsEllipseOrDiscCondition) {
    if (!e) return false;
    const uint32_t emission = EmissionTypeOf(e);
    if (emission == vyr_emission_ellipse) return true;
    // A disc fails only when the grid flag is set and fill is clear. With grid and fill both set
    // it passes, which agrees with CanGridSpawnCondition: a filled disc cannot use a grid, so its
    // grid flag has no say here.
    return emission == vyr_emission_disc && !(has_state(e, VYR_STATE_SPAWN_ON_GRID) && !has_state(e, VYR_STATE_FILL_AREA));
}
// Defined by exclusion, so a newly added emission type counts as an area until it is listed here.
// Path and spawn-on-ribbon emission pass this test.
CONDITION(IsAreaCondition) {
    return e && !any_of(EmissionTypeOf(e), {vyr_emission_point, vyr_emission_user, vyr_emission_line, vyr_emission_other_emitter});
}
// Also an exclusion list, but different from IsAreaCondition: line emission passes here and
// spawn-on-ribbon does not.
CONDITION(IsNotPointCondition) {
    return e && !any_of(EmissionTypeOf(e), {vyr_emission_point, vyr_emission_user, vyr_emission_other_emitter,
                                                            vyr_emission_spawn_on_ribbon});
}
CONDITION(CanFillAreaCondition) {
    return e && any_of(EmissionTypeOf(e), {vyr_emission_area, vyr_emission_ellipse, vyr_emission_cylinder, vyr_emission_disc});
}
CONDITION(CanOpenEndsCondition) { return e && EmissionTypeOf(e) == vyr_emission_area && !has_state(e, VYR_STATE_FILL_AREA); }
// Point and user emission are left out here; EmissionCanStepCondition lets those two step without
// asking for a direction setting.
CONDITION(CanHaveEmissionDirection) {
    return e && is_emitter_type(e) && !any_of(EmissionTypeOf(e), {vyr_emission_point, vyr_emission_user});
}
CONDITION(CanUseSpawnRatioCondition) {
    return e && !is_ribbon_type(e) && !any_of(EmissionTypeOf(e), {vyr_emission_point, vyr_emission_user, vyr_emission_path});
}
CONDITION(CanGridSpawnCondition) {
    // Rejecting path followers first means that path emission, accepted two lines below, gets a
    // grid only while particles do not travel along the path.
    if (!e || is_ribbon_type(e) || follows_path(e)) return false;
    const uint32_t emission = EmissionTypeOf(e);
    if (any_of(emission, {vyr_emission_area, vyr_emission_line, vyr_emission_path})) return true;
    // Fill matters only for cylinder and disc. An area emitter keeps its grid whether or not it is
    // filled.
    return any_of(emission, {vyr_emission_cylinder, vyr_emission_disc}) && !has_state(e, VYR_STATE_FILL_AREA);
}
// The grid flag can be set while the emission type or fill setting rules a grid out, so the flag
// counts only after CanGridSpawnCondition agrees.
CONDITION(HasGridOptionCondition) { return CanGridSpawnCondition(selection, effect, e, path) && has_state(e, VYR_STATE_SPAWN_ON_GRID); }

// ---- Movement along a line or path ------------------------------------------------------------------------

CONDITION(DragIsNotNoop) { return e && !follows_path(e); }
CONDITION(PathUsedAsTrajectory) {
    // The flag alone is not enough. An area emitter with the flag set gives false here and true in
    // PathNotUsedAsTrajectory.
    return e && any_of(EmissionTypeOf(e), {vyr_emission_line, vyr_emission_path}) &&
                                 (e->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0;
}
// The check of `e` keeps this false without an emitter; a bare negation would turn true there.
CONDITION(PathNotUsedAsTrajectory) { return e && !PathUsedAsTrajectory(selection, effect, e, path); }

// ---- Emission and roll steps ---------------------------------------------------------------------------------

CONDITION(EmissionCanStepCondition) {
    if (!e || !is_emitter_type(e)) return false;
    const vyr_particle_emitter_properties_s* particle = particle_of(e);
    // Point and user emission can step at once. Other types need particle properties with the
    // direction set to specified.
    return any_of(EmissionTypeOf(e), {vyr_emission_point, vyr_emission_user}) ||
           (particle && particle->emission_direction == vyr_direction_specified);
}
// A stored step distribution counts only while stepping is possible. If the emission direction
// changes so that steps no longer apply, this turns false although the distribution is still set.
CONDITION(EmissionSteppedCondition) {
    if (!EmissionCanStepCondition(selection, effect, e, path)) return false;
    const vyr_particle_emitter_properties_s* particle = particle_of(e);
    return particle && particle->emission_steps.distribution != 0;
}
CONDITION(RollCanStepCondition) {
    if (!e || !is_emitter_type(e)) return false;
    const vyr_particle_emitter_properties_s* particle = particle_of(e);
    // Needs the low billboard bit clear, as in FaceCameraCondition, and no specified roll. Missing
    // particle properties do not block this test, but RollSteppedCondition needs them to read the
    // distribution.
    return (billboard_of(e) & 1u) == 0 && !(particle && (particle->angle_setting & VYR_ANGLE_SPECIFY_ROLL));
}
CONDITION(RollSteppedCondition) {
    if (!RollCanStepCondition(selection, effect, e, path)) return false;
    const vyr_particle_emitter_properties_s* particle = particle_of(e);
    return particle && particle->roll_steps.distribution != 0;
}

// ---- Alignment ---------------------------------------------------------------------------------------------------

CONDITION(FaceCameraCondition) { return e && (billboard_of(e) & 1u) == 0; }
// Tests the low bit only, so billboard values 1 and 3 pass; FaceCameraCondition takes 0 and 2.
CONDITION(FreeAlignCondition) { return e && (billboard_of(e) & 1u) != 0; }
// Tests the second bit only, so values 0 and 1 pass whichever way the low bit stands.
CONDITION(RelativeAngleCondition) { return e && (billboard_of(e) & 2u) == 0; }
// Compares the whole value, not one bit: 0, 2 and 3 pass and only 1 fails. Value 3 is therefore
// free align with a vector, true here and in FreeAlignCondition but false in
// RelativeAngleCondition.
CONDITION(CanAlignVectorCondition) { return e && billboard_of(e) != 1u; }

// ---- Ribbons --------------------------------------------------------------------------------------------------------

CONDITION(IsRibbonFixedAngle) {
    const vyr_ribbon_emitter_properties_s* ribbon = e ? vyr_GetRibbonEmitterProperties(e) : nullptr;
    return ribbon && ribbon->ribbon_shader_type == 1;
}
CONDITION(RibbonHasNoise) { return e && is_ribbon_type(e) && (e->ribbon_flags & VYR_RIBBON_NOISE); }
// The lag flag takes effect here only together with the relative position state; a ribbon with lag
// set but that state clear gives false.
CONDITION(RibbonHasLag) {
    return e && is_ribbon_type(e) && (e->ribbon_flags & VYR_RIBBON_LAG) && has_state(e, VYR_STATE_RELATIVE_POSITION);
}
CONDITION(RibbonIsMorphed) { return e && is_ribbon_type(e) && (e->ribbon_flags & VYR_RIBBON_PATH_MORPH); }

// ---- Paths ------------------------------------------------------------------------------------------------------------

CONDITION(IsPathCondition) {
    // A ribbon qualifies whatever its emission type; an emitter must use path emission. Either way
    // the path itself must also exist.
    if (!e || !(EmissionTypeOf(e) == vyr_emission_path || is_ribbon_type(e))) return false;
    return path_of(e, path) != nullptr;
}
CONDITION(IsPathConditionEmitterOnly) { return e && is_emitter_type(e) && EmissionTypeOf(e) == vyr_emission_path && path_of(e, path); }
CONDITION(IsPathConditionRibbonOnly) { return e && is_ribbon_type(e) && path_of(e, path); }
// A ribbon's path gives false even when its extrusion type is arc, because extrusion applies to
// emitters only. The linear test below follows the same rule.
CONDITION(PathArcExtrusionCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    return p && p->path_extrusion_type == vyr_path_extrusion_arc && is_emitter_type(e);
}
CONDITION(PathLinearExtrusionCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    return p && p->path_extrusion_type == vyr_path_extrusion_linear && is_emitter_type(e);
}
// Zero and negative ranges both count as no range, and so does a missing path.
CONDITION(PathHasRotationRangeCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    return p && p->path_rotation_range > 0.0f;
}
// Distribution 0 is random and anything else is stepped. With a path exactly one of this and
// PathRotationRandomCondition is true; without one both are false. Neither looks at the rotation
// range.
CONDITION(PathRotationSteppedCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    return p && p->rotation_steps.distribution != 0;
}
CONDITION(PathRotationRandomCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    return p && p->rotation_steps.distribution == 0;
}
CONDITION(PathCanCycleRotationCondition) {
    const vyr_emitter_path_s* p = path_of(e, path);
    // Cycling needs a rotation range and at least two active paths to share it. Writing the range
    // test as "not greater than zero" also turns away a NaN.
    if (!p || !e || !(p->path_rotation_range > 0.0f) || p->maximum_active_paths <= 1) return false;
    const bool grid = has_state(e, VYR_STATE_SPAWN_ON_GRID);
    // For an emitter with range 90 and 4 active paths: grid off gives true, grid on with random
    // spawning gives true, grid on without it gives false. A ribbon passes only through the random
    // grid branch.
    return (grid && has_state(e, VYR_STATE_GRID_SPAWN_RANDOM)) || (is_emitter_type(e) && !grid);
}

#undef CONDITION

// ---- The condition messages ---------------------------------------------------------------------------------

struct ConditionText {
    // Null where a condition type has no text; the loaded entry then stays zeroed.
    const char* message;
    // Key of the property whose setting the message is about, or null when the message points at
    // no single property.
    const char* related_key;
};

// By condition type; null for none.
static constexpr ConditionText kConditionTexts[ConditionType_Count] = {
    {"N/A, if you're seeing this then something is wrong!", nullptr},
    {"you must select an effect in the library list first. If there is no library loaded then you can load one by going File > Load "
     "Library or add a new effect to the library by going to Edit > Add Effect to library->",
     nullptr},
    {"you must select an emitter in the library list first. Emitters are contained within effects which you can access by clicking the "
     "tree view of each effect in the library->",
     nullptr},
    {"you must select an emitter with a path for its emission type in the library list first.", nullptr},
    {"you must select a ribbon in the library list first. Ribbons are contained within effects which you can access by clicking the tree "
     "view of each effect in the library.",
     nullptr},
    {"you must select a ribbon with a path defined in the library list first.", nullptr},
    {"the emitter must be an emission type of Area, Ellipse, Cylinder or Icosphere.", "emission_type"},
    {"the emitter must be an emission type of Area or Cylinder to have open ends.", "emission_type"},
    {"the emitter must be an emission type that can be filled such as Area, Ellipse, Cylinder or Icosphere.", "emission_type"},
    {"the emitter must be an emission type that can spawn particles on a grid such as Area, Ellipse (2d effects), Line or Cylinder.",
     "emission_type"},
    {"the emitter must have the Spawn on Grid option set.", "Grid Emission"},
    {"the emitter must be an Ico Sphere emission type.", "emission_type"},
    {"the emitter must be an Ellipse, or a Disc that is not spawning on a grid.", "emission_type"},
    {"the emitter must have an Ellipsoid, Disc or Cylinder emission type.", "emission_type"},
    {"the emitter must be a Line or Path emission type.", "emission_type"},
    {nullptr, nullptr},
    {"this emitter must not be a Point emission type.", "emission_type"},
    {"this emitter must not be a Point emission type.", "emission_type"},
    {"Not in use.", nullptr},
    {"the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and Alignment properties.",
     "billboarding"},
    {"the emitter must have Free Align or Align to Vector set under the Particle Rotation and Alignment properties. ", "billboarding"},
    {"the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and Alignment properties.",
     "billboarding"},
    {"the emitter must have Single checked under Spawn Options", "single"},
    {"the emitter must have Single checked and a Decay Amount above 0 under Spawn Options", "single_decay_amount"},
    {"the emitter must have Single checked and no Decay Amount under Spawn Options", "single_decay_amount"},
    {"The emitter must have the emission type set to path.", nullptr},
    {"the path must have the arc extrusion option set.", "path_extrusion_type"},
    {"the path must have the linear extrusion option set.", "path_extrusion_type"},
    {"the path rotation range must have a value greater than 0.", "path_rotation_range"},
    {"the emitter emission type options must not have the spawn on grid set, or if it is set then it must have the spawn randomly on "
     "grid option set.",
     "spawn_on_grid"},
    {"the path rotation distribution must be set to Sequential, Ping Pong or Shuffled.", "path_rotation_distribution"},
    {"the emitter must be a Point emitter or have its emission direction set to Specified.", "emission_direction"},
    {"the emission distribution must be set to Sequential, Ping Pong or Shuffled.", "emission_distribution"},
    {"the particles must face the camera and use a Random angle.", "billboarding"},
    {"the angle distribution must be set to Sequential, Ping Pong or Shuffled.", "roll_distribution"},
    {"the path rotation distribution must be set to Random.", "path_rotation_distribution"},
    {"the emitter emission type must be Other Emitter.", "emission_type"},
    {"the emitter emission type must be Spawn on Ribbon", "emission_type"},
    {"the ribbon generation type must be set to Fixed Angle", "ribbon_generator_type"},
    {nullptr, nullptr},
    {"the color ramp must have Use Sinusoidal Color Ramp Generation checked.", "sinusoidal_generation"},
    {"the emitter must be using emission type Path and have the 'Use Path as Trajectory' option checked.", "emission_type"},
    {"the emitter must NOT be using emission type Path or Line and have the 'Use Path as Trajectory' option checked.", "emission_type"},
    {"the emitter must NOT be using Edge Traversal or Use Path as Trajectory.", "emission_type"},
    {"the emitter must have a noise algorithm other than None selected.", "noise_algorithm"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"the emitter must not have Single checked and must not be an Other Emitter or Spawn on Ribbon emission type.", "emission_type"},
    {"the emitter must have Align to Camera or Free Align set under the Particle Rotation and Alignment properties. The vector alignment "
     "modes already follow the emitter's rotation.",
     "billboarding"},
};

void LoadPropertyConditionTypes(Properties* properties) {
    vyr_vector_t<vyr_property_condition_t>* table = &properties->condition_types;
    // Grows only when there is too little room, so loading again reuses the same storage.
    if (table->capacity < ConditionType_Count) table->grow_to(ConditionType_Count);
    // The size is set by hand because the entries are written straight through `data`. Both
    // lookups check their index against it.
    table->size = ConditionType_Count;
    // Clears every entry before the strings are assigned, so types with a null text do not keep
    // old or uninitialised bytes. This writes raw bytes over the entries: if
    // vyr_property_condition_t ever owned memory, a second load would lose it.
    memset((void*)table->data, 0, sizeof(vyr_property_condition_t) * ConditionType_Count);
    for (uint32_t type = 0; type < ConditionType_Count; type++) {
        // The two texts are tested separately because some types have a message but no related
        // key. Each goes into a vyr_str_t<256>, so keep new messages within that size.
        if (kConditionTexts[type].message) table->data[type].message = vyr_str_t<256>(kConditionTexts[type].message);
        if (kConditionTexts[type].related_key) table->data[type].related_key = vyr_str_t<256>(kConditionTexts[type].related_key);
    }
}

// An out-of-range type gives an empty string, not an error. Otherwise the pointer refers to the
// table's own entry, so do not keep it past a reload or ReleasePropertyTables.
const char* ConditionMessage(const Properties* properties, uint32_t type) {
    const vyr_vector_t<vyr_property_condition_t>& table = properties->condition_types;
    return type < table.size ? table.data[type].message.c_str() : "";
}

// Same range check and pointer lifetime as ConditionMessage. Callers must expect an empty key even
// for a type that has a message.
const char* ConditionRelatedKey(const Properties* properties, uint32_t type) {
    const vyr_vector_t<vyr_property_condition_t>& table = properties->condition_types;
    return type < table.size ? table.data[type].related_key.c_str() : "";
}

} // namespace vyr_editor
