// The conditions of the Properties panel's rows as truth tables over emitter states, a null emitter
// making every condition that tests one false, the conditions that ask what is edited, and the
// text of every condition message with its related property.
#include <string.h>

#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// A state is a function that edits a just-created descriptor in place. Keeping it as a plain
// function pointer lets one state build on another by calling it first, and lets the case table
// store it as data.
typedef void (*EmitterState)(vyr_effect_descriptor_s*);

// Overwrites the type, so when states are chained the last emission call wins. It goes through the
// shared emitter properties, which is why the table can apply these states to ribbons as well as
// to particle emitters.
static void emission(vyr_effect_descriptor_s* d, uint32_t type) { vyr__get_shared_emitter_properties(d)->emission_type = type; }
// Adds bits without clearing those already set, so chained states accumulate: CyclingOnRandomGrid
// ends with both the grid bit and the random-grid bit.
static void state(vyr_effect_descriptor_s* d, uint32_t bits) { d->common.state_flags |= bits; }
// Assigns the whole flags field instead of adding bits, so whatever the fresh emitter had there is
// replaced. It needs a particle emitter; no ribbon case uses it.
static void billboard(vyr_effect_descriptor_s* d, uint32_t option) { vyr__get_gpu_particle_properties(d)->flags = option; }
// Creates the path attributes before fetching the path, so a state can write through the returned
// pointer at once. States built on others call it several times on one descriptor: Cycling writes
// the rotation range through one call and the path count through a later one, and needs both
// values to be there at the end.
static vyr_emitter_path_s* path(vyr_effect_descriptor_s* d) {
    vyr__create_emitter_path_attributes(d);
    return vyr__get_path(d);
}

