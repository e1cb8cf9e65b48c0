// What the adding of sprite data copies into an animation manager from a live library: the shapes of an
// effect's emitters, their emitter and ribbon property rows with the manager's own colour-ramp rows,
// and the ribbon groups by segment count.

#include <string.h>

#include "vyrelight.h"
#include "stage/stage_effects.h"

// Gathers the images used by the emitters below the descriptor, keyed by image hash, so emitters
// sharing an image store it once. Run it before adding the property rows: those take the image
// index from the manager's copy if there is one and otherwise from the library's.
void vyr_AddEffectShapes(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor) {
    if (!manager || !descriptor) return;
    vyr__walk_descriptors(&descriptor, 1, [manager](vyr_effect_descriptor_s* d) {
        const vyr_image_data_s* shape = d->common.image;
        // An image already held is left alone, which preserves whatever image index its copy has
        // been given.
        if (vyr__is_emitter_type(d) && shape && manager->shapes.GetIndex(shape->image_hash) == VYR_NONE) {
            manager->shapes.SetIndex(shape->image_hash, *shape);
        }
        return false;
    });
}

// Returns the packed location of the emitter's ramp in the manager's own bitmap, adding the ramp
// on first use. An emitter without colour graphs gets 0.
uint32_t vyr__animation_manager_color_ramp_row(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor) {
    if (!manager || !descriptor) return 0;
    const vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    if (!list || list->graphs.size == 0) return 0;
    // Emitters whose colour graphs look alike share one row.
    vyr_color_ramp_bitmap_data_t* ramps = &manager->color_ramps;
    const uint64_t hash = vyr__hash_color_graphs(list);
    const uint32_t known = ramps->color_ramp_ids.GetIndex(hash);
    if (known != VYR_NONE && known < ramps->color_ramp_ids.data.size) return ramps->color_ramp_ids.data.data[known];
    // The ramp is written first and its packed location remembered under the hash, so the next
    // emitter with equal graphs returns early above.
    const uint32_t row = vyr__pack_color_ramp_location(vyr__add_color_ramp_to_bitmap(ramps, list));
    ramps->color_ramp_ids.SetIndex(hash, row);
    return row;
}

// The first GPU shape row of an emitter's shape: the manager's copy's when it holds the shape, else the
// library's.
static uint32_t vyr__manager_image_index(const vyr_animation_manager_s* manager, const vyr_image_data_s* shape) {
    // An emitter without an image gets index 0, the same value a zeroed row would hold.
    if (!shape) return 0;
    const uint32_t index = manager->shapes.GetIndex(shape->image_hash);
    if (index != VYR_NONE && index < manager->shapes.data.size) return manager->shapes.data.data[index].image_index;
    return shape->image_index;
}

// Writes the manager row of the emitter into the caller's map at the emitter's record slot.
static void vyr__record_row(vyr_vector_t<uint32_t>* map, uint32_t slot, uint32_t row) {
    // The map is optional and slots past its end are ignored, so the caller has to size it for the
    // library's records beforehand.
    if (map && slot < map->size) map->data[slot] = row;
}

// Builds one row from the library's GPU properties and then replaces the fields that must point
// into the manager's own images and colour ramps.
static void vyr__add_particle_emitter_row(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor,
                                          vyr_vector_t<uint32_t>* emitter_rows, bool* animated_shapes) {
    vyr_animation_emitter_properties_s row;
    memset((void*)&row, 0, sizeof(row));
    const vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(descriptor);
    // Copies the size of the row, which relies on the GPU struct being at least that large and
    // starting with the same layout. The overrides have to follow it or they would be overwritten.
    if (gpu) memcpy((void*)&row, (const void*)gpu, sizeof(row));

    const vyr_image_data_s* shape = descriptor->common.image;
    row.start_frame_index = vyr__manager_image_index(manager, shape);
    row.animation_frames = shape ? shape->frame_count : 0.0f;
    // The flag is only ever raised here, so the caller sets it to false first and can gather it
    // over many emitters.
    if (shape && shape->frame_count > 1.0f && (descriptor->common.state_flags & VYR_STATE_IMAGE_ANIMATE) && animated_shapes) {
        *animated_shapes = true;
    }
    row.flags |= descriptor->cached_state_flags;
    row.color_ramp_index = vyr__animation_manager_color_ramp_row(manager, descriptor);

    // The current size is the index the row is about to get, so this has to come before the push.
    vyr__record_row(emitter_rows, descriptor->common.emitter_properties, manager->emitter_properties.size);
    manager->emitter_properties.push_back(row);
    // Pushed for each row, with 0 when there is no image, so that keys and rows share the same
    // index.
    manager->emitter_shape_keys.push_back(shape ? shape->image_hash : 0);
}

