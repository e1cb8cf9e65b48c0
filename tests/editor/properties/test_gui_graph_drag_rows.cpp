// The rows whose value is a graph, the angle-step rows and the ribbon's fixed-angle normal, each
// through the GUI test driver on a real library with the effect running in the preview stage: a
// drag changes the graph's first node and, when it ends, records one node change as one revision of
// the whole graph; undo gives the nodes back. The rows whose graphs the colour ramp bakes leave the
// ramp to the edit door and its upload to the preview. The graph buttons keep their identity while
// the library tree's row counters change from frame to frame.
#include <math.h>

#include <string>

#include "app/composition.h"
#include "app/pane_table.h"
#include "curves/curves.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "properties/row_widgets.h"
#include "editor/row_test_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::kRowWindow;

// Names the descriptor a table row edits. In the tables below, Effect still selects the emitter
// when the row is shown, and only the reads and checks go to the effect.
enum class Target { Effect, Emitter, Ribbon };

// One graph row drawn alone in the row window, as the Properties panel draws it.
class GraphRowTest : public test_kit::RowTest {
protected:
    // The base class is set up first, then its draw function is replaced. The new one waits for
    // the preview stage, runs before_row and only then draws the row, so a flag that before_row
    // clears can be raised again by the row within the same frame.
    void SetUp() override {
        RowTest::SetUp();
        // The lambda looks before_row up through `this` on each call, so a test may assign the
        // hook after SetUp and the next frame picks it up.
        draw = [this] {
            WaitForPreviewStage(&editor->preview);
            if (before_row) before_row();
            DrawRowWindow(ImVec2(900, 800));
        };
    }
    // The row window at the top left, `size` big, with the row in it.
    void DrawRowWindow(ImVec2 size) {
        // ImGuiCond_Always sets the place again on each frame, so the screen positions a test
        // works with stay valid for as long as the row window is drawn.
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
        ImGui::Begin(kRowWindow);
        // A null row leaves the window open but empty, which the path test relies on. A row
        // without a condition is drawn unconditionally; otherwise its condition decides for the
        // current selection.
        if (row && (!row->condition || row->condition(&editor->selection, effect, second, nullptr))) {
            vyr_editor::PropertyContext context = vyr_editor::PropertyContextOf(editor.get());
            row->draw(row, context, effect, second, nullptr);
            // What the row's edits ask the preview to take to the GPU, before the frame's drain.
            for (const EditEvent& event : editor->edits.events) queued_gpu |= event.gpu;
        }
        ImGui::End();
    }
    // The first node stands for the whole graph in these tests. A missing graph gives NAN, which
    // equals nothing, itself included, so an equality check on the result fails instead of passing
    // by accident.
    float First(vyr_effect_descriptor_s* descriptor, uint32_t type) {
        vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, descriptor, type);
        return graph ? *vyr__link_graph_first_value(graph) : NAN;
    }
    // Builds the label the driver looks a graph button up by: a glyph, a number and "###id". ImGui
    // takes the identity from the "###" part on, so glyph and number can change while the widget
    // stays the same, yet the label text still tells an open button from a closed one.
    std::string Button(const char* id, vyr_effect_descriptor_s* descriptor, bool open = false) {
        return MakeLabel(open ? kIconGraphOpen : kIconGraph, GraphButtonNumber(descriptor), (std::string("###") + id).c_str());
    }
    // Point emission with a stepped distribution: every emission-step row shows.
    static void Stepped(vyr_effect_descriptor_s* d) {
        // The emission type lives in the shared emitter properties and the step settings in the
        // particle emitter properties, so both blocks have to be set. Static, because it works
        // only on the descriptor it is handed.
        vyr__get_shared_emitter_properties(d)->emission_type = vyr_emission_point;
        vyr__get_particle_emitter_properties(d)->emission_steps.distribution = 1;
    }
    // Optional hook, run by the fixture's draw function ahead of the row window in each frame.
    // Tests use it to clear hint flags or to disturb editor state between frames.
    std::function<void()> before_row;
    // Bits are only ever added while drawing; a test that wants the bits of one drag sets this to
    // zero just before it.
    uint32_t queued_gpu = 0; // the EditGpu bits of the events queued while the row was drawn
};

// One line of the table that the first test walks through: which row to show, which widget to
// drag, and which graph on which descriptor must change as a result.
struct GraphRowCase {
    const char* key;
    Target target;
    const char* label;   // the drag
    uint32_t graph_type; // the graph it edits
    float dx;            // how far the drag goes
    // Runs inside the NewEffect callback, before the row is shown. It gets both descriptors so
    // that one signature serves emitter and ribbon cases; null means the effect is used as
    // NewEffect makes it.
    void (*prepare)(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* ribbon) = nullptr;
};

