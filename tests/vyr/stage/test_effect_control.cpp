// The host's controls of an effect running in a stage, through real stages: the setters and what the
// tick makes of them, invalid handles, soft and hard expiry and the particles dying after them,
// purging, restarting in place (the same run as a fresh start from the same seed), warm-up, and
// purging and restarting while the update thread runs.

#include <math.h>
#include <string.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "simulation/control_policies.h"
#include "stage/effect_control.h"
#include "vyrelight.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

namespace {

class EffectControl : public test_kit::SpawnStageTest {
protected:
    // An effect with `emitters` Point emitters of `rate` particles per second living `life_ms`, its
    // noise offset not drawn at random.
    vyr_effect_descriptor_s* Fountain(const char* name, uint32_t emitters = 1, float rate = 100.0f, float life_ms = 500.0f) {
        vyr_effect_descriptor_s* effect = SpawnStageTest::Fountain(name, emitters, rate, life_ms, 30.0f);
        effect->noise_base_offset_range = 0.0f;
        return effect;
    }

    vyr_effect_descriptor_s* RibbonEmitter(vyr_effect_descriptor_s* effect, const char* name) {
        vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, name);
        ribbon->common.state_flags |= VYR_STATE_ENABLED;
        return ribbon;
    }

    static std::vector<uint32_t> Rows(const vyr_vector_t<uint32_t>& list) { return std::vector<uint32_t>(list.data, list.data + list.size); }

    static std::vector<uint32_t> Slots(const vyr_vector_t<vyr_effect_index_s>& list) {
        std::vector<uint32_t> slots;
        for (const vyr_effect_index_s& row : list) slots.push_back(row.slot);
        return slots;
    }

    static bool Contains(const vyr_vector_t<uint32_t>& list, uint32_t value) {
        for (uint32_t v : list) {
            if (v == value) return true;
        }
        return false;
    }

    // The warm-up target queued for a slot; -1 when none is.
    float WarmupTarget(uint32_t handle) {
        for (uint32_t l = 0; l < 2; l++) {
            for (const vyr_warmup_entry_s& entry : stage->warmup_lists[l]) {
                if (entry.effect_slot == (handle & 0xFFFF)) return entry.target_ms;
            }
        }
        return -1.0f;
    }
};

