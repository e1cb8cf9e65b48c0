// Effect queries: finite emitters and effects, the template's finite test and lifetime, the
// emission range test, an effect's preview camera, the longest loop length, descriptor counts, the
// spawn-source marks and the emission-step layout bits.

#include <string.h>

#include "vyrelight.h"

namespace {

// The last values of the base and variation amount graphs, summed (an empty graph gives 0).
float last_amount(vyr_effect_descriptor_s* descriptor) {
    // Any type other than a ribbon emitter is looked up with the emitter kind, because the index
    // of a graph type is asked for per list kind.
    const uint32_t kind = descriptor->type == vyr_type_ribbon_emitter ? vyr_type_ribbon_emitter : vyr_type_emitter;
    const vyr_graph_s* base = vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, vyr_graph_base_amount));
    const vyr_graph_s* variation = vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(kind, vyr_graph_variation_amount));
    // Summing lets either graph keep the emitter going: a last base of 0 with a last variation of
    // 5 gives 5, which the callers read as still spawning.
    return (base ? vyr__get_graph_last_value(base) : 0.0f) + (variation ? vyr__get_graph_last_value(variation) : 0.0f);
}

// A single-shot emitter ends when it has a limit; one without a shared record counts as limitless.
bool single_shot_ends(vyr_effect_descriptor_s* descriptor) {
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    return shared && shared->single_shot_limit != 0;
}

// Spawning along rotated paths stops after the path cycles: with a fixed grid on each path, or
// with a new path every rotation lifetime. Answers only when the rule applies.
bool path_cycles_end(vyr_effect_descriptor_s* child, uint32_t emission_type, bool* finite) {
    // A false return means the rule does not apply and leaves *finite untouched, so the caller
    // must go on to its other tests rather than take it as endless.
    if (emission_type != vyr_emission_path || child->type != vyr_type_emitter) return false;
    const vyr_emitter_path_s* path = vyr__get_path(child);
    // Zero maximum cycles means no cycle limit here, so such a path cannot end the emitter. The
    // negated comparison also turns away a NaN range.
    if (!path || !(path->path_rotation_range > 0.0f) || path->maximum_path_cycles == 0) return false;
    if (child->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) return false;
    const uint32_t state = child->common.state_flags;
    const bool fixed_grid = (state & VYR_STATE_SPAWN_ON_GRID) && !(state & VYR_STATE_GRID_SPAWN_RANDOM);
    if (!fixed_grid && !(path->path_rotation_lifetime > 0.0f)) return false;
    *finite = true;
    return true;
}

// The first rule that applies settles the answer, so the order matters: a single-shot emitter
// without a limit still counts as finite when its path cycles end, because that test comes before
// the single-shot one.
bool is_finite_child(vyr_effect_descriptor_s* child) {
    if (!vyr__is_emitter_type(child)) return vyr__is_finite_effect(child);
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
    const uint32_t emission_type = shared ? shared->emission_type : 0;
    bool finite = false;
    if (path_cycles_end(child, emission_type, &finite)) return finite;
    if (child->common.state_flags & VYR_STATE_SINGLE) return single_shot_ends(child);
    // Counts as finite whatever its own amount graphs say. A visible source among the siblings
    // gets its own test in the loop of vyr__is_finite_effect, so an endless one still makes the
    // effect endless.
    if (vyr__emits_from_another_emitter(emission_type)) return true;
    // The amount at the end of the graphs decides: one that falls from 50 to 0 is finite, one that
    // ends at 2 is not.
    return !(last_amount(child) > 0.0f);
}

} // namespace

bool vyr__is_emitter_type(const vyr_effect_descriptor_s* descriptor) {
    return descriptor && (descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter);
}

// Narrower than is_finite_child: path cycles and spawning from another emitter are not considered,
// so the two can answer differently for the same emitter.
bool vyr__is_finite_emitter(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return false;
    if (descriptor->common.state_flags & VYR_STATE_SINGLE) return single_shot_ends(descriptor);
    return !(last_amount(descriptor) > 0.0f);
}

// Recurses through is_finite_child for nested effects and stops at the first endless child. An
// effect with no children, or with hidden ones only, is finite.
bool vyr__is_finite_effect(vyr_effect_descriptor_s* effect) {
    if (!effect) return false;
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (!child || vyr__is_descriptor_hidden(child)) continue;
        if (!is_finite_child(child)) return false;
    }
    return true;
}

