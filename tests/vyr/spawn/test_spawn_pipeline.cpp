// The spawn job and its pipeline on a stage: the age stage (ages, uids, lives against their graphs),
// a spawn source's timers, the placements of Point, Line, Icosphere, Other Emitter and user runs,
// size, spin, weight, noise and image-frame attributes, the user-location emitter sizes and
// modifiers, the host's spawn callback across the ring wrap, two emitters of one ordered effect
// writing their ordering records at once, and the stages' four-wide draws.

#include <math.h>

#include <set>
#include <thread>
#include <vector>

#include "support/vyr/spawn_fixture.h"

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "spawn/icospheres.h"
#include "spawn/spawn_frame.h"

namespace {

using test_kit::Length;
using test_kit::Unpack10;

// Fixture for the spawn job tests. A test builds one or more emitters, hands a work entry to
// vyr__do_spawn_work or to a single stage, and reads the results back per particle. Particle j of
// an entry need not lie at array index j, because new rows run round the bank's ring, so reads go
// through Row(entry, j), directly or by At.
class SpawnPipeline : public test_kit::SpawnTest {
protected:
    // One emitter of `type` with the given emitter flags set (and the shape flags cleared).
    void Make(uint32_t type, uint32_t flags = 0) {
        // The order counts. Tests that need the effect's set of user locations raise that flag on
        // the effect descriptor before calling Make, so that Start sees it. EffectState() is the
        // running instance, so its flags are changed only after Start.
        AddEmitter(type);
        Start();
        // With the uniform flag off, a global width multiplier leaves the height alone: the sizes
        // test doubles the width to 4 to 6 while the height keeps its own 3 to 3.5.
        EffectState()->effect_flags &= ~VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
        Tune(0, flags);
    }
    // Replaces the listed state flags of emitter i with `flags`, so a second Tune in a test swaps
    // one mode for another instead of adding to it. A flag outside the list, such as
    // VYR_STATE_SPAWN_LOCATION_SOURCE, is only added, and a later Tune does not take it away.
    void Tune(uint32_t i, uint32_t flags) {
        const uint32_t cleared = VYR_STATE_RELATIVE_POSITION | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_FILL_AREA |
                                 VYR_STATE_GRID_SPAWN_RANDOM | VYR_STATE_SINGLE | VYR_STATE_RANDOM_COLOR | VYR_STATE_EMITTER_HANDLE_AUTO_CENTER |
                                 VYR_STATE_IMAGE_RANDOM_START_FRAME;
        Emitter(i)->common.state_flags = (Emitter(i)->common.state_flags & ~cleared) | flags;
        Emitter(i)->common.property_flags &= ~(VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_ORIENT_TO_CAMERA);
        // Impulse, emission steps, roll steps and angle setting go back to zero, so that
        // velocities and angles depend only on what a test sets. A test that wants one of them has
        // to set it after Make or Tune, or it is wiped here.
        Properties(i)->spawn_impulse = Properties(i)->spawn_impulse_variation = 0.0f;
        Properties(i)->emission_steps = {};
        Properties(i)->roll_steps = {};
        Properties(i)->angle_setting = 0;
    }
    // Returns the entry as the job left it, which Row needs to find the new particles. Emitter
    // state carries over from one Run to the next, such as the grid cursor, the source walk and
    // spawn_counter. Tests that compare two passes therefore put the bank and counters back in
    // between.
    vyr_spawn_work_entry_s Run(uint32_t i, uint32_t count) {
        vyr_spawn_work_entry_s entry = Entry(i, count);
        vyr__do_spawn_work(&stage->work_queue, &entry);
        return entry;
    }
    float At(const float* array, const vyr_spawn_work_entry_s& entry, uint32_t j) { return array[Row(entry, j)]; }
    uint32_t At(const uint32_t* array, const vyr_spawn_work_entry_s& entry, uint32_t j) { return array[Row(entry, j)]; }

    // The effect's user spawn-location set with `count` locations at x = 100, 200, ... (moving by -8 in x).
    vyr_user_spawn_locations_s* Locations(uint32_t count) {
        // Appends to the set that the effect state owns, so calling it twice would add more
        // locations rather than replace them. The null check only records a failure and does not
        // stop the helper.
        vyr_user_spawn_locations_s* set = EffectState()->spawn_locations;
        EXPECT_NE(set, nullptr);
        for (uint32_t i = 0; i < count; i++) {
            vyr_user_spawn_location_s location = {};
            location.position = {100.0f * (i + 1), 0, 0};
            // The step of -8 gives each location a move to blend over. A run of 4 particles then
            // steps back 2 at a time, and a run of 2 steps back 4 at a time.
            location.previous_position = {100.0f * (i + 1) - 8.0f, 0, 0};
            location.flags = VYR_LOCATION_IN_USE;
            // Generations start at 3 so that they differ from the location's index. An id built
            // from generation << 20 | index then shows whether both parts were used: location 1
            // gives 4 << 20 | 1.
            location.generation = 3 + i;
            location.rotation = VYR_PACKED_IDENTITY_ROTATION;
            set->locations.push_back(location);
            vyr_user_spawn_location_settings_s settings = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
            settings.user_data = 50 + i;
            // Locations and settings are parallel arrays, one index for both, so they have to be
            // pushed together. The set's active list is not filled here, since the tests write
            // their runs by hand with Runs.
            set->settings.push_back(settings);
        }
        return set;
    }
    // Runs {location, count} for the entry, as the spawn step shares them out.
    void Runs(vyr_spawn_work_entry_s* entry, std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
        // Fills in the run fields of an entry. The list must not be empty, because its first
        // element is read for run_end, and the counts have to add up to the entry's spawn count.
        // For {{0, 4}, {1, 2}} and 6 particles, run_count is 2 and run_end is 4, the particle at
        // which the second run takes over.
        entry->spawn_locations = EffectState()->spawn_locations;
        // The stage holds the runs of several entries in one list, so an entry knows its own by a
        // start index and a count. The start has to be read before the runs are pushed.
        entry->first_run = stage->user_spawn_runs.size;
        for (const auto& r : runs) {
            vyr_user_spawn_run_s run = {};
            run.location = r.first;
            run.count = r.second;
            stage->user_spawn_runs.push_back(run);
        }
        entry->run_count = (uint32_t)runs.size();
        entry->current_run = 0;
        entry->run_end = runs.begin()->second;
    }
};

// ------------------------------------------------------------------------------------------------
// Graph places and the job's refusals
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, GraphPlacesNameTheEmitterListsGraphs) {
    // Pairs a place in the emitter's graph list with the graph type it stands for, sampled from
    // the property, base, variation and factor groups. If one enum gains or loses a member and the
    // other does not, the pairs behind that point stop matching.
    const std::pair<uint32_t, uint32_t> places[] = {
        {vyr_emitter_graph_emission_pitch, vyr_graph_property_emission_pitch}, {vyr_emitter_graph_emission_range, vyr_graph_property_emission_range},
        {vyr_emitter_graph_splatter, vyr_graph_property_splatter},             {vyr_emitter_graph_arc_size, vyr_graph_property_arc_size},
        {vyr_emitter_graph_arc_offset, vyr_graph_property_arc_offset},         {vyr_emitter_graph_base_life, vyr_graph_base_life},
        {vyr_emitter_graph_base_width, vyr_graph_base_width},                  {vyr_emitter_graph_base_weight, vyr_graph_base_weight},
        {vyr_emitter_graph_base_roll_spin, vyr_graph_base_roll_spin},          {vyr_emitter_graph_variation_life, vyr_graph_variation_life},
        {vyr_emitter_graph_variation_height, vyr_graph_variation_height},      {vyr_emitter_graph_variation_weight, vyr_graph_variation_weight},
        {vyr_emitter_graph_variation_path_trajectory_scale, vyr_graph_variation_path_trajectory_scale},
        {vyr_emitter_graph_variation_roll_spin, vyr_graph_variation_roll_spin}, {vyr_emitter_graph_variation_noise_resolution, vyr_graph_variation_noise_resolution},
        {vyr_emitter_graph_factor_life, vyr_graph_factor_life},                {vyr_emitter_graph_factor_size, vyr_graph_factor_size},
        {vyr_emitter_graph_factor_velocity, vyr_graph_factor_velocity},        {vyr_emitter_graph_factor_intensity, vyr_graph_factor_intensity},
    };
    for (const auto& place : places) EXPECT_EQ(vyr__graph_type_of_list_index(vyr_type_emitter, place.first), place.second) << place.first;
    // The same lookup depends on the descriptor type: a ribbon emitter's list has its own places,
    // so its index must not be read against the emitter's list.
    EXPECT_EQ(vyr__graph_type_of_list_index(vyr_type_ribbon_emitter, vyr_ribbon_graph_overlength_width), (uint32_t)vyr_graph_overlength_width);
}

