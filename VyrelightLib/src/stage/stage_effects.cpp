// Adding effects to a stage: the slot and its handle, resetting the effect state, building the
// emitter rows (particle emitters with their banks and spawn-location lists, ribbon emitters in their
// buckets), resolving which emitter spawns from which, and queuing warm-up.
//
// [SECTION] Handles and counts
// [SECTION] Adding
// [SECTION] Resetting and warm-up
// [SECTION] Building the emitters

#include <stdio.h>

#include "vyrelight.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

// Adds an effect to a stage and makes it ready to run. vyr__add_effect_to_stage waits for running
// work, then holds slot_mutex from the row check to the finished handle, so the rows it counted
// stay free for its own build. The state is reset before the emitters are built, because building
// appends to lists, counters and flags that the reset clears. Building runs in two passes: the
// first fills a row for each running child and notes spawn sources and links, and the second joins
// them by hash. Slots and rows are reused from free lists before the arrays grow.
#define VYR_EFFECT_IDLE_TIMEOUT_MS 1000.0f
#define VYR_DEFAULT_FRAME_MS 16.666666f

// ------------------------------------------------------------------------------------------------
// [SECTION] Handles and counts
// ------------------------------------------------------------------------------------------------

bool vyr_EffectIDIsValid(uint32_t effect_handle) {
    // Compares with the one invalid value and looks at no stage, so the handle of an effect that
    // has since ended still passes. vyr__effect_handle_valid is the check that takes the stage
    // into account.
    return effect_handle != VYR_INVALID_EFFECT_HANDLE;
}

uint32_t vyr_AddRawEffectToStage(vyr_stage_s* stage, void* raw_effect) {
    (void)stage;
    (void)raw_effect;
    return 0;
}

// Shared by the counting and the building, so both agree on which children need a row. A null
// child counts as not running.
static bool vyr__emitter_runs(const vyr_effect_descriptor_s* child) {
    return child && (child->common.state_flags & VYR_STATE_ENABLED) && !(child->common.state_flags & VYR_STATE_HIDDEN);
}

// Looks at direct children only. Children of other types are passed over here, just as
// vyr__build_stage_effect_emitters passes over them.
vyr_effect_emitter_counts_s vyr__count_enabled_emitters(const vyr_effect_descriptor_s* descriptor) {
    vyr_effect_emitter_counts_s counts = {0, 0};
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        const vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (!vyr__emitter_runs(child)) continue;
        if (child->type == vyr_type_emitter) counts.particle_emitters++;
        else if (child->type == vyr_type_ribbon_emitter) counts.ribbon_emitters++;
    }
    return counts;
}

// Rows that can still be had: the capacity left plus the free rows.
static uint64_t vyr__rows_left(uint32_t maximum, uint32_t used, uint32_t free_rows) {
    // The comparison keeps the unsigned subtraction from wrapping when more rows are used than the
    // maximum allows. With a maximum of 100, 98 used and 3 free, the result is 2 + 3 = 5; with 100
    // used it is 3. The sum is made in 64 bits, so it cannot overflow.
    return (used < maximum ? (uint64_t)(maximum - used) : 0u) + free_rows;
}