// Finds the group for a segment count or appends one. Emitters with 10, 20 and 10 segments get
// groups 0, 1 and 0. Groups are only appended, so the indexes already stored in ribbon property
// rows stay right.
uint32_t vyr__animation_ribbon_group_of(vyr_animation_manager_s* manager, uint32_t segment_count) {
    for (uint32_t g = 0; g < manager->ribbon_groups.size; g++) {
        if (manager->ribbon_groups.data[g].segment_count == segment_count) return g;
    }
    vyr_animation_ribbon_group_s group;
    memset((void*)&group, 0, sizeof(group));
    group.segment_count = segment_count;
    group.segments = segment_count;
    // One subdivision gives two vertex rows per segment when the groups are placed in the shared
    // buffers.
    group.subdivisions = 1;
    manager->ribbon_groups.push_back(group);
    return manager->ribbon_groups.size - 1;
}

// Adds the record's busiest frame to each of its ribbon properties. Counts of 2, 5 and 3 over
// three frames add 5. The record's property rows must cover all its ribbon frames, and its ribbon
// properties must already be in the manager. Calling it twice for one record counts it twice.
void vyr__add_ribbon_property_max_counts(vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s* record) {
    while (manager->ribbon_property_max_counts.size < manager->ribbon_properties.size) manager->ribbon_property_max_counts.push_back(0u);
    const uint32_t rows = record->ribbon_property_count;
    for (uint32_t j = 0; j < rows; j++) {
        uint32_t most = 0;
        for (uint32_t f = 0; f < record->ribbon_frames.size; f++) {
            const uint32_t count = record->property_rows.data[f * rows + j];
            if (count > most) most = count;
        }
        manager->ribbon_property_max_counts.data[record->ribbon_property_start + j] += most;
    }
}

// Builds one ribbon row from zero, unlike the particle row, which starts as a copy. Missing ribbon
// properties give a row with no segments.
static void vyr__add_ribbon_emitter_row(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor,
                                        vyr_vector_t<uint32_t>* ribbon_rows) {
    const vyr_ribbon_emitter_properties_s* ribbon = vyr__get_ribbon_emitter_properties(descriptor);
    const uint32_t segments = ribbon ? ribbon->ribbon_segment_count : 0;
    vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    const vyr_image_data_s* shape = descriptor->common.image;

    vyr_animation_ribbon_properties_s row;
    memset((void*)&row, 0, sizeof(row));
    row.segment_count = segments;
    // The path is sampled more finely than the segments: 16 segments with 4 samples each make 64.
    row.path_segment_count = segments * vyr__get_ribbon_samples_per_segment(list);
    row.one = 1;
    row.shader_type = ribbon ? ribbon->ribbon_shader_type : 0;
    row.shape_frame_count = shape ? shape->frame_count : 0.0f;
    row.image_index = vyr__manager_image_index(manager, shape);
    row.state_flags = descriptor->cached_state_flags;
    row.compute_node_start = descriptor->compute_node_start;
    row.group_index = vyr__animation_ribbon_group_of(manager, segments);
    // Marks the row as having no segment start yet; zero would read as a real position.
    row.segment_start = VYR_NONE;
    if (ribbon) {
        row.noise_frequency = ribbon->ribbon_noise_frequency;
        row.noise_speed = ribbon->ribbon_noise_speed;
        row.noise_phase_range = ribbon->ribbon_noise_phase_range;
        row.noise_lock_rate = ribbon->ribbon_noise_lock_rate;
        // Octaves sit above the low four bits and the algorithm in them: 3 octaves with algorithm
        // 2 pack to 50. With the noise flag off the value stays 0.
        if (descriptor->ribbon_flags & VYR_RIBBON_NOISE) row.noise = ribbon->ribbon_noise_octaves << 4 | ribbon->ribbon_noise_algorithm;
    }
    row.color_ramp_index = vyr__animation_manager_color_ramp_row(manager, descriptor);

    vyr__record_row(ribbon_rows, descriptor->common.emitter_properties, manager->ribbon_properties.size);
    manager->ribbon_properties.push_back(row);
    // Keeps the counts as long as the property rows; vyr__add_ribbon_property_max_counts adds the
    // real peaks later.
    manager->ribbon_property_max_counts.push_back(0);
    manager->ribbon_shape_keys.push_back(shape ? shape->image_hash : 0);
}

// Every emitter of the subtree, sub-effects of emitters included: a recording captures their
// particles too, and each captured sprite names its emitter's row.
void vyr__add_effect_emitter_properties(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor,
                                        vyr_vector_t<uint32_t>* emitter_rows, vyr_vector_t<uint32_t>* ribbon_rows, bool* animated_shapes) {
    if (!manager || !descriptor) return;
    // Particle and ribbon rows go to separate arrays with separate maps, so equal slot numbers of
    // the two kinds do not collide. Other descriptor types add no row.
    vyr__walk_descriptors(&descriptor, 1, [&](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_emitter) vyr__add_particle_emitter_row(manager, d, emitter_rows, animated_shapes);
        else if (d->type == vyr_type_ribbon_emitter) vyr__add_ribbon_emitter_row(manager, d, ribbon_rows);
        return false;
    });
}
