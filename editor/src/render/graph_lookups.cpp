// The per-frame-in-flight GPU copies of the particle library's graph-lookup table.
#include "render/graph_lookups.h"

#include <stdio.h>
#include <string.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr uint32_t kNoLookupIndex = 0xFFFFFFFFu;

// Whether the slot holds the table as it is now: the same generation as last compared, or the same
// bytes (then that generation is noted).
static bool slot_holds(vyr_graph_lookup_buffers_s* buffers, uint32_t slot, const uint8_t* table, uint32_t bytes) {
    const std::vector<uint8_t>& sent = buffers->sent[slot];
    const uint64_t generation = vyr_GetGPUGraphLookupsGeneration();
    if (sent.size() != bytes) return false;
    if (generation != 0 && buffers->sent_generation[slot] == generation) return true;
    if (memcmp(sent.data(), table, bytes) != 0) return false;
    buffers->sent_generation[slot] = generation;
    return true;
}

// A device-local storage buffer of `bytes` with its storage index into the slot; false when not made.
static bool make_slot(vesk_device_t* device, vyr_graph_lookup_buffers_s* buffers, uint32_t slot, uint64_t bytes) {
    vesk_buffer_info_t info;
    buffers->buffers[slot] = vesk_CreateBuffer(device, bytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    if (!buffers->buffers[slot]) return false;
    buffers->indexes[slot] = vesk_AcquireStorageBufferIndex(device, buffers->buffers[slot]);
    return buffers->indexes[slot] != kNoLookupIndex;
}

// Frees the slot's copy and gives its index back once the slot's frame comes round again.
static void free_slot(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers, uint32_t slot) {
    if (!buffers->buffers[slot]) return; // a zeroed record holds no index
    if (buffers->indexes[slot] != kNoLookupIndex) vesk_ReleaseStorageBufferIndexDeferred(context, buffers->indexes[slot]);
    vesk_FreeBuffer(buffers->buffers[slot]);
    buffers->buffers[slot] = nullptr;
    buffers->indexes[slot] = kNoLookupIndex;
}

bool vesk_vyr_CreateGlobalBuffers(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers) {
    *buffers = {};
    for (uint32_t& index : buffers->indexes) index = kNoLookupIndex;
    vesk_device_t* device = context ? vesk_GetContextDevice(context) : nullptr;
    if (!device) return false;
    for (uint32_t slot = 0; slot < kGraphLookupSlots; slot++) {
        buffers->dirty[slot] = 1;
        if (!make_slot(device, buffers, slot, kGraphLookupInitialBytes)) {
            printf("The graph lookup buffers could not be made; ribbons and GPU particles read no graph.\n");
            vesk_vyr_FreeGlobalBuffers(context, buffers);
            return false;
        }
    }
    return true;
}

void vesk_vyr_FreeGlobalBuffers(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers) {
    for (uint32_t slot = 0; slot < kGraphLookupSlots; slot++) free_slot(context, buffers, slot);
    *buffers = {};
    for (uint32_t& index : buffers->indexes) index = kNoLookupIndex;
}

void vesk_vyr_MarkGraphDataChanged(vyr_graph_lookup_buffers_s* buffers) {
    for (uint8_t& flag : buffers->dirty) flag = 1;
}

uint32_t vesk_vyr_PrepareGraphData(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers) {
    const uint32_t slot = vesk_CurrentFIF(context) % kGraphLookupSlots;
    if (!buffers->buffers[slot]) return kNoLookupIndex;
    const uint32_t bytes = vyr_GetGPUGraphLookupsBufferSizeInBytes();
    const uint8_t* table = (const uint8_t*)vyr_GetGPUGraphLookupsBuffer();
    if (bytes == 0 || !table) return buffers->indexes[slot];
    if (!buffers->dirty[slot] && slot_holds(buffers, slot, table, bytes)) return buffers->indexes[slot];
    vesk_device_t* device = vesk_GetContextDevice(context);
    if (vesk_GetBufferSize(buffers->buffers[slot]) < bytes) {
        // The other frame in flight never reads this slot's copy; this slot's last frame has finished,
        // but its index may still be named by commands the context has not retired: released deferred.
        free_slot(context, buffers, slot);
        if (!make_slot(device, buffers, slot, (uint64_t)bytes + bytes / 2)) {
            free_slot(context, buffers, slot);
            return kNoLookupIndex;
        }
    }
    vesk_buffer_t* staging = vesk_CreateTransferStagingBuffer(device, bytes, table);
    if (!staging) return buffers->indexes[slot];
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, staging, buffers->buffers[slot], bytes);
    const bool sent = vesk_imm_EndCommandBuffer(queue);
    vesk_FreeBufferNow(staging);
    if (sent) {
        buffers->dirty[slot] = 0;
        buffers->sent[slot].assign(table, table + bytes);
        buffers->sent_generation[slot] = vyr_GetGPUGraphLookupsGeneration();
    }
    return buffers->indexes[slot];
}

uint32_t vesk_vyr_GraphLookupIndex(const vyr_graph_lookup_buffers_s* buffers, uint32_t slot) {
    if (!buffers || slot >= kGraphLookupSlots) return kNoLookupIndex;
    return buffers->indexes[slot];
}

} // namespace vyr_editor