// Answers for the effect as a whole, before a slot or row is taken, so a refusal leaves nothing to
// undo.
bool vyr__stage_has_emitter_rows_for(const vyr_stage_s* stage, const vyr_effect_descriptor_s* descriptor) {
    if (descriptor->children.size == 0) return true;
    const vyr_effect_emitter_counts_s counts = vyr__count_enabled_emitters(descriptor);
    const uint64_t particle_rows = vyr__rows_left(stage->info.max_emitters, stage->particle_emitter_states.size, stage->free_particle_emitters.size);
    const uint64_t ribbon_rows = vyr__rows_left(stage->info.max_ribbon_emitters, stage->ribbon_emitter_states.size, stage->free_ribbon_emitters.size);
    // Each kind must fit on its own, since the rows live in separate arrays. An effect with 3
    // particle emitters and 1 ribbon emitter is refused when 5 particle rows but no ribbon rows
    // are left.
    return particle_rows >= counts.particle_emitters && ribbon_rows >= counts.ribbon_emitters;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Adding
// ------------------------------------------------------------------------------------------------

// Refused on the stage's own update thread (it would wait for itself) and while another thread holds
// the stage for recording.
static bool vyr__may_add_to_stage(vyr_stage_s* stage) {
    // Compares with this very stage, so a thread that is updating one stage may still add to
    // another.
    if (vyr__stage_updating_on_this_thread == stage) return false;
    return !vyr__stage_held_by_other_thread(stage);
}

// Takes a slot for a new effect and appends it to the current active list; VYR_NONE when none is free.
static uint32_t vyr__take_effect_slot(vyr_stage_s* stage) {
    vyr_effect_index_s row = {0, 0.0f, 0};
    if (stage->free_effects.size) {
        // The slot freed last is reused first. The entry is copied out before the list is
        // shortened.
        row = stage->free_effects.data[stage->free_effects.size - 1];
        if (row.slot >= stage->effect_states.size) return VYR_NONE;
        __atomic_store_n(&stage->free_effects.size, stage->free_effects.size - 1, __ATOMIC_RELEASE); // read by vyr_GetFreeEffectCount without waiting
        // The index row carries its own sort key, and vyr_GetNextInstanceKeyRange groups by that
        // one. It has to start at 0, like the key that vyr__reset_effect_state writes into the
        // state.
        row.sort_key = 0;
        vyr_effect_state_s* state = &stage->effect_states.data[row.slot];
        // vyr__reset_effect_state does not touch the instance total, the layer lists or the layer
        // ranges, so a reused slot is wiped of them here. Otherwise the instance queries would
        // report the earlier effect's ranges for the new one.
        state->instance_total = 0;
        for (uint32_t i = 0; i < 2 * VYR_STAGE_LAYERS; i++) state->layer_instances[i].clear();
        memset(state->layer_ranges, 0, sizeof(state->layer_ranges));
    } else {
        // A new slot is held to both max_effects and the size of effect_generations, so every slot
        // added here has a generation entry at its own index.
        if (stage->effect_states.size >= stage->info.max_effects || stage->effect_states.size >= stage->effect_generations.size) return VYR_NONE;
        vyr_effect_state_s state;
        // Zeroing makes the vectors inside the state empty, with no memory of their own, before
        // anything clears or appends to them.
        memset((void*)&state, 0, sizeof(state));
        // The size before the push is the index the new state will have. The push may move the
        // array, so callers look the state up by slot afterwards.
        row.slot = stage->effect_states.size;
        stage->effect_states.push_back(state);
    }
    vyr__stage_list_append(&stage->active_effects[stage->active_list & 1], row);
    return row.slot;
}

// Returns the new effect's handle, or VYR_INVALID_EFFECT_HANDLE when a tag is wrong, the stage may
// not be added to, or rows or slots have run out. The low 16 bits of a handle are the slot, which
// is how the per-effect queries find the state again.
uint32_t vyr__add_effect_to_stage(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return VYR_INVALID_EFFECT_HANDLE;
    if (!vyr__may_add_to_stage(stage)) return VYR_INVALID_EFFECT_HANDLE;

    vyr__stage_wait_for_work(stage); // the own-thread case was refused above

    pthread_mutex_lock(&stage->slot_mutex);
    // Checked before the slot is taken, because vyr__take_effect_slot already puts the effect on
    // the active list.
    if (!vyr__stage_has_emitter_rows_for(stage, descriptor)) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return VYR_INVALID_EFFECT_HANDLE;
    }
    const uint32_t slot = vyr__take_effect_slot(stage);
    if (slot == VYR_NONE) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return VYR_INVALID_EFFECT_HANDLE;
    }
    // Every spawn-location handle of the slot's earlier life stops being valid.
    vyr_effect_state_s* state = &stage->effect_states.data[slot];
    // The set itself stays with the slot, and vyr__reset_effect_state uses it again if the new
    // effect wants user spawn locations.
    if (state->spawn_locations) vyr__clear_user_spawn_locations(state->spawn_locations);
    vyr__reset_effect_state(stage, slot, descriptor);
    vyr__build_stage_effect_emitters(stage, slot, descriptor);
    const uint32_t handle = vyr__effect_handle(stage, slot);
    pthread_mutex_unlock(&stage->slot_mutex);
    return handle;
}