// The emitter states of the tables, applied to a fresh Point emitter or ribbon.
static void Point(vyr_effect_descriptor_s*) {}
// Differs from Point only in its emission type. Conditions that exclude point emission are
// expected to treat the two alike, for example IsNotPointCondition is false for both.
static void User(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_user); }
static void Area(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_area); }
// The comma runs Area first and then adds the fill bit. The bit alone turns CanOpenEndsCondition
// from true on Area to false here.
static void AreaFilled(vyr_effect_descriptor_s* d) { Area(d), state(d, VYR_STATE_FILL_AREA); }
static void AreaOnGrid(vyr_effect_descriptor_s* d) { Area(d), state(d, VYR_STATE_SPAWN_ON_GRID); }
// Sets the trajectory bit in control_profile, not the property flag that AreaTrajectory sets. The
// two are separate fields and drive different conditions: this one makes CanGridSpawnCondition
// false for an area that could otherwise use a grid.
static void AreaFollowingPath(vyr_effect_descriptor_s* d) { Area(d), d->common.control_profile |= vyr_profile_path_trajectory; }
static void Line(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_line); }
static void LineTrajectory(vyr_effect_descriptor_s* d) { Line(d), d->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY; }
// The flag is set but the emission type is neither line nor path, so the path still doesn't count
// as a trajectory: PathUsedAsTrajectory is false and PathNotUsedAsTrajectory is true.
// LineTrajectory, with the same flag, gives the opposite pair.
static void AreaTrajectory(vyr_effect_descriptor_s* d) { Area(d), d->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY; }
static void Ellipse(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_ellipse); }
// The grid bit has no effect on an ellipse: HasGridOptionCondition stays false and
// IsEllipseOrDiscCondition stays true, whereas the same bit on a disc changes the latter.
static void EllipseOnGrid(vyr_effect_descriptor_s* d) { Ellipse(d), state(d, VYR_STATE_SPAWN_ON_GRID); }
static void Cylinder(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_cylinder); }
// Filling removes the grid option: CanGridSpawnCondition is true for Cylinder and false here.
// DiscFilled checks the same rule for discs.
static void CylinderFilled(vyr_effect_descriptor_s* d) { Cylinder(d), state(d, VYR_STATE_FILL_AREA); }
static void Icosphere(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_icosphere); }
// The result of path() is dropped on purpose; the call is there to create the path. Without it the
// emission type would be set with no guarantee of a path behind it, which is the separate state
// PathNoPath.
static void PathEmission(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_path), path(d); }
// Path emission whose path index is VYR_NONE. Every path condition tried on it must give false,
// including PathRotationRandomCondition, so testing the emission type alone is not enough: the
// path itself has to exist.
static void PathNoPath(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_path), d->common.path = VYR_NONE; }
static void PathTrajectory(vyr_effect_descriptor_s* d) { PathEmission(d), d->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY; }
static void Other(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_other_emitter); }
// Shows that IsAreaCondition and IsNotPointCondition are not interchangeable: for this type the
// first is true and the second false.
static void OnRibbon(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_spawn_on_ribbon); }
static void Disc(vyr_effect_descriptor_s* d) { emission(d, vyr_emission_disc); }
static void DiscOnGrid(vyr_effect_descriptor_s* d) { Disc(d), state(d, VYR_STATE_SPAWN_ON_GRID); }
// Third step of the disc rule in IsEllipseOrDiscCondition: Disc is true, DiscOnGrid is false, and
// adding the fill bit makes it true again although the grid bit is still set.
static void DiscOnGridFilled(vyr_effect_descriptor_s* d) { DiscOnGrid(d), state(d, VYR_STATE_FILL_AREA); }
static void DiscFilled(vyr_effect_descriptor_s* d) { Disc(d), state(d, VYR_STATE_FILL_AREA); }
static void Single(vyr_effect_descriptor_s* d) { state(d, VYR_STATE_SINGLE); }
// Both parts are needed for SingleDecayCondition. Single alone leaves it false and makes
// SingleNoDecayCondition true; with an amount of 3 the two swap.
static void SingleDecay(vyr_effect_descriptor_s* d) { Single(d), vyr__get_shared_emitter_properties(d)->single_decay_amount = 3; }
// A decay amount left on an emitter that isn't single. SingleDecayCondition must be false here, so
// the amount counts only together with the single bit.
static void DecayOnly(vyr_effect_descriptor_s* d) { vyr__get_shared_emitter_properties(d)->single_decay_amount = 3; }
static void Trajectory(vyr_effect_descriptor_s* d) { d->common.control_profile |= vyr_profile_path_trajectory; }
// A plain Area can't step its emission direction, but one with a specified direction can, so this
// state turns EmissionCanStepCondition from false to true.
static void AreaSpecified(vyr_effect_descriptor_s* d) { Area(d), vyr__get_particle_emitter_properties(d)->emission_direction = vyr_direction_specified; }
static void PointStepped(vyr_effect_descriptor_s* d) { vyr__get_particle_emitter_properties(d)->emission_steps.distribution = 1; }
// The three billboard states and the fresh emitter cover four alignment conditions.
// FaceCameraCondition holds for the fresh emitter and 2, FreeAlignCondition for 1 and 3,
// RelativeAngleCondition for the fresh emitter and 1, and CanAlignVectorCondition for all but 1. A
// change to one option has to be checked against all four.
static void Billboard1(vyr_effect_descriptor_s* d) { billboard(d, 1); }
static void Billboard2(vyr_effect_descriptor_s* d) { billboard(d, 2); }
static void Billboard3(vyr_effect_descriptor_s* d) { billboard(d, 3); }
// Fixing the roll rules out stepping it: RollCanStepCondition is true on a fresh emitter and false
// once this bit is added.
static void SpecifyRoll(vyr_effect_descriptor_s* d) { vyr__get_particle_emitter_properties(d)->angle_setting |= VYR_ANGLE_SPECIFY_ROLL; }
static void RollSteps(vyr_effect_descriptor_s* d) { vyr__get_particle_emitter_properties(d)->roll_steps.distribution = 2; }
// Writes through the ribbon properties, so it may be applied to ribbons only. The particle emitter
// case of IsRibbonFixedAngle uses Point for that reason.
static void FixedAngle(vyr_effect_descriptor_s* d) { vyr__get_ribbon_emitter_properties(d)->ribbon_shader_type = 1; }
// ribbon_flags sits on the descriptor itself, so this can be set on a particle emitter too. The
// table does so, and likewise with LagRelative and Morph, to check that the ribbon conditions also
// test the kind and not just the flag.
static void Noise(vyr_effect_descriptor_s* d) { d->ribbon_flags |= VYR_RIBBON_NOISE; }
static void Lag(vyr_effect_descriptor_s* d) { d->ribbon_flags |= VYR_RIBBON_LAG; }
// RibbonHasLag needs the lag flag and relative position together: on a ribbon, Lag alone gives
// false and this state gives true.
static void LagRelative(vyr_effect_descriptor_s* d) { Lag(d), state(d, VYR_STATE_RELATIVE_POSITION); }
static void Morph(vyr_effect_descriptor_s* d) { d->ribbon_flags |= VYR_RIBBON_PATH_MORPH; }
// Used on ribbons, which have a path when fresh: IsPathCondition is true for a ribbon in state
// Point and false after this takes the index away.
static void NoPath(vyr_effect_descriptor_s* d) { d->common.path = VYR_NONE; }
static void Linear(vyr_effect_descriptor_s* d) { PathEmission(d), path(d)->path_extrusion_type = 1; }
static void RotationRange(vyr_effect_descriptor_s* d) { PathEmission(d), path(d)->path_rotation_range = 0.5f; }
static void RotationStepped(vyr_effect_descriptor_s* d) { PathEmission(d), path(d)->rotation_steps.distribution = 3; }
static void Cycling(vyr_effect_descriptor_s* d) { RotationRange(d), path(d)->maximum_active_paths = 2; }
// One active path leaves nothing to cycle through, so PathCanCycleRotationCondition is false here,
// while Cycling with the same range of 0.5 and 2 paths gives true.
static void CyclingOneActive(vyr_effect_descriptor_s* d) { RotationRange(d), path(d)->maximum_active_paths = 1; }
static void CyclingOnGrid(vyr_effect_descriptor_s* d) { Cycling(d), state(d, VYR_STATE_SPAWN_ON_GRID); }
// A grid blocks rotation cycling unless it is spawned on randomly: CyclingOnGrid is false, and
// adding the random bit makes it true again.
static void CyclingOnRandomGrid(vyr_effect_descriptor_s* d) { CyclingOnGrid(d), state(d, VYR_STATE_GRID_SPAWN_RANDOM); }
// Has a rotation range and 3 active paths, so the false expected for it comes from the descriptor
// being a ribbon and not from a missing setting.
static void RibbonCycling(vyr_effect_descriptor_s* d) { path(d)->path_rotation_range = 0.5f, path(d)->maximum_active_paths = 3; }

