// Control profiles and cached state flags: one table row per bit (the setting that turns it on and
// both words it gives), the tidy-up of GPU and Other Emitter emitters, descriptors that are not
// particle emitters, an emitter without its records, and the walks over one effect and over a whole
// library (folders, nested effects and template copies).

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>

#include "support/vyr/library_fixture.h"
#include "vyrelight.h"
#include "simulation/simulation_services.h"

namespace {

// What a fresh emitter gets: lifetime uniform size, no edge traversal, an absolute angle (angle setting
// 0xC2) and end behaviour Loop.
const uint32_t kFreshState = vyr_state_lifetime_uniform_size | vyr_state_no_edge_traversal | vyr_state_absolute_angle | vyr_state_end_loop;
// The same without lifetime uniform size, where the table's rows start.
const uint32_t kPlainState = kFreshState & ~vyr_state_lifetime_uniform_size;

// Each test sets up descriptors in a library, calls the update functions and compares the two
// cached words: `control_profile` in the common part and `cached_state_flags` on the descriptor.
// No effect is started; the words come from the library records alone.
class ControlProfiles : public test_kit::LibraryTest {
protected:
    // The base set-up has to run first, since AddRoot needs the library.
    void SetUp() override {
        test_kit::LibraryTest::SetUp();
        effect = AddRoot(vyr_type_effect, "Fire");
    }

    // Adds to whatever `effect` points at now, so in the table test, which makes a new effect for
    // each row, the emitter lands in that row's effect.
    vyr_effect_descriptor_s* NewEmitter(const char* name) { return AddChild(effect, vyr_type_emitter, name); }

    static vyr_particle_emitter_properties_s* Particle(vyr_effect_descriptor_s* e) { return vyr__get_particle_emitter_properties(e); }
    static vyr_shared_emitter_properties_s* Shared(vyr_effect_descriptor_s* e) { return vyr__get_shared_emitter_properties(e); }
    // Overwrites the whole word, not just the option bits, so a row can also put stray bits above
    // the option.
    static void SetBillboard(vyr_effect_descriptor_s* e, uint32_t option) { vyr__get_gpu_particle_properties(e)->flags = option; }
    static void SetEmission(vyr_effect_descriptor_s* e, uint32_t type) { Shared(e)->emission_type = type; }

    // Graph types are not list positions, so the type is first turned into its index in an
    // emitter's graph list.
    static vyr_graph_s* Graph(vyr_effect_descriptor_s* e, uint32_t type) {
        return vyr__get_effect_graph_by_index(e, vyr__graph_list_index_of_type(vyr_type_emitter, type));
    }
    // A node with exactly `value`, past the graph's range as a stored library may hold it.
    static void AddNode(vyr_effect_descriptor_s* e, uint32_t type, float value) {
        vyr_graph_s* graph = Graph(e, type);
        // Nodes are spaced 0.25 apart in the order they are added, so repeated calls keep them
        // sorted. The value is written after the append, which is how it gets past any limit the
        // append may apply.
        vyr__append_graph_node_values(graph, (float)vyr__graph_node_count(graph) * 0.25f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f)->value = value;
    }
    // Puts the force in the next free record and counts it. The algorithm and the enabled word are
    // written after the type, so nothing that setting the type does to them can survive. A row
    // that falsifies `force_count` has to do so after its last call to this.
    static void AddForce(vyr_effect_descriptor_s* e, uint32_t type, uint32_t noise_algorithm, bool enabled) {
        vyr_particle_emitter_properties_s* p = Particle(e);
        vyr_force_s* force = &p->forces[p->force_count++];
        vyr__set_emitter_force_type(force, type);
        if (type == vyr_force_noise) force->noise_algorithm = noise_algorithm;
        force->enabled = enabled ? 1 : 0;
    }
    // The descriptor holds only an index to its path, so the path is allocated in the library
    // first and then looked up through the emitter. It is not static because it needs the
    // fixture's library.
    vyr_emitter_path_s* GivePath(vyr_effect_descriptor_s* e) {
        e->common.path = vyr__allocate_library_path(library);
        return vyr__get_path(e);
    }

    // The profile comes first because that call also tidies the emitter. The state flags are then
    // made from the tidied properties: a GPU emitter that asked for edge traversal gets the no
    // edge traversal bit only in this order.
    static void Update(vyr_effect_descriptor_s* e) {
        vyr__update_emitter_control_profile(e);
        vyr__update_emitter_state_flags(e);
    }

