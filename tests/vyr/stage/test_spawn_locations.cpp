// User spawn locations: the handle format and the checks every operation makes, index reuse with
// generations, the apply step's lifetimes (single tick, countdowns, soft expiry, pauses, restarts,
// clearing), and whole updates of an effect spawning at several moving locations on worker threads,
// where particles that follow a removed location die at the next ageing.

#include <math.h>

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "simulation/control_policies.h"
#include "vyrelight.h"
#include "stage/effect_control.h"
#include "stage/spawn_locations.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_update.h"

namespace {

// Drives user spawn locations through the public calls and checks what comes out at both ends.
// Calls write into the set's request tables, the apply step carries them into the location and
// settings records, and spawning and ageing then work from those records. Tests of the apply step
// run it alone through Apply() and read the records; tests of whole updates run vyr_UpdateStage
// and count particles by the location id stored in their rows. A changed position or setting thus
// shows in the records only after an apply, while the validity and spawning tests answer from the
// requests at once.
class SpawnLocations : public test_kit::SpawnStageTest {
protected:
    // An effect taking user spawn locations with one Point emitter of `rate` particles a second that
    // live `life_ms` and stand still.
    vyr_effect_descriptor_s* LocatedEffect(const char* name, float rate, float life_ms, uint32_t emitter_flags = 0) {
        vyr_effect_descriptor_s* effect = Effect(name);
        effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        vyr_effect_descriptor_s* emitter = Emitter(effect, "E", rate);
        emitter->common.state_flags |= emitter_flags;
        SetGraph(emitter, vyr_graph_base_life, life_ms);
        // With no variation a particle lives life_ms times its location's life multiplier, and the
        // particle counts expected below rest on that.
        SetGraph(emitter, vyr_graph_variation_life, 0.0f);
        // Both the base velocity and its curve over life are zero, so a particle's position stays
        // where it was spawned and shows which part of a location's path it came from.
        SetGraph(emitter, vyr_graph_base_velocity, 0.0f);
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), 0.0f);
        vyr__update_emitter_max_life(emitter);
        vyr__update_emitter_states_of_effect(effect);
        vyr__update_all_library_graphs(library);
        return effect;
    }

    vyr_user_spawn_locations_s* Set(uint32_t handle) { return State(handle)->spawn_locations; }

    // Adds a location at z 0 to the fixture's current stage. A refused add comes back as
    // VYR_INVALID_SPAWN_LOCATION_HANDLE, which the caller has to test for.
    uint64_t AddAt(uint32_t effect, float x, float y = 0.0f, uint32_t flags = 0) {
        const vyr_vec3_t position = {x, y, 0.0f};
        return vyr_AddSpawnLocation(stage, effect, &position, flags);
    }

    // A location handle holds the effect handle in its upper 32 bits, then 12 bits of generation
    // and 20 bits of index. The low half 0x00100003 is index 3 in generation 1. That whole low
    // half is the location id which particles carry, so particles of an earlier generation stay
    // distinct from those of the index's next user.
    static uint32_t Index(uint64_t handle) { return (uint32_t)handle & 0xFFFFFu; }
    static uint32_t Generation(uint64_t handle) { return ((uint32_t)handle >> 20) & 0xFFFu; }
    static uint32_t LocationId(uint64_t handle) { return (uint32_t)handle; }
    // Looks the record up by index alone, without comparing generations, so tests can still read a
    // record whose handle has gone stale. The pointer leads into the set's array: keep it across
    // calls only while no location is being added.
    vyr_user_spawn_location_s* Location(uint32_t effect, uint64_t handle) { return &Set(effect)->locations.data[Index(handle)]; }
    vyr_user_spawn_location_settings_s* Settings(uint32_t effect, uint64_t handle) { return &Set(effect)->settings.data[Index(handle)]; }

    // Runs only the apply step, with no spawning or ageing. The milliseconds are what running
    // countdowns lose, so Apply(0.0f) carries requests over without letting time pass.
    void Apply(float ms = 16.0f) { vyr__apply_user_spawn_locations(stage, ms); }

    // Copies the active indexes in their stored order, so comparisons with this list check the
    // order as well as the members.
    std::vector<uint32_t> Active(uint32_t effect) {
        const vyr_user_spawn_locations_s* set = Set(effect);
        return std::vector<uint32_t>(set->active.begin(), set->active.end());
    }

    struct Particle {
        uint32_t location_id;
        float x, y, z;
        bool dead;
    };

    // The live rows of the effect's first emitter bank.
    std::vector<Particle> Particles(uint32_t effect) {
        // Worker threads may still be writing the bank after an update returns, so the work has to
        // be finished before any row is read.
        vyr_CompleteStageWork(stage);
        std::vector<Particle> out;
        const vyr_soa_buffer_s* bank = Bank(effect, 0);
        const vyr_particle_soa_s* p = &stage->particle_arrays[EmitterState(effect, 0)->particle_bank];
        for (uint32_t k = 0; k < bank->size; k++) {
            // The bank is a ring: its rows begin at start_index and wrap at the capacity. With
            // start_index 6 and capacity 8, the row for k = 3 is 9 % 8 = 1.
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            // Rows flagged dead can still lie inside the bank's range, so they are copied with
            // their flag and left for the caller to filter.
            out.push_back({p->spawn_location_id[row], p->position_x[row], p->position_y[row], p->position_z[row], (p->flags[row] & VYR_PARTICLE_DEAD) != 0});
        }
        return out;
    }

    // Living particles per location id.
    std::map<uint32_t, uint32_t> LivingByLocation(uint32_t effect) {
        // A location without living particles has no entry. Reading it with counts[id] gives 0 but
        // also inserts it, so the size of the map has to be checked before any lookup.
        std::map<uint32_t, uint32_t> counts;
        for (const Particle& particle : Particles(effect)) {
            if (!particle.dead) counts[particle.location_id]++;
        }
        return counts;
    }
};

