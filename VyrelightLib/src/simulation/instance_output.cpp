// Instance output of the control job: the pass set-up, the world positions, and the writer loop.
//
// [SECTION] Helpers
// [SECTION] Pass set-up
// [SECTION] World positions
// [SECTION] Spawn-location list and image frames
// [SECTION] The writer

#include <immintrin.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "vyrelight.h"
#include "core/vector_level.h"
#include "simulation/depth_ordering.h"
#include "simulation/instance_output.h"
#include "simulation/age_lanes.h"
#include "simulation/particle_ageing.h"
#include "simulation/particle_control.h"
#include "simulation/position_update.h"
#include "spawn/spawn_step.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kIdentityFirst = 0;                  // x = y = 0
constexpr uint32_t kIdentitySecond = 32767u << 16;      // z = 0, w = 32767

inline void set3(__m128* lanes, vyr_vec3_t v) {
    lanes[0] = _mm_set1_ps(v.x);
    lanes[1] = _mm_set1_ps(v.y);
    lanes[2] = _mm_set1_ps(v.z);
}

inline vyr_vec3_t add3(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vyr_vec3_t scale3(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// trunc(v) after holding v to low .. high; NaN gives 0 (a defined conversion for any input).
inline __m128i trunc_held(__m128 v, float low, float high) {
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(low)), _mm_set1_ps(high));
    return _mm_cvttps_epi32(v);
}

// trunc(v) after holding v to 0 .. high; NaN gives 0 as in trunc_held (maxps takes its second
// operand, the 0, when the first is NaN), with no mask.
inline __m128i trunc_held_from_zero(__m128 v, float high) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(high)));
}

// Two signed 16-bit fields of value x scale: a in bits 0-15, b in bits 16-31.
inline __m128i pack_pair16(__m128 a, __m128 b, float scale) {
    const __m128 s = _mm_set1_ps(scale);
    const __m128i low = trunc_held(_mm_mul_ps(a, s), -32768.0f, 32767.0f);
    const __m128i high = _mm_slli_epi32(trunc_held(_mm_mul_ps(b, s), -32768.0f, 32767.0f), 16);
    return _mm_blend_epi16(low, high, 0xAA); // the low halves of `low`, the high halves of `high`
}

// An unsigned byte of value x 255 (held to 0 .. 255) in the low byte of each lane.
inline __m128i unit_byte(__m128 a) { return trunc_held_from_zero(_mm_mul_ps(a, _mm_set1_ps(255.0f)), 255.0f); }

// The unit bytes of a in byte 0 and of b in byte 1 (the colour's alpha word takes a third in byte 2).
inline __m128i unit_byte_pair(__m128 a, __m128 b) { return _mm_or_si128(unit_byte(a), _mm_slli_epi32(unit_byte(b), 8)); }

// Three signed bytes of v x 127 (v held to -1 .. 1), byte 3 zero.
inline __m128i pack_signed_bytes(__m128 x, __m128 y, __m128 z) {
    const __m128 s = _mm_set1_ps(127.0f);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i bx = _mm_and_si128(trunc_held(_mm_mul_ps(x, s), -127.0f, 127.0f), byte);
    const __m128i by = _mm_and_si128(trunc_held(_mm_mul_ps(y, s), -127.0f, 127.0f), byte);
    const __m128i bz = _mm_and_si128(trunc_held(_mm_mul_ps(z, s), -127.0f, 127.0f), byte);
    return _mm_or_si128(_mm_or_si128(bx, _mm_slli_epi32(by, 8)), _mm_slli_epi32(bz, 16));
}

// The quaternion of Euler angles (a, b, c) on four lanes, by the expressions of
// vyr__wide_euler_to_packed_quaternion before it packs.
inline void euler_quaternion(__m128 a, __m128 b, __m128 c, __m128* w, __m128* x, __m128* y, __m128* z) {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 sa, ca, sb, cb, sc, cc;
    vyrWideSinCos(_mm_mul_ps(a, half), &sa, &ca);
    vyrWideSinCos(_mm_mul_ps(b, half), &sb, &cb);
    vyrWideSinCos(_mm_mul_ps(c, half), &sc, &cc);
    *w = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cc, ca), cb), _mm_mul_ps(_mm_mul_ps(sc, sa), sb));
    *x = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(sc, ca), cb), _mm_mul_ps(_mm_mul_ps(cc, sa), sb));
    *y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cc, sa), cb), _mm_mul_ps(_mm_mul_ps(sc, ca), sb));
    *z = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cc, ca), sb), _mm_mul_ps(_mm_mul_ps(sc, sa), cb));
}

// q = conj(a) ⊗ q (Hamilton product), lane by lane.
inline void conjugate_times(__m128 aw, __m128 ax, __m128 ay, __m128 az, __m128* w, __m128* x, __m128* y, __m128* z) {
    ax = _mm_sub_ps(_mm_setzero_ps(), ax);
    ay = _mm_sub_ps(_mm_setzero_ps(), ay);
    az = _mm_sub_ps(_mm_setzero_ps(), az);
    const __m128 bw = *w, bx = *x, by = *y, bz = *z;
    *w = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(aw, bw), _mm_mul_ps(ax, bx)), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
    *x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, bx), _mm_mul_ps(ax, bw)), _mm_mul_ps(ay, bz)), _mm_mul_ps(az, by));
    *y = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(aw, by), _mm_mul_ps(ax, bz)), _mm_mul_ps(ay, bw)), _mm_mul_ps(az, bx));
    *z = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(aw, bz), _mm_mul_ps(ax, by)), _mm_mul_ps(ay, bx)), _mm_mul_ps(az, bw));
}

// The signed 16-bit halves of packed-quaternion words, / 32767.
inline __m128 low_component(__m128i words) { return _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(words, 16), 16)), _mm_set1_ps(32767.0f)); }
inline __m128 high_component(__m128i words) { return _mm_div_ps(_mm_cvtepi32_ps(_mm_srai_epi32(words, 16)), _mm_set1_ps(32767.0f)); }

