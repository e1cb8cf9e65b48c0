// The restriction notes of effects, emitters and forces (user spawn locations, GPU emitters, draw
// order) as tables of cases, and the tooltips of ribbon emission types and emission directions.
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// Checks the note masks that EffectRestrictions, EmitterRestrictions and ForceRestrictions return,
// and two tooltip lookups. The helpers build an effect in the fixture's library, put emitters
// under it and forces on an emitter; a test then sets flags on those descriptors directly and asks
// for the notes. Each row of a case table gets an effect of its own, so emitters and forces of one
// row cannot add notes to the next.
class RestrictionNotesTest : public HistoryTest {
protected:
    // The flags replace whatever NewEffect set instead of adding to it, so the mask in a case is
    // the effect's whole flag set.
    vyr_effect_descriptor_s* Effect(uint32_t flags, float warmup = 0.0f) {
        vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Notes");
        effect->effect_flags = flags;
        effect->warmup_time = warmup;
        return effect;
    }
    // The GPU bit is added to the property flags NewPointEmitter left, so a CPU and a GPU emitter
    // differ in that bit alone.
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, bool gpu) {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(effect, "E", 10.0f);
        if (gpu) emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        return emitter;
    }
    // The new force is read back as the last entry, at force_count - 1. The pointer leads into the
    // emitter's own forces, so a later change to radius or enabled is seen by EmitterRestrictions
    // too.
    vyr_force_s* Force(vyr_effect_descriptor_s* emitter, uint32_t type, uint32_t space) {
        vyr__add_emitter_force(emitter, (vyr_force_type)type);
        vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(emitter);
        vyr_force_s* force = &particle->forces[particle->force_count - 1];
        force->space = space;
        return force;
    }
};

// The warm-up note needs both the user locations flag and a warm-up time, but no emitter. The GPU
// note is expected even in rows whose flags are 0, so it follows from having a GPU emitter. The
// sorting note needs a draw order and depends on the mix: by age, 1 CPU and 1 GPU emitter give
// OnlyCpuSorted and 2 CPU emitters give none, while by depth 2 GPU emitters give NothingSorted.
TEST_F(RestrictionNotesTest, EffectNotesFollowItsEmittersAndItsSpawnLocations) {
    const uint32_t user = VYR_EFFECT_USER_SPAWN_LOCATIONS;
    struct Case {
        const char* what;
        uint32_t flags;
        float warmup;
        int cpu, gpu;
        uint32_t expected;
    } kCases[] = {
        {"no emitters", 0, 0.0f, 0, 0, 0},
        {"no emitters, user locations and a warm-up", user, 100.0f, 0, 0, EffectNote_WarmUpOnlyExistingLocations},
        {"user locations without a warm-up", user, 0.0f, 1, 0, 0},
        {"two GPU emitters drawn by depth", VYR_EFFECT_DRAW_ORDER_BY_DEPTH, 0.0f, 0, 2, EffectNote_GpuSpawnsAtUserLocations | EffectNote_NothingSorted},
        {"a GPU and a CPU emitter drawn by age", VYR_EFFECT_DRAW_ORDER_BY_AGE, 0.0f, 1, 1, EffectNote_GpuSpawnsAtUserLocations | EffectNote_OnlyCpuSorted},
        {"a GPU and a CPU emitter unordered", 0, 0.0f, 1, 1, EffectNote_GpuSpawnsAtUserLocations},
        {"CPU emitters drawn by age", VYR_EFFECT_DRAW_ORDER_BY_AGE, 0.0f, 2, 0, 0},
    };
    for (const Case& c : kCases) {
        vyr_effect_descriptor_s* effect = Effect(c.flags, c.warmup);
        for (int i = 0; i < c.cpu; i++) Emitter(effect, false);
        for (int i = 0; i < c.gpu; i++) Emitter(effect, true);
        // The whole mask is compared, so a note too many fails a case just as a missing one does.
        EXPECT_EQ(EffectRestrictions(effect), c.expected) << c.what;
    }
    EXPECT_EQ(EffectRestrictions(Emitter(Effect(0), true)), 0u); // not an effect
    // A null descriptor is a valid question and has no notes.
    EXPECT_EQ(EffectRestrictions(nullptr), 0u);
}

// One emitter gathers settings step by step: path emission, Single and an effect drawn by age give
// three notes at once, and being a spawn location source adds a fourth.
TEST_F(RestrictionNotesTest, EmitterNotesOfAGpuEmitter) {
    vyr_effect_descriptor_s* emitter = Emitter(Effect(VYR_EFFECT_DRAW_ORDER_BY_AGE), true);
    emitter->common.state_flags |= VYR_STATE_SINGLE;
    vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
    EXPECT_EQ(EmitterRestrictions(emitter), (uint32_t)(EmitterNote_NoTraversal | EmitterNote_SingleDoesNotLoop | EmitterNote_NotSorted));
    emitter->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    EXPECT_TRUE(EmitterRestrictions(emitter) & EmitterNote_SourceOnCpu);
    // Path emission, Single and the source flag all stay set here; only the GPU bit goes. The
    // empty mask that follows shows that each of those notes depends on running on the GPU.
    emitter->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
    EXPECT_EQ(EmitterRestrictions(emitter), 0u);
    // A relative ribbon of an effect at user locations is anchored where it spawns.
    vyr_effect_descriptor_s* effect = Effect(VYR_EFFECT_USER_SPAWN_LOCATIONS);
    const vyr_str_t<64> name("R");
    vyr_effect_descriptor_s* ribbon = vyr__add_new_ribbon_to_effect(effect, &name);
    // The bit is cleared explicitly, whatever a new ribbon starts with, so that the note expected
    // after setting it can come from nothing else.
    ribbon->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
    EXPECT_EQ(EmitterRestrictions(ribbon), 0u);
    ribbon->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    EXPECT_EQ(EmitterRestrictions(ribbon), (uint32_t)EmitterNote_RibbonAnchored);
}