// ------------------------------------------------------------------------------------------------
// Handles and the request tables
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnLocations, HandlesCarryTheEffectGenerationAndIndexAndGoStale) {
    const uint32_t effect = Add(LocatedEffect("Located", 100.0f, 500.0f));
    const uint32_t plain = Add(Effect("Plain"));

    EXPECT_EQ(AddAt(plain, 0.0f), VYR_INVALID_SPAWN_LOCATION_HANDLE) << "the effect takes no user locations";
    EXPECT_EQ(AddAt(VYR_INVALID_EFFECT_HANDLE, 0.0f), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    // An effect handle holds its slot in the low 16 bits and a generation above them. Adding 1 <<
    // 16 keeps the slot and changes only the generation; the next check keeps the generation and
    // names slot 7, which is empty.
    EXPECT_EQ(AddAt(effect + (1u << 16), 0.0f), VYR_INVALID_SPAWN_LOCATION_HANDLE) << "another generation of the slot";
    EXPECT_EQ(AddAt((effect & 0xFFFF0000u) | 7u, 0.0f), VYR_INVALID_SPAWN_LOCATION_HANDLE) << "a slot without an effect";

    const uint64_t first = AddAt(effect, 1.0f);
    const uint64_t second = AddAt(effect, 2.0f);
    // The first locations take indexes 0 and 1 in generation 0, so the low half of each handle is
    // just its index.
    EXPECT_EQ(first, (uint64_t)effect << 32 | 0u);
    EXPECT_EQ(second, (uint64_t)effect << 32 | 1u);

    // Removed before any update: the index comes back with the next generation.
    vyr_RemoveSpawnLocation(stage, first);
    // No apply has run yet: removal makes the handle invalid at once and frees the index for the
    // next add.
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, first));
    const uint64_t again = AddAt(effect, 3.0f);
    EXPECT_EQ(Index(again), 0u);
    EXPECT_EQ(Generation(again), 1u);
    EXPECT_EQ(again, (uint64_t)effect << 32 | 1u << 20 | 0u);
    EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, again));
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, first)) << "the stale handle stays invalid after the index is reused";

    // At this point index 0 is in generation 1 and index 1 in generation 0, with two requests in
    // the table. Each handle below fails on one part of the check while its other parts look
    // plausible.
    const uint64_t bad[] = {
        VYR_INVALID_SPAWN_LOCATION_HANDLE,
        (uint64_t)0xFFFFFFFFu << 32 | 0u,         // no effect
        (uint64_t)effect << 32 | 2u,              // index at the request count
        (uint64_t)effect << 32 | 2u << 20 | 0u,   // generation bits differ
        (uint64_t)plain << 32 | 0u,               // an effect without locations
        (uint64_t)(effect + (1u << 16)) << 32 | 1u, // a stale effect handle
    };
    for (uint64_t handle : bad) {
        SCOPED_TRACE(testing::Message() << std::hex << handle);
        EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, handle));
        EXPECT_FALSE(vyr_SpawnLocationIsSpawning(stage, handle));
        vyr_PauseSpawnLocation(stage, handle);
        vyr_SoftExpireSpawnLocation(stage, handle, 5.0f);
        vyr_RemoveSpawnLocation(stage, handle);
        // No live request is at 99, so finding that value afterwards would prove that a rejected
        // handle had been written through.
        const vyr_vec3_t far = {99.0f, 99.0f, 99.0f};
        vyr_UpdateSpawnLocation(stage, handle, &far);
    }
    // None of them touched the live requests.
    const vyr_user_spawn_locations_s* set = Set(effect);
    ASSERT_EQ(set->requests.size, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        // The exact flag value matters: any pause, expiry or removal that got through would have
        // left its own bit. Index 0 also shows no trace of its earlier removal, because the add
        // that reused it began the request afresh.
        EXPECT_EQ(set->requests.data[i].flags, VYR_LOCATION_REQUEST_NEW | VYR_LOCATION_REQUEST_SETTINGS) << i;
        EXPECT_NE(set->requests.data[i].position.x, 99.0f) << i;
    }
    // Index 0 was taken off the free list when it was reused. A rejected removal that still pushed
    // its index would show here, and would later hand one index to two locations.
    EXPECT_EQ(set->free_indexes.size, 0u);
    EXPECT_TRUE(vyr_SpawnLocationIsSpawning(stage, again));
    EXPECT_TRUE(vyr_SpawnLocationIsSpawning(stage, second));
    EXPECT_EQ(set->request_settings.data[0].rotation, VYR_PACKED_IDENTITY_ROTATION);

    // The 20 index bits are a hard limit; a freed index can still be taken at the limit.
    vyr_user_spawn_locations_s* full = Set(effect);
    const uint32_t count = full->requests.size;
    // Only the count is raised, to reach the limit without adding that many locations. The entries
    // past the real count were never filled by an add, so the count is put back after each
    // attempt.
    full->requests.size = VYR_MAX_SPAWN_LOCATION_INDEXES;
    EXPECT_EQ(AddAt(effect, 0.0f), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    full->requests.size = count;
    vyr_RemoveSpawnLocation(stage, second);
    full->requests.size = VYR_MAX_SPAWN_LOCATION_INDEXES;
    // The free list is consulted before the limit, so the add succeeds with the index that
    // `second` gave up, one generation on.
    const uint64_t reused = AddAt(effect, 0.0f);
    full->requests.size = count;
    EXPECT_EQ(Index(reused), 1u);
    EXPECT_EQ(Generation(reused), 1u);
}

