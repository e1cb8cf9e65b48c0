// The position-update variants of the control job. A variant is the template
// vyr__update_particles_position over a list of steps; it walks the blocks of four rows of a control
// work entry and runs every step on each block through the position-policy context
// (control_policies.h). Composing a variant from steps at build time keeps each loop free of the
// branches other emitters need: a path emitter runs no force code, a force emitter no spline.
//
// Every step is a type with `static void apply(row, stage, bank, context)` working on rows
// row .. row + 3 with 16-byte loads and stores.
//
// [SECTION] Variants and choosing one
// [SECTION] Four-lane helpers
// [SECTION] Steps
// [SECTION] The template
#pragma once

#include <smmintrin.h>

#include "vyrelight.h"
#include "core/vector_level.h"
#include "maths/wide_maths.h"
#include "simulation/control_policies.h"
#include "simulation/particle_control.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Variants and choosing one
// ------------------------------------------------------------------------------------------------

// The eight instances.
enum vyr_position_variant : uint32_t {
    vyr_variant_path_trajectory = 0,      // path emitters with use_path_as_trajectory
    vyr_variant_path_loop = 1,            // path emitters with edge traversal, end behaviour Loop
    vyr_variant_path_kill = 2,            // path emitters with edge traversal, other end behaviours
    vyr_variant_line_trajectory = 3,      // line emitters used as trajectory
    vyr_variant_path_life_generic_forces = 4, // graphs by path position, per-location force timing
    vyr_variant_path_life_inline_forces = 5,  // graphs by path position
    vyr_variant_generic_forces = 6,       // every other emitter, per-location force timing
    vyr_variant_inline_forces = 7,        // every other emitter
    vyr_variant_count = 8,
};

// The variant for an emitter's control profile and property flags, its end behaviour, whether it
// samples its graphs by path position and the context flags its forces setup left.
uint32_t vyr__choose_position_variant(uint32_t control_profile, uint32_t property_flags, uint32_t end_behaviour, bool life_based_on_path,
                                      uint32_t context_flags);
// Chooses the variant of the entry's emitter, runs its setup policies in order and returns it.
uint32_t vyr__setup_position_update(vyr_control_work_entry_s* entry, vyr_position_policy_context& context);
void vyr__run_position_update(uint32_t variant, vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // one instance over the entry

// ------------------------------------------------------------------------------------------------
// [SECTION] Four-lane helpers
// ------------------------------------------------------------------------------------------------

inline __m128 vyr__wide_uid_signed_unit(__m128i h);                            // vyr__wide_hash_mix32(h) as a signed value x 2^-32, in [-0.5, 0.5)
inline void vyr__wide_unpack_direction(__m128i packed, __m128* x, __m128* y, __m128* z); // 10:10:10 fields, each field x 0.0019569471 - 1
inline void vyr__wide_load_orientations(const uint64_t* orientation, uint32_t row, __m128i* first,
                                        __m128i* second); // four packed quaternions as (x, y) and (z, w) words
inline __m128 vyr__wide_share_of_tick(__m128 age, __m128 tick_ms);            // min(age / tick, 1); 1 for a zero tick

// ------------------------------------------------------------------------------------------------
// [SECTION] Steps
// ------------------------------------------------------------------------------------------------

#define VYR_POSITION_STEP static VYR_FORCE_INLINE void apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, vyr_position_policy_context& c)
// A step that also runs on a context of another type with the fields it uses (the fused move and
// write keeps a copy of its own, see instance_output.cpp).
#define VYR_POSITION_STEP_ANY \
    template <class Context> static VYR_FORCE_INLINE void apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, Context& c)

struct vyr_apply_load_life { VYR_POSITION_STEP_ANY; };            // lookup value = age_fraction
struct vyr_apply_life_based_on_path { VYR_POSITION_STEP; };       // lookup value = path_position / path length
struct vyr_apply_lookup_velocity { VYR_POSITION_STEP_ANY; };      // velocity value and speed
struct vyr_apply_lookup_weight { VYR_POSITION_STEP_ANY; };        // weight value and weight
struct vyr_apply_load_position { VYR_POSITION_STEP_ANY; };        // working position from the bank
struct vyr_apply_load_path { VYR_POSITION_STEP; };                // working path position, extrusion and base velocity
struct vyr_apply_velocity { VYR_POSITION_STEP_ANY; };             // impulse, drag, weight and forces into the velocity
struct vyr_apply_position { VYR_POSITION_STEP_ANY; };             // moves by the velocity over the tick's seconds
struct vyr_apply_position_line_trajectory { VYR_POSITION_STEP; }; // the place on the line from the velocity graph
struct vyr_apply_store_position { VYR_POSITION_STEP; };           // working position to the bank
struct vyr_apply_update_path_position { VYR_POSITION_STEP; };     // path position += speed x seconds
struct vyr_apply_update_path_position_trajectory { VYR_POSITION_STEP; }; // path position = velocity value x path length
struct vyr_apply_path_end_loop { VYR_POSITION_STEP; };            // wraps into [0, L), marking moved lanes 0x100
struct vyr_apply_path_end_kill { VYR_POSITION_STEP; };            // marks lanes outside [0, L) dead (0x200)
struct vyr_apply_path_position { VYR_POSITION_STEP; };            // the point on the path, extruded, moved by the handle, rotated
struct vyr_apply_path_scale_variation { VYR_POSITION_STEP; };     // point x base velocity
struct vyr_apply_store_path_position_edge_traversal { VYR_POSITION_STEP; }; // point x emitter size to the bank, with the path position