// Only the template is checked here; the descriptor it points to has its own tag checked in
// vyr__add_effect_to_stage.
uint32_t vyr_AddEffectTemplateToStage(vyr_stage_s* stage, vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG)) return VYR_INVALID_EFFECT_HANDLE;
    if (effect_template->flags & VYR_TEMPLATE_MARKED_FOR_DELETION) {
        // The flag is kept on the template, so the notice is printed once per template however
        // often the add is tried again.
        if (!(effect_template->flags & VYR_TEMPLATE_REFUSED_NOTICE_PRINTED)) {
            effect_template->flags |= VYR_TEMPLATE_REFUSED_NOTICE_PRINTED;
            printf("Effect that this template was based on has been deleted from the library.\n");
        }
        return VYR_INVALID_EFFECT_HANDLE;
    }
    return vyr__add_effect_to_stage(stage, effect_template->effect);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Resetting and warm-up
// ------------------------------------------------------------------------------------------------

void vyr__reset_effect_state(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* descriptor) {
    // A new slot arrives zeroed and a reused one still holds its earlier effect's values, so each
    // setting with a default other than the old value has to be written here.
    vyr_effect_state_s* state = &stage->effect_states.data[slot];
    state->library = descriptor->library;
    state->descriptor = descriptor;
    state->graph_list_index = descriptor->common.graph_list;
    state->transform_graph_list_index = descriptor->common.transform_graph_list;
    // The descriptor's user data is only the starting value; vyr_SetEffectUserData replaces it for
    // this one effect.
    state->user_data = (uint64_t)(uintptr_t)descriptor->user_data;
    state->effect_flags = descriptor->effect_flags;
    // Must come before the flags set further down. It also drops VYR_EFFECT_WARMUP_QUEUED, so the
    // warm-up call at the end queues a fresh entry instead of searching for an old one.
    vyr__effect_store_flags(state, 0u);
    state->age = 0.0;
    state->running_time = 0.0;
    state->idle_time = 0.0f;
    state->idle_timeout = VYR_EFFECT_IDLE_TIMEOUT_MS;
    state->local_position = {0.0f, 0.0f, 0.0f};
    state->pitch = 0.0f;
    state->yaw = 0.0f;
    state->roll = 0.0f;
    // Multipliers start at the neutral 1; the zero a new slot holds would cancel whatever they are
    // applied to.
    state->life_multiplier = 1.0f;
    state->particle_width_multiplier = 1.0f;
    state->particle_height_multiplier = 1.0f;
    state->velocity_multiplier = 1.0f;
    for (float& spin : state->spin_multiplier) spin = 1.0f;
    state->intensity_multiplier = 1.0f;
    state->splatter_multiplier = 1.0f;
    state->weight_multiplier = 1.0f;

    // Drawn from the stage's own random state for each added effect, so two effects of one
    // descriptor can differ. A range of 0 gives an offset of 0.
    state->noise_base_offset = vyr_GenerateRandom(&stage->random) * descriptor->noise_base_offset_range;
    state->sort_passes = descriptor->sort_passes;
    state->sort_key = 0;
    // VYR_NONE is also what vyr_GetEffectGPUKey returns for an invalid handle, so a caller cannot
    // tell an unset key from a dead effect by it.
    state->gpu_key = VYR_NONE;

    // Both lists and the active count are emptied before the build, which appends rows to the
    // current list and counts upwards from here.
    state->emitters[0].clear();
    state->emitters[1].clear();
    state->emitter_count_this_tick = 0;
    state->active_emitters = 0;

    for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS; i++) state->bookmark_times[i] = descriptor->bookmarks[i].time;
    state->bookmarks_crossed = 0;

    if (descriptor->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS) {
        // The set is created the first time an effect in this slot needs one and kept for later
        // ones. The flag below is set only if there is a set, so code that tests the flag can rely
        // on the pointer.
        if (!state->spawn_locations) state->spawn_locations = vyr__create_user_spawn_location_set(stage);
        if (state->spawn_locations) {
            // A stage with no frame time yet falls back to 16.67 ms, one frame at 60 per second,
            // so the lifetime is never worked out from a zero or negative step.
            const float frame_ms = stage->frame_delta_ms > 0.0 ? (float)stage->frame_delta_ms : VYR_DEFAULT_FRAME_MS;
            state->spawn_locations->effect_slot = slot;
            state->spawn_locations->default_lifetime = vyr__get_effect_lifetime(descriptor, frame_ms);
            // vyr__resolve_emitter_links reads this flag, which is another reason the reset has to
            // run before the build.
            vyr__effect_set_flags(state, VYR_EFFECT_HAS_SPAWN_LOCATIONS);
        }
    }

    if (descriptor->warmup_time > 0.0f) vyr__add_warmup_effect(stage, slot, descriptor->warmup_time);
}