TEST_F(SpawnPipeline, EmittersWithoutTheirSourceSpawnNothing) {
    // Both emission types take their places from something else in the effect, and neither is
    // given a source here. The job has to turn the entry down before its first stage.
    AddEmitter(vyr_emission_other_emitter);
    AddEmitter(vyr_emission_spawn_on_ribbon);
    Start();
    for (uint32_t i = 0; i < 2; i++) {
        vyr_spawn_work_entry_s entry = Entry(i, 4);
        const uint32_t row = Row(entry, 0);
        // A marker in the first row the entry would use. The age stage writes a uid for every
        // particle it handles, so 77 still being there shows that it did not run, which a
        // spawn_count of 0 alone would not prove.
        entry.particles->uid[row] = 77;
        vyr__do_spawn_work(&stage->work_queue, &entry);
        EXPECT_EQ(entry.spawn_count, 0u);
        EXPECT_EQ(entry.particles->uid[row], 77u) << "no stage ran";
    }
}

// ------------------------------------------------------------------------------------------------
// Age and life
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, AgeStageGivesAgesUidsAndLivesFromTheGraphs) {
    Make(vyr_emission_point);
    // Base and variation are both scaled by the global life value: (500 + draw x 100) x 2 gives
    // 1000 for a draw of 0 and 1200 at the top.
    SetGraph(0, vyr_emitter_graph_base_life, 500.0f);
    SetGraph(0, vyr_emitter_graph_variation_life, 100.0f);
    EffectState()->global_values[vyr_global_value_life] = 2.0f; // lives from 1000 to 1200
    const uint32_t count = 10000;
    vyr_spawn_work_entry_s entry = Entry(0, count);
    const uint32_t first_uid = entry.uid_counter;
    // Runs the age stage alone, so the values checked below are its own and not those of a later
    // stage. It takes one uid per particle from the entry's counter.
    vyr__spawn_particle_age(&stage->work_queue, &entry);
    EXPECT_EQ(entry.uid_counter, first_uid + count);
    float age = 0.0f;
    double life_sum = 0;
    std::set<uint32_t> uids;
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t row = Row(entry, j);
        ASSERT_EQ(entry.particles->flags[row], 0x100u);
        ASSERT_EQ(entry.particles->age[row], age) << "a running float sum of dt / c";
        // The expected age is added up in float just as the stage does it. Computing j * step
        // instead would round differently after a few particles, and the exact comparison above
        // would fail.
        age += 16.0f / (float)count;
        ASSERT_EQ(entry.particles->uid[row], vyr__hash_mix32(first_uid + j));
        uids.insert(entry.particles->uid[row]);
        const float life = 1.0f / entry.particles->inverse_max_age[row];
        // The bank stores the reciprocal of the life, so turning it back into milliseconds rounds
        // a second time. The 0.01 ms on either side allows for that.
        ASSERT_GE(life, 1000.0f - 0.01f);
        ASSERT_LE(life, 1200.0f + 0.01f);
        ASSERT_EQ(entry.particles->age_fraction[row], entry.particles->age[row] * entry.particles->inverse_max_age[row]);
        ASSERT_EQ(entry.particles->intensity_factor[row], 1.0f);
        life_sum += life;
    }
    // An even spread from 1000 to 1200 has a mean of 1100 and a standard deviation of about 58.
    // Over 10000 particles the mean itself strays by about 0.6, so 3 is a wide margin for a sound
    // generator and still shows a skewed one.
    EXPECT_NEAR(life_sum / count, 1100.0, 3.0);
    // The counters first_uid + j are all different, so a one to one mix has to give 10000
    // different ids. A single collision would shrink the set.
    EXPECT_EQ(uids.size(), count) << "the mix is one to one";
    EXPECT_EQ(vyr__hash_mix32(0x12345678u), 0x5B6A5F90u) << "the finaliser's constants";
}

TEST_F(SpawnPipeline, ShortLivesAreOneMillisecondAndLoopedSinglesLiveTheLoop) {
    struct Case {
        float base;
        bool wrap;
        float loop;
        // The four cases are: a base life under 1 ms, no life at all, a looped single whose life
        // of 300 gives way to the loop's 2000, and a loop of 0.25 ms. The last shows that the
        // floor of 1 ms is applied after the loop length has replaced the life.
        float life;
    } cases[] = {{0.5f, false, 0, 1.0f}, {0.0f, false, 0, 1.0f}, {300.0f, true, 2000.0f, 2000.0f}, {300.0f, true, 0.25f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + c.loop);
        // Starts each case on a fresh stage, so the recording flag and loop length of one case do
        // not reach the next. The SetUp here pairs with the TearDown that the test framework runs
        // at the end.
        TearDown();
        SetUp();
        Make(vyr_emission_point);
        SetGraph(0, vyr_emitter_graph_base_life, c.base);
        if (c.wrap) {
            // The loop length replaces the life when the emitter wraps its single shot and the
            // stage is making a looped recording, so both flags and the length are set together.
            Emitter(0)->state_flags |= vyr_state_wrap_single;
            vyr__stage_set_flags(stage, VYR_STAGE_LOOPED_RECORDING);
            stage->recording_loop_length = c.loop;
        }
        vyr_spawn_work_entry_s entry = Entry(0, 3);
        vyr__spawn_particle_age(&stage->work_queue, &entry);
        // Compared exactly, which works because the expected side is the same float division as
        // the stored reciprocal.
        for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(At(entry.particles->inverse_max_age, entry, j), 1.0f / c.life);
    }
}

// ------------------------------------------------------------------------------------------------
// Placements
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, PointParticlesStepBackAlongTheEmittersMove) {
    Make(vyr_emission_point);
    // The emitter moved 10 units in this tick. Four particles have ages of 0, 1/4, 1/2 and 3/4 of
    // the tick, so each is put back by that share of the move: 10, 7.5, 5 and 2.5. The newest one
    // sits at the current place.
    Emitter(0)->world_position = {10, 0, 0};
    Emitter(0)->previous_world_position = {0, 0, 0};
    const vyr_spawn_work_entry_s entry = Run(0, 4);
    const float xs[] = {10.0f, 7.5f, 5.0f, 2.5f};
    for (uint32_t j = 0; j < 4; j++) EXPECT_FLOAT_EQ(Position(entry, j).x, xs[j]) << j;

    // A handle turned by the emitter; a relative emitter keeps every particle at its origin.
    Emitter(0)->handle = {0, 0, 2};
    Emitter(0)->rotation = vyr__euler_to_quaternion(VYR_PI * 0.5f, 0, 0);
    // A single particle has age 0, so no step back along the move mixes into the result and only
    // the turned handle is added to the emitter's place.
    const vyr_spawn_work_entry_s handled = Run(0, 1);
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(Emitter(0)->rotation, {0, 0, 2});
    EXPECT_NEAR(Position(handled, 0).x, 10.0f + turned.x, 1e-5f);
    EXPECT_NEAR(Position(handled, 0).z, turned.z, 1e-5f);
    // The handle, the rotation and the world position are all still set. A relative particle at
    // the origin shows that none of them is written into its position.
    Tune(0, VYR_STATE_RELATIVE_POSITION);
    const vyr_spawn_work_entry_s relative = Run(0, 3);
    for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(Length(Position(relative, j)), 0.0f);
}

TEST_F(SpawnPipeline, LineGridWalksDownFromTheTop) {
    Make(vyr_emission_line, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_RELATIVE_POSITION);
    // Five places over a length of 100 are 100 / (5 - 1) = 25 apart. The walk goes from place 4
    // down to 0, and the sixth particle wraps back to place 4 at the top.
    Shared(0)->grid_columns = 5.0f;
    Emitter(0)->emitter_size[1] = 100.0f;
    const vyr_spawn_work_entry_s entry = Run(0, 6);
    const float ys[] = {100, 75, 50, 25, 0, 100};
    for (uint32_t j = 0; j < 6; j++) EXPECT_FLOAT_EQ(Position(entry, j).y, ys[j]) << j;
    // The cursor keeps the place used last: after 100, 75, 50, 25, 0, 100 that is place 4.
    EXPECT_EQ(Emitter(0)->cursor[1], 4.0f);

    Tune(0, VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_RELATIVE_POSITION);
    const vyr_spawn_work_entry_s up = Run(0, 3);
    // Going up, the first particle takes the place where the cursor was left, 4 x 25 = 100. The
    // step past the last place then wraps to 0, and the third particle is at 25.
    const float up_ys[] = {100, 0, 25};
    for (uint32_t j = 0; j < 3; j++) EXPECT_FLOAT_EQ(Position(up, j).y, up_ys[j]) << j;
}