    vyr_effect_descriptor_s* effect = nullptr;
};

// Emission types as plain numbers, the form in which `emission_type` stores them.
enum : uint32_t { kPoint = 0, kLine = 2, kPath = 6, kOtherEmitter = 7, kSpawnOnRibbon = 8 };
// Values of `end_behaviour`. Loop and Kill each have a bit in both words, while Let Free is shown
// by the absence of both.
enum : uint32_t { kLoop = 0, kKill = 1, kLetFree = 2 };

// Each row starts from a new emitter, changes it through `setup` and gives the complete expected
// words. Whole words are compared, so a bit that should not be there fails the row just as a
// missing one does.
TEST_F(ControlProfiles, EachSettingTurnsOnItsBits) {
    using Setup = std::function<void(vyr_effect_descriptor_s*)>;
    struct Row {
        const char* name;
        // A std::function and not a plain function pointer, because some rows capture the fixture
        // or the `edge` constant.
        Setup setup;
        uint32_t profile;
        uint32_t state;
    };
    const uint32_t edge = VYR_PROPERTY_EDGE_TRAVERSAL;
    // Stands in for kPlainState in the traversal rows. It has no end behaviour bit, so each row
    // adds the one it expects.
    const uint32_t traversing = vyr_state_absolute_angle | vyr_state_edge_traversal;
    const Row rows[] = {
        {"fresh point emitter", [](vyr_effect_descriptor_s*) {}, 0, kPlainState},
        // Forces.
        {"wind force", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_wind, 0, true); },
         vyr_profile_forces, kPlainState},
        {"muted forces only", [](vyr_effect_descriptor_s* e) {
             // Both forces are counted but disabled, so neither the general forces bit nor the
             // Simplex bit may appear.
             AddForce(e, vyr_force_wind, 0, false);
             AddForce(e, vyr_force_noise, 2, false);
         }, 0, kPlainState},
        {"noise None", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_noise, 0, true); },
         vyr_profile_forces, kPlainState},
        {"noise White", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_noise, 1, true); },
         vyr_profile_forces | vyr_profile_noise_white, kPlainState},
        {"noise Simplex", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_noise, 2, true); },
         vyr_profile_forces | vyr_profile_noise_simplex, kPlainState},
        {"noise Curl", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_noise, 3, true); },
         vyr_profile_forces | vyr_profile_noise_curl, kPlainState},
        {"noise Value", [](vyr_effect_descriptor_s* e) { AddForce(e, vyr_force_noise, 4, true); },
         vyr_profile_forces | vyr_profile_noise_value, kPlainState},
        {"two noise algorithms", [](vyr_effect_descriptor_s* e) {
             // The noise bits add up over the forces; a later algorithm does not replace an
             // earlier one.
             AddForce(e, vyr_force_noise, 2, true);
             AddForce(e, vyr_force_noise, 3, true);
         }, vyr_profile_forces | vyr_profile_noise_simplex | vyr_profile_noise_curl, kPlainState},
        {"a noise force past the count", [](vyr_effect_descriptor_s* e) {
             AddForce(e, vyr_force_wind, 0, true);
             AddForce(e, vyr_force_noise, 2, true);
             // The enabled noise record is still there at index 1, but with a count of 1 only the
             // wind force may be read.
             Particle(e)->force_count = 1;
         }, vyr_profile_forces, kPlainState},
        {"a force count past eight", [](vyr_effect_descriptor_s* e) {
             AddForce(e, vyr_force_noise, 3, true);
             // The count is far beyond the eight records, so the walk has to stop at the end of
             // the array. The real force at index 0 still gives its bits.
             Particle(e)->force_count = 0xFFFFFFFFu;
         }, vyr_profile_forces | vyr_profile_noise_curl, kPlainState},
        // Paths.
        {"path without a path record", [](vyr_effect_descriptor_s* e) { SetEmission(e, kPath); },
         vyr_profile_path, kPlainState | vyr_state_path},
        {"path with a rotation pitch", [this](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // Pitch, yaw and range are set one at a time in these rows, which shows that each
             // alone is enough for the rotation bit.
             this->GivePath(e)->path_rotation_pitch = 0.5f;
         }, vyr_profile_path | vyr_profile_path_rotation, kPlainState | vyr_state_path},
        {"path with a rotation yaw", [this](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // A negative angle is a rotation too, so the test is for non-zero and not for greater
             // than zero.
             this->GivePath(e)->path_rotation_yaw = -0.5f;
         }, vyr_profile_path | vyr_profile_path_rotation, kPlainState | vyr_state_path},
        {"path with a rotation range", [this](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // A positive range shows in both words; pitch and yaw show in the profile only.
             this->GivePath(e)->path_rotation_range = 0.5f;
         }, vyr_profile_path | vyr_profile_path_rotation, kPlainState | vyr_state_path | vyr_state_path_rotation_range},
        {"negative rotation range", [this](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // The two words differ here: the profile bit takes a range that is not zero, the
             // state bit only one above zero.
             this->GivePath(e)->path_rotation_range = -0.5f;
         }, vyr_profile_path | vyr_profile_path_rotation, kPlainState | vyr_state_path},
        {"rotation range on a point emitter's path", [this](vyr_effect_descriptor_s* e) {
             // The state bit looks at the path record alone, while both profile bits also need the
             // emission type to be Path, so a point emitter that owns a path gets just the state
             // bit.
             this->GivePath(e)->path_rotation_range = 0.5f;
         }, 0, kPlainState | vyr_state_path_rotation_range},
        // Edge traversal.
        {"path edge Loop", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // The end behaviour is left at its fresh value, which is Loop.
             e->common.property_flags |= edge;
         }, vyr_profile_path | vyr_profile_edge_traversal | vyr_profile_edge_loop,
         traversing | vyr_state_end_loop | vyr_state_path},
        {"path edge Kill", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             e->common.property_flags |= edge;
             Particle(e)->end_behaviour = kKill;
         }, vyr_profile_path | vyr_profile_edge_traversal | vyr_profile_edge_kill,
         traversing | vyr_state_end_kill | vyr_state_path},
        {"path edge Let Free", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             e->common.property_flags |= edge;
             // Traversal stays on in both words, but neither an end bit of the state nor an edge
             // bit of the profile is set.
             Particle(e)->end_behaviour = kLetFree;
         }, vyr_profile_path | vyr_profile_edge_traversal, traversing | vyr_state_path},
        {"line edge Kill", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kLine);
             e->common.property_flags |= edge;
             // A Line emitter with traversal and Kill also gets the line bounded bit, which the
             // Path rows do not get. It counts as still because it has no velocity nodes.
             Particle(e)->end_behaviour = kKill;
         }, vyr_profile_line_still | vyr_profile_edge_traversal | vyr_profile_edge_kill,
         traversing | vyr_state_end_kill | vyr_state_line_bounded},
        {"line edge Let Free", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kLine);
             e->common.property_flags |= edge;
             // With Let Free the line is not bounded, although it is still traversed.
             Particle(e)->end_behaviour = kLetFree;
         }, vyr_profile_line_still | vyr_profile_edge_traversal, traversing},
        {"point edge traversal", [edge](vyr_effect_descriptor_s* e) { e->common.property_flags |= edge; },
         0, vyr_state_absolute_angle | vyr_state_end_loop},
        {"end behaviour Let Free", [](vyr_effect_descriptor_s* e) { Particle(e)->end_behaviour = kLetFree; },
         0, vyr_state_no_edge_traversal | vyr_state_absolute_angle},
        // Graphs.
        {"stretch", [](vyr_effect_descriptor_s* e) {
             AddNode(e, vyr_graph_overtime_stretch, 0.0f);
             // The first node is zero and the second is not, so the check has to look past the
             // first node.
             AddNode(e, vyr_graph_overtime_stretch, 2.0f);
         }, vyr_profile_stretch, kPlainState},
        {"stretch of zeros", [](vyr_effect_descriptor_s* e) { AddNode(e, vyr_graph_overtime_stretch, 0.0f); },
         0, kPlainState},
        {"line with zero velocity nodes", [](vyr_effect_descriptor_s* e) {
             SetEmission(e, kLine);
             AddNode(e, vyr_graph_overtime_velocity, 0.0f);
             // Having velocity nodes is not enough to count as moving; their values decide.
             AddNode(e, vyr_graph_overtime_velocity, 0.0f);
         }, vyr_profile_line_still, kPlainState},
        {"line with a moving node", [](vyr_effect_descriptor_s* e) {
             SetEmission(e, kLine);
             AddNode(e, vyr_graph_overtime_velocity, 0.0f);
             // Moving backwards counts as moving: the node only has to differ from zero.
             AddNode(e, vyr_graph_overtime_velocity, -1.0f);
         }, vyr_profile_line_moving, kPlainState},
        {"line trajectory", [](vyr_effect_descriptor_s* e) {
             SetEmission(e, kLine);
             // The trajectory bit comes in addition to the line bit. The point emitter in the next
             // row has the same property and gets nothing.
             e->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         }, vyr_profile_line_still | vyr_profile_path_trajectory, kPlainState},
        {"point trajectory", [](vyr_effect_descriptor_s* e) {
             e->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         }, 0, kPlainState},
        // Spin.
        {"camera-facing roll", [](vyr_effect_descriptor_s* e) {
             // Spin needs two parts, a base or a variation and an overtime value other than zero.
             // Here the variation alone supplies the first part.
             AddNode(e, vyr_graph_variation_roll_spin, 1.0f);
             AddNode(e, vyr_graph_overtime_roll_spin, 0.5f);
         }, vyr_profile_spin_roll, kPlainState},
        {"camera and vector roll", [](vyr_effect_descriptor_s* e) {
             // Billboard option 2 is treated like camera-facing here: roll gives the roll bit, and
             // the state gets no 3D billboard bit.
             SetBillboard(e, 2);
             AddNode(e, vyr_graph_base_roll_spin, 1.0f);
             AddNode(e, vyr_graph_overtime_roll_spin, 1.0f);
         }, vyr_profile_spin_roll, kPlainState},
        {"roll without overtime", [](vyr_effect_descriptor_s* e) { AddNode(e, vyr_graph_base_roll_spin, 1.0f); },
         0, kPlainState},
        {"camera-facing pitch only", [](vyr_effect_descriptor_s* e) {
             // A camera-facing sprite takes only roll into account, so a complete pitch spin
             // leaves the profile at zero.
             AddNode(e, vyr_graph_base_pitch_spin, 1.0f);
             AddNode(e, vyr_graph_overtime_pitch_spin, 1.0f);
         }, 0, kPlainState},
        {"free-align pitch", [](vyr_effect_descriptor_s* e) {
             // With option 1 the same pitch graphs as in the row above do count, now as 3D spin,
             // and the option itself adds the 3D billboard bit to the state.
             SetBillboard(e, 1);
             AddNode(e, vyr_graph_base_pitch_spin, 1.0f);
             AddNode(e, vyr_graph_overtime_pitch_spin, 1.0f);
         }, vyr_profile_spin_3d, kPlainState | vyr_state_billboard_3d},
        {"vector-aligned yaw", [](vyr_effect_descriptor_s* e) {
             SetBillboard(e, 3);
             // Option 3 is the other 3D billboard. Yaw from a variation is enough, as it is for
             // roll.
             AddNode(e, vyr_graph_variation_yaw_spin, 2.0f);
             AddNode(e, vyr_graph_overtime_yaw_spin, 1.0f);
         }, vyr_profile_spin_3d, kPlainState | vyr_state_billboard_3d},
        {"spin product NaN", [](vyr_effect_descriptor_s* e) {
             // Infinity times zero is NaN, and NaN compares unequal to zero, so the bit is set
             // although the overtime value is zero. A rewrite that tests the two factors
             // separately would change this result.
             AddNode(e, vyr_graph_base_roll_spin, INFINITY);
             AddNode(e, vyr_graph_overtime_roll_spin, 0.0f);
         }, vyr_profile_spin_roll, kPlainState},
        // Ribbon source.
        {"spawn on a ribbon", [this](vyr_effect_descriptor_s* e) {
             // The ribbon is added when the row runs, so `effect` is already the row's own effect
             // and the ribbon becomes a sibling of the emitter under test.
             vyr_effect_descriptor_s* ribbon = this->AddChild(this->effect, vyr_type_ribbon_emitter, "Trail");
             SetEmission(e, kSpawnOnRibbon);
             Shared(e)->paired_emitter_hash = ribbon->path_hash;
         }, vyr_profile_ribbon_source, kPlainState},
        {"spawn on a particle emitter", [this](vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* other = this->NewEmitter("Other");
             SetEmission(e, kSpawnOnRibbon);
             // The hash finds an emitter, but not a ribbon emitter, so the bit stays off. Finding
             // the descriptor is not enough; its type has to match.
             Shared(e)->paired_emitter_hash = other->path_hash;
         }, 0, kPlainState},
        {"spawn on an unknown emitter", [](vyr_effect_descriptor_s* e) {
             SetEmission(e, kSpawnOnRibbon);
             // No emitter was made with this hash in mind, so the lookup comes back empty and the
             // profile has to stay zero.
             Shared(e)->paired_emitter_hash = 0x1234;
         }, 0, kPlainState},
        {"other emitter on a ribbon", [this](vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* ribbon = this->AddChild(this->effect, vyr_type_ribbon_emitter, "Trail");
             // The pairing is a valid ribbon this time, but the emission type is Other Emitter, so
             // the type is checked as well as the target.
             SetEmission(e, kOtherEmitter);
             Shared(e)->paired_emitter_hash = ribbon->path_hash;
         }, 0, kPlainState},
        // State-flag bits with no profile bit.
        {"lifetime uniform size", [](vyr_effect_descriptor_s* e) {
             // The loop below clears this property before each set-up, so the row has to turn it
             // on itself.
             e->common.property_flags |= VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
         }, 0, kPlainState | vyr_state_lifetime_uniform_size},
        {"single", [](vyr_effect_descriptor_s* e) { e->common.state_flags |= VYR_STATE_SINGLE; },
         0, kPlainState | vyr_state_single},
        {"angle setting 1", [](vyr_effect_descriptor_s* e) { Particle(e)->angle_setting = 1; },
         0, vyr_state_no_edge_traversal | vyr_state_end_loop | vyr_state_angle_bit},
        {"angle setting 3", [](vyr_effect_descriptor_s* e) { Particle(e)->angle_setting = 3; },
         0, kPlainState | vyr_state_angle_bit},
        {"relative angle, camera-facing", [](vyr_effect_descriptor_s* e) {
             // A relative angle takes the place of the absolute one, even though the angle setting
             // still asks for absolute.
             e->common.property_flags |= VYR_PROPERTY_RELATIVE_ANGLE;
         }, 0, vyr_state_no_edge_traversal | vyr_state_end_loop | vyr_state_relative_angle},
        {"relative angle, free align", [](vyr_effect_descriptor_s* e) {
             e->common.property_flags |= VYR_PROPERTY_RELATIVE_ANGLE;
             SetBillboard(e, 1);
         }, 0, vyr_state_no_edge_traversal | vyr_state_end_loop | vyr_state_relative_angle | vyr_state_billboard_3d},
        {"relative angle, camera and vector", [](vyr_effect_descriptor_s* e) {
             e->common.property_flags |= VYR_PROPERTY_RELATIVE_ANGLE;
             // With option 2 the angle is neither relative nor absolute: the property removes the
             // absolute bit, but the billboard does not allow the relative one.
             SetBillboard(e, 2);
         }, 0, vyr_state_no_edge_traversal | vyr_state_end_loop},
        {"billboard bits above the option", [](vyr_effect_descriptor_s* e) { SetBillboard(e, 0x7u); },
         0, kPlainState | vyr_state_billboard_3d},
        {"wrap an unlimited single shot", [](vyr_effect_descriptor_s* e) {
             e->common.state_flags |= VYR_STATE_SINGLE;
             // Wrapping needs a single shot and a limit of zero, which stands for unlimited. The
             // next two rows break one condition each.
             e->common.property_flags |= VYR_PROPERTY_WRAP_SINGLE_SPRITE;
         }, 0, kPlainState | vyr_state_single | vyr_state_wrap_single},
        {"wrap a limited single shot", [](vyr_effect_descriptor_s* e) {
             e->common.state_flags |= VYR_STATE_SINGLE;
             e->common.property_flags |= VYR_PROPERTY_WRAP_SINGLE_SPRITE;
             // Any limit other than zero would make the shot end, so only the single bit is left.
             Shared(e)->single_shot_limit = 3;
         }, 0, kPlainState | vyr_state_single},
        {"wrap without single", [](vyr_effect_descriptor_s* e) {
             e->common.property_flags |= VYR_PROPERTY_WRAP_SINGLE_SPRITE;
         }, 0, kPlainState},
        // A GPU emitter loses edge traversal before its profile is made.
        {"GPU path edge traversal", [edge](vyr_effect_descriptor_s* e) {
             SetEmission(e, kPath);
             // The tidy-up clears the edge property first, so the profile has no edge bits and the
             // state is that of a path emitter that never asked for traversal.
             e->common.property_flags |= edge | VYR_PROPERTY_RUN_ON_GPU;
         }, vyr_profile_path, kPlainState | vyr_state_path},
    };
    for (uint32_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        // A numbered effect for each row keeps the paths apart. The rows reuse names such as
        // Sparks and Trail, and the pairing goes by path hash.
        effect = AddRoot(vyr_type_effect, ("Effect" + std::to_string(i)).c_str());
        vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
        // Removes the one default that separates kFreshState from kPlainState.
        emitter->common.property_flags &= ~VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
        row.setup(emitter);
        // Junk goes into both words first, so an update that only added bits, or skipped the
        // emitter, would leave some of it behind.
        emitter->common.control_profile = 0xDEADu;
        emitter->cached_state_flags = 0xDEADu;
        Update(emitter);
        // Printed in hexadecimal, so that single bits can be read from a failure.
        EXPECT_EQ(emitter->common.control_profile, row.profile) << std::hex << emitter->common.control_profile;
        EXPECT_EQ(emitter->cached_state_flags, row.state) << std::hex << emitter->cached_state_flags;
    }
}

