// GPU particles on lavapipe with the validation layer on: a stage with GPU capacity runs an effect
// whose emitter is simulated on the GPU while a second stage runs the same effect on the CPU; every
// update the GPU stage's particle frame is uploaded and simulated by "simulate_particles" from the
// resource package, and after the updates the pool is read back and each GPU particle compared
// with its CPU twin by particle id (the validation tool's compare). A table of emitters (emission
// shapes, weight, drag, drag variation, wind, attract, vortex and shockwave forces, several ticks
// per update, a ring that wraps, a fluctuating vortex, a wind delayed by each location's clock, noise
// forces timed by each location's clock or with a falloff placed at each location, and particles the GPU generates at user spawn locations: shapes,
// grids, stepped directions and rolls, splatter, cones, spawn impulse, even spreads, a location's life multiplier; curved, eased and
// oscillating velocity and weight graphs; attract, vortex (fluctuating too) and shockwave forces
// placed or timed at each location, turned locations among them; relative emitters; a single shot
// with its spawn impulse; depth- and age-ordered effects) matches; the same runs
// with a shader built with a deliberately altered constant fail. Also: the compute and the pool are
// made only with the shader and GPU capacity, and the lookup rows the shader reads for the velocity
// and weight graphs are those graphs'.
//
// The sprite instances the shader writes after a frame's ticks are read back and compared, record by
// record, with the CPU stage's instances of the same effect (each drawn GPU instance against the
// CPU's nearest to it), a relative emitter's at turned locations, a relative emitter's in a moving,
// turning effect (velocity-aligned too), particles aligned to their emitter's up axis (relative,
// at turned locations, in a turned effect) and 3D billboards turned with their emitter among them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gpu_particles/gpu_particles.h"
#include "gpu_particles/gpu_validation.h"
#include "preview/gpu_validation_run.h"
#include "preview/preview.h"
#include "render/render_shaders.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"
#include "support/vyr/library_fixture.h"

using namespace vyr_editor;