TEST_F(SpawnPipeline, LineAsTrajectoryStartsAtTheOriginWithAScaledVelocity) {
    Make(vyr_emission_line);
    Emitter(0)->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    // The drawn scale adds up to 0.5 to a speed of 1, hence the range of 1 to 1.5 below. The
    // line's length goes into the path and not into the start position, which stays at the origin
    // for each of the 200 particles.
    SetGraph(0, vyr_emitter_graph_variation_path_trajectory_scale, 0.5f);
    const vyr_spawn_work_entry_s entry = Run(0, 200);
    for (uint32_t j = 0; j < 200; j++) {
        EXPECT_EQ(Length(Position(entry, j)), 0.0f);
        const float v = At(entry.particles->base_velocity, entry, j);
        ASSERT_GE(v, 1.0f);
        ASSERT_LE(v, 1.5f) << "the velocity stage does not overwrite it";
        ASSERT_EQ(entry.particles->orientation[Row(entry, j)], VYR_PACKED_IDENTITY_ROTATION);
    }
}

TEST_F(SpawnPipeline, IcospherePointsCoverTheSetOnTheEmittersEllipsoid) {
    // One pass walks the set in order and the other picks points at random. The fixture is rebuilt
    // for each, and the icosphere tables are made and freed inside the pass, so neither pass
    // starts from what the other left.
    for (uint32_t random : {0u, VYR_STATE_GRID_SPAWN_RANDOM}) {
        TearDown();
        SetUp();
        vyr__make_icospheres();
        Make(vyr_emission_icosphere, random | VYR_STATE_RELATIVE_POSITION);
        Shared(0)->grid_rows = 0.0f; // set 0: 42 points
        // Sizes are full extents, so 2, 4 and 6 mean half axes of 1, 2 and 3. That is why the
        // check divides y squared by 4 and z squared by 9.
        Emitter(0)->emitter_size[0] = 2.0f;
        Emitter(0)->emitter_size[1] = 4.0f;
        Emitter(0)->emitter_size[2] = 6.0f;
        // In order, 42 particles are exactly one walk through the set. At random, 4000 draws make
        // it practically certain that none of the 42 points is left out: the chance of missing a
        // given one is (41/42)^4000.
        const uint32_t count = random ? 4000 : 42;
        const vyr_spawn_work_entry_s entry = Run(0, count);
        // Positions are compared as exact floats. This works because the emitter is relative: the
        // same point scaled by the same sizes gives the same bits each time it is used.
        std::set<std::tuple<float, float, float>> points;
        for (uint32_t j = 0; j < count; j++) {
            const vyr_vec3_t p = Position(entry, j);
            ASSERT_NEAR(p.x * p.x + p.y * p.y / 4.0f + p.z * p.z / 9.0f, 1.0f, 1e-4f);
            points.insert({p.x, p.y, p.z});
        }
        EXPECT_EQ(points.size(), 42u) << "each point of the set once in order, all of them at random";
        if (!random) {
            EXPECT_EQ(Emitter(0)->cursor[0], 42.0f);
        }
        vyr__free_icospheres();
    }
}

// Another emitter's spawn-location list with `count` source rows at x = 10, 20, ...; rows in `fresh` have a timer of 0.
vyr_spawn_location_soa_s* SourceList(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, uint32_t count, std::set<uint32_t> fresh) {
    // Each call takes another list from the stage and points the emitter at it, so the cases of
    // one test do not see each other's timers. Row i moved by 4 in x and is at progress 0.25 x i.
    // A timer of 50 stands for a source that has already released.
    const uint32_t index = vyr__take_spawn_location_list(stage, 0x5150);
    emitter->spawn_location_list = index;
    vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[index];
    vyr_spawn_location_soa_s* arrays = &stage->spawn_location_arrays[index];
    list->size = count;
    for (uint32_t i = 0; i < count; i++) {
        arrays->position_x[i] = 10.0f * (i + 1);
        arrays->previous_position_x[i] = 10.0f * (i + 1) - 4.0f;
        arrays->position_y[i] = arrays->position_z[i] = arrays->previous_position_y[i] = arrays->previous_position_z[i] = 0.0f;
        arrays->age_fraction[i] = 0.25f * i;
        arrays->timer[i] = fresh.count(i) ? 0.0f : 50.0f;
    }
    return arrays;
}

// Every new source (timer 0) is settled in the tick it is seen, also when the tick has fewer
// particles than new sources: one left at timer 0 would fire late, from where it has moved to.
TEST_F(SpawnPipeline, SingleShotsOfOtherEmittersShareTheirCountOverNewSources) {
    struct Case {
        const char* name;
        std::set<uint32_t> fresh;   // of five source rows at x = 10, 20, ...
        uint32_t count;
        std::vector<float> xs;      // the particles' places, in ring order of their sources
    } cases[] = {
        {"7 over 3: 3, 2 and 2", {0, 2, 4}, 7, {10, 10, 10, 30, 30, 50, 50}},
        {"2 over 3: the last source gets none", {0, 2, 4}, 2, {10, 30}},
        {"1 over 4", {1, 2, 3, 4}, 1, {20}},
        {"3 over 3", {0, 1, 4}, 3, {10, 20, 50}},
    };
    Make(vyr_emission_other_emitter, VYR_STATE_SINGLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_spawn_location_soa_s* source = SourceList(stage, Emitter(0), 5, c.fresh);
        vyr_spawn_work_entry_s entry = Entry(0, c.count);
        // The job splits its count by this number of new sources, so it has to match the rows
        // whose timer is 0. It is set by hand here because the spawn step, which counts the
        // sources, does not run.
        entry.source_count = (uint32_t)c.fresh.size();
        vyr__do_spawn_work(&stage->work_queue, &entry);
        // The particles of a single shot sit at their source's current place. The previous place,
        // 4 units back, does not show in the expected values, unlike for a continuous emitter.
        for (uint32_t j = 0; j < c.count; j++) EXPECT_FLOAT_EQ(Position(entry, j).x, c.xs[j]) << j;
        // Every new source moves on by the tick's 16 ms, including one that got no particle, and
        // the sources already past their release keep 50. The timer is what stops a source from
        // counting as new again on the next tick.
        for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(source->timer[i], c.fresh.count(i) ? 16.0f : 50.0f) << "a source releases once, row " << i;
    }
}

// A spawn source's location list runs parallel to its bank: its new particles' rows start their
// source timers at 0 (so that a single shot from it counts them as new), and no other row changes.
TEST_F(SpawnPipeline, ASpawnSourcesNewParticlesStartTheirSourceTimers) {
    Make(vyr_emission_point, VYR_STATE_SPAWN_LOCATION_SOURCE);
    Emitter(0)->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    // No row is fresh, so all timers start at 50 and a 0 found afterwards can only have been
    // written by the job.
    vyr_spawn_location_soa_s* list = SourceList(stage, Emitter(0), 6, {});
    // Starting the ring at row 1 makes the rows differ from the particle numbers. A job that
    // indexed the list by particle would reset row 0 and miss row 3.
    ResetBank(0, 1);
    const vyr_spawn_work_entry_s entry = Run(0, 3);
    std::set<uint32_t> rows;
    for (uint32_t j = 0; j < 3; j++) rows.insert(Row(entry, j));
    EXPECT_EQ(rows, (std::set<uint32_t>{1, 2, 3}));
    for (uint32_t row = 0; row < 6; row++) EXPECT_EQ(list->timer[row], rows.count(row) ? 0.0f : 50.0f) << "row " << row;
}