inline __m128i pack_words(__m128 low, __m128 high) {
    return _mm_or_si128(_mm_and_si128(vyr__wide_pack_component(low), _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(vyr__wide_pack_component(high), 16));
}

// Lowers (raises) a float shared with other jobs to `value` when that is smaller (larger).
inline void atomic_min(float* target, float value) {
    float seen;
    __atomic_load(target, &seen, __ATOMIC_RELAXED);
    while (value < seen && !__atomic_compare_exchange(target, &seen, &value, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}
inline void atomic_max(float* target, float value) {
    float seen;
    __atomic_load(target, &seen, __ATOMIC_RELAXED);
    while (value > seen && !__atomic_compare_exchange(target, &seen, &value, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

inline float horizontal_min(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
inline float horizontal_max(__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

// A graph lookup as the writer loop keeps it: kind and terms copied out of the pass (a local the
// loop's stores cannot alias), the sampler itself left where it was set up. kUnsampled: the kind is
// known to be fixed or straight, so the sampler's test folds away.
template <bool kUnsampled>
struct writer_lookup_s {
    __m128 base;
    __m128 span;
    const vyr_wide_graph_sampler_s* sampler;
    uint32_t kind;
};

// Four lookups at once, as vyr__wide_lookup does them.
template <bool kUnsampled>
VYR_FORCE_INLINE __m128 vyr__wide_lookup(const writer_lookup_s<kUnsampled>& lookup, __m128 x) {
    if (lookup.kind == vyr_lookup_straight) return _mm_add_ps(lookup.base, _mm_mul_ps(lookup.span, x));
    if (kUnsampled || lookup.kind == vyr_lookup_fixed) return lookup.base;
    return vyr__sample_wide_graph(lookup.sampler, x);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Pass set-up
// ------------------------------------------------------------------------------------------------

// The position offset of a frame: the handle (nothing for a path emitter) plus, with a location set,
// the emitter's place relative to the effect's host position brought into the emitter's frame.
static void vyr__set_frame_offset(vyr_instance_frame_s* frame, const vyr_particle_emitter_state_s* emitter, uint32_t type, bool with_set,
                                  float overall_scale, vyr_quaternion_t offset_rotation) {
    vyr_vec3_t offset = type == vyr_emission_path ? vyr_vec3_t{0.0f, 0.0f, 0.0f} : emitter->handle;
    if (with_set) {
        const float inverse_scale = overall_scale > 0.0f ? 1.0f / overall_scale : 0.0f;
        const vyr_vec3_t local = vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(offset_rotation), emitter->location_offset);
        offset = add3(offset, scale3(local, inverse_scale));
    }
    set3(frame->offset, offset);
}

// The pass's two frames (now and last tick) with their position offsets, and the location set whose
// particles are placed relative to it; returns whether there is one.
static bool vyr__set_pass_frames(vyr_instance_pass_s* pass, vyr_particle_emitter_state_s* emitter, vyr_effect_state_s* effect, uint32_t type) {
    const bool relative_position = (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const bool with_set = !vyr__emits_from_another_emitter(type) && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && relative_position &&
                          effect->spawn_locations;
    const float overall_scale = pass->entry->overall_scale;
    pass->locations = with_set ? effect->spawn_locations : nullptr;
    vyr__set_frame_offset(&pass->current, emitter, type, with_set, overall_scale, emitter->rotation);
    vyr__set_frame_offset(&pass->previous, emitter, type, with_set, overall_scale, emitter->previous_rotation);
    set3(pass->current.emitter_position, emitter->world_position);
    set3(pass->previous.emitter_position, emitter->previous_world_position);
    pass->current.rotation = emitter->rotation;
    pass->previous.rotation = emitter->previous_rotation;
    pass->previous.previous_locations = 1;
    return with_set;
}

// The pass's switches (VYR_PASS_*) from the emitter's flags, profile and emission type; a spawn
// source's location list is taken when it can hold the bank's rows.
static uint32_t vyr__pass_switches(vyr_instance_pass_s* pass, vyr_particle_emitter_state_s* emitter, const vyr_effect_state_s* effect, uint32_t type,
                                   bool with_set) {
    vyr_stage_s* stage = pass->stage;
    const vyr_common_state_properties_s& common = emitter->common;
    const bool relative_position = (common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const bool ribbon_relative = (emitter->state_flags & VYR_EMITTER_STATE_RELATIVE_RIBBON) != 0;
    bool relative = ribbon_relative;
    if (relative_position) relative = (type >= vyr_emission_path && type <= vyr_emission_spawn_on_ribbon) ? ribbon_relative : true;
    uint32_t switches = relative ? VYR_PASS_RELATIVE : 0u;
    if (relative_position && type == vyr_emission_path) switches |= VYR_PASS_RELATIVE_PATH;
    // A relative path emitter's previous positions lie on its path as turned now.
    if ((switches & VYR_PASS_RELATIVE_PATH) && !relative && !with_set) pass->previous.rotation = emitter->rotation;
    pass->vector_align_type = pass->entry->properties ? pass->entry->properties->vector_align_type : 0u;
    if (pass->vector_align_type == 1 && relative_position) switches |= VYR_PASS_ALIGN_RELATIVE;
    if (pass->locations && (pass->locations->flags & VYR_LOCATION_SET_ROTATED)) switches |= VYR_PASS_LOCATION_ROTATIONS;
    if ((common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) && emitter->spawn_location_list < stage->spawn_location_lists.size) {
        const vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[emitter->spawn_location_list];
        if (list->data && list->capacity >= pass->bank->capacity) {
            switches |= VYR_PASS_SPAWN_SOURCE;
            pass->source_list = &stage->spawn_location_arrays[emitter->spawn_location_list];
        }
    }
    const uint32_t state = emitter->state_flags;
    const uint32_t profile = common.control_profile;
    const uint32_t properties = common.property_flags;
    if (state & vyr_state_billboard_3d) switches |= VYR_PASS_BILLBOARD_3D;
    if (profile & vyr_profile_spin_roll) switches |= VYR_PASS_SPIN_2D;
    if (profile & vyr_profile_spin_3d) switches |= VYR_PASS_SPIN_3D;
    if (state & vyr_state_relative_angle) switches |= VYR_PASS_RELATIVE_ANGLE;
    if ((properties & VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING) && type == vyr_emission_path) switches |= VYR_PASS_SIZE_ON_PATH;
    if (properties & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) switches |= VYR_PASS_LIFETIME_UNIFORM_SIZE;
    if (properties & VYR_PROPERTY_BASE_UNIFORM_SIZE) switches |= VYR_PASS_BASE_UNIFORM_SIZE;
    if (common.state_flags & VYR_STATE_DO_NOT_RENDER) switches |= VYR_PASS_NOT_DRAWN;
    if ((properties & VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING) && type == vyr_emission_path) switches |= VYR_PASS_COLOR_ON_PATH;
    if (common.state_flags & VYR_STATE_RANDOM_COLOR) switches |= VYR_PASS_RANDOM_COLOR;
    if (common.state_flags & VYR_STATE_IMAGE_REVERSE_ANIMATION) switches |= VYR_PASS_REVERSE_ANIMATION;
    if (common.state_flags & VYR_STATE_IMAGE_PLAY_ONCE) switches |= VYR_PASS_PLAY_ONCE;
    if (effect->effect_flags & vyr__ordered_effect_flags) switches |= VYR_PASS_ORDERED;
    if (vyr__stage_flags(stage) & VYR_STAGE_KEEP_BOUNDING_BOXES) switches |= VYR_PASS_BOUNDS;
    // A roll that does not spin changes only when the particle is new (or the emitter turns, with a
    // relative angle): its packed quaternion is worked out then and kept with the particle.
    const bool roll_of_locations = (switches & VYR_PASS_RELATIVE_ANGLE) && (switches & VYR_PASS_LOCATION_ROTATIONS);
    if (!(switches & (VYR_PASS_BILLBOARD_3D | VYR_PASS_SPIN_2D)) && !roll_of_locations) switches |= VYR_PASS_KEEP_ROLL;
    return switches;
}

// Scales, the emitter's roll, the path scales and the graph samplers of the tick.
static void vyr__set_pass_scales(vyr_instance_pass_s* pass, const vyr_particle_emitter_state_s* emitter) {
    const vyr_control_work_entry_s* entry = pass->entry;
    const uint32_t state = emitter->state_flags;
    pass->overall_scale = _mm_set1_ps(entry->overall_scale);
    const double seconds = pass->stage->frame_delta_s;
    const float stretch = seconds > 0.0 ? (float)(entry->global_stretch * 0.016666668 / seconds) : entry->global_stretch;
    pass->stretch_factor = _mm_set1_ps(stretch);
    const vyr_quaternion_t q = emitter->rotation;
    pass->roll_angle = ((state & vyr_state_relative_angle) && !(state & vyr_state_billboard_3d)) ? 2.0f * atan2f(q.x, q.w) : 0.0f;
    vyrWideSinCos(_mm_setzero_ps(), &pass->zero_sine, &pass->zero_cosine);
    const float path_divisor = entry->path ? (float)entry->path->path_node_count - 3.0f : 0.0f;
    const float path_scale = path_divisor > 0.0f ? 1.0f / path_divisor : 0.0f;
    pass->size_path_scale = _mm_set1_ps((pass->switches & VYR_PASS_SIZE_ON_PATH) ? path_scale : 1.0f);
    pass->color_path_scale = _mm_set1_ps((pass->switches & VYR_PASS_COLOR_ON_PATH) ? path_scale : 1.0f);
    pass->global_intensity = _mm_set1_ps(entry->global_intensity);
    static const uint32_t sampler_graphs[vyr_sampler_count] = {
        vyr_emitter_graph_overtime_stretch, vyr_emitter_graph_overtime_roll_spin, vyr_emitter_graph_overtime_pitch_spin,   vyr_emitter_graph_overtime_yaw_spin,
        vyr_emitter_graph_overtime_width,   vyr_emitter_graph_overtime_height,    vyr_emitter_graph_overtime_intensity,    vyr_emitter_graph_overtime_curved_alpha,
        vyr_emitter_graph_overtime_alpha_sharpness, vyr_emitter_graph_overtime_gradient_mapper,
    };
    for (uint32_t i = 0; i < vyr_sampler_count; i++) vyr__setup_wide_lookup(&pass->lookups[i], vyr__control_sampler(entry->graph_list, sampler_graphs[i]));
}

// Image frames (the end frame held to 0 .. 0x7FFF, so frame numbers stay below the link mark), the
// instance slots and words, the entry's offsets in the bank, ordering and the empty bounding box.
static void vyr__set_pass_slots(vyr_instance_pass_s* pass, const vyr_particle_emitter_state_s* emitter, const vyr_effect_state_s* effect) {
    vyr_stage_s* stage = pass->stage;
    vyr_control_work_entry_s* entry = pass->entry;
    const vyr_common_state_properties_s& common = emitter->common;
    const float frame_rate = vyr__state_image_frame_rate(&common);
    pass->frame_advance = _mm_set1_ps((float)(frame_rate * stage->frame_delta_s));
    float end = common.image_end_frame;
    end = end == end ? (end < 0.0f ? 0.0f : (end > (float)VYR_INSTANCE_MAX_FRAME ? (float)VYR_INSTANCE_MAX_FRAME : end)) : 0.0f;
    pass->end_frame = _mm_set1_ps(end);
    pass->end_frame_plus_one = _mm_set1_ps(end + 1.0f);
    pass->gpu_slot_bits = common.gpu_particle_properties << 16;
    pass->layer_base = entry->layer_base;
    pass->layer_bits = (entry->layer & (VYR_STAGE_LAYERS - 1)) << VYR_INSTANCE_INDEX_LAYER_SHIFT;
    pass->captured_bits = (emitter->state_flags & vyr_state_wrap_single) ? VYR_CAPTURED_WRAP_SINGLE : 0u;
    pass->parity = stage->buffer_parity & 1u;
    vyr__control_entry_offsets(entry, pass->bank, &pass->first_offset, &pass->end_offset, &pass->misalignment);
    pass->instance_end = emitter->instance_count;
    pass->depth_list = entry->depth_list;
    const uint32_t layer_count = effect->layer_ranges[VYR_LAYER_RANGE_COUNT + (entry->layer & (VYR_STAGE_LAYERS - 1))];
    pass->ordered_end = entry->depth_list && entry->depth_list->size < layer_count ? entry->depth_list->size : layer_count;
    pass->camera_position = stage->camera_position;
    for (uint32_t axis = 0; axis < 3; axis++) {
        pass->bounds_min[axis] = _mm_set1_ps(3.4028235e38f);
        pass->bounds_max[axis] = _mm_set1_ps(-3.4028235e38f);
    }
}

void vyr__setup_instance_pass(vyr_control_work_entry_s* entry, vyr_instance_pass_s* pass) {
    memset((void*)pass, 0, sizeof(*pass));
    vyr_stage_s* stage = entry->stage;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[entry->emitter_index];
    vyr_effect_state_s* effect = &stage->effect_states.data[emitter->effect_slot];
    const uint32_t type = entry->shared_properties ? entry->shared_properties->emission_type : vyr_emission_point;
    pass->stage = stage;
    pass->emitter = emitter;
    pass->entry = entry;
    pass->bank = &stage->particle_banks.data[emitter->particle_bank];
    pass->particles = &stage->particle_arrays[emitter->particle_bank];
    vyr_buffer_t* target = entry->instance_target;
    pass->instances = target ? (vyr_instance_s*)target->data : nullptr;
    pass->instance_capacity = target && target->data ? target->capacity : 0u;
    const bool with_set = vyr__set_pass_frames(pass, emitter, effect, type);
    pass->switches = vyr__pass_switches(pass, emitter, effect, type, with_set);
    vyr__set_pass_scales(pass, emitter);
    vyr__set_pass_slots(pass, emitter, effect);
    // The stage's own buffer is read next by the renderer, so its rows bypass the caches; capture
    // rows are read back by the recording, and an ordered effect's slots are scattered, so those
    // take plain stores.
    const bool aligned = ((uintptr_t)pass->instances & 15u) == 0;
    pass->stream_rows = (target == &stage->instances[0] && aligned && !(pass->switches & VYR_PASS_ORDERED)) ? 1u : 0u;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] World positions
// ------------------------------------------------------------------------------------------------

namespace {

// The four lanes' user spawn locations: position, packed rotation words and validity.
struct lane_locations_s {
    __m128 position[3];
    __m128i first;   // rotation x | y << 16
    __m128i second;  // rotation z | w << 16
    __m128 valid;    // all ones for a lane whose location is alive and of the particle's generation
};

void gather_locations(const vyr_user_spawn_locations_s* set, const uint32_t* ids, bool previous, lane_locations_s* out) {
    alignas(16) float x[4], y[4], z[4];
    alignas(16) uint32_t first[4], second[4], valid[4];
    for (uint32_t lane = 0; lane < 4; lane++) {
        const uint32_t id = ids[lane];
        const uint32_t index = id & 0xFFFFFu;
        if (index < set->locations.size) {
            const vyr_user_spawn_location_s& location = set->locations.data[index];
            const vyr_vec3_t p = previous ? location.previous_position : location.position;
            x[lane] = p.x;
            y[lane] = p.y;
            z[lane] = p.z;
            first[lane] = (uint32_t)location.rotation;
            second[lane] = (uint32_t)(location.rotation >> 32);
            valid[lane] = ((location.flags & VYR_LOCATION_IN_USE) && ((location.generation << 20) | index) == id) ? 0xFFFFFFFFu : 0u;
        } else {
            x[lane] = y[lane] = z[lane] = 0.0f;
            first[lane] = kIdentityFirst;
            second[lane] = kIdentitySecond;
            valid[lane] = 0;
        }
    }
    out->position[0] = _mm_load_ps(x);
    out->position[1] = _mm_load_ps(y);
    out->position[2] = _mm_load_ps(z);
    out->first = _mm_load_si128((const __m128i*)first);
    out->second = _mm_load_si128((const __m128i*)second);
    out->valid = _mm_castsi128_ps(_mm_load_si128((const __m128i*)valid));
}

// World positions of rows row .. row + 3 in `frame`; `locations` is filled when the pass has a set.
template <class Pass>
VYR_FORCE_INLINE void world_positions(const Pass* pass, const vyr_instance_frame_s* frame, uint32_t row, __m128* p,
                                      lane_locations_s* locations) {
    const auto& particles = pass->particles;
    p[0] = _mm_load_ps(particles->position_x + row);
    p[1] = _mm_load_ps(particles->position_y + row);
    p[2] = _mm_load_ps(particles->position_z + row);
    if (pass->locations) {
        gather_locations(pass->locations, particles->spawn_location_id + row, frame->previous_locations != 0, locations);
        for (uint32_t axis = 0; axis < 3; axis++) p[axis] = _mm_add_ps(p[axis], frame->offset[axis]);
        vyr__wide_transform_quaternion_vec3(frame->rotation, &p[0], &p[1], &p[2]);
        if (pass->switches & VYR_PASS_LOCATION_ROTATIONS) vyr__wide_transform_packed_quaternion_vec3(locations->first, locations->second, &p[0], &p[1], &p[2]);
        for (uint32_t axis = 0; axis < 3; axis++) p[axis] = _mm_add_ps(_mm_mul_ps(p[axis], pass->overall_scale), locations->position[axis]);
    } else if (pass->switches & VYR_PASS_RELATIVE) {
        for (uint32_t axis = 0; axis < 3; axis++) p[axis] = _mm_add_ps(p[axis], frame->offset[axis]);
        vyr__wide_transform_quaternion_vec3(frame->rotation, &p[0], &p[1], &p[2]);
        for (uint32_t axis = 0; axis < 3; axis++) p[axis] = _mm_add_ps(_mm_mul_ps(p[axis], pass->overall_scale), frame->emitter_position[axis]);
    } else if (pass->switches & VYR_PASS_RELATIVE_PATH) {
        vyr__wide_transform_quaternion_vec3(frame->rotation, &p[0], &p[1], &p[2]);
        for (uint32_t axis = 0; axis < 3; axis++) p[axis] = _mm_add_ps(_mm_mul_ps(p[axis], pass->overall_scale), frame->emitter_position[axis]);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Spawn-location list and image frames
// ------------------------------------------------------------------------------------------------

void vyr__store_spawn_source_positions(vyr_instance_pass_s* pass, bool previous) {
    if (!(pass->switches & VYR_PASS_SPAWN_SOURCE) || pass->bank->capacity < 4) return;
    const vyr_control_work_entry_s* entry = pass->entry;
    vyr_spawn_location_soa_s* list = pass->source_list;
    const vyr_instance_frame_s* frame = previous ? &pass->previous : &pass->current;
    vyr_ring_walk_s walk = vyr__begin_ring_walk(pass->bank, entry->block_start);
    for (uint32_t offset = entry->block_start; offset < entry->block_end_aligned; offset += 4, vyr__advance_ring_walk(&walk)) {
        const uint32_t row = vyr__ring_walk_row(walk);
        __m128 p[3];
        lane_locations_s locations;
        world_positions(pass, frame, row, p, &locations);
        if (previous) {
            _mm_store_ps(list->previous_position_x + row, p[0]);
            _mm_store_ps(list->previous_position_y + row, p[1]);
            _mm_store_ps(list->previous_position_z + row, p[2]);
        } else {
            _mm_store_ps(list->position_x + row, p[0]);
            _mm_store_ps(list->position_y + row, p[1]);
            _mm_store_ps(list->position_z + row, p[2]);
            _mm_store_ps(list->age_fraction + row, _mm_min_ps(_mm_load_ps(pass->particles->age_fraction + row), _mm_set1_ps(1.0f)));
        }
    }
}

void vyr__advance_image_frames(vyr_instance_pass_s* pass) {
    if (pass->bank->capacity < 4) return;
    const vyr_control_work_entry_s* entry = pass->entry;
    float* frames = pass->particles->image_frame;
    vyr_ring_walk_s walk = vyr__begin_ring_walk(pass->bank, entry->block_start);
    for (uint32_t offset = entry->block_start; offset < entry->block_end_aligned; offset += 4, vyr__advance_ring_walk(&walk)) {
        const uint32_t row = vyr__ring_walk_row(walk);
        _mm_store_ps(frames + row, _mm_add_ps(_mm_load_ps(frames + row), pass->frame_advance));
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The writer
// ------------------------------------------------------------------------------------------------

namespace {

// The packed quaternions of four 2D rolls that do not spin, as vyr__wide_roll_to_packed_quaternion
// makes them: taken from the particles' kept words when every lane keeps them for this very roll,
// else worked out and kept for the next tick.
template <class Pass>
VYR_FORCE_INLINE void kept_roll_quaternions(const Pass* pass, uint32_t row, __m128 roll, __m128i* first, __m128i* second) {
    const auto& particles = pass->particles;
    const __m128i key = _mm_castps_si128(roll);
    const __m128i kept = _mm_load_si128((const __m128i*)(particles->kept_roll + row));
    const __m128i kept_first = _mm_load_si128((const __m128i*)(particles->kept_roll_first + row));
    const __m128i kept_second = _mm_load_si128((const __m128i*)(particles->kept_roll_second + row));
    const __m128i missing = _mm_or_si128(_mm_cmpeq_epi32(_mm_or_si128(kept_first, kept_second), _mm_setzero_si128()),
                                         _mm_xor_si128(_mm_cmpeq_epi32(kept, key), _mm_set1_epi32(-1)));
    if (_mm_testz_si128(missing, missing)) {
        *first = kept_first;
        *second = kept_second;
        return;
    }
    vyr__wide_roll_to_packed_quaternion(roll, pass->zero_sine, pass->zero_cosine, first, second);
    _mm_store_si128((__m128i*)(particles->kept_roll + row), key);
    _mm_store_si128((__m128i*)(particles->kept_roll_first + row), *first);
    _mm_store_si128((__m128i*)(particles->kept_roll_second + row), *second);
}

// The packed orientation of four particles: the first and second words of their quaternions.
template <class Pass>
VYR_FORCE_INLINE void orientations(const Pass* pass, uint32_t row, __m128 x, const lane_locations_s& locations, __m128i* first,
                                   __m128i* second) {
    const auto& particles = pass->particles;
    const uint32_t switches = pass->switches;
    const bool location_rotations = (switches & VYR_PASS_LOCATION_ROTATIONS) != 0;
    const __m128i packed = _mm_load_si128((const __m128i*)(particles->rotations + row));
    if (!(switches & VYR_PASS_BILLBOARD_3D)) {
        __m128 roll = _mm_castsi128_ps(packed);
        if (switches & VYR_PASS_SPIN_2D) {
            roll = _mm_add_ps(roll, _mm_mul_ps(pass->lookup(vyr_sampler_roll_spin, x), _mm_load_ps(particles->base_spin_roll + row)));
        }
        if (switches & VYR_PASS_RELATIVE_ANGLE) roll = _mm_add_ps(roll, _mm_set1_ps(pass->roll_angle));
        if ((switches & VYR_PASS_RELATIVE_ANGLE) && location_rotations) {
            const __m128 lx = low_component(locations.first);
            const __m128 lw = high_component(locations.second);
            const __m128 length2 = _mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(lw, lw));
            const __m128 norm = _mm_div_ps(_mm_set1_ps(0.999f), _mm_sqrt_ps(_mm_max_ps(length2, _mm_set1_ps(1e-30f))));
            const __m128 zero_length = _mm_cmpeq_ps(length2, _mm_setzero_ps());
            const __m128 nx = _mm_andnot_ps(zero_length, _mm_mul_ps(lx, norm));
            const __m128 nw = _mm_blendv_ps(_mm_mul_ps(lw, norm), _mm_set1_ps(1.0f), zero_length);
            __m128 s, c;
            vyrWideSinCos(_mm_mul_ps(roll, _mm_set1_ps(0.5f)), &s, &c);
            const __m128 qz = _mm_add_ps(_mm_mul_ps(c, nx), _mm_mul_ps(s, nw));
            const __m128 qw = _mm_sub_ps(_mm_mul_ps(c, nw), _mm_mul_ps(s, nx));
            *first = _mm_setzero_si128();
            *second = pack_words(qz, qw);
        } else if (switches & VYR_PASS_KEEP_ROLL) {
            kept_roll_quaternions(pass, row, roll, first, second);
        } else {
            vyr__wide_roll_to_packed_quaternion(roll, pass->zero_sine, pass->zero_cosine, first, second);
        }
        return;
    }

    const __m128i field = _mm_set1_epi32(0x3FF);
    const __m128 unit = _mm_set1_ps(0.0019569471f);
    const __m128 turn = _mm_set1_ps(VYR_TWO_PI);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 pitch = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 20), field)), unit), one), turn);
    __m128 yaw = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 10), field)), unit), one), turn);
    __m128 roll = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(packed, field)), unit), one), turn);
    if (switches & VYR_PASS_SPIN_3D) {
        pitch = _mm_add_ps(pitch, _mm_mul_ps(pass->lookup(vyr_sampler_pitch_spin, x), _mm_load_ps(particles->base_spin_pitch + row)));
        yaw = _mm_add_ps(yaw, _mm_mul_ps(pass->lookup(vyr_sampler_yaw_spin, x), _mm_load_ps(particles->base_spin_yaw + row)));
        roll = _mm_add_ps(roll, _mm_mul_ps(pass->lookup(vyr_sampler_roll_spin, x), _mm_load_ps(particles->base_spin_roll + row)));
    }
    if (!(switches & VYR_PASS_RELATIVE_ANGLE)) {
        vyr__wide_euler_to_packed_quaternion(pitch, yaw, roll, first, second);
        return;
    }
    __m128 qw, qx, qy, qz;
    euler_quaternion(pitch, yaw, roll, &qw, &qx, &qy, &qz);
    if (location_rotations) {
        conjugate_times(high_component(locations.second), low_component(locations.first), high_component(locations.first),
                        low_component(locations.second), &qw, &qx, &qy, &qz);
    }
    const vyr_quaternion_t e = pass->emitter->rotation;
    conjugate_times(_mm_set1_ps(e.w), _mm_set1_ps(e.x), _mm_set1_ps(e.y), _mm_set1_ps(e.z), &qw, &qx, &qy, &qz);
    // Packed as the Euler packing packs: (y, z) in the first word, (x, w) in the second.
    *first = pack_words(qy, qz);
    *second = pack_words(qx, qw);
}