bool vyr_IsFiniteEffect(vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG) || !effect_template->effect) return false;
    return vyr__is_finite_effect(effect_template->effect);
}

// Zero stands for an invalid template as well as for an effect that never ends, so a caller who
// must tell them apart has to check the template separately.
float vyr_GetEffectLifetime(vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG) || !effect_template->effect) return 0.0f;
    return vyr__get_effect_lifetime(effect_template->effect, VYR_FRAME_LENGTH_MS);
}

// One node with a nonzero value is enough, negative values included; a missing or empty graph
// gives false.
bool vyr__has_emission_range(vyr_effect_descriptor_s* emitter) {
    if (!emitter) return false;
    const vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, vyr__graph_list_index_of_type(vyr_type_emitter, vyr_graph_overtime_velocity));
    const uint32_t count = graph ? vyr__graph_node_count(graph) : 0;
    for (uint32_t i = 0; i < count; i++) {
        if (vyr__graph_node(graph, i)->value != 0.0f) return true;
    }
    return false;
}

// Returns a pointer into the library's own array, so writing through it changes the library's
// settings. An index past the end gives null.
vyr_preview_camera_settings_s* vyr__effect_camera_settings(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || !descriptor->library) return nullptr;
    vyr_vector_t<vyr_preview_camera_settings_s>* settings = &descriptor->library->preview_camera_settings;
    return descriptor->preview_camera_settings < settings->size ? &settings->data[descriptor->preview_camera_settings] : nullptr;
}

// Takes the maximum over the descriptor and everything below it: a parent with 0 and children with
// 2000 and 500 gives 2000.
float vyr__get_effect_highest_loop_length(const vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return 0.0f;
    float highest = descriptor->common.loop_length;
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        const float child = vyr__get_effect_highest_loop_length(descriptor->children.data[i]);
        if (child > highest) highest = child;
    }
    return highest;
}

// The running count is passed down and handed back, so a null descriptor leaves it unchanged.
// Starting from 0, an effect with two childless emitters gives 3.
uint32_t vyr__count_all_effects(const vyr_effect_descriptor_s* descriptor, uint32_t count) {
    if (!descriptor) return count;
    count++;
    for (uint32_t i = 0; i < descriptor->children.size; i++) count = vyr__count_all_effects(descriptor->children.data[i], count);
    return count;
}

// Works in two passes: every child's mark is cleared and the keys are gathered first, then the
// sources are marked. In a single pass, clearing a later child would wipe a mark an earlier
// sibling had just given it.
void vyr__update_source_emitter_flags(vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    vyr_vector_t<uint64_t> keys;
    memset((void*)&keys, 0, sizeof(keys));
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        child->common.state_flags &= ~VYR_STATE_SPAWN_LOCATION_SOURCE;
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
        if (shared && vyr__emits_from_another_emitter(shared->emission_type)) keys.push_back(shared->paired_emitter_hash);
    }
    // Only a sibling can be a source: a key naming a descriptor elsewhere marks nothing.
    for (uint32_t k = keys.size; k-- > 0;) {
        vyr_effect_descriptor_s* source = effect->library ? vyr__get_library_effect_by_key(effect->library, keys.data[k]) : nullptr;
        // Several emitters may name the same source; setting the bit again changes nothing, so the
        // keys need no removal of duplicates.
        if (source && source->parent == effect) source->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    }
    keys.free();
}

// The layout 2 bit is tested first and wins if both bits are set; with neither set the answer is
// layout 0.
vyr_emission_step_layout vyr__get_emission_step_layout(const vyr_angle_steps_s* steps) {
    if (steps->flags & VYR_STEPS_LAYOUT_2) return vyr_emission_step_layout_2;
    if (steps->flags & VYR_STEPS_LAYOUT_1) return vyr_emission_step_layout_1;
    return vyr_emission_step_layout_0;
}

void vyr__set_emission_step_layout(vyr_angle_steps_s* steps, uint32_t layout) {
    // Both bits are cleared before one is set, so the two are never left on together and the other
    // flags survive. Layout 0, or a value that is not known here, leaves both clear.
    steps->flags &= ~(VYR_STEPS_LAYOUT_1 | VYR_STEPS_LAYOUT_2);
    if (layout == vyr_emission_step_layout_1) steps->flags |= VYR_STEPS_LAYOUT_1;
    else if (layout == vyr_emission_step_layout_2) steps->flags |= VYR_STEPS_LAYOUT_2;
}