TEST_F(ControlProfiles, DefaultGraphsLeaveThePointEmitterStill) {
    // The default nodes of a new emitter neither stretch nor spin it.
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    // Fills the graphs with their default nodes. The table rows never do this, so this test alone
    // covers the values a newly made emitter has.
    vyr__reset_emitter_graphs(emitter, true);
    Update(emitter);
    EXPECT_EQ(emitter->common.control_profile, 0u);
    EXPECT_EQ(emitter->cached_state_flags, kFreshState);
    // Nor does the default overtime velocity move a Line emitter's particles along the line.
    SetEmission(emitter, kLine);
    // Both words are cached, so a change of emission type shows only after another update.
    Update(emitter);
    EXPECT_EQ(emitter->common.control_profile, vyr_profile_line_still);
}

TEST_F(ControlProfiles, AGpuEmitterIsTidiedAndItsEffectSpawnsAtUserLocations) {
    vyr_effect_descriptor_s* gpu = NewEmitter("Gpu");
    const uint32_t kept = VYR_PROPERTY_RUN_ON_GPU | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE | VYR_PROPERTY_RELATIVE_ANGLE;
    // Every property the GPU cannot use is switched on along with three that must stay. Getting
    // back exactly `kept` shows that the first group is removed and nothing else is.
    gpu->common.property_flags = kept | VYR_GPU_UNSUPPORTED_PROPERTIES;
    gpu->common.state_flags |= VYR_STATE_SINGLE;
    // A limit of 0 on a single shot is raised to 1, and a spawn distance rate of 0 is replaced by
    // 200.
    Shared(gpu)->single_shot_limit = 0;
    Particle(gpu)->spawn_distance_max_rate = 0.0f;
    // Only the profile update is called, which shows that it runs the tidy-up itself.
    vyr__update_emitter_control_profile(gpu);
    EXPECT_EQ(gpu->common.property_flags, kept);
    EXPECT_EQ(Shared(gpu)->single_shot_limit, 1u);
    EXPECT_EQ(Particle(gpu)->spawn_distance_max_rate, 200.0f);
    // The tidy-up reaches beyond the emitter and marks the effect that holds it.
    EXPECT_TRUE(effect->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);

    // Only a single shot has its limit forced; a positive rate stays, a negative one is replaced.
    vyr_effect_descriptor_s* stream = NewEmitter("Stream");
    stream->common.property_flags = VYR_PROPERTY_RUN_ON_GPU;
    Shared(stream)->single_shot_limit = 7;
    Particle(stream)->spawn_distance_max_rate = 35.0f;
    // Called directly this time, to test the tidy-up without the profile around it.
    vyr__sanitize_gpu_emitter(stream);
    EXPECT_EQ(Shared(stream)->single_shot_limit, 7u);
    EXPECT_EQ(Particle(stream)->spawn_distance_max_rate, 35.0f);
    Particle(stream)->spawn_distance_max_rate = -3.0f;
    vyr__sanitize_gpu_emitter(stream);
    EXPECT_EQ(Particle(stream)->spawn_distance_max_rate, 200.0f);

    // A CPU emitter and its effect are left as they are.
    vyr_effect_descriptor_s* cpu_effect = AddRoot(vyr_type_effect, "Smoke");
    // The CPU emitter needs an effect of its own, since Fire already carries the user locations
    // flag from the GPU emitter above.
    vyr_effect_descriptor_s* cpu = AddChild(cpu_effect, vyr_type_emitter, "Puff");
    // The same unsupported properties but without the run on GPU flag, so all of them must still
    // be there after the update.
    cpu->common.property_flags = VYR_GPU_UNSUPPORTED_PROPERTIES;
    cpu->common.state_flags |= VYR_STATE_SINGLE;
    Particle(cpu)->spawn_distance_max_rate = 0.0f;
    vyr__update_emitter_control_profile(cpu);
    EXPECT_EQ(cpu->common.property_flags, VYR_GPU_UNSUPPORTED_PROPERTIES);
    EXPECT_EQ(Shared(cpu)->single_shot_limit, 0u);
    EXPECT_EQ(Particle(cpu)->spawn_distance_max_rate, 0.0f);
    EXPECT_FALSE(cpu_effect->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);
    // A null emitter is accepted and ignored; reaching the end of the test is the check.
    vyr__sanitize_gpu_emitter(nullptr);
}

