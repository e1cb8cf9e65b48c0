// The animation manager's life, its instances and the per-frame rebuild of the visible rows, the
// running sprite and ribbon offsets and the ribbon groups.

#include "vyrelight.h"

#include <math.h>
#include <string.h>


// ------------------------------------------------------------------------------------------------
// Lifecycle
// ------------------------------------------------------------------------------------------------

vyr_animation_manager_s* vyr_CreateAnimationManager(uint32_t max_instances, uint32_t sprite_rows) {
    // A manager belongs to the context current at this moment; without one, or when the allocation
    // fails, the caller gets null.
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return nullptr;
    vyr_animation_manager_s* manager = (vyr_animation_manager_s*)vyrAllocate(sizeof(vyr_animation_manager_s));
    if (!manager) return nullptr;
    // Zeroing gives the vectors, maps and callback their empty starting state, so the settings
    // below must come after it.
    memset((void*)manager, 0, sizeof(*manager));
    manager->tag = VYR_ANIMATION_MANAGER_TAG;
    // Alignment is set before the reserve calls below, because the row storage has to be allocated
    // with it already known.
    manager->sprite_rows.alignment = 16;
    manager->ribbon_rows.alignment = 16;
    manager->instances.reserve(max_instances);
    manager->visible_instances.reserve(max_instances);
    manager->free_instances.reserve(max_instances);
    // Both index lists get the same room, since each frame pass copies the survivors of one into
    // the other and then swaps their roles.
    manager->active_instances[0].reserve(max_instances);
    manager->active_instances[1].reserve(max_instances);
    manager->sprite_offsets.reserve(max_instances);
    manager->sprite_rows.reserve(sprite_rows);
    manager->update_rate = VYR_ANIMATION_DEFAULT_RATE;
    manager->flags = VYR_ANIMATION_MANAGER_CREATED;
    manager->sprite_rows_generation = vyr__next_sprite_data_generation();
    vyr__clear_report(&manager->load_report, vyr_load_source_sprite_data);
    // The manager's own address is its key in the context's table; vyr_FreeAnimationManager
    // removes the entry by the same address.
    context->animation_managers.SetIndex((uint64_t)(uintptr_t)manager, manager);
    return manager;
}

// The frame, ribbon frame and property row arrays hang off each record as separate allocations, so
// this must run while sprite_data still lists its records. Clearing or freeing the table first
// would leave nothing to loop over and the arrays would leak.
static void vyr__free_all_metrics_arrays(vyr_animation_manager_s* manager) {
    for (uint32_t i = 0; i < manager->sprite_data.data.size; i++) vyr__free_sprite_data_metrics(&manager->sprite_data.data.data[i]);
}

// Stores a record under its key, releasing the arrays of a record it replaces, and returns the
// index instances keep as metrics_index. Replacing a known key keeps that index usable for
// instances already playing. Null arguments give VYR_NONE.
uint32_t vyr__store_animation_manager_record(vyr_animation_manager_s* manager, uint64_t key, const vyr_sprite_data_metrics_s* record) {
    if (!manager || !record) return VYR_NONE;
    const uint32_t known = manager->sprite_data.GetIndex(key);
    if (known != VYR_NONE && known < manager->sprite_data.data.size) {
        vyr_sprite_data_metrics_s* old = &manager->sprite_data.data.data[known];
        // The caller may pass the stored record itself, edited in place; going on would free the
        // very arrays it still uses.
        if (old == record) return known;
        // Arrays the new record shares with the old one stay.
        if (old->frames.data == record->frames.data) old->frames.data = nullptr;
        // Nulling the old pointer takes the shared array out of reach of the free call below, so
        // the new record does not end up with a dangling one.
        if (old->ribbon_frames.data == record->ribbon_frames.data) old->ribbon_frames.data = nullptr;
        if (old->property_rows.data == record->property_rows.data) old->property_rows.data = nullptr;
        vyr__free_sprite_data_metrics(old);
    }
    manager->sprite_data.SetIndex(key, *record);
    return manager->sprite_data.GetIndex(key);
}