static float Distance(vyr_vec3_t a, vyr_vec3_t b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// ------------------------------------------------------------------------------------------------
// Setters
// ------------------------------------------------------------------------------------------------

// Each setter writes its field and only the flag bits it names.
TEST_F(EffectControl, EachSetterWritesItsFieldAndItsFlags) {
    struct Case {
        const char* name;
        std::function<void(vyr_stage_s*, uint32_t)> set;
        std::function<bool(const vyr_effect_state_s*)> check;
        uint32_t flags;
    };
    const vyr_vec3_t v = {4.0f, -5.0f, 6.0f};
    const Case cases[] = {
        {"position", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectPosition(s, h, 1, 2, 3); },
         [](const vyr_effect_state_s* e) { return e->local_position.x == 1 && e->local_position.y == 2 && e->local_position.z == 3; }, 0},
        {"position vec3", [&](vyr_stage_s* s, uint32_t h) { vyr_SetEffectPositionVec3(s, h, &v); },
         [](const vyr_effect_state_s* e) { return e->local_position.x == 4 && e->local_position.y == -5 && e->local_position.z == 6; }, 0},
        {"move from the origin", [](vyr_stage_s* s, uint32_t h) { vyr_MoveEffect(s, h, 1, 2, 3); vyr_MoveEffect(s, h, 1, 0, -1); },
         [](const vyr_effect_state_s* e) { return e->local_position.x == 2 && e->local_position.y == 2 && e->local_position.z == 2; }, 0},
        {"move vec3", [&](vyr_stage_s* s, uint32_t h) { vyr_SetEffectPosition(s, h, 1, 1, 1); vyr_MoveEffectVec3(s, h, &v); },
         [](const vyr_effect_state_s* e) { return e->local_position.x == 5 && e->local_position.y == -4 && e->local_position.z == 7; }, 0},
        {"teleport", [](vyr_stage_s* s, uint32_t h) { vyr_TeleportEffect(s, h, 7, 8, 9); },
         [](const vyr_effect_state_s* e) { return e->local_position.x == 7 && e->local_position.z == 9; }, VYR_EFFECT_TELEPORT},
        {"teleport vec3", [&](vyr_stage_s* s, uint32_t h) { vyr_TeleportEffectVec3(s, h, &v); },
         [](const vyr_effect_state_s* e) { return e->local_position.y == -5; }, VYR_EFFECT_TELEPORT},
        {"life", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectLifeMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->life_multiplier == 2.5f; }, 0},
        {"particle width", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectParticleWidthMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->particle_width_multiplier == 2.5f; }, 0},
        {"particle height", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectParticleHeightMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->particle_height_multiplier == 2.5f; }, 0},
        {"velocity", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectVelocityMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->velocity_multiplier == 2.5f; }, 0},
        {"spin, all three axes", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectSpinMultiplier(s, h, 2.0f); },
         [](const vyr_effect_state_s* e) { return e->spin_multiplier[0] == 2 && e->spin_multiplier[1] == 2 && e->spin_multiplier[2] == 2; }, 0},
        {"intensity", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectIntensityMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->intensity_multiplier == 2.5f; }, 0},
        {"splatter", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectSplatterMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->splatter_multiplier == 2.5f; }, 0},
        {"weight", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectWeightMultiplier(s, h, 2.5f); },
         [](const vyr_effect_state_s* e) { return e->weight_multiplier == 2.5f; }, 0},
        {"emitter width", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectWidthMultiplier(s, h, 3.0f); },
         [](const vyr_effect_state_s* e) { return e->emitter_size[0] == 3.0f; }, VYR_EFFECT_HOST_EMITTER_SIZE},
        {"emitter height", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectHeightMultiplier(s, h, 3.0f); },
         [](const vyr_effect_state_s* e) { return e->emitter_size[1] == 3.0f; }, VYR_EFFECT_HOST_EMITTER_SIZE},
        {"emitter depth", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectDepthMultiplier(s, h, 3.0f); },
         [](const vyr_effect_state_s* e) { return e->emitter_size[2] == 3.0f; }, VYR_EFFECT_HOST_EMITTER_SIZE},
        {"overall scale", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectOverallScale(s, h, 0.5f); },
         [](const vyr_effect_state_s* e) { return e->overall_scale == 0.5f; }, VYR_EFFECT_HOST_SCALE},
        {"noise offset", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectBaseNoiseOffset(s, h, 9.0f); },
         [](const vyr_effect_state_s* e) { return e->noise_base_offset == 9.0f; }, 0},
        {"pitch", [](vyr_stage_s* s, uint32_t h) { vyr_SetEffectPitch(s, h, 0.5f); },
         [](const vyr_effect_state_s* e) { return e->pitch == 0.5f; }, VYR_EFFECT_HOST_ORIENTATION},
        {"soft expiry", [](vyr_stage_s* s, uint32_t h) { vyr_SoftExpireEffect(s, h); }, [](const vyr_effect_state_s*) { return true; },
         VYR_EFFECT_SOFT_EXPIRED},
        {"hard expiry", [](vyr_stage_s* s, uint32_t h) { vyr_HardExpireEffect(s, h); }, [](const vyr_effect_state_s*) { return true; },
         VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED},
    };
    vyr_effect_descriptor_s* effect = Fountain("Setters");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t handle = Add(effect);
        const uint32_t before = State(handle)->state_flags;
        c.set(stage, handle);
        EXPECT_TRUE(c.check(State(handle)));
        EXPECT_EQ(State(handle)->state_flags, before | c.flags);
        EXPECT_EQ(vyr_IsEffectExpired(stage, handle), (c.flags & VYR_EFFECT_HARD_EXPIRED) != 0);
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// The flag bits make the values the host's: the spawn step no longer takes scale, orientation or
// emitter size from the graphs, while an effect without them gets the graphs' values back.
TEST_F(EffectControl, HostValuesSurviveTheTick) {
    vyr_effect_descriptor_s* effect = Fountain("HostValues");
    const uint32_t host = Add(effect);
    const uint32_t graphs = Add(effect);
    for (uint32_t handle : {host, graphs}) {
        vyr_SetEffectOverallScale(stage, handle, 3.0f);
        vyr_SetEffectWidthMultiplier(stage, handle, 2.0f);
        vyr_SetEffectYaw(stage, handle, 0.75f);
    }
    State(graphs)->state_flags &= ~(VYR_EFFECT_HOST_SCALE | VYR_EFFECT_HOST_EMITTER_SIZE | VYR_EFFECT_HOST_ORIENTATION);
    const vyr_quaternion_t turned = State(host)->rotation;
    Tick();
    Tick();
    EXPECT_EQ(State(host)->overall_scale, 3.0f);
    EXPECT_EQ(State(host)->emitter_size[0], 2.0f);
    EXPECT_EQ(State(host)->yaw, 0.75f);
    EXPECT_EQ(memcmp(&State(host)->rotation, &turned, sizeof(turned)), 0);
    EXPECT_EQ(State(graphs)->overall_scale, 1.0f);
    EXPECT_EQ(State(graphs)->emitter_size[0], 1.0f);
    EXPECT_EQ(State(graphs)->yaw, 0.0f);
    EXPECT_EQ(State(graphs)->rotation.w, 1.0f);
}