TEST_F(SpawnLocations, GenerationsWrapAtTwelveBitsEverywhereTheyAreCompared) {
    const uint32_t effect = Add(LocatedEffect("Wrap", 100.0f, 500.0f));
    uint64_t handle = AddAt(effect, 0.0f);
    // The first add has generation 0 and each pair of calls raises it by one, so 4095 pairs reach
    // 0xFFF, the largest value 12 bits hold. No apply runs in between; the whole cycle happens in
    // the request table.
    for (uint32_t i = 0; i < 4095; i++) {
        vyr_RemoveSpawnLocation(stage, handle);
        handle = AddAt(effect, 0.0f);
    }
    EXPECT_EQ(Generation(handle), 4095u);
    vyr_RemoveSpawnLocation(stage, handle);
    handle = AddAt(effect, 0.0f);
    EXPECT_EQ(Index(handle), 0u);
    // A generation that went on to 4096 would not fit its 12 bits: shifted up by 20 it would spill
    // into the effect half of the handle.
    EXPECT_EQ(Generation(handle), 0u) << "the 4096th reuse wraps to 0";
    Apply();
    // The live record keeps the same 12 bits, so the particle id of the location matches it.
    EXPECT_EQ(Location(effect, handle)->generation, 0u);
    // Spawned particles are matched to their location by this id, so the id built from the record
    // and the one taken from the handle must be the same bits.
    EXPECT_EQ((Location(effect, handle)->generation << 20) | Index(handle), LocationId(handle));
}

TEST_F(SpawnLocations, RotationsPackTruncatedAndClamped) {
    const uint32_t effect = Add(LocatedEffect("Rotated", 100.0f, 500.0f));
    const uint64_t handle = AddAt(effect, 0.0f);
    struct Case {
        float x, y, z, w;
        uint64_t packed;
    };
    // Each component is clamped to [-1, 1], multiplied by 32767, truncated toward zero and stored
    // in 16 bits, x lowest and w highest. In the second row 0.5 gives 0x3FFF, where rounding would
    // give 0x4000, and -0.5 gives 0xC001. In the third row 2 becomes 0x7FFF and -3 becomes -32767,
    // which is 0x8001.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0x7FFF000000000000ull},
        {0.5f, -0.5f, 0.0f, 0.0f, 0x00000000C0013FFFull}, // trunc(16383.5) = 16383; trunc(-16383.5) = -16383
        {2.0f, -3.0f, NAN, 1.0f, 0x7FFF000080017FFFull},  // outside [-1, 1]: clamped; NaN: 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__pack_location_rotation(c.x, c.y, c.z, c.w), c.packed) << c.x << " " << c.y << " " << c.z << " " << c.w;
        vyr_SetSpawnLocationRotation(stage, handle, c.x, c.y, c.z, c.w);
        // The setter packs the rotation straight into the request settings; no apply is needed to
        // see it there.
        EXPECT_EQ(Set(effect)->request_settings.data[0].rotation, c.packed);
    }

    // Applied: only a rotation other than the identity marks the set.
    vyr_SetSpawnLocationRotation(stage, handle, 0.0f, 0.0f, 0.0f, 1.0f);
    Apply();
    EXPECT_EQ(Location(effect, handle)->rotation, VYR_PACKED_IDENTITY_ROTATION);
    EXPECT_EQ(Set(effect)->flags & VYR_LOCATION_SET_ROTATED, 0u);
    vyr_SetSpawnLocationRotation(stage, handle, 0.0f, 0.0f, 0.70710678f, 0.70710678f);
    Apply();
    EXPECT_NE(Set(effect)->flags & VYR_LOCATION_SET_ROTATED, 0u);
    vyr_SetSpawnLocationRotation(stage, handle, 0.0f, 0.0f, 0.0f, 1.0f);
    Apply();
    EXPECT_EQ(Set(effect)->flags & VYR_LOCATION_SET_ROTATED, 0u) << "recomputed by every apply";
}