// Drops the playing instances but keeps the recordings, shapes, properties and ribbon groups, so
// new instances can be added at once. Indexes handed out earlier no longer refer to anything, as
// the instance array starts again from zero.
void vyr_ClearAllAnimationInstances(vyr_animation_manager_s* manager) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    manager->free_instances.clear();
    manager->active_instances[0].clear();
    manager->active_instances[1].clear();
    manager->visible_instances.clear();
    manager->instances.clear();
    manager->sprite_offsets.clear();
    // Nothing is left to draw: the ribbon offsets and the counts that describe the emptied rows go
    // too, so a host reading the metrics after a clear draws nothing stale.
    manager->ribbon_offsets.clear();
    // The groups themselves stay because the ribbon property rows refer to them by index; only
    // their per-frame counts go.
    for (uint32_t g = 0; g < manager->ribbon_groups.size; g++) manager->ribbon_groups.data[g].ribbon_count = 0;
    manager->buffer_metrics.total_sprites_to_draw = 0;
    manager->buffer_metrics.total_ribbons_to_draw = 0;
    vyr_UpdateAnimationManagerBufferMetrics(manager);
}

// Empties the manager of recordings as well as instances, while the user data, visibility callback
// and update rate survive. Sprite data has to be added again before an instance can start, since
// the key lookup finds no record afterwards.
void vyr_ResetAnimationManager(vyr_animation_manager_s* manager) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    manager->sprite_rows.clear();
    manager->instances.clear();
    manager->active_instances[0].clear();
    manager->active_instances[1].clear();
    manager->free_instances.clear();
    manager->visible_instances.clear();
    manager->sprite_offsets.clear();
    manager->emitter_properties.clear();
    manager->emitter_shape_keys.clear();
    // Has to precede the clearing of sprite_data, which holds the only pointers to these arrays
    // that the manager keeps.
    vyr__free_all_metrics_arrays(manager);
    manager->sprite_data.map.clear();
    manager->sprite_data.data.clear();
    manager->shapes.map.clear();
    manager->shapes.data.clear();
    vyr__clear_color_ramps(&manager->color_ramps);
    manager->ribbon_offsets.clear();
    manager->ribbon_rows.clear();
    manager->ribbon_segments.clear();
    manager->ribbon_properties.clear();
    manager->ribbon_property_max_counts.clear();
    manager->ribbon_shape_keys.clear();
    manager->ribbon_groups.clear();
    manager->current_list = 0;
    // Only the animated shapes bit is dropped; the created bit stays set.
    manager->flags &= ~VYR_ANIMATION_MANAGER_ANIMATED_SHAPES;
    memset((void*)&manager->buffer_metrics, 0, sizeof(manager->buffer_metrics));
    // The row contents are gone, so they get a new generation number just as a newly created
    // manager does.
    manager->sprite_rows_generation = vyr__next_sprite_data_generation();
    vyr__clear_report(&manager->load_report, vyr_load_source_sprite_data);
}

// Releases the storage and then the manager itself, so the pointer must not be used afterwards. A
// null pointer or one without the manager tag is ignored.
void vyr_FreeAnimationManager(vyr_animation_manager_s* manager) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    manager->sprite_rows.free();
    manager->instances.free();
    manager->active_instances[0].free();
    manager->active_instances[1].free();
    manager->free_instances.free();
    manager->visible_instances.free();
    manager->sprite_offsets.free();
    manager->emitter_properties.free();
    manager->emitter_shape_keys.free();
    // The per-record arrays go first, as the table freed on the next line is what leads to them.
    vyr__free_all_metrics_arrays(manager);
    manager->sprite_data.free();
    manager->shapes.free();
    vyr__free_color_ramps(&manager->color_ramps);
    manager->ribbon_offsets.free();
    manager->ribbon_rows.free();
    manager->ribbon_segments.free();
    manager->ribbon_properties.free();
    manager->ribbon_property_max_counts.free();
    manager->ribbon_shape_keys.free();
    manager->ribbon_groups.free();
    vyr__free_report(&manager->load_report);
    if (vyrCurrentContext) vyrCurrentContext->animation_managers.Remove((uint64_t)(uintptr_t)manager);
    manager->tag = 0;
    vyr_Free(vyrGetAllocator(), manager);
}