// Each rebuild takes all three stored angles, so the order of the calls does not matter; a rotation
// given as x, y, z, w is stored as w, x, y, z and is replaced by the next angle set.
TEST_F(EffectControl, RotationsFromAnglesAndQuaternions) {
    vyr_effect_descriptor_s* effect = Fountain("Turns");
    const uint32_t handle = Add(effect);
    const float angles[3] = {0.3f, -1.1f, 2.0f};
    void (*const setters[3])(vyr_stage_s*, uint32_t, float) = {vyr_SetEffectPitch, vyr_SetEffectYaw, vyr_SetEffectRoll};
    const vyr_quaternion_t expected = vyr__euler_to_quaternion(angles[0], angles[1], angles[2]);
    int order[3] = {0, 1, 2};
    do {
        State(handle)->pitch = State(handle)->yaw = State(handle)->roll = 0.0f;
        for (int i : order) setters[i](stage, handle, angles[i]);
        const vyr_quaternion_t q = State(handle)->rotation;
        EXPECT_EQ(memcmp(&q, &expected, sizeof(q)), 0) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order, order + 3));

    const float given[4] = {0.0f, 0.6f, 0.0f, 0.8f}; // x, y, z, w
    vyr_SetEffectRotation(stage, handle, given);
    EXPECT_EQ(State(handle)->rotation.w, 0.8f);
    EXPECT_EQ(State(handle)->rotation.y, 0.6f);
    EXPECT_EQ(State(handle)->yaw, angles[1]) << "the angles stay";
    vyr_SetEffectYaw(stage, handle, angles[1]);
    const vyr_quaternion_t rebuilt = State(handle)->rotation;
    EXPECT_EQ(memcmp(&rebuilt, &expected, sizeof(rebuilt)), 0);
}