enum Kind { E, R }; // a particle emitter or a ribbon emitter

// One row of the truth table. The two name fields only serve the failure text; the test acts on
// the function pointers, the kind and the expected value.
struct Case {
    const char* condition_name;
    vyr_property_condition_fn condition;
    Kind kind;
    EmitterState setup;
    const char* state_name;
    bool expected;
};
// Takes each name once and uses it both as text and as an address, so a failure message can't name
// a different condition or state than the one that ran. Both arguments must therefore be plain
// function names.
#define C(cond, kind, setup, expected) {#cond, &cond, kind, &setup, #setup, expected}

// Two tests read this table: one compares each row with its expected value, the other ignores that
// value and calls the condition without an emitter, expecting false. A condition that can be true
// without an emitter, such as AlwaysTrueCondition or EffectEditedCondition, therefore doesn't
// belong here. A useful set of rows changes one thing at a time, as with Single, SingleDecay and
// DecayOnly.
static const Case kCases[] = {
    C(SingleSpawnCondition, E, Point, false), C(SingleSpawnCondition, E, Single, true), C(SingleSpawnCondition, R, Single, true),
    C(SingleDecayCondition, E, Single, false), C(SingleDecayCondition, E, SingleDecay, true), C(SingleDecayCondition, E, DecayOnly, false),
    C(SingleNoDecayCondition, E, Single, true), C(SingleNoDecayCondition, E, SingleDecay, false), C(SingleNoDecayCondition, E, Point, false),
    C(CanSpawnOverDistanceCondition, E, Point, true), C(CanSpawnOverDistanceCondition, E, Single, false),
    C(CanSpawnOverDistanceCondition, E, Other, false), C(CanSpawnOverDistanceCondition, E, OnRibbon, false),
    C(IsOtherEmitterEmissionType, E, Other, true), C(IsOtherEmitterEmissionType, E, OnRibbon, false),
    C(IsSpawnOnRibbonEmissionType, E, OnRibbon, true), C(IsSpawnOnRibbonEmissionType, E, Area, false),
    C(IsSpawnOnRibbonOrOtherEmitterEmissionType, E, OnRibbon, true), C(IsSpawnOnRibbonOrOtherEmitterEmissionType, E, Other, true),
    C(IsSpawnOnRibbonOrOtherEmitterEmissionType, E, Point, false),
    C(IsIcoSphereCondition, E, Icosphere, true), C(IsIcoSphereCondition, E, Ellipse, false),
    C(IsLineCondition, E, Line, true), C(IsLineCondition, R, Line, true), C(IsLineCondition, E, PathEmission, false),
    C(IsLineOrPathCondition, E, Line, true), C(IsLineOrPathCondition, E, PathEmission, true), C(IsLineOrPathCondition, R, Line, false),
    C(IsLineOrPathCondition, E, Area, false),
    C(IsCircularCondition, E, Ellipse, true), C(IsCircularCondition, E, Cylinder, true), C(IsCircularCondition, E, Disc, true),
    C(IsCircularCondition, R, Ellipse, true), C(IsCircularCondition, E, Area, false), C(IsCircularCondition, E, Icosphere, false),
    C(IsEllipseOrDiscCondition, E, Ellipse, true), C(IsEllipseOrDiscCondition, E, EllipseOnGrid, true), C(IsEllipseOrDiscCondition, E, Disc, true),
    C(IsEllipseOrDiscCondition, E, DiscOnGrid, false), C(IsEllipseOrDiscCondition, E, DiscOnGridFilled, true),
    C(IsEllipseOrDiscCondition, E, Area, false),
    C(IsAreaCondition, E, Point, false), C(IsAreaCondition, E, User, false), C(IsAreaCondition, E, Line, false), C(IsAreaCondition, E, Other, false),
    C(IsAreaCondition, E, Area, true), C(IsAreaCondition, E, Ellipse, true), C(IsAreaCondition, E, OnRibbon, true),
    C(IsNotPointCondition, E, Point, false), C(IsNotPointCondition, E, User, false), C(IsNotPointCondition, E, Other, false),
    C(IsNotPointCondition, E, OnRibbon, false), C(IsNotPointCondition, E, Line, true), C(IsNotPointCondition, R, Area, true),
    C(CanFillAreaCondition, E, Area, true), C(CanFillAreaCondition, E, Ellipse, true), C(CanFillAreaCondition, E, Cylinder, true),
    C(CanFillAreaCondition, E, Disc, true), C(CanFillAreaCondition, E, Line, false), C(CanFillAreaCondition, E, Icosphere, false),
    C(CanOpenEndsCondition, E, Area, true), C(CanOpenEndsCondition, E, AreaFilled, false), C(CanOpenEndsCondition, E, Cylinder, false),
    C(CanHaveEmissionDirection, E, Point, false), C(CanHaveEmissionDirection, E, User, false), C(CanHaveEmissionDirection, E, Area, true),
    C(CanHaveEmissionDirection, R, Area, false),
    C(CanUseSpawnRatioCondition, E, Point, false), C(CanUseSpawnRatioCondition, E, PathEmission, false),
    C(CanUseSpawnRatioCondition, E, Area, true), C(CanUseSpawnRatioCondition, R, Area, false),
    C(CanGridSpawnCondition, E, Area, true), C(CanGridSpawnCondition, E, Line, true), C(CanGridSpawnCondition, E, PathEmission, true),
    C(CanGridSpawnCondition, E, Cylinder, true), C(CanGridSpawnCondition, E, CylinderFilled, false), C(CanGridSpawnCondition, E, Disc, true),
    C(CanGridSpawnCondition, E, DiscFilled, false), C(CanGridSpawnCondition, E, Ellipse, false), C(CanGridSpawnCondition, E, Icosphere, false),
    C(CanGridSpawnCondition, E, AreaFollowingPath, false), C(CanGridSpawnCondition, R, Area, false),
    C(HasGridOptionCondition, E, AreaOnGrid, true), C(HasGridOptionCondition, E, Area, false), C(HasGridOptionCondition, E, EllipseOnGrid, false),
    C(DragIsNotNoop, E, Point, true), C(DragIsNotNoop, E, Trajectory, false),
    C(PathUsedAsTrajectory, E, LineTrajectory, true), C(PathUsedAsTrajectory, E, PathTrajectory, true),
    C(PathUsedAsTrajectory, E, AreaTrajectory, false), C(PathUsedAsTrajectory, E, Line, false),
    C(PathNotUsedAsTrajectory, E, AreaTrajectory, true), C(PathNotUsedAsTrajectory, E, LineTrajectory, false),
    C(PathNotUsedAsTrajectory, E, Point, true),
    C(EmissionCanStepCondition, E, Point, true), C(EmissionCanStepCondition, E, User, true), C(EmissionCanStepCondition, E, Area, false),
    C(EmissionCanStepCondition, E, AreaSpecified, true), C(EmissionCanStepCondition, R, Point, false),
    C(EmissionSteppedCondition, E, PointStepped, true), C(EmissionSteppedCondition, E, Point, false),
    C(RollCanStepCondition, E, Point, true), C(RollCanStepCondition, E, Billboard1, false), C(RollCanStepCondition, E, Billboard2, true),
    C(RollCanStepCondition, E, SpecifyRoll, false), C(RollCanStepCondition, R, Point, false),
    C(RollSteppedCondition, E, RollSteps, true), C(RollSteppedCondition, E, Point, false),
    C(FaceCameraCondition, E, Point, true), C(FaceCameraCondition, E, Billboard1, false), C(FaceCameraCondition, E, Billboard2, true),
    C(FaceCameraCondition, E, Billboard3, false),
    C(FreeAlignCondition, E, Point, false), C(FreeAlignCondition, E, Billboard1, true), C(FreeAlignCondition, E, Billboard2, false),
    C(FreeAlignCondition, E, Billboard3, true),
    C(RelativeAngleCondition, E, Point, true), C(RelativeAngleCondition, E, Billboard1, true), C(RelativeAngleCondition, E, Billboard2, false),
    C(RelativeAngleCondition, E, Billboard3, false),
    C(CanAlignVectorCondition, E, Point, true), C(CanAlignVectorCondition, E, Billboard1, false), C(CanAlignVectorCondition, E, Billboard2, true),
    C(CanAlignVectorCondition, E, Billboard3, true),
    C(IsRibbonFixedAngle, R, FixedAngle, true), C(IsRibbonFixedAngle, R, Point, false), C(IsRibbonFixedAngle, E, Point, false),
    C(RibbonHasNoise, R, Noise, true), C(RibbonHasNoise, R, Point, false), C(RibbonHasNoise, E, Noise, false),
    C(RibbonHasLag, R, LagRelative, true), C(RibbonHasLag, R, Lag, false), C(RibbonHasLag, E, LagRelative, false),
    C(RibbonIsMorphed, R, Morph, true), C(RibbonIsMorphed, R, Point, false), C(RibbonIsMorphed, E, Morph, false),
    C(IsPathCondition, E, PathEmission, true), C(IsPathCondition, E, PathNoPath, false), C(IsPathCondition, R, Point, true),
    C(IsPathCondition, R, NoPath, false), C(IsPathCondition, E, Area, false),
    C(IsPathConditionEmitterOnly, E, PathEmission, true), C(IsPathConditionEmitterOnly, E, PathNoPath, false),
    C(IsPathConditionEmitterOnly, R, PathEmission, false),
    C(IsPathConditionRibbonOnly, R, Point, true), C(IsPathConditionRibbonOnly, R, NoPath, false), C(IsPathConditionRibbonOnly, E, PathEmission, false),
    C(PathArcExtrusionCondition, E, PathEmission, true), C(PathArcExtrusionCondition, E, Linear, false), C(PathArcExtrusionCondition, R, Point, false),
    C(PathArcExtrusionCondition, E, PathNoPath, false),
    C(PathLinearExtrusionCondition, E, Linear, true), C(PathLinearExtrusionCondition, E, PathEmission, false),
    C(PathHasRotationRangeCondition, E, RotationRange, true), C(PathHasRotationRangeCondition, E, PathEmission, false),
    C(PathHasRotationRangeCondition, E, PathNoPath, false),
    C(PathRotationSteppedCondition, E, RotationStepped, true), C(PathRotationSteppedCondition, E, PathEmission, false),
    C(PathRotationRandomCondition, E, PathEmission, true), C(PathRotationRandomCondition, E, RotationStepped, false),
    C(PathRotationRandomCondition, E, PathNoPath, false),
    C(PathCanCycleRotationCondition, E, Cycling, true), C(PathCanCycleRotationCondition, E, CyclingOneActive, false),
    C(PathCanCycleRotationCondition, E, CyclingOnGrid, false), C(PathCanCycleRotationCondition, E, CyclingOnRandomGrid, true),
    C(PathCanCycleRotationCondition, E, RotationRange, false), C(PathCanCycleRotationCondition, R, RibbonCycling, false),
};
#undef C

