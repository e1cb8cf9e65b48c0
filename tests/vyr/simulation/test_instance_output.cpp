// Instance output: the 48-byte rows byte for byte across two outputs (layer, links, parity), size
// packing held to the renderer's signed range, dead and hidden particles, frame modes, alignment,
// world positions (relative, relative path, user spawn locations and their validity), orientations,
// ordered effects, bounding boxes, and the default pass's own writer against the general one.

#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/particle_control_fixture.h"
#include "simulation/instance_output.h"

namespace {

using test_kit::ControlTest;

class InstanceOutput : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        StartEmitters(1);
        vyr__set_state_image_frame_rate(&Emitter(0)->common, 0.0f);
        Emitter(0)->common.image_end_frame = 10.0f;
    }

    // Bank 0 refilled with `count` particles of varied sizes, rolls, frames, ages and intensities,
    // every third with a previous slot, particle `dead` dead, and the instance rows poisoned: the
    // input on which the writer tables compare two writers byte for byte.
    vyr_particle_soa_s* FillWriterInput(uint32_t count, uint32_t dead) {
        ResetBank(0);
        EffectState()->layer_ranges[VYR_LAYER_RANGE_COUNT] = 0;
        stage->instances[0].count = 0;
        Fill(0, count, 3);
        vyr_particle_soa_s* p = Particles(0);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t row = Row(0, k);
            p->base_width[row] = 0.5f + 0.25f * (float)k;
            p->base_height[row] = 2.0f - 0.05f * (float)k;
            p->rotations[row] = vyr__float_bits(0.1f * (float)k);
            p->image_frame[row] = 0.3f * (float)k;
            p->age_fraction[row] = (float)k / (float)count;
            p->intensity_factor[row] = 1.0f + 0.1f * (float)k;
            if (k % 3 == 1) p->instance_index[row] = 40u + k;
            else p->flags[row] = VYR_PARTICLE_NO_PREVIOUS;
        }
        p->flags[Row(0, dead)] |= VYR_PARTICLE_DEAD;
        PoisonInstances();
        return p;
    }

    // The quaternion words the Euler packing gives a 2D roll.
    static void RollWords(float roll, uint32_t* first, uint32_t* second) {
        __m128i a, b;
        vyr__wide_euler_to_packed_quaternion(_mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(roll), &a, &b);
        *first = (uint32_t)_mm_cvtsi128_si32(a);
        *second = (uint32_t)_mm_cvtsi128_si32(b);
    }

    static uint32_t Word(const vyr_instance_s* instance, uint32_t word) {
        uint32_t value;
        memcpy(&value, (const uint8_t*)instance + 4 * word, 4);
        return value;
    }

    static uint32_t FloatWord(float value) { return vyr__float_bits(value); }

    // A user spawn-location set on the effect with locations at the given positions (generation 1).
    vyr_user_spawn_locations_s* AddLocations(std::initializer_list<vyr_vec3_t> positions) {
        vyr_effect_state_s* effect = EffectState();
        vyr_user_spawn_locations_s* set = vyr__create_user_spawn_location_set(stage);
        effect->spawn_locations = set;
        effect->state_flags |= VYR_EFFECT_HAS_SPAWN_LOCATIONS;
        for (const vyr_vec3_t& p : positions) {
            vyr_user_spawn_location_s location = {};
            location.position = p;
            location.flags = VYR_LOCATION_IN_USE;
            location.generation = 1;
            location.rotation = VYR_PACKED_IDENTITY_ROTATION;
            set->active.push_back(set->locations.size);
            set->locations.push_back(location);
        }
        return set;
    }
};

// ------------------------------------------------------------------------------------------------
// The row byte for byte
// ------------------------------------------------------------------------------------------------