// Used by the factor_life case: the emitter's particles are spawned by another emitter.
static void spawned_by_another(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s*) {
    vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_other_emitter;
}
// Used by the r_overtime_fixed_angle case: shader type 1 is the fixed-angle ribbon.
static void fixed_angle_ribbon(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* ribbon) {
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_shader_type = 1;
}

// Each case gets an effect of its own, so a revision or a node left by one case cannot reach the
// next. The cycle is the same for all: take a baseline, drag, check the single revision, undo to
// the exact baseline, redo.
TEST_F(GraphRowTest, EachGraphRowEditsItsFirstNodeAndUndoGivesTheNodesBack) {
    const GraphRowCase cases[] = {
        {"global_life", Target::Effect, "Global Life##global", vyr_graph_global_life, 60},
        {"global_amount", Target::Effect, "Global Amount##global", vyr_graph_global_amount, 60},
        {"global_intensity", Target::Effect, "Global Intensity##global", vyr_graph_global_intensity, -60},
        {"effect_transform_roll", Target::Effect, "Effect Angle Roll##effect", vyr_graph_transform_roll, 60},
        {"effect_transform_translate_x", Target::Effect, "Translate X##effect", vyr_graph_transform_translate_x, 60},
        {"base_lifetime", Target::Emitter, "Base Life##base", vyr_graph_base_life, 60},
        {"variation_life", Target::Emitter, "Life Variation##variation", vyr_graph_variation_life, 60},
        {"base_amount", Target::Emitter, "Base Spawn Rate##base", vyr_graph_base_amount, 60},
        {"factor_life", Target::Emitter, "Life Factor##factor", vyr_graph_factor_life, 60, spawned_by_another},
        {"overtime_intensity", Target::Emitter, "Intensity Overtime##overtime", vyr_graph_overtime_intensity, -60},
        {"overtime_blendfactor", Target::Emitter, "Blendfactor Overtime##overtime", vyr_graph_overtime_blendfactor, 60},
        {"overtime_heat_response", Target::Emitter, "Heat Response##overtime", vyr_graph_overtime_heat_response, 60},
        {"base_weight", Target::Emitter, "Base Weight##base", vyr_graph_base_weight, 60},
        {"overtime_velocity", Target::Emitter, "Acceleration##overtime", vyr_graph_overtime_velocity, 60},
        {"property_emission_range", Target::Emitter, "Emission Range##base", vyr_graph_property_emission_range, 60},
        {"emitter_transform_yaw", Target::Emitter, "Emitter Angle Yaw##emitter", vyr_graph_transform_yaw, 60},
        {"r_base_ribbon_width", Target::Ribbon, "Base Width##base", vyr_graph_base_width, 60},
        {"r_overtime_clip_size", Target::Ribbon, "Clip Size Overtime##overlength", vyr_graph_overtime_clip_size, -60},
        {"r_overtime_fixed_angle", Target::Ribbon, "Fixed Angle##overtime", vyr_graph_overlength_fixed_angle, 60, fixed_angle_ribbon},
    };
    uint32_t n = 0;
    for (const GraphRowCase& c : cases) {
        SCOPED_TRACE(c.key);
        char name[16];
        // The names run G0, G1, G2 and so on. The longest possible one is G plus ten digits and
        // the terminator, 12 bytes, which fits the buffer of 16.
        snprintf(name, sizeof name, "G%u", n++);
        NewEffect(name, [&] {
            if (c.prepare) c.prepare(emitter, ribbon);
        });
        // Two descriptors are needed because the selected one is not necessarily the edited one:
        // for an Effect case the emitter is selected while the graph belongs to the effect.
        vyr_effect_descriptor_s* selected = c.target == Target::Ribbon ? ribbon : emitter;
        vyr_effect_descriptor_s* edited = c.target == Target::Effect ? effect : selected;
        Show(c.key, selected);
        ASSERT_TRUE(Shows(c.label)) << c.label;
        Run(10);
        // The value, hash and revision count are read after the row has been shown and run for a
        // while, so that only what the drag itself does is measured against them.
        const float before = First(edited, c.graph_type);
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        Drag(c.label, c.dx);
        EXPECT_NE(First(edited, c.graph_type), before) << "the first node moved";
        // An assertion rather than an expectation: the checks on Last() that follow only mean
        // something if the newest revision is the one this drag made. A drag that recorded one
        // revision for each mouse move would fail here.
        ASSERT_EQ(Revisions(), revisions + 1);
        EXPECT_EQ(Last().kind, (uint32_t)vyr_change_graph_nodes);
        EXPECT_EQ(Last().graph_type, c.graph_type);
        EXPECT_EQ(Last().descriptor, edited);
        const std::string description = Last().description.c_str();
        // The description must open with the edited descriptor: name N with kind word K gives "N
        // (K): ". For an Effect case that is the effect, not the selected emitter.
        const std::string prefix = std::string(edited->name.c_str()) + " (" + DescriptorKindWord(edited) + "): ";
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with the prefix".
        EXPECT_EQ(description.rfind(prefix, 0), 0u) << description;
        // The expected count is 1 in each pass and not a total over the cases, so it has to start
        // from zero for each new effect.
        EXPECT_EQ(library->unsaved_changes, 1u);
        // Undo must restore the nodes themselves: the first value is compared for exact equality,
        // and the hash covers effect state beyond that one node. Redo then has to move the node
        // away from the baseline again.
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(First(edited, c.graph_type), before) << "undo gives the node back";
        EXPECT_EQ(HashEffectState(effect), hash_before);
        ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
        EXPECT_NE(First(edited, c.graph_type), before) << "redo moves it again";
    }
}

