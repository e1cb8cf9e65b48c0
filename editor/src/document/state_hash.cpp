// The effect state hash: one XXH64 (seed 0) of everything an edit can change in an effect tree, fed
// in a fixed order. Records are fed field by field, never their padding, so equal states hash
// equal whatever the gaps between fields hold. Graph nodes are fed as the text the library writes
// for them, so values that print alike with six decimals count as equal.
#include "document/history.h"

#include <stdarg.h>
#include <stddef.h>

namespace vyr_editor {

namespace {

// Records fed whole are made of 4-byte fields only, so they hold no padding.
static_assert(alignof(vyr_particle_emitter_properties_s) == 4, "the particle-emitter record holds 4-byte fields only");
static_assert(alignof(vyr_gpu_particle_properties_s) == 4 && sizeof(vyr_gpu_particle_properties_s) == 32, "the GPU row is eight words");
static_assert(alignof(vyr_angle_steps_s) == 4 && alignof(vyr_vec3_t) == 4, "path settings hold 4-byte fields only");

struct Feed {
    vyr_hasher_s* hasher;
    template <typename T>
    void operator()(const T& value) {
        static_assert(sizeof(T) == 4 || sizeof(T) == 8, "scalars only");
        vyr_AddToHasher(hasher, &value, sizeof(T));
    }
    void bytes(const void* data, size_t size) { vyr_AddToHasher(hasher, data, size); }
};

// One node line as the library text writes it, without the NUL.
void feed_line(Feed& feed, char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = vyr_FormatString(buffer, size, format, args);
    va_end(args);
    if (length > 0) feed.bytes(buffer, (size_t)length);
}

void feed_graph(Feed& feed, const vyr_graph_s* graph) {
    char line[512];
    const uint32_t count = vyr_GraphNodeCount(graph);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* node = vyr_GraphNode(graph, i);
        feed_line(feed, line, sizeof(line), "%f,%f,%i,%f,%f,%f,%f\n", (double)node->frame, (double)node->value,
                  (int)(node->flags & VYR_NODE_CURVED), (double)node->left_x, (double)node->left_y, (double)node->right_x,
                  (double)node->right_y);
    }
    feed(graph->easing);
    feed(graph->flags);
    feed(graph->oscillator.frequency);
    feed(graph->oscillator.amplitude);
    feed(graph->oscillator.offset_x);
    feed(graph->oscillator.offset_y);
    feed(graph->oscillator_type);
    feed((uint32_t)0);
}

void feed_graph_list(Feed& feed, vyr_library_s* library, uint32_t slot) {
    const vyr_graph_list_s* list = slot == VYR_NONE ? nullptr : vyr_GetLibraryGraphList(library, slot);
    if (!list) return;
    for (const vyr_graph_s& graph : list->graphs) feed_graph(feed, &graph);
    // How the colour stops blend is the list's, beside its graphs (the "Color Interpolation" row).
    feed(list->color_interpolation_mode);
}

// The particle-emitter record up to its forces, raw; then the forces in use as the force lines the
// library text writes for them. A force is what its line says: the slot of its wave list is where
// the library happened to put the list (its graphs are fed after), and the values its type does not
// use are left over from earlier types, so neither is part of the state.
void feed_particle_emitter(Feed& feed, vyr_effect_descriptor_s* descriptor, const vyr_particle_emitter_properties_s& properties) {
    feed.bytes(&properties, offsetof(vyr_particle_emitter_properties_s, forces));
    feed(properties.force_count);
    vyr_stream_s lines = {};
    vyr_WriteForceLines(descriptor, &lines);
    if (lines.size) feed.bytes(lines.data, lines.size);
    lines.Free();
}

// The GPU row without what the library derives for it: the colour-ramp row follows the colour graphs
// (fed with the graphs) and moves when the ramps are plotted again, the image row follows the shape.
void feed_gpu(Feed& feed, const vyr_gpu_particle_properties_s& gpu) {
    feed(gpu.image_handle_x);
    feed(gpu.image_handle_y);
    feed(gpu.flags);
    for (uint32_t word : gpu.reserved) feed(word);
}

void feed_shared(Feed& feed, const vyr_shared_emitter_properties_s& s) {
    feed(s.image_frame_rate);
    feed(s.image_start_frame);
    feed(s.emission_type);
    feed(s.grid_rows);
    feed(s.grid_columns);
    feed(s.grid_depth);
    feed(s.repeat_count);
    feed(s.repeat_interval);
    feed(s.image_hash);
    feed(s.spawn_amount);
    feed(s.spawn_amount_variation);
    feed(s.single_shot_limit);
    feed(s.single_decay_amount);
    feed(s.single_decay_time);
    feed(s.single_decay_shape);
    feed(s.paired_emitter_hash);
    feed(s.layer);
    feed(s.base_noise_step_x);
    feed(s.base_noise_step_y);
    feed(s.base_noise_step_z);
    feed(s.noise_offset_variation);
    feed(s.scale_value);
}

void feed_ribbon(Feed& feed, const vyr_ribbon_emitter_properties_s& r) {
    feed(r.ribbon_segment_count);
    feed(r.bucket_id);
    feed(r.ribbon_fixed_angle_normal_x);
    feed(r.ribbon_fixed_angle_normal_y);
    feed(r.ribbon_fixed_angle_normal_z);
    feed(r.ribbon_shader_type);
    feed(r.ribbon_noise_frequency);
    feed(r.ribbon_noise_speed);
    feed(r.ribbon_noise_phase_range);
    feed(r.ribbon_noise_lock_rate);
    feed(r.ribbon_noise_algorithm);
    feed(r.ribbon_noise_octaves);
    feed(r.ribbon_lag_time);
}

// The common state with its shape named by its key: the shape record's address is no part of the
// state and moves when the library's shapes grow.
void feed_common(Feed& feed, const vyr_common_state_properties_s& c) {
    feed(c.loop_length);
    feed(c.max_life);
    feed(c.gpu_particle_capacity);
    feed(c.gpu_key);
    feed(c.image_end_frame);
    feed(c.delay_spawning);
    feed(c.reserved_a);
    feed(c.graph_list);
    feed(c.transform_graph_list);
    feed(c.path);
    feed(c.second_path);
    feed(c.emitter_properties);
    feed(c.shared_properties);
    feed(c.reserved_slot);
    feed(c.gpu_particle_properties);
    for (uint32_t word : c.reserved_b) feed(word);
    feed(c.image ? c.image->image_hash : (uint64_t)0);
    feed(c.angle_offset_pitch);
    feed(c.angle_offset_yaw);
    feed(c.angle_offset);
    feed(c.control_profile);
    feed(c.property_flags);
    feed(c.state_flags);
}

void feed_path(Feed& feed, vyr_library_s* library, uint32_t slot) {
    const vyr_emitter_path_s* path = slot == VYR_NONE ? nullptr : vyr_GetLibraryPath(library, slot);
    if (!path) return;
    feed.bytes(path, VYR_PATH_SETTINGS_SIZE);
    if (path->points.size) feed.bytes(path->points.data, path->points.size * sizeof(vyr_vec3_t));
}

} // namespace