// Keeps one entry per effect and lets the longest request win. With 500 ms queued, a request for
// 300 changes nothing and one for 800 raises the target to 800. If the flag is set but neither
// list holds the slot, a new entry is queued after all.
void vyr__add_warmup_effect(vyr_stage_s* stage, uint32_t slot, float target_ms) {
    if (slot >= stage->effect_states.size) return;
    vyr_effect_state_s* state = &stage->effect_states.data[slot];
    if (vyr__effect_flags(state) & VYR_EFFECT_WARMUP_QUEUED) {
        for (uint32_t list = 0; list < 2; list++) {
            for (vyr_warmup_entry_s& entry : stage->warmup_lists[list]) {
                if (entry.effect_slot != slot) continue;
                if (target_ms > entry.target_ms) entry.target_ms = target_ms;
                return;
            }
        }
    }
    vyr__effect_set_flags(state, VYR_EFFECT_WARMUP_QUEUED);
    stage->warmup_lists[0].push_back({slot, target_ms});
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Building the emitters
// ------------------------------------------------------------------------------------------------

#define VYR_ROW_PARTICLE 1u
// The kind says which array a link's row indexes: particle_emitter_states for VYR_ROW_PARTICLE,
// ribbon_emitter_states for VYR_ROW_RIBBON. The same row number can be in use in both, so a row
// must not be read without its kind.
#define VYR_ROW_RIBBON 2u

// A spawn source ({path hash, row, kind}) or a link to one ({paired hash, row, kind}).
struct vyr_emitter_link_s {
    uint64_t hash;
    uint32_t row;
    uint32_t kind;
};

// The image frame rate a state runs its shape at: the shared frame rate for an animated shape of more
// than one frame, else 0.
static float vyr__state_frame_rate(vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared) {
    const vyr_image_data_s* image = descriptor->common.image;
    // Written as a negated comparison, so a frame count that is not a number gives 0 as well.
    if (!shared || !image || !(image->frame_count > 1.0f) || !(descriptor->common.state_flags & VYR_STATE_IMAGE_ANIMATE)) return 0.0f;
    return shared->image_frame_rate;
}

// A row of an emitter-state array: the last freed one, else a new zeroed one below `max_rows`;
// VYR_NONE when neither (or when the free list names a row out of range).
template <typename T>
static uint32_t vyr__take_stage_row(vyr_vector_t<uint32_t>* free_rows, vyr_vector_t<T>* rows, uint32_t max_rows) {
    // A reused row comes back with its last emitter's contents; the two callers wipe it, each
    // keeping the arrays it wants to reuse.
    if (free_rows->size) {
        const uint32_t row = free_rows->data[--free_rows->size];
        return row < rows->size ? row : VYR_NONE;
    }
    if (rows->size >= max_rows) return VYR_NONE;
    T empty;
    memset((void*)&empty, 0, sizeof(empty));
    rows->push_back(empty);
    return rows->size - 1;
}

// A particle-emitter row: a free one, else a new one below max_emitters; VYR_NONE when neither.
// The row comes back zeroed, keeping the memory of the three arrays it owns.
static uint32_t vyr__take_particle_emitter_row(vyr_stage_s* stage) {
    const uint32_t row = vyr__take_stage_row(&stage->free_particle_emitters, &stage->particle_emitter_states, stage->info.max_emitters);
    if (row == VYR_NONE) return VYR_NONE;
    vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[row];
    // The three arrays are set aside because the memset would zero their pointers and lose the
    // memory. They are put back afterwards and cleared, so the row starts with no entries.
    vyr_vector_t<vyr_location_sequence_s> sequences = state->location_sequences;
    vyr_vector_t<vyr_path_set_s> sets = state->path_sets;
    vyr_vector_t<vyr_path_slot_s> slots = state->path_slots;
    memset((void*)state, 0, sizeof(*state));
    state->location_sequences = sequences;
    state->path_sets = sets;
    state->path_slots = slots;
    state->location_sequences.clear();
    state->path_sets.clear();
    state->path_slots.clear();
    return row;
}

static uint32_t vyr__take_ribbon_emitter_row(vyr_stage_s* stage) {
    const uint32_t row = vyr__take_stage_row(&stage->free_ribbon_emitters, &stage->ribbon_emitter_states, stage->info.max_ribbon_emitters);
    if (row == VYR_NONE) return VYR_NONE;
    vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
    // A reused row's ribbon lists are given back; its location steps keep their memory.
    state->ribbon_lists[0].free();
    // Both lists are freed before the memset, which would otherwise overwrite the only pointers to
    // their memory. On a new, zeroed row there is nothing to free.
    state->ribbon_lists[1].free();
    vyr_vector_t<vyr_location_angle_step_s> steps = state->location_angle_steps;
    memset((void*)state, 0, sizeof(*state));
    state->location_angle_steps = steps;
    state->location_angle_steps.clear();
    return row;
}

// A GPU row for a ribbon emitter: a free one, else a new one; zeroed.
static uint32_t vyr__take_ribbon_row(vyr_stage_s* stage) {
    vyr_ribbon_emitter_row_s empty;
    memset((void*)&empty, 0, sizeof(empty));
    // Entries that name a row out of range are dropped and the next one is tried, so a bad entry
    // does not fail the call. No maximum is checked here; the ribbon emitters themselves are
    // limited in vyr__take_ribbon_emitter_row.
    while (stage->free_ribbon_rows.size) {
        const uint32_t row = stage->free_ribbon_rows.data[--stage->free_ribbon_rows.size];
        if (row < stage->ribbon_emitter_rows.size) {
            stage->ribbon_emitter_rows.data[row] = empty;
            return row;
        }
    }
    stage->ribbon_emitter_rows.push_back(empty);
    return stage->ribbon_emitter_rows.size - 1;
}

// Fills one particle-emitter row from its descriptor and notes it as a spawn source or a link. It
// resolves no link itself, because the source may be a later child that has no row yet.
static void vyr__build_particle_emitter(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* child, uint32_t row, uint32_t emitter_index,
                                        vyr_vector_t<vyr_emitter_link_s>* sources, vyr_vector_t<vyr_emitter_link_s>* links) {
    vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[row];
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);

    state->particle_bank = VYR_NONE;
    state->effect_slot = slot;
    // The whole block is copied first and the stage's own values are set over it; in the other
    // order the copy would undo them. Later changes to these flags touch only this row, not the
    // descriptor.
    state->common = child->common;
    vyr__set_state_gpu_group(&state->common, VYR_NONE);
    vyr__set_state_image_frame_rate(&state->common, vyr__state_frame_rate(child, shared));
    vyr__set_state_ribbon_source_key(&state->common, 0);
    state->descriptor = child;
    state->library = child->library;
    state->emitter_index = emitter_index;
    state->spawn_location_list = VYR_NONE;
    state->ribbon_source = VYR_NONE;
    state->state_flags = child->cached_state_flags | VYR_EMITTER_STATE_TELEPORT;
    if (child->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA) state->state_flags |= VYR_EMITTER_STATE_FACE_CAMERA;

    state->particle_bank = vyr__take_particle_bank(stage, child->path_hash);
    // Looked up again because the call above was given the whole stage, so the code does not
    // depend on the old pointer still being good.
    state = &stage->particle_emitter_states.data[row];

    // Edge traversal and path trajectories force relative position. This is settled before the GPU
    // group test, which is handed this state, and before the links are resolved, which read the
    // flag.
    if ((state->state_flags & vyr_state_edge_traversal) || (state->common.control_profile & vyr_profile_path_trajectory)) {
        state->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    }
    if (vyr__emitter_can_take_gpu_group(stage, effect, state)) vyr__set_state_gpu_group(&state->common, vyr__take_gpu_group(stage, row));

    // A source is never also a link, even if it has a paired hash. Its list is taken now, so that
    // the second pass finds it ready to share with the emitters that spawn from it.
    if (state->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) {
        sources->push_back({child->path_hash, row, VYR_ROW_PARTICLE});
        state->spawn_location_list = vyr__take_spawn_location_list(stage, child->path_hash);
    } else if (shared && shared->paired_emitter_hash && vyr__emits_from_another_emitter(shared->emission_type)) {
        links->push_back({shared->paired_emitter_hash, row, VYR_ROW_PARTICLE});
    }
}