TEST_F(ControlProfiles, AnOtherEmitterEmitterLosesRelativePositionEveryTime) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    vyr__update_emitter_control_profile(emitter);
    EXPECT_TRUE(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) << "a point emitter keeps it";
    SetEmission(emitter, kOtherEmitter);
    // The flag is set again before the second pass, so clearing it only once, when the emission
    // type changes, would not be enough.
    for (int pass = 0; pass < 2; pass++) {
        emitter->common.state_flags |= VYR_STATE_RELATIVE_POSITION | VYR_STATE_SINGLE;
        vyr__update_emitter_control_profile(emitter);
        // The single flag sits in the same word and has to survive, so only the relative position
        // bit may be cleared.
        EXPECT_EQ(emitter->common.state_flags & (VYR_STATE_RELATIVE_POSITION | VYR_STATE_SINGLE), VYR_STATE_SINGLE);
    }
}

TEST_F(ControlProfiles, OnlyParticleEmittersGetWords) {
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    // An effect, a folder and a ribbon emitter go through the same checks, so each is turned away
    // by its type.
    for (vyr_effect_descriptor_s* d : {effect, folder, ribbon}) {
        SCOPED_TRACE(d->name.text);
        d->cached_state_flags = 0xDEADu;
        d->common.control_profile = 0xBEEFu;
        // On a particle emitter this pair of flags would lead to the edge property being removed,
        // so its survival shows that the tidy-up was skipped.
        d->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU | VYR_PROPERTY_EDGE_TRAVERSAL;
        vyr__update_emitter_control_profile(d);
        vyr__update_emitter_state_flags(d);
        // The two updates treat other types differently: the state word is reset to zero, while
        // the profile is left exactly as it was.
        EXPECT_EQ(d->cached_state_flags, 0u);
        EXPECT_EQ(d->common.control_profile, 0xBEEFu) << "a profile is a particle emitter's alone";
        EXPECT_TRUE(d->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL) << "only a particle emitter is tidied";
    }
    vyr__update_emitter_control_profile(nullptr);
    vyr__update_emitter_state_flags(nullptr);
}

