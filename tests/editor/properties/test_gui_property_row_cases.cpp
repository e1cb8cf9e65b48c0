// The rules some property rows apply, each on its own: grid counts of the matched spawn amount, the
// ribbon segment rounding, the animation length, path centring, the display names of extrusion and
// end behaviour in revision texts, the paired-emitter list that leaves out the emitter itself and
// what it cannot spawn from, and the exclusive and clamped rows; through the GUI test driver where a
// widget decides.
#include <string>

#include <GLFW/glfw3.h>

#include "colours/colours.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "properties/row_widgets.h"
#include "editor/row_test_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::kRowWindow;

// Adds nothing to RowTest; it gives the tests a suite name of their own. They share one pattern:
// NewEffect builds a named effect and takes an optional lambda that prepares its descriptors, Show
// puts one row up for a descriptor, and the revision count is read just before the action, so the
// checks measure what that action added and not what the setup did.
class PropertyRowCasesTest : public test_kit::RowTest {};

// The matched amount is what the simulation spawns for the grid.
TEST_F(PropertyRowCasesTest, TheMatchedAmountIsTheGridsPointCount) {
    NewEffect("Grid");
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    // How the area counts come about for 3x4x3: filled is 3*4*3 = 36; the shell leaves out the
    // inner 1*2*1 = 2 points, so 34; open ends also lose the inside of the two end layers, 2
    // points in each of 3 layers, so 36 - 6 = 30. A side of one point has no inside, so 5x1x5
    // keeps all 25.
    const struct {
        const char* what;
        uint32_t type;
        float rows, columns, depth;
        uint32_t state, property;
        // The icosphere counts follow 10 * 4^n + 2 points, with n one more than the rows: rows 1
        // gives 10 * 16 + 2 = 162. Rows 7 count as 5, so 10 * 4096 + 2 = 40962. The cylinder
        // multiplies rows by columns, 6 * 3 = 18, while the ellipse and the disc take the rows
        // alone and ignore the 3 columns.
        uint32_t expected;
    } cases[] = {
        {"area 3x4x3 filled", vyr_emission_area, 3, 4, 3, VYR_STATE_FILL_AREA, 0, 36},
        {"area 3x4x3 open ends", vyr_emission_area, 3, 4, 3, 0, VYR_PROPERTY_AREA_OPEN_ENDS, 30},
        {"area 3x4x3 shell", vyr_emission_area, 3, 4, 3, 0, 0, 34},
        {"area 5x1x5 shell: one point thin, every point once", vyr_emission_area, 5, 1, 5, 0, 0, 25},
        {"area 1x1x1", vyr_emission_area, 1, 1, 1, 0, 0, 1},
        {"cylinder 6x3", vyr_emission_cylinder, 6, 3, 1, 0, 0, 18},
        {"ellipse 12", vyr_emission_ellipse, 12, 3, 1, 0, 0, 12},
        {"disc 7", vyr_emission_disc, 7, 3, 1, 0, 0, 7},
        {"icosphere rows 7: level 5", vyr_emission_icosphere, 7, 1, 1, 0, 0, 40962},
        {"icosphere rows 1", vyr_emission_icosphere, 1, 1, 1, 0, 0, 162},
        {"point keeps its amount", vyr_emission_point, 3, 3, 3, 0, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shared->emission_type = c.type;
        shared->grid_rows = c.rows, shared->grid_columns = c.columns, shared->grid_depth = c.depth;
        // The stored amount is 9, which no grid case expects, so a result of 9 can come from the
        // stored amount alone. The point case relies on this: its 3x3x3 grid would give 27 if it
        // were counted.
        shared->spawn_amount = 9;
        // The cases share one emitter, so the flag is cleared before the case's own value is put
        // in. Without the clearing, the fill flag of the first case would stay on and the shell
        // cases after it would count as filled.
        emitter->common.state_flags = (emitter->common.state_flags & ~VYR_STATE_FILL_AREA) | c.state;
        emitter->common.property_flags = (emitter->common.property_flags & ~VYR_PROPERTY_AREA_OPEN_ENDS) | c.property;
        EXPECT_EQ(MatchedGridAmount(emitter), c.expected);
    }
}

TEST_F(PropertyRowCasesTest, AMatchedGridShowsItsCountInADisabledAmount) {
    NewEffect("Grid", [&] {
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
        shared->emission_type = vyr_emission_area;
        shared->grid_rows = 3, shared->grid_columns = 4, shared->grid_depth = 3;
        // The amount is matched for a single that spawns on a grid, so both state flags are set
        // along with the property flag. The fill flag decides the number looked for below: 3*4*3 =
        // 36 filled, where the shell alone would show 34.
        emitter->common.state_flags |= VYR_STATE_SINGLE | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA;
        emitter->common.property_flags |= VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS;
    });
    Show("spawn_amount", emitter);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, "Spawn Amount"}));
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "36"));
    // Unmatching gives the stored amount back to edit.
    Click(kRowWindow, "Match Amount to Grid Points");
    Step(2);
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kRowWindow, "Spawn Amount"}));
}