// The frame number to write for image frames `frame` (already advanced).
template <class Pass>
VYR_FORCE_INLINE __m128 written_frames(const Pass* pass, __m128 frame) {
    const __m128 end = pass->end_frame;
    const __m128 period = pass->end_frame_plus_one;
    const bool reverse = (pass->switches & VYR_PASS_REVERSE_ANIMATION) != 0;
    if (pass->switches & VYR_PASS_PLAY_ONCE) return reverse ? _mm_max_ps(_mm_sub_ps(end, frame), _mm_setzero_ps()) : _mm_min_ps(frame, end);
    const __m128 turns = _mm_round_ps(_mm_div_ps(frame, period), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 looped = _mm_sub_ps(frame, _mm_mul_ps(turns, period));
    return reverse ? _mm_sub_ps(end, looped) : looped;
}

// The packed alignment vector of four particles: their velocity direction or the emitter's up axis,
// turned by the emitter (and by their spawn locations); zero when the emitter aligns to neither.
template <class Pass>
VYR_FORCE_INLINE __m128i alignments(const Pass* pass, uint32_t row, const lane_locations_s& locations) {
    if (pass->vector_align_type != 1 && pass->vector_align_type != 2) return _mm_setzero_si128();
    const uint32_t switches = pass->switches;
    __m128 ax, ay, az;
    if (pass->vector_align_type == 1) {
        vyr__wide_unpack_direction(_mm_load_si128((const __m128i*)(pass->particles->velocity_normal + row)), &ax, &ay, &az);
        if (switches & VYR_PASS_ALIGN_RELATIVE) vyr__wide_transform_quaternion_vec3(pass->emitter->rotation, &ax, &ay, &az);
    } else {
        ax = _mm_setzero_ps();
        ay = _mm_set1_ps(1.0f);
        az = _mm_setzero_ps();
        vyr__wide_transform_quaternion_vec3(pass->emitter->rotation, &ax, &ay, &az);
    }
    if (switches & VYR_PASS_LOCATION_ROTATIONS) vyr__wide_transform_packed_quaternion_vec3(locations.first, locations.second, &ax, &ay, &az);
    return pack_signed_bytes(ax, ay, az);
}

// A spawn source's list row of four particles: their world positions and ages.
template <class Pass>
VYR_FORCE_INLINE void write_spawn_locations(const Pass* pass, uint32_t row, const __m128* p, __m128 life) {
    if (!(pass->switches & VYR_PASS_SPAWN_SOURCE)) return;
    vyr_spawn_location_soa_s* list = pass->source_list;
    _mm_store_ps(list->position_x + row, p[0]);
    _mm_store_ps(list->position_y + row, p[1]);
    _mm_store_ps(list->position_z + row, p[2]);
    _mm_store_ps(list->age_fraction + row, _mm_min_ps(life, _mm_set1_ps(1.0f)));
}

// The packed width and height of four particles (`flags` their particle flags); zero for dead
// particles, particles whose spawn location is gone, and emitters that are not drawn.
template <class Pass>
VYR_FORCE_INLINE __m128i sizes(const Pass* pass, uint32_t row, __m128 life, __m128i flags, const lane_locations_s& locations) {
    const auto& particles = pass->particles;
    const uint32_t switches = pass->switches;
    const __m128 dead = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(flags, _mm_set1_epi32(VYR_PARTICLE_DEAD)), _mm_set1_epi32(VYR_PARTICLE_DEAD)));
    if (switches & VYR_PASS_NOT_DRAWN) return _mm_setzero_si128();
    const __m128 x = (switches & VYR_PASS_SIZE_ON_PATH) ? _mm_mul_ps(_mm_load_ps(particles->path_position + row), pass->size_path_scale)
                                                        : _mm_min_ps(life, _mm_set1_ps(1.0f));
    const __m128 width_value = pass->lookup(vyr_sampler_width, x);
    __m128 w = _mm_mul_ps(_mm_load_ps(particles->base_width + row), width_value);
    __m128 h;
    if (switches & VYR_PASS_LIFETIME_UNIFORM_SIZE) {
        h = _mm_mul_ps(_mm_load_ps(particles->base_height + row), width_value);
        if (switches & VYR_PASS_BASE_UNIFORM_SIZE) h = _mm_min_ps(w, h);
    } else {
        h = _mm_mul_ps(_mm_load_ps(particles->base_height + row), pass->lookup(vyr_sampler_height, x));
    }
    const __m128 shown = _mm_andnot_ps(dead, locations.valid);
    w = _mm_and_ps(_mm_mul_ps(w, pass->overall_scale), shown);
    h = _mm_and_ps(_mm_mul_ps(h, pass->overall_scale), shown);
    return pack_pair16(w, h, 511.984375f);
}