// Gives each test one effect to which Fresh adds descriptors as needed. They stay in that effect
// until the end of the test, so later cases run with the earlier descriptors still beside them.
class PropertyConditionsTest : public HistoryTest {
protected:
    void SetUp() override {
        // The base setup has to come first, since the effect is made in the library that the base
        // fixture provides.
        HistoryTest::SetUp();
        effect = test_kit::NewEffect(library, "Conditions");
    }
    // A fresh descriptor of the kind in the case's state.
    vyr_effect_descriptor_s* Fresh(Kind kind, EmitterState setup) {
        vyr_effect_descriptor_s* d;
        if (kind == E) {
            d = test_kit::NewPointEmitter(effect, "E", 10.0f);
        } else {
            // The ribbon is created from a pointer to a fixed-size string, so the name needs a
            // variable of its own for the call.
            const vyr_str_t<64> name("R");
            d = vyr__add_new_ribbon_to_effect(effect, &name);
        }
        // Runs after creation because the states write into properties that must already exist,
        // and so that each case starts from the defaults and not from the state of the case
        // before.
        setup(d);
        return d;
    }
    vyr_effect_descriptor_s* effect = nullptr;
};

TEST_F(PropertyConditionsTest, EachConditionHoldsExactlyForItsEmitterStates) {
    for (const Case& c : kCases) {
        // A new descriptor for every row keeps the bits that states add from leaking into the next
        // row.
        vyr_effect_descriptor_s* d = Fresh(c.kind, c.setup);
        // The null path makes a path condition use the descriptor's own path. A mismatch doesn't
        // stop the loop, so one run reports every wrong row by condition, kind and state.
        EXPECT_EQ(c.condition(&editor->selection, effect, d, nullptr), c.expected)
            << c.condition_name << " on a " << (c.kind == E ? "particle emitter" : "ribbon") << " in state " << c.state_name;
    }
}