TEST_F(PropertyRowCasesTest, RibbonSegmentCountsAreMultiplesOf32From32To1024) {
    // Counts go to a multiple of 32 first and are then held to the range: 100 is 3.125 times 32,
    // so it becomes 3 * 32 = 96. 10 and 0 come to no whole multiple and are lifted to 32, 5000 is
    // brought down to 1024, and 64 is a multiple already and stays.
    EXPECT_EQ(RoundRibbonSegmentCount(100), 96u);
    EXPECT_EQ(RoundRibbonSegmentCount(10), 32u);
    EXPECT_EQ(RoundRibbonSegmentCount(5000), 1024u);
    EXPECT_EQ(RoundRibbonSegmentCount(0), 32u);
    EXPECT_EQ(RoundRibbonSegmentCount(64), 64u);
    // Typed into the row and confirmed: one revision of the rounded count.
    const struct {
        const char* typed;
        uint32_t stored;
    } typed[] = {{"100", 96}, {"10", 32}, {"5000", 1024}};
    uint32_t n = 0;
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        char name[8];
        // A fresh effect name for every pass, S0 to S2, so the revisions and the stored count of
        // one typed value do not carry over into the next. The longest name with its terminator
        // takes 3 of the 8 bytes.
        snprintf(name, sizeof name, "S%u", n++);
        NewEffect(name);
        Show("r_segment_count", ribbon);
        const uint32_t revisions = Revisions();
        ASSERT_TRUE(gui_driver_double_click(driver, {kRowWindow, "Segment Count"})) << gui_driver_last_error(driver);
        // The double click has turned the widget into a text field that holds the old count.
        // Ctrl+A selects that text so the typed digits replace it instead of joining it, and Enter
        // confirms. The keys are only queued here; run_queued plays them in this order.
        gui_driver_queue_key_press(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
        gui_driver_queue_text(driver, t.typed);
        gui_driver_queue_key_press(driver, GLFW_KEY_ENTER);
        gui_driver_run_queued(driver);
        Step(3);
        EXPECT_EQ(vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count, t.stored);
        // The digits are typed one after another and the value is rounded as well, yet a single
        // revision may result. Its line must hold the rounded count, not the typed one, or a redo
        // would bring back a count outside the rule.
        EXPECT_EQ(Revisions(), revisions + 1);
        EXPECT_EQ(LastLines(), "ribbon_segment_count=" + std::to_string(t.stored) + "\n");
    }
}

TEST_F(PropertyRowCasesTest, TheAnimationLengthIsOnePlayOfItsFrames) {
    // Both the first and the last frame count: frames 0 to 15 are 16 frames, and 16 / 30 s is
    // 533.333 ms; frames 4 to 7 are 4 frames, and 4 / 10 s is 400 ms. Leaving out the added one
    // would give 500 and 300.
    EXPECT_NEAR(AnimationLengthMs(0.0f, 15.0f, 30.0f), 533.333f, 0.001f);
    EXPECT_NEAR(AnimationLengthMs(4.0f, 7.0f, 10.0f), 400.0f, 0.001f);
    EXPECT_EQ(AnimationLengthMs(0.0f, 15.0f, 0.0f), 0.0f) << "no frame rate: no length rather than infinity";
    EXPECT_EQ(AnimationLengthMs(0.0f, 15.0f, -5.0f), 0.0f);
}

TEST_F(PropertyRowCasesTest, CentringAPathMovesItsOffsetByTheMiddleOfItsNodes) {
    NewEffect("Path");
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    path->points.clear();
    // Every point has the same y and z, so the middle of the nodes is 10 and -3 there however the
    // nodes are spread along the path, and the expected offsets can be written as plain numbers. x
    // varies between points, so its check compares with the centre that was measured.
    for (float x : {2.0f, 3.0f, 5.0f, 6.0f, 4.0f}) path->points.push_back({x, 10.0f, -3.0f});
    path->offset = {0.0f, 0.0f, 0.0f};
    // The centre is taken from the built nodes, not from the points, so the nodes must be built
    // after the points or the offset change and before PathNodeCentre or CentredPathOffset is
    // called.
    vyr__build_path_nodes(path);
    vyr_vec3_t centre = {};
    ASSERT_TRUE(PathNodeCentre(path, &centre));
    vyr_vec3_t offset = {};
    ASSERT_TRUE(CentredPathOffset(path, &offset));
    EXPECT_EQ(path->offset.x, 0.0f) << "the path is left as it is";
    path->offset = offset;
    // The nodes include the offset, so they are built again before the second measurement. With
    // the old nodes the centre would still be found at its former place and the checks for 0 would
    // fail.
    vyr__build_path_nodes(path);
    EXPECT_NEAR(path->offset.x, -centre.x, 1e-4f);
    EXPECT_NEAR(path->offset.y, -10.0f, 1e-3f);
    EXPECT_NEAR(path->offset.z, 3.0f, 1e-3f);
    vyr_vec3_t after = {};
    ASSERT_TRUE(PathNodeCentre(path, &after));
    EXPECT_NEAR(after.x, 0.0f, 1e-3f);
    EXPECT_NEAR(after.y, 0.0f, 1e-3f);
}