// Two particles of an emitter in layer 2, whose effect starts at row 3 of the layer and the layer at
// row 10 of the buffer: a new one (no link) and one linking to its instance of the last output.
// The second output (the other parity) links both to the slots of the first.
TEST_F(InstanceOutput, RowsAreWrittenByteForByteAndLinkAcrossTwoOutputs) {
    SetTick(1000.0 / 60.0, 0.016666668);
    Shared(0)->layer = 2;
    Fill(0, 2, 0);
    EffectState()->layer_ranges[VYR_LAYER_RANGE_FIRST + 2] = 3;
    stage->layer_starts[2] = 10;
    EffectState()->stretch = 2.0f;
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->state_flags |= vyr_state_wrap_single;
    emitter->common.gpu_particle_properties = 5;
    Properties(0)->vector_align_type = 2;
    Lerp(0, vyr_emitter_graph_overtime_stretch, 0.75f, 0.75f);
    Lerp(0, vyr_emitter_graph_overtime_alpha_sharpness, 0.5f, 0.5f);

    vyr_particle_soa_s* p = Particles(0);
    const float positions[2][3] = {{1.5f, -2.0f, 3.0f}, {-4.0f, 0.25f, 8.0f}};
    for (uint32_t k = 0; k < 2; k++) {
        p->position_x[k] = positions[k][0];
        p->position_y[k] = positions[k][1];
        p->position_z[k] = positions[k][2];
        p->rotations[k] = vyr__float_bits(0.5f);
        p->base_width[k] = 2.0f;
        p->base_height[k] = 0.5f;
        p->intensity_factor[k] = 2.0f;
        p->image_frame[k] = 2.0f + (float)k;
    }
    p->flags[0] = VYR_PARTICLE_NO_PREVIOUS;
    p->instance_index[1] = (2u << 28) | 77u;

    uint32_t q_first, q_second;
    RollWords(0.5f, &q_first, &q_second);
    auto expected = [&](uint32_t k, uint32_t frame_link, uint32_t captured) {
        return std::vector<uint32_t>{
            FloatWord(positions[k][0]), FloatWord(positions[k][1]), FloatWord(positions[k][2]),
            FloatWord(1.5f),                          // stretch 0.75 x global stretch 2 at 60 ticks a second
            q_first, q_second,                        // roll 0.5
            1023u | 255u << 16,                       // 2 and 0.5 x 511.984375
            0x00007F00u,                              // aligned to the emitter's up (0, 1, 0)
            511u | 127u << 16,                        // intensity 2, gradient 0.5 (x 255.9921875)
            255u | 127u << 8 | 127u << 16,            // curved alpha 1, sharpness 0.5, colour lookup 0.5
            (2u + k) | frame_link | 5u << 16,         // image frame, link mark, GPU slot 5
            captured | 0x80000000u,                   // wrap-single emitter
        };
    };

    stage->buffer_parity = 1;
    Run(0);
    const uint32_t slot0 = 3 + 10, slot1 = slot0 + 1;
    std::vector<uint32_t> want0 = expected(0, 0, (1u << 30) + slot0);
    std::vector<uint32_t> want1 = expected(1, 0x8000u, (0u << 30) + 77u);
    for (uint32_t w = 0; w < 12; w++) {
        EXPECT_EQ(Word(Instance(slot0), w), want0[w]) << "first output, particle 0, word " << w;
        EXPECT_EQ(Word(Instance(slot1), w), want1[w]) << "first output, particle 1, word " << w;
    }
    EXPECT_EQ(p->instance_index[0], slot0 | 2u << 28);
    EXPECT_EQ(p->instance_index[1], slot1 | 2u << 28);
    EXPECT_EQ(p->flags[0], 0u);

    stage->buffer_parity = 0;
    Run(0);
    want0 = expected(0, 0x8000u, (1u << 30) + slot0);
    want1 = expected(1, 0x8000u, (1u << 30) + slot1);
    for (uint32_t w = 0; w < 12; w++) {
        EXPECT_EQ(Word(Instance(slot0), w), want0[w]) << "second output, particle 0, word " << w;
        EXPECT_EQ(Word(Instance(slot1), w), want1[w]) << "second output, particle 1, word " << w;
    }
}

// Sizes are held to the signed 16-bit range the renderer reads rather than wrapped: a width of 70
// would otherwise come out as -29698.
TEST_F(InstanceOutput, SizesAreHeldToTheRenderersSignedRange) {
    const float widths[] = {1.0f, 10.0f, 63.99f, 70.0f, 130.0f, -2.0f};
    const uint32_t packed[] = {511u, 5119u, 32761u, 32767u, 32767u, (uint32_t)(uint16_t)(int16_t)-1023};
    Fill(0, 6, 0);
    for (uint32_t k = 0; k < 6; k++) Particles(0)->base_width[k] = widths[k];
    Run(0);
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(Instance(k)->size & 0xFFFFu, packed[k]) << "width " << widths[k];
        EXPECT_EQ(Instance(k)->size >> 16, 511u);
    }
}