// Removes the callback whichever setter installed it. Without one, an update pass draws each
// instance it keeps instead of testing its sphere.
void vyr__animation_manager_clear_instance_callback(vyr_animation_manager_s* manager) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    manager->visibility_callback = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Host settings
// ------------------------------------------------------------------------------------------------

void vyr_SetAnimationManagerUserData(vyr_animation_manager_s* manager, uint64_t user_data) {
    // Passed back as the second argument of the visibility callback, so a host can find its own
    // state there.
    if (manager) manager->user_data = user_data;
}

// Writes the same field as vyr_SetAnimationManagerCullCallback, so the later of the two calls
// decides which callback runs. Null turns the test off.
void vyr_SetAnimationManagerInstanceCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback) {
    if (manager) manager->visibility_callback = callback;
}

void vyr_SetAnimationManagerCullCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback) {
    if (manager) manager->visibility_callback = callback;
}

// ------------------------------------------------------------------------------------------------
// Instances
// ------------------------------------------------------------------------------------------------

int32_t vyr_AddAnimationInstanceByKey(vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t start_frame) {
    // Each failure in this function returns -1, the one value vyr_AnimationIDIsValid rejects.
    if (!manager) return -1;
    // Full when the list in use has reached the room reserved at creation: instances are pushed onto
    // the current list, which is list 1 every other frame.
    vyr_vector_t<uint32_t>* current = &manager->active_instances[manager->current_list & 1];
    // The next frame pass writes the survivors into the other list, so the smaller capacity of the
    // two sets the limit.
    const vyr_vector_t<uint32_t>* next = &manager->active_instances[(manager->current_list & 1) ^ 1];
    if (current->size >= current->capacity || current->size >= next->capacity) return -1;

    // The instance remembers the record by index and not by pointer, which lets the record table
    // grow or a record be replaced while it plays.
    const uint32_t record_index = manager->sprite_data.GetIndex(path_hash);
    if (record_index == VYR_NONE || record_index >= manager->sprite_data.data.size) return -1;
    const vyr_sprite_data_metrics_s* record = &manager->sprite_data.data.data[record_index];
    if (record->frames.size == 0) return -1;
    // A start frame past the recording has no frame record to read.
    if (start_frame >= record->frames.size || start_frame >= record->frame_count) return -1;

    uint32_t index;
    if (manager->free_instances.size) {
        // The most recently freed index is reused first, which keeps the instance array from
        // growing while there are gaps in it.
        index = manager->free_instances.data[--manager->free_instances.size];
        if (index >= manager->instances.size) return -1;
    } else {
        vyr_animation_instance_s fresh;
        memset((void*)&fresh, 0, sizeof(fresh));
        // The size before the push is the index the new element will have.
        index = manager->instances.size;
        manager->instances.push_back(fresh);
    }
    current->push_back(index);

    // The instance keeps its position when its index is reused; everything else starts afresh.
    vyr_animation_instance_s* instance = &manager->instances.data[index];
    // A compressed recording holds fewer frames than were played, so each stored frame covers
    // several real ones. With 60 real frames stored as 30 the factor is 2; at an update rate of 50
    // a real frame lasts 20 ms, and start frame 3 gives 2 x 20 x 3 = 120 ms. Zero stored frames or
    // a zero rate avoid the division.
    const double compression = record->frames_after_compression ? (double)record->real_frames / (double)record->frames_after_compression : 1.0;
    const double frame_length = manager->update_rate > 0.0f ? 1000.0 / (double)manager->update_rate : 0.0;
    instance->scale = 1.0f;
    instance->current_time = (float)(compression * frame_length * (double)start_frame);
    instance->animation_flags = record->animation_flags;
    instance->metrics_index = record_index;
    // A provisional start: the next frame pass replaces it with the offset of the frame it picks.
    // The same pass fills in the ribbon fields zeroed below, and only then does the instance
    // appear among the visible ones.
    instance->sprite_start = record->start_offset;
    instance->animation_length = record->animation_length_in_time;
    instance->frame_count = record->frame_count;
    instance->sprite_count = record->frames.data[start_frame].total_sprites;
    instance->ribbon_count = 0;
    instance->ribbon_start = 0;
    instance->zero_a = 0;
    instance->zero_b[0] = instance->zero_b[1] = 0;
    return (int32_t)index;
}