// Fills one ribbon-emitter row, its GPU row and its bucket entry. Unlike particle rows, ribbon
// rows are not put in the effect's emitter lists: they are found through the buckets and matched
// by effect_slot.
static void vyr__build_ribbon_emitter(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* child, uint32_t row, uint32_t emitter_index,
                                      vyr_vector_t<vyr_emitter_link_s>* sources, vyr_vector_t<vyr_emitter_link_s>* links) {
    vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
    const vyr_ribbon_emitter_properties_s* properties = vyr__get_ribbon_emitter_properties(child);
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);

    // Without properties the segment count is 0, and so is the path segment count derived from it
    // below.
    state->segment_count = properties ? properties->ribbon_segment_count : 0;
    // Counted here for ribbon emitters; for particle emitters the loop in
    // vyr__build_stage_effect_emitters does it.
    effect->active_emitters++;
    state->common = child->common;
    vyr__set_state_image_frame_rate(&state->common, vyr__state_frame_rate(child, shared));
    const uint32_t gpu_row = vyr__take_ribbon_row(stage);
    vyr__set_state_emitter_row(&state->common, gpu_row);
    // The pointer is taken only after the row, since taking a row may grow and move the array.
    vyr_ribbon_emitter_row_s* gpu = &stage->ribbon_emitter_rows.data[gpu_row];
    gpu->compute_node_start = child->compute_node_start;
    gpu->morph_segment_start = VYR_NONE;
    if (properties) {
        gpu->shader_type = properties->ribbon_shader_type;
        gpu->fixed_angle_normal[0] = properties->ribbon_fixed_angle_normal_x;
        gpu->fixed_angle_normal[1] = properties->ribbon_fixed_angle_normal_y;
        gpu->fixed_angle_normal[2] = properties->ribbon_fixed_angle_normal_z;
    }
    state->ribbon_flags = child->ribbon_flags;
    state->index_in_effect = emitter_index;
    state->effect_slot = slot;
    state->descriptor = child;
    state->library = child->library;
    state->state_flags = (child->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA) ? VYR_EMITTER_STATE_FACE_CAMERA : 0u;
    state->samples_per_segment = vyr__get_ribbon_samples_per_segment(vyr__get_library_graph_list(child->library, child->common.graph_list));
    // With 20 segments and 4 samples per segment this gives 80. It needs both values above to be
    // set first.
    state->path_segment_count = state->segment_count * state->samples_per_segment;

    // The bucket depends on the effect's sort key, which is 0 for an effect just added.
    // vyr_SetEffectSortKey later takes the row out and attaches it again under the new key.
    vyr_ribbon_bucket_s* bucket = vyr__attach_ribbon_emitter_to_bucket(stage, state, properties, effect->sort_key);
    bucket->emitter_lists[stage->active_list & 1].push_back(row);

    if (state->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) {
        // A ribbon source gets no spawn-location list; emitters that spawn on it are given its row
        // instead.
        sources->push_back({child->path_hash, row, VYR_ROW_RIBBON});
    } else if (shared && shared->paired_emitter_hash && shared->emission_type == vyr_emission_other_emitter) {
        links->push_back({shared->paired_emitter_hash, row, VYR_ROW_RIBBON});
    }
}