TEST_F(PropertyConditionsTest, APathGivenToAPathConditionIsTheOneItTests) {
    vyr_effect_descriptor_s* d = Fresh(E, PathEmission);
    // A copy by value: raising the range in it leaves the emitter's path as it was, so the two
    // calls below differ only in the path argument.
    vyr_emitter_path_s own = *vyr__get_path(d);
    own.path_rotation_range = 1.0f;
    // With no path given, the emitter's own range decides, and it is not above 0. With the copy,
    // whose range is 1.0, the same call turns true.
    EXPECT_FALSE(PathHasRotationRangeCondition(&editor->selection, effect, d, nullptr));
    EXPECT_TRUE(PathHasRotationRangeCondition(&editor->selection, effect, d, &own));
}

TEST_F(PropertyConditionsTest, WithoutAnEmitterEveryConditionThatTestsOneIsFalse) {
    // Effect rows pass no emitter; the insights and the group copies call the same conditions.
    vyr_effect_descriptor_s* d = Fresh(E, Point);
    // A real emitter is selected while null is passed. A condition that fell back on the selection
    // would then show up: DragIsNotNoop, for one, is true for a Point emitter and would fail the
    // loop.
    editor->selection.edited_effect = effect;
    editor->selection.edited_emitter = d;
    for (const Case& c : kCases) EXPECT_FALSE(c.condition(&editor->selection, effect, nullptr, nullptr)) << c.condition_name;
    // Checked apart from the table because it depends on the edited ribbon, and none is selected
    // here.
    EXPECT_FALSE(RibbonLagAvailable(&editor->selection, effect, nullptr, nullptr));
    EXPECT_TRUE(AlwaysTrueCondition(&editor->selection, nullptr, nullptr, nullptr));
}