// Pointing turns the chosen face toward the point as seen from the effect's world position; a point
// at that position (or one too far to measure) changes nothing.
TEST_F(EffectControl, PointingTurnsTheFaceTowardThePoint) {
    const uint32_t handle = Add(Fountain("Pointer"));
    State(handle)->world_position = {1.0f, 2.0f, 3.0f};
    const vyr_vec3_t faces[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const vyr_vec3_t targets[3] = {{5, 2, 3}, {1, -4, 7}, {-2, 6, 0}};
    for (uint32_t face = 0; face < 6; face++) {
        for (const vyr_vec3_t& t : targets) {
            vyr_PointEffectAt(stage, handle, (vyr_effect_face)face, t.x, t.y, t.z);
            const vyr_vec3_t d = {t.x - 1.0f, t.y - 2.0f, t.z - 3.0f};
            const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            const vyr_vec3_t facing = vyr__rotate_vector_quaternion(State(handle)->rotation, faces[face]);
            EXPECT_LT(Distance(facing, {d.x / length, d.y / length, d.z / length}), 2e-3f) << "face " << face;
            EXPECT_TRUE(State(handle)->state_flags & VYR_EFFECT_HOST_ORIENTATION);
        }
    }
    vyr_effect_state_s before = *State(handle);
    vyr_PointEffectAt(stage, handle, vyr_effect_face_positive_x, 1.0f, 2.0f, 3.0f);
    vyr_PointEffectAt(stage, handle, vyr_effect_face_positive_x, 3e38f, 3e38f, 0.0f);
    EXPECT_EQ(memcmp(&before, State(handle), sizeof(before)), 0);
}

// A handle of 0xFFFFFFFF, of a slot past the end, or of a slot's earlier life reaches nothing: the
// setters leave the live effect in that slot alone and the queries give their neutral answers.
TEST_F(EffectControl, InvalidHandlesReachNothing) {
    vyr_effect_descriptor_s* effect = Fountain("Invalid");
    effect->bookmarks[0].time = 1.0f;
    const uint32_t stale = Add(effect);
    vyr__remove_effect_from_stage(stage, stale);
    const uint32_t live = Add(effect);
    ASSERT_EQ(live & 0xFFFF, stale & 0xFFFF);
    State(live)->bookmarks_crossed = 0xFF;
    State(live)->user_data = 77;
    Tick();
    const vyr_effect_state_s before = *State(live);
    const uint32_t warmups = stage->warmup_lists[0].size;

    const float q[4] = {0, 0, 0, 1};
    const vyr_vec3_t v = {1, 1, 1};
    for (uint32_t handle : {stale, VYR_INVALID_EFFECT_HANDLE, 5u, (2u << 16) | 7u}) {
        SCOPED_TRACE(handle);
        vyr_SetEffectPosition(stage, handle, 1, 1, 1);
        vyr_SetEffectPositionVec3(stage, handle, &v);
        vyr_MoveEffect(stage, handle, 1, 1, 1);
        vyr_MoveEffectVec3(stage, handle, &v);
        vyr_TeleportEffect(stage, handle, 1, 1, 1);
        vyr_TeleportEffectVec3(stage, handle, &v);
        vyr_SetEffectPitch(stage, handle, 1);
        vyr_SetEffectYaw(stage, handle, 1);
        vyr_SetEffectRoll(stage, handle, 1);
        vyr_SetEffectRotation(stage, handle, q);
        vyr_PointEffectAt(stage, handle, vyr_effect_face_positive_y, 9, 9, 9);
        for (auto set : {vyr_SetEffectLifeMultiplier, vyr_SetEffectParticleWidthMultiplier, vyr_SetEffectParticleHeightMultiplier,
                         vyr_SetEffectVelocityMultiplier, vyr_SetEffectSpinMultiplier, vyr_SetEffectIntensityMultiplier,
                         vyr_SetEffectSplatterMultiplier, vyr_SetEffectWeightMultiplier, vyr_SetEffectWidthMultiplier,
                         vyr_SetEffectHeightMultiplier, vyr_SetEffectDepthMultiplier, vyr_SetEffectOverallScale, vyr_SetEffectBaseNoiseOffset}) {
            set(stage, handle, 5.0f);
        }
        vyr_SoftExpireEffect(stage, handle);
        vyr_HardExpireEffect(stage, handle);
        vyr_AdvanceEffectTime(stage, handle, 100.0f);

        vyr_vec3_t out = {-1, -2, -3};
        vyr_GetEffectPositionVec3(stage, handle, &out);
        EXPECT_EQ(out.x, -1.0f);
        EXPECT_EQ(out.z, -3.0f);
        EXPECT_TRUE(vyr_IsEffectExpired(stage, handle));
        EXPECT_EQ(vyr_GetEffectUserData(stage, handle), nullptr);
        EXPECT_FALSE(vyr_IsBookmarkCrossed(stage, handle, 0));
    }
    EXPECT_EQ(memcmp(&before, State(live), sizeof(before)), 0);
    EXPECT_EQ(stage->warmup_lists[0].size, warmups);

    // The live handle answers.
    EXPECT_FALSE(vyr_IsEffectExpired(stage, live));
    EXPECT_EQ(vyr_GetEffectUserData(stage, live), (void*)77);
    EXPECT_TRUE(vyr_IsBookmarkCrossed(stage, live, 7));
    EXPECT_FALSE(vyr_IsBookmarkCrossed(stage, live, 8)) << "bookmarks run from 0 to 7";
}

// ------------------------------------------------------------------------------------------------
// Expiry
// ------------------------------------------------------------------------------------------------

// Soft expiry stops the spawning; the particles live out their lives, and once nothing has run for
// the idle timeout the effect ends and its handle is gone. Hard expiry ends it within two ticks.
TEST_F(EffectControl, ExpiredEffectsLetTheirParticlesDieAndEnd) {
    struct Case {
        const char* name;
        void (*expire)(vyr_stage_s*, uint32_t);
        int ticks_to_empty;      // ticks after which no particle is left
        int first_end, last_end; // the tick that ends the effect lies between these
    };
    const Case cases[] = {
        {"soft", vyr_SoftExpireEffect, 26, 50, 26 + 52},
        {"hard", vyr_HardExpireEffect, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t handle = Add(Fountain(c.name));
        const uint32_t other = Add(Fountain("Bystander"));
        for (int tick = 0; tick < 30; tick++) vyr_UpdateStage(stage, 20.0);
        ASSERT_GT(BankedParticles(stage, handle), 40u);
        const uint32_t spawned = EmitterState(handle, 0)->spawn_counter;

        c.expire(stage, handle);
        uint32_t previous = BankedParticles(stage, handle);
        int ended = -1;
        for (int tick = 1; tick <= c.last_end; tick++) {
            vyr_UpdateStage(stage, 20.0);
            if (!vyr__effect_handle_valid(stage, handle)) {
                ended = tick;
                break;
            }
            const uint32_t now = BankedParticles(stage, handle);
            EXPECT_LE(now, previous) << "tick " << tick << ": no new particles";
            if (tick >= c.ticks_to_empty) {
                EXPECT_EQ(now, 0u) << "tick " << tick;
            }
            if (State(handle)->emitters[stage->active_list].size) {
                EXPECT_EQ(EmitterState(handle, 0)->spawn_counter, spawned) << "tick " << tick;
            }
            previous = now;
        }
        EXPECT_GE(ended, c.first_end);
        EXPECT_LE(ended, c.last_end);
        EXPECT_TRUE(vyr_IsEffectExpired(stage, handle));
        EXPECT_GT(BankedParticles(stage, other), 40u) << "the other effect runs on";
        vyr__remove_effect_from_stage(stage, other);
    }
}

// ------------------------------------------------------------------------------------------------
// Purging
// ------------------------------------------------------------------------------------------------

// Without expired effects a purge flips the current list and keeps every effect, in order, with the
// same emitter rows.
TEST_F(EffectControl, PurgingWithoutExpiredEffectsKeepsEverything) {
    std::vector<uint32_t> handles = {Add(Fountain("A", 2)), Add(Fountain("B")), Add(Fountain("C"))};
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStage(stage, 20.0);
    const uint32_t current = stage->active_list;
    const std::vector<uint32_t> slots = Slots(stage->active_effects[current]);
    std::vector<std::vector<uint32_t>> emitters;
    for (uint32_t h : handles) emitters.push_back(Rows(State(h)->emitters[current]));

    vyr__purge_expired_effects(stage);
    EXPECT_EQ(stage->active_list, current ^ 1u);
    EXPECT_EQ(Slots(stage->active_effects[stage->active_list]), slots);
    for (size_t i = 0; i < handles.size(); i++) {
        EXPECT_TRUE(vyr__effect_handle_valid(stage, handles[i]));
        EXPECT_EQ(Rows(State(handles[i])->emitters[stage->active_list]), emitters[i]);
    }
    for (int tick = 0; tick < 3; tick++) vyr_UpdateStage(stage, 20.0);
    EXPECT_GT(vyr_GetParticleCount(stage), 0u);
}

// A purge removes exactly the hard-expired effects: their emitter rows, banks and warm-up go back,
// their slots get a new generation, their ribbon emitters leave every bucket with their ribbons
// given back, and the rest keep their order and their ribbons.
TEST_F(EffectControl, PurgingRemovesTheHardExpiredEffects) {
    vyr_effect_descriptor_s* doomed = Fountain("Doomed", 2);
    RibbonEmitter(doomed, "R");
    vyr_effect_descriptor_s* kept = Fountain("Kept");
    RibbonEmitter(kept, "R");
    const uint32_t first = Add(kept);
    const uint32_t gone = Add(doomed);
    const uint32_t last = Add(kept);
    vyr_SetEffectSortKey(stage, last, 5); // a second bucket
    vyr_UpdateStage(stage, 20.0);
    const uint32_t current = stage->active_list;
    ASSERT_EQ(stage->ribbon_buckets.data.size, 2u);

    // Ribbon slots held by each ribbon emitter of the current lists.
    uint32_t doomed_ribbon = VYR_NONE, kept_ribbon = VYR_NONE;
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        for (uint32_t row : stage->ribbon_buckets.data.data[b].emitter_lists[current]) {
            vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
            state->ribbon_lists[current].push_back(100 + row);
            state->ribbon_lists[current].push_back(200 + row);
            if (state->effect_slot == (gone & 0xFFFF)) doomed_ribbon = row;
            else if (state->effect_slot == (first & 0xFFFF)) kept_ribbon = row;
        }
    }
    ASSERT_NE(doomed_ribbon, VYR_NONE);
    ASSERT_NE(kept_ribbon, VYR_NONE);
    stage->ribbon_buckets.walk_position = 1; // the walk still covers every bucket

    const std::vector<uint32_t> doomed_rows = Rows(State(gone)->emitters[current]);
    const uint32_t generation = stage->effect_generations.data[gone & 0xFFFF];
    vyr_AdvanceEffectTime(stage, gone, 100.0f);
    vyr_HardExpireEffect(stage, gone);
    vyr__purge_expired_effects(stage);
    const uint32_t now = stage->active_list;

    EXPECT_EQ(Slots(stage->active_effects[now]), (std::vector<uint32_t>{first & 0xFFFF, last & 0xFFFF}));
    EXPECT_FALSE(vyr__effect_handle_valid(stage, gone));
    EXPECT_EQ(stage->effect_generations.data[gone & 0xFFFF], generation + 1);
    ASSERT_EQ(stage->free_effects.size, 1u);
    EXPECT_EQ(stage->free_effects.data[0].slot, gone & 0xFFFF);
    for (uint32_t row : doomed_rows) EXPECT_TRUE(Contains(stage->free_particle_emitters, row)) << "row " << row;
    EXPECT_EQ(stage->warmup_lists[0].size, 0u) << "no warm-up of a freed slot";
    EXPECT_EQ(State(gone)->emitters[0].size + State(gone)->emitters[1].size, 0u);

    EXPECT_TRUE(Contains(stage->free_ribbon_emitters, doomed_ribbon));
    EXPECT_EQ(stage->ribbon_emitter_states.data[doomed_ribbon].ribbon_lists[current].size, 0u);
    bool given_back = false;
    for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        EXPECT_FALSE(Contains(bucket.emitter_lists[now], doomed_ribbon));
        given_back |= Contains(bucket.free_ribbons, 100 + doomed_ribbon) && Contains(bucket.free_ribbons, 200 + doomed_ribbon);
    }
    EXPECT_TRUE(given_back);
    EXPECT_EQ(Rows(stage->ribbon_emitter_states.data[kept_ribbon].ribbon_lists[now]), (std::vector<uint32_t>{100 + kept_ribbon, 200 + kept_ribbon}));
    uint32_t kept_rows = 0;
    for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) kept_rows += bucket.emitter_lists[now].size;
    EXPECT_EQ(kept_rows, 2u) << "both kept effects' ribbon emitters, in both buckets";
    EXPECT_EQ(stage->ribbon_buckets.walk_position, 0u);

    // The freed rows serve the next effect, and the stage runs on.
    const uint32_t again = Add(doomed);
    EXPECT_EQ(again & 0xFFFF, gone & 0xFFFF);
    for (int tick = 0; tick < 5; tick++) vyr_UpdateStage(stage, 20.0);
    EXPECT_GT(BankedParticles(stage, again), 0u);
}