// The forces step: adds the acceleration of the entry's resolved forces for rows row .. row + 3 to
// the context's force acceleration lanes. per_location: forces timed per user spawn location.
// Defined with the forces (particle_forces.cpp).
template <bool per_location>
struct vyr_apply_forces_policy {
    static void apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, vyr_position_policy_context& context);
};
template <>
void vyr_apply_forces_policy<true>::apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, vyr_position_policy_context& context);
template <>
void vyr_apply_forces_policy<false>::apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, vyr_position_policy_context& context);

// ------------------------------------------------------------------------------------------------
// [SECTION] The template
// ------------------------------------------------------------------------------------------------

// Stores the entry, the emitter state, the overall scale and the velocity adjuster in the context,
// then walks the entry's blocks: offset = block_start, + 4, ... up to block_end_aligned, the block's
// rows r .. r + 3 with r = (ring start + offset) mod capacity rounded down to 4. Runs the fourth-level
// build of the loop when the processor has it (core/vector_level.h).
template <typename... Steps>
void vyr__update_particles_position(vyr_control_work_entry_s* entry, vyr_position_policy_context& context);

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline __m128 vyr__wide_uid_signed_unit(__m128i h) {
    return _mm_mul_ps(_mm_cvtepi32_ps(vyr__wide_hash_mix32(h)), _mm_set1_ps(0x1p-32f));
}

inline void vyr__wide_unpack_direction(__m128i packed, __m128* x, __m128* y, __m128* z) {
    const __m128i field = _mm_set1_epi32(0x3FF);
    const __m128 scale = _mm_set1_ps(0.0019569471f);
    const __m128 one = _mm_set1_ps(1.0f);
    *x = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 20), field)), scale), one);
    *y = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 10), field)), scale), one);
    *z = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(packed, field)), scale), one);
}

inline void vyr__wide_load_orientations(const uint64_t* orientation, uint32_t row, __m128i* first, __m128i* second) {
    const __m128 a = _mm_castsi128_ps(_mm_load_si128((const __m128i*)(orientation + row)));
    const __m128 b = _mm_castsi128_ps(_mm_load_si128((const __m128i*)(orientation + row + 2)));
    *first = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *second = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// _mm_min_ps gives its second operand when the first is NaN (0 / 0 for a zero tick).
inline __m128 vyr__wide_share_of_tick(__m128 age, __m128 tick_ms) {
    return _mm_min_ps(_mm_div_ps(age, tick_ms), _mm_set1_ps(1.0f));
}

template <class Context>
inline void vyr_apply_load_life::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, Context& c) {
    c.lookup_value = _mm_load_ps(bank.age_fraction + row);
}

// A path of fewer than four nodes has no length to sample by: the lookup value is then 0.
inline void vyr_apply_life_based_on_path::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    const __m128 valid = _mm_cmpgt_ps(c.path_length, _mm_setzero_ps());
    c.lookup_value = _mm_and_ps(_mm_div_ps(_mm_load_ps(bank.path_position + row), c.path_length), valid);
}

template <class Context>
inline void vyr_apply_lookup_velocity::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, Context& c) {
    c.velocity_value = vyr__wide_lookup(c.velocity_lookup, c.lookup_value);
    c.speed = _mm_mul_ps(c.velocity_value, _mm_load_ps(bank.base_velocity + row));
}

template <class Context>
inline void vyr_apply_lookup_weight::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, Context& c) {
    c.weight_value = vyr__wide_lookup(c.weight_lookup, c.lookup_value);
    c.weight = _mm_mul_ps(c.weight_value, _mm_load_ps(bank.base_weight + row));
}