// The colour of four particles: intensity with gradient position, and the alpha bytes.
struct colour_words_s {
    __m128i intensity;
    __m128i alpha;
};

template <class Pass>
VYR_FORCE_INLINE colour_words_s colours(const Pass* pass, uint32_t row, __m128 life) {
    const auto& particles = pass->particles;
    const uint32_t switches = pass->switches;
    const __m128 color_x = (switches & VYR_PASS_COLOR_ON_PATH) ? _mm_mul_ps(_mm_load_ps(particles->path_position + row), pass->color_path_scale) : life;
    const __m128 intensity = _mm_mul_ps(_mm_mul_ps(pass->lookup(vyr_sampler_intensity, life), pass->global_intensity),
                                        _mm_load_ps(particles->intensity_factor + row));
    const __m128 gradient = (switches & VYR_PASS_RANDOM_COLOR) ? _mm_load_ps(particles->gradient_position + row)
                                                               : pass->lookup(vyr_sampler_gradient_mapper, color_x);
    colour_words_s words;
    words.intensity = pack_pair16(intensity, gradient, 255.9921875f);
    words.alpha = _mm_or_si128(pass->alpha_byte_pair(life), _mm_slli_epi32(unit_byte(color_x), 16));
    return words;
}

// The frame words of four particles, their image frames advanced and stored back first.
template <class Pass>
VYR_FORCE_INLINE __m128i frames(Pass* pass, uint32_t row) {
    float* image_frames = pass->particles->image_frame;
    const __m128 frame = _mm_add_ps(_mm_load_ps(image_frames + row), pass->frame_advance);
    _mm_store_ps(image_frames + row, frame);
    return _mm_or_si128(trunc_held_from_zero(written_frames(pass, frame), (float)VYR_INSTANCE_MAX_FRAME), _mm_set1_epi32((int)pass->gpu_slot_bits));
}

// Lanes whose particle links to its instance of last tick: no VYR_PARTICLE_NO_PREVIOUS flag and
// a valid location (any set bit), as all-ones masks.
VYR_FORCE_INLINE __m128i linked_lanes(__m128i flags, __m128 valid) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i no_previous = _mm_cmpeq_epi32(_mm_and_si128(flags, _mm_set1_epi32((int)VYR_PARTICLE_NO_PREVIOUS)), zero);
    const __m128i invalid = _mm_cmpeq_epi32(_mm_castps_si128(valid), zero);
    return _mm_andnot_si128(invalid, no_previous);
}

// Four vectors turned into four rows: row i holds lane i of every vector.
VYR_FORCE_INLINE void transpose4(__m128* v) { _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]); }
VYR_FORCE_INLINE void transpose4(__m128i* v) {
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
}

// Squared distances of four world positions from the camera, as the depth list keeps them.
template <class Pass>
VYR_FORCE_INLINE __m128 camera_distances2(const Pass* pass, const __m128* p) {
    const __m128 dx = _mm_sub_ps(p[0], _mm_set1_ps(pass->camera_position.x));
    const __m128 dy = _mm_sub_ps(p[1], _mm_set1_ps(pass->camera_position.y));
    const __m128 dz = _mm_sub_ps(p[2], _mm_set1_ps(pass->camera_position.z));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
}

// The instance slot of lane `lane` (bank offset `at`, row `r`), false when the lane writes none.
// Ordered emitters also give the particle's place in the depth list.
template <class Pass>
VYR_FORCE_INLINE bool instance_slot(const Pass* pass, uint32_t at, uint32_t r, bool ordered, uint32_t* slot, uint32_t* depth_index) {
    if (at < pass->first_offset || at >= pass->end_offset) return false;
    *depth_index = 0;
    if (ordered) {
        *depth_index = pass->particles->depth_index[r];
        if (*depth_index >= pass->ordered_end) return false;
        *slot = pass->layer_base + *depth_index;
    } else {
        const uint32_t k = at - pass->misalignment;
        if (k >= pass->instance_end) return false;
        *slot = pass->layer_base + pass->emitter->instance_offset + k;
    }
    return *slot < pass->instance_capacity;
}