// ------------------------------------------------------------------------------------------------
// Restarting
// ------------------------------------------------------------------------------------------------

// A restart keeps the handle and the host's settings, empties the particles, queues the
// descriptor's warm-up again, and then runs exactly as a fresh start of the effect from the same
// seed does.
TEST_F(EffectControl, RestartKeepsTheHostSettingsAndRunsLikeAFreshStart) {
    vyr_effect_descriptor_s* effect = Fountain("Restarted", 2, 150.0f, 400.0f);
    effect->warmup_time = 60.0f;
    const uint32_t handle = Add(effect);
    vyr_SetEffectPosition(stage, handle, 3.0f, -2.0f, 1.0f);
    vyr_SetEffectYaw(stage, handle, 0.4f);
    vyr_SetEffectVelocityMultiplier(stage, handle, 1.5f);
    vyr_SetEffectOverallScale(stage, handle, 2.0f);
    vyr_SetEffectUserData(stage, handle, 1234);
    vyr_SetEffectGPUKey(stage, handle, 9);
    vyr_SetEffectSortKey(stage, handle, 4);
    for (int tick = 0; tick < 20; tick++) vyr_UpdateStage(stage, 20.0);
    ASSERT_GT(BankedParticles(stage, handle), 0u);
    const vyr_effect_state_s before = *State(handle);

    vyr__restart_stage_effect(stage, handle & 0xFFFF);
    const vyr_effect_state_s* after = State(handle);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, handle));
    EXPECT_EQ(memcmp(&after->local_position, &before.local_position, sizeof(vyr_vec3_t)), 0);
    EXPECT_EQ(memcmp(&after->rotation, &before.rotation, sizeof(vyr_quaternion_t)), 0);
    EXPECT_EQ(after->yaw, 0.4f);
    EXPECT_EQ(after->velocity_multiplier, 1.5f);
    EXPECT_EQ(after->overall_scale, 2.0f);
    EXPECT_EQ(vyr_GetEffectUserData(stage, handle), (void*)1234);
    EXPECT_EQ(after->gpu_key, 9u);
    EXPECT_EQ(after->sort_key, 4u);
    EXPECT_EQ(after->state_flags & 0x700u, VYR_EFFECT_HOST_SCALE | VYR_EFFECT_HOST_ORIENTATION);
    EXPECT_EQ(after->age, 0.0);
    EXPECT_EQ(after->emitters[stage->active_list].size, 2u);
    EXPECT_EQ(BankedParticles(stage, handle), 0u);
    EXPECT_EQ(WarmupTarget(handle), 60.0f);
    EXPECT_EQ(stage->warmup_lists[0].size, 1u);
    EXPECT_EQ(stage->particle_emitter_states.size, 2u) << "the rows were reused";

    // The same seed from here gives the same instances as a fresh stage.
    vyr_SetStageSeed(stage, 4321);
    vyr_stage_s* fresh = NewStage(5000);
    const uint32_t twin = vyr__add_effect_to_stage(fresh, effect);
    ASSERT_NE(twin, VYR_INVALID_EFFECT_HANDLE);
    vyr_SetEffectPosition(fresh, twin, 3.0f, -2.0f, 1.0f);
    vyr_SetEffectYaw(fresh, twin, 0.4f);
    vyr_SetEffectVelocityMultiplier(fresh, twin, 1.5f);
    vyr_SetEffectOverallScale(fresh, twin, 2.0f);
    vyr_SetStageSeed(fresh, 4321);
    for (int tick = 0; tick < 40; tick++) {
        vyr_UpdateStage(stage, 16.0 + tick % 5);
        vyr_UpdateStage(fresh, 16.0 + tick % 5);
        const std::vector<uint8_t> restarted = InstanceBytes(stage);
        ASSERT_GT(restarted.size(), 0u) << "tick " << tick;
        ASSERT_TRUE(restarted == InstanceBytes(fresh)) << "tick " << tick;
    }
}