// Each particle emitter that spawns from another emitter of the effect takes its source's
// spawn-location list, or the ribbon emitter it spawns on. A link without a source stays unresolved.
// What a ribbon emitter would take from its source is not settled, so ribbon links resolve to nothing.
static void vyr__resolve_emitter_links(vyr_stage_s* stage, uint32_t slot, const vyr_vector_t<vyr_emitter_link_s>* sources,
                                       const vyr_vector_t<vyr_emitter_link_s>* links) {
    // Runs after all rows are built, so a child can link to a source that stands after it in the
    // descriptor.
    const vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    for (const vyr_emitter_link_s& link : *links) {
        if (link.kind != VYR_ROW_PARTICLE) continue;
        const vyr_emitter_link_s* source = nullptr;
        for (const vyr_emitter_link_s& candidate : *sources) {
            // The first source with the hash wins if several share it.
            if (candidate.hash == link.hash) {
                source = &candidate;
                break;
            }
        }
        if (!source) continue;
        vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[link.row];
        if (source->kind == VYR_ROW_PARTICLE) {
            // The two emitters then name the same list, so what the source puts there is what the
            // linked emitter reads.
            state->spawn_location_list = stage->particle_emitter_states.data[source->row].spawn_location_list;
            continue;
        }
        const vyr_ribbon_emitter_state_s* ribbon = &stage->ribbon_emitter_states.data[source->row];
        state->ribbon_source = source->row;
        // This is a copy of the ribbon's bucket key, so it must be written again whenever the
        // ribbon changes bucket, as vyr_SetEffectSortKey does.
        vyr__set_state_ribbon_source_key(&state->common, ribbon->bucket_key);
        // The flag needs both ends to be relative and the effect to have no user spawn locations;
        // if one condition fails, the ribbon link still stands without it.
        if ((state->common.state_flags & VYR_STATE_RELATIVE_POSITION) && (ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION) &&
            !(vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS)) {
            state->state_flags |= VYR_EMITTER_STATE_RELATIVE_RIBBON;
        }
    }
}