TEST_F(InstanceOutput, DeadAndHiddenParticlesAreWrittenWithSizeZero) {
    Fill(0, 3, 0);
    Particles(0)->flags[1] = VYR_PARTICLE_DEAD;
    Run(0);
    EXPECT_EQ(Instance(0)->size, 511u | 511u << 16);
    EXPECT_EQ(Instance(1)->size, 0u);
    EXPECT_EQ(Instance(1)->position[0], 1.0f) << "still written";

    vyr_instance_s before;
    memcpy(&before, Instance(2), sizeof(before));
    Emitter(0)->common.state_flags |= VYR_STATE_DO_NOT_RENDER;
    Run(0);
    EXPECT_EQ(Instance(2)->size, 0u);
    before.size = 0;
    before.captured_index = (1u << 30) + 2u; // the second output links to the first's slot
    EXPECT_EQ(memcmp(&before, Instance(2), sizeof(before)), 0) << "every other field as usual";
}

TEST_F(InstanceOutput, FramesLoopReverseOrStopAtTheEndFrame) {
    struct case_s {
        uint32_t flags;
        float end, frame;
        uint32_t written;
    };
    const case_s cases[] = {
        {0, 3.0f, 9.5f, 1},                                                          // 9.5 - 2 x 4
        {VYR_STATE_IMAGE_REVERSE_ANIMATION, 3.0f, 9.5f, 1},                          // 3 - 1.5
        {VYR_STATE_IMAGE_PLAY_ONCE, 3.0f, 9.5f, 3},
        {VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_IMAGE_REVERSE_ANIMATION, 3.0f, 9.5f, 0},
        {VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_IMAGE_REVERSE_ANIMATION, 3.0f, 1.2f, 1},
        {VYR_STATE_IMAGE_PLAY_ONCE, 70000.0f, 40000.0f, 0x7FFF},                     // held below the link mark
        {0, 0.0f, 5.5f, 0},
    };
    Fill(0, 1, 0);
    for (const case_s& c : cases) {
        Emitter(0)->common.state_flags = (Emitter(0)->common.state_flags & ~(VYR_STATE_IMAGE_REVERSE_ANIMATION | VYR_STATE_IMAGE_PLAY_ONCE)) | c.flags;
        Emitter(0)->common.image_end_frame = c.end;
        Particles(0)->image_frame[0] = c.frame;
        Particles(0)->flags[0] = VYR_PARTICLE_NO_PREVIOUS;
        Run(0);
        EXPECT_EQ(Instance(0)->frame & 0xFFFFu, c.written) << "flags " << c.flags << " end " << c.end << " frame " << c.frame;
    }
}

TEST_F(InstanceOutput, AlignmentFollowsTheTravelDirectionOrTheEmittersUp) {
    Fill(0, 1, 0);
    Particles(0)->velocity_normal[0] = vyr__pack10bit_unsigned({0.0f, 0.0f, -1.0f});
    const vyr_quaternion_t quarter = vyr__euler_to_quaternion(0.0f, 0.0f, VYR_PI / 2.0f);
    struct case_s {
        uint32_t type;
        bool relative, turned;
        vyr_vec3_t direction; // before packing
    };
    const case_s cases[] = {
        {0, false, false, {0, 0, 0}},
        {1, false, true, {0.0f, 0.0f, -1.0f}},                                              // world direction: the emitter's turn is ignored
        {1, true, true, vyr__rotate_vector_quaternion(quarter, {0.0f, 0.0f, -1.0f})},
        {2, false, false, {0.0f, 1.0f, 0.0f}},
        {2, false, true, vyr__rotate_vector_quaternion(quarter, {0.0f, 1.0f, 0.0f})},
    };
    for (const case_s& c : cases) {
        Properties(0)->vector_align_type = c.type;
        Emitter(0)->rotation = c.turned ? quarter : vyr_quaternion_t{1.0f, 0.0f, 0.0f, 0.0f};
        if (c.relative) Emitter(0)->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        else Emitter(0)->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
        Run(0);
        const uint32_t a = Instance(0)->alignment;
        const float got[3] = {(float)(int8_t)(a & 0xFF), (float)(int8_t)((a >> 8) & 0xFF), (float)(int8_t)((a >> 16) & 0xFF)};
        EXPECT_EQ(a >> 24, 0u);
        EXPECT_NEAR(got[0], c.direction.x * 127.0f, 1.01f) << "type " << c.type;
        EXPECT_NEAR(got[1], c.direction.y * 127.0f, 1.01f) << "type " << c.type;
        EXPECT_NEAR(got[2], c.direction.z * 127.0f, 1.01f) << "type " << c.type;
    }
}