TEST_F(PropertyRowCasesTest, TheCentreButtonRecordsTheOffsetAndShowsOnlyForMoreThanThreeNodes) {
    NewEffect("Path", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        vyr_emitter_path_s* path = vyr__get_path(emitter);
        path->points.clear();
        // Four points, enough for the path to have more than three nodes, which the button needs
        // to be shown. The node count is asserted below before the click, so a failure there
        // points to the setup and not to the button.
        for (float x : {2.0f, 3.0f, 5.0f, 6.0f}) path->points.push_back({x, 0.0f, 0.0f});
        vyr__build_path_nodes(path);
    });
    Show("path_offset", emitter);
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    ASSERT_GT(path->path_node_count, 3u);
    vyr_vec3_t centre = {};
    ASSERT_TRUE(PathNodeCentre(path, &centre));
    const float before = path->offset.x;
    const uint32_t revisions = Revisions();
    // Cleared just before the click, so the bits found afterwards come from this edit and not from
    // building the effect or showing the row.
    queued_gpu = 0;
    Click(kRowWindow, (std::string(kIconCenterPath) + "##center_path").c_str());
    Step(2);
    // The new offset is the old one minus the measured centre, so an offset that is already there
    // is carried along and not replaced. The centre has to be read before the click, because the
    // click moves the nodes.
    EXPECT_NEAR(path->offset.x, before - centre.x, 1e-4f);
    EXPECT_NE(queued_gpu & EditGpu_RibbonPath, 0u) << "running ribbons take the moved path at the frame's end";
    ASSERT_EQ(Revisions(), revisions + 1);
    // rfind with position 0 can match at the start alone, so this asks whether the revision's text
    // begins with the key. The value after the key depends on the path, so the whole line is not
    // compared.
    EXPECT_EQ(LastLines().rfind("path_handle_x=", 0), 0u) << LastLines();
    EXPECT_NE(std::string(Last().description.c_str()).find("path handle changed to"), std::string::npos) << Last().description.c_str();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    // An exact comparison is right here: undo puts the recorded value back and does not add the
    // centre again, which could differ in the last bits.
    EXPECT_EQ(path->offset.x, before);
}

TEST_F(PropertyRowCasesTest, ExtrusionAndEndBehaviourRevisionsNameTheNewChoice) {
    // Edge traversal is switched on because the end behaviour is a choice for particles that
    // travel along the edge. The button's label and the stored number are checked separately: Kill
    // is stored as 1, while the revision text must carry the label.
    NewEffect("Names", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_line;
        emitter->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
    });
    Show("edge_traversal", emitter);
    EXPECT_TRUE(Shows("Let Free")) << "a Line emitter can let its particles go";
    Click(kRowWindow, "Kill");
    Step(2);
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->end_behaviour, 1u);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): end behaviour changed to Kill.###");

    NewEffect("Names2", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        emitter->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
        // Starts from extrusion type 0, so clicking Linear Extrusion, which is stored as 1, is a
        // real change. If the type were 1 already, the click could leave no new revision and the
        // last description would belong to something else.
        vyr__get_path(emitter)->path_extrusion_type = 0;
    });
    Show("edge_traversal", emitter);
    EXPECT_FALSE(Shows("Let Free")) << "particles on a path cannot leave it";
    EXPECT_TRUE(Shows("Traverse Path"));
    Show("path_extrusion_type", emitter);
    Click(kRowWindow, "Linear Extrusion");
    Step(2);
    EXPECT_EQ(vyr__get_path(emitter)->path_extrusion_type, 1u);
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): path extrusion type changed to Linear Extrusion.###");
}

TEST_F(PropertyRowCasesTest, ThePairedEmitterListLeavesOutTheEmitterAndWhatSpawnsFromOthers) {
    NewEffect("Pairs", [&] { vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_other_emitter; });
    Show("paired_emitter", emitter);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Choose Emitter"));
    // Kept in a variable because the second effect further down opens its list with the same
    // button. The part after ## is not drawn; it tells this button apart from others with the same
    // icon.
    const std::string button = std::string(kIconChooseEmitter) + "##otheremitter";
    Click(kRowWindow, button.c_str());
    Step(2);
    // The expected item labels are made from name, uid and suffix with MakeLabel, so they must
    // match the labels of the popup in all three parts. A change to the suffix in the popup has to
    // be made here as well, or the checks for absent items would pass without testing anything.
    const std::string self = MakeLabel(emitter->name.c_str(), emitter->uid, "##emitter_selector");
    const std::string sibling = MakeLabel(other->name.c_str(), other->uid, "##emitter_selector");
    const vyr_effect_descriptor_s* child = emitter->children.size ? emitter->children.data[0] : nullptr; // its sub-effect
    ASSERT_NE(child, nullptr);
    // The sibling is looked for first. Finding it proves that the list is open and that the label
    // format is right, which gives the checks for absent entries after it their meaning. The
    // window is left null because the list is not part of the row's own window.
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, sibling.c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, self.c_str()})) << "not itself";
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "S0")) << "not its own children";
    EXPECT_FALSE(gui_driver_text_shown(driver, nullptr, "Sub"));
    // Choosing the sibling pairs them and marks the sibling as a spawn source, as one revision.
    const uint32_t revisions = Revisions();
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, sibling.c_str()})) << gui_driver_last_error(driver);
    Step(2);
    // The pair is held as the path hash of the chosen emitter, not as a pointer or a uid. Two
    // descriptors change, the hash on this emitter and the source flag on the sibling, and a
    // single revision must cover both.
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash, other->path_hash);
    EXPECT_TRUE(other->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, other->name.c_str()));

    // When the only other emitter spawns from another emitter itself, none is offered.
    NewEffect("Pairs2", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_other_emitter;
        // Both particle emitters now take their positions from another emitter. The sibling can no
        // longer be a source, the emitter itself is left out, and the popup shows its message
        // instead of an empty list.
        vyr__get_shared_emitter_properties(other)->emission_type = vyr_emission_other_emitter;
    });
    Show("paired_emitter", emitter);
    Click(kRowWindow, button.c_str());
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "There are no other particle emitters to select in this effect"));
}