namespace {

// One emitter setting of the table.
struct EmitterCase {
    const char* name;
    uint32_t emission_type;  // vyr_emission_type
    float rate, life_ms, speed;
    float weight;            // base weight graph
    float drag_half_life;
    float wind[3];           // a wind force of this strength along its direction, none when 0
    uint32_t ticks_per_update;
    uint32_t updates;
    float drag_variation = 0.0f; // each particle's drag between the half-life's and that of half-life + this
    uint32_t position_force = 0; // an attract, vortex or shockwave force near the emitter (0: none)
    // Spawning at user spawn locations, where the GPU generates the particles from the tick's spawn
    // block (0: the effect spawns at its own place and the CPU hands its particles over). The
    // second location has a life multiplier of 0.5 and half the emitter's width.
    uint32_t locations = 0;
    uint32_t state_flags = 0;    // added to the emitter's (fill area, even spread)
    uint32_t direction = vyr_direction_specified;
    float splatter = 0.0f, emission_range = 0.0f, impulse = 0.0f;
    uint32_t curves = 0;         // curved velocity and weight graphs over life (kCurves*)
    float fluctuation = 0.0f;    // of the vortex force
    float wind_delay = 0.0f;     // the wind acts this long (ms) after each location appeared
    uint32_t second_location_at = 0; // the update that adds the second location (0: the first)
    float grid[3] = {0.0f, 0.0f, 0.0f}; // grid rows, columns and depth with VYR_STATE_SPAWN_ON_GRID
    vyr_angle_steps_s emission_steps = {}, roll_steps = {}; // stepped directions and rolls (distribution 0: none)
    float roll_range = 0.0f;     // the roll offset the roll steps divide
    uint32_t third_location_at = 0; // the update that adds the third location (0: the first)
    uint32_t noise = 0;          // a noise force of this algorithm (1 white, 2 simplex, 3 curl, 4 value; 0: none)
    float noise_radius = 0.0f;   // its falloff radius around (0.5, 1, 0) (0: none)
    float noise_bias = 0.0f;     // the emitter's noise speed bias
    float force_delay = 0.0f;    // the position force acts this long (ms) after each location appeared
    bool turned_locations = false; // the locations are given rotations
    uint32_t effect_flags = 0;   // added to the effect's (the draw orders)
    float noise_delay = 0.0f;    // the noise acts this long (ms) after each location appeared
    bool moving = false;         // the effect moves and turns every update (MoveEffect)
};

// Places and turns a moving case's effect for update u: along a curve, turning about a tilted axis.
void MoveEffect(vyr_stage_s* stage, uint32_t effect, uint32_t u) {
    const float t = 0.05f * (float)u;
    vyr_SetEffectPosition(stage, effect, 2.0f * sinf(t), 0.5f * t, -1.5f * t);
    const float half = 0.5f * (0.3f + 0.4f * t);
    const float axis[3] = {0.26726124f, 0.80178373f, 0.53452248f};
    const float turn[4] = {axis[0] * sinf(half), axis[1] * sinf(half), axis[2] * sinf(half), cosf(half)};
    vyr_SetEffectRotation(stage, effect, turn);
}

// A case pushed by a noise force of `algorithm` (strength 2, noise resolution about 2).
EmitterCase Noisy(const char* name, uint32_t type, uint32_t algorithm, float radius = 0.0f, float bias = 0.0f, uint32_t locations = 0) {
    EmitterCase c = {name, type, 250.0f, 500.0f, 2.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 30};
    c.noise = algorithm;
    c.noise_radius = radius;
    c.noise_bias = bias;
    c.locations = locations;
    return c;
}

// Curves of the velocity and weight graphs over life.
constexpr uint32_t kCurvesBezier = 1;      // a Bezier velocity graph, a smoothstep weight graph
constexpr uint32_t kCurvesOscillator = 2;  // an in-out-cubic velocity graph with an oscillator, an out-in Bezier weight graph

// A case whose particles the GPU generates at `locations` user spawn locations.
EmitterCase Generated(const char* name, uint32_t type, uint32_t locations, uint32_t state_flags, uint32_t direction, float splatter,
                      float emission_range, float impulse, float wind_x = 0.0f) {
    EmitterCase c = {name, type, 200.0f, 500.0f, 3.0f, 0.5f, 1.0f, {wind_x, 0, 0}, 1, 30};
    c.locations = locations;
    c.state_flags = state_flags;
    c.direction = direction;
    c.splatter = splatter;
    c.emission_range = emission_range;
    c.impulse = impulse;
    return c;
}

const EmitterCase kCases[] = {
    {"point fountain", vyr_emission_point, 200.0f, 400.0f, 5.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 40},
    {"area with weight", vyr_emission_area, 300.0f, 500.0f, 3.0f, 2.0f, 0.0f, {0, 0, 0}, 1, 30},
    {"line with drag", vyr_emission_line, 250.0f, 600.0f, 8.0f, 0.0f, 2.5f, {0, 0, 0}, 1, 30},
    {"ellipse in wind", vyr_emission_ellipse, 250.0f, 500.0f, 2.0f, 0.5f, 0.0f, {4.0f, 0, 0}, 1, 30},
    {"cylinder, three ticks an update", vyr_emission_cylinder, 300.0f, 300.0f, 4.0f, 1.0f, 1.0f, {0, 0, 2.0f}, 3, 15},
    {"icosphere, ring wrapping", vyr_emission_icosphere, 800.0f, 250.0f, 1.5f, 0.0f, 0.0f, {0, 0, 0}, 1, 60},
    {"area with drag variation", vyr_emission_area, 250.0f, 600.0f, 8.0f, 1.0f, 1.5f, {0, 0, 0}, 1, 30, 3.0f},
    {"point pulled by an attract force", vyr_emission_point, 250.0f, 600.0f, 3.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 30, 0.0f, vyr_force_attract},
    {"area turned by a vortex", vyr_emission_area, 250.0f, 600.0f, 2.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 30, 0.0f, vyr_force_vortex},
    {"point in a shockwave", vyr_emission_point, 250.0f, 600.0f, 2.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 30, 0.0f, vyr_force_shockwave},
    {"area turned by a fluctuating vortex", vyr_emission_area, 250.0f, 600.0f, 2.0f, 0.0f, 0.0f, {0, 0, 0}, 1, 30, 0.0f, vyr_force_vortex, 0, 0,
     vyr_direction_specified, 0.0f, 0.0f, 0.0f, 0, 0.6f},
    Generated("generated: point with splatter in wind", vyr_emission_point, 1, 0, vyr_direction_specified, 0.5f, 0.0f, 0.0f, 3.0f),
    Generated("generated: area surface at two locations, one with a life multiplier", vyr_emission_area, 2, 0, vyr_direction_outwards, 0.25f,
              0.0f, 0.0f),
    Generated("generated: filled ellipse spread evenly, in a cone, with spawn impulse", vyr_emission_ellipse, 1,
              VYR_STATE_FILL_AREA | VYR_STATE_UNIFORM_DISTRIBUTION, vyr_direction_outwards, 0.0f, 0.8f, 2.0f),
    Generated("generated: line at two locations", vyr_emission_line, 2, 0, vyr_direction_specified, 0.0f, 0.5f, 0.0f),
    Generated("generated: cylinder surface, directions along its normals", vyr_emission_cylinder, 1, 0, vyr_direction_surface, 0.0f, 0.0f,
              1.0f),
    {"point with a Bezier velocity and a smoothstep weight graph", vyr_emission_point, 250.0f, 600.0f, 6.0f, 2.0f, 0.0f, {0, 0, 0}, 1, 30,
     0.0f, 0, 0, 0, vyr_direction_specified, 0.0f, 0.0f, 0.0f, kCurvesBezier},
    {"area with an oscillating velocity and an out-in Bezier weight graph", vyr_emission_area, 250.0f, 600.0f, 6.0f, 2.0f, 1.0f, {0, 0, 0}, 1,
     30, 0.0f, 0, 0, 0, vyr_direction_specified, 0.0f, 0.0f, 0.0f, kCurvesOscillator},
    [] {
        EmitterCase c = Generated("generated: locations added apart, in a wind each one's clock delays", vyr_emission_point, 2, 0,
                                  vyr_direction_specified, 0.2f, 0.0f, 0.0f, 5.0f);
        c.wind_delay = 150.0f;
        c.second_location_at = 12;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: area surface grid walked at two locations", vyr_emission_area, 2, VYR_STATE_SPAWN_ON_GRID,
                                  vyr_direction_surface, 0.0f, 0.0f, 0.0f);
        c.grid[0] = 4, c.grid[1] = 3, c.grid[2] = 3;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: random points of a filled area grid", vyr_emission_area, 1,
                                  VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_RANDOM | VYR_STATE_FILL_AREA, vyr_direction_outwards, 0.0f, 0.0f, 0.0f);
        c.grid[0] = 5, c.grid[1] = 2, c.grid[2] = 4;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: cylinder grid walked clockwise", vyr_emission_cylinder, 1,
                                  VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE, vyr_direction_outwards, 0.0f, 0.0f, 0.0f);
        c.grid[0] = 7, c.grid[1] = 3;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: line grid", vyr_emission_line, 1, VYR_STATE_SPAWN_ON_GRID, vyr_direction_specified, 0.0f, 0.3f, 0.0f);
        c.grid[1] = 6;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: point fan of ping-pong steps, shuffled roll steps", vyr_emission_point, 2, 0, vyr_direction_specified,
                                  0.0f, 1.2f, 0.0f);
        c.emission_steps = {2, 5, 0.3f, 0};
        c.roll_steps = {3, 4, 0.5f, 0};
        c.roll_range = 2.0f;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: area cap of steps with jitter", vyr_emission_area, 1, 0, vyr_direction_specified, 0.0f, 1.0f, 0.0f);
        c.emission_steps = {1, 6, 0.5f, 0x4};
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: line ring of steps restarting each tick", vyr_emission_line, 1, 0, vyr_direction_specified, 0.0f, 0.8f,
                                  0.0f);
        c.emission_steps = {1, 8, 0.2f, 0x2 | 0x1};
        c.roll_steps = {1, 3, 0.0f, 0x1};
        c.roll_range = 6.2831855f;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: a steady point gains a second and a third location", vyr_emission_point, 3, 0,
                                  vyr_direction_specified, 0.3f, 0.0f, 0.0f, 2.0f);
        c.second_location_at = 10;
        c.third_location_at = 20;
        c.updates = 40;
        return c;
    }(),
    Noisy("point in simplex noise", vyr_emission_point, 2),
    Noisy("area in curl noise within a falloff", vyr_emission_area, 3, 3.0f),
    Noisy("line in value noise with a speed bias", vyr_emission_line, 4, 0.0f, 0.5f),
    Noisy("point in white noise with a negative speed bias", vyr_emission_point, 1, 0.0f, -0.4f),
    Noisy("generated: area in simplex noise at two locations", vyr_emission_area, 2, 0.0f, 0.0f, 2),
    // Noise forces placed or timed per spawn location.
    [] {
        EmitterCase c = Noisy("generated: point in curl noise timed by each location's clock, added apart", vyr_emission_point, 3, 0.0f, 0.0f, 2);
        c.noise_delay = 150.0f;
        c.second_location_at = 12;
        return c;
    }(),
    [] {
        EmitterCase c = Noisy("generated: area in simplex noise, its falloff placed at two turned locations", vyr_emission_area, 2, 3.0f, 0.0f, 2);
        c.turned_locations = true;
        return c;
    }(),
    [] {
        EmitterCase c = Noisy("generated: line in value noise with a speed bias, falloff at each location, timed, added apart", vyr_emission_line, 4,
                              2.5f, 0.5f, 2);
        c.noise_delay = 100.0f;
        c.second_location_at = 10;
        return c;
    }(),
    [] {
        EmitterCase c = Noisy("generated: point in white noise timed by each location's clock", vyr_emission_point, 1, 0.0f, 0.0f, 2);
        c.noise_delay = 120.0f;
        c.second_location_at = 8;
        return c;
    }(),
    [] {
        EmitterCase c = Noisy("generated: relative area at two locations, simplex noise timed by each one's clock", vyr_emission_area, 2, 0.0f, 0.0f, 2);
        c.state_flags = VYR_STATE_RELATIVE_POSITION;
        c.noise_delay = 120.0f;
        c.second_location_at = 10;
        return c;
    }(),
    Generated("generated: filled disc spread evenly, both ways", vyr_emission_disc, 2, VYR_STATE_FILL_AREA | VYR_STATE_UNIFORM_DISTRIBUTION,
              vyr_direction_both_ways, 0.1f, 0.0f, 0.0f),
    // Forces placed or timed per spawn location.
    [] {
        EmitterCase c = Generated("generated: attract placed at each of two locations", vyr_emission_point, 2, 0, vyr_direction_specified, 0.2f, 0.6f,
                                  0.0f);
        c.position_force = vyr_force_attract;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: attract at two turned locations", vyr_emission_area, 2, 0, vyr_direction_outwards, 0.0f, 0.0f, 0.0f);
        c.position_force = vyr_force_attract;
        c.turned_locations = true;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: vortex timed by each location's clock, added apart", vyr_emission_area, 2, 0, vyr_direction_specified,
                                  0.0f, 0.0f, 0.0f);
        c.position_force = vyr_force_vortex;
        c.force_delay = 150.0f;
        c.second_location_at = 12;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: shockwave running from each location", vyr_emission_point, 2, 0, vyr_direction_specified, 0.3f, 0.8f,
                                  0.0f);
        c.position_force = vyr_force_shockwave;
        c.second_location_at = 9;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: fluctuating vortex at two turned locations", vyr_emission_area, 2, 0, vyr_direction_specified, 0.0f,
                                  0.0f, 0.0f);
        c.position_force = vyr_force_vortex;
        c.fluctuation = 0.6f;
        c.turned_locations = true;
        return c;
    }(),
    // A relative emitter: its particles live in the emitter's frame.
    [] {
        EmitterCase c = Generated("generated: relative area at two locations, attract timed by each one's clock", vyr_emission_area, 2,
                                  VYR_STATE_RELATIVE_POSITION, vyr_direction_outwards, 0.0f, 0.0f, 0.0f);
        c.position_force = vyr_force_attract;
        c.force_delay = 120.0f;
        c.second_location_at = 10;
        return c;
    }(),
    // A relative emitter at its own place, its effect moving and turning: the particles live in its frame.
    [] {
        EmitterCase c = {"relative area, the effect moving and turning", vyr_emission_area, 250.0f, 500.0f, 3.0f, 1.0f, 1.0f, {2.0f, 0, 0}, 1, 30};
        c.state_flags = VYR_STATE_RELATIVE_POSITION;
        c.moving = true;
        return c;
    }(),
    // Single shots: every particle spawned at once, given its spawn impulse as it is born.
    [] {
        EmitterCase c = {"single shot with spawn impulse", vyr_emission_ellipse, 150.0f, 900.0f, 1.0f, 0.5f, 1.0f, {0, 0, 0}, 1, 30};
        c.state_flags = VYR_STATE_SINGLE;
        c.impulse = 3.0f;
        return c;
    }(),
    // Ordered effects: the GPU emitter's particles are drawn unsorted, and simulated as the CPU's.
    [] {
        EmitterCase c = {"depth-ordered effect", vyr_emission_area, 250.0f, 500.0f, 3.0f, 1.0f, 0.0f, {0, 0, 0}, 1, 30};
        c.effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
        return c;
    }(),
    [] {
        EmitterCase c = Generated("generated: age-ordered effect at two locations", vyr_emission_point, 2, 0, vyr_direction_specified, 0.3f, 0.5f,
                                  0.0f);
        c.effect_flags = VYR_EFFECT_DRAW_ORDER_BY_AGE;
        return c;
    }(),
};