// ------------------------------------------------------------------------------------------------
// World positions
// ------------------------------------------------------------------------------------------------

TEST_F(InstanceOutput, RelativeParticlesAreTurnedScaledAndPlacedAtTheEmitter) {
    Fill(0, 1, 0);
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    const vyr_quaternion_t quarter = vyr__euler_to_quaternion(0.0f, 0.0f, VYR_PI / 2.0f);
    emitter->rotation = quarter;
    emitter->world_position = {10.0f, 20.0f, 30.0f};
    emitter->handle = {1.0f, 0.0f, 0.0f};
    EffectState()->overall_scale = 2.0f;
    Particles(0)->position_x[0] = 1.0f;
    Particles(0)->position_y[0] = 2.0f;
    struct case_s {
        bool relative;
        uint32_t type;
        vyr_vec3_t local; // turned, scaled and added to the emitter's place
    };
    const case_s cases[] = {
        {false, 0, {0, 0, 0}},   // world positions already
        {true, 0, {2.0f, 2.0f, 0.0f}}, // the handle added first
        {true, 6, {1.0f, 2.0f, 0.0f}}, // a relative path: no handle
    };
    for (const case_s& c : cases) {
        if (c.relative) emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        else emitter->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
        Shared(0)->emission_type = c.type;
        Run(0);
        vyr_vec3_t want = {1.0f, 2.0f, 0.0f};
        if (c.relative) {
            const vyr_vec3_t turned = vyr__rotate_vector_quaternion(quarter, c.local);
            want = {turned.x * 2.0f + 10.0f, turned.y * 2.0f + 20.0f, turned.z * 2.0f + 30.0f};
        }
        EXPECT_NEAR(Instance(0)->position[0], want.x, 1e-4f) << "type " << c.type << (c.relative ? " relative" : "");
        EXPECT_NEAR(Instance(0)->position[1], want.y, 1e-4f);
        EXPECT_NEAR(Instance(0)->position[2], want.z, 1e-4f);
        EXPECT_FLOAT_EQ(Particles(0)->position_x[0], 1.0f) << "the particle stays local";
    }
}