template <class Context>
inline void vyr_apply_load_position::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, Context& c) {
    c.position[0] = _mm_load_ps(bank.position_x + row);
    c.position[1] = _mm_load_ps(bank.position_y + row);
    c.position[2] = _mm_load_ps(bank.position_z + row);
}

inline void vyr_apply_load_path::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    c.path_values[0] = _mm_load_ps(bank.path_position + row);
    c.path_values[1] = _mm_load_ps(bank.path_extrusion + row);
    c.path_values[2] = _mm_load_ps(bank.base_velocity + row);
}

template <class Context>
inline void vyr_apply_velocity::apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, Context& c) {
    __m128 dx, dy, dz;
    vyr__wide_unpack_direction(_mm_load_si128((const __m128i*)(bank.velocity_normal + row)), &dx, &dy, &dz);
    __m128 vx = _mm_load_ps(bank.velocity_x + row);
    __m128 vy = _mm_load_ps(bank.velocity_y + row);
    __m128 vz = _mm_load_ps(bank.velocity_z + row);
    const __m128 age = _mm_load_ps(bank.age + row);
    // The ids only where a variation draws from them: most emitters never read the array.
    const __m128i* uid = (const __m128i*)(bank.uid + row);

    if (c.flags & VYR_CONTEXT_SPAWN_IMPULSE) {
        const __m128 r = vyr__wide_uid_signed_unit(_mm_xor_si128(_mm_load_si128(uid), _mm_set1_epi32(0x2545F491)));
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), r), c.spawn_impulse_variation), c.spawn_impulse);
        const __m128 newborn = _mm_cmpeq_ps(age, _mm_setzero_ps());
        vx = _mm_blendv_ps(vx, _mm_mul_ps(dx, s), newborn);
        vy = _mm_blendv_ps(vy, _mm_mul_ps(dy, s), newborn);
        vz = _mm_blendv_ps(vz, _mm_mul_ps(dz, s), newborn);
    }

    const __m128 f = vyr__wide_share_of_tick(age, c.tick_ms);
    c.tick_share = f;
    __m128 a = c.drag_factor;
    __m128 b = c.drag_time;
    if (c.flags & VYR_CONTEXT_DRAG_VARIATION) {
        const __m128 r2 = vyr__wide_uid_signed_unit(_mm_xor_si128(_mm_load_si128(uid), _mm_set1_epi32((int)0x9E3779B9u)));
        const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), r2), _mm_set1_ps(0.5f)), _mm_set1_ps(0.5f));
        a = _mm_add_ps(a, _mm_mul_ps(u, c.drag_factor_spread));
        b = _mm_add_ps(b, _mm_mul_ps(u, c.drag_time_spread));
    }

    const __m128 tx = _mm_add_ps(_mm_mul_ps(dx, c.speed), c.force_acceleration[0]);
    const __m128 ty = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(dy, c.speed), c.force_acceleration[1]), c.weight);
    const __m128 tz = _mm_add_ps(_mm_mul_ps(dz, c.speed), c.force_acceleration[2]);
    const __m128 gain = _mm_mul_ps(b, f);
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(f, a));
    vx = _mm_add_ps(_mm_mul_ps(tx, gain), _mm_mul_ps(vx, keep));
    vy = _mm_add_ps(_mm_mul_ps(ty, gain), _mm_mul_ps(vy, keep));
    vz = _mm_add_ps(_mm_mul_ps(tz, gain), _mm_mul_ps(vz, keep));
    _mm_store_ps(bank.velocity_x + row, vx);
    _mm_store_ps(bank.velocity_y + row, vy);
    _mm_store_ps(bank.velocity_z + row, vz);
    c.velocity[0] = vx;
    c.velocity[1] = vy;
    c.velocity[2] = vz;
    c.weight = _mm_setzero_ps();
}

// Runs after vyr_apply_velocity, whose share of the tick it takes.
template <class Context>
inline void vyr_apply_position::apply(uint32_t row, vyr_stage_s* stage, vyr_particle_soa_s& bank, Context& c) {
    const __m128 g = c.tick_share;
    const __m128 step = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(c.tick_s, c.velocity_adjuster), g), c.overall_scale);
    const __m128 x = _mm_add_ps(c.position[0], _mm_mul_ps(c.velocity[0], step));
    const __m128 y = _mm_add_ps(c.position[1], _mm_mul_ps(_mm_sub_ps(c.velocity[1], c.weight), step));
    const __m128 z = _mm_add_ps(c.position[2], _mm_mul_ps(c.velocity[2], step));
    c.position[0] = x;
    c.position[1] = y;
    c.position[2] = z;
    _mm_store_ps(bank.position_x + row, x);
    _mm_store_ps(bank.position_y + row, y);
    _mm_store_ps(bank.position_z + row, z);
}

