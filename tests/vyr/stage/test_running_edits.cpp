// Edits brought into the instances a stage runs, as an editing tool brings them: flags, angle offsets
// and control profiles of every running instance of an emitter (and when the effect must restart
// instead), maximum life, a ribbon's path resampled into its running segments, and the camera
// attachment of a running effect. None of them moves the ribbon buckets' dispatch walk.

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/ribbon_fixture.h"

#include "vyrelight_editing.h"

namespace {

// Fixture for tests that add effects, run a few ticks, change the descriptors and then call a
// refresh or attach function on the stage. The tests compare the running state with the edited
// descriptor, so the edit must come between Run and the refresh.
class RunningEdits : public test_kit::RibbonStageTest {
protected:
    void SetUp() override {
        RibbonStageTest::SetUp();
        StartWorkers(0);
    }

    void Run(int ticks) {
        // Sub-steps have a fixed length of 20.0, so Run(3) advances the stage by 60.0.
        for (int tick = 0; tick < ticks; tick++) vyr_UpdateStageSubStep(stage, 20.0, true);
    }

    // The running particle-emitter states of every effect's emitter i.
    std::vector<vyr_particle_emitter_state_s*> Instances(const std::vector<uint32_t>& handles, uint32_t i) {
        // The list is looked up anew from the handles at each call and keeps their order, one
        // state per handle.
        std::vector<vyr_particle_emitter_state_s*> states;
        for (uint32_t handle : handles) states.push_back(EmitterState(handle, i));
        return states;
    }
};

TEST_F(RunningEdits, FlagsAndAnglesReachEveryRunningInstanceAndTheirOwnBitsStay) {
    vyr_effect_descriptor_s* effect = Fountain("F", 1, 100.0f, 500.0f, 10.0f);
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    // Two instances of one effect, so a refresh that stopped at the first one found would fail.
    const std::vector<uint32_t> handles = {Add(effect), Add(effect)};
    Run(3);
    // The bit is set on the instances alone, not on the descriptor, so it stands for state that
    // belongs to the run and must survive the refresh.
    for (vyr_particle_emitter_state_s* state : Instances(handles, 0)) state->state_flags |= VYR_EMITTER_STATE_TELEPORT;

    // Toggling makes this a real change whatever value the fixture gave the flag; setting it might
    // change nothing.
    emitter->common.property_flags ^= VYR_PROPERTY_BASE_UNIFORM_SIZE;
    emitter->common.angle_offset = 1.25f;
    EXPECT_FALSE(vyr_RefreshRunningEmitters(stage, emitter));
    for (vyr_particle_emitter_state_s* state : Instances(handles, 0)) {
        EXPECT_EQ(state->common.property_flags, emitter->common.property_flags);
        EXPECT_EQ(state->common.angle_offset, 1.25f);
        // Exact equality checks both directions: the descriptor's cached flags arrive, the
        // instance's own bit stays, and no other bit is left over.
        EXPECT_EQ(state->state_flags, emitter->cached_state_flags | VYR_EMITTER_STATE_TELEPORT);
    }
}

// An edit the running particles cannot follow asks for a restart and leaves the instance's state
// flags as they were.
TEST_F(RunningEdits, ANewNoiseKindOrAPathTurnedOnAsksForARestart) {
    // The edit is a plain function pointer, so the lambdas in the table cannot capture anything;
    // whatever they change is reached through the emitter passed in.
    struct Case {
        const char* name;
        void (*edit)(vyr_effect_descriptor_s* emitter);
        bool restart;
    };
    const Case cases[] = {
        {"yaw offset", [](vyr_effect_descriptor_s* e) { e->common.angle_offset_yaw = 0.5f; }, false},
        {"curl noise force",
         [](vyr_effect_descriptor_s* e) {
             vyr_force_s* force = vyr_AddEmitterForce(e, vyr_force_noise);
             force->enabled = 1;
             force->noise_algorithm = 3; // curl
         },
         true},
        {"path emission", [](vyr_effect_descriptor_s* e) { vyr_GetSharedProperties(e)->emission_type = vyr_emission_path; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the previous case's instance, so the refresh meets only the effect added in
        // this pass.
        vyr_ClearStage(stage, false);
        vyr_effect_descriptor_s* effect = Fountain(c.name, 1, 100.0f, 500.0f, 10.0f);
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        const uint32_t handle = Add(effect);
        Run(2);
        // Copied by value before the edit, because the refresh works on the running state itself.
        const uint32_t state_flags = EmitterState(handle, 0)->state_flags;
        c.edit(emitter);
        EXPECT_EQ(vyr_RefreshRunningEmitters(stage, emitter), c.restart);
        // The control profile is expected to arrive in all three cases, restart or not; it is the
        // state flags that are held back when a restart is asked for.
        EXPECT_EQ(EmitterState(handle, 0)->common.control_profile, emitter->common.control_profile);
        if (c.restart) {
            EXPECT_EQ(EmitterState(handle, 0)->state_flags, state_flags);
        }
    }
}

TEST_F(RunningEdits, RibbonFlagsReachTheRunningRibbonAndTheDispatchWalkStays) {
    vyr_effect_descriptor_s* effect = RibbonEffect("R", 10.0f, 1000.0f, 8);
    vyr_effect_descriptor_s* ribbon = effect->children.data[0];
    Add(effect);
    Run(3);
    // Starting from 1 rather than 0 matters: a search that reset the walk to its beginning would
    // go unnoticed if the walk already stood there.
    stage->ribbon_buckets.walk_position = 1; // mid-walk: the search must not move it
    const vyr_ribbon_emitter_state_s* running = vyr_FindRunningRibbon(stage, ribbon);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running, RibbonState(stage, 0));
    ribbon->ribbon_flags ^= VYR_RIBBON_STATIC;
    EXPECT_FALSE(vyr_RefreshRunningEmitters(stage, ribbon));
    EXPECT_EQ(running->ribbon_flags, ribbon->ribbon_flags);
    EXPECT_EQ(stage->ribbon_buckets.walk_position, 1u);
    // Puts the walk back at its start, so the stage is not torn down in the middle of a walk.
    stage->ribbon_buckets.walk_position = 0;
}

TEST_F(RunningEdits, MaxLifeReachesTheRunningInstancesOfEveryEmitterOfAnEffectHiddenOnesToo) {
    vyr_effect_descriptor_s* effect = Fountain("F", 2, 100.0f, 500.0f, 10.0f);
    const uint32_t handle = Add(effect);
    Run(2);
    vyr_HideDescriptor(effect->children.data[1]);
    // Gives base lives of 900 and 1000, both above the 500 the instances were started with, so a
    // value that was not refreshed is easy to tell apart.
    for (uint32_t i = 0; i < 2; i++) SetGraph(effect->children.data[i], vyr_graph_base_life, 900.0f + 100.0f * i);
    // EXPECT_EQ takes its operands by reference, so the instance's field is read after the refresh
    // has run, whichever operand is evaluated first.
    EXPECT_EQ(vyr_RefreshRunningMaxLife(stage, effect->children.data[0]), EmitterState(handle, 0)->common.max_life);
    EXPECT_EQ(EmitterState(handle, 1)->common.max_life, 500.0f); // only the emitter asked for
    // Given the effect instead of one emitter, the refresh covers its children, including the one
    // hidden above.
    vyr_RefreshRunningMaxLife(stage, effect);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(EmitterState(handle, i)->common.max_life, effect->children.data[i]->common.max_life);
        // A lower bound, since the test sets the base life alone and leaves open what else goes
        // into the maximum. It also rules out that descriptor and instance agree on an old value.
        EXPECT_GE(EmitterState(handle, i)->common.max_life, 900.0f + 100.0f * i);
    }
    EXPECT_EQ(vyr_FindRunningEmitter(stage, effect->children.data[1]), EmitterState(handle, 1));
}

// Every running instance of the ribbon takes the moved path (two instances of the effect here, which
// share their bucket's run of the path's samples).
TEST_F(RunningEdits, AMovedPathIsResampledIntoEveryRunningRibbonsSegments) {
    vyr_effect_descriptor_s* effect = RibbonEffect("R", 10.0f, 1000.0f, 8);
    vyr_effect_descriptor_s* ribbon = effect->children.data[0];
    Add(effect);
    Add(effect);
    Run(3);
    const vyr_ribbon_emitter_state_s* running[2] = {RibbonState(stage, 0), RibbonState(stage, 1)};
    ASSERT_NE(running[0], nullptr);
    ASSERT_NE(running[1], nullptr);
    EXPECT_EQ(vyr_FindRunningRibbon(stage, ribbon), running[0]);
    const uint32_t count = running[0]->path_segment_count;
    ASSERT_GT(count, 0u);
    vyr_emitter_path_s* path = vyr_GetLibraryPath(library, ribbon->common.path);
    for (vyr_vec3_t& point : path->points) point.x += 2.0f;
    // The nodes are rebuilt from the moved points before anything samples the path, as the
    // expected segments and the refresh both read this same path object.
    vyr_BuildPathNodes(path);
    // Rounds the room up to a multiple of four, for example 5 segments to 8 while 8 stays 8. The
    // comparison below covers just the first count entries.
    std::vector<vyr_ribbon_segment_s> expected((count + 3u) & ~3u);
    vyr__sample_path_into_segments(path, expected.data(), count);
    vyr_RefreshRunningRibbonPath(stage, ribbon, path);
    for (const vyr_ribbon_emitter_state_s* instance : running) {
        ASSERT_EQ(instance->path_segment_count, count);
        const vyr_ribbon_bucket_s* bucket = BucketOf(stage, instance);
        // The offset picks the run of samples this instance points at inside its bucket's array.
        // Comparing bytes is fair because the expected run came from the same sampling function
        // and the same count.
        EXPECT_EQ(memcmp(bucket->path_segments.data + instance->path_segment_start, expected.data(), count * sizeof(vyr_ribbon_segment_s)), 0);
    }
    // A path that is not the ribbon's changes nothing.
    vyr_ribbon_bucket_s* bucket = BucketOf(stage, running[0]);
    vyr_emitter_path_s* other = vyr_GetLibraryPath(library, vyr_AddLibraryPath(library));
    // Copies the segments of the whole bucket, not just this ribbon's run, so a stray write
    // elsewhere in it shows up too.
    const std::vector<vyr_ribbon_segment_s> kept(bucket->path_segments.data, bucket->path_segments.data + bucket->path_segments.size);
    vyr_RefreshRunningRibbonPath(stage, ribbon, other);
    EXPECT_EQ(memcmp(bucket->path_segments.data, kept.data(), kept.size() * sizeof(vyr_ribbon_segment_s)), 0);
}

TEST_F(RunningEdits, TheCameraAttachmentIsAFlagOfTheRunningEffectOnly) {
    vyr_effect_descriptor_s* effect = Fountain("F", 1, 100.0f, 500.0f, 10.0f);
    const uint32_t handle = Add(effect);
    vyr_AttachEffectToCamera(stage, handle, true);
    EXPECT_TRUE(vyr_GetRunningEffect(stage, handle)->state_flags & VYR_EFFECT_ATTACHED_TO_CAMERA);
    vyr_AttachEffectToCamera(stage, handle, false);
    EXPECT_FALSE(vyr_GetRunningEffect(stage, handle)->state_flags & VYR_EFFECT_ATTACHED_TO_CAMERA);
    // An invalid handle yields null from the lookup, which callers have to test before they read
    // any flags.
    EXPECT_EQ(vyr_GetRunningEffect(stage, VYR_INVALID_EFFECT_HANDLE), nullptr);
    vyr_AttachEffectToCamera(stage, VYR_INVALID_EFFECT_HANDLE, true); // nothing, and no crash
    vyr_AttachEffectToCamera(nullptr, handle, true);
    EXPECT_EQ(vyr_FindRunningEmitter(nullptr, effect->children.data[0]), nullptr);
    // Without a stage there is nothing running, so the answer is that no restart is needed.
    EXPECT_FALSE(vyr_RefreshRunningEmitters(nullptr, nullptr));
}

} // namespace