class GpuParticlesOnGpu : public test_kit::StagesTest {
protected:
    void TearDown() override {
        vyr__free_graph_lookups(); // the context's lookup rows, built by the cases
        test_kit::StagesTest::TearDown();
    }

    // The effect of a case: one Point fountain emitter, set to run on the GPU, changed as the case says.
    vyr_effect_descriptor_s* Build(const EmitterCase& c) {
        vyr_effect_descriptor_s* effect = test_kit::Fountain(library, c.name, 1, c.rate, c.life_ms, c.speed);
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
        shared->emission_type = c.emission_type;
        if (c.state_flags & VYR_STATE_SPAWN_ON_GRID) {
            shared->grid_rows = c.grid[0];
            shared->grid_columns = c.grid[1];
            shared->grid_depth = c.grid[2];
        }
        test_kit::SetGraph(emitter, vyr_graph_base_weight, c.weight);
        vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
        properties->drag_half_life = c.drag_half_life;
        properties->drag_variation = c.drag_variation;
        properties->emission_direction = c.direction;
        properties->emission_steps = c.emission_steps;
        properties->roll_steps = c.roll_steps;
        if (c.roll_range != 0.0f) emitter->common.angle_offset = c.roll_range;
        properties->spawn_impulse = c.impulse;
        properties->spawn_impulse_variation = c.impulse * 0.25f;
        emitter->common.state_flags |= c.state_flags;
        if (c.splatter > 0.0f) test_kit::SetGraph(emitter, vyr_graph_property_splatter, c.splatter);
        if (c.curves) Curve(emitter, c.curves);
        if (c.emission_range > 0.0f) test_kit::SetGraph(emitter, vyr_graph_property_emission_range, c.emission_range);
        const float strength = sqrtf(c.wind[0] * c.wind[0] + c.wind[1] * c.wind[1] + c.wind[2] * c.wind[2]);
        if (strength > 0.0f) {
            vyr_force_s wind = vyr__initial_force();
            wind.type = vyr_force_wind;
            wind.strength = strength;
            wind.direction = {c.wind[0] / strength, c.wind[1] / strength, c.wind[2] / strength};
            if (c.wind_delay > 0.0f) wind.delay = c.wind_delay, wind.space = vyr_force_space_effect;
            properties->forces[0] = wind;
            properties->force_count = 1;
        }
        if (c.noise) {
            vyr_force_s* noise = vyr__add_emitter_force(emitter, vyr_force_noise);
            noise->noise_algorithm = c.noise;
            noise->strength = 2.0f;
            noise->origin = {0.5f, 1.0f, 0.0f};
            noise->radius = c.noise_radius;
            noise->delay = c.noise_delay;
            properties->noise_speed_bias = c.noise_bias;
            shared->noise_offset_variation = 3.0f;
            test_kit::SetGraph(emitter, vyr_graph_variation_noise_resolution, 2.0f);
            test_kit::SetGraph(emitter, vyr_graph_variation_motion_randomness, 1.5f);
            test_kit::SetGraph(emitter, vyr_graph_overtime_noise_resolution, 1.0f);
            vyr_graph_s* turbulence = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity_turbulance);
            vyr__clear_graph_to_one(turbulence, 1.0f);
            vyr__insert_graph_node(turbulence, 1.0f, 0.4f);
            vyr_graph_s* motion = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_motion_randomness);
            vyr__clear_graph_to_one(motion, 0.5f);
            vyr__insert_graph_node(motion, 1.0f, 1.0f);
        }
        if (c.position_force) {
            vyr_force_s* force = vyr__add_emitter_force(emitter, c.position_force);
            force->origin = {0.5f, 1.0f, 0.0f};
            force->axis = {0.0f, 1.0f, 0.0f};
            force->strength = c.position_force == vyr_force_attract ? -4.0f : 3.0f;
            force->radius = 3.0f;
            if (c.position_force == vyr_force_vortex) force->radial_ratio = 0.25f, force->axial_ratio = 0.1f;
            force->fluctuation = c.fluctuation;
            force->fluctuation_speed = 0.75f;
            if (c.position_force == vyr_force_shockwave) force->shockwave_speed = 2.0f, force->shockwave_thickness = 1.0f;
            force->delay = c.force_delay;
        }
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        vyr__update_library_compute_nodes();
        // Without locations the effect spawns at its own place (the profile update turned user
        // locations on): the CPU spawns the particles and hands them over.
        if (c.locations == 0) effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        else effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        effect->effect_flags |= c.effect_flags;
        // A single shot on the GPU lives once (its loop amount is fixed at 1).
        if (c.state_flags & VYR_STATE_SINGLE) {
            vyr__get_shared_emitter_properties(emitter)->single_shot_limit = 1;
            vyr__get_shared_emitter_properties(emitter)->spawn_amount = (uint32_t)c.rate; // the shot's particles
        }
        return effect;
    }

    // Two-node velocity and weight graphs over life, curved as `curves` says.
    static void Curve(vyr_effect_descriptor_s* emitter, uint32_t curves) {
        vyr_graph_s* velocity = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity);
        vyr_graph_s* weight = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_weight);
        vyr__clear_graph_to_one(velocity, 1.0f);
        vyr__insert_graph_node(velocity, 1.0f, 0.2f);
        vyr__clear_graph_to_one(weight, 0.2f);
        vyr__insert_graph_node(weight, 1.0f, 1.0f);
        if (curves == kCurvesBezier) {
            velocity->easing = vyr_easing_linear;
            velocity->flags |= VYR_GRAPH_BEZIER;
            velocity->nodes[0].right_y = 1.6f;
            velocity->nodes[1].left_y = -0.3f;
            weight->easing = vyr_easing_smoothstep;
        } else {
            velocity->easing = vyr_easing_in_out_cubic;
            velocity->flags |= VYR_GRAPH_OSCILLATOR;
            velocity->oscillator = {3.0f, 0.3f, 0.1f, 0.1f};
            weight->easing = vyr_easing_out_in;
            weight->flags |= VYR_GRAPH_BEZIER;
            weight->nodes[0].right_y = 0.9f;
            weight->nodes[1].left_y = 0.1f;
        }
    }

    // The case's user spawn locations in one stage's effect.
    static void AddLocations(vyr_stage_s* stage, uint32_t effect, const EmitterCase& c, uint32_t update = 0) {
        for (uint32_t i = 0; i < c.locations; i++) {
            if ((i == 1 ? c.second_location_at : i == 2 ? c.third_location_at : 0u) != update) continue;
            const vyr_vec3_t at = {1.5f * (float)i, 0.5f * (float)i, -0.25f * (float)i};
            const uint64_t location = vyr_AddSpawnLocation(stage, effect, &at, 0);
            EXPECT_NE(location, VYR_INVALID_SPAWN_LOCATION_HANDLE);
            if (i == 1) {
                vyr_SetSpawnLocationLifeMultiplier(stage, location, 0.5f);
                vyr_SetSpawnLocationWidthMultiplier(stage, location, 0.5f);
            }
            if (c.turned_locations) {
                // A third of a turn about x, then (second location) a quarter turn about an oblique axis.
                if (i == 0) vyr_SetSpawnLocationRotation(stage, location, 0.5f, 0.0f, 0.0f, 0.8660254f);
                else vyr_SetSpawnLocationRotation(stage, location, 0.4082483f, 0.4082483f, 0.4082483f, 0.7071068f);
            }
        }
    }

    // Readies a compute made for an earlier case for the next one: its pool's slots all skipped
    // again, as PrepareGPUParticleCompute leaves a new pool (the same stage sizes make the same pool),
    // and no frame simulated. The cases of a test share one compute, whose pipeline the driver
    // compiles in seconds of CPU each time it is made.
    static bool ResetGPUParticlesForCase(vesk_device_t* device, GPUParticles* gpu) {
        gpu->drawn_slot = 0xFFFFFFFFu;
        for (uint32_t& frame : gpu->slot_frames) frame = 0;
        gpu->simulated_frame = 0;
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        if (!queue) return false;
        vesk_imm_FillBuffer(queue, gpu->pool, 0xFFFFFFFFu);
        return vesk_imm_EndCommandBuffer(queue);
    }

    vyr_stage_s* Stage(uint32_t gpu_capacity) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 20000;
        info.gpu_particle_capacity = gpu_capacity;
        vyr_stage_s* made = KeptStage(info);
        vyr_SetStageSeed(made, 1234);
        return made;
    }

    // Runs the case on both stages with `gpu` simulating the GPU stage's frames; returns the verdict
    // and fills the results.
    int32_t RunCase(test_kit::test_device& device, GPUParticles* gpu, const EmitterCase& c, std::vector<GPUValidationResult>* results) {
        vyr_stage_s* on_gpu = Stage(4096);
        vyr_stage_s* on_cpu = Stage(0);
        vyr_effect_descriptor_s* effect = Build(c);
        const uint32_t gpu_effect = vyr__add_effect_to_stage(on_gpu, effect);
        EXPECT_NE(gpu_effect, VYR_INVALID_EFFECT_HANDLE);
        const uint32_t cpu_effect = vyr__add_effect_to_stage(on_cpu, effect);
        EXPECT_NE(cpu_effect, VYR_INVALID_EFFECT_HANDLE);
        AddLocations(on_gpu, gpu_effect, c);
        AddLocations(on_cpu, cpu_effect, c);
        const uint32_t lookup_index = UploadGPUGraphLookupsNow(device.device, gpu);
        uint32_t frames = 0;
        uint32_t in_flight[kGPUInstanceFrames] = {};
        vyr_gpu_particle_stats_s stats;
        range_moves = held_after_move = 0;
        noise_rows = falloff_rows = 0;
        delayed_noise_rows = located_noise_rows = 0;
        force_rows = 0;
        generated_ticks = 0;
        fluctuating_rows = 0;
        delayed_rows = 0;
        located_rows = 0;
        grid_blocks = 0;
        stepped_blocks = rolled_blocks = 0;
        for (uint32_t u = 0; u < c.updates; u++) {
            if (u > 0 && (u == c.second_location_at || u == c.third_location_at)) {
                AddLocations(on_gpu, gpu_effect, c, u);
                AddLocations(on_cpu, cpu_effect, c, u);
            }
            if (c.moving) {
                MoveEffect(on_gpu, gpu_effect, u);
                MoveEffect(on_cpu, cpu_effect, u);
            }
            const double ms = 1000.0 / 60.0;
            vyr_UpdateStageSubSteps(on_gpu, ms, c.ticks_per_update);
            vyr_UpdateStageSubSteps(on_cpu, ms, c.ticks_per_update);
            vyr_gpu_particle_frame_s frame;
            if (!vyr_GetGPUParticleFrame(on_gpu, &frame)) continue;
            frames++;
            const vyr_gpu_force_row_s* rows = (const vyr_gpu_force_row_s*)frame.tick_rows;
            for (uint32_t t = 0; t < frame.tick_count; t++) {
                force_rows += frame.tick_rows[t].force_row_count;
                for (uint32_t r = 0; r < frame.tick_rows[t].force_row_count; r++) {
                    if (rows[frame.tick_rows[t].first_force_row + r].kind & VYR_GPU_FORCE_FLUCTUATION) fluctuating_rows++;
                    const uint32_t kind = rows[frame.tick_rows[t].first_force_row + r].kind;
                    if ((kind & 0xFFu) == VYR_GPU_FORCE_NOISE) {
                        noise_rows++;
                        if (kind & VYR_GPU_FORCE_FALLOFF) falloff_rows++;
                        if (kind & VYR_GPU_FORCE_DELAYED) delayed_noise_rows++;
                        if (kind & VYR_GPU_FORCE_PER_LOCATION) located_noise_rows++;
                        continue;
                    }
                    if (kind & VYR_GPU_FORCE_DELAYED) delayed_rows++;
                    if (kind & VYR_GPU_FORCE_PER_LOCATION) located_rows++;
                }
                if (!(frame.tick_rows[t].flags & VYR_GPU_TICK_HAS_SPAWN_BLOCK)) continue;
                generated_ticks++;
                const vyr_gpu_spawn_block_s* block = (const vyr_gpu_spawn_block_s*)&rows[frame.tick_rows[t].first_row];
                if (block->flags & VYR_GPU_SPAWN_GRID) grid_blocks++;
                if (block->flags & VYR_GPU_SPAWN_EMISSION_STEPS) stepped_blocks++;
                if (block->flags & VYR_GPU_SPAWN_ROLL_STEPS) rolled_blocks++;
            }
            EXPECT_TRUE(SimulateGPUParticleFrameNow(device.device, gpu, frame, lookup_index)) << device.log_text();
            // Ranges moved out of go back as the preview gives them back: once the frame-in-flight
            // slot that simulated the frame comes round again.
            range_moves += frame.range_move_count;
            if (frame.range_move_count) held_after_move = vyr_GetGPUParticleStats(&stats, on_gpu)->held_ranges;
            const uint32_t slot = frames % kGPUInstanceFrames;
            if (in_flight[slot]) vyr_ReleaseGPUParticleRanges(on_gpu, in_flight[slot]);
            in_flight[slot] = frame.frame_number;
        }
        held_at_end = vyr_GetGPUParticleStats(&stats, on_gpu)->held_ranges;
        unplaced_spawns = on_gpu->gpu_unplaced_spawns;
        EXPECT_GT(frames, 0u);
        std::vector<GPUValidationRing> rings;
        const uint32_t end = CaptureGPUValidationRings(on_gpu, on_cpu, cpu_effect, &rings);
        EXPECT_EQ(rings.size(), 1u);
        if (!rings.empty()) wrapped = rings[0].start + rings[0].count > rings[0].capacity;
        const uint64_t bytes = gpu->sizes.region2_offset + (uint64_t)end * kGPUPoolIdRecordBytes;
        std::vector<uint8_t> pool;
        EXPECT_TRUE(ReadBackGPUParticlePool(device.device, *gpu, bytes, &pool));
        const int32_t verdict = CompareGPUValidationRings(rings, pool.data(), pool.size(), gpu->sizes.region2_offset, results);
        FreeStages();
        return verdict;
    }

    uint32_t force_rows = 0; // of the last run's frames
    uint32_t generated_ticks = 0; // ticks of the last run whose particles the GPU generated
    uint32_t fluctuating_rows = 0; // force rows of the last run with a fluctuation row behind them
    uint32_t delayed_rows = 0;     // force rows of the last run timed by the locations' clocks
    uint32_t located_rows = 0;     // position-force rows of the last run placed or timed per location
    uint32_t grid_blocks = 0;      // spawn blocks of the last run that spawn on a grid
    uint32_t stepped_blocks = 0, rolled_blocks = 0; // spawn blocks of the last run with stepped directions, rolls
    bool wrapped = false;    // the last run's ring ran past the end of its range
    uint32_t noise_rows = 0, falloff_rows = 0; // noise rows of the last run, those with a falloff
    uint32_t delayed_noise_rows = 0, located_noise_rows = 0; // noise rows timed by the locations' clocks, with a falloff placed per location
    uint32_t range_moves = 0;      // ranges the last run's frames reported moved
    uint32_t held_after_move = 0;  // old ranges held right after the last run's last move
    uint32_t held_at_end = 0;      // old ranges held at the end of the last run (the last in-flight frames' only)
    uint64_t unplaced_spawns = 0;  // spawns of the last run's GPU stage that found no slot
};