TEST_F(SpawnPipeline, ContinuousOtherEmittersFollowTheirSourcesWithTheFactorGraphs) {
    Make(vyr_emission_other_emitter);
    SourceList(stage, Emitter(0), 3, {});
    SetLine(0, vyr_emitter_graph_factor_size, 1.0f, 3.0f);   // x 1 at progress 0, x 3 at 1
    SetLine(0, vyr_emitter_graph_factor_life, 1.0f, 1.0f);
    SetLine(0, vyr_emitter_graph_factor_intensity, 2.0f, 0.0f);
    SetLine(0, vyr_emitter_graph_factor_velocity, 1.0f, 1.0f);
    SetGraph(0, vyr_emitter_graph_base_width, 2.0f);
    SetGraph(0, vyr_emitter_graph_base_height, 2.0f);
    SetGraph(0, vyr_emitter_graph_base_life, 1000.0f);
    const vyr_spawn_work_entry_s entry = Run(0, 4);
    // Sources 0, 1, 2, 0; each particle blended from its source's place by its age (0, 4, 8, 12 of 16 ms).
    const uint32_t sources[] = {0, 1, 2, 0};
    // The first four particles serve sources 0, 1, 2 and 0. For particle 1 the source is at 20 and
    // came from 16, and a quarter of the tick back gives 19. Particle 2 reads the graphs at
    // progress 0.5, so its width is 2 x 2 = 4 and its intensity 1.
    for (uint32_t j = 0; j < 4; j++) {
        const float a = j * 4.0f / 16.0f;
        const float now = 10.0f * (sources[j] + 1);
        EXPECT_FLOAT_EQ(Position(entry, j).x, now * (1 - a) + (now - 4.0f) * a) << j;
        const float progress = 0.25f * sources[j];
        EXPECT_FLOAT_EQ(At(entry.particles->base_width, entry, j), 2.0f * (1.0f + 2.0f * progress)) << j;
        EXPECT_FLOAT_EQ(At(entry.particles->intensity_factor, entry, j), 2.0f - 2.0f * progress) << j;
    }
    // The cursor holds the source served last, here 0, and the next tick begins one past it.
    // Without it each tick would begin at the same source, and the first ones would get more
    // particles than the rest.
    EXPECT_EQ(Emitter(0)->cursor[1], 0.0f) << "the walk starts where the last tick stopped";
    const vyr_spawn_work_entry_s next = Run(0, 1);
    EXPECT_FLOAT_EQ(Position(next, 0).x, 20.0f) << "the next tick goes on with source 1";
}

TEST_F(SpawnPipeline, UserRunsTakeTheirAgesIdsAndPlacesFromTheirLocations) {
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    Make(vyr_emission_user);
    Locations(2);
    vyr_spawn_work_entry_s entry = Entry(0, 6);
    // Each run spreads its own particles over the tick: 16 / 4 = 4 ms apart for the first and 16 /
    // 2 = 8 ms for the second. The ages start again at 0 where the second run begins.
    Runs(&entry, {{0, 4}, {1, 2}});
    vyr__do_spawn_work(&stage->work_queue, &entry);
    const float ages[] = {0, 4, 8, 12, 0, 8};
    const float xs[] = {100, 98, 96, 94, 200, 196}; // from the current place back to the previous one
    for (uint32_t j = 0; j < 6; j++) {
        EXPECT_EQ(At(entry.particles->age, entry, j), ages[j]) << j;
        EXPECT_FLOAT_EQ(Position(entry, j).x, xs[j]) << j;
        // The id packs the location's generation above bit 20 and its index below, so a particle
        // can tell its location from a later one that reuses the same index.
        EXPECT_EQ(At(entry.particles->spawn_location_id, entry, j), j < 4 ? (3u << 20 | 0u) : (4u << 20 | 1u)) << j;
    }
}

// ------------------------------------------------------------------------------------------------
// Attributes
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, SizesFollowTheirGraphsAndTheUniformSwitch) {
    for (uint32_t uniform : {0u, 1u}) {
        TearDown();
        SetUp();
        Make(vyr_emission_point);
        if (uniform) Emitter(0)->common.property_flags |= VYR_PROPERTY_BASE_UNIFORM_SIZE;
        SetGraph(0, vyr_emitter_graph_base_width, 2.0f);
        SetGraph(0, vyr_emitter_graph_variation_width, 1.0f);
        SetGraph(0, vyr_emitter_graph_base_height, 3.0f);
        SetGraph(0, vyr_emitter_graph_variation_height, 0.5f);
        EffectState()->global_values[vyr_global_value_width] = 2.0f;
        const vyr_spawn_work_entry_s entry = Run(0, 2000);
        // The width is 2 x (2 + draw), so 4 to 6. In the uniform pass the height is that less 2,
        // so a draw of 0.5 gives 5 and 3. The height's own graphs, which would keep it between 3
        // and 3.5, no longer take part.
        for (uint32_t j = 0; j < 2000; j++) {
            const float w = At(entry.particles->base_width, entry, j), h = At(entry.particles->base_height, entry, j);
            ASSERT_GE(w, 4.0f);
            ASSERT_LE(w, 6.0f);
            if (uniform) {
                ASSERT_FLOAT_EQ(h, w - 2.0f) << "the height takes the width's draw";
            } else {
                ASSERT_GE(h, 3.0f);
                ASSERT_LE(h, 3.5f);
            }
        }
    }
}

TEST_F(SpawnPipeline, SpinAndAnglesIn2DAnd3D) {
    Make(vyr_emission_point);
    SetGraph(0, vyr_emitter_graph_base_roll_spin, 1.0f);
    SetGraph(0, vyr_emitter_graph_variation_roll_spin, 0.25f);
    Emitter(0)->common.angle_offset = 2.0f;
    const vyr_spawn_work_entry_s random_roll = Run(0, 1000);
    for (uint32_t j = 0; j < 1000; j++) {
        // Spin varies to both sides of its base, 1 - 0.25 to 1 + 0.25, unlike the sizes, where the
        // variation is only added. With no angle setting the roll is a draw scaled by the angle
        // offset, so it stays below 2.
        const float spin = At(random_roll.particles->base_spin_roll, random_roll, j);
        ASSERT_GE(spin, 0.75f);
        ASSERT_LE(spin, 1.25f);
        const float roll = vyr__bits_float(At(random_roll.particles->rotations, random_roll, j));
        ASSERT_GE(roll, 0.0f);
        ASSERT_LT(roll, 2.0f);
    }

    // Roll steps over a whole turn go on from the emitter's earlier particles.
    Emitter(0)->common.angle_offset = VYR_TWO_PI;
    Properties(0)->roll_steps = {vyr_angle_distribution_sequential, 4, 0.0f, 0};
    // Four steps over a whole turn are a quarter turn each. A counter of 2 makes the first new
    // particle the third in the sequence, at half a turn; the next is at three quarters, and the
    // one after wraps to 0.
    Emitter(0)->spawn_counter = 2;
    const vyr_spawn_work_entry_s steps = Run(0, 3);
    const float rolls[] = {VYR_PI, VYR_PI * 1.5f, 0.0f};
    for (uint32_t j = 0; j < 3; j++) EXPECT_NEAR(vyr__bits_float(At(steps.particles->rotations, steps, j)), rolls[j], 1e-5f) << j;

    // 3D: specified angles of 0 pack to the middle of each field.
    Emitter(0)->state_flags |= vyr_state_billboard_3d;
    Properties(0)->angle_setting = VYR_ANGLE_SPECIFY_PITCH | VYR_ANGLE_SPECIFY_YAW | VYR_ANGLE_SPECIFY_ROLL;
    Emitter(0)->common.angle_offset = Emitter(0)->common.angle_offset_pitch = Emitter(0)->common.angle_offset_yaw = 0.0f;
    const vyr_spawn_work_entry_s packed = Run(0, 2);
    // The three angles share one word in fields of 10 bits: pitch from bit 20, yaw from bit 10,
    // roll from bit 0. An angle is stored as a part of a whole turn around the middle value 511,
    // which leaves room for negative ones.
    EXPECT_EQ(At(packed.particles->rotations, packed, 0), 511u << 20 | 511u << 10 | 511u);
    Emitter(0)->common.angle_offset_pitch = VYR_PI * 0.5f; // a quarter turn: trunc(0.25 x 511 + 511)
    Emitter(0)->common.angle_offset = -VYR_PI;             // half a turn back: 255
    const vyr_spawn_work_entry_s quarter = Run(0, 1);
    EXPECT_EQ(At(quarter.particles->rotations, quarter, 0), 638u << 20 | 511u << 10 | 255u);
}