// Writes lane `kLane`'s row at its slot, when the lane holds a particle of the entry that has a
// slot: three 16-byte stores, the captured index put into the last quarter first. Notes the slot
// and the flags on the particle and, for ordered effects, its depth; returns `written` with the
// lane marked when it wrote.
template <int kLane, class Pass>
VYR_FORCE_INLINE __m128i write_row(Pass* pass, uint32_t offset, uint32_t row, __m128 depths, __m128i linked, __m128 position_row,
                                   __m128i shape_row, __m128i look_row, __m128i written) {
    const auto& particles = pass->particles;
    const bool ordered = (pass->switches & VYR_PASS_ORDERED) != 0;
    const uint32_t r = row + kLane;
    uint32_t slot, depth_index;
    if (!instance_slot(pass, offset + kLane, r, ordered, &slot, &depth_index)) return written;

    const uint32_t parity = pass->parity;
    uint32_t captured_index;
    if (_mm_extract_epi32(linked, kLane)) {
        captured_index = ((1u - parity) << VYR_CAPTURED_PARITY_SHIFT) + (particles->instance_index[r] & VYR_INSTANCE_INDEX_SLOT_MASK);
    } else {
        captured_index = (parity << VYR_CAPTURED_PARITY_SHIFT) + slot;
    }
    captured_index |= pass->captured_bits;
    __m128i* out = (__m128i*)&pass->instances[slot];
    const __m128i look = _mm_insert_epi32(look_row, (int)captured_index, 3);
    if (pass->stream_rows) {
        _mm_stream_ps((float*)out, position_row);
        _mm_stream_si128(out + 1, shape_row);
        _mm_stream_si128(out + 2, look);
    } else {
        _mm_storeu_ps((float*)out, position_row);
        _mm_storeu_si128(out + 1, shape_row);
        _mm_storeu_si128(out + 2, look);
    }

    particles->instance_index[r] = slot + pass->layer_bits;
    particles->flags[r] &= ~VYR_PARTICLE_NO_PREVIOUS;
    if (ordered && pass->depth_list) {
        float depth;
        _MM_EXTRACT_FLOAT(depth, depths, kLane);
        pass->depth_list->data[depth_index].depth = depth;
    }
    return _mm_insert_epi32(written, -1, kLane);
}

// What four particles write besides their world positions (which the steps share as an array), one
// register per field, lane i for particle i.
struct block_words_s {
    __m128 stretch;
    __m128i quaternion_first, quaternion_second, size, alignment;
    __m128i intensity, alpha, frame;
};

// The first of four consecutive slots that lanes 0 .. 3 of an unordered emitter's block all write
// (every lane inside the entry, below the emitter's instance count and the buffer's capacity);
// false when some lane writes none, or not there. The pass holds the offsets for which that is so,
// worked out once (consecutive_range); outside them the lanes are written one by one, which gives
// the same rows.
template <class Pass>
VYR_FORCE_INLINE bool consecutive_slots(const Pass* pass, uint32_t offset, uint32_t* first_slot) {
    if (offset < pass->consecutive_begin || offset >= pass->consecutive_end) return false;
    *first_slot = pass->consecutive_base + (offset - pass->misalignment);
    return true;
}

