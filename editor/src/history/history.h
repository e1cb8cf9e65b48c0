// The revision history of the editor: one record per descriptor of the open library with its undo
// history and base snapshot, and the record of one change. The change-processing subsystem fills
// them; the editor state holds them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

// One recorded change of an effect: what changed, the state before and after.
struct vyr_effect_change_t {
    uint64_t descriptor_key = 0;
    uint32_t change_type = 0;
    uint32_t graph_index = 0;
    float value_before = 0.0f;
    float value_after = 0.0f;
    float weight = 1.0f; // the one field that is not zero by default
    vyr_str_t<128> description;
};

// The editor's record of one descriptor: its revision history and the base snapshot it starts from.
struct EmitterData {
    vyr_effect_descriptor_s* descriptor;
    uint64_t user_data_key;
    vyr_vector_t<vyr_effect_change_t> revisions; // undo history, oldest first
    uint32_t revision_index;                     // the revision shown
    vyr_stream_s base_snapshot;                  // the descriptor's saved state at the first revision
    vyr_vector_t<vyr_vec3_t> path_undo;          // undo slots of the descriptor's path
};

} // namespace vyr_editor