// Particles of a relative emitter at user spawn locations are placed at their own location; a
// particle whose location was removed or reused is written with size 0 and no link.
TEST_F(InstanceOutput, ParticlesAtUserSpawnLocationsFollowTheirLocation) {
    vyr_user_spawn_locations_s* set = AddLocations({{100.0f, 0.0f, 0.0f}, {0.0f, 50.0f, 0.0f}});
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    emitter->handle = {0.0f, 1.0f, 0.0f};
    emitter->location_offset = {0.0f, 0.0f, 4.0f}; // the emitter's place beside the effect's host position
    Fill(0, 4, 0);
    vyr_particle_soa_s* p = Particles(0);
    for (uint32_t k = 0; k < 4; k++) p->position_x[k] = 0.0f;
    p->spawn_location_id[0] = 1u << 20 | 0u;
    p->spawn_location_id[1] = 1u << 20 | 1u;
    p->spawn_location_id[2] = 2u << 20 | 1u; // an earlier generation of location 1
    p->spawn_location_id[3] = 1u << 20 | 9u; // no such location
    Run(0);
    EXPECT_FLOAT_EQ(Instance(0)->position[0], 100.0f);
    EXPECT_FLOAT_EQ(Instance(0)->position[1], 1.0f);
    EXPECT_FLOAT_EQ(Instance(0)->position[2], 4.0f);
    EXPECT_FLOAT_EQ(Instance(1)->position[1], 51.0f);
    EXPECT_NE(Instance(1)->size, 0u);
    EXPECT_EQ(Instance(2)->size, 0u);
    EXPECT_EQ(Instance(3)->size, 0u);
    EXPECT_FLOAT_EQ(Instance(3)->position[1], 1.0f) << "no location: placed at the origin";
    Run(0);
    EXPECT_EQ(Instance(1)->frame & VYR_INSTANCE_LINK_MARK, VYR_INSTANCE_LINK_MARK);
    EXPECT_EQ(Instance(2)->frame & VYR_INSTANCE_LINK_MARK, 0u) << "an invalid location never links";
    EXPECT_EQ(Instance(2)->captured_index, 2u);

    // Locations with rotations turn their particles.
    set->flags |= VYR_LOCATION_SET_ROTATED;
    const vyr_quaternion_t quarter = vyr__euler_to_quaternion(0.0f, 0.0f, VYR_PI / 2.0f);
    set->locations.data[0].rotation = vyr__pack16bit_quaternion_for_gpu(quarter);
    Run(0);
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(vyr__unpack16bit_quaternion_from_gpu(set->locations.data[0].rotation), {0.0f, 1.0f, 4.0f});
    EXPECT_NEAR(Instance(0)->position[0], 100.0f + turned.x, 1e-4f);
    EXPECT_NEAR(Instance(0)->position[1], turned.y, 1e-4f);
    EXPECT_NEAR(Instance(0)->position[2], turned.z, 1e-4f);
}

// ------------------------------------------------------------------------------------------------
// Orientation
// ------------------------------------------------------------------------------------------------

TEST_F(InstanceOutput, TwoDimensionalRollsSpinAndFollowARelativeEmitter) {
    Fill(0, 1, 0);
    Particles(0)->rotations[0] = vyr__float_bits(0.25f);
    Particles(0)->base_spin_roll[0] = 2.0f;
    Lerp(0, vyr_emitter_graph_overtime_roll_spin, 0.3f, 0.3f);
    const vyr_quaternion_t turn = vyr__euler_to_quaternion(0.0f, 0.0f, 0.4f); // about x, the axis a 2D roll reads
    Emitter(0)->rotation = turn;
    struct case_s {
        uint32_t profile, state;
        float roll;
    };
    const float emitter_roll = 2.0f * atan2f(turn.x, turn.w);
    const case_s cases[] = {
        {0, 0, 0.25f},
        {vyr_profile_spin_roll, 0, 0.25f + 0.3f * 2.0f},
        {vyr_profile_spin_roll, vyr_state_relative_angle, 0.25f + 0.6f + emitter_roll},
    };
    for (const case_s& c : cases) {
        Emitter(0)->common.control_profile = c.profile;
        Emitter(0)->state_flags = c.state;
        Run(0);
        uint32_t first, second;
        RollWords(c.roll, &first, &second);
        EXPECT_EQ(Word(Instance(0), 4), first) << "roll " << c.roll;
        EXPECT_EQ(Word(Instance(0), 5), second) << "roll " << c.roll;
    }
}