std::string Describe(const std::vector<GPUValidationResult>& results) {
    std::string text;
    char line[256];
    for (const GPUValidationResult& r : results) {
        snprintf(line, sizeof line, "%s: GPU %u CPU %u matched %u over %u, worst position %g velocity %g age %g, verdict %d\n", r.label.c_str(),
                 r.gpu_count, r.cpu_count, r.matched_count, r.over_tolerance_count, r.worst_position_error, r.worst_velocity_error,
                 r.worst_age_error_ms, r.verdict);
        text += line;
    }
    return text;
}

TEST_F(GpuParticlesOnGpu, EveryEmitterOfTheTableMatchesTheCPU) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    GPUParticles gpu;
    vyr_stage_s* sizing = Stage(4096);
    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, sizing, &gpu)) << device.log_text();
    FreeStages();
    for (const EmitterCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResetGPUParticlesForCase(device.device, &gpu)) << device.log_text();
        std::vector<GPUValidationResult> results;
        const int32_t verdict = RunCase(device, &gpu, c, &results);
        EXPECT_EQ(verdict, kGPUValidationPassed) << Describe(results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_GT(results[0].gpu_count, 20u) << "the case should keep particles alive at the capture";
        EXPECT_EQ(noise_rows > 0, c.noise != 0) << "a noise force reaches the GPU as a noise row";
        EXPECT_EQ(falloff_rows > 0, c.noise_radius > 0.0f) << "the noise's falloff reaches the GPU";
        EXPECT_EQ(force_rows > 0, c.wind[0] != 0.0f || c.wind[1] != 0.0f || c.wind[2] != 0.0f || c.position_force != 0 || c.noise != 0)
            << "forces reach the GPU as force rows";
        EXPECT_EQ(generated_ticks > 0, c.locations > 0) << "particles at user locations are generated on the GPU";
        EXPECT_EQ(fluctuating_rows > 0, c.fluctuation > 0.0f) << "a fluctuating vortex reaches the GPU with its lobes";
        EXPECT_EQ(delayed_rows > 0, c.wind_delay > 0.0f) << "a wind that reaches some locations and not others";
        EXPECT_EQ(located_rows > 0, c.locations > 0 && c.position_force != 0) << "position forces placed or timed per location";
        EXPECT_EQ(delayed_noise_rows > 0, c.noise_delay > 0.0f) << "a noise that reaches some locations and not others";
        EXPECT_EQ(located_noise_rows > 0, c.noise_radius > 0.0f && c.locations > 0 && !(c.state_flags & VYR_STATE_RELATIVE_POSITION))
            << "a noise falloff placed at each location";
        EXPECT_EQ(grid_blocks > 0, (c.state_flags & VYR_STATE_SPAWN_ON_GRID) != 0) << "the GPU spawns on the grid";
        EXPECT_EQ(stepped_blocks > 0, c.locations > 0 && c.emission_steps.distribution != 0) << "the GPU steps the directions";
        EXPECT_EQ(rolled_blocks > 0, c.locations > 0 && c.roll_steps.distribution != 0) << "the GPU steps the rolls";
        EXPECT_EQ(range_moves > 0, c.second_location_at > 0) << "locations added while particles live move the range";
        if (range_moves) {
            EXPECT_EQ(held_after_move, 1u) << "the old range is held while a frame in flight may copy from it";
            EXPECT_EQ(range_moves, c.third_location_at > 0 ? 2u : 1u);
        }
        EXPECT_EQ(held_at_end, 0u);
        EXPECT_EQ(unplaced_spawns, 0u) << "every spawn found a slot";
        if (strstr(c.name, "wrapping")) {
            EXPECT_TRUE(wrapped);
        }
    }
    ReleaseGPUParticles(&gpu);
    CloseResourcePackage();
}

