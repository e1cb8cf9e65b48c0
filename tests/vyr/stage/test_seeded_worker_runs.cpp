// Seeded runs of a lively fountain (four Point emitters with curved, eased and spinning graphs, a
// wind on one) at 0, 1, 2, 4 and 7 worker threads, with every phase shared out to the workers and
// the banks cut into many control blocks: the instance rows of every tick, the particle banks at
// the end and the sprite-data package saved from the effect each fold into one hash, and every
// worker count must give the same three hashes as the table below, byte for byte.
//
// The tick's speed work (rows written whole, lookups inline, the age pass folded into control,
// fewer hand-offs) must leave all of these unchanged. A change that alters the simulation on
// purpose updates the table from the printed lines ("seeded-workers <name> <workers> 0x...").
// The loops built for AVX-512 run where the processor has it; the SSE 4.1 loops run too, inline and
// on 7 workers, and give the same bytes.

#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "support/vyr/seeded_hash.h"
#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"
#include "core/vector_level.h"

namespace {

using test_kit::Fnv;

// The hashes every worker count must give, by what they cover.
const test_kit::expected_hash_s kExpectedWorkerHashes[] = {
    {"instances", 0xB974A17BF795B85Dull},
    {"banks", 0x21E3F175692AA459ull},
    {"sprite_package", 0x4554489D719145B9ull},
};

const uint32_t kWorkerCounts[] = {0, 1, 2, 4, 7};
const uint32_t kTicks = 60;
const uint32_t kControlBlock = 256; // particles per control block: a few dozen blocks a tick

const std::string kFountainShape = std::string("\x89PNG\r\n\x1a\n", 8) + "the fountain's shape";


// Every phase handed to the workers, whatever its size; the sizes come back at the end.
struct ShareEverything {
    const uint64_t control = vyr__control_particles_per_thread, age = vyr__age_particles_per_thread;
    const uint32_t spawn = vyr__spawn_particles_per_job;
    ShareEverything() { vyr__control_particles_per_thread = vyr__age_particles_per_thread = vyr__spawn_particles_per_job = 0; }
    ~ShareEverything() {
        vyr__control_particles_per_thread = control;
        vyr__age_particles_per_thread = age;
        vyr__spawn_particles_per_job = spawn;
    }
};

class SeededWorkerRuns : public test_kit::SpawnStageTest {
protected:
    void TearDown() override {
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        vyr__free_dictionary(&vyrCurrentContext->data_types);
        SpawnStageTest::TearDown();
    }

    // A graph of an emitter's list, by graph type.
    static vyr_graph_s* Graph(vyr_effect_descriptor_s* emitter, uint32_t type) {
        return vyr__get_effect_graph_by_index(emitter, vyr__graph_list_index_of_type(vyr_type_emitter, type));
    }

    // A graph made a two-node curve from `start` at the particle's birth to `end` at its death.
    static void Eased(vyr_graph_s* graph, float start, float end, uint32_t easing) {
        vyr__clear_graph_to_one(graph, start);
        vyr__insert_graph_node(graph, 1.0f, end);
        graph->easing = easing;
    }

    // The fountain of four emitters, each with varied life, speed and size, a roll spin, its own
    // emission cone and splatter (none on the first), and width, roll-spin, alpha and weight curves
    // over the particle's life, each emitter's of other easings; a wind on the first.
    vyr_effect_descriptor_s* LivelyFountain() {
        vyr_effect_descriptor_s* effect = Fountain("Lively", 4, 1500.0f, 700.0f, 30.0f);
        const uint32_t easings[] = {vyr_easing_linear, vyr_easing_smoothstep, vyr_easing_in_cubic, vyr_easing_out_in};
        for (uint32_t i = 0; i < effect->children.size; i++) {
            vyr_effect_descriptor_s* e = effect->children.data[i];
            SetGraph(e, vyr_graph_variation_life, 300.0f);
            SetGraph(e, vyr_graph_variation_velocity, 10.0f);
            SetGraph(e, vyr_graph_variation_width, 0.5f);
            SetGraph(e, vyr_graph_base_weight, 2.0f);
            SetGraph(e, vyr_graph_base_roll_spin, 1.5f + (float)i * 0.25f);
            SetGraph(e, vyr_graph_property_emission_range, 0.5f + (float)i); // cones of every width, four-wide and one by one
            SetGraph(e, vyr_graph_property_splatter, (float)i);
            Eased(Graph(e, vyr_graph_overtime_width), 1.0f, 0.5f, easings[i]);
            Eased(Graph(e, vyr_graph_overtime_roll_spin), 1.0f, 0.3f, easings[(i + 1) % 4]);
            Eased(Graph(e, vyr_graph_overtime_curved_alpha), 1.0f, 0.0f, easings[(i + 2) % 4]);
            Eased(Graph(e, vyr_graph_overtime_weight), 0.0f, 1.0f, easings[(i + 3) % 4]);
            Shared(e)->image_hash = shape_key;
        }
        vyr_force_s* wind = vyr__add_emitter_force(effect->children.data[0], vyr_force_wind);
        wind->strength = 4.0f;
        wind->direction = {1.0f, 0.0f, 0.5f};
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        vyr__update_library_particle_shape_references(library, shape_key);
        return effect;
    }

