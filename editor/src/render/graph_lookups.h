// The GPU copies of the particle library's graph-lookup table (one 48-byte row per two-node graph of
// every emitter), one per frame in flight: the ribbon compute and the GPU particles read the current
// frame's copy through its storage index. A slot's copy is sent again, before its frame is recorded,
// when the table changed since it was last sent.
#pragma once

#include <stdint.h>

#include <vector>

#include "vesk/vesk.h"

namespace vyr_editor {

constexpr uint32_t kGraphLookupSlots = 2;            // one copy per frame in flight
constexpr uint64_t kGraphLookupInitialBytes = 48000; // what each copy starts with (1,000 rows)

// The copies, their storage indexes, and what each slot last received.
struct vyr_graph_lookup_buffers_s {
    vesk_buffer_t* buffers[kGraphLookupSlots];
    uint32_t indexes[kGraphLookupSlots];  // 0xFFFFFFFF while a slot has no buffer
    uint8_t dirty[kGraphLookupSlots];     // 1: send the table to the slot whatever it holds
    // A copy of the table each slot holds, compared with the table only when the table's generation
    // (vyr_GetGPUGraphLookupsGeneration) is not the one last compared: a frame with nothing rebuilt
    // or rewritten compares nothing, however large the library.
    std::vector<uint8_t> sent[kGraphLookupSlots];
    uint64_t sent_generation[kGraphLookupSlots];
};

// Makes the two device-local copies (48,000 bytes each) and their storage indexes, both marked to be
// sent; false (the record left empty) when they cannot be made.
bool vesk_vyr_CreateGlobalBuffers(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers);
// Frees both copies and gives their indexes back once no frame in flight can read them.
void vesk_vyr_FreeGlobalBuffers(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers);
// Marks both copies to be sent again (after a graph edit the GPU reads).
void vesk_vyr_MarkGraphDataChanged(vyr_graph_lookup_buffers_s* buffers);
// Before the current frame is recorded: sends the table to the current slot's copy when it is
// marked or the table changed, growing the copy first (the old one and its index released once
// no frame in flight reads them). Returns the slot's storage index (0xFFFFFFFF when it has none).
uint32_t vesk_vyr_PrepareGraphData(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers);
// The storage index of `slot`'s copy; 0xFFFFFFFF for no record or no copy.
uint32_t vesk_vyr_GraphLookupIndex(const vyr_graph_lookup_buffers_s* buffers, uint32_t slot);

} // namespace vyr_editor