// A restart needs rows for every emitter of the (reloaded) descriptor: without them the effect is
// hard-expired and the next purge removes it. A slot whose descriptor is gone, or a free slot, is
// left alone.
TEST_F(EffectControl, RestartWithoutRoomExpiresAndBadSlotsAreLeftAlone) {
    vyr_effect_descriptor_s* effect = Fountain("Grows", 2);
    const uint32_t handle = Add(effect);
    const uint32_t filler = Add(Fountain("Filler", 6)); // all eight rows in use
    vyr_UpdateStage(stage, 20.0);
    Emitter(effect, "Third", 50.0f);
    vyr__update_all_library_graphs(library);
    vyr_SetEffectUserData(stage, handle, 5);
    vyr__restart_stage_effect(stage, handle & 0xFFFF);
    EXPECT_TRUE(vyr_IsEffectExpired(stage, handle));
    EXPECT_EQ(vyr_GetEffectUserData(stage, handle), (void*)5);
    EXPECT_EQ(State(handle)->emitters[stage->active_list].size, 0u);
    vyr__purge_expired_effects(stage);
    EXPECT_FALSE(vyr__effect_handle_valid(stage, handle));
    EXPECT_TRUE(vyr__effect_handle_valid(stage, filler));

    // Its slot is free now: restarting it builds nothing.
    const uint32_t rows_free = stage->free_particle_emitters.size;
    vyr__restart_stage_effect(stage, handle & 0xFFFF);
    EXPECT_EQ(stage->free_particle_emitters.size, rows_free);
    EXPECT_EQ(stage->active_effects[stage->active_list].size, 1u);

    // A live slot whose descriptor lost its tag stays as it is.
    vyr_UpdateStage(stage, 20.0);
    const vyr_effect_state_s before = *State(filler);
    vyr_effect_descriptor_s* descriptor = State(filler)->descriptor;
    const uint32_t tag = descriptor->tag;
    descriptor->tag = 0;
    vyr__restart_stage_effect(stage, filler & 0xFFFF);
    descriptor->tag = tag;
    EXPECT_EQ(memcmp(&before, State(filler), sizeof(before)), 0);
    vyr__restart_stage_effect(stage, 1000);
}