// The four rows of consecutive slots from `slot`, as write_row writes them one by one: the captured
// indexes of the four lanes at once, then the twelve 16-byte stores back to back (whole cache lines
// for the streamed rows), then the particles' slots and flags.
template <class Pass>
VYR_FORCE_INLINE void write_consecutive_rows(Pass* pass, uint32_t row, uint32_t slot, __m128i linked, const __m128* position_rows,
                                             const __m128i* shape_rows, __m128i* look_rows) {
    const auto& particles = pass->particles;
    const __m128i slots = _mm_add_epi32(_mm_set1_epi32((int)slot), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i previous = _mm_load_si128((const __m128i*)(particles->instance_index + row));
    const __m128i kept = _mm_add_epi32(pass->linked_parity_bits, _mm_and_si128(previous, _mm_set1_epi32((int)VYR_INSTANCE_INDEX_SLOT_MASK)));
    const __m128i fresh = _mm_add_epi32(pass->fresh_parity_bits, slots);
    const __m128i captured = _mm_or_si128(_mm_blendv_epi8(fresh, kept, linked), pass->captured_lanes);
    look_rows[3] = captured;
    transpose4(look_rows);
    __m128i* out = (__m128i*)&pass->instances[slot];
    if (pass->stream_rows) {
#pragma GCC unroll 4
        for (uint32_t lane = 0; lane < 4; lane++) {
            _mm_stream_ps((float*)(out + 3 * lane), position_rows[lane]);
            _mm_stream_si128(out + 3 * lane + 1, shape_rows[lane]);
            _mm_stream_si128(out + 3 * lane + 2, look_rows[lane]);
        }
    } else {
#pragma GCC unroll 4
        for (uint32_t lane = 0; lane < 4; lane++) {
            _mm_storeu_ps((float*)(out + 3 * lane), position_rows[lane]);
            _mm_storeu_si128(out + 3 * lane + 1, shape_rows[lane]);
            _mm_storeu_si128(out + 3 * lane + 2, look_rows[lane]);
        }
    }
    _mm_store_si128((__m128i*)(particles->instance_index + row), _mm_add_epi32(slots, pass->layer_lanes));
    const __m128i flags = _mm_load_si128((const __m128i*)(particles->flags + row));
    _mm_store_si128((__m128i*)(particles->flags + row), _mm_andnot_si128(_mm_set1_epi32((int)VYR_PARTICLE_NO_PREVIOUS), flags));
}

// The 48-byte instances of the block's lanes that have a slot, linked to their previous instances
// (`flags` as the particles held them before writing); the particles keep their slots, and ordered
// emitters their squared camera distance. Each lane's three 16-byte quarters are a transpose away:
// the link mark joins the frame word here, and the captured index, which depends on the slot, goes
// in as each row is written. Returns the written lanes as a mask.
template <class Pass>
VYR_FORCE_INLINE __m128 write_lanes(Pass* pass, uint32_t offset, uint32_t row, const __m128* p, const block_words_s& words, __m128i flags,
                                     __m128 valid) {
    const __m128i linked = linked_lanes(flags, valid);
    __m128 position_rows[4] = {p[0], p[1], p[2], words.stretch};
    __m128i shape_rows[4] = {words.quaternion_first, words.quaternion_second, words.size, words.alignment};
    __m128i look_rows[4] = {words.intensity, words.alpha, _mm_or_si128(words.frame, _mm_and_si128(linked, _mm_set1_epi32((int)VYR_INSTANCE_LINK_MARK))),
                            _mm_setzero_si128()};
    transpose4(position_rows);
    transpose4(shape_rows);
    uint32_t slot;
    if (consecutive_slots(pass, offset, &slot)) {
        write_consecutive_rows(pass, row, slot, linked, position_rows, shape_rows, look_rows);
        return _mm_castsi128_ps(_mm_set1_epi32(-1));
    }
    transpose4(look_rows);

    __m128i written = _mm_setzero_si128();
    __m128 depths = _mm_setzero_ps();
    if ((pass->switches & VYR_PASS_ORDERED) && pass->depth_list) depths = camera_distances2(pass, p);
    written = write_row<0>(pass, offset, row, depths, linked, position_rows[0], shape_rows[0], look_rows[0], written);
    written = write_row<1>(pass, offset, row, depths, linked, position_rows[1], shape_rows[1], look_rows[1], written);
    written = write_row<2>(pass, offset, row, depths, linked, position_rows[2], shape_rows[2], look_rows[2], written);
    written = write_row<3>(pass, offset, row, depths, linked, position_rows[3], shape_rows[3], look_rows[3], written);
    return _mm_castsi128_ps(written);
}

// The written lanes' positions merged into the pass's bounding box.
template <class Pass>
VYR_FORCE_INLINE void merge_bounds(Pass* pass, const __m128* p, __m128 written) {
    if (!(pass->switches & VYR_PASS_BOUNDS)) return;
    // The position goes first: minps and maxps return their second operand when either is NaN,
    // so a NaN position leaves the box as it was instead of wiping the lane's earlier points.
    for (uint32_t axis = 0; axis < 3; axis++) {
        pass->bounds_min[axis] = _mm_blendv_ps(pass->bounds_min[axis], _mm_min_ps(p[axis], pass->bounds_min[axis]), written);
        pass->bounds_max[axis] = _mm_blendv_ps(pass->bounds_max[axis], _mm_max_ps(p[axis], pass->bounds_max[axis]), written);
    }
}

// One block of four rows: everything computed on four lanes, then each row written whole.
template <class Pass>
VYR_FORCE_INLINE void write_block(Pass* pass, uint32_t offset, uint32_t row) {
    block_words_s words;
    const __m128 life = _mm_load_ps(pass->particles->age_fraction + row);
    words.stretch = _mm_mul_ps(pass->lookup(vyr_sampler_stretch, life), pass->stretch_factor);

    __m128 p[3];
    lane_locations_s locations;
    locations.valid = _mm_castsi128_ps(_mm_set1_epi32(-1));
    locations.first = _mm_set1_epi32((int)kIdentityFirst);
    locations.second = _mm_set1_epi32((int)kIdentitySecond);
    world_positions(pass, &pass->current, row, p, &locations);

    words.alignment = alignments(pass, row, locations);
    write_spawn_locations(pass, row, p, life);
    orientations(pass, row, life, locations, &words.quaternion_first, &words.quaternion_second);
    const __m128i flags = _mm_load_si128((const __m128i*)(pass->particles->flags + row));
    words.size = sizes(pass, row, life, flags, locations);
    const colour_words_s colour = colours(pass, row, life);
    words.intensity = colour.intensity;
    words.alpha = colour.alpha;
    words.frame = frames(pass, row);

    const __m128 written = write_lanes(pass, offset, row, p, words, flags, locations.valid);
    merge_bounds(pass, p, written);
}

// The bank's arrays held by value, reached as the pass reaches them (`particles->age_fraction`).
struct writer_arrays_s {
    vyr_particle_soa_s arrays;
    const vyr_particle_soa_s* operator->() const { return &arrays; }
};

// What the writer reads of the emitter, reached as the pass reaches it.
struct writer_emitter_s {
    vyr_quaternion_t rotation;
    uint32_t instance_offset;
    const writer_emitter_s* operator->() const { return this; }
};

// The switches of a fresh emitter's pass: a roll kept with the particle, a uniform size over the
// lifetime and at birth, and nothing else.
constexpr uint32_t kDefaultSwitches = VYR_PASS_KEEP_ROLL | VYR_PASS_LIFETIME_UNIFORM_SIZE | VYR_PASS_BASE_UNIFORM_SIZE;

// The switches with those in kAbsent known to be off, or (kDefault) known to be kDefaultSwitches,
// so that their tests fold away.
template <uint32_t kAbsent, bool kDefault = false>
struct writer_switches_s {
    uint32_t value;
    operator uint32_t() const { return kDefault ? kDefaultSwitches : value & ~kAbsent; }
};

// A flag known to be 1 when kSet, so that its tests fold away.
template <bool kSet>
struct writer_flag_s {
    uint32_t value;
    operator uint32_t() const { return kSet ? 1u : value; }
};

// A field known to hold its zero value when kZero (a plain pass), so that its tests fold away.
template <class T, bool kZero>
struct writer_field_s {
    T value;
    operator T() const { return kZero ? T{} : value; }
};

// The switches a plain pass has off: no path or location terms, no 3D or relative turns, no alignment
// and no ordering. Such a pass has no location set and no alignment vector either.
constexpr uint32_t kPlainAbsent = VYR_PASS_RELATIVE_PATH | VYR_PASS_ALIGN_RELATIVE | VYR_PASS_LOCATION_ROTATIONS | VYR_PASS_SPAWN_SOURCE |
                                  VYR_PASS_BILLBOARD_3D | VYR_PASS_SPIN_3D | VYR_PASS_RELATIVE_ANGLE | VYR_PASS_SIZE_ON_PATH |
                                  VYR_PASS_COLOR_ON_PATH | VYR_PASS_ORDERED;

// The fields of the pass the writer loop reads, copied into one local: the loop's stores go through
// pointers the compiler must assume reach the pass, the bank record and the emitter, so reading those
// in the loop reloads them every group, where a local that never escapes stays in registers (or in
// spill slots, one load each). kDefault: a plain pass with the default switches whose rows stream.
// Lookup kinds not known before the pass (each lookup tests its own).
constexpr uint32_t kRuntimeKinds = ~0u;

template <bool kPlain, bool kUnsampled, bool kDefault, uint32_t kStraight = kRuntimeKinds>
struct alignas(16) writer_pass_s {
    // Lookup `index` (a vyr_instance_sampler) at x. With the kinds known (kStraight a mask of the
    // straight lookups, every other one fixed) the kind's test folds away once the index is a
    // constant, as it is at every call.
    VYR_FORCE_INLINE __m128 lookup(uint32_t index, __m128 x) const {
        if constexpr (kStraight != kRuntimeKinds) {
            const writer_lookup_s<kUnsampled>& l = lookups[index];
            return ((kStraight >> index) & 1u) ? _mm_add_ps(l.base, _mm_mul_ps(l.span, x)) : l.base;
        } else {
            return vyr__wide_lookup(lookups[index], x);
        }
    }

    // The curved alpha and alpha sharpness bytes of the colour words (unit_byte_pair): worked out
    // once when both lookups are known to be fixed.
    VYR_FORCE_INLINE __m128i alpha_byte_pair(__m128 life) const {
        if constexpr (kStraight != kRuntimeKinds) {
            if (!((kStraight >> vyr_sampler_curved_alpha) & 1u) && !((kStraight >> vyr_sampler_alpha_sharpness) & 1u)) return fixed_alpha_bytes;
        }
        return unit_byte_pair(lookup(vyr_sampler_curved_alpha, life), lookup(vyr_sampler_alpha_sharpness, life));
    }

    writer_arrays_s particles;
    writer_emitter_s emitter;
    writer_lookup_s<kUnsampled> lookups[vyr_sampler_count];
    vyr_instance_frame_s current;
    __m128 overall_scale, stretch_factor, zero_sine, zero_cosine;
    __m128 size_path_scale, color_path_scale, frame_advance, end_frame, end_frame_plus_one, global_intensity;
    __m128 bounds_min[3], bounds_max[3];
    // write_consecutive_rows's terms in every lane: the captured index's parity bits of a linked and
    // of a fresh particle, the captured bits and the layer bits.
    __m128i linked_parity_bits, fresh_parity_bits, captured_lanes, layer_lanes;
    __m128i fixed_alpha_bytes; // alpha_byte_pair of fixed lookups
    vyr_instance_s* instances;
    writer_field_s<vyr_user_spawn_locations_s*, kPlain> locations;
    vyr_spawn_location_soa_s* source_list;
    vyr_vector_t<vyr_depth_entry_s>* depth_list;
    vyr_vec3_t camera_position;
    float roll_angle;
    writer_switches_s<kPlain ? kPlainAbsent : 0u, kDefault> switches;
    writer_field_s<uint32_t, kPlain> vector_align_type;
    uint32_t instance_capacity;
    writer_flag_s<kDefault> stream_rows;
    uint32_t gpu_slot_bits, layer_base, layer_bits, captured_bits, parity;
    uint32_t first_offset, end_offset, misalignment, instance_end, ordered_end;
    uint32_t consecutive_begin, consecutive_end, consecutive_base; // consecutive_range
};

// The block offsets from `*begin` up to `*end` whose four lanes write four consecutive slots from
// `base` + (offset - misalignment): inside the entry (offset + 3 before its end), below the
// emitter's instance count and, with no wrap of the 32-bit slot, below the buffer's capacity.
// None for ordered emitters, whose slots follow the depth list.
template <class Pass>
VYR_FORCE_INLINE void consecutive_range(const Pass& pass, uint32_t* begin, uint32_t* end, uint32_t* base) {
    const uint32_t slot_base = pass.layer_base + pass.emitter.instance_offset;
    const int64_t m = pass.misalignment;
    int64_t last = (int64_t)pass.end_offset - 3;                                          // offset + 3 < end_offset
    last = std::min(last, (int64_t)pass.instance_end + m - 3);                           // k + 3 < instance_end
    last = std::min(last, (int64_t)pass.instance_capacity + m - 3 - (int64_t)slot_base); // slot + 3 < capacity
    const int64_t first = std::max<int64_t>(pass.first_offset, m);
    const bool none = (pass.switches & VYR_PASS_ORDERED) || last <= first;
    *begin = none ? 0u : (uint32_t)first;
    *end = none ? 0u : (uint32_t)last;
    *base = slot_base;
}

template <bool kPlain, bool kUnsampled, bool kDefault, uint32_t kStraight>
VYR_FORCE_INLINE void fill_writer_pass(writer_pass_s<kPlain, kUnsampled, kDefault, kStraight>& w, const vyr_instance_pass_s* pass) {
    w.particles.arrays = *pass->particles;
    w.emitter.rotation = pass->emitter->rotation;
    w.emitter.instance_offset = pass->emitter->instance_offset;
    for (uint32_t i = 0; i < vyr_sampler_count; i++) {
        w.lookups[i] = {pass->lookups[i].base, pass->lookups[i].span, &pass->lookups[i].sampler, pass->lookups[i].kind};
    }
    w.current = pass->current;
    w.overall_scale = pass->overall_scale;
    w.stretch_factor = pass->stretch_factor;
    w.zero_sine = pass->zero_sine;
    w.zero_cosine = pass->zero_cosine;
    w.size_path_scale = pass->size_path_scale;
    w.color_path_scale = pass->color_path_scale;
    w.frame_advance = pass->frame_advance;
    w.end_frame = pass->end_frame;
    w.end_frame_plus_one = pass->end_frame_plus_one;
    w.global_intensity = pass->global_intensity;
    for (uint32_t axis = 0; axis < 3; axis++) {
        w.bounds_min[axis] = pass->bounds_min[axis];
        w.bounds_max[axis] = pass->bounds_max[axis];
    }
    w.instances = pass->instances;
    w.locations.value = pass->locations;
    w.source_list = pass->source_list;
    w.depth_list = pass->depth_list;
    w.camera_position = pass->camera_position;
    w.roll_angle = pass->roll_angle;
    w.instance_capacity = pass->instance_capacity;
    w.switches.value = pass->switches;
    w.stream_rows.value = pass->stream_rows;
    w.vector_align_type.value = pass->vector_align_type;
    w.gpu_slot_bits = pass->gpu_slot_bits;
    w.layer_base = pass->layer_base;
    w.layer_bits = pass->layer_bits;
    w.captured_bits = pass->captured_bits;
    w.parity = pass->parity;
    w.linked_parity_bits = _mm_set1_epi32((int)((1u - pass->parity) << VYR_CAPTURED_PARITY_SHIFT));
    w.fresh_parity_bits = _mm_set1_epi32((int)(pass->parity << VYR_CAPTURED_PARITY_SHIFT));
    w.captured_lanes = _mm_set1_epi32((int)pass->captured_bits);
    w.layer_lanes = _mm_set1_epi32((int)pass->layer_bits);
    w.fixed_alpha_bytes = unit_byte_pair(pass->lookups[vyr_sampler_curved_alpha].base, pass->lookups[vyr_sampler_alpha_sharpness].base);
    w.first_offset = pass->first_offset;
    w.end_offset = pass->end_offset;
    w.misalignment = pass->misalignment;
    w.instance_end = pass->instance_end;
    w.ordered_end = pass->ordered_end;
    consecutive_range(w, &w.consecutive_begin, &w.consecutive_end, &w.consecutive_base);
}

// The bounding box of a local writer pass back into the pass.
template <class Writer>
VYR_FORCE_INLINE void keep_writer_bounds(vyr_instance_pass_s* pass, const Writer& w) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        pass->bounds_min[axis] = w.bounds_min[axis];
        pass->bounds_max[axis] = w.bounds_max[axis];
    }
}

// The pass's blocks from the entry's start to its aligned end, each written by write_block from a
// local copy of the pass; the bounding box goes back into the pass. A plain pass (kPlain) leaves
// out the tests of what it does not have; kUnsampled: no lookup of the pass takes the sampler;
// kDefault: a plain pass with the default switches, its rows streamed; kStraight: the lookup kinds
// when known (see writer_pass_s::lookup).
template <bool kPlain, bool kUnsampled, bool kDefault, uint32_t kStraight>
VYR_FORCE_INLINE void write_blocks_body(vyr_instance_pass_s* pass) {
    writer_pass_s<kPlain, kUnsampled, kDefault, kStraight> w;
    fill_writer_pass(w, pass);

    const vyr_control_work_entry_s* entry = pass->entry;
    const uint32_t end = entry->block_end_aligned;
    vyr_ring_walk_s walk = vyr__begin_ring_walk(pass->bank, entry->block_start);
    for (uint32_t offset = entry->block_start; offset < end; offset += 4, vyr__advance_ring_walk(&walk)) {
        write_block(&w, offset, vyr__ring_walk_row(walk));
    }
    keep_writer_bounds(pass, w);
}

// What the summed wind steps read and write of the position context, in a local of their own. The
// context's lookups may hand their sampler's address on, so a copy of the whole context lives in
// memory and every group reloads its fields; this one holds the samplers by pointer, never escapes
// and stays in registers. kUnsampled: neither lookup takes its sampler, so the loop calls nothing
// (a call would make the loop keep its terms in memory across it).
template <bool kUnsampled>
struct wind_move_context_s {
    __m128 position[3], velocity[3], force_acceleration[3];
    __m128 weight, speed, drag_factor, drag_time, drag_factor_spread, drag_time_spread, spawn_impulse, spawn_impulse_variation;
    __m128 lookup_value, velocity_adjuster, overall_scale, velocity_value, weight_value, tick_ms, tick_s, tick_share;
    writer_lookup_s<kUnsampled> velocity_lookup, weight_lookup;
    uint32_t flags;
};

