// Notes on settings that behave differently when an effect spawns at user spawn locations or its
// emitters run on the GPU, as bit masks the insights, the effect rows and the forces row read; and
// the tooltips of a ribbon emission type and of an emission direction.
#include "properties/property_rows.h"

namespace vyr_editor {

// Reads the flags without a null check, so callers must have a valid effect in hand. Either
// draw-order flag is enough.
static bool draws_in_order(const vyr_effect_descriptor_s* effect) {
    return (effect->effect_flags & (VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_DRAW_ORDER_BY_DEPTH)) != 0;
}
// Null and non-effect descriptors give false here. ForceRestrictions relies on that, as it passes
// an emitter's parent on unchecked.
static bool spawns_at_user_locations(const vyr_effect_descriptor_s* effect) {
    return effect && effect->type == vyr_type_effect && (effect->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);
}
static bool runs_on_gpu(const vyr_effect_descriptor_s* d) { return (d->common.property_flags & VYR_PROPERTY_RUN_ON_GPU) != 0; }

// Counts the effect's emitters and those on the GPU, then picks at most one sorting note. With
// three emitters, one on the GPU, and draw order by age, the result is the GPU spawn note plus the
// CPU-only sorting note. With all three on the GPU, the early return gives the nothing-sorted note
// whatever the draw-order flags say.
uint32_t EffectRestrictions(vyr_effect_descriptor_s* effect) {
    if (!effect || effect->type != vyr_type_effect) return 0;
    uint32_t emitters = 0, on_gpu = 0;
    for (const vyr_effect_descriptor_s* child : effect->children) {
        // Ribbon emitters and other children stay out of both counts, so they can't stop the
        // all-on-GPU case from matching.
        if (child->type != vyr_type_emitter) continue;
        emitters++;
        on_gpu += runs_on_gpu(child);
    }
    uint32_t notes = on_gpu ? EffectNote_GpuSpawnsAtUserLocations : 0u;
    if (spawns_at_user_locations(effect) && effect->warmup_time > 0.0f) notes |= EffectNote_WarmUpOnlyExistingLocations;
    // Without the test of emitters, an effect with none would match as 0 == 0.
    if (emitters && on_gpu == emitters) return notes | EffectNote_NothingSorted;
    if (on_gpu && draws_in_order(effect)) notes |= EffectNote_OnlyCpuSorted;
    return notes;
}

// Gives at most one note for a force, and none unless the parent effect spawns at user locations.
// It doesn't look at the force's enabled flag; EmitterRestrictions filters on that first.
uint32_t ForceRestrictions(vyr_effect_descriptor_s* emitter, const vyr_force_s* force) {
    if (!emitter || !force || !spawns_at_user_locations(emitter->parent)) return 0;
    const bool from_another = vyr_EmitsFromAnotherEmitter(EmissionTypeOf(emitter));
    const bool relative_flag = (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const bool travels = (emitter->common.control_profile & (vyr_profile_edge_traversal | vyr_profile_path_trajectory)) != 0;
    // Emission from another emitter overrides both the relative flag and the travelling profiles.
    const bool relative = !from_another && (relative_flag || travels);
    const bool world = force->space == vyr_force_space_world;
    switch (force->type) {
    case vyr_force_noise:
        // Noise without a positive radius or a wave list gets no note. Otherwise it shares the
        // rule of the forces below.
        if (!(force->radius > 0.0f) || force->wave_list == VYR_NONE) return 0;
        [[fallthrough]];
    case vyr_force_attract:
    case vyr_force_vortex:
    case vyr_force_shockwave: {
        // The two notes can't meet: the first needs from_another, while relative is true only
        // without it.
        uint32_t notes = from_another && !world ? ForceNote_FieldStaysAtEffect : 0u;
        if (relative && world) notes |= ForceNote_OriginFollowsLocation;
        return notes;
    }
    case vyr_force_wind:
        if (relative) return world ? ForceNote_WorldWindTurned : 0u;
        return !from_another && !world ? ForceNote_WindNotTurned : 0u;
    default: return 0;
    }
}

// Ribbons leave early with their one possible note. For particle emitters the GPU notes apply in
// any effect, while the force notes need user spawn locations. Notes are OR-ed, so two forces with
// the same restriction set one bit.
uint32_t EmitterRestrictions(vyr_effect_descriptor_s* emitter) {
    if (!emitter) return 0;
    const vyr_effect_descriptor_s* parent = emitter->parent;
    const bool in_effect = parent && parent->type == vyr_type_effect;
    const bool user_locations = in_effect && spawns_at_user_locations(parent);
    if (emitter->type == vyr_type_ribbon_emitter)
        return user_locations && (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) ? EmitterNote_RibbonAnchored : 0u;
    if (emitter->type != vyr_type_emitter) return 0;
    uint32_t notes = 0;
    if (runs_on_gpu(emitter)) {
        if (emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) notes |= EmitterNote_SourceOnCpu;
        const uint32_t emission = EmissionTypeOf(emitter);
        if (emission == vyr_emission_line || emission == vyr_emission_path) notes |= EmitterNote_NoTraversal;
        if (emitter->common.state_flags & VYR_STATE_SINGLE) notes |= EmitterNote_SingleDoesNotLoop;
        if (in_effect && draws_in_order(parent)) notes |= EmitterNote_NotSorted;
    }
    if (user_locations) {
        if (const vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(emitter)) {
            // The second bound keeps the index inside the forces array if the count is ever
            // larger.
            for (uint32_t i = 0; i < particle->force_count && i < VYR_MAX_FORCES; i++) {
                if (particle->forces[i].enabled) notes |= ForceRestrictions(emitter, &particle->forces[i]);
            }
        }
    }
    return notes;
}

EditorToolTip RibbonEmissionTypeToolTip(uint32_t emission_type) {
    switch (emission_type) {
    case vyr_emission_area: return ToolTip_EmissionRibbonArea;
    case vyr_emission_ellipse: return ToolTip_EmissionRibbonEllipse;
    case vyr_emission_cylinder: return ToolTip_EmissionRibbonCylinder;
    default: return ToolTip_EmissionRibbonPoint; // Line, and every other type
    }
}

EditorToolTip EmissionDirectionToolTip(uint32_t direction) {
    // Indexed by the direction's value, so the entries must follow the enum's order. The assertion
    // catches a changed count but not a changed order.
    constexpr EditorToolTip kDirectionToolTips[] = {ToolTip_DirectionInwards, ToolTip_DirectionOutwards, ToolTip_DirectionBoth,
                                                    ToolTip_DirectionSpecified, ToolTip_DirectionSurfaceNormal, ToolTip_DirectionAlongLineOrPath};
    static_assert(sizeof(kDirectionToolTips) / sizeof(kDirectionToolTips[0]) == vyr_direction_path_gradient + 1, "one tooltip per direction");
    return direction <= vyr_direction_path_gradient ? kDirectionToolTips[direction] : ToolTip_DirectionSpecified;
}

} // namespace vyr_editor