// A drag of a graph the colour ramp bakes: the door plots the emitter's own ramp row again (the row
// it shared becomes its own) and points the particles' GPU row at it; the upload of the ramps and the
// particle properties (and a ribbon's graph lookups) goes to the preview with the edit's event.
TEST_F(GraphRowTest, ARampGraphDragLeavesTheRampToTheDoorAndItsUploadToThePreview) {
    const struct {
        const char* key;
        Target target;
        const char* label;
    } cases[] = {
        {"overtime_blendfactor", Target::Emitter, "Blendfactor Overtime##overtime"},
        {"overtime_heat_response", Target::Emitter, "Heat Response##overtime"},
        {"r_overtime_blendfactor", Target::Ribbon, "Blendfactor Overtime##overtime"},
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        char name[16];
        // The prefix R keeps these names apart from the G names of the test above.
        snprintf(name, sizeof name, "R%u", n++);
        NewEffect(name);
        vyr_effect_descriptor_s* edited = c.target == Target::Ribbon ? ribbon : emitter;
        Show(c.key, edited);
        ASSERT_TRUE(Shows(c.label)) << c.label;
        Run(10);
        // The list is looked up once, before the drag, and read again through the same pointer
        // afterwards, so the location checked below is the one the edit left behind.
        const vyr_graph_list_s* list = vyr_GetLibraryGraphList(library, edited->common.graph_list);
        ASSERT_NE(list, nullptr);
        // Drawing frames before this point may already have added bits; clearing them leaves only
        // those queued from the drag on.
        queued_gpu = 0;
        Drag(c.label, 60.0f);
        EXPECT_NE(list->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u) << "the list's ramp row is plotted again, as its own";
        // An emitter case needs two bits, ramps and properties. The ribbon case needs a third for
        // its graph lookups.
        const uint32_t uploads = EditGpu_ColorRamps | EditGpu_Properties | (c.target == Target::Ribbon ? EditGpu_GraphLookups : 0u);
        // Masking first allows additional bits in queued_gpu, while a single missing upload makes
        // the comparison fail.
        EXPECT_EQ(queued_gpu & uploads, uploads);
        // Only particles have this GPU properties row. It holds the ramp location in packed form,
        // so the list's location is packed the same way before the two are compared.
        if (c.target == Target::Emitter) {
            const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(edited);
            ASSERT_NE(gpu, nullptr);
            EXPECT_EQ(gpu->color_ramp_location, vyr_PackColorRampLocation(list->color_ramp_location)) << "the particles read the new row";
        }
    }
}

// Pressing and releasing a drag field starts and ends an edit without moving the value, and the
// end of an edit alone must not produce a revision.
TEST_F(GraphRowTest, AClickWithoutAChangeRecordsNothing) {
    NewEffect("Still");
    Show("base_lifetime", emitter);
    const uint32_t revisions = Revisions();
    Click(kRowWindow, "Base Life##base");
    // The extra frames give a change recorded late, after the release, time to show up in the
    // count.
    Step(3);
    EXPECT_EQ(Revisions(), revisions);
}