    // The three hashes of one run with `workers` workers.
    struct RunHashes {
        uint64_t instances = 0, banks = 0, sprite_package = 0;
    };

    RunHashes RunWith(uint32_t workers, vyr_effect_descriptor_s* effect) {
        RunHashes out;
        StartWorkers(workers);
        vyr_stage_s* s = NewStage(20000);
        s->control_block_size = kControlBlock;
        Add(effect, s);
        vyr_SetStageSeed(s, 2024);
        Fnv instances;
        for (uint32_t tick = 0; tick < kTicks; tick++) {
            vyr_UpdateStage(s, 16.0 + (tick % 5));
            vyr_CompleteStageWork(s);
            test_kit::AddInstances(&instances, s);
        }
        EXPECT_GT(vyr_GetParticleCount(s), 4000u) << "the fountain is full enough to cut into many blocks";
        out.instances = instances.h;
        Fnv banks;
        test_kit::AddBanks(&banks, s);
        out.banks = banks.h;

        vyr_animation_manager_s* manager = vyr_CreateAnimationManager(10, 1000);
        EXPECT_NE(manager, nullptr);
        if (!manager) return out;
        const test_kit::seeded_shape_s served = {shape_key, kFountainShape};
        vyr_sprite_data_save_info_s info = test_kit::SeededSaveInfo(stage, &served);
        EXPECT_EQ(vyr_RecordMarkedEffects(library, manager, &info), 1u);
        if (vyr_stream_s* bytes = vyr_BuildSpriteDataPackage(manager, &info)) {
            Fnv package;
            package.Add(bytes->data, bytes->size);
            out.sprite_package = package.h;
            vyr__free_stream(bytes);
        } else {
            ADD_FAILURE() << "no sprite-data package";
        }
        vyr_FreeAnimationManager(manager);
        return out;
    }

    // Compares one hash with the table and prints it.
    static void Check(const char* name, uint32_t workers, uint64_t hash) {
        printf("seeded-workers %s %u 0x%016llx\n", name, workers, (unsigned long long)hash);
        uint64_t expected = 0;
        if (test_kit::FindExpectedHash(kExpectedWorkerHashes, name, &expected)) EXPECT_EQ(expected, hash) << name << " with " << workers << " workers gave 0x" << std::hex << hash;
        else ADD_FAILURE() << "no expected hash for " << name;
    }

    uint64_t shape_key = 0;
};

TEST_F(SeededWorkerRuns, EveryWorkerCountGivesTheSameBytes) {
    shape_key = test_kit::AddShape(library, "fountain.png", kFountainShape.data(), kFountainShape.size(), 32.0f, vyr_image_format_rgba_png);
    vyr_effect_descriptor_s* effect = LivelyFountain();
    effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    library->sprite_data_settings.data[effect->sprite_data_settings].frames = 12;
    ShareEverything share;
    for (uint32_t workers : kWorkerCounts) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const RunHashes run = RunWith(workers, effect);
        Check("instances", workers, run.instances);
        Check("banks", workers, run.banks);
        Check("sprite_package", workers, run.sprite_package);
    }
    const bool allowed = vyr__level4_allowed;
    vyr__level4_allowed = false;
    for (uint32_t workers : {0u, 7u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, SSE 4.1 loops");
        const RunHashes run = RunWith(workers, effect);
        Check("instances", workers, run.instances);
        Check("banks", workers, run.banks);
        Check("sprite_package", workers, run.sprite_package);
    }
    vyr__level4_allowed = allowed;
}

} // namespace