inline void vyr_apply_position_line_trajectory::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(c.velocity_value, c.emitter_size[1]), c.overall_scale), _mm_load_ps(bank.base_velocity + row));
    __m128 x = _mm_setzero_ps(), y = d, z = _mm_setzero_ps();
    if (c.emitter->common.control_profile & vyr_profile_line_moving) {
        __m128i first, second;
        vyr__wide_load_orientations(bank.orientation, row, &first, &second);
        vyr__wide_transform_packed_quaternion_vec3(first, second, &x, &y, &z);
    }
    c.position[0] = x;
    c.position[1] = y;
    c.position[2] = z;
}

inline void vyr_apply_store_position::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    _mm_store_ps(bank.position_x + row, c.position[0]);
    _mm_store_ps(bank.position_y + row, c.position[1]);
    _mm_store_ps(bank.position_z + row, c.position[2]);
}

inline void vyr_apply_update_path_position::apply(uint32_t, vyr_stage_s* stage, vyr_particle_soa_s&, vyr_position_policy_context& c) {
    c.path_values[0] = _mm_add_ps(c.path_values[0], _mm_mul_ps(c.speed, c.tick_s));
}

inline void vyr_apply_update_path_position_trajectory::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context& c) {
    c.path_values[0] = _mm_mul_ps(c.velocity_value, c.path_length);
}

inline void vyr_apply_path_end_loop::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    const __m128 length = c.path_length;
    __m128 p = c.path_values[0];
    const __m128 over = _mm_cmpge_ps(p, length);
    p = _mm_sub_ps(p, _mm_and_ps(over, length));
    const __m128 under = _mm_cmplt_ps(p, _mm_setzero_ps());
    p = _mm_add_ps(p, _mm_and_ps(under, length));
    c.path_values[0] = p;
    const __m128i moved = _mm_castps_si128(_mm_or_ps(over, under));
    const __m128i flags = _mm_load_si128((const __m128i*)(bank.flags + row));
    _mm_store_si128((__m128i*)(bank.flags + row), _mm_or_si128(flags, _mm_and_si128(moved, c.loop_mark)));
}

inline void vyr_apply_path_end_kill::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    const __m128 p = c.path_values[0];
    const __m128 outside = _mm_or_ps(_mm_cmpge_ps(p, c.path_length), _mm_cmplt_ps(p, _mm_setzero_ps()));
    const __m128i flags = _mm_load_si128((const __m128i*)(bank.flags + row));
    _mm_store_si128((__m128i*)(bank.flags + row), _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(outside), _mm_set1_epi32(0x200))));
    c.path_values[0] = _mm_max_ps(p, _mm_setzero_ps());
}

// The spline reads nodes i .. i + 3, so a lane past the path's last segment (a particle just killed,
// or moved by more than the path's length) is evaluated at the path's end, and one before its start
// at its start. A path of fewer than four built nodes gives the point 0.
inline void vyr_apply_path_position::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    const vyr_emitter_path_s* path = c.path;
    __m128 x = _mm_setzero_ps(), y = _mm_setzero_ps(), z = _mm_setzero_ps();
    if (path && path->path_node_count >= 4 && path->nodes.x) {
        const __m128 p = c.path_values[0];
        const __m128i whole = _mm_cvttps_epi32(p);
        const __m128i last = _mm_set1_epi32((int)path->path_node_count - 4);
        const __m128i past = _mm_cmpgt_epi32(whole, last);
        const __m128i index = _mm_max_epi32(_mm_min_epi32(whole, last), _mm_setzero_si128());
        __m128 t = _mm_sub_ps(p, _mm_cvtepi32_ps(whole));
        t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f)); // NaN gives 0
        t = _mm_blendv_ps(t, _mm_set1_ps(1.0f), _mm_castsi128_ps(past));
        vyr__wide_catmull_rom_spline_3d(index, t, path->nodes.x, path->nodes.y, path->nodes.z, &x, &y, &z);
        const __m128 extrusion = c.path_values[1];
        if (path->path_extrusion_type == 0) {
            __m128 s, k;
            vyrWideSinCos(extrusion, &s, &k);
            const __m128 turned_x = _mm_sub_ps(_mm_mul_ps(x, k), _mm_mul_ps(z, s));
            z = _mm_add_ps(_mm_mul_ps(x, s), _mm_mul_ps(z, k));
            x = turned_x;
        } else {
            x = _mm_add_ps(x, extrusion);
        }
    }
    x = _mm_add_ps(x, c.handle[0]);
    y = _mm_add_ps(y, c.handle[1]);
    z = _mm_add_ps(z, c.handle[2]);
    if (c.emitter->state_flags & vyr_state_path_rotation_range) {
        __m128i first, second;
        vyr__wide_load_orientations(bank.orientation, row, &first, &second);
        vyr__wide_transform_packed_quaternion_vec3(first, second, &x, &y, &z);
    }
    c.position[0] = x;
    c.position[1] = y;
    c.position[2] = z;
}