TEST_F(PropertyConditionsTest, TheSelectionConditionsAskWhatIsEdited) {
    vyr_effect_descriptor_s* emitter = Fresh(E, Point);
    vyr_effect_descriptor_s* ribbon = Fresh(R, Point);
    // Each row is a selection with the answers expected for it: nothing, an effect alone, an
    // effect with an emitter, and an effect with a ribbon. EffectEditedCondition stays true in the
    // last two, as the effect remains selected.
    struct Selected {
        vyr_effect_descriptor_s* effect;
        vyr_effect_descriptor_s* emitter;
        vyr_effect_descriptor_s* ribbon;
        bool effect_edited, emitter_edited, ribbon_edited, lag;
    } kSelections[] = {
        {nullptr, nullptr, nullptr, false, false, false, false},
        {effect, nullptr, nullptr, true, false, false, false},
        {effect, emitter, nullptr, true, true, false, false},
        {effect, nullptr, ribbon, true, false, true, true},
    };
    // All three selection fields are written in every round, nulls included, so a row never sees
    // an emitter or ribbon left from the previous one.
    for (const Selected& s : kSelections) {
        editor->selection.edited_effect = s.effect;
        editor->selection.edited_emitter = s.emitter;
        editor->selection.edited_ribbon = s.ribbon;
        // The conditions take a single descriptor argument for either kind, so the selected one is
        // passed, or null in the first two rows.
        vyr_effect_descriptor_s* second = s.emitter ? s.emitter : s.ribbon;
        EXPECT_EQ(EffectEditedCondition(&editor->selection, s.effect, second, nullptr), s.effect_edited);
        EXPECT_EQ(EmitterEditedCondition(&editor->selection, s.effect, second, nullptr), s.emitter_edited);
        EXPECT_EQ(RibbonEditedCondition(&editor->selection, s.effect, second, nullptr), s.ribbon_edited);
        // The expected value is derived from the other two columns: false in the first two rows,
        // true for the emitter row and true for the ribbon row.
        EXPECT_EQ(EmitterOrRibbonEditedCondition(&editor->selection, s.effect, second, nullptr), s.emitter_edited || s.ribbon_edited);
        // Lag is available for the plain ribbon even though no lag flag was set on it;
        // RibbonHasLag is the condition that asks for the flag.
        EXPECT_EQ(RibbonLagAvailable(&editor->selection, s.effect, second, nullptr), s.lag);
    }
}