// The copies of one move: the live slots, oldest first, to the new range's start, split where the
// old ring wraps; nothing for a move that names slots its old range does not have.
TEST(GpuRangeMoves, TheLiveSlotsAreCopiedOldestFirstSplitWhereTheRingWraps) {
    const struct {
        const char* name;
        vyr_gpu_range_move_s move;
        uint32_t copies;
        GPUPoolCopy expected[2]; // in slots of the region
    } cases[] = {
        {"from the start", {64, 128, 512, 384, 0, 100, 0, 0}, 1, {{64, 512, 100}, {}}},
        {"in the middle", {64, 128, 512, 384, 20, 50, 0, 0}, 1, {{84, 512, 50}, {}}},
        {"up to the end exactly", {64, 128, 512, 384, 28, 100, 0, 0}, 1, {{92, 512, 100}, {}}},
        {"wrapped", {64, 128, 512, 384, 100, 90, 0, 0}, 2, {{164, 512, 28}, {64, 540, 62}}},
        {"full and wrapped", {64, 128, 512, 384, 1, 128, 0, 0}, 2, {{65, 512, 127}, {64, 639, 1}}},
        {"nothing live", {64, 128, 512, 384, 5, 0, 0, 0}, 0, {{}, {}}},
        {"first beyond the old range", {64, 128, 512, 384, 128, 10, 0, 0}, 0, {{}, {}}},
        {"more live than the new range holds", {64, 128, 512, 64, 0, 100, 0, 0}, 0, {{}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const uint64_t bytes : {32u, 64u, 16u}) {
            const uint64_t offset = bytes == 32u ? 0u : 4096u;
            GPUPoolCopy copies[2] = {};
            ASSERT_EQ(GPURangeMoveCopies(c.move, offset, bytes, copies), c.copies);
            for (uint32_t i = 0; i < c.copies; i++) {
                EXPECT_EQ(copies[i].source, offset + c.expected[i].source * bytes);
                EXPECT_EQ(copies[i].target, offset + c.expected[i].target * bytes);
                EXPECT_EQ(copies[i].bytes, c.expected[i].bytes * bytes);
            }
        }
    }
}

TEST_F(GpuParticlesOnGpu, AnAlteredShaderConstantFailsTheCheck) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    GPUParticles gpu;
    vyr_stage_s* sizing = Stage(4096);
    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, sizing, &gpu));
    FreeStages();
    // The same pool and layout, simulated by the altered shader.
    vesk_FreeCompute(gpu.compute);
    vesk_FreeShader(gpu.shader);
    gpu.shader = vesk_CreateShaderFromBinaryFile(device.device, VYR_ALTERED_GPU_PARTICLE_SHADER, vesk_shader_type_compute);
    ASSERT_TRUE(vesk_IsValidHandle(gpu.shader));
    gpu.compute = vesk_CreateCompute(device.device, gpu.shader);
    ASSERT_TRUE(vesk_IsValidHandle(gpu.compute)) << device.log_text();
    for (const EmitterCase& c : {kCases[0], kCases[3]}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResetGPUParticlesForCase(device.device, &gpu)) << device.log_text();
        std::vector<GPUValidationResult> results;
        EXPECT_EQ(RunCase(device, &gpu, c, &results), 0) << Describe(results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].gpu_count, results[0].matched_count) << "the same particles, moved wrongly";
        EXPECT_GT(results[0].over_tolerance_count, 1u);
    }
    ReleaseGPUParticles(&gpu);
    CloseResourcePackage();
}

TEST_F(GpuParticlesOnGpu, TheComputeAndPoolNeedTheShaderAndGPUCapacity) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    GPUParticles gpu;
    EXPECT_FALSE(PrepareGPUParticleCompute(device.device, Stage(0), &gpu)); // no capacity
    EXPECT_EQ(gpu.pool, nullptr);
    EXPECT_FALSE(vesk_IsValidHandle(gpu.compute));
    ReleaseGPUParticles(&gpu);

    CloseResourcePackage();
    SetResourcePackagePath("no such folder/resources.pkg");
    EXPECT_FALSE(PrepareGPUParticleCompute(device.device, Stage(4096), &gpu)); // no shader
    EXPECT_EQ(gpu.pool, nullptr);
    ReleaseGPUParticles(&gpu);
    CloseResourcePackage();
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);

    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, Stage(100), &gpu));
    EXPECT_EQ(gpu.sizes.total, 14336u); // 128 slots
    EXPECT_EQ(vesk_GetBufferSize(gpu.pool) >= gpu.sizes.total, true);
    // A fresh pool holds no particle: every slot is skipped.
    std::vector<uint8_t> pool;
    ASSERT_TRUE(ReadBackGPUParticlePool(device.device, gpu, gpu.sizes.region1_size, &pool));
    for (uint32_t slot = 0; slot < 128; slot++) ASSERT_EQ(pool[slot * 32 + 12] & 1u, 1u) << slot;
    ReleaseGPUParticles(&gpu);
    CloseResourcePackage();
}

TEST_F(GpuParticlesOnGpu, TheShaderReadsTheVelocityAndWeightGraphsRows) {
    const EmitterCase c = {"rows", vyr_emission_point, 10.0f, 100.0f, 7.25f, 3.5f, 0.0f, {0, 0, 0}, 1, 1};
    vyr_effect_descriptor_s* emitter = Build(c)->children.data[0];
    const vyr_compute_node_s* rows = (const vyr_compute_node_s*)vyr_GetGPUGraphLookupsBuffer();
    ASSERT_NE(rows, nullptr);
    const uint32_t start = emitter->compute_node_start;
    // The shader's rows 4 and 7 of the emitter.
    EXPECT_FLOAT_EQ(rows[start + 4].start, 7.25f);
    EXPECT_FLOAT_EQ(rows[start + 7].start, vyr__graph_node(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_weight), 0)->value);
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_weight), 0.625f);
    vyr__update_all_library_graphs(library);
    vyr__update_library_compute_nodes();
    rows = (const vyr_compute_node_s*)vyr_GetGPUGraphLookupsBuffer();
    EXPECT_FLOAT_EQ(rows[start + 7].start, 0.625f);
}