// Ticking Age order while Depth order is on is one revision holding both boxes as the library holds
// them: one Ctrl+Z gives Depth order back, and Redo Age order alone.
TEST_F(PropertyRowCasesTest, AgeAndDepthOrderAreExclusiveAndOneUndoGivesTheOtherBack) {
    // Starts with depth order on, so that ticking age order has something to turn off. The two
    // extra rows checked next depend on depth order and double as a sign of which order the row is
    // showing.
    NewEffect("Order", [&] { effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH; });
    Show("draw_order", emitter);
    EXPECT_TRUE(Shows("Guarantee Order Each Frame"));
    EXPECT_TRUE(Shows("Extra Sort Passes"));
    const uint64_t hash = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Draw in Age Order");
    Step(2);
    EXPECT_TRUE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_FALSE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    EXPECT_FALSE(Shows("Guarantee Order Each Frame")) << "only with depth order";
    EXPECT_EQ(Revisions(), revisions + 1) << "one click, one revision";
    // The ticked key comes first and the one it forces off follows. Both lines sit in one
    // revision, so undo and redo move the two flags together and cannot leave both set.
    EXPECT_EQ(LastLines(), "draw_order_by_age=1\ndraw_order_by_depth=0\n");
    const uint64_t ticked = HashEffectState(effect);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
    EXPECT_TRUE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    EXPECT_FALSE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), ticked);
    EXPECT_TRUE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_FALSE(effect->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
}

TEST_F(PropertyRowCasesTest, ALayerOutsideZeroToThreeIsNotStored) {
    NewEffect("Layer");
    Show("layer", emitter);
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    const uint32_t layer = shared->layer;
    // One value above the range and one below it. The layer is stored unsigned, so -1 must be
    // refused before it is converted, or it would become a very large number. Both are dropped,
    // not clamped to 3 or 0, which is why the layer from before is expected.
    for (const char* typed : {"7", "-1"}) {
        ASSERT_TRUE(gui_driver_type(driver, {kRowWindow, "Layer"}, typed)) << gui_driver_last_error(driver);
        gui_driver_press_key(driver, GLFW_KEY_ENTER);
        Step(2);
        EXPECT_EQ(shared->layer, layer) << typed;
    }
    // A value inside the range goes through the same typing. It shows that the typed text does
    // reach the row, so the two refusals above are the row's decision and not input that got lost.
    ASSERT_TRUE(gui_driver_type(driver, {kRowWindow, "Layer"}, "2"));
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    Step(2);
    EXPECT_EQ(shared->layer, 2u);
    EXPECT_EQ(LastLines(), "layer=2\n");
}

TEST_F(PropertyRowCasesTest, TypedIcosphereSubdivisionsAboveFiveBecomeFive) {
    NewEffect("Ico", [&] { vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_icosphere; });
    Show("icosphere_sub_divisions", emitter);
    ASSERT_TRUE(gui_driver_double_click(driver, {kRowWindow, "Icosphere Sub Divisions"}));
    gui_driver_queue_key_press(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_queue_text(driver, "9");
    gui_driver_queue_key_press(driver, GLFW_KEY_ENTER);
    gui_driver_run_queued(driver);
    Step(2);
    // The subdivisions have no field of their own: they are kept in grid_rows, a float, the same
    // field from which MatchedGridAmount takes the icosphere level. The limit of 5 therefore
    // agrees with the highest level counted there.
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->grid_rows, 5.0f);
}

TEST_F(PropertyRowCasesTest, ADecayOnASingleSetsTheLoopToOneAndClearsWrappingInOneRevision) {
    NewEffect("Decay", [&] {
        emitter->common.state_flags |= VYR_STATE_SINGLE;
        emitter->common.property_flags |= VYR_PROPERTY_WRAP_SINGLE_SPRITE;
        // A limit of 3 and wrapping switched on give the decay two things to change. With a limit
        // of 1 or wrapping off from the start, the checks after the drag would hold even if the
        // decay touched neither.
        vyr__get_shared_emitter_properties(emitter)->single_shot_limit = 3;
    });
    Show("single_decay_amount", emitter);
    const uint64_t hash = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Drag("Decay Amount", 40.0f);
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    EXPECT_GT(shared->single_decay_amount, 0u);
    EXPECT_EQ(shared->single_shot_limit, 1u);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_WRAP_SINGLE_SPRITE);
    ASSERT_EQ(Revisions(), revisions + 1);
    const std::string lines = LastLines();
    // The decay reached by a drag depends on the drag's speed and distance, so the revision text
    // is searched for the two forced lines and not compared as a whole.
    EXPECT_NE(lines.find("single_shot_limit=1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("wrap_single_sprite=0"), std::string::npos) << lines;
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
    EXPECT_EQ(shared->single_shot_limit, 3u);
}

// Unlike the decay, which records its side effects in its own revision, switching Single off
// leaves two: one for the switch and one for the cleared wrapping. It therefore takes two undos to
// reach the starting hash, and someone who joins them into one must change the count and the undos
// together.
TEST_F(PropertyRowCasesTest, TurningSingleOffClearsWrappingAsASecondRevision) {
    NewEffect("Wrap", [&] {
        emitter->common.state_flags |= VYR_STATE_SINGLE;
        emitter->common.property_flags |= VYR_PROPERTY_WRAP_SINGLE_SPRITE;
    });
    Show("single", emitter);
    const uint64_t hash = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Single");
    Step(2);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_WRAP_SINGLE_SPRITE);
    EXPECT_EQ(Revisions(), revisions + 2);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
}