TEST_F(PropertyConditionsTest, TheTableHoldsFiftyOneMessagesWithTheirRelatedProperties) {
    static const struct {
        // Also the record's index in condition_types, so the order of the loaded records matters:
        // one inserted in the middle would shift every later message.
        uint32_t type;
        // Null marks a type without text, such as 15 or 39. The record then has length 0, and
        // ConditionMessage gives an empty string, not null.
        const char* message;
        const char* related_key;
    } kMessages[] = {
    {0, "N/A, if you're seeing this then something is wrong!", nullptr},
    {1, "you must select an effect in the library list first. If there is no library loaded then you can load one by going File > Load Library or add a new effect to the library by going to Edit > Add Effect to library->", nullptr},
    {2, "you must select an emitter in the library list first. Emitters are contained within effects which you can access by clicking the tree view of each effect in the library->", nullptr},
    {3, "you must select an emitter with a path for its emission type in the library list first.", nullptr},
    {4, "you must select a ribbon in the library list first. Ribbons are contained within effects which you can access by clicking the tree view of each effect in the library.", nullptr},
    {5, "you must select a ribbon with a path defined in the library list first.", nullptr},
    {6, "the emitter must be an emission type of Area, Ellipse, Cylinder or Icosphere.", "emission_type"},
    {7, "the emitter must be an emission type of Area or Cylinder to have open ends.", "emission_type"},
    {8, "the emitter must be an emission type that can be filled such as Area, Ellipse, Cylinder or Icosphere.", "emission_type"},
    {9, "the emitter must be an emission type that can spawn particles on a grid such as Area, Ellipse (2d effects), Line or Cylinder.", "emission_type"},
    {10, "the emitter must have the Spawn on Grid option set.", "Grid Emission"},
    {11, "the emitter must be an Ico Sphere emission type.", "emission_type"},
    {12, "the emitter must be an Ellipse, or a Disc that is not spawning on a grid.", "emission_type"},
    {13, "the emitter must have an Ellipsoid, Disc or Cylinder emission type.", "emission_type"},
    {14, "the emitter must be a Line or Path emission type.", "emission_type"},
    {15, nullptr, nullptr},
    {16, "this emitter must not be a Point emission type.", "emission_type"},
    {17, "this emitter must not be a Point emission type.", "emission_type"},
    {18, "Not in use.", nullptr},
    {19, "the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and Alignment properties.", "billboarding"},
    {20, "the emitter must have Free Align or Align to Vector set under the Particle Rotation and Alignment properties. ", "billboarding"},
    {21, "the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and Alignment properties.", "billboarding"},
    {22, "the emitter must have Single checked under Spawn Options", "single"},
    {23, "the emitter must have Single checked and a Decay Amount above 0 under Spawn Options", "single_decay_amount"},
    {24, "the emitter must have Single checked and no Decay Amount under Spawn Options", "single_decay_amount"},
    {25, "The emitter must have the emission type set to path.", nullptr},
    {26, "the path must have the arc extrusion option set.", "path_extrusion_type"},
    {27, "the path must have the linear extrusion option set.", "path_extrusion_type"},
    {28, "the path rotation range must have a value greater than 0.", "path_rotation_range"},
    {29, "the emitter emission type options must not have the spawn on grid set, or if it is set then it must have the spawn randomly on grid option set.", "spawn_on_grid"},
    {30, "the path rotation distribution must be set to Sequential, Ping Pong or Shuffled.", "path_rotation_distribution"},
    {31, "the emitter must be a Point emitter or have its emission direction set to Specified.", "emission_direction"},
    {32, "the emission distribution must be set to Sequential, Ping Pong or Shuffled.", "emission_distribution"},
    {33, "the particles must face the camera and use a Random angle.", "billboarding"},
    {34, "the angle distribution must be set to Sequential, Ping Pong or Shuffled.", "roll_distribution"},
    {35, "the path rotation distribution must be set to Random.", "path_rotation_distribution"},
    {36, "the emitter emission type must be Other Emitter.", "emission_type"},
    {37, "the emitter emission type must be Spawn on Ribbon", "emission_type"},
    {38, "the ribbon generation type must be set to Fixed Angle", "ribbon_generator_type"},
    {39, nullptr, nullptr},
    {40, "the color ramp must have Use Sinusoidal Color Ramp Generation checked.", "sinusoidal_generation"},
    {41, "the emitter must be using emission type Path and have the 'Use Path as Trajectory' option checked.", "emission_type"},
    {42, "the emitter must NOT be using emission type Path or Line and have the 'Use Path as Trajectory' option checked.", "emission_type"},
    {43, "the emitter must NOT be using Edge Traversal or Use Path as Trajectory.", "emission_type"},
    {44, "the emitter must have a noise algorithm other than None selected.", "noise_algorithm"},
    {45, nullptr, nullptr},
    {46, nullptr, nullptr},
    {47, nullptr, nullptr},
    {48, nullptr, nullptr},
    {49, "the emitter must not have Single checked and must not be an Other Emitter or Spawn on Ribbon emission type.", "emission_type"},
    {50, "the emitter must have Align to Camera or Free Align set under the Particle Rotation and Alignment properties. The vector alignment modes already follow the emitter's rotation.", "billboarding"},
    };
    // A table that held more or fewer records keeps exactly 51 afterwards.
    editor->properties.condition_types.grow_to(4);
    LoadPropertyConditionTypes(&editor->properties);
    // Stops the test on a wrong size, because the loop below indexes the records directly up to 50
    // and would read past the end of a shorter table.
    ASSERT_EQ(editor->properties.condition_types.size, 51u);
    for (const auto& m : kMessages) {
        // Null is turned into an empty string for the comparison, since EXPECT_STREQ treats a null
        // pointer and an empty string as different.
        EXPECT_STREQ(ConditionMessage(&editor->properties, m.type), m.message ? m.message : "") << m.type;
        EXPECT_STREQ(ConditionRelatedKey(&editor->properties, m.type), m.related_key ? m.related_key : "") << m.type;
        // The stored length counts the terminating zero: "Not in use." has 11 characters and a
        // length of 12. A type without a message has 0, not 1.
        EXPECT_EQ(editor->properties.condition_types.data[m.type].message.length, m.message ? strlen(m.message) + 1 : 0u) << m.type;
    }
    // 51 is the first index past the last record; the lookup must answer it with an empty string.
    EXPECT_STREQ(ConditionMessage(&editor->properties, 51), "");
}

} // namespace