// Hashes the path without its terminating zero and with seed 0, then starts the instance by key. A
// recording is found only if it was stored under a key made the same way.
int32_t vyr_AddAnimationInstance(vyr_animation_manager_s* manager, const char* effect_path, uint32_t start_frame) {
    if (!manager || !effect_path) return -1;
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, effect_path, strlen(effect_path), 0);
    return vyr_AddAnimationInstanceByKey(manager, key, start_frame);
}

// Checks the range only: the index of an instance that has ended still gives a pointer, possibly
// to a later instance that reused the slot. The pointer may go stale when adding an instance makes
// the array grow.
static vyr_animation_instance_s* vyr__animation_instance(vyr_animation_manager_s* manager, int32_t index) {
    if (!manager || index < 0 || (uint32_t)index >= manager->instances.size) return nullptr;
    return &manager->instances.data[index];
}

// Changes the instance but not its copy in visible_instances, so the move shows after the next
// update or cycle. A reused slot still has the position of its former instance, so set it after
// each add.
void vyr_SetAnimationPosition(vyr_animation_manager_s* manager, int32_t index, vyr_vec3_t position) {
    vyr_animation_instance_s* instance = vyr__animation_instance(manager, index);
    if (!instance) return;
    instance->position[0] = position.x;
    instance->position[1] = position.y;
    instance->position[2] = position.z;
}

// Like the position, this reaches the visible copy with the next pass. Adding an instance sets the
// scale back to 1, so a custom scale has to be applied afterwards.
void vyr_SetAnimationScale(vyr_animation_manager_s* manager, int32_t index, float scale) {
    vyr_animation_instance_s* instance = vyr__animation_instance(manager, index);
    if (instance) instance->scale = scale;
}

// Gives direct access to the live instance, with the same limits as the lookup it uses: null for
// an index out of range, and a pointer to be fetched again after instances are added.
vyr_animation_instance_s* vyr_GetAnimationInstance(vyr_animation_manager_s* manager, int32_t index) {
    return vyr__animation_instance(manager, index);
}

// Compares with the failure value of the add functions only; it cannot tell whether the instance
// is still playing.
bool vyr_AnimationIDIsValid(int32_t id) {
    return id != -1;
}

// ------------------------------------------------------------------------------------------------
// Per frame
// ------------------------------------------------------------------------------------------------

// The frame an instance shows at its time: trunc(time / length x frames) + 1, 0 once that reaches the
// frame count. A recording without length (or with a length that is not a number) is a still of its
// first frame; a frame without a record falls back to the first.
static uint32_t vyr__instance_frame(const vyr_animation_instance_s* instance, const vyr_sprite_data_metrics_s* record) {
    const float length = instance->animation_length;
    // Written as a negated comparison so that a length that is not a number is caught together
    // with zero and negative ones.
    if (!(length > 0.0f)) return 0;
    const double position = (double)instance->current_time / (double)length * (double)instance->frame_count;
    // Rejects negative and not-a-number positions before the cast below, which is undefined for
    // values outside the integer's range.
    if (!(position >= 0.0) || position >= (double)instance->frame_count) return 0;
    // With a length of 1000 and 30 frames, time 500 gives position 15 and frame 16. Time 970 gives
    // 29.1 and would be frame 30, which does not exist, so the first frame is shown.
    const uint32_t frame = (uint32_t)position + 1;
    if (frame >= instance->frame_count || frame >= record->frames.size) return 0;
    return frame;
}

