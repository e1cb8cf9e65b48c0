// The spawn micro-update: splatter, emission direction, spawn impulse and ordering records of an
// entry's new particles. Two passes over the particles: the splatter pass, then the direction pass.
// Every draw comes from one private generator, in particle order.

#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "ribbons/ribbon_spawning.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_micro_update.h"
#include "spawn/spawn_sequences.h"

#define VYR_GOLDEN_ANGLE 2.3999631f
#define VYR_PACKED_UP 0x1FFFF9FFu // (0, 1, 0) packed 10:10:10

namespace {

enum emission_layout : uint32_t { layout_fan = 0, layout_ring = 1, layout_cap = 2 };

} // namespace

void vyr__spawn_particle_micro_update(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    const uint32_t n = job.count;
    if (!n) return;
    vyr_stage_s* stage = job.stage;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_soa_buffer_s* bank = job.bank;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    const uint32_t type = entry->emission_type;
    const uint32_t a = emitter.common.state_flags;
    const bool relative = (a & VYR_STATE_RELATIVE_POSITION) != 0;
    const float g = entry->overall_scale;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_micro_update);

    // 1. Set-up.
    const vyr_spawn_emission_s emission = vyr__resolve_spawn_emission(entry, emitter);
    if (vyr__emits_from_another_emitter(type)) emitter.cursor[0] = emitter.cursor[1];

    // 2. Splatter: a point uniform in the ball of the splatter radius, widened along a ribbon by its width.
    if (emission.splatter != 0.0f || type == vyr_emission_spawn_on_ribbon) {
        const vyr_graph_s* width_graph = nullptr;
        if (type == vyr_emission_spawn_on_ribbon && emitter.ribbon_source < stage->ribbon_emitter_states.size) {
            const vyr_ribbon_emitter_state_s& ribbon = stage->ribbon_emitter_states.data[emitter.ribbon_source];
            const vyr_graph_list_s* list = ribbon.library ? vyr__get_library_graph_list(ribbon.library, ribbon.common.graph_list) : nullptr;
            if (list && vyr_ribbon_graph_overlength_width < list->graphs.size) width_graph = &list->graphs.data[vyr_ribbon_graph_overlength_width];
        }
        const bool location_splatter = set && (set->flags & VYR_LOCATION_SET_PARTICLE_SCALED);
        vyr_spawn_run_cursor_s runs;
        vyr__begin_spawn_runs(&runs, entry);
        for (uint32_t j = 0; j < n; j++) {
            float w = 1.0f;
            if (type == vyr_emission_spawn_on_ribbon) {
                if (width_graph) {
                    const uint32_t segment = vyr__random_trunc_u32(emitter.cursor[0]);
                    w = vyr__sample_graph(width_graph, vyr__ribbon_source_progress(stage, emitter, segment));
                }
                emitter.cursor[0] += 1.0f;
            }
            if (emission.splatter != 0.0f) {
                const float rho = emission.splatter * w;
                vyr_vec3_t o;
                do {
                    const float r1 = vyr_GenerateRandom(&random);
                    const float r2 = vyr_GenerateRandom(&random);
                    const float r3 = vyr_GenerateRandom(&random);
                    o = {rho - r1 * 2.0f * rho, rho - r2 * 2.0f * rho, rho - r3 * 2.0f * rho};
                } while ((o.x / rho) * (o.x / rho) + (o.y / rho) * (o.y / rho) + (o.z / rho) * (o.z / rho) > 1.0f);
                if (location_splatter) {
                    const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, vyr__spawn_run(&runs));
                    if (settings) o = {o.x * settings->splatter, o.y * settings->splatter, o.z * settings->splatter};
                }
                const float scale = relative ? 1.0f : g;
                const uint32_t row = vyr__spawn_row(bank, entry, j);
                particles->position_x[row] += o.x * scale;
                particles->position_y[row] += o.y * scale;
                particles->position_z[row] += o.z * scale;
            }
            vyr__next_spawn_run_particle(&runs);
        }
    }

    // 3. Direction set-up.
    const uint32_t direction = properties->emission_direction;
    const bool stored = (direction == vyr_direction_path_gradient && (type == vyr_emission_path || type == vyr_emission_spawn_on_ribbon)) ||
                        (direction == vyr_direction_surface && type == vyr_emission_area && !(a & VYR_STATE_FILL_AREA));
    const bool point_case = type == vyr_emission_point || type == vyr_emission_user;
    const vyr_angle_steps_s& steps = properties->emission_steps;
    const bool stepped = steps.distribution != vyr_angle_distribution_random && (point_case || direction == vyr_direction_specified);
    const uint32_t layout = (steps.flags & 0x4) ? layout_cap : ((steps.flags & 0x2) ? layout_ring : layout_fan);
    const float half_range = emission.range * 0.5f;
    vyr_emission_step_s step = {};
    float cap_band = 0.0f;
    if (layout == layout_ring) {
        step.ring = 1;
        step.polar_sine = sinf(half_range);
        step.polar_cosine = cosf(half_range);
    } else if (layout == layout_cap) {
        step.ring = 1;
        cap_band = steps.divisions > 1 ? (1.0f - cosf(half_range)) / (float)steps.divisions : 0.0f;
        step.jitter_cone = steps.jitter * 0.5f * sqrtf(VYR_TWO_PI * cap_band);
    }
    const float step_arc = layout == layout_fan ? emission.range : VYR_TWO_PI;
    const bool restart = (steps.flags & 0x1) != 0;
    const bool local_mode = !point_case && !relative && !(emitter.common.control_profile & vyr_profile_edge_traversal) &&
                            (direction == vyr_direction_inwards || direction == vyr_direction_outwards || direction == vyr_direction_both_ways ||
                             direction == vyr_direction_surface);
    const bool location_sizes = direction == vyr_direction_surface && set && (set->flags & VYR_LOCATION_SET_EMITTER_SIZED);
    const bool location_rotations = set && (set->flags & VYR_LOCATION_SET_ROTATED);
    const bool impulse = properties->spawn_impulse != 0.0f || properties->spawn_impulse_variation != 0.0f;
    const bool by_depth = (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) != 0;
    const bool ordered = entry->depth_list && (by_depth || (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE));
    const float inverse_scale = g != 0.0f ? 1.0f / g : 0.0f;
    const vyr_emission_turn_s turn = vyr__emission_turn(emission.pitch, emission.yaw);

    // 4. Second pass.
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    vyr_angle_step_iterator_s iterator;
    vyr_quaternion_t frame = emitter.rotation; // the rotation that mode L undoes
    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < n; j++) {
        const uint32_t row = vyr__spawn_row(bank, entry, j);
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
        if (j == 0 || (run && runs.index == 0)) {
            if (stepped) {
                const uint32_t start = restart ? 0u : (run ? run->sequence_start : entry->sequence_start);
                vyr__begin_angle_steps(&iterator, &steps, step_arc, 0.0f, start, emitter.emitter_index);
            }
            frame = emitter.rotation;
            if (location_rotations && location) frame = vyr__unpack16bit_quaternion_from_gpu(location->rotation) * emitter.rotation;
        }

        // 4.1 Step angle.
        if (stepped) {
            if (layout == layout_cap) {
                const uint32_t i = vyr__next_angle_step_index(&iterator);
                const float c = 1.0f - ((float)i + 0.5f) * cap_band;
                const float s2 = 1.0f - c * c;
                step.polar_cosine = c;
                step.polar_sine = s2 > 0.0f ? sqrtf(s2) : 0.0f;
                step.angle = (float)i * VYR_GOLDEN_ANGLE;
            } else {
                step.angle = vyr__next_angle_step(&iterator, &random);
            }
        }

        // 4.2 Reference position.
        const vyr_vec3_t stored_position = {particles->position_x[row], particles->position_y[row], particles->position_z[row]};
        vyr_vec3_t p = {stored_position.x + emitter.handle.x, stored_position.y + emitter.handle.y, stored_position.z + emitter.handle.z};
        if (local_mode) {
            vyr_vec3_t anchor;
            if (run && location) {
                const float f = run->count ? (float)runs.index / (float)run->count : 0.0f;
                anchor = {location->position.x * (1.0f - f) + location->previous_position.x * f + run->offset.x,
                          location->position.y * (1.0f - f) + location->previous_position.y * f + run->offset.y,
                          location->position.z * (1.0f - f) + location->previous_position.z * f + run->offset.z};
            } else {
                const float s = (float)t;
                anchor = {emitter.world_position.x * s + emitter.previous_world_position.x * (1.0f - s),
                          emitter.world_position.y * s + emitter.previous_world_position.y * (1.0f - s),
                          emitter.world_position.z * s + emitter.previous_world_position.z * (1.0f - s)};
            }
            const vyr_vec3_t offset = {(stored_position.x - anchor.x) * inverse_scale, (stored_position.y - anchor.y) * inverse_scale,
                                       (stored_position.z - anchor.z) * inverse_scale};
            p = vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(frame), offset);
        }

        // 4.3 Direction.
        if (!stored) {
            if (!point_case && (emitter.common.control_profile & vyr_profile_edge_traversal) && type == vyr_emission_line) {
                particles->velocity_normal[row] = VYR_PACKED_UP;
            } else {
                vyr_vec3_t f = {1.0f, 1.0f, 1.0f};
                if (location_sizes) {
                    const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
                    if (settings) f = {settings->width, settings->height, settings->depth};
                }
                const vyr_vec3_t d =
                    vyr__get_emission_direction_3d(type, direction, &random, &emitter, stepped ? &step : nullptr, turn, emission.range, p, f);
                particles->velocity_normal[row] = vyr__pack10bit_unsigned(d);
            }
        } else if (direction == vyr_direction_surface) {
            vyr_vec3_t d = vyr__orient_emission_direction(emitter, type, vyr__unpack10bit_unsigned(particles->velocity_normal[row]), turn, nullptr);
            if (emission.range != 0.0f) d = vyr__random_vector_in_cone(&random, d, half_range);
            particles->velocity_normal[row] = vyr__pack10bit_unsigned(vyr__normalize_fast(d));
        }

        // 4.4 Spawn impulse, from a hash of the uid so that it takes no draw.
        if (impulse) {
            const float v = vyr__uid_signed_unit(particles->uid[row] ^ 0x2545F491u) * 2.0f;
            const float m = properties->spawn_impulse + v * properties->spawn_impulse_variation;
            const vyr_vec3_t d = vyr__unpack10bit_unsigned(particles->velocity_normal[row]);
            particles->velocity_x[row] = d.x * m;
            particles->velocity_y[row] = d.y * m;
            particles->velocity_z[row] = d.z * m;
        } else {
            particles->velocity_x[row] = 0.0f;
            particles->velocity_y[row] = 0.0f;
            particles->velocity_z[row] = 0.0f;
        }

        // 4.5 Ordering record, in the row the spawn step reserved for particle j.
        if (ordered) {
            const uint32_t position = entry->depth_list_start + j;
            if (position < entry->depth_list->size) {
                float key = particles->age[row];
                if (by_depth) {
                    const float dx = stored_position.x - stage->camera_position.x;
                    const float dy = stored_position.y - stage->camera_position.y;
                    const float dz = stored_position.z - stage->camera_position.z;
                    key = dx * dx + dy * dy + dz * dz;
                }
                entry->depth_list->data[position] = {emitter.particle_bank << 20 | row, key};
                particles->depth_index[row] = position;
            }
        }

        t += entry->spawn_interval;
        vyr__next_spawn_run_particle(&runs);
    }
}