void HashEffectStateInto(vyr_effect_descriptor_s* descriptor, vyr_hasher_s* hasher) {
    Feed feed = {hasher};
    vyr_library_s* library = descriptor->library;
    feed_graph_list(feed, library, descriptor->common.graph_list);
    feed_graph_list(feed, library, descriptor->common.transform_graph_list);
    if (const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor)) feed_shared(feed, *shared);
    if (descriptor->type == vyr_type_emitter) {
        if (const vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(descriptor)) {
            feed_particle_emitter(feed, descriptor, *properties);
            const uint32_t forces = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
            for (uint32_t i = 0; i < forces; i++) feed_graph_list(feed, library, properties->forces[i].wave_list);
        }
        if (const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(descriptor)) feed_gpu(feed, *gpu);
    } else if (descriptor->type == vyr_type_ribbon_emitter) {
        if (const vyr_ribbon_emitter_properties_s* ribbon = vyr_GetRibbonEmitterProperties(descriptor)) feed_ribbon(feed, *ribbon);
    }
    feed(descriptor->effect_flags);
    feed(descriptor->ribbon_flags);
    feed(descriptor->warmup_time);
    feed(descriptor->noise_base_offset_range);
    feed(descriptor->sort_passes);
    feed(descriptor->emitter_handle_x);
    feed(descriptor->emitter_handle_y);
    feed(descriptor->emitter_handle_z);
    const uint32_t name_length = (uint32_t)strnlen(descriptor->name.text, sizeof(descriptor->name.text));
    if (name_length) feed.bytes(descriptor->name.text, name_length);
    feed_common(feed, descriptor->common);
    feed_path(feed, library, descriptor->common.path);
    feed_path(feed, library, descriptor->common.second_path);
    // A hidden child is no part of the effect (a save leaves it out): undoing an added copy, which
    // hides it again, gives back the hash from before the copy.
    for (vyr_effect_descriptor_s* child : descriptor->children)
        if (!vyr_IsDescriptorHidden(child)) HashEffectStateInto(child, hasher);
}

uint64_t HashEffectState(vyr_effect_descriptor_s* descriptor) {
    vyr_hasher_s hasher;
    vyr_ResetHasher(&hasher, 0);
    if (descriptor) HashEffectStateInto(descriptor, &hasher);
    return vyr_GetHasherDigest(&hasher);
}

} // namespace vyr_editor