// Advances an instance by `elapsed`; false when it ended (a non-looping one reached its length).
static bool vyr__advance_instance(vyr_animation_instance_s* instance, float elapsed, bool* wrapped) {
    instance->current_time += elapsed;
    const float length = instance->animation_length;
    *wrapped = false;
    // The usual case: time is still inside the animation and neither looping nor ending matters.
    if (instance->current_time < length) return true;
    if (!(instance->animation_flags & VYR_ANIMATION_LOOPS)) return false;
    *wrapped = true;
    // A looping recording without a length is held at time zero, which also keeps a zero divisor
    // away from fmodf.
    if (!(length > 0.0f)) {
        instance->current_time = 0.0f;
        return true;
    }
    // From 990 a step of 20 reaches 1010 in an animation of length 1000 and continues at 10. A
    // step of 2500 reaches 3490, still has 2490 after this subtraction, and the remainder below
    // leaves 490.
    instance->current_time -= length;
    // A step longer than the whole animation keeps only the remainder.
    if (!(instance->current_time < length)) instance->current_time = fmodf(instance->current_time, length);
    // Catches a time that is not a number as well as a negative one, so the instance restarts
    // instead of carrying the bad value on.
    if (!(instance->current_time >= 0.0f)) instance->current_time = 0.0f;
    return true;
}

// Adds the instance's ribbons of `frame` to the ribbon groups its ribbon properties belong to.
static void vyr__count_group_ribbons(vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s* record, uint32_t frame) {
    const uint32_t count = record->ribbon_property_count;
    if (!count) return;
    // The counts lie frame after frame, one per ribbon property. With 3 properties, frame 2 begins
    // at entry 6 and its second property is entry 7. The product is taken in 64 bits so it cannot
    // wrap round to a wrong but valid entry.
    const uint64_t base = (uint64_t)frame * count;
    for (uint32_t j = 0; j < count; j++) {
        const uint64_t at = base + j;
        const uint64_t row = (uint64_t)record->ribbon_property_start + j;
        // Both positions only grow with j, so once one is past its end the rest would be too.
        if (at >= record->property_rows.size || row >= manager->ribbon_properties.size) break;
        const uint32_t group = manager->ribbon_properties.data[row].group_index;
        if (group < manager->ribbon_groups.size) manager->ribbon_groups.data[group].ribbon_count += record->property_rows.data[at];
    }
}

// Places of the groups in the shared ribbon, vertex and index buffers, in group order.
static void vyr__place_ribbon_groups(vyr_animation_manager_s* manager) {
    uint64_t ribbons = 0, vertices = 0, indexes = 0;
    for (uint32_t g = 0; g < manager->ribbon_groups.size; g++) {
        vyr_animation_ribbon_group_s* group = &manager->ribbon_groups.data[g];
        // Offsets are written before the group's own sizes are added, so each group starts where
        // the one before it ends. The sums run in 64 bits and are capped at the largest 32-bit
        // value instead of wrapping back over earlier groups.
        group->ribbon_offset = (uint32_t)(ribbons > 0xFFFFFFFFull ? 0xFFFFFFFFull : ribbons);
        group->vertex_offset = (uint32_t)(vertices > 0xFFFFFFFFull ? 0xFFFFFFFFull : vertices);
        group->index_offset = (uint32_t)(indexes > 0xFFFFFFFFull ? 0xFFFFFFFFull : indexes);
        const uint64_t count = group->ribbon_count;
        const uint64_t segments = group->segments;
        const uint64_t subdivisions = group->subdivisions;
        ribbons += count;
        // Two ribbons of 10 segments and 1 subdivision take 2 x 10 x 2 x 2 = 80 vertices and 2 x 1
        // x 9 x 12 = 216 indexes, so the next group starts at ribbon 2, vertex 80 and index 216.
        vertices += count * segments * (subdivisions + 1) * 2;
        // The segment test keeps the unsigned subtraction from wrapping for a group without
        // segments.
        indexes += count * subdivisions * (segments ? segments - 1 : 0) * 12;
    }
}