// A roll that does not spin is turned into its quaternion once and kept with the particle: each
// output must still give the words of the roll the particle has now, from zeroed kept words (for
// rolls of 0), after one particle of the block takes a new roll, and while a relative
// emitter turns from one output to the next.
TEST_F(InstanceOutput, KeptRollQuaternionsFollowTheirRoll) {
    Fill(0, 4, 0);
    float now[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 4; k++) Particles(0)->rotations[Row(0, k)] = vyr__float_bits(now[k]);
    Emitter(0)->common.control_profile = 0;
    struct case_s {
        uint32_t particle;  // the particle given `roll` before this output
        float roll;
        float emitter_turn; // about x, the axis a 2D roll reads; 0 without a relative angle
    };
    const case_s cases[] = {
        {0, 0.0f, 0.0f},     // rolls of 0 over zeroed kept words
        {0, 0.0f, 0.0f},     // the kept words again
        {2, 0.75f, 0.0f},    // a new particle in lane 2
        {1, 0.25f, 0.4f},    // a relative emitter turns
        {1, 0.25f, -1.1f},
        {3, -1.5f, -1.1f},
    };
    for (const case_s& c : cases) {
        now[c.particle] = c.roll;
        Particles(0)->rotations[Row(0, c.particle)] = vyr__float_bits(c.roll);
        const vyr_quaternion_t turn = vyr__euler_to_quaternion(0.0f, 0.0f, c.emitter_turn);
        Emitter(0)->rotation = turn;
        Emitter(0)->state_flags = c.emitter_turn != 0.0f ? vyr_state_relative_angle : 0u;
        const float emitter_roll = c.emitter_turn != 0.0f ? 2.0f * atan2f(turn.x, turn.w) : 0.0f;
        Run(0);
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t first, second;
            RollWords(now[k] + emitter_roll, &first, &second);
            EXPECT_EQ(Word(Instance(k), 4), first) << "particle " << k << " roll " << now[k] << " turn " << c.emitter_turn;
            EXPECT_EQ(Word(Instance(k), 5), second) << "particle " << k << " roll " << now[k] << " turn " << c.emitter_turn;
        }
    }
}

// A 3D particle's three packed angles, spun over its life; with a relative angle the emitter's turn
// is taken out: q = conj(E) q, packed as the Euler packing packs (y, z, x, w).
TEST_F(InstanceOutput, ThreeDimensionalOrientationsSpinAndTakeTheEmittersTurnOut) {
    Fill(0, 1, 0);
    auto field = [](float angle) { return (uint32_t)(angle / VYR_TWO_PI * 511.0f + 511.0f) & 0x3FFu; };
    auto unfield = [](uint32_t f) { return ((float)f * 0.0019569471f - 1.0f) * VYR_TWO_PI; };
    const uint32_t fp = field(0.6f), fy = field(-1.1f), fr = field(2.0f);
    Particles(0)->rotations[0] = fp << 20 | fy << 10 | fr;
    Particles(0)->base_spin_yaw[0] = 1.0f;
    Lerp(0, vyr_emitter_graph_overtime_yaw_spin, 0.5f, 0.5f);
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->state_flags = vyr_state_billboard_3d;
    emitter->common.control_profile = vyr_profile_spin_3d;
    const float pitch = unfield(fp), yaw = unfield(fy) + 0.5f, roll = unfield(fr);

    Run(0);
    __m128i a, b;
    vyr__wide_euler_to_packed_quaternion(_mm_set1_ps(pitch), _mm_set1_ps(yaw), _mm_set1_ps(roll), &a, &b);
    EXPECT_EQ(Word(Instance(0), 4), (uint32_t)_mm_cvtsi128_si32(a));
    EXPECT_EQ(Word(Instance(0), 5), (uint32_t)_mm_cvtsi128_si32(b));

    emitter->state_flags |= vyr_state_relative_angle;
    emitter->rotation = vyr__euler_to_quaternion(0.3f, -0.2f, 0.9f);
    Run(0);
    const vyr_quaternion_t q = vyr__conjugate_quaternion(emitter->rotation) * vyr__euler_to_quaternion(pitch, yaw, roll);
    const float want[4] = {q.y, q.z, q.x, q.w};
    for (uint32_t c = 0; c < 4; c++) {
        EXPECT_NEAR(Instance(0)->quaternion[c] / 32767.0f, want[c], 0.01f) << "component " << c;
    }
}

// ------------------------------------------------------------------------------------------------
// Ordered effects and bounding boxes
// ------------------------------------------------------------------------------------------------

TEST_F(InstanceOutput, OrderedEffectsWriteAtTheDepthIndexAndKeepTheDepth) {
    vyr_effect_state_s* effect = EffectState();
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    Fill(0, 3, 0);
    vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(effect, 0);
    for (uint32_t k = 0; k < 3; k++) list->push_back({k, 0.0f});
    vyr_particle_soa_s* p = Particles(0);
    p->depth_index[0] = 2;
    p->depth_index[1] = 0;
    p->depth_index[2] = 7; // no entry of the list: not written
    stage->camera_position = {0.0f, 3.0f, 0.0f};
    PoisonInstances();
    Run(0);
    EXPECT_EQ(Instance(2)->position[0], 0.0f);
    EXPECT_EQ(Instance(0)->position[0], 1.0f);
    EXPECT_TRUE(Untouched(1));
    EXPECT_FLOAT_EQ(list->data[2].depth, 0.0f + 9.0f);
    EXPECT_FLOAT_EQ(list->data[0].depth, 1.0f + 9.0f);
    EXPECT_EQ(p->instance_index[0], 2u);
}