// The signed 16-bit halves of a packed word.
int32_t LowHalf(uint32_t word) { return (int16_t)(word & 0xFFFFu); }
int32_t HighHalf(uint32_t word) { return (int16_t)(word >> 16); }

// Differences of two instances beyond the packings' rounding; empty when they agree. The quaternion
// is compared as the billboard reads it (its roll, the library's x and w): the CPU's polynomial
// sines differ from the shader's, by up to 0.004 near 0 (its sine of 0 is about 0.0037), and each
// of its four components within 0.006. The alignment's signed bytes may differ by the one unit a
// truncation either side of a whole number gives.
std::string InstanceDifference(const vyr_instance_s& gpu, const vyr_instance_s& cpu) {
    std::string text;
    char line[160];
    auto note = [&](const char* what, double a, double b, double tolerance) {
        if (fabs(a - b) <= tolerance) return;
        snprintf(line, sizeof line, " %s %g against %g;", what, a, b);
        text += line;
    };
    for (int axis = 0; axis < 3; axis++) note("position", gpu.position[axis], cpu.position[axis], 1e-3 * (1.0 + fabs(cpu.position[axis])));
    note("stretch", gpu.stretch, cpu.stretch, 1e-4);
    note("roll", atan2((double)gpu.quaternion[2], (double)gpu.quaternion[3]), atan2((double)cpu.quaternion[2], (double)cpu.quaternion[3]), 5e-3);
    for (int axis = 0; axis < 4; axis++) note("quaternion", gpu.quaternion[axis] / 32767.0, cpu.quaternion[axis] / 32767.0, 6e-3);
    note("width", LowHalf(gpu.size), LowHalf(cpu.size), 1);
    note("height", HighHalf(gpu.size), HighHalf(cpu.size), 1);
    for (int byte = 0; byte < 3; byte++) note("alignment byte", (int8_t)(gpu.alignment >> (8 * byte)), (int8_t)(cpu.alignment >> (8 * byte)), 1);
    note("intensity", LowHalf(gpu.intensity), LowHalf(cpu.intensity), 1);
    note("gradient", HighHalf(gpu.intensity), HighHalf(cpu.intensity), 1);
    for (int byte = 0; byte < 3; byte++) note("alpha byte", (gpu.alpha >> (8 * byte)) & 0xFF, (cpu.alpha >> (8 * byte)) & 0xFF, 1);
    note("frame and properties row", gpu.frame & ~VYR_INSTANCE_LINK_MARK, cpu.frame & ~VYR_INSTANCE_LINK_MARK, 0);
    return text;
}

TEST_F(GpuParticlesOnGpu, TheShaderWritesTheCPUsInstances) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(device.device);
    ASSERT_NE(context, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    // A fountain with sizes, intensity and alpha that change over life, and one in wind with weight;
    // rolls that spin, 3D billboards at random angles that spin, and spinning particles the GPU
    // generated at user spawn locations; generated particles with stepped rolls.
    enum Look : uint32_t { Plain, SpinningRoll, SpinningBillboards };
    const EmitterCase located = Generated("generated, spinning", vyr_emission_area, 2, 0, vyr_direction_outwards, 0.25f, 0.0f, 0.0f);
    EmitterCase located_3d = located;
    located_3d.name = "generated, spinning in 3D";
    EmitterCase stepped_rolls = located;
    for (const EmitterCase& c : kCases) {
        if (c.roll_steps.distribution == 3) stepped_rolls = c; // shuffled roll steps
    }
    ASSERT_EQ(stepped_rolls.roll_steps.distribution, 3u);
    // A relative emitter at turned locations: its instances placed at each location and turned by
    // it; with a relative angle its rolls and 3D billboards turned too. A world emitter in a turned
    // effect whose 3D billboards turn with it.
    EmitterCase relative = Generated("generated relative at turned locations", vyr_emission_area, 2, VYR_STATE_RELATIVE_POSITION,
                                     vyr_direction_outwards, 0.2f, 0.0f, 0.0f, 1.5f);
    relative.turned_locations = true;
    const EmitterCase plain_turned = kCases[3];
    // A relative emitter at its own place in a moving, turning effect: placed by its world position and rotation.
    EmitterCase moving = kCases[0];
    for (const EmitterCase& c : kCases) {
        if (c.moving) moving = c;
    }
    ASSERT_TRUE(moving.moving);
    // An effect drawn in depth order: the CPU sorts its instances, the GPU's are drawn as they lie.
    EmitterCase depth_ordered = kCases[0];
    for (const EmitterCase& c : kCases) {
        if (c.effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) depth_ordered = c;
    }
    ASSERT_NE(depth_ordered.effect_flags, 0u);
    // A world emitter whose attract forces are placed at its turned locations.
    EmitterCase located_forces = kCases[0];
    for (const EmitterCase& c : kCases) {
        if (c.position_force == vyr_force_attract && c.turned_locations && !(c.state_flags & VYR_STATE_RELATIVE_POSITION)) located_forces = c;
    }
    ASSERT_TRUE(located_forces.turned_locations);
    const struct {
        EmitterCase c;
        Look look;
        bool relative_angle = false;
        bool turned_effect = false;
        uint32_t align = 0; // vector_align_type: 1 along the particles' velocities, 2 along the emitter's up axis
    } looks[] = {{kCases[0], Plain},          {kCases[3], Plain}, {kCases[4], Plain}, {kCases[1], SpinningRoll}, {kCases[2], SpinningBillboards},
                 {located, SpinningRoll}, {located_3d, SpinningBillboards}, {stepped_rolls, Plain},
                 {relative, Plain},          {relative, SpinningRoll, true}, {relative, SpinningBillboards, true},
                 {plain_turned, SpinningBillboards, true, true}, {depth_ordered, Plain},
                 {moving, Plain},            {moving, SpinningBillboards, true},
                 {moving, Plain, false, false, 1}, {relative, Plain, false, false, 1},
                 // Along the emitter's up axis: turned by a relative emitter moving and turning, by a
                 // relative emitter and its turned locations, by a world emitter's turned effect,
                 // and by a turned effect whose locations place its forces (not its particles).
                 {moving, Plain, false, false, 2}, {relative, Plain, false, false, 2}, {plain_turned, Plain, false, true, 2},
                 {located_forces, Plain, false, true, 2}};
    GPUParticles gpu;
    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, Stage(4096), &gpu)) << device.log_text();
    FreeStages();
    for (const auto& look : looks) {
        const EmitterCase& c = look.c;
        SCOPED_TRACE(std::string(c.name) + (look.look == SpinningRoll ? ", spinning roll" : look.look == SpinningBillboards ? ", spinning 3D" : "") +
                     (look.relative_angle ? ", relative angle" : "") + (look.turned_effect ? ", turned effect" : "") +
                     (look.align == 1 ? ", aligned to velocity" : look.align == 2 ? ", aligned to the emitter's up axis" : ""));
        vyr_stage_s* on_gpu = Stage(4096);
        vyr_stage_s* on_cpu = Stage(0);
        vyr_effect_descriptor_s* effect = Build(c);
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        if (look.look != Plain) {
            vyr__get_particle_emitter_properties(emitter)->angle_setting = VYR_ANGLE_RANDOM_ROLL | VYR_ANGLE_RANDOM_PITCH | VYR_ANGLE_RANDOM_YAW;
            test_kit::SetGraph(emitter, vyr_graph_base_roll_spin, 2.0f);
            test_kit::SetGraph(emitter, vyr_graph_variation_roll_spin, 1.5f);
            vyr_graph_s* roll_spin = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_roll_spin);
            vyr__clear_graph_to_one(roll_spin, 1.0f);
            vyr__insert_graph_node(roll_spin, 1.0f, 0.5f);
        }
        if (look.look == SpinningBillboards) {
            vyr__get_gpu_particle_properties(emitter)->flags |= 1u; // 3D billboards
            test_kit::SetGraph(emitter, vyr_graph_base_pitch_spin, -1.0f);
            test_kit::SetGraph(emitter, vyr_graph_variation_pitch_spin, 0.5f);
            test_kit::SetGraph(emitter, vyr_graph_base_yaw_spin, 3.0f);
        }
        if (look.relative_angle) emitter->common.property_flags |= VYR_PROPERTY_RELATIVE_ANGLE;
        if (look.align) vyr__get_particle_emitter_properties(emitter)->vector_align_type = look.align;
        test_kit::SetGraph(emitter, vyr_graph_base_width, 0.75f);
        test_kit::SetGraph(emitter, vyr_graph_base_height, 0.5f);
        for (uint32_t graph : {vyr_emitter_graph_overtime_width, vyr_emitter_graph_overtime_intensity, vyr_emitter_graph_overtime_curved_alpha}) {
            vyr_graph_s* over_life = vyr__get_effect_graph_by_index(emitter, graph);
            vyr__clear_graph_to_one(over_life, 1.0f);
            vyr__insert_graph_node(over_life, 1.0f, 0.25f);
        }
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        vyr__update_library_compute_nodes();
        if (c.locations == 0) effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        else effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        const uint32_t gpu_effect = vyr__add_effect_to_stage(on_gpu, effect), cpu_effect = vyr__add_effect_to_stage(on_cpu, effect);
        ASSERT_NE(gpu_effect, VYR_INVALID_EFFECT_HANDLE);
        ASSERT_NE(cpu_effect, VYR_INVALID_EFFECT_HANDLE);
        AddLocations(on_gpu, gpu_effect, c);
        AddLocations(on_cpu, cpu_effect, c);
        if (look.turned_effect) {
            const float turn[4] = {0.2f, -0.3f, 0.1f, 0.9273618f}; // x, y, z, w
            vyr_SetEffectRotation(on_gpu, gpu_effect, turn);
            vyr_SetEffectRotation(on_cpu, cpu_effect, turn);
        }
        if (look.look != Plain) {
            const uint32_t profile = emitter->common.control_profile;
            EXPECT_TRUE(profile & (look.look == SpinningRoll ? vyr_profile_spin_roll : vyr_profile_spin_3d)) << "the emitter spins";
        }

        ASSERT_TRUE(ResetGPUParticlesForCase(device.device, &gpu)) << device.log_text();
        const uint32_t lookup_index = UploadGPUGraphLookupsNow(device.device, &gpu);
        GPUInstanceBuffer* instances = &gpu.instances[0];
        uint32_t total = 0;
        for (uint32_t u = 0; u < c.updates; u++) {
            if (c.moving) {
                MoveEffect(on_gpu, gpu_effect, u);
                MoveEffect(on_cpu, cpu_effect, u);
            }
            vyr_UpdateStageSubSteps(on_gpu, 1000.0 / 60.0, c.ticks_per_update);
            vyr_UpdateStageSubSteps(on_cpu, 1000.0 / 60.0, c.ticks_per_update);
            vyr_gpu_particle_frame_s frame;
            if (!vyr_GetGPUParticleFrame(on_gpu, &frame)) continue;
            EXPECT_EQ(frame.instance_start, 0u) << "every particle of the effect is on the GPU";
            ASSERT_TRUE(ReserveGPUInstanceBuffer(context, instances, frame.instance_total));
            ASSERT_TRUE(SimulateGPUParticleFrameNow(device.device, &gpu, frame, lookup_index, instances)) << device.log_text();
            EXPECT_EQ(instances->count, frame.instance_total);
            total = frame.instance_total;
        }
        vyr_CompleteStageWork(on_cpu);
        std::vector<vyr_instance_s> read;
        ASSERT_TRUE(ReadBackGPUInstances(device.device, *instances, total, &read));
        const vyr_instance_s* cpu_rows = (const vyr_instance_s*)vyr_GetInstanceBufferByLayer(on_cpu, 0);
        // The drawn instances (a size): the GPU also writes particles whose life ended since their
        // group last retired, with no size, where the CPU has none.
        std::vector<vyr_instance_s> cpu, drawn;
        for (uint32_t i = 0; i < vyr_GetInstanceCountByLayer(on_cpu, 0); i++) {
            if (cpu_rows[i].size) cpu.push_back(cpu_rows[i]);
        }
        for (const vyr_instance_s& row : read) {
            if (row.size) drawn.push_back(row);
        }
        ASSERT_EQ(drawn.size(), cpu.size());
        ASSERT_GT(drawn.size(), 20u);
        // Each GPU instance against the CPU's instance nearest to it (the orders differ).
        uint32_t differing = 0;
        std::string first;
        std::vector<bool> taken(cpu.size(), false);
        for (size_t i = 0; i < drawn.size(); i++) {
            size_t nearest = 0;
            double best = 1e30;
            for (size_t j = 0; j < cpu.size(); j++) {
                double d = 0.0;
                for (int axis = 0; axis < 3; axis++) d += pow(drawn[i].position[axis] - cpu[j].position[axis], 2.0);
                if (!taken[j] && d < best) best = d, nearest = j;
            }
            taken[nearest] = true;
            const std::string difference = InstanceDifference(drawn[i], cpu[nearest]);
            if (difference.empty()) continue;
            if (differing++ < 6) first += "instance " + std::to_string(i) + ":" + difference + "\n";
        }
        EXPECT_EQ(differing, 0u) << first;
        FreeStages();
    }
    ReleaseGPUParticles(&gpu);
    vesk_DestroyContext(context);
    CloseResourcePackage();
}