TEST_F(PropertyRowCasesTest, AnEmitterThatIsASpawnSourceCannotBecomeOtherEmitter) {
    NewEffect("Source", [&] {
        // The other emitter spawns from this one, so it stays a spawn source through every replay.
        vyr__update_library_effect_paths(library);
        // The order matters: the library's paths are updated first so that path_hash holds its
        // current value when it is copied as the pair, and the source flags are worked out last,
        // from that pair. The assertion after the setup confirms that the flag came out of it.
        vyr__get_shared_emitter_properties(other)->emission_type = vyr_emission_other_emitter;
        vyr__get_shared_emitter_properties(other)->paired_emitter_hash = emitter->path_hash;
        vyr__update_source_emitter_flags(effect);
    });
    ASSERT_TRUE(emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE);
    Show("emission_type", emitter);
    Click(kRowWindow, "Emission Type");
    Step(1);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Other Emitter"));
    // Area is looked up as an item to show that the list is open. Other Emitter must be found as
    // text and not as an item, because a greyed entry is drawn but offers nothing to click.
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Area"}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Other Emitter"})) << "greyed text, not a choice";
    // Closes the list without choosing, so the test ends with the emission type it began with.
    gui_driver_press_key(driver, GLFW_KEY_ESCAPE);
    Step(2);
}

TEST_F(PropertyRowCasesTest, SwitchingToPathGivesTheEmitterAnEditedPathAndBackClearsIt) {
    NewEffect("ToPath", [&] {
        // No path yet.
        emitter->common.path = VYR_NONE;
    });
    Show("emission_type", emitter);
    Click(kRowWindow, "Emission Type");
    // Path lies further down the list than the part shown at first. The pointer is put over an
    // entry so that the wheel scrolls the list and not the window behind it; the negative amount
    // scrolls down, after which Path can be clicked.
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "Area"}));
    gui_driver_queue_wheel(driver, -10.0f);
    gui_driver_run_queued(driver);
    Step(2);
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "Path"})) << gui_driver_last_error(driver);
    Step(2);
    ASSERT_NE(vyr__get_path(emitter), nullptr);
    EXPECT_EQ(vyr__get_path(emitter)->path_extrusion_type, 1u) << "linear extrusion";
    // The switch also selects the new path for editing, by its index in the emitter. Changing to
    // User below must reset the selection to VYR_NONE, or the editor would go on editing a path
    // that the emission type no longer uses.
    EXPECT_EQ(editor->selection.current_path[0], emitter->common.path);
    Choose("Emission Type", "User"); // the list keeps its scroll at the end
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->emission_type, (uint32_t)vyr_emission_user);
    EXPECT_EQ(editor->selection.current_path[0], VYR_NONE);
}

TEST_F(PropertyRowCasesTest, TrajectoryAndTraversalTurnEachOtherOffAndSwitchTheVelocityGraph) {
    NewEffect("Trajectory", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_line;
        emitter->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
    });
    Show("use_path_as_trajectory", emitter);
    const vyr_graph_s* velocity = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity);
    ASSERT_NE(velocity, nullptr);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Path is Trajectory");
    Step(2);
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL);
    // Turning the trajectory on also changes how the velocity graph is read: its preset becomes
    // 32, and switching to traversal further down makes it 33. The preset is no line of its own in
    // the revision text, which lists just the two flags.
    EXPECT_EQ(velocity->preset, 32u);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_EQ(LastLines(), "use_path_as_trajectory=1\nedge_traversal=0\n");
    EXPECT_STREQ(Last().description.c_str(), "E0 (particle emitter): trajectory path line changed to on.###");

    // Setting row directly swaps the row that is drawn and keeps the effect as it is, with the
    // trajectory still on. That state is what the second click needs, since it has to turn the
    // trajectory off again.
    row = FindPropertyRow(&editor->properties, "edge_traversal"); // the same effect, at its new revision
    Step(30);
    Click(kRowWindow, "Traverse Line");
    Step(2);
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    EXPECT_EQ(velocity->preset, 33u);
    EXPECT_EQ(LastLines(), "edge_traversal=1\nuse_path_as_trajectory=0\n");
}

TEST_F(PropertyRowCasesTest, DraggingTheEmitterHueRetintsEveryFrameButRecordsOnce) {
    NewEffect("Hue");
    Show("emitter_hue", emitter);
    const vyr_graph_s* red = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red);
    ASSERT_NE(red, nullptr);
    const uint32_t revisions = Revisions();
    Drag("Hue##Emitter", 120.0f);
    EXPECT_GT(GetEmitterData(&editor->history, emitter)->hue, 0.0f);
    // The drag goes over many frames and the hue changes along the way, but history gets a single
    // entry, made when the slider is let go. Recording in every frame would fill the undo history
    // with steps in between.
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(std::string(Last().description.c_str()).find("Hue was adjusted."), std::string::npos);
    EXPECT_EQ(library->unsaved_changes, 1u);
}

