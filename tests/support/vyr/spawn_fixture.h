// A stage with one effect of particle emitters, and spawn work entries built by hand the way the
// per-effect spawn step leaves them: the new rows reserved at the end of the emitter's bank, the
// entry's seeds, counters and pointers filled. Emitter settings are changed on the emitter's state
// (its copy of the descriptor's flags) and on the library's records and graphs it points at.
#pragma once

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"
#include "support/vyr/spawn_entry.h"

#include "spawn/emission_shapes.h"
#include "vyrelight.h"
#include "spawn/spawn_micro_update.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_effects.h"

namespace test_kit {

class SpawnTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        stage->frame_delta_ms = 16.0;
        effect = AddRoot(vyr_type_effect, "Fx");
    }
    void TearDown() override {
        vyr_FreeStage(stage);
        vyrCurrentContext->stages.free();
        LibraryTest::TearDown();
    }

    // An enabled particle emitter of `type` under the effect.
    vyr_effect_descriptor_s* AddEmitter(uint32_t type) {
        vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, ("E" + std::to_string(effect->children.size)).c_str());
        emitter->common.state_flags |= VYR_STATE_ENABLED;
        vyr__get_shared_emitter_properties(emitter)->emission_type = type;
        return emitter;
    }

    // Adds the effect to the stage and readies its emitter states: identity rotations, every global value 1.
    void Start() {
        handle = vyr__add_effect_to_stage(stage, effect);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        vyr_effect_state_s* state = EffectState();
        for (float& value : state->global_values) value = 1.0f;
        state->overall_scale = 1.0f;
        for (uint32_t i = 0; i < state->emitters[stage->active_list].size; i++) {
            vyr_particle_emitter_state_s* emitter = Emitter(i);
            emitter->rotation = emitter->previous_rotation = {1.0f, 0.0f, 0.0f, 0.0f};
            for (float& size : emitter->emitter_size) size = 1.0f;
        }
    }

    vyr_effect_state_s* EffectState() { return &stage->effect_states.data[handle & 0xFFFF]; }
    uint32_t EmitterRow(uint32_t i) { return EffectState()->emitters[stage->active_list].data[i]; }
    vyr_particle_emitter_state_s* Emitter(uint32_t i) { return &stage->particle_emitter_states.data[EmitterRow(i)]; }
    vyr_soa_buffer_s* Bank(uint32_t i) { return &stage->particle_banks.data[Emitter(i)->particle_bank]; }
    vyr_particle_soa_s* Particles(uint32_t i) { return &stage->particle_arrays[Emitter(i)->particle_bank]; }
    vyr_particle_emitter_properties_s* Properties(uint32_t i) { return vyr__get_particle_emitter_properties(Emitter(i)->descriptor); }
    vyr_shared_emitter_properties_s* Shared(uint32_t i) { return vyr__get_shared_emitter_properties(Emitter(i)->descriptor); }

    vyr_graph_s* Graph(uint32_t i, uint32_t index) {
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, Emitter(i)->common.graph_list);
        return &list->graphs.data[index];
    }
    // A constant graph: one node of `value` (written past the preset's clamp, as a stored library may hold it).
    void SetGraph(uint32_t i, uint32_t index, float value) {
        vyr_graph_s* graph = Graph(i, index);
        vyr__truncate_graph_nodes(graph, 0);
        SetNode(vyr__add_graph_node_values(graph, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f, value);
    }
    // A straight two-node graph from p at 0 to q at 1 (a factor graph).
    void SetLine(uint32_t i, uint32_t index, float p, float q) {
        vyr_graph_s* graph = Graph(i, index);
        vyr__truncate_graph_nodes(graph, 0);
        SetNode(vyr__add_graph_node_values(graph, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f, p);
        SetNode(vyr__add_graph_node_values(graph, 1.0f, 0.0f, 0, 1.0f, 0.0f, 1.0f, 0.0f), 1.0f, q);
        graph->easing = vyr_easing_linear;
    }
    static void SetNode(vyr_attribute_node_s* node, float frame, float value) {
        ASSERT_NE(node, nullptr);
        node->frame = node->left_x = node->right_x = frame;
        node->value = node->left_y = node->right_y = value;
    }

    // The entry of emitter i spawning `count` particles this tick, its rows reserved at the bank's end.
    vyr_spawn_work_entry_s Entry(uint32_t i, uint32_t count) {
        vyr_particle_emitter_state_s* emitter = Emitter(i);
        vyr_soa_buffer_s* bank = Bank(i);
        const uint32_t start = bank->size;
        if (start + count + bank->trim_extra >= bank->capacity) vyr__grow_soa_arrays(bank, bank->capacity, start + count, true, false);
        bank->size = start + count;
        vyr_spawn_work_entry_s entry = SpawnEntry(stage, handle, EmitterRow(i), count);
        entry.effect_flags = EffectState()->effect_flags;
        entry.bank_start = start;
        entry.emitter_age = (float)emitter->age;
        entry.uid_counter = emitter->emitter_index * 0x9E3779B9u + emitter->spawn_counter;
        entry.sequence_start = emitter->spawn_counter;
        entry.gpu_capacity = VYR_NONE;
        emitter->spawn_counter += count;
        return entry;
    }

    // Bank row of particle j of an entry.
    uint32_t Row(const vyr_spawn_work_entry_s& entry, uint32_t j) { return vyr__spawn_row(vyr__spawn_bank(&entry), &entry, j); }
    vyr_vec3_t Position(const vyr_spawn_work_entry_s& entry, uint32_t j) {
        const uint32_t row = Row(entry, j);
        return {entry.particles->position_x[row], entry.particles->position_y[row], entry.particles->position_z[row]};
    }
    // Empties emitter i's bank so that the next entry starts at ring row `start`.
    void ResetBank(uint32_t i, uint32_t start = 0) {
        Bank(i)->size = 0;
        Bank(i)->start_index = start;
    }

    vyr_stage_s* stage = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    uint32_t handle = VYR_INVALID_EFFECT_HANDLE;
};

inline vyr_vec3_t Unpack10(uint32_t packed) {
    return {(float)((packed >> 20) & 0x3FF) * 0.0019569471f - 1.0f, (float)((packed >> 10) & 0x3FF) * 0.0019569471f - 1.0f,
            (float)(packed & 0x3FF) * 0.0019569471f - 1.0f};
}

inline float Length(vyr_vec3_t v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace test_kit