TEST_F(ControlProfiles, AnEmitterWithoutItsRecordsGetsZeroWords) {
    // Records a loaded emitter always has; a damaged one must not be read through a missing slot.
    struct Missing {
        const char* name;
        // A pointer to the member that holds the record's index, so one loop can blank a different
        // slot each time.
        uint32_t vyr_common_state_properties_s::*slot;
    } missing[] = {
        {"particle record", &vyr_common_state_properties_s::emitter_properties},
        {"shared record", &vyr_common_state_properties_s::shared_properties},
        {"GPU row", &vyr_common_state_properties_s::gpu_particle_properties},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.name);
        vyr_effect_descriptor_s* emitter = NewEmitter(m.name);
        // The force would give a profile other than zero if the records were still read. It has to
        // be added before the slot is blanked, because AddForce goes through the particle record.
        AddForce(emitter, vyr_force_noise, 2, true);
        emitter->common.control_profile = 0xDEADu;
        emitter->cached_state_flags = 0xDEADu;
        const uint32_t slot = emitter->common.*m.slot;
        emitter->common.*m.slot = VYR_NONE;
        Update(emitter);
        // One missing record is enough for both words to become zero; no partial result is made
        // from the records that remain.
        EXPECT_EQ(emitter->common.control_profile, 0u);
        EXPECT_EQ(emitter->cached_state_flags, 0u);
        emitter->common.*m.slot = slot; // given back for the library's end
    }
}