TEST_F(RestrictionNotesTest, ForceNotesByTypeSpaceAndHowTheParticlesSpawn) {
    const uint32_t user = VYR_EFFECT_USER_SPAWN_LOCATIONS;
    // Relative sets the relative position state bit, FromAnother switches the emission type to
    // another emitter, and Plain leaves the new point emitter as it is.
    enum Spawn { Plain, Relative, FromAnother };
    struct Case {
        const char* what;
        uint32_t effect_flags;
        Spawn spawn;
        uint32_t type, space;
        // The radius matters to noise: relative World noise gets no note at radius 0 but
        // ForceNote_OriginFollowsLocation at radius 2. The World vortex gets that note at radius 0
        // already.
        float radius;
        uint32_t expected;
    } kCases[] = {
        {"World wind, relative, no user locations", 0, Relative, vyr_force_wind, vyr_force_space_world, 0, 0},
        {"World wind, relative", user, Relative, vyr_force_wind, vyr_force_space_world, 0, ForceNote_WorldWindTurned},
        {"Effect wind, relative", user, Relative, vyr_force_wind, vyr_force_space_effect, 0, 0},
        {"Effect wind, plain", user, Plain, vyr_force_wind, vyr_force_space_effect, 0, ForceNote_WindNotTurned},
        {"Emitter wind, from another emitter", user, FromAnother, vyr_force_wind, vyr_force_space_emitter, 0, 0},
        {"Effect attract, from another emitter", user, FromAnother, vyr_force_attract, vyr_force_space_effect, 0, ForceNote_FieldStaysAtEffect},
        {"World vortex, relative", user, Relative, vyr_force_vortex, vyr_force_space_world, 0, ForceNote_OriginFollowsLocation},
        {"World shockwave, plain", user, Plain, vyr_force_shockwave, vyr_force_space_world, 0, 0},
        {"World noise of radius 0, relative", user, Relative, vyr_force_noise, vyr_force_space_world, 0, 0},
        {"Effect noise of radius 0, from another", user, FromAnother, vyr_force_noise, vyr_force_space_effect, 0, 0},
        {"World noise of radius 2, relative", user, Relative, vyr_force_noise, vyr_force_space_world, 2.0f, ForceNote_OriginFollowsLocation},
    };
    for (const Case& c : kCases) {
        vyr_effect_descriptor_s* emitter = Emitter(Effect(c.effect_flags), false);
        if (c.spawn == Relative) emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        if (c.spawn == FromAnother) vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_other_emitter;
        vyr_force_s* force = Force(emitter, c.type, c.space);
        // Set in every case, also to 0, so that the noise rows do not depend on the radius a new
        // force starts with.
        force->radius = c.radius;
        EXPECT_EQ(ForceRestrictions(emitter, force), c.expected) << c.what;
        // The emitter's notes carry the notes of its enabled forces, and of no muted one.
        EXPECT_EQ(EmitterRestrictions(emitter) & c.expected, c.expected) << c.what;
        // Muting the force must empty the emitter's mask completely, which also shows that these
        // emitters have no notes of their own that could hide a wrong force note.
        force->enabled = 0;
        EXPECT_EQ(EmitterRestrictions(emitter), 0u) << c.what;
    }
}

TEST_F(RestrictionNotesTest, TheTooltipsOfRibbonEmissionTypesAndEmissionDirections) {
    // Pairs of emission type and expected tooltip number. Point, line and disc share 253; area,
    // ellipse and cylinder each have their own.
    const uint32_t kRibbon[][2] = {{vyr_emission_point, 253}, {vyr_emission_area, 254}, {vyr_emission_line, 253},
                                   {vyr_emission_ellipse, 255}, {vyr_emission_cylinder, 256}, {vyr_emission_disc, 253}};
    for (const auto& c : kRibbon) EXPECT_EQ(RibbonEmissionTypeToolTip(c[0]), c[1]) << c[0];
    // Directions 0 to 5 map in order to 282 to 287, so the order of the direction values and that
    // of the tooltips must change together.
    for (uint32_t direction = 0; direction <= 5; direction++) EXPECT_EQ(EmissionDirectionToolTip(direction), 282 + direction);
    // Values past 5 fall back to 285, the tooltip of direction 3 (282 + 3), instead of running on
    // to 288.
    EXPECT_EQ(EmissionDirectionToolTip(6), 285u);
    EXPECT_EQ(EmissionDirectionToolTip(0xFFFFFFFFu), 285u);
}

} // namespace