TEST_F(SpawnPipeline, WeightNoiseAndImageFrame) {
    Make(vyr_emission_point, VYR_STATE_IMAGE_RANDOM_START_FRAME);
    SetGraph(0, vyr_emitter_graph_base_weight, 2.0f);
    SetGraph(0, vyr_emitter_graph_variation_weight, 0.5f);
    SetGraph(0, vyr_emitter_graph_variation_noise_resolution, 3.0f);
    EffectState()->global_values[vyr_global_value_weight] = 3.0f;
    EffectState()->noise_base_offset = 100.0f;
    Emitter(0)->common.control_profile |= vyr_profile_noise_simplex;
    Shared(0)->noise_offset_variation = 10.0f;
    Shared(0)->base_noise_step_x = 1000.0f;
    Shared(0)->base_noise_step_y = Shared(0)->base_noise_step_z = 0.0f;
    Shared(0)->image_start_frame = 2.0f;
    vyr_image_data_s image = {};
    image.frame_count = 8.0f;
    Emitter(0)->common.image = &image;
    // The noise offset moves with the emitter's age in seconds: 100 from the effect, 1000 x 0.5
    // from the step in x, and a draw of up to 10. The step in y is 0, so y stays between 100 and
    // 110.
    Emitter(0)->age = 500.0;
    const vyr_spawn_work_entry_s entry = Run(0, 1000);
    for (uint32_t j = 0; j < 1000; j++) {
        const float w = At(entry.particles->base_weight, entry, j);
        ASSERT_GE(w, 4.5f);
        ASSERT_LE(w, 7.5f);
        const float nx = At(entry.particles->noise_offset_x, entry, j), ny = At(entry.particles->noise_offset_y, entry, j);
        ASSERT_GE(nx, 600.0f); // 100 + 1000 x 0.5 s + up to 10
        ASSERT_LT(nx, 610.0f);
        ASSERT_GE(ny, 100.0f);
        ASSERT_LT(ny, 110.0f);
        ASSERT_FLOAT_EQ(At(entry.particles->noise_resolution, entry, j), 3.01f);
        ASSERT_EQ(At(entry.particles->instance_index, entry, j), VYR_NONE);
        // The random start frame is a draw times the frame count of 8. The start frame of 2 is not
        // added to it, or values of 8 and more would turn up.
        const float frame = At(entry.particles->image_frame, entry, j);
        ASSERT_GE(frame, 0.0f);
        ASSERT_LT(frame, 8.0f);
    }

    // No weight graph: 0; no noise force: the offsets are left alone; a still image: the start frame.
    SetGraph(0, vyr_emitter_graph_base_weight, 0.0f);
    Emitter(0)->common.control_profile &= ~vyr_profile_noise_simplex;
    image.frame_count = 1.0f;
    vyr_spawn_work_entry_s plain = Entry(0, 3);
    // The marker tells offsets the job left alone from offsets it set to 0.
    for (uint32_t j = 0; j < 3; j++) plain.particles->noise_offset_x[Row(plain, j)] = -1.0f;
    vyr__do_spawn_work(&stage->work_queue, &plain);
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(At(plain.particles->base_weight, plain, j), 0.0f);
        EXPECT_EQ(At(plain.particles->noise_offset_x, plain, j), -1.0f);
        // The random start flag is still set, but with only one frame the image's start frame is
        // used as it is.
        EXPECT_EQ(At(plain.particles->image_frame, plain, j), 2.0f);
    }
    // The image lives on this function's stack, while the emitter lives until the fixture is torn
    // down, so the pointer is taken back before the test returns.
    Emitter(0)->common.image = nullptr;
}

TEST_F(SpawnPipeline, OneEntryGivesTheSameParticlesEveryTime) {
    Make(vyr_emission_area, VYR_STATE_RANDOM_COLOR);
    SetGraph(0, vyr_emitter_graph_variation_life, 500.0f);
    SetGraph(0, vyr_emitter_graph_splatter, 0.3f);
    SetGraph(0, vyr_emitter_graph_emission_range, 1.0f);
    std::vector<float> first;
    for (int pass = 0; pass < 2; pass++) {
        // Puts back what the first pass moved on, the bank's place in its ring and the emitter's
        // spawn counter. The second entry then starts like the first, and a difference can only
        // come from the job itself.
        ResetBank(0);
        Emitter(0)->spawn_counter = 0;
        const vyr_spawn_work_entry_s entry = Run(0, 64);
        std::vector<float> values;
        for (uint32_t j = 0; j < 64; j++) {
            const uint32_t row = Row(entry, j);
            // Samples results of several stages: place, life, colour, direction and size. They are
            // compared without tolerance. Uids are not among them.
            values.insert(values.end(), {entry.particles->position_x[row], entry.particles->inverse_max_age[row], entry.particles->gradient_position[row],
                                         (float)entry.particles->velocity_normal[row], entry.particles->base_width[row]});
        }
        if (pass == 0) first = values;
        else EXPECT_EQ(values, first);
    }
}

// The stages work four particles at a time: every count from 1 to 11, with new rows running past
// the end of the bank's arrays at every offset, gives each particle what one particle at a time gives
// (the same draws in the same order, the same float arithmetic), bit for bit.
// The stages' four-wide draws: each lane the bits of the scalar draw, at outputs where a rounding
// could go the other way (in either lane of a pair), and in order over many generator states.
TEST(SpawnDraws, FourWideDrawsAreTheScalarDrawsInOrder) {
    const uint64_t outputs[] = {0,
                                1,
                                0x3FF,
                                0x400,
                                0xC00,
                                0x00000000FFFFFFFFull,
                                0x0000000100000400ull,
                                0x7FFFFFFFFFFFFC00ull,
                                0x8000000000000000ull,
                                0x8000000000000400ull,
                                0x8000008000000000ull,
                                0xC90FDAA2FFFFFFFFull,
                                0xFFFFFF0000000000ull,
                                0xFFFFFF7FFFFFFFFFull,
                                0xFFFFFF8000000000ull,
                                0xFFFFFFFFFFFFFFFFull};
    for (uint64_t a : outputs) {
        // Pairs each output with each other one and with itself, 16 x 16 pairs, so every value
        // passes through both lanes and beside every neighbour. A carry or rounding that leaks
        // from one lane into the other would show.
        for (uint64_t b : outputs) {
            alignas(16) double wide[2];
            // _mm_set_epi64x takes the high lane first, so a lands in wide[0] and b in wide[1].
            // The aligned store needs the 16-byte alignment of the array.
            _mm_store_pd(wide, vyr__wide_random_doubles(_mm_set_epi64x((int64_t)b, (int64_t)a)));
            EXPECT_EQ((float)wide[0], vyr__random_draw(a)) << std::hex << a;
            EXPECT_EQ((float)wide[1], vyr__random_draw(b)) << std::hex << b;
        }
    }
    vyr_random_s random = vyr_CreateRandom(31);
    for (int i = 0; i < 20000; ++i) {
        // The copy follows the wide generator with single draws. One turn of the loop takes 4 + 8
        // + 12 = 24 draws from both, and the next turn starts from the state this one reached.
        vyr_random_s scalar = random;
        alignas(16) float four[4], first[4], second[4];
        _mm_store_ps(four, vyr__spawn_draws_4(&random));
        for (int k = 0; k < 4; ++k) ASSERT_EQ(four[k], vyr_GenerateRandom(&scalar)) << i << " lane " << k;
        __m128 a, b;
        vyr__spawn_draw_pairs_4(&random, &a, &b);
        _mm_store_ps(first, a);
        _mm_store_ps(second, b);
        // Pairs are drawn particle by particle: first[0], second[0], first[1], second[1] and so
        // on, not all of the first values and then all of the second. The triples below follow the
        // same order. It matches what a loop over single particles would draw.
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(first[k], vyr_GenerateRandom(&scalar)) << i << " pair " << k;
            ASSERT_EQ(second[k], vyr_GenerateRandom(&scalar)) << i << " pair " << k;
        }
        __m128 c;
        alignas(16) float third[4];
        vyr__spawn_draw_triples_4(&random, &a, &b, &c);
        _mm_store_ps(first, a);
        _mm_store_ps(second, b);
        _mm_store_ps(third, c);
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(first[k], vyr_GenerateRandom(&scalar)) << i << " triple " << k;
            ASSERT_EQ(second[k], vyr_GenerateRandom(&scalar)) << i << " triple " << k;
            ASSERT_EQ(third[k], vyr_GenerateRandom(&scalar)) << i << " triple " << k;
        }
        // Equal values are not enough. The generator must also end where 24 single draws would
        // leave it, or whatever is drawn next would differ between the two ways.
        ASSERT_EQ(memcmp(&random, &scalar, sizeof random), 0);
    }
}