// One pass over the current list into the other: advancing and culling only when updating.
static void vyr__rebuild_animation_frame(vyr_animation_manager_s* manager, float elapsed, bool advance) {
    const uint32_t current = manager->current_list & 1;
    vyr_vector_t<uint32_t>* from = &manager->active_instances[current];
    vyr_vector_t<uint32_t>* to = &manager->active_instances[current ^ 1];
    to->clear();
    manager->visible_instances.clear();
    manager->sprite_offsets.clear();
    manager->ribbon_offsets.clear();
    // The flag is gathered again from the instances drawn this frame, so it disappears once none
    // of them has animated shapes.
    manager->flags &= ~VYR_ANIMATION_MANAGER_ANIMATED_SHAPES;
    for (uint32_t g = 0; g < manager->ribbon_groups.size; g++) manager->ribbon_groups.data[g].ribbon_count = 0;

    // Room for every instance up front, so the pass below writes its rows without growth checks.
    const uint32_t most = from->size;
    to->reserve(most);
    manager->visible_instances.reserve(most);
    manager->sprite_offsets.reserve(most);
    manager->ribbon_offsets.reserve(most);
    // Each listed instance can be freed at most once in the pass, so this much extra room lets the
    // code below write behind the end without push_back.
    manager->free_instances.reserve(manager->free_instances.size + most);
    // The raw pointers are taken after the reserve calls, since a reserve may move the storage.
    uint32_t* kept = to->data;
    vyr_animation_instance_s* visible = manager->visible_instances.data;
    uint32_t* sprite_offsets = manager->sprite_offsets.data;
    uint32_t* ribbon_offsets = manager->ribbon_offsets.data;
    uint32_t kept_count = 0, visible_count = 0;

    // The pass covers the instances listed when it starts; the bounds hold even if the callback
    // started or cleared instances.
    uint32_t sprite_total = 0, ribbon_total = 0;
    for (uint32_t k = 0; k < most && k < from->size; k++) {
        const uint32_t index = from->data[k];
        if (index >= manager->instances.size) continue;
        vyr_animation_instance_s* instance = &manager->instances.data[index];
        // An instance whose record is gone (or has no frames) has nothing left to play.
        const vyr_sprite_data_metrics_s* record = instance->metrics_index < manager->sprite_data.data.size
                                                      ? &manager->sprite_data.data.data[instance->metrics_index]
                                                      : nullptr;
        if (!record || record->frames.size == 0) {
            // Leaving the index out of the kept list and putting it on the free list go together:
            // an index in both could be given to a new instance while the old one still plays.
            manager->free_instances.data[manager->free_instances.size++] = index;
            continue;
        }

        uint32_t frame;
        if (advance) {
            bool wrapped;
            if (!vyr__advance_instance(instance, elapsed, &wrapped)) {
                manager->free_instances.data[manager->free_instances.size++] = index;
                continue;
            }
            // An instance that has just looped shows the first frame for this update, whatever
            // time is left over from the wrap.
            frame = wrapped ? 0 : vyr__instance_frame(instance, record);
        } else {
            frame = vyr__instance_frame(instance, record);
        }

        // The frame is in range here: the lookup falls back to 0, and records without frames were
        // turned away above.
        const vyr_frame_meta_s* meta = &record->frames.data[frame];
        instance->sprite_count = meta->total_sprites;
        instance->sprite_start = meta->index_offset[0];
        // A recording may hold fewer ribbon frames than sprite frames, or none; the counts are
        // then zeroed so values from an earlier frame do not linger.
        if (frame < record->ribbon_frames.size) {
            instance->ribbon_count = record->ribbon_frames.data[frame].ribbon_count;
            instance->ribbon_start = record->ribbon_frames.data[frame].index_offset;
        } else {
            instance->ribbon_count = 0;
            instance->ribbon_start = 0;
        }
        // Recorded before the visibility test, so a rejected instance stays in the list for the
        // next frame.
        kept[kept_count++] = index;

        // The host's test sees the frame's bounding sphere placed and scaled as the instance draws it;
        // a rejected instance keeps playing but is not drawn.
        if (advance && manager->visibility_callback) {
            const float scale = instance->scale;
            // A negative scale mirrors the centre offset but must not make the radius negative:
            // scale -2 with radius 3 is tested with radius 6.
            const float extent = fabsf(scale);
            vyr_vec3_t centre = {instance->position[0] + meta->bounding_sphere[0] * scale,
                                 instance->position[1] + meta->bounding_sphere[1] * scale,
                                 instance->position[2] + meta->bounding_sphere[2] * scale};
            if (!manager->visibility_callback(manager, manager->user_data, centre, meta->bounding_sphere[3] * extent)) continue;
            // The callback may have added or cleared instances, so the index is checked again and
            // the pointer fetched anew in case the array moved.
            if (index >= manager->instances.size) continue;
            instance = &manager->instances.data[index];
        }

        // Counted only after the visibility test, so the group sizes cover drawn instances alone.
        vyr__count_group_ribbons(manager, record, frame);
        memcpy((void*)&visible[visible_count], (const void*)instance, sizeof(*instance));
        manager->flags |= record->flags & VYR_ANIMATION_MANAGER_ANIMATED_SHAPES;
        sprite_total += instance->sprite_count;
        // A running total that includes the instance itself: counts of 10 and 5 give 10 and 15. An
        // instance's first sprite is therefore the entry before its own, or 0 for the first one.
        // The ribbon offsets work the same way.
        sprite_offsets[visible_count] = sprite_total;
        ribbon_total += instance->ribbon_count;
        ribbon_offsets[visible_count] = ribbon_total;
        visible_count++;
    }
    // The pass wrote through raw pointers, so the sizes are set by hand; until this point the
    // vectors still count as empty.
    to->size = kept_count;
    manager->visible_instances.size = visible_count;
    manager->sprite_offsets.size = visible_count;
    manager->ribbon_offsets.size = visible_count;

    manager->buffer_metrics.total_sprites_to_draw = sprite_total;
    manager->buffer_metrics.total_ribbons_to_draw = ribbon_total;
    vyr_UpdateAnimationManagerBufferMetrics(manager);
    // Needs the ribbon counts of the whole pass, so it cannot move into the loop.
    vyr__place_ribbon_groups(manager);
    // The swap comes last: from here on, new instances are pushed onto the list of survivors just
    // written.
    manager->current_list = current ^ 1;
}

// The once-per-frame call: moves each listed instance on by the elapsed time, frees those that
// ended and asks the visibility callback about the rest. The elapsed time must be in the unit of
// the recordings' length, milliseconds.
void vyr_UpdateAnimationManager(vyr_animation_manager_s* manager, float elapsed_ms) {
    if (!manager) return;
    vyr__rebuild_animation_frame(manager, elapsed_ms, true);
}

// Rebuilds the visible rows, offsets and ribbon groups without moving time on, as after changing a
// position while paused. The visibility callback is not asked, so instances rejected by the last
// update are drawn again. The two lists still swap.
void vyr_CycleAnimationManager(vyr_animation_manager_s* manager) {
    if (!manager) return;
    vyr__rebuild_animation_frame(manager, 0.0f, false);
}