inline void vyr_apply_path_scale_variation::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context& c) {
    const __m128 scale = c.path_values[2];
    c.position[0] = _mm_mul_ps(c.position[0], scale);
    c.position[1] = _mm_mul_ps(c.position[1], scale);
    c.position[2] = _mm_mul_ps(c.position[2], scale);
}

inline void vyr_apply_store_path_position_edge_traversal::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& c) {
    _mm_store_ps(bank.position_x + row, _mm_mul_ps(c.position[0], c.emitter_size[0]));
    _mm_store_ps(bank.position_y + row, _mm_mul_ps(c.position[1], c.emitter_size[1]));
    _mm_store_ps(bank.position_z + row, _mm_mul_ps(c.position[2], c.emitter_size[2]));
    _mm_store_ps(bank.path_position + row, c.path_values[0]);
}

// Sets the context's fields of the entry that every step reads (the entry, the emitter state, the
// overall scale, the velocity adjuster and the tick); false when the bank holds no block of four.
inline bool vyr__begin_position_update(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_stage_s* stage = entry->stage;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[entry->emitter_index];
    context.entry = entry;
    context.emitter = emitter;
    context.overall_scale = _mm_set1_ps(entry->overall_scale);
    context.velocity_adjuster = _mm_set1_ps(vyr__control_velocity_adjuster(entry, emitter));
    context.tick_ms = _mm_load_ps(stage->frame_delta_ms4);
    context.tick_s = _mm_load_ps(stage->frame_delta_s4);
    return stage->particle_banks.data[emitter->particle_bank].capacity >= 4;
}

// Steps run one after another as one step.
template <typename... Steps>
struct vyr_position_steps {
    VYR_POSITION_STEP_ANY { (Steps::apply(row, stage, bank, c), ...); }
};

// The steps of vyr_variant_inline_forces when the forces add only the summed wind (a fresh emitter's).
using vyr_summed_wind_steps = vyr_position_steps<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_lookup_weight, vyr_apply_load_position,
                                                 vyr_apply_velocity, vyr_apply_position>;

// Whether the entry runs vyr_summed_wind_steps (`variant` as vyr__setup_position_update chose it);
// when so, the context's force acceleration is set to the summed wind, as those steps take it.
bool vyr__summed_wind_only(uint32_t variant, vyr_control_work_entry_s* entry, vyr_position_policy_context& context);

template <typename... Steps>
VYR_FORCE_INLINE void vyr__position_update_loop(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    if (!vyr__begin_position_update(entry, context)) return;
    vyr_stage_s* stage = entry->stage;
    const uint32_t bank_index = context.emitter->particle_bank;
    const vyr_soa_buffer_s* bank = &stage->particle_banks.data[bank_index];
    // The steps work on copies of the context and the bank's array pointers: their stores go through
    // float pointers that, as far as the compiler knows, may reach the caller's context or the stage,
    // so in place every group would reload them. Locals whose address never escapes stay in registers.
    vyr_position_policy_context c = context;
    vyr_particle_soa_s arrays = stage->particle_arrays[bank_index];
    vyr_ring_walk_s walk = vyr__begin_ring_walk(bank, entry->block_start);
    for (uint32_t offset = entry->block_start; offset < entry->block_end_aligned; offset += 4, vyr__advance_ring_walk(&walk)) {
        const uint32_t row = vyr__ring_walk_row(walk);
        (Steps::apply(row, stage, arrays, c), ...);
    }
    context = c;
}

template <typename... Steps>
void vyr__update_particles_position_sse41(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr__position_update_loop<Steps...>(entry, context);
}

template <typename... Steps>
VYR_TARGET_LEVEL4 void vyr__update_particles_position_level4(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr__position_update_loop<Steps...>(entry, context);
}

template <typename... Steps>
void vyr__update_particles_position(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    if (vyr__use_level4()) vyr__update_particles_position_level4<Steps...>(entry, context);
    else vyr__update_particles_position_sse41<Steps...>(entry, context);
}

#undef VYR_POSITION_STEP
#undef VYR_POSITION_STEP_ANY