TEST_F(GraphRowTest, TheGraphButtonKeepsItsIdentityWhileTheTreeCountersChange) {
    NewEffect("Ids");
    // The library tree counts the rows it draws: the counts differ from frame to frame.
    uint32_t frame = 0;
    // Both counters take a new value in each frame: 7 and 3 in the first, 14 and 6 in the second.
    // An identity derived from either of them would therefore change at once.
    before_row = [&] {
        frame++;
        editor->library_pane.row_counters[0] = frame * 7;
        editor->library_pane.row_counters[1] = frame * 3;
    };
    Show("base_lifetime", emitter);
    const std::string button = Button("baselife", emitter);
    ASSERT_TRUE(Shows(button.c_str())) << button;
    gui_driver_item first = {};
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, button.c_str()}, &first));
    Step(3);
    gui_driver_item later = {};
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, button.c_str()}, &later));
    // Three more steps with new counter values lie between the two lookups, so equal ids show that
    // the counters play no part in the button's identity.
    EXPECT_EQ(first.id, later.id) << "the same widget in every frame";
    // A press held over several frames still opens the graph.
    gui_driver_queue_mouse_move(driver, first.hit_rect.GetCenter());
    // ImGui reports a click only when the item pressed is still the active one at the release. If
    // the id changed during the held frames, the click would be lost and no graph would open.
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 3);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    Step(2);
    ASSERT_NE(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->curves.current_graph->graph_type, (uint32_t)vyr_graph_base_life);
    // Graph type and descriptor are checked together, since other descriptors have a base life
    // graph too.
    EXPECT_EQ(editor->curves.current_graph->descriptor, emitter);
    // The open graph's button shows the open glyph and keeps its identity.
    const std::string open = Button("baselife", emitter, true);
    gui_driver_item shown = {};
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, open.c_str()}, &shown)) << "the open glyph";
    EXPECT_EQ(shown.id, first.id);
    // The current graph refers to the emitter's descriptor, so the test closes it before it ends.
    UnSetCurrentGraph(&editor->curves);
}

// Two emitters have a roll graph of the same type. The open glyph must therefore depend on
// descriptor and type together, not on the type alone.
TEST_F(GraphRowTest, ATransformButtonIsOpenOnlyForItsOwnDescriptor) {
    NewEffect("Transform");
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, other, vyr_graph_transform_roll, 0, false));
    Show("emitter_transform_roll", emitter);
    // Button defaults to the closed glyph, so finding this label means the emitter's button is
    // drawn as closed while the graph of `other` is current.
    EXPECT_TRUE(Shows(Button("emitterroll", emitter).c_str())) << "another emitter's roll graph is open";
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_transform_roll, 0, false));
    // Labels are looked up among drawn widgets, so the row has to be drawn again before the new
    // glyph can be found.
    Step(2);
    EXPECT_TRUE(Shows(Button("emitterroll", emitter, true).c_str()));
    UnSetCurrentGraph(&editor->curves);
}