// A restart gives the ribbons of the effect's ribbon emitters back and builds the emitters again,
// one row in one bucket list each, and tells its user spawn locations to start again.
TEST_F(EffectControl, RestartRebuildsRibbonEmittersAndRestartsLocations) {
    vyr_effect_descriptor_s* effect = Fountain("Ribboned");
    RibbonEmitter(effect, "R");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    const uint32_t handle = Add(effect);
    vyr_UpdateStage(stage, 20.0);
    ASSERT_EQ(stage->ribbon_buckets.data.size, 1u);
    vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[0];
    ASSERT_EQ(bucket->emitter_lists[stage->active_list].size, 1u);
    const uint32_t row = bucket->emitter_lists[stage->active_list].data[0];
    stage->ribbon_emitter_states.data[row].ribbon_lists[stage->active_list].push_back(42);
    vyr_user_spawn_locations_s* locations = State(handle)->spawn_locations;
    ASSERT_NE(locations, nullptr);

    vyr__restart_stage_effect(stage, handle & 0xFFFF);
    EXPECT_TRUE(Contains(bucket->free_ribbons, 42)) << "its ribbon went back to the bucket";
    EXPECT_EQ(bucket->emitter_lists[stage->active_list].size, 1u);
    EXPECT_EQ(bucket->emitter_lists[stage->active_list ^ 1].size, 0u);
    EXPECT_EQ(stage->ribbon_emitter_states.size, 1u) << "the freed row was taken again";
    EXPECT_EQ(State(handle)->spawn_locations, locations);
    EXPECT_TRUE(locations->flags & VYR_LOCATION_SET_RESTART);
    vyr_UpdateStage(stage, 20.0);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, handle));
}

// ------------------------------------------------------------------------------------------------
// Warm-up
// ------------------------------------------------------------------------------------------------

// Advancing queues a warm-up to the effect's age plus the time (the larger of two before an update);
// the next update steps it there at once.
TEST_F(EffectControl, AdvancingTimeWarmsTheEffectUp) {
    const uint32_t handle = Add(Fountain("Advanced"));
    for (int tick = 0; tick < 3; tick++) vyr_UpdateStage(stage, 20.0);
    ASSERT_EQ(State(handle)->age, 60.0);
    vyr_AdvanceEffectTime(stage, handle, 300.0f);
    vyr_AdvanceEffectTime(stage, handle, 100.0f);
    EXPECT_EQ(WarmupTarget(handle), 360.0f);
    vyr_UpdateStage(stage, 20.0);
    EXPECT_GE(State(handle)->running_time, 380.0);
    EXPECT_LT(State(handle)->running_time, 380.0 + 20.0);
    EXPECT_EQ(WarmupTarget(handle), -1.0f);
    EXPECT_GT(BankedParticles(stage, handle), 30u) << "the warmed-up time spawned";
    EXPECT_GE(vyr_GetInstanceCount(stage), BankedParticles(stage, handle));
}