TEST_F(ControlProfiles, WalksReachEveryEmitterOnce) {
    // Fire/Sparks holds the sub-effect Fire/Sparks/Burst with its own emitter; Folder holds Smoke/Puff.
    vyr_effect_descriptor_s* sparks = NewEmitter("Sparks");
    vyr_effect_descriptor_s* trail = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr_effect_descriptor_s* burst = AddChild(sparks, vyr_type_effect, "Burst");
    vyr_effect_descriptor_s* flash = AddChild(burst, vyr_type_emitter, "Flash");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* smoke = AddChild(folder, vyr_type_effect, "Smoke");
    vyr_effect_descriptor_s* puff = AddChild(smoke, vyr_type_emitter, "Puff");
    // The copy is made after the whole tree is in place, so it contains the nested Burst and
    // Flash.
    vyr_effect_template_s* copy = vyr_CreateEffectTemplate(library, "Fire");
    ASSERT_NE(copy, nullptr);
    vyr_effect_descriptor_s* copied_sparks = vyr_GetEmitterFromTemplate(copy, "Fire/Sparks");
    vyr_effect_descriptor_s* copied_flash = vyr_GetEmitterFromTemplate(copy, "Fire/Sparks/Burst/Flash");
    ASSERT_NE(copied_sparks, nullptr);
    ASSERT_NE(copied_flash, nullptr);

    vyr_effect_descriptor_s* emitters[] = {sparks, flash, puff, copied_sparks, copied_flash};
    vyr_effect_descriptor_s* others[] = {effect, burst, folder, smoke, vyr_GetEffectFromTemplate(copy)};
    // Puts back the junk before each walk. The second call adds another wind force to every
    // emitter, which leaves the expected profile the same because the forces bit is already on.
    auto mark = [&]() {
        for (vyr_effect_descriptor_s* e : emitters) {
            e->cached_state_flags = 0xDEADu;
            e->common.control_profile = 0xDEADu;
            AddForce(e, vyr_force_wind, 0, true);
        }
        // Effects and folders get a different marker from the emitters, so a failure shows which
        // group a leftover value came from.
        for (vyr_effect_descriptor_s* d : others) d->cached_state_flags = 0xBEEFu;
        // The ribbon is in neither list, because a walk that reaches it sets its state word to
        // zero instead of working out flags.
        trail->cached_state_flags = 0xDEADu;
    };

    // One effect: its direct children only.
    mark();
    vyr__update_emitter_states_of_effect(effect);
    EXPECT_EQ(sparks->common.control_profile, vyr_profile_forces);
    EXPECT_EQ(sparks->cached_state_flags, kFreshState);
    EXPECT_EQ(trail->cached_state_flags, 0u);
    // Flash is two levels further down, inside an effect held by Sparks, so the walk over Fire
    // must not reach it. The copies and the emitter of the other effect keep their junk as well.
    for (vyr_effect_descriptor_s* e : {flash, puff, copied_sparks, copied_flash}) EXPECT_EQ(e->cached_state_flags, 0xDEADu) << e->path.text;
    vyr__update_emitter_states_of_effect(nullptr);

    // The library: every emitter at every depth, template copies included; effects and folders untouched.
    mark();
    // Takes in what the first walk left out: nested effects, effects inside folders and the
    // emitters of template copies.
    vyr__update_library_control_profiles(library);
    for (vyr_effect_descriptor_s* e : emitters) {
        SCOPED_TRACE(e->path.text);
        EXPECT_EQ(e->common.control_profile, vyr_profile_forces);
        EXPECT_EQ(e->cached_state_flags, kFreshState);
    }
    EXPECT_EQ(trail->cached_state_flags, 0u);
    // The walk passes through these to reach their children but must not write to them, although a
    // direct state flag update would have set their word to zero.
    for (vyr_effect_descriptor_s* d : others) EXPECT_EQ(d->cached_state_flags, 0xBEEFu) << d->path.text;
    vyr__update_library_control_profiles(nullptr);
}

} // namespace