// The wind context's terms from the position context (the steps write the rest before reading it).
template <bool kUnsampled>
VYR_FORCE_INLINE wind_move_context_s<kUnsampled> wind_move_context(const vyr_position_policy_context& context) {
    wind_move_context_s<kUnsampled> c = {};
    for (uint32_t axis = 0; axis < 3; axis++) c.force_acceleration[axis] = context.force_acceleration[axis];
    c.drag_factor = context.drag_factor;
    c.drag_time = context.drag_time;
    c.drag_factor_spread = context.drag_factor_spread;
    c.drag_time_spread = context.drag_time_spread;
    c.spawn_impulse = context.spawn_impulse;
    c.spawn_impulse_variation = context.spawn_impulse_variation;
    c.velocity_adjuster = context.velocity_adjuster;
    c.overall_scale = context.overall_scale;
    c.tick_ms = context.tick_ms;
    c.tick_s = context.tick_s;
    const vyr_wide_lookup_s& velocity = context.velocity_lookup;
    const vyr_wide_lookup_s& weight = context.weight_lookup;
    c.velocity_lookup = {velocity.base, velocity.span, &velocity.sampler, velocity.kind};
    c.weight_lookup = {weight.base, weight.span, &weight.sampler, weight.kind};
    c.flags = context.flags;
    return c;
}

// The walk's next two groups when the second follows the first in the ring: their first row, the
// walk moved past both; false (the walk left as it was) when the ring wraps between them.
VYR_FORCE_INLINE bool take_group_pair(vyr_ring_walk_s* walk, uint32_t* row) {
    vyr_ring_walk_s next = *walk;
    *row = vyr__ring_walk_row(next);
    vyr__advance_ring_walk(&next);
    if (vyr__ring_walk_row(next) != *row + 4) return false;
    vyr__advance_ring_walk(&next);
    *walk = next;
    return true;
}

VYR_TARGET_LEVEL4 VYR_FORCE_INLINE __m256 twice(__m128 v) { return _mm256_set_m128(v, v); }

template <class Lookup>
VYR_TARGET_LEVEL4 VYR_FORCE_INLINE __m256 lookup8(const Lookup& lookup, __m256 x) {
    if (lookup.kind == vyr_lookup_straight) return _mm256_add_ps(twice(lookup.base), _mm256_mul_ps(twice(lookup.span), x));
    return twice(lookup.base);
}

// The summed wind steps on the strip's groups two at a time (rows row .. row + 7) in the fourth
// level's 256-bit registers, from *offset while two groups of the strip are left and the second
// follows the first in the ring; *offset and *walk are left at the first group not moved. The
// operations of vyr_summed_wind_steps lane by lane, so the same bytes, for a context with neither a
// spawn impulse nor a drag variation and with unsampled lookups. Its 256-bit code cannot be inlined
// into the loop both builds share; move_and_write_blocks_level4 inlines it whole (flatten).
template <class Context>
VYR_TARGET_LEVEL4 inline void move_group_pairs(const Context& c, const vyr_particle_soa_s& a, vyr_ring_walk_s* walk, uint32_t* offset,
                                               uint32_t last) {
    const __m128 tick_speed = _mm_mul_ps(c.tick_s, c.velocity_adjuster);
    const __m256i field = _mm256_set1_epi32(0x3FF);
    const __m256 unit = _mm256_set1_ps(0.0019569471f);
    const __m256 one = _mm256_set1_ps(1.0f);
    vyr_ring_walk_s w = *walk;
    uint32_t at = *offset;
    for (; last - at >= 8; at += 8) {
        uint32_t row;
        if (!take_group_pair(&w, &row)) break;

        const __m256 life = _mm256_loadu_ps(a.age_fraction + row);
        const __m256 speed = _mm256_mul_ps(lookup8(c.velocity_lookup, life), _mm256_loadu_ps(a.base_velocity + row));
        const __m256 weight = _mm256_mul_ps(lookup8(c.weight_lookup, life), _mm256_loadu_ps(a.base_weight + row));

        const __m256i packed = _mm256_loadu_si256((const __m256i*)(a.velocity_normal + row));
        const __m256 dx = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(packed, 20), field)), unit), one);
        const __m256 dy = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(packed, 10), field)), unit), one);
        const __m256 dz = _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(packed, field)), unit), one);

        const __m256 f = _mm256_min_ps(_mm256_div_ps(_mm256_loadu_ps(a.age + row), twice(c.tick_ms)), one);
        const __m256 tx = _mm256_add_ps(_mm256_mul_ps(dx, speed), twice(c.force_acceleration[0]));
        const __m256 ty = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(dy, speed), twice(c.force_acceleration[1])), weight);
        const __m256 tz = _mm256_add_ps(_mm256_mul_ps(dz, speed), twice(c.force_acceleration[2]));
        const __m256 gain = _mm256_mul_ps(twice(c.drag_time), f);
        const __m256 keep = _mm256_sub_ps(one, _mm256_mul_ps(f, twice(c.drag_factor)));
        const __m256 vx = _mm256_add_ps(_mm256_mul_ps(tx, gain), _mm256_mul_ps(_mm256_loadu_ps(a.velocity_x + row), keep));
        const __m256 vy = _mm256_add_ps(_mm256_mul_ps(ty, gain), _mm256_mul_ps(_mm256_loadu_ps(a.velocity_y + row), keep));
        const __m256 vz = _mm256_add_ps(_mm256_mul_ps(tz, gain), _mm256_mul_ps(_mm256_loadu_ps(a.velocity_z + row), keep));
        _mm256_storeu_ps(a.velocity_x + row, vx);
        _mm256_storeu_ps(a.velocity_y + row, vy);
        _mm256_storeu_ps(a.velocity_z + row, vz);

        // The position step takes the weight off the y speed, but the velocity step has set it to 0 by
        // then, and y - 0 is y.
        const __m256 step = _mm256_mul_ps(_mm256_mul_ps(twice(tick_speed), f), twice(c.overall_scale));
        _mm256_storeu_ps(a.position_x + row, _mm256_add_ps(_mm256_loadu_ps(a.position_x + row), _mm256_mul_ps(vx, step)));
        _mm256_storeu_ps(a.position_y + row, _mm256_add_ps(_mm256_loadu_ps(a.position_y + row), _mm256_mul_ps(vy, step)));
        _mm256_storeu_ps(a.position_z + row, _mm256_add_ps(_mm256_loadu_ps(a.position_z + row), _mm256_mul_ps(vz, step)));
    }
    *walk = w;
    *offset = at;
}

// The ageing of the strip's groups two at a time (rows row .. row + 7) in 256-bit registers, from
// *offset while two groups below the strip's end and `age_end` are left and the second follows the
// first in the ring; *offset and *walk are left at the first group not aged. vyr__age_lanes's
// operations lane by lane (a pass that follows no spawn locations), the front counted group by
// group as the caller counts it. Inlined as move_group_pairs is.
VYR_TARGET_LEVEL4 inline void age_group_pairs(const vyr_age_pass_s& p, const vyr_particle_soa_s& bank, vyr_ring_walk_s* walk, uint32_t* offset,
                                              uint32_t last, uint32_t age_end, uint32_t* front, bool* counting) {
    float* const ages = bank.age;
    const float* const inverses = bank.inverse_max_age;
    float* const fractions = bank.age_fraction;
    uint32_t* const flag_words = bank.flags;
    const __m256 tick = twice(p.tick), max_life = twice(p.max_life);
    const __m256i restarts = _mm256_set_m128i(p.restarts, p.restarts), over_mark = _mm256_set_m128i(p.over_mark, p.over_mark);
    const __m256i always_mark = _mm256_set_m128i(p.finished_mark, p.finished_mark);
    const __m256i limit_mark = _mm256_set_m128i(p.limit_mark, p.limit_mark), shot_limit = _mm256_set_m128i(p.shot_limit, p.shot_limit);
    const __m256i lives_mask = _mm256_set1_epi32((int)kVyrAgeLivesMask);
    const __m256i dead_mark = _mm256_set1_epi32((int)VYR_PARTICLE_DEAD);
    vyr_ring_walk_s w = *walk;
    uint32_t at = *offset;
    for (; at + 8 <= last && at + 4 < age_end; at += 8) {
        uint32_t row;
        if (!take_group_pair(&w, &row)) break;

        const __m256 a = _mm256_add_ps(_mm256_loadu_ps(ages + row), tick);
        const __m256 inverse = _mm256_loadu_ps(inverses + row);
        const __m256i over = _mm256_castps_si256(_mm256_cmp_ps(_mm256_mul_ps(a, inverse), _mm256_set1_ps(1.0f), _CMP_GE_OQ));
        __m256i f = _mm256_loadu_si256((const __m256i*)(flag_words + row));
        const __m256i full = _mm256_cmpeq_epi32(_mm256_and_si256(f, lives_mask), lives_mask);
        f = _mm256_sub_epi32(f, _mm256_andnot_si256(full, over));
        const __m256i shot_mark = _mm256_and_si256(limit_mark, _mm256_cmpeq_epi32(_mm256_and_si256(f, lives_mask), shot_limit));
        const __m256 stored = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_and_si256(over, restarts)), a);
        _mm256_storeu_ps(ages + row, stored);
        _mm256_storeu_ps(fractions + row, _mm256_mul_ps(stored, inverse));
        f = _mm256_or_si256(f, _mm256_or_si256(_mm256_and_si256(over, _mm256_or_si256(over_mark, shot_mark)), always_mark));
        _mm256_storeu_si256((__m256i*)(flag_words + row), f);

        const __m256i has_life = _mm256_castps_si256(_mm256_cmp_ps(inverse, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256i alive = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(f, dead_mark), dead_mark), has_life);
        const __m256 old_enough = _mm256_andnot_ps(_mm256_castsi256_ps(alive), _mm256_cmp_ps(stored, max_life, _CMP_GE_OQ));
        if (*counting) {
            const int passed = _mm256_movemask_ps(old_enough);
            vyr__count_front(passed & 0xF, front, counting);
            if (*counting) vyr__count_front(passed >> 4, front, counting);
        }
    }
    *walk = w;
    *offset = at;
}