TEST_F(GraphRowTest, ThePadlockSwitchesBetweenOneSizeAndWidthAndHeight) {
    // The flag is cleared first so that the row starts unlocked, with width and height as separate
    // fields, whatever NewEffect sets by default.
    NewEffect("Size", [&] { emitter->common.property_flags &= ~VYR_PROPERTY_BASE_UNIFORM_SIZE; });
    Show("base_size", emitter);
    ASSERT_TRUE(Shows("Base Width##base"));
    ASSERT_TRUE(Shows("Base Height##base"));
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // With "##" ImGui hides the suffix but hashes the whole label, unlike "###". The padlock is
    // therefore looked up by the glyph of its present, unlocked state.
    Click(kRowWindow, (std::string(kIconUniformUnlocked) + "##base").c_str());
    Step(2);
    EXPECT_TRUE(emitter->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE);
    EXPECT_TRUE(Shows("Base Size##base"));
    EXPECT_FALSE(Shows("Base Height##base"));
    ASSERT_EQ(Revisions(), revisions + 1);
    // The whole text is compared, so the click may record this one key and nothing else: the
    // switch changes a flag and leaves no graph change in the revision.
    EXPECT_EQ(LastLines(), "base_uniform_size=1\n");
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(GraphRowTest, SpinRowsShowThreeAxesOnlyForParticlesThatTurnIn3D) {
    // Flags 0 gives particles that turn in the plane and a single spin field; flags 1, set on the
    // second effect, gives roll, pitch and yaw. The second effect replaces the first, so the row
    // has to be shown again.
    NewEffect("Flat", [&] { vyr__get_gpu_particle_properties(emitter)->flags = 0; });
    Show("variation_spin", emitter);
    EXPECT_TRUE(Shows("Spin Variation##variation"));
    EXPECT_FALSE(Shows("Pitch Spin Variation##variation"));
    NewEffect("Free", [&] { vyr__get_gpu_particle_properties(emitter)->flags = 1; });
    Show("variation_spin", emitter);
    EXPECT_TRUE(Shows("Roll Spin Variation##variation"));
    EXPECT_TRUE(Shows("Pitch Spin Variation##variation"));
    EXPECT_TRUE(Shows("Yaw Spin Variation##variation"));
    // The overtime row follows the same flag, checked on the same emitter without preparing it
    // again.
    Show("overtime_spin", emitter);
    EXPECT_TRUE(Shows("Roll Spin Overtime##overtime"));
    EXPECT_TRUE(Shows("Yaw Spin Overtime##overtime"));
}

// The arc limit depends on the emission type. The 300 pixel drag adds 30 degrees, so 170 becomes
// 200: the ellipse is cut off at 180, while the cylinder keeps the full 200.
TEST_F(GraphRowTest, AnEllipseArcStopsAtHalfATurn) {
    // From 170 degrees, a drag of 30 degrees more.
    const struct {
        uint32_t type;
        float degrees;
    } cases[] = {{vyr_emission_ellipse, 180.0f}, {vyr_emission_cylinder, 200.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        NewEffect(c.type == vyr_emission_ellipse ? "Ellipse" : "Cylinder", [&] {
            vyr__get_shared_emitter_properties(emitter)->emission_type = c.type;
            // The graph stores radians, so 170 degrees goes in as about 2.967. The value is
            // written straight into the first node while the effect is being made, before the row
            // is shown.
            vyr_graph_s* arc = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_property_arc_size);
            *vyr__link_graph_first_value(arc) = 170.0f * (float)M_PI / 180.0f;
        });
        Show("property_arc_size", emitter);
        Drag("Arc Size##property", 300.0f);
        // The value is turned back into degrees for the comparison, with a small tolerance for the
        // rounding of both conversions.
        EXPECT_NEAR(First(emitter, vyr_graph_property_arc_size) * 180.0f / (float)M_PI, c.degrees, 0.01f);
    }
}

TEST_F(GraphRowTest, ASingleSpawnEmitterShowsItsAmountBesideAGreyedButton) {
    // With this state flag the spawn rate graph gives way to a plain number, spawn_amount. The
    // graph button is still drawn beside it but cannot be pressed.
    NewEffect("Once", [&] { emitter->common.state_flags |= VYR_STATE_SINGLE; });
    Show("base_amount", emitter);
    EXPECT_FALSE(Shows("Base Spawn Rate##base"));
    ASSERT_TRUE(Shows("Single Spawn Amount##base"));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, Button("singleamount", emitter).c_str()}));
    // The amount comes from the shared emitter properties and not from a graph node, so the edit
    // is recorded as a property line instead of a graph change.
    const uint32_t amount = vyr__get_shared_emitter_properties(emitter)->spawn_amount;
    Drag("Single Spawn Amount##base", 60.0f);
    EXPECT_GT(vyr__get_shared_emitter_properties(emitter)->spawn_amount, amount);
    // Only the key is compared, because the value after it depends on how far the drag takes the
    // amount.
    EXPECT_EQ(LastLines().rfind("spawn_amount=", 0), 0u) << LastLines();
}

TEST_F(GraphRowTest, HoveringADirectionOrAreaLineAsksForItsPreviewWidget) {
    NewEffect("Hover", [&] { vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_area; });
    // Both hints are cleared before each row is drawn, so a hint that is set after the hover was
    // asked for by the row in the latest frame and is not left over from an earlier one.
    before_row = [&] {
        editor->gizmos.hints.show_emission_direction_widget = false;
        editor->gizmos.hints.show_emitter_area_widget = false;
    };
    Show("property_emission_pitch", emitter);
    ASSERT_TRUE(gui_driver_hover(driver, {kRowWindow, "Emission Pitch##base"}, 2));
    EXPECT_TRUE(editor->gizmos.hints.show_emission_direction_widget);
    // Checking the other hint as well shows that the row asks for its own widget only. The second
    // half of the test swaps the two roles.
    EXPECT_FALSE(editor->gizmos.hints.show_emitter_area_widget);
    Show("property_emitter_width", emitter);
    ASSERT_TRUE(gui_driver_hover(driver, {kRowWindow, "Emitter Width##base"}, 2));
    EXPECT_TRUE(editor->gizmos.hints.show_emitter_area_widget);
    EXPECT_FALSE(editor->gizmos.hints.show_emission_direction_widget);
}