TEST_F(SpawnPipeline, GroupsOfFourAndTheRingWrapGiveEachParticleItsOwnDraws) {
    Make(vyr_emission_point, VYR_STATE_RANDOM_COLOR | VYR_STATE_IMAGE_RANDOM_START_FRAME);
    SetGraph(0, vyr_emitter_graph_base_life, 300.0f);
    SetGraph(0, vyr_emitter_graph_variation_life, 700.0f);
    SetGraph(0, vyr_emitter_graph_base_weight, 2.0f);
    SetGraph(0, vyr_emitter_graph_variation_weight, 0.5f);
    SetGraph(0, vyr_emitter_graph_base_width, 3.0f);
    SetGraph(0, vyr_emitter_graph_variation_width, 1.5f);
    SetGraph(0, vyr_emitter_graph_base_height, 5.0f);
    SetGraph(0, vyr_emitter_graph_variation_height, 0.75f);
    SetGraph(0, vyr_emitter_graph_base_roll_spin, 1.0f);
    SetGraph(0, vyr_emitter_graph_variation_roll_spin, 0.25f);
    Emitter(0)->common.angle_offset = 2.0f;
    Emitter(0)->common.control_profile |= vyr_profile_noise_simplex;
    Shared(0)->noise_offset_variation = 10.0f;
    Shared(0)->base_noise_step_x = 3.0f;
    Shared(0)->base_noise_step_y = -7.0f;
    Shared(0)->base_noise_step_z = 0.125f;
    vyr_image_data_s image = {};
    image.frame_count = 8.0f;
    Emitter(0)->common.image = &image;
    Emitter(0)->age = 700.0;
    Emitter(0)->world_position = {10.0f, -3.0f, 1.0f};
    Emitter(0)->previous_world_position = {0.0f, 2.0f, -1.0f};

    // Up to 11 particles cover counts below four, whole groups, and two groups with a rest of 1, 2
    // or 3. For each count the wrap falls at every place from before the first particle to after
    // the last, so it also splits groups of four.
    for (uint32_t count = 1; count <= 11; count++) {
        for (uint32_t before_wrap = 0; before_wrap <= count; before_wrap++) {
            ResetBank(0, Bank(0)->capacity - before_wrap);
            vyr_spawn_work_entry_s entry = Entry(0, count);
            // Copied before the job because the age stage draws life and colour from the entry's
            // own generator and leaves it moved on. The salted streams further down start from
            // entry.random as it is after the job.
            const vyr_random_s seeds = entry.random;
            const uint32_t first_uid = entry.uid_counter;
            const float dt = (float)stage->frame_delta_ms;
            // Sizes and spin are resolved with the job's own helpers. This test is about draws and
            // arithmetic; the values the graphs give are checked in the tests above.
            const vyr_spawn_size_s size = vyr__resolve_spawn_size(&entry, *Emitter(0));
            const vyr_spawn_spin_s spin = vyr__resolve_spawn_spin(&entry, *Emitter(0));
            vyr__do_spawn_work(&stage->work_queue, &entry);
            ASSERT_EQ(entry.uid_counter, first_uid + count);

            const uint32_t index = Emitter(0)->emitter_index;
            vyr_random_s own = seeds;
            vyr_random_s weight = vyr__spawn_random(entry.random, index, vyr_salt_weight);
            vyr_random_s noise = vyr__spawn_random(entry.random, index, vyr_salt_noise);
            vyr_random_s frame = vyr__spawn_random(entry.random, index, vyr_salt_image_frame);
            vyr_random_s sizes = vyr__spawn_random(entry.random, index, vyr_salt_size);
            vyr_random_s spins = vyr__spawn_random(entry.random, index, vyr_salt_spin);
            const float t = entry.emitter_age * 0.001f;
            const float life = EffectState()->global_values[vyr_global_value_life], mass = EffectState()->global_values[vyr_global_value_weight];
            const vyr_particle_soa_s* p = entry.particles;
            float age = 0.0f;
            for (uint32_t j = 0; j < count; j++) {
                SCOPED_TRACE(testing::Message() << count << " particles, " << before_wrap << " before the wrap, particle " << j);
                const uint32_t row = Row(entry, j);
                EXPECT_EQ(p->uid[row], vyr__hash_mix32(first_uid + j));
                EXPECT_EQ(p->flags[row], VYR_PARTICLE_NO_PREVIOUS);
                EXPECT_EQ(p->age[row], age);
                // Life and gradient position come from one stream and alternate: life of particle
                // 0, its colour, life of particle 1, its colour. Drawing four lives in a row would
                // hand each particle the wrong numbers.
                const float inverse = 1.0f / fmaxf(1.0f, 300.0f * life + vyr_GenerateRandom(&own) * (700.0f * life));
                EXPECT_EQ(p->inverse_max_age[row], inverse);
                EXPECT_EQ(p->age_fraction[row], age * inverse);
                EXPECT_EQ(p->gradient_position[row], vyr_GenerateRandom(&own));
                EXPECT_EQ(p->intensity_factor[row], 1.0f);
                const float a = age / dt;
                // These sums are spelled out in the order the stages compute them, with their zero
                // terms. Float addition and multiplication round at each step, so a simplified
                // formula could differ in the last bit and fail the exact comparison.
                EXPECT_EQ(p->position_x[row], 10.0f * (1.0f - a) + 0.0f * a + 0.0f);
                EXPECT_EQ(p->position_y[row], -3.0f * (1.0f - a) + 2.0f * a + 0.0f);
                EXPECT_EQ(p->base_weight[row], 2.0f * mass + 0.5f * mass - 2.0f * (0.5f * mass) * vyr_GenerateRandom(&weight));
                EXPECT_EQ(p->noise_offset_x[row], vyr_GenerateRandom(&noise) * 10.0f + 0.0f + 3.0f * t);
                EXPECT_EQ(p->noise_offset_y[row], vyr_GenerateRandom(&noise) * 10.0f + 0.0f + -7.0f * t);
                EXPECT_EQ(p->noise_offset_z[row], vyr_GenerateRandom(&noise) * 10.0f + 0.0f + 0.125f * t);
                EXPECT_EQ(p->instance_index[row], VYR_NONE);
                EXPECT_EQ(p->image_frame[row], vyr_GenerateRandom(&frame) * 8.0f);
                // Width takes the first draw of the stream and height the second. The statement
                // order here is the order of the draws, so these lines cannot be swapped; the same
                // holds for spin before rotation and for noise x, y, z.
                const float r1 = vyr_GenerateRandom(&sizes);
                EXPECT_EQ(p->base_width[row], size.width + r1 * size.width_variation);
                EXPECT_EQ(p->base_height[row], size.height + vyr_GenerateRandom(&sizes) * size.height_variation);
                EXPECT_EQ(p->base_spin_roll[row], spin.roll + spin.roll_variation - 2.0f * spin.roll_variation * vyr_GenerateRandom(&spins));
                EXPECT_EQ(p->rotations[row], vyr__float_bits(vyr_GenerateRandom(&spins) * 2.0f));
                age += dt / (float)count;
            }
        }
    }
    Emitter(0)->common.image = nullptr;
}