// A hue typed into the emitter's slider comes back with its colours: undo shows the slider at 0.0
// and the colours it had, redo at 201.8 and the turned colours, and a further hue turns the colours
// the slider started from.
// Types a hue into the emitter's slider as a person does: Ctrl and a click turn it into a text field.
static void type_hue(gui_driver* driver, const char* hue) {
    ASSERT_TRUE(gui_driver_hover(driver, {kRowWindow, "Hue##Emitter"}, 2)) << gui_driver_last_error(driver);
    // A slider opens its text field on Ctrl and a click, not on a double click, so the steps are
    // queued one by one: Ctrl goes down before the button is pressed and comes up after the button
    // is released. Ctrl+A then selects the old number so that the typed hue replaces it.
    gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, GLFW_MOD_CONTROL, true, 1);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 1);
    gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, 0, false, 1);
    gui_driver_queue_key_press(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_queue_text(driver, hue);
    gui_driver_queue_key_press(driver, GLFW_KEY_ENTER);
    gui_driver_run_queued(driver);
    gui_driver_step(driver, 3);
}

TEST_F(PropertyRowCasesTest, UndoAndRedoOfTheEmitterHueGiveBackTheSliderWithTheColours) {
    auto TypeHue = [this](const char* hue) { type_hue(driver, hue); };
    NewEffect("Hue", [&] { // orange: a colour a hue turns
        // Three unequal channels. A grey, with its channels equal, looks the same at every hue,
        // and the test could not tell a turned colour from an untouched one.
        const float orange[3] = {1.0f, 0.5f, 0.125f};
        for (uint32_t c = 0; c < 3; c++)
            vyr__reset_graph(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c), orange[c], kColorGraphPreset, true, 0.0f);
    });
    Show("emitter_hue", emitter);
    const vyr_graph_s* red = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red);
    ASSERT_NE(red, nullptr);
    const float red_before = vyr__graph_node(red, 0)->value;
    TypeHue("201.8");
    EmitterData* data = GetEmitterData(&editor->history, emitter);
    ASSERT_FLOAT_EQ(data->hue, 201.8f);
    // The graph is looked up again after the edit, and after each undo and redo below, so the
    // checks do not lean on a pointer taken before the descriptors were changed.
    red = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red);
    const float red_turned = vyr__graph_node(red, 0)->value;
    // Without a real change in red, the later comparisons with the values before and after would
    // hold even if undo and redo did nothing to the colours.
    ASSERT_NE(red_turned, red_before);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "201.8"));

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "0.0")) << "undone: the slider at 0";
    EXPECT_EQ(vyr__graph_node(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red), 0)->value, red_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "201.8")) << "redone: the slider where it was let go";
    EXPECT_FLOAT_EQ(GetEmitterData(&editor->history, emitter)->hue, 201.8f);
    EXPECT_EQ(vyr__graph_node(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red), 0)->value, red_turned);
    // The colours a further hue turns are those the slider started from: a hue back to 0 gives them back.
    TypeHue("0");
    EXPECT_EQ(vyr__graph_node(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_red), 0)->value, red_before);
}

// The trajectory switch reads the velocity graph as the position along the path; redo brings back
// that reading with the switch, and undo the plain velocity.
TEST_F(PropertyRowCasesTest, TheTrajectorySwitchKeepsItsVelocityPresetThroughUndoAndRedo) {
    NewEffect("Trajectory", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_line;
        emitter->common.property_flags &= ~(VYR_PROPERTY_USE_PATH_AS_TRAJECTORY | VYR_PROPERTY_EDGE_TRAVERSAL);
        emitter->common.property_flags |= VYR_PROPERTY_EDGE_TRAVERSAL;
        // The emitter has to run on the CPU: on the GPU this switch is greyed, the click would be
        // ignored, and the test would fail for a reason that has nothing to do with the preset.
        emitter->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
    });
    Show("use_path_as_trajectory", emitter);
    vyr_graph_s* velocity = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity);
    ASSERT_NE(velocity, nullptr);
    // The starting preset is remembered instead of written as a number, so undo is checked against
    // what this effect really had. The hash taken next to it covers the rest of the effect's
    // state.
    const vyr_graph_preset preset_before = velocity->preset;
    const uint64_t hash_before = HashEffectState(effect);
    Click(kRowWindow, "Path is Trajectory");
    Step(2);
    velocity = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity);
    EXPECT_EQ(velocity->preset, 32u);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL) << "one way along the line at a time";
    const uint64_t hash_after = HashEffectState(effect);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity)->preset, preset_before);
    EXPECT_EQ(HashEffectState(effect), hash_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity)->preset, 32u) << "redo reads the graph as a position again";
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    EXPECT_EQ(HashEffectState(effect), hash_after);
}

// Switching to Path gives an emitter without a path its own; redo gives it back too.
TEST_F(PropertyRowCasesTest, RedoOfASwitchToPathBringsBackThePath) {
    NewEffect("ToPath", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_area;
        emitter->common.path = VYR_NONE;
    });
    Show("emission_type", emitter);
    const uint64_t hash_before = HashEffectState(effect);
    Choose("Emission Type", "Path");
    ASSERT_EQ(vyr__get_shared_emitter_properties(emitter)->emission_type, (uint32_t)vyr_emission_path);
    ASSERT_NE(vyr__get_path(emitter), nullptr);
    const uint64_t hash_after = HashEffectState(effect);
    // Undo brings the effect back to the state in which the emitter had no path of its own, so
    // redo cannot find one already in place. It must restore the path together with the emission
    // type; with the type alone, the emitter would be set to Path and have none.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->emission_type, (uint32_t)vyr_emission_area);
    EXPECT_EQ(HashEffectState(effect), hash_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->emission_type, (uint32_t)vyr_emission_path);
    EXPECT_NE(vyr__get_path(emitter), nullptr) << "the path the switch made";
    EXPECT_EQ(HashEffectState(effect), hash_after);
}