// A graph opened from a "Path Settings" row is bound to the emitter's path: an edit in the Graphs
// window rebuilds the path. Opened any other way, the graph leaves the path alone.
TEST_F(GraphRowTest, AGraphOpenedFromAPathRowRebuildsThePathWhenItIsEdited) {
    NewEffect("PathGraph", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        vyr_emitter_path_s* path = vyr__get_path(emitter);
        path->path_extrusion_type = 1; // linear: the extrusion amount row shows
        path->points.clear();
        // Five points along x, all at height 0. Index 0 is the first and index 4 the last, the two
        // the final checks compare.
        for (float x : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) path->points.push_back({x, 0.0f, 0.0f});
        vyr__build_path_nodes(path);
    });
    // Replaces the fixture's draw function for this test, so before_row is not called here. The
    // row window ends at y 200 and the Graphs window covers 220 to 820, so neither hides the other
    // from the mouse.
    draw = [this] {
        WaitForPreviewStage(&editor->preview);
        DrawRowWindow(ImVec2(900, 200));
        ImGui::SetNextWindowPos(ImVec2(0, 220), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(900, 600), ImGuiCond_Always);
        DrawPane(editor.get(), Pane_Graphs);
    };
    Show("path_extrusion_amount", emitter);
    ASSERT_TRUE(Shows("Path Extrusion Amount##base"));
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    // The control points move up by 1 without a rebuild: the built nodes lag behind.
    auto make_stale = [&] {
        // The first call puts the points at height 1 and the second at 2, while the nodes keep the
        // height of their last build. The difference makes a rebuild visible. An ASSERT inside a
        // lambda leaves only the lambda, not the test.
        for (vyr_vec3_t& p : path->points) p.y += 1.0f;
        ASSERT_NE(path->nodes.y[0], path->points.data[0].y);
    };
    // Drags the graph's first node up in the plot; one revision.
    auto drag_first_node = [&] {
        vyr_graph_s* g = ShownGraph(&editor->curves, library);
        ASSERT_NE(g, nullptr);
        const vyr_attribute_node_s* first = vyr__graph_node(g, 0);
        const float before = first->value;
        // The node's frame and value are turned into screen coordinates through the current plot,
        // which works only once the Graphs window has drawn the graph; hence the Step calls before
        // this lambda is used.
        const ImVec2 from = GraphPlotToScreen(&editor->curves, first->frame, first->value);
        const uint32_t revisions = Revisions();
        gui_driver_queue_mouse_move(driver, from);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        // Ten moves of 4 pixels each end 40 pixels above the start. Screen y grows downwards, so
        // subtracting moves the node up.
        for (int i = 1; i <= 10; ++i) gui_driver_queue_mouse_move(driver, ImVec2(from.x, from.y - 4.0f * (float)i));
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        // Parks the mouse at 890, below both windows, so that the frames after the release do not
        // hover or touch anything in them.
        gui_driver_queue_mouse_move(driver, ImVec2(890.0f, 890.0f));
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        EXPECT_NE(vyr__graph_node(g, 0)->value, before) << "the node moved";
        EXPECT_EQ(Revisions(), revisions + 1);
    };

    // Opened by the Graphs window's own means, with no path row drawn, the path stays as it was.
    const vyr_property_t* path_row = row;
    // With no row, the row window stays empty and cannot bind the graph to the path.
    // SetCurrentGraph is then the only thing that opens it.
    row = nullptr;
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_property_extrusion, 0, false));
    Step(3);
    make_stale();
    const float stale_y = path->nodes.y[0];
    drag_first_node();
    // Exact equality is meant: the node must be the untouched old value, one below the moved
    // control point, even though the graph edit itself was recorded.
    EXPECT_EQ(path->nodes.y[0], stale_y);

    // Opened from the row, the graph is bound to the path and the edit rebuilds it.
    row = const_cast<vyr_property_t*>(path_row);
    // The graph has to be closed first, because the click below looks for the button with its
    // closed glyph. The steps draw the row again with that glyph.
    UnSetCurrentGraph(&editor->curves);
    Step(2);
    Click(kRowWindow, Button("extrusion", emitter).c_str());
    Step(3);
    ASSERT_NE(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->curves.current_graph->graph_type, (uint32_t)vyr_graph_property_extrusion);
    // This binding is what separates the two halves of the test: same graph and same edit, but now
    // the graph knows the path it belongs to.
    EXPECT_EQ(editor->curves.current_graph->emitter_path, path);
    make_stale();
    drag_first_node();
    EXPECT_FLOAT_EQ(path->nodes.y[0], path->points.data[0].y) << "the path follows the graph edit";
    EXPECT_FLOAT_EQ(path->nodes.y[4], path->points.data[4].y);

    // Another graph opened later is not bound to it.
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_base_life, 0, false));
    EXPECT_EQ(editor->curves.current_graph->emitter_path, nullptr);
    UnSetCurrentGraph(&editor->curves);
}

//-------------------------------------------------------------------------------------------------
// Angle steps
//-------------------------------------------------------------------------------------------------