// ------------------------------------------------------------------------------------------------
// The apply step
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnLocations, ApplyMovesLocationsAndCopiesSettings) {
    const uint32_t effect = Add(LocatedEffect("Moves", 100.0f, 500.0f));
    const uint64_t handle = AddAt(effect, 1.0f, 2.0f);
    Apply();
    EXPECT_EQ(Active(effect), std::vector<uint32_t>{0u});
    // This pointer is kept through the applies below, which holds because the test adds no further
    // location.
    vyr_user_spawn_location_s* location = Location(effect, handle);
    EXPECT_EQ(location->flags, VYR_LOCATION_IN_USE | VYR_LOCATION_NEW) << "no default lifetime for an effect that never ends";
    EXPECT_EQ(location->generation, 0u);
    EXPECT_EQ(location->previous_age, -1.0);
    EXPECT_EQ(location->position.x, 1.0f);
    // A new location has its previous position equal to its first one, so its first tick has no
    // move to spread particles along.
    EXPECT_EQ(location->previous_position.y, 2.0f);

    // A move keeps the old place as the previous one; a teleport moves both.
    const vyr_vec3_t moved = {5.0f, 0.0f, 0.0f};
    vyr_UpdateSpawnLocation(stage, handle, &moved);
    Apply();
    // The move went from x 1 to x 5. Spawning places a tick's particles between these two
    // positions, so the old one has to survive the apply.
    EXPECT_EQ(location->previous_position.x, 1.0f);
    EXPECT_EQ(location->position.x, 5.0f);
    const vyr_vec3_t jumped = {9.0f, 0.0f, 0.0f};
    vyr_TeleportSpawnLocation(stage, handle, &jumped);
    Apply();
    // Had the previous position stayed at 5, particles would be strewn along the jump from 5 to 9.
    EXPECT_EQ(location->previous_position.x, 9.0f);
    EXPECT_EQ(location->position.x, 9.0f);
    // The apply uses these request bits up. A teleport bit left standing would turn every later
    // move into a jump as well.
    EXPECT_EQ(Set(effect)->requests.data[0].flags & (VYR_LOCATION_REQUEST_TELEPORT | VYR_LOCATION_REQUEST_SETTINGS), 0u);

    // Multipliers mark the location and the set; plain values clear the marks again.
    struct Case {
        // These setters share one signature, so a table row can name the call under test along
        // with the marks it should raise on the location and on the set.
        void (*set)(vyr_stage_s*, uint64_t, float);
        float value;
        uint32_t location_flag, set_flag;
    };
    const Case cases[] = {
        {vyr_SetSpawnLocationParticleWidthMultiplier, 2.0f, VYR_LOCATION_PARTICLE_SCALED, VYR_LOCATION_SET_PARTICLE_SCALED},
        {vyr_SetSpawnLocationVelocityMultiplier, 0.5f, VYR_LOCATION_PARTICLE_SCALED, VYR_LOCATION_SET_PARTICLE_SCALED},
        {vyr_SetSpawnLocationWeightMultiplier, 3.0f, VYR_LOCATION_PARTICLE_SCALED, VYR_LOCATION_SET_PARTICLE_SCALED},
        {vyr_SetSpawnLocationNoiseOffset, 0.25f, VYR_LOCATION_PARTICLE_SCALED, VYR_LOCATION_SET_PARTICLE_SCALED},
        {vyr_SetSpawnLocationWidthMultiplier, 2.0f, VYR_LOCATION_EMITTER_SIZED, VYR_LOCATION_SET_EMITTER_SIZED},
        {vyr_SetSpawnLocationDepthMultiplier, 0.0f, VYR_LOCATION_EMITTER_SIZED, VYR_LOCATION_SET_EMITTER_SIZED},
    };
    for (const Case& c : cases) {
        // The value that changes nothing is 1 for a multiplier but 0 for the noise offset. It is
        // set again at the end of each round, because a mark left over from one row would make the
        // next row's comparison fail.
        const float plain = c.set == vyr_SetSpawnLocationNoiseOffset ? 0.0f : 1.0f;
        c.set(stage, handle, c.value);
        Apply();
        // The mask leaves out the flags this case is not about, such as the in-use one. Comparing
        // both marks together also shows that a setter does not raise the other kind.
        EXPECT_EQ(location->flags & (VYR_LOCATION_PARTICLE_SCALED | VYR_LOCATION_EMITTER_SIZED), c.location_flag) << c.value;
        EXPECT_EQ(Set(effect)->flags & (VYR_LOCATION_SET_PARTICLE_SCALED | VYR_LOCATION_SET_EMITTER_SIZED), c.set_flag) << c.value;
        c.set(stage, handle, plain);
        Apply();
        EXPECT_EQ(location->flags & (VYR_LOCATION_PARTICLE_SCALED | VYR_LOCATION_EMITTER_SIZED), 0u) << c.value;
        EXPECT_EQ(Set(effect)->flags & (VYR_LOCATION_SET_PARTICLE_SCALED | VYR_LOCATION_SET_EMITTER_SIZED), 0u) << c.value;
    }
    vyr_SetSpawnLocationUserData(stage, handle, 77u);
    vyr_SetSpawnLocationSpinMultiplier(stage, handle, 4.0f);
    Apply();
    EXPECT_EQ(Settings(effect, handle)->user_data, 77u);
    EXPECT_EQ(Settings(effect, handle)->spin, 4.0f);
}

TEST_F(SpawnLocations, SingleTickAndRemovedLocationsLeaveAtTheNextApply) {
    const uint32_t effect = Add(LocatedEffect("Brief", 100.0f, 500.0f));
    const uint64_t single = AddAt(effect, 0.0f, 0.0f, VYR_SPAWN_LOCATION_SINGLE_TICK);
    const uint64_t kept = AddAt(effect, 1.0f);
    const uint64_t removed_early = AddAt(effect, 2.0f);
    vyr_RemoveSpawnLocation(stage, removed_early); // before it ever became a location
    Apply();
    // Index 2 was removed while it was still only a request, so the apply makes no location of it
    // and the active list holds just the other two.
    EXPECT_EQ(Active(effect), (std::vector<uint32_t>{0u, 1u}));
    EXPECT_EQ(Location(effect, single)->flags, VYR_LOCATION_IN_USE | VYR_LOCATION_SINGLE_TICK | VYR_LOCATION_NEW);
    EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, single));

    Apply();
    EXPECT_EQ(Active(effect), std::vector<uint32_t>{1u}) << "a single-tick location lives for one update";
    EXPECT_EQ(Location(effect, single)->flags, 0u);
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, single));

    vyr_RemoveSpawnLocation(stage, kept);
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, kept)) << "invalid at once";
    // Removal has two stages: the handle goes stale with the call, but the record keeps its in-use
    // flag until the next apply takes it out of the active list.
    EXPECT_EQ(Location(effect, kept)->flags & VYR_LOCATION_IN_USE, VYR_LOCATION_IN_USE) << "the record stays until the next apply";
    Apply();
    EXPECT_TRUE(Active(effect).empty());
    EXPECT_EQ(Location(effect, kept)->flags, 0u);

    // Freed indexes are taken last-in first-out.
    EXPECT_EQ(Set(effect)->free_indexes.size, 3u);
    EXPECT_EQ(Index(AddAt(effect, 0.0f)), 1u);
}