// Warm-up steps of 0 or less (or not a number) are taken as 1 ms and steps past the tick's longest
// as that step; targets beyond reach are cut at the longest warm-up one tick does. Every tick ends.
TEST_F(EffectControl, WarmUpStepsAndTargetsAreClamped) {
    struct Case {
        double step;
        float advance;
        double reached_min, reached_max; // running time after the update
    };
    const Case cases[] = {
        {0.0, 50.0f, 70.0, 71.0},
        {-8.0, 50.0f, 70.0, 71.0},
        {NAN, 50.0f, 70.0, 71.0},
        {1e12, 1000.0f, 1020.0, 1020.0 + 240.0},
        {240.0, INFINITY, VYR_WARMUP_MAX_MS, VYR_WARMUP_MAX_MS + 260.0},
        {240.0, 1e30f, VYR_WARMUP_MAX_MS, VYR_WARMUP_MAX_MS + 260.0},
        {240.0, NAN, 260.0, 260.0}, // one step, as for any target already reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", advance " << c.advance);
        const uint32_t handle = Add(Fountain("Clamped", 1, 10.0f, 100.0f));
        vyr_SetWarmUpDeltaTime(stage, c.step);
        EXPECT_GE(stage->warmup_step_ms, VYR_WARMUP_MIN_STEP_MS);
        EXPECT_LE(stage->warmup_step_ms, 240.0) << "the warm-up spawns by the step it ages by";
        vyr_AdvanceEffectTime(stage, handle, c.advance);
        vyr_UpdateStage(stage, 20.0);
        EXPECT_GE(State(handle)->running_time, c.reached_min);
        EXPECT_LE(State(handle)->running_time, c.reached_max);
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// ------------------------------------------------------------------------------------------------
// Threads
// ------------------------------------------------------------------------------------------------

// The refresh purges and restarts from the host's thread while the stage's update thread may still
// be ticking: both wait for it, so the host's settings made after them never race a tick.
TEST_F(EffectControl, PurgeAndRestartWaitForTheUpdateThread) {
    StartWorkers(2);
    vyr_stage_s* s = NewStage(5000);
    vyr_effect_descriptor_s* effect = Fountain("Threaded", 2, 400.0f, 300.0f);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 3; i++) handles.push_back(vyr__add_effect_to_stage(s, effect));
    for (int round = 0; round < 30; round++) {
        vyr_UpdateStage(s, 20.0); // returns at once
        vyr__restart_stage_effect(s, handles[round % 3] & 0xFFFF);
        vyr_MoveEffect(s, handles[round % 3], 0.1f, 0.0f, 0.0f);
        vyr_UpdateStage(s, 20.0);
        vyr__purge_expired_effects(s);
        vyr_HardExpireEffect(s, handles[2]);
        vyr_UpdateStage(s, 20.0);
        vyr__purge_expired_effects(s);
        EXPECT_FALSE(vyr__effect_handle_valid(s, handles[2]));
        handles[2] = vyr__add_effect_to_stage(s, effect);
        ASSERT_NE(handles[2], VYR_INVALID_EFFECT_HANDLE);
        EXPECT_EQ(s->active_effects[s->active_list].size, 3u);
    }
    vyr_CompleteStageWork(s);
    EXPECT_GT(vyr_GetParticleCount(s), 0u);
}

// The expiry controls do not wait: they set their bits while a tick on the update thread sets and
// clears others in the same flag word (the teleport bit is cleared every tick). No expiry may be
// lost, and under the thread sanitizer the accesses must not race.
TEST_F(EffectControl, ExpiryDuringARunningUpdateIsNeverLost) {
    StartWorkers(2);
    vyr_stage_s* s = NewStage(5000);
    vyr_effect_descriptor_s* effect = Fountain("Overlapping", 2, 400.0f, 300.0f);
    const uint32_t kept = vyr__add_effect_to_stage(s, effect);
    for (int round = 0; round < 40; round++) {
        const uint32_t doomed = vyr__add_effect_to_stage(s, effect);
        ASSERT_NE(doomed, VYR_INVALID_EFFECT_HANDLE);
        vyr_UpdateStage(s, 20.0); // returns at once; the tick runs on the update thread
        for (int i = 0; i < 200; i++) vyr_SoftExpireEffect(s, doomed); // while the tick runs
        vyr_HardExpireEffect(s, doomed);
        vyr_CompleteStageWork(s);
        for (int tick = 0; tick < 2; tick++) vyr_UpdateStage(s, 20.0); // a hard-expired effect with running emitters leaves in two ticks
        vyr_CompleteStageWork(s);
        EXPECT_FALSE(vyr__effect_handle_valid(s, doomed)) << "round " << round;
    }
    EXPECT_TRUE(vyr__effect_handle_valid(s, kept));
}

} // namespace