// ------------------------------------------------------------------------------------------------
// User-location modifiers
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, LocationMultipliersScaleTheirParticles) {
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    Make(vyr_emission_area, VYR_STATE_RELATIVE_POSITION);
    SetGraph(0, vyr_emitter_graph_base_width, 1.0f);
    SetGraph(0, vyr_emitter_graph_base_height, 1.0f);
    SetGraph(0, vyr_emitter_graph_base_life, 1000.0f);
    vyr_user_spawn_locations_s* set = Locations(2);
    set->flags = VYR_LOCATION_SET_PARTICLE_SCALED;
    // The set's flag says that some location scales its particles, and the location's own flag
    // says which one. Location 0 stays without it, so its two particles show that the scaling does
    // not spread over the whole entry.
    set->locations.data[1].flags |= VYR_LOCATION_PARTICLE_SCALED;
    vyr_user_spawn_location_settings_s& s = set->settings.data[1];
    s.particle_width = 2.0f;
    s.particle_height = 3.0f;
    s.velocity = 4.0f;
    s.life = 2.0f;
    s.intensity = 0.5f;
    vyr_spawn_work_entry_s entry = Entry(0, 4);
    // Particles 0 and 1 belong to location 0, particles 2 and 3 to location 1. The factor k below
    // picks the expected value: 1000 ms for the first two and 1000 x 2 for the others.
    Runs(&entry, {{0, 2}, {1, 2}});
    vyr__do_spawn_work(&stage->work_queue, &entry);
    for (uint32_t j = 0; j < 4; j++) {
        const float k = j < 2 ? 1.0f : 0.0f; // the first location keeps its defaults
        EXPECT_FLOAT_EQ(At(entry.particles->base_width, entry, j), k + (1 - k) * 2.0f) << j;
        EXPECT_FLOAT_EQ(At(entry.particles->base_height, entry, j), k + (1 - k) * 3.0f) << j;
        EXPECT_FLOAT_EQ(At(entry.particles->base_velocity, entry, j), k + (1 - k) * 4.0f) << j;
        EXPECT_FLOAT_EQ(1.0f / At(entry.particles->inverse_max_age, entry, j), k * 1000.0f + (1 - k) * 2000.0f) << j;
        EXPECT_FLOAT_EQ(At(entry.particles->intensity_factor, entry, j), k + (1 - k) * 0.5f) << j;
    }
}

// A location with its own emitter size stretches the shape of its particles: a relative emitter's
// positions by the width, height and depth multipliers, a trajectory's speed by the height; the
// particles of other locations keep theirs.
TEST_F(SpawnPipeline, LocationsWithTheirOwnEmitterSizeStretchTheirParticles) {
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr__make_icospheres();
    AddEmitter(vyr_emission_icosphere);
    AddEmitter(vyr_emission_line);
    Start();
    Tune(0, VYR_STATE_RELATIVE_POSITION); // relative: a particle sits at its set point
    Tune(1, 0);
    Shared(0)->grid_rows = 0.0f;
    Emitter(1)->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    Emitter(1)->common.control_profile |= vyr_profile_path_trajectory;
    // With a path scale of 0 the trajectory's speed is exactly 1, so the height multiplier can be
    // read straight from it. The velocity graph is 0 as well, which shows that the speed does not
    // come from there.
    SetGraph(1, vyr_emitter_graph_variation_path_trajectory_scale, 0.0f);
    for (uint32_t i = 0; i < 2; i++) {
        SetGraph(i, vyr_emitter_graph_base_velocity, 0.0f);
        Emitter(i)->emitter_size[0] = 10.0f;
        Emitter(i)->emitter_size[1] = 20.0f;
        Emitter(i)->emitter_size[2] = 30.0f;
    }
    vyr_user_spawn_locations_s* set = Locations(2);
    // The same entry (one seed) spawned plain and with location 1 sized (2, 3, 4).
    const auto spawn = [&](uint32_t i, bool sized) {
        set->flags = sized ? VYR_LOCATION_SET_EMITTER_SIZED : 0u;
        set->locations.data[1].flags = VYR_LOCATION_IN_USE | (sized ? VYR_LOCATION_EMITTER_SIZED : 0u);
        vyr_user_spawn_location_settings_s& settings = set->settings.data[1];
        settings.width = sized ? 2.0f : 1.0f;
        settings.height = sized ? 3.0f : 1.0f;
        settings.depth = sized ? 4.0f : 1.0f;
        ResetBank(i);
        stage->user_spawn_runs.clear();
        Emitter(i)->spawn_counter = 0;
        Emitter(i)->cursor[0] = 0.0f;
        vyr_spawn_work_entry_s entry = Entry(i, 6);
        Runs(&entry, {{0, 3}, {1, 3}});
        vyr__do_spawn_work(&stage->work_queue, &entry);
        return entry;
    };

    const vyr_spawn_work_entry_s plain = spawn(0, false);
    std::vector<vyr_vec3_t> before;
    for (uint32_t j = 0; j < 6; j++) before.push_back(Position(plain, j));
    const vyr_spawn_work_entry_s sized = spawn(0, true);
    for (uint32_t j = 0; j < 6; j++) {
        // Only the second run is stretched, by a factor of its own on each axis. Three different
        // factors would show two axes being swapped.
        const vyr_vec3_t k = j < 3 ? vyr_vec3_t{1, 1, 1} : vyr_vec3_t{2, 3, 4};
        const vyr_vec3_t p = Position(sized, j);
        EXPECT_FLOAT_EQ(p.x, before[j].x * k.x) << j;
        EXPECT_FLOAT_EQ(p.y, before[j].y * k.y) << j;
        EXPECT_FLOAT_EQ(p.z, before[j].z * k.z) << j;
    }
    // Guards the check above: a point at the centre stays there under any factor, so the
    // comparison would pass without testing anything.
    for (uint32_t j = 3; j < 6; j++) EXPECT_GT(fabsf(before[j].x) + fabsf(before[j].y) + fabsf(before[j].z), 1.0f) << "points off the centre";

    const vyr_spawn_work_entry_s trajectory = spawn(1, true);
    for (uint32_t j = 0; j < 6; j++) {
        // The size of a trajectory's shape turns into speed. Of the location's factors 2, 3 and 4
        // only the height counts, so its particles move at 3 while those of location 0 stay at 1.
        EXPECT_FLOAT_EQ(At(trajectory.particles->base_velocity, trajectory, j), j < 3 ? 1.0f : 3.0f) << j;
        EXPECT_EQ(Position(trajectory, j).y, 0.0f) << "a trajectory starts at its origin";
    }
    vyr__free_icospheres();
}

