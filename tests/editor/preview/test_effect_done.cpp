// The finishing test of a running effect (the main loop's restart when an effect ends) and the
// depth order of a recorded frame's particles.
#include <gtest/gtest.h>

#include <vector>

#include "preview/effect_done.h"
#include "support/editor/library_files_fixture.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

// One row of facts about an effect and the expected answer. The three flags share a line and are
// filled by position, so a row's booleans must keep this order.
struct DoneCase {
    const char* name;
    double age_ms;
    bool particles_alive, emitter_time_not_behind, gpu_or_ribbons_alive;
    std::vector<EffectDoneEmitter> emitters;
    bool done;
};

} // namespace

// Except in the first row, the flag rows use an age of 5000 ms, well past the 400 ms that plain
// asks for, so only the raised flag can make the answer false.
TEST(EffectIsDone, RulesAnswerInTheirOrder) {
    const EffectDoneEmitter plain = {0.0f, false, 300.0f, 100.0f};       // waits 100, lives up to 300
    // The bound here is 2000 + 100 + 300 = 2400 ms, which is why 2300 is still running and 2500 is
    // done.
    const EffectDoneEmitter delayed = {2000.0f, false, 300.0f, 0.0f};    // waits 2100
    const EffectDoneEmitter single_long = {0.0f, true, 50000.0f, 0.0f};  // a single shot's life is not counted
    // The larger of 200 and 1500 counts, giving 1500 + 100 = 1600 ms; the life alone would give
    // 300 and end the effect at 1550.
    const EffectDoneEmitter long_variation = {0.0f, false, 200.0f, 1500.0f};
    const DoneCase cases[] = {
        {"nothing left, old enough", 1200.0, false, false, false, {plain}, true},
        {"particles alive", 5000.0, true, false, false, {plain}, false},
        {"emitter clock reached the age", 5000.0, false, true, false, {plain}, false},
        {"GPU particles or ribbons alive", 5000.0, false, false, true, {plain}, false},
        {"younger than a second", 999.0, false, false, false, {}, false},
        {"exactly a second", 1000.0, false, false, false, {}, false},
        {"just past a second, no emitters", 1000.5, false, false, false, {}, true},
        {"within a spawn delay plus 100 ms", 2100.0, false, false, false, {delayed}, false},
        {"past the spawn delay and its life", 2500.0, false, false, false, {delayed}, true},
        {"past the delay, not the life after it", 2300.0, false, false, false, {delayed}, false},
        {"a single shot's life is not waited for", 1001.0, false, false, false, {single_long}, true},
        {"the variation's last value counts", 1550.0, false, false, false, {long_variation}, false},
        {"past the variation's last value", 1601.0, false, false, false, {long_variation}, true},
        // Bounds chain: max(0, 300) + 100 = 400, then max(400, 1500) + 100 = 1600.
        {"chained emitters within the bound", 1600.0, false, false, false, {plain, long_variation}, false},
        {"chained emitters past the bound", 1600.5, false, false, false, {plain, long_variation}, true},
    };
    for (const DoneCase& c : cases) {
        EffectDoneFacts facts = {};
        facts.age_ms = c.age_ms;
        facts.particles_alive = c.particles_alive;
        facts.emitter_time_not_behind = c.emitter_time_not_behind;
        facts.gpu_or_ribbons_alive = c.gpu_or_ribbons_alive;
        // The facts only borrow the row's vector, which outlives the call. For a row without
        // emitters the pointer may be null, so the count of 0 has to decide.
        facts.emitters = c.emitters.data();
        facts.emitter_count = (uint32_t)c.emitters.size();
        EXPECT_EQ(EffectDoneFromFacts(facts), c.done) << c.name;
    }
}

