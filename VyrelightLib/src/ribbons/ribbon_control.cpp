// The two per-bucket ribbon jobs that run every tick after the emitters were updated: the control
// job (four graphs over each ribbon's life into its row, the image frame advanced) and the ages job
// (ribbons aged, repeated or released, the bucket's draw bounds widened).
//
// [SECTION] Helpers
// [SECTION] Control job
// [SECTION] Ages job

#include <math.h>

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_tick.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

namespace {

// One graph sampled as a two-node graph over a ribbon's life, its easing and kind chosen once per
// emitter.
struct two_node_sampler_s {
    // The controls are used only when `curved` is set; otherwise the value runs straight from
    // start to end.
    float start, end, control_1, control_2;
    vyr_easing_function easing;
    bool curved;
    bool oscillate;
    vyr_oscillator_s oscillator;
};

// Falls back to constant easing with all values at 0 when the list, the graph or its nodes are
// absent, so `sample` then gives 0. Only the first two nodes are read.
two_node_sampler_s make_sampler(const vyr_graph_list_s* list, uint32_t index) {
    two_node_sampler_s s = {};
    s.easing = vyr__ease_constant;
    if (!list || index >= list->graphs.size) return s;
    const vyr_graph_s* graph = &list->graphs.data[index];
    const uint32_t count = graph->nodes.size;
    if (count == 0) return s;
    const vyr_attribute_node_s& a = graph->nodes[0];
    // A graph with one node uses it for both ends, so without a curve its value stays flat.
    const vyr_attribute_node_s& b = graph->nodes[count > 1 ? 1 : 0];
    s.start = a.value;
    s.end = b.value;
    s.control_1 = a.right_y;
    s.control_2 = b.left_y;
    s.easing = vyr__easing_for_type(graph->easing);
    // Constant easing switches off both the curve and the oscillator, whatever the graph's flags
    // say.
    s.curved = graph->easing != vyr_easing_constant && (graph->flags & VYR_GRAPH_BEZIER);
    // A zero amplitude must skip the oscillator: its factor would otherwise be 0.5 plus offset_y
    // instead of leaving the value alone.
    s.oscillate = graph->easing != vyr_easing_constant && (graph->flags & VYR_GRAPH_OSCILLATOR) && graph->oscillator.amplitude != 0.0f &&
                  graph->oscillator.frequency != 0.0f;
    s.oscillator = graph->oscillator;
    return s;
}

float sample(const two_node_sampler_s& s, float t) {
    const float e = s.easing(t);
    float value;
    if (s.curved) {
        const float m = 1.0f - e;
        // Cubic Bezier in the eased time, not in t itself. At e = 0.5 the four weights are 1/8,
        // 3/8, 3/8 and 1/8.
        value = m * m * m * s.start + 3.0f * m * m * e * s.control_1 + 3.0f * m * e * e * s.control_2 + e * e * e * s.end;
    } else {
        value = s.start + (s.end - s.start) * e;
    }
    // The wave scales the value rather than adding to it. With amplitude 0.5 and offset_y 0 the
    // factor swings between 0 and 1, `frequency` times as e goes from 0 to 1.
    if (s.oscillate) value *= sinf((e + s.oscillator.offset_x) * s.oscillator.frequency * 6.28318f) * s.oscillator.amplitude + 0.5f + s.oscillator.offset_y;
    return value;
}

// trunc(value x 32767 x 0.0078125) in 16 bits; out-of-range and NaN values are held to the field.
uint16_t pack_shading(float value) {
    // The factor is just under 256, so 1.0 packs to 255 and 2.0 to 511; values a little above 256
    // reach the 65535 cap.
    const float v = value * 32767.0f * 0.0078125f;
    // Written as a negated test so that NaN also ends up here, before the cast to an integer.
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? (uint16_t)65535u : (uint16_t)v;
}

// The emitter at place k of the bucket's updated list, noted in the entry; null when its row is gone
// or it has no ribbons.
vyr_ribbon_emitter_state_s* updated_emitter(vyr_control_ribbon_work_entry_s* entry, uint32_t k) {
    vyr_stage_s* stage = entry->stage;
    entry->emitter = entry->bucket->updated_emitters.data[k];
    if (entry->emitter >= stage->ribbon_emitter_states.size) return nullptr;
    vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[entry->emitter];
    return state->ribbon_count ? state : nullptr;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Control job
// ------------------------------------------------------------------------------------------------

// The image frame shown after advancing by `step` frames, with the frame kept in *frame.
static float vyr__advance_ribbon_frame(float* frame, float step, float end_frame, uint32_t flags) {
    *frame += step;
    const bool reverse = (flags & VYR_STATE_IMAGE_REVERSE_ANIMATION) != 0;
    const bool once = (flags & VYR_STATE_IMAGE_PLAY_ONCE) != 0;
    float shown;
    if (reverse && once) {
        shown = end_frame - *frame;
        if (!(shown > 0.0f)) shown = 0.0f;
    } else if (once) {
        // Playing once stops at the end frame and stays there on later ticks.
        shown = *frame < end_frame ? *frame : end_frame;
    } else if (reverse) {
        *frame = fmodf(*frame, end_frame + 1.0f);
        shown = end_frame - *frame;
    } else {
        // The loop is end_frame + 1 long, so the last frame gets its full time: with an end frame
        // of 7, 8.5 wraps to 0.5.
        shown = fmodf(*frame, end_frame + 1.0f);
    }
    if (!(shown >= 0.0f)) shown = 0.0f; // NaN from a degenerate end frame
    *frame = shown;
    return shown;
}

// Builds the four samplers once per emitter, then samples them at age / life for each ribbon on
// the active list. It writes only the row's shading and image frame; the ages job writes scale and
// life. It reads the ages that job advances, so swapping the two would shift every sample by a
// step.
void vyr__control_ribbons(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    vyr_control_ribbon_work_entry_s* entry = (vyr_control_ribbon_work_entry_s*)data;
    vyr_stage_s* stage = entry->stage;
    vyr_ribbon_bucket_s* bucket = entry->bucket;
    if (!vyr__ribbon_buffer_readable(bucket)) return;
    const uint32_t list = stage->active_list & 1u;
    // Seconds here, because the image frame rate is multiplied by it; the ages job works in
    // milliseconds.
    const float step_s = (float)stage->frame_delta_s;
    const uint32_t capacity = bucket->ribbon_buffer.capacity;
    vyr_ribbon_row_s* rows = vyr__ribbon_array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS);
    const float* ages = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_AGE);
    const float* lives = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_LIFE);
    const float* randoms = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_RANDOM);
    // Frames are kept as floats between ticks so that fractions add up: steps of 0.48 give 0.48,
    // 0.96, 1.44, and the row moves to frame 1 on the third tick.
    float* frames = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_IMAGE_FRAME);

    for (uint32_t k = 0; k < bucket->updated_emitters.size; k++) {
        vyr_ribbon_emitter_state_s* state = updated_emitter(entry, k);
        if (!state) continue;
        // Without a library the list is null, and all four shading values come out as 0.
        const vyr_graph_list_s* graphs = state->library ? vyr__get_library_graph_list(state->library, state->common.graph_list) : nullptr;
        const two_node_sampler_s intensity = make_sampler(graphs, vyr_ribbon_graph_overtime_intensity);
        const two_node_sampler_s sharpness = make_sampler(graphs, vyr_ribbon_graph_overtime_alpha_sharpness);
        const two_node_sampler_s curved = make_sampler(graphs, vyr_ribbon_graph_overtime_curved_alpha);
        const two_node_sampler_s gradient = make_sampler(graphs, vyr_ribbon_graph_overtime_gradient_mapper);
        const uint32_t flags = state->common.state_flags;
        const bool gradient_by_random = (flags & VYR_STATE_RANDOM_COLOR) != 0;
        const bool hidden = (flags & VYR_STATE_DO_NOT_RENDER) != 0;
        const float frame_step = step_s * vyr__state_image_frame_rate(&state->common);
        const float end_frame = state->common.image_end_frame;

        const vyr_vector_t<uint32_t>* ribbons = &state->ribbon_lists[list];
        for (uint32_t i = 0; i < ribbons->size; i++) {
            const uint32_t s = ribbons->data[i];
            if (s >= capacity) continue;
            // vyr__write_started_ribbon holds life to at least 1, so this does not divide by zero.
            const float t = ages[s] / lives[s];
            vyr_ribbon_row_s* row = &rows[s];
            // A hidden emitter's ribbons keep no intensity or gradient.
            row->shading[0] = hidden ? 0 : pack_shading(sample(intensity, t));
            // With a random colour the gradient is sampled at the ribbon's fixed random number, so
            // its place on the graph does not move with age.
            row->shading[1] = hidden ? 0 : pack_shading(sample(gradient, gradient_by_random ? randoms[s] : t));
            row->shading[2] = pack_shading(sample(curved, t));
            row->shading[3] = pack_shading(sample(sharpness, t));
            const float shown = vyr__advance_ribbon_frame(&frames[s], frame_step, end_frame, flags);
            const uint32_t whole = shown < 8191.0f ? (uint32_t)shown : 8191u;
            // Only the low 13 bits are the frame; the bits above carry the colour ramp set when
            // the ribbon started and must survive.
            row->image = (row->image & ~0x1FFFu) | (whole & 0x1FFFu);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Ages job
// ------------------------------------------------------------------------------------------------

// Widens the bucket's draw bounds by a ribbon slot and a run [start, start + count) of segments; a
// ribbon without a run widens only the slot bounds.
static void vyr__widen_ribbon_bounds(uint32_t* bounds, uint32_t slot) {
    // Both ends are inclusive and tested separately, since one slot may have to move both: slot 5
    // alone gives 5 to 5, a count of 1.
    if (slot > bounds[VYR_BUCKET_HIGHEST_RIBBON]) bounds[VYR_BUCKET_HIGHEST_RIBBON] = slot;
    if (slot < bounds[VYR_BUCKET_LOWEST_RIBBON]) bounds[VYR_BUCKET_LOWEST_RIBBON] = slot;
}

// Unlike the ribbon bounds, the highest segment is one past the end: a run at 100 of 32 segments
// gives 100 and 132.
static void vyr__widen_segment_bounds(uint32_t* bounds, uint32_t start, uint32_t count) {
    if (start == VYR_NONE) return;
    // Added in 64 bits so that a large start cannot wrap to a small end.
    const uint64_t end = (uint64_t)start + count;
    const uint32_t end32 = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)end;
    if (end32 > bounds[VYR_BUCKET_HIGHEST_SEGMENT]) bounds[VYR_BUCKET_HIGHEST_SEGMENT] = end32;
    if (start < bounds[VYR_BUCKET_LOWEST_SEGMENT]) bounds[VYR_BUCKET_LOWEST_SEGMENT] = start;
}

// Goes through the active list, ages each ribbon and copies the survivors into the emitter's other
// list; expired ones are left out and their slots released. The active list itself is not changed,
// nor is the stage's choice of list.
void vyr__control_ribbons_ages(vyr_work_queue_s* queue, void* data) {
    (void)queue;
    vyr_control_ribbon_work_entry_s* entry = (vyr_control_ribbon_work_entry_s*)data;
    vyr_stage_s* stage = entry->stage;
    vyr_ribbon_bucket_s* bucket = entry->bucket;
    if (!vyr__ribbon_buffer_readable(bucket)) return;
    const uint32_t list = stage->active_list & 1u;
    const float step_ms = (float)stage->frame_delta_ms;
    const uint32_t capacity = bucket->ribbon_buffer.capacity;
    vyr_ribbon_row_s* rows = vyr__ribbon_array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS);
    float* ages = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_AGE);
    const float* lives = vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_LIFE);
    uint32_t* repeats = vyr__ribbon_array<uint32_t>(bucket, VYR_RIBBON_ARRAY_REPEAT_COUNT);
    uint32_t* bounds = bucket->counters;

    for (uint32_t k = 0; k < bucket->updated_emitters.size; k++) {
        vyr_ribbon_emitter_state_s* state = updated_emitter(entry, k);
        if (!state) continue;
        const vyr_effect_state_s* effect = state->effect_slot < stage->effect_states.size ? &stage->effect_states.data[state->effect_slot] : nullptr;
        const uint32_t scale = vyr__float_to_half(effect ? effect->overall_scale : 1.0f);
        const bool single = (state->common.state_flags & VYR_STATE_SINGLE) != 0;
        const vyr_shared_emitter_properties_s* shared =
            state->library && state->common.shared_properties < state->library->shared_properties.size
                ? &state->library->shared_properties.data[state->common.shared_properties]
                : nullptr;
        // Without a shared record the limit is 0, which the repeat test below takes as no limit.
        const uint32_t limit = shared ? shared->single_shot_limit : 0u;
        vyr_ribbon_bucket_s* owner = vyr__find_ribbon_bucket(stage, state->bucket_key);
        if (!owner) owner = bucket;

        const vyr_vector_t<uint32_t>* ribbons = &state->ribbon_lists[list];
        vyr_vector_t<uint32_t>* kept = &state->ribbon_lists[list ^ 1u];
        // Emptied first, or slots left from an earlier pass would be listed again beside this
        // tick's survivors.
        kept->clear();
        for (uint32_t i = 0; i < ribbons->size; i++) {
            const uint32_t s = ribbons->data[i];
            if (s >= capacity) continue;
            vyr_ribbon_row_s* row = &rows[s];
            ages[s] += step_ms;
            // A ribbon whose age equals its life still lives: with life 100 and steps of 16 it is
            // kept at 96 and expires at 112.
            bool lives_on = ages[s] <= lives[s];
            if (!lives_on) {
                // Counts expiries, so a limit of 3 restarts the ribbon after the first and second
                // and releases it at the third: three passes in all.
                repeats[s]++;
                // Unsigned: a limit of 0 wraps to the largest count, so such ribbons repeat without end.
                if (single && repeats[s] <= limit - 1u) {
                    ages[s] = 0.0f;
                    lives_on = true;
                }
            }
            if (lives_on) {
                entry->live_ribbons++;
                row->scale = scale;
                // Age as a 16-bit fraction of life, rounded by the added 0.5: halfway gives 32768,
                // and the cap below holds a full life to 65535.
                const float fraction = ages[s] / lives[s] * 65535.0f + 0.5f;
                const uint32_t packed = fraction >= 65535.0f ? 65535u : (fraction > 0.0f ? (uint32_t)fraction : 0u);
                // The upper half holds the ribbon's width as a half float, written once at its
                // start.
                row->life = (row->life & 0xFFFF0000u) | packed;
                kept->push_back(s);
            } else {
                vyr__release_ribbon_slot(owner, s);
                // The guard keeps an unsigned count of 0 from wrapping.
                if (state->ribbon_count) state->ribbon_count--;
            }
            // Reached by released ribbons too, so the range can include slots that ended this
            // tick.
            vyr__widen_ribbon_bounds(bounds, s);
            // The bits above the mask are the alive and relative flags. A masked value of all ones
            // stands for no run and is turned back into VYR_NONE.
            const uint32_t start = row->segment & VYR_RIBBON_ROW_SEGMENT_MASK;
            vyr__widen_segment_bounds(bounds, start == VYR_RIBBON_ROW_SEGMENT_MASK ? VYR_NONE : start, state->path_segment_count);
            vyr__widen_segment_bounds(bounds, state->morph_segment_start, state->path_segment_count);
        }
        // The lowest bound is at or below the highest only once a ribbon slot is in the range.
        if (bounds[VYR_BUCKET_LOWEST_RIBBON] <= bounds[VYR_BUCKET_HIGHEST_RIBBON]) vyr__stage_set_flags(stage, VYR_STAGE_RIBBONS_TO_DRAW);
    }
}