// A fresh emitter's blocks moved (vyr_summed_wind_steps on `context`, as the position update runs
// them), written and aged strip by strip: each strip of kStripLanes lanes is moved, then written,
// then aged while its arrays are in the first-level cache, and the loads of the next strip overlap
// the writing of this one, where whole-block passes would each wait on the memory in turn. Each of
// the three loops keeps fewer arrays and terms live than one loop doing all three, so fewer of them
// go through the stack. The same bytes: a group's move, rows and ageing depend on that group alone,
// and each runs after the one before it as the separate passes run them. The three reach the bank
// through the one copy of its array pointers.
//
// kAge: the block also ages (vyr__begin_block_ageing gave `ageing` and its end lane), each group
// after its rows are written, as the ageing pass after the writer would age it, counting the leading
// lanes that may leave the front into the entry's age_front. kLevel4: the fourth level's build,
// which moves and ages two groups at a time where it can (move_group_pairs, age_group_pairs).
constexpr uint32_t kStripLanes = 64;

template <uint32_t kStraight, bool kAge, bool kLevel4>
VYR_FORCE_INLINE void move_and_write_blocks_body(vyr_instance_pass_s* pass, const vyr_position_policy_context& context, const vyr_age_pass_s& ageing,
                                                 uint32_t age_end) {
    writer_pass_s<true, true, true, kStraight> w;
    fill_writer_pass(w, pass);
    vyr_stage_s* stage = pass->stage;
    // The kinds known to the writer are known to the move too (see move_and_write_blocks).
    wind_move_context_s<kStraight != kRuntimeKinds> c = wind_move_context<kStraight != kRuntimeKinds>(context);
    const bool two_at_once = kStraight != kRuntimeKinds && !(c.flags & (VYR_CONTEXT_SPAWN_IMPULSE | VYR_CONTEXT_DRAG_VARIATION));
    vyr_particle_soa_s& arrays = w.particles.arrays;
    vyr_control_work_entry_s* entry = pass->entry;
    const uint32_t end = entry->block_end_aligned;
    const vyr_age_pass_s age_pass = ageing;
    uint32_t front = 0;
    bool counting = true;
    vyr_ring_walk_s walk = vyr__begin_ring_walk(pass->bank, entry->block_start);
    for (uint32_t first = entry->block_start; first < end;) {
        const uint32_t last = end - first > kStripLanes ? first + kStripLanes : end;
        vyr_ring_walk_s strip = walk;
        uint32_t offset = first;
        if constexpr (kLevel4) {
            if (two_at_once) move_group_pairs(c, arrays, &strip, &offset, last);
        }
        for (; offset < last; offset += 4, vyr__advance_ring_walk(&strip)) vyr_summed_wind_steps::apply(vyr__ring_walk_row(strip), stage, arrays, c);
        strip = walk;
        for (uint32_t offset = first; offset < last; offset += 4, vyr__advance_ring_walk(&strip)) {
            write_block(&w, offset, vyr__ring_walk_row(strip));
        }
        const vyr_ring_walk_s next = strip;
        if constexpr (kAge) {
            strip = walk;
            offset = first;
            if constexpr (kLevel4) age_group_pairs(age_pass, arrays, &strip, &offset, last, age_end, &front, &counting);
            for (; offset < last && offset < age_end; offset += 4, vyr__advance_ring_walk(&strip)) {
                const uint32_t row = vyr__ring_walk_row(strip);
                const int passed = vyr__age_lanes<false>(age_pass, arrays.age + row, arrays.inverse_max_age + row, arrays.age_fraction + row,
                                                         arrays.flags + row, arrays.spawn_location_id + row);
                if (counting) vyr__count_front(passed, &front, &counting);
            }
        }
        walk = next;
        first = last;
    }
    if constexpr (kAge) entry->age_front = front;
    keep_writer_bounds(pass, w);
}

// The writer built for SSE 4.1 and for the fourth level (core/vector_level.h).
template <bool kPlain, bool kUnsampled, bool kDefault, uint32_t kStraight>
void write_blocks_sse41(vyr_instance_pass_s* pass) {
    write_blocks_body<kPlain, kUnsampled, kDefault, kStraight>(pass);
}

template <bool kPlain, bool kUnsampled, bool kDefault, uint32_t kStraight>
VYR_TARGET_LEVEL4 void write_blocks_level4(vyr_instance_pass_s* pass) {
    write_blocks_body<kPlain, kUnsampled, kDefault, kStraight>(pass);
}

template <bool kPlain, bool kUnsampled, bool kDefault = false, uint32_t kStraight = kRuntimeKinds>
void write_blocks(vyr_instance_pass_s* pass, bool level4) {
    if (level4) write_blocks_level4<kPlain, kUnsampled, kDefault, kStraight>(pass);
    else write_blocks_sse41<kPlain, kUnsampled, kDefault, kStraight>(pass);
}

template <uint32_t kStraight, bool kAge>
void move_and_write_blocks_sse41(vyr_instance_pass_s* pass, const vyr_position_policy_context& context, const vyr_age_pass_s& ageing, uint32_t age_end) {
    move_and_write_blocks_body<kStraight, kAge, false>(pass, context, ageing, age_end);
}

// flatten: the two-group steps, built for this level only, are inlined through the shared body.
template <uint32_t kStraight, bool kAge>
VYR_TARGET_LEVEL4 __attribute__((flatten)) void move_and_write_blocks_level4(vyr_instance_pass_s* pass, const vyr_position_policy_context& context,
                                                                             const vyr_age_pass_s& ageing, uint32_t age_end) {
    move_and_write_blocks_body<kStraight, kAge, true>(pass, context, ageing, age_end);
}

template <uint32_t kStraight>
void move_and_write_blocks(vyr_instance_pass_s* pass, const vyr_position_policy_context& context, bool level4, const vyr_age_pass_s* ageing,
                           uint32_t age_end) {
    if (ageing) {
        if (level4) move_and_write_blocks_level4<kStraight, true>(pass, context, *ageing, age_end);
        else move_and_write_blocks_sse41<kStraight, true>(pass, context, *ageing, age_end);
    } else {
        const vyr_age_pass_s none = {};
        if (level4) move_and_write_blocks_level4<kStraight, false>(pass, context, none, 0);
        else move_and_write_blocks_sse41<kStraight, false>(pass, context, none, 0);
    }
}

// The lookups' kinds: whether none takes the sampler, and the straight ones by index.
void lookup_kinds(const vyr_instance_pass_s* pass, bool* unsampled, uint32_t* straight) {
    *unsampled = true;
    *straight = 0;
    for (uint32_t i = 0; i < vyr_sampler_count; i++) {
        *unsampled = *unsampled && pass->lookups[i].kind != vyr_lookup_sampled;
        if (pass->lookups[i].kind == vyr_lookup_straight) *straight |= 1u << i;
    }
    if (!vyr__writer_known_kinds) *straight = kRuntimeKinds;
}

// Kinds known at compile time for the common plain passes: every graph constant, or every one but
// the gradient mapper, which runs straight (a fresh emitter's).
constexpr uint32_t kGradientStraight = 1u << vyr_sampler_gradient_mapper;

// After the writer: streamed rows made visible, the job's box merged into the emitter's.
void finish_writing(vyr_instance_pass_s* pass) {
    // Streamed rows are weakly ordered: they are made visible before the job reports itself done.
    if (pass->stream_rows) _mm_sfence();

    // The jobs of one emitter run at once: each merges its own box into the emitter's.
    if (pass->switches & VYR_PASS_BOUNDS) {
        vyr_particle_emitter_state_s* emitter = pass->emitter;
        float* low = &emitter->bounds_min.x;
        float* high = &emitter->bounds_max.x;
        for (uint32_t axis = 0; axis < 3; axis++) {
            const float a = horizontal_min(pass->bounds_min[axis]);
            const float b = horizontal_max(pass->bounds_max[axis]);
            if (a <= b) {
                atomic_min(&low[axis], a);
                atomic_max(&high[axis], b);
            }
        }
    }
}

} // namespace

bool vyr__writer_known_kinds = true;

void vyr__write_instances(vyr_instance_pass_s* pass) {
    if (pass->bank->capacity < 4) return;
    bool unsampled;
    uint32_t straight;
    lookup_kinds(pass, &unsampled, &straight);
    const bool level4 = vyr__use_level4();
    if (!(pass->switches & kPlainAbsent) && !pass->locations && pass->vector_align_type == 0) {
        if (unsampled && pass->switches == kDefaultSwitches && pass->stream_rows) {
            if (straight == 0) write_blocks<true, true, true, 0u>(pass, level4);
            else if (straight == kGradientStraight) write_blocks<true, true, true, kGradientStraight>(pass, level4);
            else write_blocks<true, true, true>(pass, level4);
        } else if (unsampled) {
            if (straight == 0) write_blocks<true, true, false, 0u>(pass, level4);
            else if (straight == kGradientStraight) write_blocks<true, true, false, kGradientStraight>(pass, level4);
            else write_blocks<true, true>(pass, level4);
        } else {
            write_blocks<true, false>(pass, level4);
        }
    } else {
        write_blocks<false, false>(pass, level4);
    }
    finish_writing(pass);
}

bool vyr__move_with_writer = true;
bool vyr__move_with_ageing = true;

bool vyr__move_and_write_instances(vyr_instance_pass_s* pass, uint32_t variant, vyr_position_policy_context& context, bool* aged) {
    *aged = false;
    if (!vyr__move_with_writer || pass->switches != kDefaultSwitches || !pass->stream_rows || pass->locations || pass->vector_align_type != 0) return false;
    // A line emitter's edge traversal runs between the move and the writer.
    if (pass->emitter->common.control_profile & (vyr_profile_line_still | vyr_profile_line_moving)) return false;
    bool unsampled;
    uint32_t straight;
    lookup_kinds(pass, &unsampled, &straight);
    if (!unsampled || !vyr__summed_wind_only(variant, pass->entry, context)) return false;
    if (!vyr__begin_position_update(pass->entry, context) || pass->bank->capacity < 4) return true; // no block: nothing moves or is written
    const bool level4 = vyr__use_level4();
    vyr_age_pass_s age_pass;
    uint32_t age_end = 0;
    *aged = vyr__move_with_ageing && vyr__begin_block_ageing(pass->entry, &age_pass, &age_end);
    const vyr_age_pass_s* ageing = *aged ? &age_pass : nullptr;
    // The builds for known writer kinds also take the move's lookups as unsampled; a sampled velocity
    // or weight graph goes to the build that tests every kind.
    if (context.velocity_lookup.kind == vyr_lookup_sampled || context.weight_lookup.kind == vyr_lookup_sampled) straight = kRuntimeKinds;
    if (straight == 0) move_and_write_blocks<0u>(pass, context, level4, ageing, age_end);
    else if (straight == kGradientStraight) move_and_write_blocks<kGradientStraight>(pass, context, level4, ageing, age_end);
    else move_and_write_blocks<kRuntimeKinds>(pass, context, level4, ageing, age_end);
    finish_writing(pass);
    return true;
}