TEST_F(SpawnLocations, CountdownsRunOutAndLongerLivesLengthenThem) {
    const uint32_t effect = Add(LocatedEffect("Counted", 100.0f, 500.0f));
    // The expire time is the longest life among the effect's emitters, here the one emitter's 500
    // ms.
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, effect & 0xFFFF), 500.0f);
    vyr_user_spawn_locations_s* set = Set(effect);
    // An effect that never ends gives its locations no lifetime, so one is set by hand. Locations
    // added from now on count down from it unless they carry the no-lifetime flag.
    set->default_lifetime = 2000.0f;

    const uint64_t counted = AddAt(effect, 0.0f);
    const uint64_t forever = AddAt(effect, 0.0f, 0.0f, VYR_SPAWN_LOCATION_NO_LIFETIME);
    Apply();
    EXPECT_EQ(Location(effect, counted)->flags, VYR_LOCATION_IN_USE | VYR_LOCATION_COUNTDOWN | VYR_LOCATION_NEW);
    EXPECT_EQ(Location(effect, forever)->flags, VYR_LOCATION_IN_USE | VYR_LOCATION_NEW);
    // The apply that creates a location takes nothing off its countdown. After it, 124 applies use
    // 1984 of the 2000 ms, and the next one brings the countdown to exactly 0, which is enough to
    // free the location.
    for (int i = 1; i < 125; i++) Apply(16.0f);
    EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, counted)) << "16 ms left after 124 applies";
    Apply(16.0f);
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, counted)) << "freed by the 125th apply";
    EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, forever));

    // A life multiplier of 3 adds (3 - 1) x 500 ms; lowering it to 2 changes nothing.
    const uint64_t longer = AddAt(effect, 0.0f);
    Apply(0.0f);
    vyr_SetSpawnLocationLifeMultiplier(stage, longer, 3.0f);
    Apply(0.0f);
    // 2000 + (3 - 1) x 500 = 3000. The stored life factor only rises: the 2 asked for next is
    // below 3, so neither the factor nor the countdown changes.
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 3000.0f);
    EXPECT_FLOAT_EQ(Settings(effect, longer)->life_factor, 3.0f);
    vyr_SetSpawnLocationLifeMultiplier(stage, longer, 2.0f);
    Apply(0.0f);
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 3000.0f);
    EXPECT_FLOAT_EQ(Settings(effect, longer)->life_factor, 3.0f);

    // A host pause holds the countdown.
    vyr_PauseSpawnLocation(stage, longer);
    // The first apply carries the pause into the record without time passing; only then can the
    // 1000 ms apply show that the countdown stands still.
    Apply(0.0f);
    Apply(1000.0f);
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 3000.0f);
    EXPECT_NE(Location(effect, longer)->flags & VYR_LOCATION_PAUSED, 0u);

    // A restart begins every location again with its countdown at the lifetime plus the extra lives.
    vyr_ResumeSpawnLocation(stage, longer);
    Apply(500.0f);
    // Within one apply the countdown runs before the requests are read. The location is still
    // paused when these 500 ms are counted, so they are not taken off.
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 3000.0f) << "the pause held this apply's countdown; the resume comes after it";
    Apply(500.0f);
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 2500.0f);
    // The age is set by hand, since the apply step alone gives no sure non-zero value, so that the
    // restart has something visible to reset.
    Location(effect, longer)->age = 300.0;
    set->flags |= VYR_LOCATION_SET_RESTART;
    Apply(100.0f);
    EXPECT_EQ(set->flags & VYR_LOCATION_SET_RESTART, 0u);
    // The restart starts over from 2000 + (3 - 1) x 500 and takes nothing off for its own 100 ms.
    // The raised life factor therefore survives a restart.
    EXPECT_FLOAT_EQ(Settings(effect, longer)->countdown, 3000.0f);
    EXPECT_EQ(Location(effect, longer)->age, 0.0);
    EXPECT_EQ(Location(effect, longer)->previous_age, -1.0);
    EXPECT_NE(Location(effect, longer)->flags & VYR_LOCATION_NEW, 0u);
    EXPECT_EQ(Location(effect, forever)->flags & VYR_LOCATION_COUNTDOWN, 0u);
}