TEST_F(GraphRowTest, ChoosingADistributionStoresItAndRecordsItsName) {
    NewEffect("Steps", [&] { vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_point; });
    Show("emission_distribution", emitter);
    const uint64_t hash_before = HashEffectState(effect);
    // The combo entry is chosen by its text and stored as a number: "Ping Pong" is 2, and
    // "Shuffled" further down is 3. The recorded line carries the number, the description the
    // name.
    Choose("Emission Distribution", "Ping Pong");
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(emitter);
    EXPECT_EQ(particle->emission_steps.distribution, 2u);
    EXPECT_EQ(LastLines(), "emission_distribution=2\n");
    EXPECT_NE(std::string(Last().description.c_str()).find("Ping Pong"), std::string::npos) << Last().description.c_str();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
    // The ribbon's path rotation records under the path key.
    NewEffect("RibbonSteps", [&] { vyr__get_shared_emitter_properties(ribbon)->emission_type = vyr_emission_path; });
    Show("r_path_rotation_distribution", ribbon);
    Choose("Rotation Distribution", "Shuffled");
    // The row's own key begins with "r_", but the recorded key does not.
    EXPECT_EQ(LastLines(), "path_rotation_distribution=3\n");
}

TEST_F(GraphRowTest, TheLayoutComboSetsItsBitsAndKeepsTheRestart) {
    NewEffect("Layout", [&] {
        Stepped(emitter);
        // Bit 0x1 is the restart and the bits above it hold the layout. The flags go from 0x5 to
        // 0x3 for Ring, to 0x1 for Fan, which has neither layout bit, and to 0 when the restart is
        // clicked off.
        vyr__get_particle_emitter_properties(emitter)->emission_steps.flags = 0x1 | 0x4;
    });
    Show("emission_steps", emitter);
    Choose("Emission Layout", "Ring");
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->emission_steps.flags, 0x1u | 0x2u);
    EXPECT_EQ(LastLines().rfind("emission_layout=", 0), 0u) << LastLines();
    Choose("Emission Layout", "Fan");
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->emission_steps.flags, 0x1u);
    // The restart checkbox toggles bit 0x1 of the emission steps only.
    const uint32_t roll = vyr__get_particle_emitter_properties(emitter)->roll_steps.flags;
    Click(kRowWindow, "Restart Emission Divisions Each Spawn");
    Step(2);
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->emission_steps.flags, 0u);
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->roll_steps.flags, roll);
}

TEST_F(GraphRowTest, DivisionsStopAtAThousandAndHoveringEmissionStepsShowsThem) {
    NewEffect("Many", [&] {
        Stepped(emitter);
        vyr__get_particle_emitter_properties(emitter)->roll_steps.distribution = 1;
        // Starting at 990 leaves room for 10 more, so a 300 pixel drag runs into the limit and
        // must stop at exactly 1000.
        vyr__get_particle_emitter_properties(emitter)->emission_steps.divisions = 990;
    });
    // Cleared ahead of each row, so the flag reflects only what the row hovered in the latest
    // frame asked for.
    before_row = [&] { editor->gizmos.show_emission_steps = false; };
    Show("emission_steps", emitter);
    Drag("Emission Divisions", 300.0f);
    EXPECT_EQ(vyr__get_particle_emitter_properties(emitter)->emission_steps.divisions, 1000u);
    EXPECT_EQ(LastLines().rfind("emission_divisions=", 0), 0u) << LastLines();
    ASSERT_TRUE(gui_driver_hover(driver, {kRowWindow, "Emission Jitter"}, 2));
    EXPECT_TRUE(editor->gizmos.show_emission_steps);
    Show("roll_steps", emitter);
    ASSERT_TRUE(gui_driver_hover(driver, {kRowWindow, "Angle Jitter"}, 2));
    // The roll steps row has a jitter field of the same kind, but hovering it must not bring up
    // the emission steps.
    EXPECT_FALSE(editor->gizmos.show_emission_steps);
}

//-------------------------------------------------------------------------------------------------
// The ribbon's fixed-angle normal
//-------------------------------------------------------------------------------------------------