void vyr__build_stage_effect_emitters(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* descriptor) {
    vyr_vector_t<vyr_emitter_link_s> sources, links;
    memset((void*)&sources, 0, sizeof(sources));
    memset((void*)&links, 0, sizeof(links));
    // One running number for both kinds, given only to children that run. A particle emitter, a
    // hidden child and a ribbon emitter get 0, none and 1.
    uint32_t emitter_index = 0;
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (!vyr__emitter_runs(child)) continue;
        if (child->type == vyr_type_emitter) {
            const uint32_t row = vyr__take_particle_emitter_row(stage);
            // Leaves the loop rather than the function, so the emitters built so far still have
            // their links resolved and the two lists are freed.
            if (row == VYR_NONE) break;
            vyr_effect_state_s* effect = &stage->effect_states.data[slot];
            effect->emitters[stage->active_list & 1].push_back(row);
            effect->active_emitters++;
            vyr__build_particle_emitter(stage, slot, child, row, emitter_index++, &sources, &links);
        } else if (child->type == vyr_type_ribbon_emitter) {
            const uint32_t row = vyr__take_ribbon_emitter_row(stage);
            if (row == VYR_NONE) break;
            vyr__build_ribbon_emitter(stage, slot, child, row, emitter_index++, &sources, &links);
        }
    }
    vyr__resolve_emitter_links(stage, slot, &sources, &links);
    vyr__effect_set_flags(&stage->effect_states.data[slot], VYR_EFFECT_TELEPORT);
    // The lists are freed by hand, so a return added above this point would have to free them too.
    sources.free();
    links.free();
}