// The static switch of a ribbon, which no table lists: recorded under its key; a morphing ribbon
// without a morph path gets one.
TEST_F(PropertyRowCasesTest, TheStaticRibbonSwitchRecordsItsKeyAndGivesAMorphingRibbonItsSecondPath) {
    NewEffect("Static", [&] {
        vyr__get_shared_emitter_properties(ribbon)->emission_type = vyr_emission_path;
        ribbon->ribbon_flags &= ~VYR_RIBBON_STATIC;
    });
    // A property made by hand, with the key for the revision, the draw function and the target
    // filled in, because there is no table entry that FindPropertyRow could return. It is local to
    // the test, so row must not point at it once the test is over; the last line resets it.
    vyr_property_t toggle = {};
    toggle.key = vyr_str_t<64>("static_ribbon");
    toggle.draw = &RibbonPathStaticToggle;
    toggle.target = PropertyTarget_Ribbon;
    row = &toggle;
    Show("r_path_morph", ribbon); // selects the ribbon; the row is swapped below
    row = &toggle;
    Step(2);
    ASSERT_TRUE(Shows("Static Ribbon"));
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Static Ribbon");
    Step(2);
    EXPECT_TRUE(ribbon->ribbon_flags & VYR_RIBBON_STATIC);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_EQ(LastLines().rfind("static_ribbon=", 0), 0u) << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
    // Morphing without a morph path: the row makes one from the ribbon's path.
    WaitForPreviewStage(&editor->preview);
    // The test writes the flags itself here and does not go through a widget, hence the wait for
    // the preview's stage just before. No click follows either: drawing the row for a morphing
    // ribbon with no second path is enough to create one.
    ribbon->ribbon_flags |= VYR_RIBBON_PATH_MORPH;
    ribbon->common.second_path = VYR_NONE;
    Step(2);
    EXPECT_NE(ribbon->common.second_path, VYR_NONE);
    // The index must lead to a real path in the library; a value other than VYR_NONE alone would
    // not prove that.
    EXPECT_NE(vyr__get_library_path(library, ribbon->common.second_path), nullptr);
    row = nullptr;
}

// What an emitter on the GPU cannot do is greyed, and comes back when it runs on the CPU again.
TEST_F(PropertyRowCasesTest, RowsAGpuEmitterCannotUseAreGreyed) {
    const struct {
        const char* key;
        const char* label;
        uint32_t emission_type;
        uint32_t state;
    } cases[] = {
        {"path_position_dictates_life", "Velocity Overtime##path_point", vyr_emission_path, 0},
        {"use_path_as_trajectory", "Path is Trajectory", vyr_emission_line, 0},
        {"edge_traversal", "Traverse Line", vyr_emission_line, 0},
        {"single_shot_limit", "Single Loop Amount", vyr_emission_area, VYR_STATE_SINGLE},
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        NewEffect(("Gpu" + std::to_string(n++)).c_str(), [&] {
            vyr__get_shared_emitter_properties(emitter)->emission_type = c.emission_type;
            // A decay sets the loop amount to 1, as the decay test shows, so it is kept at zero
            // here. The GPU flag is then what decides whether the Single Loop Amount can be used.
            vyr__get_shared_emitter_properties(emitter)->single_decay_amount = 0;
            emitter->common.state_flags |= c.state;
            emitter->common.property_flags &= ~(VYR_PROPERTY_RUN_ON_GPU | VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
        });
        Show(c.key, emitter);
        ASSERT_TRUE(Shows(c.label));
        EXPECT_FALSE(gui_driver_item_disabled(driver, {kRowWindow, c.label})) << "on the CPU";
        // The flag is set directly and so records no revision. The first check, on the CPU, shows
        // that the control can be used at all, so that the greyed state after this line is due to
        // this flag.
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        Step(2);
        EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, c.label})) << "on the GPU";
        // A click on the greyed control changes nothing and records nothing.
        const uint32_t revisions = Revisions();
        const uint32_t flags = emitter->common.property_flags;
        Click(kRowWindow, c.label);
        Step(2);
        EXPECT_EQ(Revisions(), revisions);
        EXPECT_EQ(emitter->common.property_flags, flags);
        emitter->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
    }
}

// The ribbon popup offers the effect's ribbon emitters only; choosing one pairs it, undone as one revision.
TEST_F(PropertyRowCasesTest, ThePairedRibbonPopupOffersRibbonsAndUndoUnpairs) {
    NewEffect("OnRibbon", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_spawn_on_ribbon;
        vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash = 0;
    });
    Show("paired_ribbon_emitter", emitter);
    const uint64_t hash_before = HashEffectState(effect);
    Click(kRowWindow, (std::string(kIconChooseEmitter) + "##otherribbon").c_str());
    Step(2);
    const std::string ribbon_item = MakeLabel(ribbon->name.c_str(), ribbon->uid, "##emitter_selector");
    const std::string sibling = MakeLabel(other->name.c_str(), other->uid, "##emitter_selector");
    // Found first, and asserted, so that the missing particle emitter means it was filtered out
    // and not that the popup failed to open.
    ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, ribbon_item.c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, sibling.c_str()})) << "a particle emitter is no ribbon";
    const uint32_t revisions = Revisions();
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, ribbon_item.c_str()})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash, ribbon->path_hash);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_EQ(LastLines().rfind("paired_emitter_hash=", 0), 0u) << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash, 0u);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