// Every drawn GPU instance links to the particle's instance of the frame before as the CPU's instance
// links to its instance of the tick before: the same particles linked (a particle added since is not),
// and the two previous instances alike. Frames alternate between two instance buffers, as the
// preview's frames in flight do; a CPU hand-over, a ring that wraps, and generated particles whose
// range moves as locations are added.
TEST_F(GpuParticlesOnGpu, EachGPUInstanceLinksToItsPreviousInstanceAsTheCPUsDoes) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(device.device);
    ASSERT_NE(context, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    GPUParticles gpu;
    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, Stage(4096), &gpu)) << device.log_text();
    FreeStages();
    for (const char* name : {"area with weight", "icosphere, ring wrapping", "generated: a steady point gains a second and a third location"}) {
        SCOPED_TRACE(name);
        const EmitterCase* found = nullptr;
        for (const EmitterCase& c : kCases) {
            if (strcmp(c.name, name) == 0) found = &c;
        }
        ASSERT_NE(found, nullptr);
        const EmitterCase& c = *found;
        ASSERT_EQ(c.ticks_per_update, 1u) << "a frame every tick: the CPU links to the tick before";
        vyr_stage_s* on_gpu = Stage(4096);
        vyr_stage_s* on_cpu = Stage(0);
        vyr_effect_descriptor_s* effect = Build(c);
        const uint32_t gpu_effect = vyr__add_effect_to_stage(on_gpu, effect), cpu_effect = vyr__add_effect_to_stage(on_cpu, effect);
        ASSERT_NE(gpu_effect, VYR_INVALID_EFFECT_HANDLE);
        ASSERT_NE(cpu_effect, VYR_INVALID_EFFECT_HANDLE);
        AddLocations(on_gpu, gpu_effect, c);
        AddLocations(on_cpu, cpu_effect, c);
        ASSERT_TRUE(ResetGPUParticlesForCase(device.device, &gpu)) << device.log_text();
        const uint32_t lookup_index = UploadGPUGraphLookupsNow(device.device, &gpu);
        uint32_t frames = 0, totals[kGPUInstanceFrames] = {};
        uint32_t moves = 0;
        for (uint32_t u = 0; u < c.updates; u++) {
            if (u > 0 && (u == c.second_location_at || u == c.third_location_at)) {
                AddLocations(on_gpu, gpu_effect, c, u);
                AddLocations(on_cpu, cpu_effect, c, u);
            }
            vyr_UpdateStageSubSteps(on_gpu, 1000.0 / 60.0, 1);
            vyr_UpdateStageSubSteps(on_cpu, 1000.0 / 60.0, 1);
            vyr_gpu_particle_frame_s frame;
            ASSERT_TRUE(vyr_GetGPUParticleFrame(on_gpu, &frame)) << "a frame every update";
            ASSERT_EQ(frame.instance_start, 0u);
            moves += frame.range_move_count;
            GPUInstanceBuffer* instances = &gpu.instances[++frames % kGPUInstanceFrames];
            ASSERT_TRUE(ReserveGPUInstanceBuffer(context, instances, frame.instance_total));
            ASSERT_TRUE(SimulateGPUParticleFrameNow(device.device, &gpu, frame, lookup_index, instances)) << device.log_text();
            totals[frames % kGPUInstanceFrames] = frame.instance_total;
        }
        if (c.second_location_at) { EXPECT_GT(moves, 0u) << "the range moved while particles lived"; }
        vyr_CompleteStageWork(on_cpu);
        std::vector<vyr_instance_s> now, before;
        const uint32_t current = frames % kGPUInstanceFrames, previous = (frames + 1) % kGPUInstanceFrames;
        ASSERT_TRUE(ReadBackGPUInstances(device.device, gpu.instances[current], totals[current], &now));
        ASSERT_TRUE(ReadBackGPUInstances(device.device, gpu.instances[previous], totals[previous], &before));
        const vyr_instance_s* cpu_now = (const vyr_instance_s*)vyr_GetInstanceBufferByLayer(on_cpu, 0);
        const uint32_t cpu_now_count = vyr_GetInstanceCountByLayer(on_cpu, 0);
        const vyr_instance_s* cpu_before = (const vyr_instance_s*)vyr_GetPreviousInstanceBuffer(on_cpu);
        const uint32_t cpu_before_count = vyr_GetPreviousInstanceCount(on_cpu);
        ASSERT_NE(cpu_before, nullptr) << "the stages keep their previous instances";
        // Each drawn GPU instance against the CPU's drawn instance nearest to it.
        std::vector<uint32_t> cpu_drawn;
        for (uint32_t i = 0; i < cpu_now_count; i++) {
            if (cpu_now[i].size) cpu_drawn.push_back(i);
        }
        std::vector<bool> taken(cpu_drawn.size(), false);
        uint32_t linked = 0, unlinked = 0, differing = 0;
        std::string first;
        for (const vyr_instance_s& gpu_row : now) {
            if (!gpu_row.size) continue;
            size_t nearest = 0;
            double best = 1e30;
            for (size_t j = 0; j < cpu_drawn.size(); j++) {
                double d = 0.0;
                for (int axis = 0; axis < 3; axis++) d += pow(gpu_row.position[axis] - cpu_now[cpu_drawn[j]].position[axis], 2.0);
                if (!taken[j] && d < best) best = d, nearest = j;
            }
            ASSERT_FALSE(cpu_drawn.empty());
            taken[nearest] = true;
            const vyr_instance_s& cpu_row = cpu_now[cpu_drawn[nearest]];
            const bool gpu_linked = (gpu_row.frame & VYR_INSTANCE_LINK_MARK) != 0, cpu_linked = (cpu_row.frame & VYR_INSTANCE_LINK_MARK) != 0;
            std::string difference;
            if (gpu_linked != cpu_linked) {
                difference = gpu_linked ? " linked where the CPU's is not" : " not linked where the CPU's is";
            } else if (gpu_linked) {
                const uint32_t gpu_slot = gpu_row.captured_index & 0x0FFFFFFFu, cpu_slot = cpu_row.captured_index & 0x0FFFFFFFu;
                if (gpu_slot >= before.size() || cpu_slot >= cpu_before_count) difference = " links past the previous instances";
                else difference = InstanceDifference(before[gpu_slot], cpu_before[cpu_slot]);
            } else if (&gpu_row - now.data() != (ptrdiff_t)(gpu_row.captured_index & 0x0FFFFFFFu)) {
                difference = " an unlinked instance names a slot not its own";
            }
            (gpu_linked ? linked : unlinked)++;
            if (!difference.empty() && differing++ < 6) first += "instance " + std::to_string(&gpu_row - now.data()) + ":" + difference + "\n";
        }
        EXPECT_EQ(differing, 0u) << first;
        EXPECT_GT(linked, 20u);
        EXPECT_GT(unlinked, 0u) << "particles added since the frame before link to nothing";
        FreeStages();
    }
    ReleaseGPUParticles(&gpu);
    vesk_DestroyContext(context);
    CloseResourcePackage();
}