TEST_F(InstanceOutput, TheBoundingBoxHoldsEveryWrittenPosition) {
    vyr__stage_set_flags(stage, VYR_STAGE_KEEP_BOUNDING_BOXES);
    Fill(0, 5, 1);
    Particles(0)->position_y[Row(0, 3)] = -6.0f;
    Particles(0)->position_z[Row(0, 4)] = 2.5f;
    Particles(0)->position_x[0] = -50.0f; // the row before the ring start: no particle
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->bounds_min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    emitter->bounds_max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    Run(0);
    EXPECT_EQ(emitter->bounds_min.x, 0.0f);
    EXPECT_EQ(emitter->bounds_max.x, 4.0f);
    EXPECT_EQ(emitter->bounds_min.y, -6.0f);
    EXPECT_EQ(emitter->bounds_max.z, 2.5f);

    // A particle whose position went NaN, in the lane of the first particle, leaves the box as the
    // other particles make it.
    Fill(0, 5, 1);
    Particles(0)->position_x[Row(0, 4)] = NAN;
    Particles(0)->position_y[Row(0, 4)] = NAN;
    emitter->bounds_min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    emitter->bounds_max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    Run(0);
    EXPECT_EQ(emitter->bounds_min.x, 0.0f);
    EXPECT_EQ(emitter->bounds_max.x, 3.0f);
    EXPECT_EQ(emitter->bounds_min.y, Particles(0)->position_y[Row(0, 0)]);
}

// ------------------------------------------------------------------------------------------------
// The default pass
// ------------------------------------------------------------------------------------------------

// A fresh emitter's pass (a kept roll, uniform sizes, streamed rows) runs a writer of its own; its
// rows are byte for byte those of the general plain writer, which the bounding box's switch sends
// the same particles to: groups whole and cut, a misaligned ring, dead and unlinked particles.
TEST_F(InstanceOutput, TheDefaultPassWritesTheRowsOfTheGeneralOne) {
    Emitter(0)->common.property_flags |= VYR_PROPERTY_LIFETIME_UNIFORM_SIZE | VYR_PROPERTY_BASE_UNIFORM_SIZE;
    vyr__set_state_image_frame_rate(&Emitter(0)->common, 25.0f);
    const uint32_t count = 23;
    const uint32_t default_switches = VYR_PASS_KEEP_ROLL | VYR_PASS_LIFETIME_UNIFORM_SIZE | VYR_PASS_BASE_UNIFORM_SIZE;
    std::vector<uint8_t> rows[2];
    std::vector<uint32_t> slots[2];
    for (uint32_t run = 0; run < 2; run++) {
        SCOPED_TRACE(run ? "general writer" : "default writer");
        if (run) vyr__stage_set_flags(stage, VYR_STAGE_KEEP_BOUNDING_BOXES);
        vyr_particle_soa_s* p = FillWriterInput(count, 5);
        for (uint32_t k = 0; k < count; k++) p->position_y[Row(0, k)] = 0.5f * (float)k - 3.0f;
        Run(0);
        vyr_instance_pass_s pass;
        vyr__setup_instance_pass(&stage->control_work_entries.data[0], &pass);
        if (run == 0) {
            ASSERT_EQ(pass.switches, default_switches);
            ASSERT_EQ(pass.stream_rows, 1u);
        } else {
            ASSERT_NE(pass.switches, default_switches);
        }
        rows[run].assign((const uint8_t*)Instance(0), (const uint8_t*)Instance(count + 4));
        for (uint32_t k = 0; k < count; k++) slots[run].push_back(p->instance_index[Row(0, k)]);
    }
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(slots[0], slots[1]);
    EXPECT_FALSE(Untouched(count - 1));
    EXPECT_TRUE(Untouched(count));
}