TEST_F(SpawnLocations, SoftExpireStopsSpawningAndFreesAfterTheLastLives) {
    const uint32_t effect = Add(LocatedEffect("Expiring", 100.0f, 500.0f));
    Set(effect)->default_lifetime = 2000.0f;
    struct Case {
        float time, life;      // soft-expire time asked, life multiplier set before
        float countdown;       // after the apply
    };
    // The asked time is used as it is, with 0 standing for the expire time times the life factor:
    // 500 x 2 = 1000 in the second row. The running countdown of 2000 is the upper bound, so 9000
    // is cut to it.
    const Case cases[] = {
        {0.0f, 1.0f, 500.0f},     // the expire time x the life factor
        {0.0f, 2.0f, 1000.0f},
        {300.0f, 1.0f, 300.0f},   // the time asked
        {9000.0f, 1.0f, 2000.0f}, // never past the running countdown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " ms, life x" << c.life);
        const uint64_t handle = AddAt(effect, 0.0f);
        Apply(0.0f);
        vyr_SetSpawnLocationLifeMultiplier(stage, handle, c.life);
        Apply(0.0f);
        // A life multiplier of 2 has just lengthened the countdown by 500 ms. Resetting it gives
        // every row the same 2000 ms to be bounded by.
        Settings(effect, handle)->countdown = 2000.0f;
        vyr_SoftExpireSpawnLocation(stage, handle, c.time);
        EXPECT_FALSE(vyr_SpawnLocationIsSpawning(stage, handle)) << "at once, before any update";
        EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, handle));
        // If a second call counted, the countdown would drop to 1 ms and the check below would
        // fail.
        vyr_SoftExpireSpawnLocation(stage, handle, 1.0f); // ignored
        Apply(0.0f);
        EXPECT_FLOAT_EQ(Settings(effect, handle)->countdown, c.countdown);
        EXPECT_EQ(Location(effect, handle)->flags & 0x34u, 0x34u);
        vyr_ResumeSpawnLocation(stage, handle);
        // An expiring location is paused, yet its countdown runs on, unlike one the host paused.
        // This apply leaves 1 ms, and the next frees the location, so every row starts without an
        // earlier location still alive.
        Apply(c.countdown - 1.0f);
        EXPECT_NE(Location(effect, handle)->flags & VYR_LOCATION_PAUSED, 0u) << "an expiring location never resumes";
        Apply(1.0f);
        EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, handle));
    }
}

TEST_F(SpawnLocations, PausingAndResumingBeforeAnUpdateLeavesItSpawning) {
    const uint32_t effect = Add(LocatedEffect("Paused", 100.0f, 500.0f));
    const uint64_t handle = AddAt(effect, 0.0f);
    vyr_PauseSpawnLocation(stage, handle);
    EXPECT_FALSE(vyr_SpawnLocationIsSpawning(stage, handle));
    // The pause is still only a request here, so resuming has to cancel that request; otherwise
    // the next apply would pause the location after all.
    vyr_ResumeSpawnLocation(stage, handle);
    EXPECT_TRUE(vyr_SpawnLocationIsSpawning(stage, handle));
    Apply();
    EXPECT_EQ(Location(effect, handle)->flags & VYR_LOCATION_PAUSED, 0u);
    vyr_PauseSpawnLocation(stage, handle);
    Apply();
    EXPECT_NE(Location(effect, handle)->flags & VYR_LOCATION_PAUSED, 0u);
}

TEST_F(SpawnLocations, ClearingInvalidatesEveryHandleAndReusesIndexZeroFirst) {
    const uint32_t effect = Add(LocatedEffect("Cleared", 100.0f, 500.0f));
    std::vector<uint64_t> handles;
    for (int i = 0; i < 10; i++) handles.push_back(AddAt(effect, (float)i));
    Apply();
    // This one takes index 10 and stays a mere request, so clearing is tried on both applied and
    // pending locations.
    const uint64_t pending = AddAt(effect, 10.0f);
    vyr_ClearSpawnLocations(stage, effect);
    handles.push_back(pending);
    for (uint64_t handle : handles) EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, handle)) << Index(handle);
    const uint64_t next = AddAt(effect, 0.0f);
    // Freed indexes are taken last-in first-out, so clearing has to leave index 0 on top of the
    // free list. Its generation has moved on, which keeps the handles from before the clear
    // invalid.
    EXPECT_EQ(Index(next), 0u);
    EXPECT_EQ(Generation(next), 1u);
    Apply();
    EXPECT_EQ(Active(effect), std::vector<uint32_t>{0u}) << "the cleared records are dropped; the pending one never appears";
    EXPECT_EQ(Location(effect, handles[3])->flags, 0u);
    // Eleven indexes were freed, ten applied and one pending, and the new location took one of
    // them back.
    EXPECT_EQ(Set(effect)->free_indexes.size, 10u);
}

TEST_F(SpawnLocations, TheExpireTimeCountsEmittersThatSpawnAtLocations) {
    vyr_effect_descriptor_s* effect = LocatedEffect("Lives", 100.0f, 400.0f);
    vyr_effect_descriptor_s* longer = Emitter(effect, "Longer", 10.0f);
    SetGraph(longer, vyr_graph_base_life, 900.0f);
    SetGraph(longer, vyr_graph_variation_life, 0.0f);
    const uint32_t handle = Add(effect);
    const uint32_t slot = handle & 0xFFFF;
    // The longest life among the counted emitters decides, so 900 wins over 400. Each change below
    // takes the longer emitter out for one reason, and the result falls back to 400.
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 900.0f);
    Shared(longer)->emission_type = vyr_emission_other_emitter;
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 400.0f) << "spawns on another emitter";
    Shared(longer)->emission_type = vyr_emission_point;
    const uint32_t shared_slot = longer->common.shared_properties;
    longer->common.shared_properties = VYR_NONE;
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 400.0f) << "no shared properties: spawns nothing";
    longer->common.shared_properties = shared_slot;
    // Back at 900, which shows the emitter counts again before the next reason is tried.
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 900.0f);
    longer->common.state_flags |= VYR_STATE_HIDDEN;
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 400.0f) << "hidden";
    // Clearing the hidden bit together with the enabled one makes sure the 400 below comes from
    // the emitter being disabled alone.
    longer->common.state_flags &= ~(VYR_STATE_HIDDEN | VYR_STATE_ENABLED);
    EXPECT_FLOAT_EQ(vyr__user_spawn_location_expire_time(stage, slot), 400.0f) << "disabled";
    EXPECT_EQ(vyr__user_spawn_location_expire_time(stage, 7), 0.0f) << "no effect in the slot";
}