// A check run as the debug window starts it: the effect restarted in the preview stage, the run
// started, both stages advanced update by update with each GPU frame simulated, and the capture's
// compare ending the run with its status.
int32_t RunCheck(test_kit::test_device& device, GPUParticles* gpu, GPUValidation* run, vyr_stage_s* preview,
                 vyr_effect_descriptor_s* effect) {
    vyr_ReconfigureStage(preview, effect->sort_passes);
    vyr_SetStageSeed(preview, 77);
    const uint32_t handle = vyr__add_effect_to_stage(preview, effect);
    // An effect at user spawn locations spawns at the effect's place, as the editor's location puts
    // it; the run gives the shadow stage its own there.
    const vyr_vec3_t origin = {0.0f, 0.0f, 0.0f};
    if (effect->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS) vyr_AddSpawnLocation(preview, handle, &origin, 0);
    if (!StartGPUValidationRun(run, *gpu, preview, handle, effect, 77)) return -1;
    for (uint32_t update = 0; update < 1000 && run->state != GPUValidation_Idle; update++) {
        AdvanceGPUValidationStages(run, preview, handle, update % 7 == 3 ? 0.0 : 1000.0 / 60.0); // some paused updates
        FetchAndSimulateGPUFrame(run, device.device, gpu, preview, UploadGPUGraphLookupsNow(device.device, gpu));
    }
    return run->state;
}

TEST_F(GpuParticlesOnGpu, TheCheckRunReportsAMatchAndAnAlteredShaderAMismatch) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    vyr_stage_s* preview = Stage(4096);
    GPUParticles gpu;
    ASSERT_TRUE(PrepareGPUParticleCompute(device.device, preview, &gpu));
    GPUValidation run;
    run.updates = 25;

    // Without GPU emitters there is nothing to check; the shadow stage is made all the same.
    EmitterCase cpu_only = kCases[1];
    cpu_only.name = "cpu only";
    vyr_effect_descriptor_s* plain = Build(cpu_only);
    plain->children.data[0]->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
    EXPECT_EQ(RunCheck(device, &gpu, &run, preview, plain), -1);
    EXPECT_EQ(run.status, "Nothing in this effect runs on the GPU.");
    EXPECT_NE(run.shadow_stage, nullptr);

    vyr_effect_descriptor_s* effect = Build(kCases[3]);
    EXPECT_EQ(RunCheck(device, &gpu, &run, preview, effect), GPUValidation_Idle);
    EXPECT_EQ(run.status, "Passed: the GPU matches the CPU.") << Describe(run.results);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_GT(run.results[0].gpu_count, 20u);

    // Particles the GPU generates at the effect's user spawn location match their CPU twins too.
    EmitterCase located = kCases[0];
    for (const EmitterCase& c : kCases) {
        if (c.locations == 1 && c.state_flags) located = c;
    }
    ASSERT_EQ(located.locations, 1u);
    EXPECT_EQ(RunCheck(device, &gpu, &run, preview, Build(located)), GPUValidation_Idle);
    EXPECT_EQ(run.status, "Passed: the GPU matches the CPU.") << Describe(run.results);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_GT(run.results[0].gpu_count, 20u);

    // A cancel stops a run; a second cancel changes nothing.
    vyr_ReconfigureStage(preview, 0);
    const uint32_t handle = vyr__add_effect_to_stage(preview, effect);
    ASSERT_TRUE(StartGPUValidationRun(&run, gpu, preview, handle, effect, 77));
    EXPECT_EQ(run.status, "Running, don't edit the effect until it's done.");
    EXPECT_TRUE(run.results.empty());
    CancelGPUValidationRun(&run);
    EXPECT_EQ(run.state, GPUValidation_Idle);
    EXPECT_EQ(run.status, "Cancelled, the effect restarted.");
    run.status = "kept";
    CancelGPUValidationRun(&run);
    EXPECT_EQ(run.status, "kept");

    // The same run with the altered shader fails.
    vesk_FreeCompute(gpu.compute);
    vesk_FreeShader(gpu.shader);
    gpu.shader = vesk_CreateShaderFromBinaryFile(device.device, VYR_ALTERED_GPU_PARTICLE_SHADER, vesk_shader_type_compute);
    gpu.compute = vesk_CreateCompute(device.device, gpu.shader);
    EXPECT_EQ(RunCheck(device, &gpu, &run, preview, effect), GPUValidation_Idle);
    EXPECT_EQ(run.status, "Failed, see below.") << Describe(run.results);

    // Without the simulation's pool a run cannot start.
    GPUParticles none;
    EXPECT_FALSE(StartGPUValidationRun(&run, none, preview, handle, effect, 77));
    EXPECT_EQ(run.status, "Needs an effect in the preview and the GPU simulation on.");
    ReleaseGPUValidation(&run);
    ReleaseGPUParticles(&gpu);
    CloseResourcePackage();
}

} // namespace