TEST_F(SpawnPipeline, RotatedLocationsTurnDirectionsAndAngles) {
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    Make(vyr_emission_area, 0);
    Properties(0)->emission_direction = vyr_direction_specified;
    Properties(0)->spawn_impulse = 2.0f;
    const vyr_quaternion_t turn = vyr__euler_to_quaternion(0.0f, 0.0f, VYR_PI * 0.5f); // a quarter turn about x
    vyr_user_spawn_locations_s* set = Locations(1);
    set->flags = VYR_LOCATION_SET_ROTATED;
    set->locations.data[0].rotation = vyr__pack16bit_quaternion_for_gpu(turn);
    // Packing to 16 bits rounds the rotation, and the job sees only the packed form. The expected
    // values are built from the unpacked rotation, so that loss is not counted as an error of the
    // job.
    const vyr_quaternion_t packed_turn = vyr__unpack16bit_quaternion_from_gpu(set->locations.data[0].rotation);

    // 2D: the direction up turns with the location, the impulse follows, the roll gains 2 atan2(x, w).
    Emitter(0)->common.angle_offset = 0.0f;
    vyr_spawn_work_entry_s flat = Entry(0, 3);
    Runs(&flat, {{0, 3}});
    vyr__do_spawn_work(&stage->work_queue, &flat);
    // The tolerance below covers the direction's storage in 10 bits per axis. The impulse is then
    // checked against the decoded direction and not the ideal one.
    const vyr_vec3_t expected = vyr__rotate_vector_quaternion(packed_turn, {0, 1, 0});
    for (uint32_t j = 0; j < 3; j++) {
        const uint32_t row = Row(flat, j);
        const vyr_vec3_t d = Unpack10(flat.particles->velocity_normal[row]);
        EXPECT_NEAR(d.x, expected.x, 5e-3f);
        EXPECT_NEAR(d.y, expected.y, 5e-3f);
        EXPECT_NEAR(d.z, expected.z, 5e-3f);
        EXPECT_NEAR(flat.particles->velocity_z[row], d.z * 2.0f, 1e-3f);
        EXPECT_NEAR(vyr__bits_float(flat.particles->rotations[row]), 2.0f * atan2f(packed_turn.x, packed_turn.w), 1e-5f);
    }

    // 3D with an identity location: decoding the angles, turning by nothing and encoding again
    // gives the same packed angles (the conversions are each other's inverse).
    set->locations.data[0].rotation = VYR_PACKED_IDENTITY_ROTATION;
    Emitter(0)->state_flags |= vyr_state_billboard_3d;
    Emitter(0)->common.angle_offset_pitch = 1.4f;
    Emitter(0)->common.angle_offset_yaw = 3.0f;
    Emitter(0)->common.angle_offset = 3.0f;
    vyr_spawn_work_entry_s solid = Entry(0, 200);
    Runs(&solid, {{0, 200}});
    std::vector<uint32_t> before;
    {
        // The copy names the same rows as the original, so its packed angles have to be read out
        // before the real entry runs and overwrites them. The spawn counter is put back for the
        // same reason: both runs have to begin from one state.
        vyr_spawn_work_entry_s copy = solid; // the same particles without the location step
        copy.spawn_locations = nullptr;
        copy.run_count = 0;
        const uint32_t counter = Emitter(0)->spawn_counter;
        vyr__do_spawn_work(&stage->work_queue, &copy);
        for (uint32_t j = 0; j < 200; j++) before.push_back(copy.particles->rotations[Row(copy, j)]);
        Emitter(0)->spawn_counter = counter;
    }
    vyr__do_spawn_work(&stage->work_queue, &solid);
    for (uint32_t j = 0; j < 200; j++) {
        const uint32_t after = solid.particles->rotations[Row(solid, j)];
        for (uint32_t shift : {20u, 10u, 0u}) {
            // Each 10-bit field is compared on its own, since one step in the pitch would look
            // like a huge difference in the whole word. One step is allowed because encoding cuts
            // off the fraction, and an angle that comes back a hair smaller can fall to the step
            // below.
            const int a = (int)((after >> shift) & 0x3FF), b = (int)((before[j] >> shift) & 0x3FF);
            ASSERT_LE(abs(a - b), 1) << j << " field " << shift;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The spawn callback
// ------------------------------------------------------------------------------------------------

struct CallbackLog {
    std::vector<vyr_spawn_callback_info_s> calls;
    // Ids are copied out while the callback runs. The stored infos keep only the pointer that was
    // passed to that call.
    std::vector<uint32_t> uids;
};

void RecordSpawn(const vyr_spawn_callback_info_s* info, float* x, float* y, float* z, void* user_data) {
    CallbackLog* log = (CallbackLog*)user_data;
    log->calls.push_back(*info);
    // The pointers start at the chunk and not at the run or the bank, so i runs from 0 to
    // chunk_count in each call. The position of the chunk within its run comes in run_index.
    for (uint32_t i = 0; i < info->chunk_count; i++) {
        log->uids.push_back(info->uids[i]);
        y[i] = 5.0f; // the host moves the particles
    }
}

TEST_F(SpawnPipeline, CallbackSeesEveryParticleOnceInChunksSplitAtTheRingWrap) {
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS | VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    Make(vyr_emission_user);
    Locations(2);
    CallbackLog log;
    stage->spawn_callback = RecordSpawn;
    stage->spawn_callback_user_data = &log;
    stage->camera_position = {0, 0, 0};
    ResetBank(0, Bank(0)->capacity - 2); // rows capacity - 2, capacity - 1, then 0, 1, ...
    vyr_spawn_work_entry_s entry = Entry(0, 7);
    Runs(&entry, {{0, 5}, {1, 2}});
    vyr_vector_t<vyr_depth_entry_s> depths = {};
    depths.resize(7);
    entry.effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    entry.depth_list = &depths;
    vyr__do_spawn_work(&stage->work_queue, &entry);

    ASSERT_EQ(log.calls.size(), 3u) << "the first run is split at the end of the bank's arrays";
    const uint32_t effect_handle = vyr__effect_handle(stage, handle & 0xFFFF);
    // Two rows are left before the ring's end, so the first run of 5 comes as 2 and then 3, the
    // second chunk beginning at particle 2 of the run. run_count stays 5 in both. The second run
    // of 2 lies past the wrap and arrives whole.
    const uint32_t chunk_counts[] = {2, 3, 2}, run_indexes[] = {0, 2, 0}, run_counts[] = {5, 5, 2};
    for (uint32_t c = 0; c < 3; c++) {
        const vyr_spawn_callback_info_s& info = log.calls[c];
        EXPECT_EQ(info.chunk_count, chunk_counts[c]);
        EXPECT_EQ(info.run_index, run_indexes[c]);
        EXPECT_EQ(info.run_count, run_counts[c]);
        EXPECT_EQ(info.effect_handle, effect_handle);
        EXPECT_EQ(info.emitter_descriptor, Emitter(0)->descriptor);
        const uint32_t location = c < 2 ? 0 : 1;
        // The handle holds the effect's handle in the upper 32 bits and the location's generation
        // and index in the lower ones, the same packing that the particles carry as their location
        // id.
        EXPECT_EQ(info.location_handle, (uint64_t)effect_handle << 32 | (3u + location) << 20 | location);
        EXPECT_EQ(info.location_user_data, 50u + location);
    }
    ASSERT_EQ(log.uids.size(), 7u);
    for (uint32_t j = 0; j < 7; j++) {
        EXPECT_EQ(log.uids[j], At(entry.particles->uid, entry, j)) << "once each, in order";
        const vyr_vec3_t p = Position(entry, j);
        EXPECT_EQ(p.y, 5.0f);
        // The 25 is the square of the y that the callback wrote. A depth taken before the call
        // would not contain it, and the effect would be sorted by places its particles have
        // already left.
        EXPECT_FLOAT_EQ(depths.data[j].depth, p.x * p.x + 25.0f + p.z * p.z) << "depth refreshed after the host moved it";
    }

    // Without runs: one pass over the whole entry, with no location.
    log.calls.clear();
    effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_spawn_work_entry_s lone = Entry(0, 3);
    vyr__do_spawn_work(&stage->work_queue, &lone);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].location_handle, VYR_INVALID_SPAWN_LOCATION_HANDLE);
    EXPECT_EQ(log.calls[0].run_count, 3u);
    // Only User emitters call it.
    log.calls.clear();
    // The callback is still registered, so an empty log can only come from the emission type.
    Shared(0)->emission_type = vyr_emission_point;
    vyr_spawn_work_entry_s point = Entry(0, 3);
    vyr__do_spawn_work(&stage->work_queue, &point);
    EXPECT_TRUE(log.calls.empty());
    // The log is a local variable that the stage still points to, so the callback is removed
    // before the function ends.
    stage->spawn_callback = nullptr;
    depths.free();
}

// ------------------------------------------------------------------------------------------------
// Two emitters of one ordered effect at once
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnPipeline, TwoEmittersWriteTheirOrderingRecordsInParallel) {
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    AddEmitter(vyr_emission_ellipse);
    AddEmitter(vyr_emission_area);
    Start();
    Tune(0, 0);
    Tune(1, 0);
    SetGraph(0, vyr_emitter_graph_splatter, 0.5f);
    stage->camera_position = {0, 0, -10};
    const uint32_t count = 3000;
    vyr_vector_t<vyr_depth_entry_s> list = {};
    // The list gets its full size before the threads start. Growing it during the job could move
    // the memory while the other thread writes to it.
    list.resize(2 * count);
    vyr_spawn_work_entry_s entries[2] = {Entry(0, count), Entry(1, count)};
    for (uint32_t i = 0; i < 2; i++) {
        entries[i].effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
        entries[i].depth_list = &list;
        // Each entry writes only to its own stretch, records 0 to 2999 and 3000 to 5999, so the
        // two jobs need no lock between them.
        entries[i].depth_list_start = i * count;
    }
    // Called on plain threads instead of through the work queue, so that the two jobs really can
    // overlap. Both entries were prepared on this thread beforehand, and nothing is read until
    // both threads have been joined.
    std::thread a(vyr__do_spawn_work, &stage->work_queue, &entries[0]);
    std::thread b(vyr__do_spawn_work, &stage->work_queue, &entries[1]);
    a.join();
    b.join();
    for (uint32_t i = 0; i < 2; i++) {
        for (uint32_t j = 0; j < count; j++) {
            const uint32_t row = Row(entries[i], j);
            const vyr_depth_entry_s& record = list.data[i * count + j];
            ASSERT_EQ(record.particle_id, Emitter(i)->particle_bank << 20 | row);
            // Record and particle point at each other: the record names the bank and row, and the
            // row keeps the record's index in the shared list. An index counted from the start of
            // the emitter's own stretch would pass for emitter 0 and fail for emitter 1.
            ASSERT_EQ(entries[i].particles->depth_index[row], i * count + j);
            const vyr_vec3_t p = Position(entries[i], j);
            // Depth is the squared distance to the camera. The camera is at z = -10, which gives
            // the + 10.
            ASSERT_FLOAT_EQ(record.depth, p.x * p.x + p.y * p.y + (p.z + 10) * (p.z + 10));
        }
    }
    list.free();
}

} // namespace