// ------------------------------------------------------------------------------------------------
// Whole updates
// ------------------------------------------------------------------------------------------------

// Two locations moving apart every update each give the emitter its full amount, placed along
// their own moves; a paused location gives nothing until it resumes.
TEST_F(SpawnLocations, AnEffectAtTwoMovingLocationsSpawnsAtEach) {
    for (uint32_t workers : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        StartWorkers(workers);
        // The fixture's helpers work on `stage`, so it points at this round's new stage and is set
        // back to the first one at the end of the round.
        vyr_stage_s* s = stage = NewStage(5000);
        const uint32_t effect = Add(LocatedEffect(workers ? "Two2" : "Two0", 500.0f, 10000.0f)); // 10 a 20 ms tick
        const uint64_t a = AddAt(effect, 0.0f, 0.0f);
        const uint64_t b = AddAt(effect, 0.0f, 100.0f);
        for (int tick = 1; tick <= 10; tick++) {
            // The update comes before the move, so each move is picked up by the following update.
            // The tenth move, to 100, is still waiting when the loop ends.
            vyr_UpdateStage(s, 20.0);
            const vyr_vec3_t pa = {10.0f * tick, 0.0f, 0.0f};
            const vyr_vec3_t pb = {0.0f, 100.0f, 10.0f * tick};
            vyr_UpdateSpawnLocation(s, a, &pa);
            vyr_UpdateSpawnLocation(s, b, &pb);
        }
        vyr_UpdateStage(s, 20.0); // the last move: a from x 90 to 100, b from z 90 to 100
        std::map<uint32_t, uint32_t> counts = LivingByLocation(effect);
        EXPECT_EQ(counts.size(), 2u);
        // Eleven updates at 10 particles each. Their life of 10000 ms is far beyond the 220 ms
        // simulated, so none has died.
        EXPECT_EQ(counts[LocationId(a)], 110u);
        EXPECT_EQ(counts[LocationId(b)], 110u);

        // Every particle lies on its own location's path; the last tick's along its last move.
        uint32_t last_a = 0, last_b = 0;
        for (const Particle& p : Particles(effect)) {
            if (p.location_id == LocationId(a)) {
                ASSERT_NEAR(p.y, 0.0f, 1e-4f);
                ASSERT_NEAR(p.z, 0.0f, 1e-4f);
                ASSERT_GE(p.x, -1e-4f);
                ASSERT_LE(p.x, 100.0f + 1e-4f);
                // The comparison is strict because a particle at 90 itself belongs to the end of
                // the move before, not to this one.
                if (p.x > 90.0f) last_a++;
            } else {
                ASSERT_EQ(p.location_id, LocationId(b));
                ASSERT_NEAR(p.x, 0.0f, 1e-4f);
                ASSERT_NEAR(p.y, 100.0f, 1e-4f);
                ASSERT_LE(p.z, 100.0f + 1e-4f);
                if (p.z > 90.0f) last_b++;
            }
        }
        EXPECT_EQ(last_a, 10u) << "spread over the move, none at the start";
        EXPECT_EQ(last_b, 10u);

        vyr_PauseSpawnLocation(s, b);
        for (int tick = 0; tick < 3; tick++) vyr_UpdateStage(s, 20.0);
        counts = LivingByLocation(effect);
        // Three more ticks give the running location 30 particles. The paused one gets none, but
        // those it already has live on.
        EXPECT_EQ(counts[LocationId(a)], 140u);
        EXPECT_EQ(counts[LocationId(b)], 110u) << "paused";
        vyr_ResumeSpawnLocation(s, b);
        vyr_UpdateStage(s, 20.0);
        counts = LivingByLocation(effect);
        // The resume acts in the very next update and gives one tick's 10 particles; the 30 missed
        // during the pause are not made up.
        EXPECT_EQ(counts[LocationId(b)], 120u) << "resumed";
        stage = stages.front();
    }
}

// Particles of a relative emitter follow their location and die with it at the next ageing; those
// of a world-space emitter live on.
TEST_F(SpawnLocations, ARemovedLocationsParticlesDieAtTheNextAgeingWhenTheyFollowIt) {
    for (uint32_t workers : {0u, 2u}) {
        for (bool relative : {true, false}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << (relative ? "relative" : "world space"));
            StartWorkers(workers);
            vyr_stage_s* s = stage = NewStage(5000);
            // The relative-position flag is the only difference between the two cases, so it alone
            // decides whether particles die with their location.
            const uint32_t effect = Add(LocatedEffect(relative ? "Follow" : "Stay", 500.0f, 10000.0f, relative ? VYR_STATE_RELATIVE_POSITION : 0u));
            const uint64_t a = AddAt(effect, 0.0f);
            const uint64_t b = AddAt(effect, 50.0f);
            for (int tick = 0; tick < 5; tick++) vyr_UpdateStage(s, 20.0);
            std::map<uint32_t, uint32_t> counts = LivingByLocation(effect);
            EXPECT_EQ(counts[LocationId(a)], 50u);
            EXPECT_EQ(counts[LocationId(b)], 50u);

            vyr_RemoveSpawnLocation(s, a);
            vyr_UpdateStage(s, 20.0);
            counts = LivingByLocation(effect);
            // One update both frees the record and ages the particles, so the followers are gone
            // in the same update. World-space particles keep the old location id and are still
            // counted under it.
            EXPECT_EQ(counts[LocationId(a)], relative ? 0u : 50u);
            EXPECT_EQ(counts[LocationId(b)], 60u);

            // The index comes back with a new generation; the old particles are not its.
            const uint64_t c = AddAt(effect, 0.0f);
            EXPECT_EQ(Index(c), Index(a));
            vyr_UpdateStage(s, 20.0);
            counts = LivingByLocation(effect);
            EXPECT_EQ(counts[LocationId(c)], 10u);
            // The new location has the same index but another generation, hence another id. In
            // world space the 50 old particles stay under the old id and are not mixed with the
            // new 10.
            EXPECT_EQ(counts[LocationId(a)], relative ? 0u : 50u);
            stage = stages.front();
        }
    }
}