class EffectDoneOnStage : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        // A throwaway stage is made and freed before the baseline is read, so memory that the
        // first stage leaves allocated is already counted. The library and the real stage must
        // come after the baseline.
        vyr_stage_info_s first;
        vyr_FreeStage(vyr_CreateStage(*vyr_CreateStageInfo(&first, 0)));
        blocks_before = vyrGetAllocator()->blocks_in_use; // the registry of stages grew once
        library = vyr_CreateLibrary();
        effect = test_kit::Fountain(library, "Fountain", 1, 100.0f, 300.0f, 1.0f);
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_particles = 1000;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        handle = vyr__add_effect_to_stage(stage, effect);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, hence the null checks. The stage
    // goes before the library whose effect it runs.
    void TearDown() override {
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        LibraryFilesTest::TearDown();
    }
    // Advances in whole 60 Hz frames until at least ms has been covered, so it can overshoot by a
    // frame: Run(10.0) updates once, by about 16.7 ms.
    void Run(double ms) {
        for (double t = 0.0; t < ms; t += 1000.0 / 60.0) vyr_UpdateStage(stage, 1000.0 / 60.0);
    }
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_stage_s* stage = nullptr;
    uint32_t handle = VYR_INVALID_EFFECT_HANDLE;
};

TEST_F(EffectDoneOnStage, AFountainEndsOnlyOnceItsParticlesHaveDied) {
    Run(500.0);
    EXPECT_FALSE(EffectIsDone(stage, handle)) << "younger than a second";
    // The age is now about 1500 ms, so being younger than a second no longer explains a false
    // answer.
    Run(1000.0);
    EXPECT_FALSE(EffectIsDone(stage, handle)) << "still spawning";
    EXPECT_FALSE(StageIsDone(stage));
    // With spawning off, the next 1000 ms outlast the 300 ms life of the particles already out.
    vyr_DisableStageSpawning(stage, true);
    Run(1000.0);
    EXPECT_TRUE(EffectIsDone(stage, handle)) << "its last particles lived 300 ms";
    EXPECT_TRUE(StageIsDone(stage)) << "its only effect finished";
    EXPECT_FALSE(EffectIsDone(stage, 0xFFFFu)) << "a slot out of range";
    EXPECT_FALSE(EffectIsDone(nullptr, handle));
    EXPECT_FALSE(StageIsDone(nullptr));
    // A second effect started now keeps the stage going.
    vyr_DisableStageSpawning(stage, false);
    // One unfinished effect is enough to keep StageIsDone false.
    ASSERT_NE(vyr__add_effect_to_stage(stage, effect), VYR_INVALID_EFFECT_HANDLE);
    Run(100.0);
    EXPECT_FALSE(StageIsDone(stage)) << "the new effect is younger than a second";
    vyr_ClearStage(stage, false);
    EXPECT_FALSE(StageIsDone(stage)) << "a stage that runs nothing has nothing that finished";
}

// Depths sort in descending order and the sort must be stable: for 1, 5, 3, 5, 1 the two fives
// come first as rows 1 and 3, then row 2, then the ones as rows 0 and 4.
TEST(InsertionSortParticleFrame, LargerKeysFirstAndEqualKeysKeepTheirOrder) {
    struct SortCase {
        std::vector<float> depths;
        std::vector<uint32_t> order; // the rows' original indexes after sorting
    };
    const SortCase cases[] = {
        {{}, {}},
        {{3.0f}, {0}},
        {{1.0f, 2.0f}, {1, 0}},
        {{2.0f, 1.0f}, {0, 1}},
        {{1.0f, 5.0f, 3.0f, 5.0f, 1.0f}, {1, 3, 2, 0, 4}},
        {{2.0f, 2.0f, 2.0f}, {0, 1, 2}},
        {{-1.0f, 0.0f, -3.0f, 4.0f}, {3, 1, 0, 2}},
    };
    for (const SortCase& c : cases) {
        std::vector<vyr_particle_frame_t> rows(c.depths.size());
        for (uint32_t i = 0; i < rows.size(); i++) {
            // Rows of equal depth can be told apart only by this index.
            rows[i].index = i;
            rows[i].depth = c.depths[i];
        }
        vyr_vector_t<vyr_particle_frame_t> frame = {}; // over the rows' storage: the sort never grows it
        frame.data = rows.data();
        frame.size = frame.capacity = (uint32_t)rows.size();
        InsertionSortParticleFrame(&frame);
        // Fatal on a mismatch, because the loop below indexes c.order by the frame's size.
        ASSERT_EQ(frame.size, c.order.size());
        for (uint32_t i = 0; i < frame.size; i++) EXPECT_EQ(frame.data[i].index, c.order[i]) << "row " << i << " of " << c.depths.size();
    }
    // Passes by returning: a null frame must be accepted.
    InsertionSortParticleFrame(nullptr);
}
