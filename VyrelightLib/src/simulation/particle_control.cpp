// The particle control job and the cutting of particle banks into its work entries.
//
// [SECTION] Cutting banks into entries
// [SECTION] Phases of the job
// [SECTION] The job

#include <string.h>

#include "vyrelight.h"
#include "simulation/instance_output.h"
#include "simulation/particle_ageing.h"
#include "simulation/particle_control.h"
#include "simulation/position_update.h"
#include "spawn/spawn_frame.h"
#include "spawn/spawn_step.h"

namespace {
// Both bits must be set, so callers mask the flags and compare the result with this value; a plain
// non-zero test would also pass with only one of the two.
constexpr uint32_t kCapturing = VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON;

// The emitter's bank, or null when the emitter has none.
vyr_soa_buffer_s* emitter_bank(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    // The bank index must be valid in both the bank array and the particle array, so a bank
    // without a matching particle array counts as no bank.
    if (emitter->particle_bank >= stage->particle_banks.size || emitter->particle_bank >= stage->particle_arrays.size) return nullptr;
    return &stage->particle_banks.data[emitter->particle_bank];
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Cutting banks into entries
// ------------------------------------------------------------------------------------------------

uint32_t vyr__control_block_size(const vyr_stage_s* stage) {
    // Rounds down to a multiple of four with a floor of one group: 10 gives 8, and 3 would give 0,
    // which becomes 4.
    const uint32_t size = stage->control_block_size & ~3u;
    return size < 4 ? 4u : size;
}

// Prepares the cutter for a bank; vyr__next_control_block then yields one block per call. Offsets
// count lanes from the start of the aligned group holding the ring start, so the first live
// particle sits at offset ring_misalignment, not at 0.
void vyr__begin_control_blocks(vyr_control_block_cutter_s* cutter, uint32_t particles, uint32_t ring_misalignment, uint32_t block_size) {
    cutter->remaining = particles;
    cutter->offset = 0;
    cutter->instances = 0;
    // Whole groups of four lanes per block, or two jobs would share the lanes of one group.
    cutter->block = block_size < 4 ? 4 : (int64_t)(block_size & ~3u);
    cutter->misalignment = ring_misalignment & 3u;
    cutter->count = 0;
}

// Yields the next block, or false once no particles remain. The first block loses its leading
// lanes to the misalignment, and the shortfall is carried into the following blocks. With 10
// particles, misalignment 2 and block size 8, the first block spans offsets 0 to 8 with 6
// particles and leaves 10 + 2 - 8 = 4; the second spans 8 to 12 with instance offset 6.
bool vyr__next_control_block(vyr_control_block_cutter_s* cutter, vyr_control_block_s* block) {
    if (cutter->remaining <= 0) return false;
    const int64_t b = cutter->block;
    const int64_t remaining = cutter->remaining;
    const bool first = cutter->count == 0;
    const int64_t lane = first ? cutter->misalignment : 0;
    const int64_t end = cutter->offset + (b < remaining ? b : remaining);
    // A single first block holding every particle reaches its lane further than its end.
    const bool whole = first && b >= remaining;
    // With 6 particles, misalignment 3 and block size 8, the end is 6 but the last particle lies
    // at offset 8, so last_lane is 9 and the aligned end 12. Without the added lane the final
    // group would be left out. The aligned end may thus exceed the block size.
    const int64_t last_lane = whole ? end + lane : end;
    block->block_start = (uint32_t)cutter->offset;
    block->block_end = (uint32_t)end;
    block->block_end_aligned = (uint32_t)((last_lane + 3) & ~(int64_t)3);
    block->ring_misalignment = (uint32_t)lane;
    block->instance_offset = (uint32_t)cutter->instances;
    cutter->count++;
    cutter->offset += b;
    // Only b - lane particles fit in the first block, because its leading lanes lie before the
    // ring start. The next block's instances must follow these without a gap.
    cutter->instances += b - lane;
    // A whole first block has taken everything, so the remainder is forced below zero (lane is at
    // most 3, b at least 4) and the next call stops. Otherwise the lanes lost to misalignment are
    // added back.
    cutter->remaining = whole ? lane - b : remaining + lane - b;
    return true;
}

// Cuts a bank in one go and returns the number of blocks. A null blocks pointer only counts;
// otherwise the array must have room for every block.
uint32_t vyr__cut_control_blocks(uint32_t particles, uint32_t ring_misalignment, uint32_t block_size, vyr_control_block_s* blocks) {
    vyr_control_block_cutter_s cutter;
    vyr__begin_control_blocks(&cutter, particles, ring_misalignment, block_size);
    vyr_control_block_s block;
    while (vyr__next_control_block(&cutter, &block)) {
        // The cutter has already counted this block, hence the index one below its count.
        if (blocks) blocks[cutter.count - 1] = block;
    }
    return cutter.count;
}

// The lane within its group of four at which the ring starts, 0 to 3. The start index is first
// wrapped by the capacity, so start 13 in a bank of 8 is row 5 and gives 1. An absent or
// zero-capacity bank gives 0, which also avoids a modulo by zero.
uint32_t vyr__bank_ring_misalignment(const vyr_soa_buffer_s* bank) {
    if (!bank || bank->capacity == 0) return 0;
    return (bank->start_index % bank->capacity) & 3u;
}

// Counts with the same cutter and inputs as vyr__append_control_entries, so both agree as long as
// the bank and the block size do not change in between. The const cast only serves the lookup;
// nothing is written.
uint32_t vyr__control_block_count(const vyr_stage_s* stage, uint32_t e) {
    if (e >= stage->particle_emitter_states.size) return 0;
    const vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[e];
    const vyr_soa_buffer_s* bank = emitter_bank((vyr_stage_s*)stage, emitter);
    if (!bank) return 0;
    return vyr__cut_control_blocks(bank->size, vyr__bank_ring_misalignment(bank), vyr__control_block_size(stage), nullptr);
}

// Makes room for the blocks of every listed control emitter on top of the entries already there,
// so the appends that follow need not grow the array. The sum is kept in 64 bits, and a total that
// does not fit 32 bits reserves nothing.
void vyr__reserve_control_blocks(vyr_stage_s* stage) {
    uint64_t needed = stage->control_work_entries.size;
    for (uint32_t i = 0; i < stage->control_emitters.size; i++) needed += vyr__control_block_count(stage, stage->control_emitters.data[i]);
    if (needed > stage->control_work_entries.capacity && needed <= 0xFFFFFFFFull) {
        stage->control_work_entries.alignment = 16;
        stage->control_work_entries.reserve((uint32_t)needed);
    }
}

// Appends one work entry per block of the emitter's bank and returns how many. Only values known
// before the job are filled in here; layer, instance range, path and similar fields stay zero
// until vyr__prepare_control_entry derives them when the job runs.
uint32_t vyr__append_control_entries(vyr_stage_s* stage, uint32_t e) {
    if (e >= stage->particle_emitter_states.size) return 0;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[e];
    vyr_soa_buffer_s* bank = emitter_bank(stage, emitter);
    if (!bank) return 0;

    // A spawn source's list follows its bank row for row, also when the bank has emptied.
    if ((emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) && emitter->spawn_location_list < stage->spawn_location_lists.size) {
        vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[emitter->spawn_location_list];
        list->size = bank->size;
        list->start_index = bank->start_index;
    }
    // This exit has to come after the list update above, or an emptied bank would leave its
    // spawn-location list with the old size.
    if (bank->size == 0) return 0;

    vyr_library_s* library = emitter->library;
    vyr_particle_emitter_properties_s* properties = vyr__library_record(library, &vyr_library_s::particle_emitter_properties, emitter->common.emitter_properties);
    vyr_shared_emitter_properties_s* shared = vyr__library_record(library, &vyr_library_s::shared_properties, emitter->common.shared_properties);
    const uint32_t layer = shared ? shared->layer & (VYR_STAGE_LAYERS - 1) : 0u;
    // While capturing, instances go to a buffer chosen by the parity bit and the layer; otherwise
    // all layers share the first stage buffer.
    vyr_buffer_t* target = (vyr__stage_flags(stage) & kCapturing) == kCapturing ? &stage->capture_instances[stage->buffer_parity & 1][layer] : &stage->instances[0];
    const vyr_effect_state_s* effect = emitter->effect_slot < stage->effect_states.size ? &stage->effect_states.data[emitter->effect_slot] : nullptr;

    vyr_control_block_cutter_s cutter;
    vyr__begin_control_blocks(&cutter, bank->size, vyr__bank_ring_misalignment(bank), vyr__control_block_size(stage));
    vyr_control_block_s block;
    while (vyr__next_control_block(&cutter, &block)) {
        vyr_control_work_entry_s zero;
        memset((void*)&zero, 0, sizeof(zero));
        // The pointer is used only until the next push_back, which may move the array if it has to
        // grow.
        vyr_control_work_entry_s* entry = &stage->control_work_entries.push_back(zero);
        entry->block_start = block.block_start;
        entry->block_end = block.block_end;
        entry->block_end_aligned = block.block_end_aligned;
        entry->ring_misalignment = block.ring_misalignment;
        entry->instance_offset = block.instance_offset;
        entry->emitter_index = e;
        entry->stage = stage;
        entry->properties = properties;
        entry->shared_properties = shared;
        entry->instance_target = target;
        // Without a valid effect slot these globals stay zero; vyr__prepare_control_entry rejects
        // such an emitter, so its control passes do not run.
        if (effect) {
            entry->global_stretch = effect->stretch;
            entry->global_intensity = effect->global_values[vyr_global_value_intensity];
            entry->global_noise = effect->noise;
        }
    }
    return cutter.count;
}

// Narrows an entry's block to the offsets that hold live particles, dropping lanes before the ring
// start and padding past the last row. For 10 particles with misalignment 2 in blocks of 8, the
// entries give 2 to 8 and 8 to 12, matching the cutter's instance offsets 0 and 6.
void vyr__control_entry_offsets(const vyr_control_work_entry_s* entry, const vyr_soa_buffer_s* bank, uint32_t* first, uint32_t* end,
                                uint32_t* misalignment) {
    const uint32_t m = vyr__bank_ring_misalignment(bank);
    const uint32_t begin = entry->block_start > m ? entry->block_start : m;
    const uint64_t last = (uint64_t)bank->size + m;
    uint32_t stop = (uint64_t)entry->block_end_aligned < last ? entry->block_end_aligned : (uint32_t)last;
    // A block lying wholly past the live rows becomes an empty range; otherwise end minus first
    // would wrap around to a huge unsigned count.
    if (stop < begin) stop = begin;
    *first = begin;
    *end = stop;
    *misalignment = m;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Phases of the job
// ------------------------------------------------------------------------------------------------

// Recording with captured indexes: a looping particle that starts a new life gets a new uid (unless
// the emitter wraps a single sprite), and outside warm-up every particle of the entry leaves a
// capture record {uid, frame of its age, properties slot} at its instance's place.
static void vyr__write_capture_records(vyr_control_work_entry_s* entry, const vyr_instance_pass_s* pass, bool warming_up) {
    vyr_stage_s* stage = entry->stage;
    const vyr_particle_emitter_state_s* emitter = pass->emitter;
    const vyr_soa_buffer_s* bank = pass->bank;
    vyr_particle_soa_s* particles = pass->particles;
    const bool renew = !(emitter->state_flags & vyr_state_wrap_single);
    const bool ordered = (pass->switches & VYR_PASS_ORDERED) != 0;
    vyr_vector_t<vyr_capture_uid_s>* records = &stage->capture_uids[stage->buffer_parity & 1][entry->layer & (VYR_STAGE_LAYERS - 1)];
    const double frame_ms = stage->frame_delta_ms;
    for (uint32_t at = pass->first_offset; at < pass->end_offset; at++) {
        // Offsets count from the aligned group, so the misalignment is taken off before adding the
        // ring start; the modulo carries the walk over the end of the bank.
        const uint32_t row = (uint32_t)(((uint64_t)bank->start_index + (at - pass->misalignment)) % bank->capacity);
        const uint32_t lives = particles->flags[row] & 0xFFu;
        const float age = particles->age[row];
        // An age of exactly 0 with a non-zero life count marks a restarted life; a first life
        // keeps its uid. This comes before the warm-up check because uids must change during
        // warm-up too.
        if (renew && age == 0.0f && lives != 0) particles->uid[row] = vyr__hash_mix32(particles->uid[row] ^ lives);
        if (warming_up) continue;
        // Ordered effects place instances by depth index within the layer, others by their
        // position in the block. The record must land at the same index as the instance it
        // describes.
        const uint32_t index = ordered ? entry->layer_base + particles->depth_index[row] : entry->first_instance + (at - pass->first_offset);
        if (index >= records->capacity || !records->data) continue;
        // The added 0.1 keeps an age just short of a frame boundary from truncating to the frame
        // before: with 16 ms frames, 31.95 gives 32.05 / 16, so frame 2 instead of 1.
        double frame = frame_ms > 0.0 ? ((double)age + 0.1) / frame_ms : 0.0;
        // NaN becomes 0 and the rest is clamped to the 32-bit range, since converting an
        // out-of-range double to uint32_t is undefined in C++.
        frame = frame == frame ? (frame < 0.0 ? 0.0 : (frame > 4294967295.0 ? 4294967295.0 : frame)) : 0.0;
        records->data[index] = {particles->uid[row], (uint32_t)frame, emitter->common.emitter_properties};
    }
}

// A line with edge traversal: particles beyond its ends die (kill), or those past its far end start
// over from its near end with no link to their previous instance (loop).
static void vyr__line_edge_traversal(vyr_control_work_entry_s* entry, const vyr_instance_pass_s* pass) {
    const uint32_t profile = pass->emitter->common.control_profile;
    if (!(profile & (vyr_profile_line_still | vyr_profile_line_moving))) return;
    const uint32_t kill = vyr_profile_edge_traversal | vyr_profile_edge_kill;
    const uint32_t loop = vyr_profile_edge_traversal | vyr_profile_edge_loop;
    // Each mode needs the traversal bit as well as its own bit. If both modes are set, kill wins
    // in the loop below.
    const bool kills = (profile & kill) == kill;
    const bool loops = (profile & loop) == loop;
    if (!kills && !loops) return;
    const vyr_soa_buffer_s* bank = pass->bank;
    vyr_particle_soa_s* particles = pass->particles;
    const __m128 length = _mm_set1_ps(pass->emitter->emitter_size[1]);
    const __m128 zero = _mm_setzero_ps();
    vyr_ring_walk_s walk = vyr__begin_ring_walk(bank, entry->block_start);
    // Works on whole groups of four, so padding lanes at either end of the block are processed
    // along with the live ones. The aligned loads and stores need row to fall on a group boundary.
    for (uint32_t offset = entry->block_start; offset < entry->block_end_aligned; offset += 4, vyr__advance_ring_walk(&walk)) {
        const uint32_t row = vyr__ring_walk_row(walk);
        __m128 y = _mm_load_ps(particles->position_y + row);
        __m128i flags = _mm_load_si128((const __m128i*)(particles->flags + row));
        const __m128 beyond = _mm_cmpgt_ps(y, length);
        if (kills) {
            const __m128 outside = _mm_or_ps(_mm_cmplt_ps(y, zero), beyond);
            flags = _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(outside), _mm_set1_epi32(VYR_PARTICLE_DEAD)));
        } else {
            // The mask turns the length into 0 for lanes still on the line, so with length 10 a y
            // of 10.5 becomes 0.5 and 4 stays 4. Only one length is taken off, which keeps the
            // overshoot; positions below zero are left alone in this mode.
            y = _mm_sub_ps(y, _mm_and_ps(beyond, length));
            flags = _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(beyond), _mm_set1_epi32(VYR_PARTICLE_NO_PREVIOUS)));
            _mm_store_ps(particles->position_y + row, y);
        }
        _mm_store_si128((__m128i*)(particles->flags + row), flags);
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The job
// ------------------------------------------------------------------------------------------------

bool vyr__prepare_control_entry(vyr_control_work_entry_s* entry) {
    // Fills in the entry's derived fields from the current stage, effect and library state.
    // Returns false when there is nothing to control: a missing emitter, bank or effect, an empty
    // bank, no instances, or a bank too small for one group of four.
    vyr_stage_s* stage = entry->stage;
    if (!stage || entry->emitter_index >= stage->particle_emitter_states.size) return false;
    vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[entry->emitter_index];
    vyr_soa_buffer_s* bank = emitter_bank(stage, emitter);
    if (!bank || emitter->effect_slot >= stage->effect_states.size) return false;
    vyr_effect_state_s* effect = &stage->effect_states.data[emitter->effect_slot];
    vyr_library_s* library = emitter->library;

    const uint32_t layer = entry->shared_properties ? entry->shared_properties->layer & (VYR_STAGE_LAYERS - 1) : 0u;
    entry->graph_list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    entry->layer = layer;
    entry->layer_base = effect->layer_ranges[VYR_LAYER_RANGE_FIRST + layer] + stage->layer_starts[layer];
    // Sums the block's place in the emitter, the emitter's place in the layer and the layer's
    // base. With offsets 6, 100 and 1000, a block of 4 particles covers instances 1106 up to, but
    // not including, 1110.
    entry->first_instance = entry->instance_offset + emitter->instance_offset + entry->layer_base;
    uint32_t first, end, misalignment;
    vyr__control_entry_offsets(entry, bank, &first, &end, &misalignment);
    entry->end_instance = entry->first_instance + (end - first);
    entry->overall_scale = effect->overall_scale;
    entry->depth_list = vyr__effect_ordering_list(effect, layer);
    entry->path = (library && emitter->common.path != VYR_NONE) ? vyr__get_library_path(library, emitter->common.path) : nullptr;
    entry->path_node_count = entry->path ? (float)entry->path->path_node_count : 0.0f;
    const uint32_t type = entry->shared_properties ? entry->shared_properties->emission_type : 0u;
    entry->life_based_on_path = entry->path && type == vyr_emission_path && (emitter->common.property_flags & VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING);
    return bank->size != 0 && emitter->instance_count != 0 && bank->capacity >= 4;
}

// The control passes of one block, in order; true when the block aged with them.
static bool vyr__control_block_passes(vyr_control_work_entry_s* entry) {
    // Derived fields.
    if (!vyr__prepare_control_entry(entry)) return false;
    vyr_stage_s* stage = entry->stage;

    alignas(16) vyr_position_policy_context context;
    // Zeroed in full so that fields the setup leaves untouched for this emitter hold zero instead
    // of stack contents.
    memset((void*)&context, 0, sizeof(context));
    alignas(16) vyr_instance_pass_s pass;
    vyr__setup_instance_pass(entry, &pass);
    const uint32_t flags = vyr__stage_flags(stage);

    // Capture records.
    if ((flags & kCapturing) == kCapturing) vyr__write_capture_records(entry, &pass, (flags & VYR_STAGE_WARMING_UP) != 0);

    // A spawn source's previous positions, before the particles move.
    vyr__store_spawn_source_positions(&pass, true);

    // Position update, and for a fresh emitter the output with it in one loop.
    const uint32_t variant = vyr__setup_position_update(entry, context);
    bool aged = false;
    // When the combined loop handles the block, the separate update, edge traversal and output
    // below must not run as well, or the particles would move twice. When it declines, they run
    // one after another and ageing is left to the caller.
    if (!(flags & VYR_STAGE_NO_OUTPUT) && vyr__move_and_write_instances(&pass, variant, context, &aged)) return aged;
    vyr__run_position_update(variant, entry, context);

    // Line edge traversal.
    vyr__line_edge_traversal(entry, &pass);

    // Output, or on a tick without output the list and the image frames only.
    if (!(flags & VYR_STAGE_NO_OUTPUT)) {
        vyr__write_instances(&pass);
    } else {
        vyr__store_spawn_source_positions(&pass, false);
        vyr__advance_image_frames(&pass);
    }
    return false;
}

// Job entry point: runs the control passes of one block, then ages it if the entry asks for that.
// Ageing comes last so that it sees particles marked dead by the edge traversal in the same tick.
void vyr__control_particles(vyr_work_queue_s*, void* data) {
    vyr_control_work_entry_s* entry = (vyr_control_work_entry_s*)data;
    const bool aged = vyr__control_block_passes(entry);
    // Ageing, on the rows the passes just streamed.
    if (entry->ages && !aged) vyr__age_control_block(entry);
}