// A location's life multiplier scales the life of its particles; they live it in full even past the
// emitter's authored maximum life, next to the particles of a location at the authored life.
TEST_F(SpawnLocations, ALocationsLifeMultiplierIsLivedInFull) {
    const uint32_t effect = Add(LocatedEffect("Lives", 100.0f, 500.0f)); // 2 a 20 ms tick, 500 ms each
    const uint64_t plain = AddAt(effect, 0.0f);
    const uint64_t shorter = AddAt(effect, 10.0f);
    const uint64_t longer = AddAt(effect, 20.0f);
    vyr_SetSpawnLocationLifeMultiplier(stage, shorter, 0.5f);
    vyr_SetSpawnLocationLifeMultiplier(stage, longer, 2.0f);
    // 2000 ms is twice the longest scaled life of 1000 ms, so births and deaths balance at all
    // three locations before they are counted.
    for (int tick = 0; tick < 100; tick++) vyr_UpdateStage(stage, 20.0);
    std::map<uint32_t, uint32_t> counts = LivingByLocation(effect);
    // Ages 20, 30, ... below the scaled life remain after the tick's ageing.
    EXPECT_NEAR(counts[LocationId(shorter)], 23.0, 1.0);
    EXPECT_NEAR(counts[LocationId(plain)], 48.0, 1.0);
    EXPECT_NEAR(counts[LocationId(longer)], 98.0, 1.0);
}

// A single-tick location spawns through every tick of one update and then no more.
TEST_F(SpawnLocations, ASingleTickLocationSpawnsForOneUpdate) {
    const uint32_t effect = Add(LocatedEffect("Once", 500.0f, 10000.0f));
    const uint64_t once = AddAt(effect, 0.0f, 0.0f, VYR_SPAWN_LOCATION_SINGLE_TICK);
    const uint64_t steady = AddAt(effect, 5.0f);
    // One update with three ticks of 20 ms, each spawning 10. The locations are applied once per
    // update, not per tick; otherwise the single-tick one would be gone after the first 10.
    vyr_UpdateStageSubSteps(stage, 20.0, 3);
    EXPECT_EQ(LivingByLocation(effect)[LocationId(once)], 30u);
    EXPECT_TRUE(vyr_SpawnLocationIsValid(stage, once)) << "until the next update";
    vyr_UpdateStageSubSteps(stage, 20.0, 3);
    std::map<uint32_t, uint32_t> counts = LivingByLocation(effect);
    // The second update frees the location before spawning, so nothing is added, while its earlier
    // particles live on in world space.
    EXPECT_EQ(counts[LocationId(once)], 30u);
    EXPECT_EQ(counts[LocationId(steady)], 60u);
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, once));
}

// The host may move and test its locations while the stage's update thread ticks, also through the
// tick that ends their effect and moves its slot's generation on: the handle test reads the
// generation while the tick writes it.
TEST_F(SpawnLocations, HandlesAreTestedWhileTheTickEndsTheirEffect) {
    StartWorkers(2);
    vyr_stage_s* s = stage = NewStage(5000);
    const uint32_t effect = Add(LocatedEffect("RunsOut", 500.0f, 40.0f));
    const uint64_t a = AddAt(effect, 0.0f);
    vyr_UpdateStage(s, 20.0);
    vyr_CompleteStageWork(s);        // the expiry below is not what this test races
    vyr_SoftExpireEffect(s, effect); // idle once its particles are gone, then removed by the tick
    bool valid = true;
    int rounds = 0;
    // The 200 rounds only keep a failing run from looping forever; with lives of 40 ms the effect
    // should end long before. The loop stops after the first round whose last test finds the
    // handle invalid.
    for (; rounds < 200 && valid; rounds++) {
        vyr_UpdateStage(s, 20.0); // returns at once
        const vyr_vec3_t p = {(float)rounds, 0.0f, 0.0f};
        // In some rounds the effect may already have ended, and the call then has to ignore the
        // stale handle without harm.
        vyr_UpdateSpawnLocation(s, a, &p);
        // Repeating the test many times raises the chance that one falls just as the tick moves
        // the slot's generation on. Keeping only the last answer is enough, as the handle does not
        // turn valid again here.
        for (int i = 0; i < 2000; i++) valid = vyr_SpawnLocationIsValid(s, a);
    }
    // The last tick may still be running, so it is finished before the final checks read the
    // stage.
    vyr_CompleteStageWork(s);
    EXPECT_LT(rounds, 200) << "the effect ran out";
    EXPECT_FALSE(vyr_SpawnLocationIsValid(s, a));
    EXPECT_FALSE(vyr__effect_handle_valid(s, effect));
    stage = stages.front();
}

} // namespace
