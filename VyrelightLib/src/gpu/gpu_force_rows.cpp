// Force rows of a GPU emitter's tick: its enabled force slots resolved into the space the control
// job would use for its particles, one 64-byte row per force (winds summed where they act alike),
// appended to the stage's 64-byte array behind the tick's spawn rows.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "gpu/gpu_particles.h"
#include "simulation/particle_forces.h"

namespace {

vyr_vec3_t sub(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float frac(float x) { return x - floorf(x); }
float lane(__m128 v) { return _mm_cvtss_f32(v); }

void put3(float* to, vyr_vec3_t v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

// A zeroed row at the end of the stage's 64-byte array.
vyr_gpu_force_row_s* push_row(vyr_stage_s* stage) {
    vyr_gpu_row64_s zero;
    memset(&zero, 0, sizeof(zero));
    return (vyr_gpu_force_row_s*)&stage->gpu_spawn_rows.push_back(zero);
}

// The profile values of a force's graph (more than one node): first value, two control values,
// second value. Returns whether they are a Bezier curve's.
bool write_profile(const vyr_graph_s* graph, float out[4]) {
    if (!graph || graph->nodes.size < 2) return false;
    const float first = lane(graph->cache[vyr_cache_start]);
    const float second = lane(graph->cache[vyr_cache_end]);
    out[0] = first;
    out[3] = second;
    if ((graph->flags & VYR_GRAPH_BEZIER) && graph->easing != 0) {
        out[1] = lane(graph->cache[vyr_cache_control_1]);
        out[2] = lane(graph->cache[vyr_cache_control_2]);
        return true;
    }
    out[1] = first + (second - first) * (1.0f / 3.0f);
    out[2] = first + (second - first) * (2.0f / 3.0f);
    return false;
}

// What the rows of one emitter's forces are resolved against.
struct force_rows_s {
    vyr_stage_s* stage;
    const vyr_gpu_emitter_view_s* view;
    const vyr_particle_emitter_properties_s* properties;
    uint32_t count;                       // force slots in use
    vyr_force_space_s space;
    vyr_forces_block_s block;             // the location clocks' timing, as the control job keeps it
    vyr_user_spawn_locations_s* clocks;   // the effect's locations when they take part; null otherwise
    bool world_locations;                 // per-location rows are relative to the locations' anchor
    bool placed;                          // position forces act per location
    vyr_vec3_t anchor;
    float age;                            // the emitter's, ms
    float scale;                          // the effect's overall scale
};

// Winds: one row of those that reach every location (summed), and a delayed row of its own for
// each that reaches only some.
void push_wind_rows(force_rows_s* f) {
    vyr_vec3_t wind = {0.0f, 0.0f, 0.0f};
    bool summed = false;
    uint32_t alone_count = 0;
    vyr_vec3_t alone[VYR_MAX_FORCES];
    float alone_delay[VYR_MAX_FORCES];
    for (uint32_t i = 0; i < f->count; i++) {
        const vyr_force_s* force = &f->properties->forces[i];
        if (force->type != vyr_force_wind || !force->enabled) continue;
        const uint32_t reach = vyr__timed_force_reach(f->clocks, &f->block, force, f->age);
        if (reach == 0) continue;
        if (reach == 2) {
            if (vyr__resolve_wind_force(force, &f->space, f->scale * force->strength, &wind)) summed = true;
            continue;
        }
        vyr_vec3_t own = {0.0f, 0.0f, 0.0f};
        if (!vyr__resolve_wind_force(force, &f->space, f->scale * force->strength, &own)) continue;
        alone[alone_count] = own;
        alone_delay[alone_count++] = force->delay;
    }
    if (summed) {
        vyr_gpu_force_row_s* row = push_row(f->stage);
        row->kind = VYR_GPU_FORCE_WIND;
        put3(row->axis, wind);
    }
    for (uint32_t i = 0; i < alone_count; i++) {
        vyr_gpu_force_row_s* row = push_row(f->stage);
        row->kind = VYR_GPU_FORCE_WIND | VYR_GPU_FORCE_DELAYED;
        row->delay_or_front = alone_delay[i];
        put3(row->axis, alone[i]);
    }
}

// The second row of a fluctuating vortex: its basis and lobes, or (per location) the lobes' motion.
void push_fluctuation_row(force_rows_s* f, const vyr_force_s* force, const vyr_resolved_position_force_s& r, bool per_location) {
    float* words = (float*)push_row(f->stage);
    put3(&words[0], r.basis_u);
    memcpy(&words[3], &r.lobe_count, sizeof(uint32_t));
    put3(&words[4], r.basis_v);
    if (!per_location) {
        for (int k = 0; k < 3; k++) {
            words[8 + k] = r.lobe_cos[k];
            words[12 + k] = r.lobe_sin[k];
        }
        return;
    }
    const float t = force->delay * 0.001f + r.motion_half_interval;
    float phase[3];
    for (int k = 0; k < 3; k++) phase[k] = frac(r.motion_phase[k] / 6.2831855f - t * r.motion_speed[k]);
    words[7] = phase[0];
    words[11] = phase[1];
    words[15] = phase[2];
    for (int k = 0; k < 3; k++) {
        words[8 + k] = r.motion_amplitude[k];
        words[12 + k] = r.motion_speed[k] * 0.001f;
    }
}

// The row of one vortex, attract or shockwave force (and a fluctuating vortex's second row);
// nothing when it resolves to nothing or reaches no location.
void push_position_force_rows(force_rows_s* f, const vyr_force_s* force, uint32_t kind, bool per_location) {
    vyr_resolved_position_force_s r;
    if (!vyr__resolve_position_force(force, &f->space, f->scale * force->strength, per_location, &r)) return;
    if (per_location && vyr__location_force_reach(f->clocks, &f->block, force, &r) == 0) return;
    vyr_gpu_force_row_s* row = push_row(f->stage);
    const bool located = per_location && kind != vyr_force_shockwave;
    row->kind = kind | (per_location ? VYR_GPU_FORCE_PER_LOCATION : 0u) | ((r.flags & VYR_RESOLVED_FORCE_FLUCTUATION) ? VYR_GPU_FORCE_FLUCTUATION : 0u);
    row->strength = r.strength;
    row->inverse_radius = r.inverse_radius;
    row->delay_or_front = located ? force->delay : r.front; // a per-location shockwave: its front at location age 0
    put3(row->position, per_location && f->world_locations ? sub(r.position, f->anchor) : r.position);
    const bool wave = per_location && kind == vyr_force_shockwave;
    row->radial_or_front_speed = wave ? r.front_speed : r.radial_ratio;
    put3(row->axis, r.axis);
    row->axial_or_front_limit = wave ? r.front_limit : r.axial_ratio;
    if (write_profile(r.profile, row->profile)) row->kind |= VYR_GPU_FORCE_BEZIER_PROFILE;
    if (r.flags & VYR_RESOLVED_FORCE_FLUCTUATION) push_fluctuation_row(f, force, r, per_location);
}

// Vortex, attract, shockwave: per kind the shared forces, then the per-location ones.
void push_position_rows(force_rows_s* f) {
    static const uint32_t kinds[3] = {vyr_force_vortex, vyr_force_attract, vyr_force_shockwave};
    for (uint32_t kind : kinds) {
        for (uint32_t pass = 0; pass < (f->clocks ? 2u : 1u); pass++) {
            for (uint32_t i = 0; i < f->count; i++) {
                const vyr_force_s* force = &f->properties->forces[i];
                if (force->type != kind || !force->enabled) continue;
                const bool per_location = f->clocks && force->space != vyr_force_space_world && (f->placed || vyr__force_needs_location_clock(force));
                if (per_location != (pass == 1)) continue;
                if (!per_location && f->age < force->delay) continue;
                push_position_force_rows(f, force, kind, per_location);
            }
        }
    }
}

// The first enabled noise slot with an algorithm: its strength (by the motion randomness for value
// noise) and, with a falloff, its centre and profile.
void push_noise_row(force_rows_s* f) {
    const vyr_gpu_emitter_view_s* view = f->view;
    for (uint32_t i = 0; i < f->count; i++) {
        const vyr_force_s* force = &f->properties->forces[i];
        if (force->type != vyr_force_noise || !force->enabled) continue;
        if (force->noise_algorithm == 0) return;
        const uint32_t reach = vyr__timed_force_reach(f->clocks, &f->block, force, f->age);
        if (reach == 0) return;
        vyr_gpu_force_row_s* row = push_row(f->stage);
        row->kind = VYR_GPU_FORCE_NOISE;
        if (reach == 1) {
            row->kind |= VYR_GPU_FORCE_DELAYED;
            row->delay_or_front = force->delay;
        }
        float strength = force->strength * view->effect->noise;
        if (force->noise_algorithm == 1 && view->graphs && vyr_emitter_graph_variation_motion_randomness < view->graphs->graphs.size)
            strength *= vyr__sample_multi_node_graph(&view->graphs->graphs.data[vyr_emitter_graph_variation_motion_randomness], f->age, view->emitter->age_seconds);
        row->strength = strength;
        vyr_resolved_position_force_s r;
        if (vyr__resolve_noise_falloff(force, &f->space, strength, &r) && r.profile) {
            row->kind |= VYR_GPU_FORCE_FALLOFF;
            row->inverse_radius = r.inverse_radius;
            vyr_vec3_t centre = r.position;
            if (f->world_locations && force->space != vyr_force_space_world) {
                centre = sub(centre, f->anchor);
                row->kind |= VYR_GPU_FORCE_PER_LOCATION;
            }
            put3(row->position, centre);
            if (write_profile(r.profile, row->profile)) row->kind |= VYR_GPU_FORCE_BEZIER_PROFILE;
        }
        return;
    }
}

} // namespace

uint32_t vyr__push_gpu_force_rows(vyr_stage_s* stage, const vyr_gpu_emitter_view_s* view) {
    vyr_particle_emitter_state_s* emitter = view->emitter;
    const vyr_particle_emitter_properties_s* properties = view->properties;
    if (!properties || !(emitter->common.control_profile & vyr_profile_forces)) return 0;
    const uint32_t first = stage->gpu_spawn_rows.size;

    force_rows_s f;
    f.stage = stage;
    f.view = view;
    f.properties = properties;
    f.count = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    vyr__setup_force_space(&f.space, emitter, view->effect, view->effect->overall_scale, view->emission_type, stage->frame_delta_ms);
    f.age = (float)emitter->age;
    f.scale = view->effect->overall_scale;
    // Locations take part when the effect has a set and the emitter does not spawn on another one.
    f.clocks = (vyr__effect_flags(view->effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && !vyr__emits_from_another_emitter(view->emission_type)
                   ? view->effect->spawn_locations
                   : nullptr;
    f.world_locations = view->locations == VYR_GPU_LOCATIONS_WORLD;
    f.anchor = sub(emitter->world_position, emitter->location_offset);
    const uint32_t profile = emitter->common.control_profile;
    f.placed = f.clocks && !(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) &&
               !(profile & (vyr_profile_path_trajectory | vyr_profile_edge_traversal));
    f.block.spawn_locations = f.clocks;
    f.block.emitter_delay = emitter->common.delay_spawning;
    f.block.loop_length = emitter->common.loop_length;
    f.block.inverse_loop_length = f.block.loop_length > 0.0f ? 1.0f / f.block.loop_length : 0.0f;

    push_wind_rows(&f);
    push_position_rows(&f);
    push_noise_row(&f);
    return stage->gpu_spawn_rows.size - first;
}