TEST(FixedAngleNormal, TheOtherComponentsKeepTheVectorAtUnitLength) {
    // The component at `index` is kept, limited to -1..1, and the other two are scaled to fill up
    // the unit length. With x at 0.6 the rest must have length sqrt(1 - 0.36) = 0.8. If both
    // others are zero they share it equally: x 0.5 leaves 0.75, and sqrt(0.75 / 2) gives 0.6123724
    // each. A kept 3 becomes 1 and leaves nothing for the others; a scaled component keeps its
    // sign.
    const struct {
        vyr_vec3_t in;
        int index;
        vyr_vec3_t out;
    } cases[] = {
        {{0.6f, 1.0f, 0.0f}, 0, {0.6f, 0.8f, 0.0f}},
        {{0.5f, 0.0f, 1.0f}, 0, {0.5f, 0.0f, 0.8660254f}},
        {{0.5f, 0.0f, 0.0f}, 0, {0.5f, 0.6123724f, 0.6123724f}},
        {{0.0f, 3.0f, 0.0f}, 1, {0.0f, 1.0f, 0.0f}},
        {{0.4f, 0.4f, -3.0f}, 2, {0.0f, 0.0f, -1.0f}},
        {{0.3f, 0.2f, 1.0f}, 2, {0.0f, 0.0f, 1.0f}},
        {{0.3f, -1.0f, 0.2f}, 1, {0.0f, -1.0f, 0.0f}},
        {{-0.6f, 0.0f, -2.0f}, 0, {-0.6f, 0.0f, -0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.z << " index " << c.index);
        const vyr_vec3_t v = NormalizeOtherComponents(c.in, c.index);
        EXPECT_NEAR(v.x, c.out.x, 1e-5f);
        EXPECT_NEAR(v.y, c.out.y, 1e-5f);
        EXPECT_NEAR(v.z, c.out.z, 1e-5f);
        // Checked on the result itself, apart from the expected values, since unit length is the
        // rule that must hold in each case.
        EXPECT_NEAR(sqrtf(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-5f);
    }
}

TEST_F(GraphRowTest, DraggingTheNormalRecordsOneBatchOfThreeKeysWhenItEnds) {
    NewEffect("Normal", [&] {
        vyr_ribbon_emitter_properties_s* p = vyr__get_ribbon_emitter_properties(ribbon);
        // Starts on the y axis at unit length. Raising x then shortens y, for example x 0.6 with y
        // 0.8, while z stays exactly 0 because scaling a zero leaves it zero.
        p->ribbon_fixed_angle_normal_x = 0.0f, p->ribbon_fixed_angle_normal_y = 1.0f, p->ribbon_fixed_angle_normal_z = 0.0f;
        p->ribbon_shader_type = 1; // fixed angle
    });
    Show("r_overtime_fixed_angle_normal", ribbon);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // The x field: the leftmost of the three fields, the only widgets below the title bar.
    int count = 0;
    const gui_driver_item* items = gui_driver_items(driver, &count);
    const gui_driver_item* x_item = nullptr;
    for (int i = 0; i < count; i++) {
        if (strcmp(items[i].window_name, kRowWindow) != 0 || items[i].rect.GetWidth() <= 0.0f) continue;
        // The title bar is one frame height tall, so anything starting above that, plus a small
        // margin, belongs to it and not to the row.
        if (items[i].rect.Min.y < ImGui::GetFrameHeight() + 2.0f) continue;
        if (!x_item || items[i].rect.Min.x < x_item->rect.Min.x) x_item = &items[i];
    }
    ASSERT_NE(x_item, nullptr);
    // The field was found by its position, so it is addressed by id, with no label.
    ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, x_item->id}, ImVec2(60.0f, 0.0f), 8)) << gui_driver_last_error(driver);
    Step(2);
    const vyr_ribbon_emitter_properties_s* p = vyr__get_ribbon_emitter_properties(ribbon);
    const float x = p->ribbon_fixed_angle_normal_x, y = p->ribbon_fixed_angle_normal_y, z = p->ribbon_fixed_angle_normal_z;
    EXPECT_GT(x, 0.0f);
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
    EXPECT_EQ(z, 0.0f);
    // Each step of the drag changes more than one component, yet all of it must end up in a single
    // revision.
    ASSERT_EQ(Revisions(), revisions + 1) << "one revision for the whole drag";
    const std::string lines = LastLines();
    // The x key must open the text, followed by y and then z, so the three keys are recorded in a
    // fixed order.
    EXPECT_EQ(lines.find("ribbon_fixed_angle_normal_x="), 0u) << lines;
    EXPECT_LT(lines.find("ribbon_fixed_angle_normal_x="), lines.find("ribbon_fixed_angle_normal_y=")) << lines;
    EXPECT_LT(lines.find("ribbon_fixed_angle_normal_y="), lines.find("ribbon_fixed_angle_normal_z=")) << lines;
    EXPECT_NE(std::string(Last().description.c_str()).find("fixed angle normal"), std::string::npos) << Last().description.c_str();
    // One undo has to bring back the whole vector. Restoring the dragged component alone would
    // leave y shortened and the hash different.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

} // namespace