// The writers that have their graphs' kinds as constants (every graph constant, or every one but a
// straight gradient mapper) write the rows and slots of the writer that tests each kind as it goes,
// for the default pass and for a plain pass (the bounding box's switch); a mix of straight graphs
// runs the testing writer either way.
TEST_F(InstanceOutput, WritersWithKnownGraphKindsWriteTheSameRows) {
    struct Case {
        const char* name;
        uint32_t straight; // by vyr_instance_sampler
    };
    const uint32_t gradient = 1u << vyr_sampler_gradient_mapper;
    const Case cases[] = {
        {"every graph constant", 0u},
        {"a straight gradient mapper", gradient},
        {"straight width, alpha and gradient mapper", gradient | (1u << vyr_sampler_width) | (1u << vyr_sampler_curved_alpha)},
    };
    // The writer's graphs by vyr_instance_sampler, with the values each takes (start, end).
    const uint32_t graphs[vyr_sampler_count] = {
        vyr_emitter_graph_overtime_stretch,   vyr_emitter_graph_overtime_roll_spin,     vyr_emitter_graph_overtime_pitch_spin,
        vyr_emitter_graph_overtime_yaw_spin,  vyr_emitter_graph_overtime_width,         vyr_emitter_graph_overtime_height,
        vyr_emitter_graph_overtime_intensity, vyr_emitter_graph_overtime_curved_alpha, vyr_emitter_graph_overtime_alpha_sharpness,
        vyr_emitter_graph_overtime_gradient_mapper,
    };
    const float values[vyr_sampler_count][2] = {{0.0f, 0.5f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {1.5f, 0.5f},
                                                {1.0f, 2.0f}, {0.8f, 1.6f}, {1.0f, 0.2f}, {0.3f, 0.9f}, {0.1f, 0.9f}};
    Emitter(0)->common.property_flags |= VYR_PROPERTY_LIFETIME_UNIFORM_SIZE | VYR_PROPERTY_BASE_UNIFORM_SIZE;
    vyr__set_state_image_frame_rate(&Emitter(0)->common, 25.0f);
    const uint32_t count = 23;
    struct KnownKinds {
        ~KnownKinds() { vyr__writer_known_kinds = true; }
    } restore;
    for (bool plain : {false, true}) {
        if (plain) vyr__stage_set_flags(stage, VYR_STAGE_KEEP_BOUNDING_BOXES);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (plain ? ", plain pass" : ", default pass"));
            for (uint32_t s = 0; s < vyr_sampler_count; s++) {
                const bool straight = (c.straight >> s) & 1u;
                Lerp(0, graphs[s], values[s][0], straight ? values[s][1] : values[s][0], straight ? vyr_easing_linear : vyr_easing_constant);
            }
            std::vector<uint8_t> rows[2];
            std::vector<uint32_t> slots[2];
            for (uint32_t run = 0; run < 2; run++) {
                vyr__writer_known_kinds = run == 0;
                vyr_particle_soa_s* p = FillWriterInput(count, 7);
                for (uint32_t k = 0; k < count; k++) p->position_x[Row(0, k)] = 0.25f * (float)k;
                Run(0);
                rows[run].assign((const uint8_t*)Instance(0), (const uint8_t*)Instance(count + 4));
                for (uint32_t k = 0; k < count; k++) slots[run].push_back(p->instance_index[Row(0, k)]);
            }
            vyr_instance_pass_s pass;
            vyr__setup_instance_pass(&stage->control_work_entries.data[0], &pass);
            uint32_t straight = 0;
            for (uint32_t s = 0; s < vyr_sampler_count; s++) {
                ASSERT_NE(pass.lookups[s].kind, (uint32_t)vyr_lookup_sampled);
                if (pass.lookups[s].kind == vyr_lookup_straight) straight |= 1u << s;
            }
            EXPECT_EQ(straight, c.straight);
            EXPECT_EQ(pass.stream_rows, 1u);
            EXPECT_EQ(rows[0], rows[1]);
            EXPECT_EQ(slots[0], slots[1]);
            EXPECT_FALSE(Untouched(count - 1));
        }
    }
}

} // namespace