// The effect's hue is one revision when its slider is let go, carrying the hue; undo takes it back.
TEST_F(PropertyRowCasesTest, TheEffectHueIsOneRevisionCarryingTheHue) {
    NewEffect("Hue");
    Show("effect_hue", emitter);
    // The hue record is fetched with the effect itself, not with an emitter: the same lookup
    // serves both kinds of descriptor. The hue of the effect is thus kept apart from that of its
    // emitters.
    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_NE(data, nullptr);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    Drag("Hue##Effect", 80.0f);
    EXPECT_GT(data->hue, 0.0f);
    ASSERT_EQ(Revisions(), revisions + 1) << "one revision when the slider is let go";
    EXPECT_EQ(Last().hue, data->hue) << "the revision carries the hue";
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->hue, 0.0f);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

// The handle dragged on the shape's thumbnail: the preview's particle rows follow every move (the
// preview uploads them at each frame's end), and the release records the move as one revision that
// undo takes back.
TEST_F(PropertyRowCasesTest, DraggingTheHandleOnTheThumbnailMovesItAndRecordsOnceAtRelease) {
    NewEffect("Handle", [&] {
        // The handle starts away from the centre and with x different from y, so a swapped pair,
        // or a handle that did not move, cannot pass for the expected result.
        vyr__get_gpu_particle_properties(emitter)->image_handle_x = 0.2f;
        vyr__get_gpu_particle_properties(emitter)->image_handle_y = 0.3f;
    });
    Show("image", emitter);
    Run(30);
    gui_driver_item thumbnail = {};
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, "##particle_shape"}, &thumbnail)) << gui_driver_last_error(driver);
    const float side = thumbnail.rect.GetWidth();
    ASSERT_GT(side, 0.0f);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    const vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(emitter);

    // Pressed at the centre and moved a quarter of the side right and down in four steps; nothing is
    // recorded while the button is held.
    const ImVec2 centre = thumbnail.rect.GetCenter();
    gui_driver_queue_mouse_move(driver, centre);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    // Each move goes a sixteenth of the side further, so the pointer passes 0.5625, 0.625 and
    // 0.6875 and stops at 0.5 + 4 * 0.0625 = 0.75.
    for (int i = 1; i <= 4; i++) gui_driver_queue_mouse_move(driver, ImVec2(centre.x + side * 0.0625f * i, centre.y + side * 0.0625f * i));
    queued_gpu = 0;
    gui_driver_run_queued(driver);
    // The handle goes to the pointer's place on the thumbnail and is not shifted by the distance
    // moved; a shift of 0.25 from 0.2 and 0.3 would end at 0.45 and 0.55. The tolerance leaves
    // room for pointer positions that fall on whole pixels.
    EXPECT_NEAR(gpu->image_handle_x, 0.75f, 0.02f);
    EXPECT_NEAR(gpu->image_handle_y, 0.75f, 0.02f);
    EXPECT_EQ(Revisions(), revisions) << "not while dragging";
    EXPECT_NE(queued_gpu & EditGpu_Properties, 0u) << "the particle rows go to the GPU with the moves";
    // The running emitter draws with the descriptor's particle row, which already holds the moved handle.
    vyr_CompleteStageWork(stage);
    // Counts the running emitter states that belong to this descriptor. The loop passes silently
    // if there are none, so the check after it makes sure that the handle was compared at least
    // once.
    uint32_t states = 0;
    for (vyr_particle_emitter_state_s& state : stage->particle_emitter_states) {
        if (state.descriptor != emitter) continue;
        states++;
        const vyr_gpu_particle_properties_s& shown = library->gpu_particle_properties.data[state.common.gpu_particle_properties];
        EXPECT_EQ(shown.image_handle_x, gpu->image_handle_x);
        EXPECT_EQ(shown.image_handle_y, gpu->image_handle_y);
    }
    EXPECT_GT(states, 0u) << "the emitter runs in the preview";

    // The release is queued apart from the moves, so the checks between the two runs see the drag
    // with the button still down, when the value has changed but history has not.
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    Step(2);
    ASSERT_EQ(Revisions(), revisions + 1) << "one revision at release";
    EXPECT_NE(std::string(Last().description.c_str()).find("image handle"), std::string::npos) << Last().description.c_str();
    EXPECT_EQ(LastLines().rfind("image_handle_x=", 0), 0u) << LastLines();
    EXPECT_NE(LastLines().find("image_handle_y="), std::string::npos) << LastLines();
    EXPECT_EQ(library->unsaved_changes, 1u);
    // Two more frames without input: a release that was taken for finished in more than one frame
    // would add a second revision here.
    Step(2);
    EXPECT_EQ(Revisions(), revisions + 1) << "nothing more after the release";
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    gpu = vyr__get_gpu_particle_properties(emitter);
    EXPECT_EQ(gpu->image_handle_x, 0.2f);
    EXPECT_EQ(gpu->image_handle_y, 0.3f);
    EXPECT_EQ(HashEffectState(effect), hash_before);

    // The centre button beside the numeric handle is an edit of its own too.
    Show("image_handle", emitter);
    Click(kRowWindow, (std::string(kIconCenterHandle) + "##centerhandle").c_str());
    Step(2);
    gpu = vyr__get_gpu_particle_properties(emitter);
    EXPECT_EQ(gpu->image_handle_x, 0.5f);
    EXPECT_EQ(gpu->image_handle_y, 0.5f);
    EXPECT_EQ(LastLines().rfind("image_handle_x=", 0), 0u) << LastLines();
    EXPECT_EQ(library->unsaved_changes, 1u);
}

} // namespace
