// The scalar, checkbox, emission, spawn, layer, drag and draw-order rows of the Properties panel,
// each edited through the GUI test driver on a real library with its effect running in the preview
// stage: after the click or drag, the descriptor holds the new value, one revision records the key
// with a description naming the descriptor, the stage restarted exactly when the key's change tier
// asks for it (else the running emitter follows the new settings), and undo gives back the state.
#include <GLFW/glfw3.h>

#include <functional>
#include <string>

#include "properties/row_widgets.h"
#include "editor/row_test_fixture.h"
#include "support/editor/shape_records.h"

namespace {

using namespace vyr_editor;
using test_kit::kRowWindow;

// Each kind picks a branch in the first test's loop. Click presses the widget and steps two
// frames, Choose picks a combo item, Drag pulls a widget 60 pixels to the right, and DragPart does
// the same to one component, found by an id path instead of a plain label.
enum class Edit { Click, Drag, Choose, DragPart };
// Decides two things: which descriptor is selected to bring up the row, and which one holds the
// value. They differ for Effect, whose rows are shown with the emitter selected while the value is
// read from the effect.
enum class Target { Effect, Emitter, Ribbon };

// The table fills this by position, so a new field belongs at the end with a default; placed
// earlier it would shift the values of the cases after it. Most cases leave out the last two
// fields.
struct RowCase {
    // Handed to Show to bring up the row, and used as the trace name on failure. It need not be
    // unique: the animation options row has five cases, one for each of its widgets.
    const char* key;       // the row
    Target target;
    Edit edit;
    const char* label;     // the widget to click or drag
    // Often differs from the row's key: the icosphere divisions row records grid_rows, and the
    // ribbon overlength checkbox records spawn_on_grid. Value reads the descriptor by this name,
    // and the revision's text must begin with it.
    const char* recorded;  // the key the revision records
    // Checked in both directions: a restart that is not listed here fails the case just as a
    // missing one does.
    bool restarts;         // the stage begins the effect again
    // Puts the new effect into the state the row needs. The second argument is the ribbon for
    // ribbon cases and the emitter for all others, so an effect case receives its emitter there
    // and reaches the effect through the first argument.
    std::function<void(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* edited)> prepare;
    const char* item = nullptr; // the combo item chosen
    int part = 0;               // DragPart: the component of a multi-float drag
};

// For rows that need no change to what NewEffect makes; it keeps the prepare field callable, as
// the loop calls it without testing it.
static void nothing(vyr_effect_descriptor_s*, vyr_effect_descriptor_s*) {}
static void single(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { d->common.state_flags |= VYR_STATE_SINGLE; }
// Used by the decay time and decay shape cases, which start from a decay amount of 5 on top of the
// single flag. The decay amount case itself needs only the flag.
static void single_decay(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    d->common.state_flags |= VYR_STATE_SINGLE;
    vyr__get_shared_emitter_properties(d)->single_decay_amount = 5;
}
// Builds a prepare function for an emission type. The arguments are captured by value because the
// function runs long after this call has returned. State flags are only added, so the default 0
// leaves them as they were; the Reverse Spawn Direction case passes the grid flag to begin with
// the grid on.
static std::function<void(vyr_effect_descriptor_s*, vyr_effect_descriptor_s*)> of_type(uint32_t type, uint32_t state = 0) {
    return [type, state](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
        vyr__get_shared_emitter_properties(d)->emission_type = type;
        d->common.state_flags |= state;
    };
}
// Replaces the whole flags field instead of adding to it. The option comes first, so this does not
// fit the prepare signature and the vector alignment case wraps it in a lambda that passes 3.
static void with_billboard(uint32_t option, vyr_effect_descriptor_s* d) { vyr__get_gpu_particle_properties(d)->flags = option; }
// Fixes the starting values that the path cases move away from: extrusion type 0, which the Linear
// Extrusion click must change, and a rotation range of 1.0, which the drag must change.
static void path_emitter(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    vyr__get_shared_emitter_properties(d)->emission_type = vyr_emission_path;
    vyr__get_path(d)->path_extrusion_type = 0;
    vyr__get_path(d)->path_rotation_range = 1.0f;
}
static void line_emitter(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    vyr__get_shared_emitter_properties(d)->emission_type = vyr_emission_line;
}
// Turns automatic centring off for the cases that drag the offset by hand. The Center Emitter
// click is tested without this, from the state NewEffect gives.
static void offset_free(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { d->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER; }
static void spawn_on_ribbon(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    vyr__get_shared_emitter_properties(d)->emission_type = vyr_emission_spawn_on_ribbon;
    // The checkbox on this row records spawn_on_grid, so the flag is cleared to let the click turn
    // it on from a known state.
    d->common.state_flags &= ~VYR_STATE_SPAWN_ON_GRID;
}
// A ribbon on a path that has its morph path already, morphing off.
static void ribbon_on_path(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    vyr__get_shared_emitter_properties(d)->emission_type = vyr_emission_path;
    d->ribbon_flags &= ~VYR_RIBBON_PATH_MORPH;
    // An index already set is kept, so a second morph path is not made over the first. Since this
    // runs while the effect is being built, the path is part of the state hashed before the click,
    // and undoing the click must leave it in place.
    if (d->common.second_path == VYR_NONE) d->common.second_path = CreateRibbonMorphPath(d);
}
// An eight-frame shape, not animated yet, showing from frame 2.
static void animated_shape(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    // Static because the descriptor keeps its address after this function returns. It is made
    // once, on the first call, and the same record then serves each case that uses this
    // preparation.
    static vyr_image_data_s sheet = test_kit::ShapeRecord(vyr_image_format_rgba_png, 32, 32, 8);
    d->common.image = &sheet;
    // Frames count from zero, so the last of eight is 7.
    d->common.image_end_frame = 7.0f;
    // With all four flags off, each checkbox case starts unticked and its click has to set the
    // flag.
    d->common.state_flags &= ~(VYR_STATE_IMAGE_ANIMATE | VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_IMAGE_RANDOM_START_FRAME | VYR_STATE_IMAGE_REVERSE_ANIMATION);
    // Starting at 2 leaves frames 3 to 7 above it for a drag to the right to reach.
    vyr__get_shared_emitter_properties(d)->image_start_frame = 2.0f;
}
static void ribbon_noise(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { d->ribbon_flags |= VYR_RIBBON_NOISE; }
// Sets relative position alone, for the Enable Lag case: lag itself stays untouched so that the
// click is what changes it. The lag time case uses ribbon_lag, which sets both.
static void relative(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { d->common.state_flags |= VYR_STATE_RELATIVE_POSITION; }
static void ribbon_lag(vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
    d->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    d->ribbon_flags |= VYR_RIBBON_LAG;
}

// Adds nothing of its own. The names the tests use without declaring them, such as driver, stage,
// library, effect, emitter and ribbon, come from the base fixture.
class PropertyRowsTest : public test_kit::RowTest {};

TEST_F(PropertyRowsTest, EachRowRecordsItsKeyAndReachesThePreviewByItsTier) {
    // Labels must match the widget's full ImGui label. The part from ## on is not drawn but
    // belongs to the id, which is how rows with the same visible text are told apart, so dropping
    // "##base" would look for another widget.
    const RowCase cases[] = {
        // Effect rows (an emitter selected).
        {"effect_loop_length", Target::Effect, Edit::Drag, "Effect Loop Length (millisecs)", "loop_length", false, nothing},
        {"effect_warmup_time", Target::Effect, Edit::Drag, "Warm Up Time (millisecs)", "warmup_time", true, nothing},
        {"noise_base_offset_range", Target::Effect, Edit::Drag, "Base Noise Offset Range", "noise_base_offset_range", true, nothing},
        {"User Spawn Locations", Target::Effect, Edit::Click, "Spawn at User Locations", "user_spawn_locations", true, nothing},
        {"draw_order", Target::Effect, Edit::Click, "Draw in Age Order", "draw_order_by_age", true, nothing},
        // Particle emitter rows.
        {"emitter_loop_length", Target::Emitter, Edit::Drag, "Loop Length (millisecs)", "loop_length", false, nothing},
        {"delay_spawning", Target::Emitter, Edit::Drag, "Delay Spawning (millisecs)", "delay_spawning", true, nothing},
        {"relative_position", Target::Emitter, Edit::Click, "Relative Position", "relative_position", true, nothing},
        {"orient_to_camera", Target::Emitter, Edit::Click, "Orient to Camera on Creation", "orient_to_camera", true, nothing},
        {"random_color", Target::Emitter, Edit::Click, "Random Colour from Gradient", "random_color", false, nothing},
        {"exclude_from_global_hue", Target::Emitter, Edit::Click, "Exclude from Global Hue Adjustments", "exclude_from_global_hue", false, nothing},
        {"spawn_impulse", Target::Emitter, Edit::Drag, "Spawn Impulse##base", "spawn_impulse", false, nothing},
        {"spawn_impulse_variation", Target::Emitter, Edit::Drag, "Spawn Impulse Variation##base", "spawn_impulse_variation", false, nothing},
        {"drag_half_life", Target::Emitter, Edit::Drag, "Drag##base", "drag_half_life", false, nothing},
        {"drag_variation", Target::Emitter, Edit::Drag, "Drag Variation##base", "drag_variation", false, nothing},
        {"spawn_distance_spacing", Target::Emitter, Edit::Drag, "Spawn Distance Spacing##base", "spawn_distance_spacing", false, nothing},
        {"spawn_distance_max_rate", Target::Emitter, Edit::Drag, "Spawn Distance Max Rate##base", "spawn_distance_max_rate", false, nothing},
        {"single", Target::Emitter, Edit::Click, "Single", "single", true, nothing},
        {"spawn_amount", Target::Emitter, Edit::Drag, "Spawn Amount", "spawn_amount", true, single},
        {"spawn_amount_variation", Target::Emitter, Edit::Drag, "Spawn Amount Variation", "spawn_amount_variation", true, single},
        {"single_shot_limit", Target::Emitter, Edit::Drag, "Single Loop Amount", "single_shot_limit", true, single},
        {"single_decay_amount", Target::Emitter, Edit::Drag, "Decay Amount", "single_decay_amount", true, single},
        {"wrap_single_sprite", Target::Emitter, Edit::Click, "Wrap Sprite", "wrap_single_sprite", true, single},
        {"single_decay_time", Target::Emitter, Edit::Drag, "Decay Time (millisecs)", "single_decay_time", true, single_decay},
        {"single_decay_shape", Target::Emitter, Edit::Drag, "Decay Shape", "single_decay_shape", true, single_decay},
        {"fill_area", Target::Emitter, Edit::Click, "Fill Area", "fill_area", false, of_type(vyr_emission_area)},
        {"area_open_ends", Target::Emitter, Edit::Click, "Open Ended Area", "area_open_ends", false, of_type(vyr_emission_area)},
        {"spawn_on_grid", Target::Emitter, Edit::Click, "Grid Emission", "spawn_on_grid", false, of_type(vyr_emission_area)},
        {"use_spawn_ratio", Target::Emitter, Edit::Click, "Base spawn amount on area size", "use_spawn_ratio", false, of_type(vyr_emission_area)},
        {"grid_spawn_clockwise", Target::Emitter, Edit::Click, "Reverse Spawn Direction", "grid_spawn_clockwise", false,
         of_type(vyr_emission_area, VYR_STATE_SPAWN_ON_GRID)},
        {"icosphere_sub_divisions", Target::Emitter, Edit::Drag, "Icosphere Sub Divisions", "grid_rows", false, of_type(vyr_emission_icosphere)},
        {"grid_spawn_random", Target::Emitter, Edit::Click, "Spawn Randomly", "grid_spawn_random", false, of_type(vyr_emission_icosphere)},
        {"uniform_distribution", Target::Emitter, Edit::Click, "Even Distribution", "uniform_distribution", false, of_type(vyr_emission_ellipse)},
        // Ribbon rows.
        {"r_loop_length", Target::Ribbon, Edit::Drag, "Loop Length (millisecs)", "loop_length", false, nothing},
        {"r_delay_spawning", Target::Ribbon, Edit::Drag, "Delay Spawning (millisecs)", "delay_spawning", true, nothing},
        {"r_random_color", Target::Ribbon, Edit::Click, "Random Colour from Gradient", "random_color", false, nothing},
        {"r_orient_to_camera", Target::Ribbon, Edit::Click, "Orient to Camera on Creation", "orient_to_camera", true, nothing},
        {"r_relative_position", Target::Ribbon, Edit::Click, "Relative Position", "relative_position", true, nothing},
        {"r_noise_enable", Target::Ribbon, Edit::Click, "Enable Noise", "ribbon_noise", true, nothing},
        {"r_single", Target::Ribbon, Edit::Click, "Single", "single", true, nothing},
        {"r_noise_frequency", Target::Ribbon, Edit::Drag, "Noise Frequency", "ribbon_noise_frequency", false, ribbon_noise},
        {"r_noise_speed", Target::Ribbon, Edit::Drag, "Noise Speed", "ribbon_noise_speed", false, ribbon_noise},
        {"r_noise_phase_range", Target::Ribbon, Edit::Drag, "Noise Phase Range", "ribbon_noise_phase_range", false, ribbon_noise},
        {"r_noise_lock_rate", Target::Ribbon, Edit::Drag, "Noise Lock Rate", "ribbon_noise_lock_rate", false, ribbon_noise},
        {"r_noise_octaves", Target::Ribbon, Edit::Drag, "Noise Octaves", "ribbon_noise_octaves", false, ribbon_noise},
        {"r_lag_enable", Target::Ribbon, Edit::Click, "Enable Lag", "ribbon_lag", true, relative},
        {"r_lag_time", Target::Ribbon, Edit::Drag, "Lag Time", "ribbon_lag_time", true, ribbon_lag},
        // Image, alignment and offset rows.
        {"billboarding", Target::Emitter, Edit::Choose, "Alignment", "billboard_option", false, nothing, "Free Align"},
        {"vector_alignment", Target::Emitter, Edit::Choose, "Vector Align Type", "vector_align_type", false,
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { with_billboard(3, d); }, "Vector is Initial Emission"},
        {"camera_aligned_shape_angle", Target::Emitter, Edit::Click, "Specify", "angle_setting", false, nothing},
        {"emitter_offset", Target::Emitter, Edit::Click, "Center Emitter", "emitter_handle_auto_center", false, nothing},
        // Path option rows.
        {"path_reverse_direction", Target::Emitter, Edit::Click, "Reverse Path Direction", "path_reverse_direction", false, path_emitter},
        {"path_extrusion_type", Target::Emitter, Edit::Click, "Linear Extrusion", "path_extrusion_type", false, path_emitter},
        {"path_rotation_range", Target::Emitter, Edit::Drag, "Rotation Range", "path_rotation_range", false, path_emitter},
        {"path_maximum_active_paths", Target::Emitter, Edit::Drag, "Maximum Active Paths", "maximum_active_paths", true, path_emitter},
        {"path_position_dictates_life", Target::Emitter, Edit::Click, "Velocity Overtime##path_point", "alt_velocity_lifetime_sampling", true,
         path_emitter},
        {"edge_traversal", Target::Emitter, Edit::Click, "Traverse Line", "edge_traversal", false, line_emitter},
        {"use_path_as_trajectory", Target::Emitter, Edit::Click, "Path is Trajectory", "use_path_as_trajectory", false, line_emitter},
        // Ribbon option rows.
        {"r_emission_type", Target::Ribbon, Edit::Choose, "Emission Type", "emission_type", false, nothing, "Area"},
        {"r_segment_count", Target::Ribbon, Edit::Drag, "Segment Count", "ribbon_segment_count", true, nothing},
        {"r_noise_algorithm", Target::Ribbon, Edit::Choose, "Noise Algorithm", "ribbon_noise_algorithm", false,
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) {
             // Noise is switched on and the algorithm starts at 2, so that choosing "Value" has to
             // store a different number; starting on the chosen entry would leave nothing to
             // record.
             d->ribbon_flags |= VYR_RIBBON_NOISE;
             vyr__get_ribbon_emitter_properties(d)->ribbon_noise_algorithm = 2;
         },
         "Value"},
        {"r_ribbon_generation_type", Target::Ribbon, Edit::Choose, "Ribbon Compute Shader", "ribbon_shader_type", true, nothing, "Fixed Angle"},
        // Rows of two or three floats, a component dragged; combos, sliders and the rest.
        {"effect_offset", Target::Effect, Edit::DragPart, "Effect Offset", "emitter_handle_x", false, nothing, nullptr, 0},
        {"emitter_offset", Target::Emitter, Edit::DragPart, "Emitter Offset", "emitter_handle_x", false, offset_free, nullptr, 0},
        {"image_handle", Target::Emitter, Edit::DragPart, "Image xy", "image_handle_x", false, nothing, nullptr, 0},
        {"color_interpolation_mode", Target::Emitter, Edit::Choose, "Color Interpolation", "color_interpolation_mode", false, nothing, "HSL"},
        {"spawn_on_ribbon", Target::Emitter, Edit::Click, "Spawn Overlength of Ribbon", "spawn_on_grid", false, spawn_on_ribbon},
        {"path_rotation_pitch_yaw", Target::Emitter, Edit::Drag, "Rotation Pitch", "path_rotation_pitch", false, path_emitter},
        {"path_rotation_pitch_yaw", Target::Emitter, Edit::Drag, "Rotation Yaw", "path_rotation_yaw", false, path_emitter},
        {"path_maximum_paths", Target::Emitter, Edit::Drag, "Maximum Paths", "maximum_path_cycles", true, path_emitter},
        {"r_path_morph", Target::Ribbon, Edit::Click, "Enable Path Morphing", "ribbon_path_morph", true, ribbon_on_path},
        // Animation options of a shape of several frames.
        {"animation_options", Target::Emitter, Edit::Drag, "Start Frame", "image_start_frame", false, animated_shape},
        {"animation_options", Target::Emitter, Edit::Click, "Animate", "image_animate", false, animated_shape},
        {"animation_options", Target::Emitter, Edit::Click, "Play Once", "image_play_once", false, animated_shape},
        {"animation_options", Target::Emitter, Edit::Click, "Random Start Frame", "image_random_start_frame", false, animated_shape},
        {"animation_options", Target::Emitter, Edit::Click, "Reverse Animation", "image_reverse_animation", false, animated_shape},
    };
    // Gives each case an effect name of its own: F0, F1 and so on. The longest possible name, F
    // and ten digits, still fits the 16 bytes with its terminator.
    uint32_t n = 0;
    for (const RowCase& c : cases) {
        // Adds the row's key to failure messages. An ASSERT that fails ends the whole test and the
        // cases after it do not run, while a failed EXPECT lets the loop go on.
        SCOPED_TRACE(c.key);
        char name[16];
        snprintf(name, sizeof name, "F%u", n++);
        // The preparation runs inside NewEffect, before the hash and the revision count are taken
        // below, so it is part of the starting state and not of the edit being measured. The
        // lambda reads effect, emitter and ribbon when it is called, not when it is written.
        NewEffect(name, [&] { c.prepare(effect, c.target == Target::Ribbon ? ribbon : emitter); });
        vyr_effect_descriptor_s* selected = c.target == Target::Ribbon ? ribbon : emitter;
        // Takes the effect itself for effect rows, although the emitter is what is selected; the
        // value, the description's name and its kind word are all read from this descriptor.
        vyr_effect_descriptor_s* edited = c.target == Target::Effect ? effect : selected;
        Show(c.key, selected);
        // A drag of several floats is a scope of one item per component, under its shown label.
        ASSERT_TRUE(c.edit == Edit::DragPart ? gui_driver_text_shown(driver, kRowWindow, c.label) : Shows(c.label)) << c.label;
        // Lets the effect run for a while, because a restart is recognised only by the running
        // time falling.
        Run(30);
        const double time_before = RunningTime();
        // Makes sure there is enough time on the clock for a fall to show. With 500 before the
        // edit, a reading of 30 afterwards means a restart and 540 means the effect ran on; close
        // to zero the two could not be told apart.
        ASSERT_GT(time_before, 100.0);
        const std::string value_before = Value(edited, c.recorded);
        // Taken after the preparation and before the edit, this is the state that undo has to
        // reach again. It covers more than the one value, so a side effect left behind by the edit
        // shows up too.
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        if (c.edit == Edit::Click) {
            Click(kRowWindow, c.label);
            Step(2);
        } else if (c.edit == Edit::Choose) {
            Choose(c.label, c.item);
        } else if (c.edit == Edit::DragPart) {
            // Names one component inside the row's scope by its index. For "Emitter Offset" and
            // part 0 this gives "Emitter Offset/$$0/", which is then turned into an id for the
            // driver.
            const std::string part = std::string(c.label) + "/$$" + std::to_string(c.part) + "/";
            // Moves 60 pixels along x only, the same distance as the plain drags below.
            ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, gui_driver_path_id(kRowWindow, part.c_str())}, ImVec2(60.0f, 0.0f), 8))
                << gui_driver_last_error(driver);
            Step(2);
        } else {
            Drag(c.label, 60.0f);
        }
        // Comes before the checks because they read the running time and the emitter states from
        // the stage, which its pending work could still be changing.
        vyr_CompleteStageWork(stage);
        // Only a change is asked for, since the table holds no expected values. A new case must
        // therefore start from a value that its click, choice or drag can really move.
        EXPECT_NE(Value(edited, c.recorded), value_before) << "the descriptor holds the new value";
        // Fatal, because the lines and the description read next come from the latest revision;
        // without a new one they would belong to something other than this edit.
        ASSERT_EQ(Revisions(), revisions + 1) << "one revision";
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. The equals sign ends the key: "single=" does not accept a line that begins
        // "single_decay_time=".
        EXPECT_EQ(LastLines().rfind(std::string(c.recorded) + "=", 0), 0u) << LastLines();
        const std::string description = Last().description.c_str();
        // The expected opening is the name and kind of the edited descriptor, so an effect row
        // must name the effect even though the emitter was selected.
        const std::string prefix = std::string(edited->name.c_str()) + " (" + DescriptorKindWord(edited) + "): ";
        EXPECT_EQ(description.rfind(prefix, 0), 0u) << description;
        EXPECT_EQ(description.substr(description.size() - 3), "###") << description;
        // The same count of 1 is expected in case after case, so it has to start from zero for
        // each new effect; neither building the effect nor the undo of the case before may remain
        // in it.
        EXPECT_EQ(library->unsaved_changes, 1u);
        // Compares two booleans, so it covers both outcomes: a time that fell must go with
        // restarts true, and one that kept rising with false.
        EXPECT_EQ(RunningTime() < time_before, c.restarts) << "before " << time_before << " after " << RunningTime();
        // Without a restart the running emitter has to pick up the edit while it lives, which is
        // checked here by comparing flags. Effect and ribbon cases are left out, as the loop looks
        // only for states of the emitter.
        if (!c.restarts && c.target == Target::Emitter) {
            for (vyr_particle_emitter_state_s& state : stage->particle_emitter_states) {
                if (state.descriptor != emitter) continue;
                // The enabled bit is masked out on both sides, so the running state may differ
                // from the descriptor in that bit and in no other.
                EXPECT_EQ(state.common.state_flags & ~VYR_STATE_ENABLED, emitter->common.state_flags & ~VYR_STATE_ENABLED);
                EXPECT_EQ(state.common.property_flags, emitter->common.property_flags);
            }
        }
        // Has to come after the stage checks, since it takes away the edit they look at.
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(Value(edited, c.recorded), value_before);
        EXPECT_EQ(HashEffectState(effect), hash_before) << "undo gives back the state";
    }
}

// A row's drag enters the edit door once a frame: once on a frame that moves it, the door waiting for the
// preview stage before it writes; on the frame its button goes up, exactly one entry, one wait for the
// preview stage and one mark of the library, and the drag is one revision that undo takes back.
TEST_F(PropertyRowsTest, AReleasedDragEntersTheDoorOnce) {
    // Has no recorded key and no restart flag, because this test counts door entries and does not
    // look at which key was written. The prepare field takes the same arguments as in RowCase.
    const struct {
        const char* key;
        Target target;
        const char* label;
        int part; // the component of a multi-float drag, -1 for a single one
        std::function<void(vyr_effect_descriptor_s*, vyr_effect_descriptor_s*)> prepare;
        bool every_step = true; // each step of 8 pixels moves the value (a count rounded to 32 or a whole frame may not)
    } cases[] = {
        {"effect_warmup_time", Target::Effect, "Warm Up Time (millisecs)", -1, nothing},
        {"spawn_amount", Target::Emitter, "Spawn Amount", -1, single},
        {"drag_half_life", Target::Emitter, "Drag##base", -1, nothing},
        {"area_size", Target::Emitter, "Area Size##property", 0, of_type(vyr_emission_area)},
        {"path_maximum_active_paths", Target::Emitter, "Maximum Active Paths", -1, path_emitter},
        {"path_rotation_range", Target::Emitter, "Rotation Range", -1, path_emitter},
        {"r_segment_count", Target::Ribbon, "Segment Count", -1, nothing, false},
        {"r_overtime_fixed_angle_normal", Target::Ribbon, "Fixed Angle Normal##overtime", 0,
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* d) { vyr__get_ribbon_emitter_properties(d)->ribbon_shader_type = 1; }},
        {"animation_options", Target::Emitter, "Start Frame", -1, animated_shape, false},
        {"emitter_offset", Target::Emitter, "Emitter Offset", 0, offset_free},
        // Graph rows: one shown only when let go, one that follows the drag.
        {"global_amount", Target::Effect, "Global Amount##global", -1, nothing},
        {"effect_transform_roll", Target::Effect, "Effect Angle Roll##effect", -1, nothing},
        // The path's offset, and the image handle dragged on the particle's thumbnail or as numbers.
        {"path_offset", Target::Emitter, "Offset##paths", 0, path_emitter},
        {"image", Target::Emitter, "##particle_shape", -1, nothing},
        {"image_handle", Target::Emitter, "Image xy", 0, nothing},
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        char name[16];
        snprintf(name, sizeof name, "D%u", n++);
        NewEffect(name, [&] { c.prepare(effect, c.target == Target::Ribbon ? ribbon : emitter); });
        vyr_effect_descriptor_s* selected = c.target == Target::Ribbon ? ribbon : emitter;
        Show(c.key, selected);
        // Built for single widgets too, where part is -1 and the text is not used: the reference
        // below then takes the plain label and leaves out the id path.
        const std::string part = std::string(c.label) + "/$$" + std::to_string(c.part) + "/";
        const gui_driver_ref ref = c.part < 0 ? gui_driver_ref{kRowWindow, c.label} : gui_driver_ref{kRowWindow, nullptr, gui_driver_path_id(kRowWindow, part.c_str())};
        gui_driver_item item;
        ASSERT_TRUE(gui_driver_find(driver, ref, &item)) << gui_driver_last_error(driver);
        // The moves below are absolute positions measured from this centre, so the widget is found
        // once, before the mouse button goes down.
        const ImVec2 start = item.hit_rect.GetCenter();
        const uint32_t revisions = Revisions();
        const uint64_t hash_before = HashEffectState(effect);
        // Pressed, dragged right over eight frames, the last one counted, and held still for two.
        gui_driver_queue_mouse_move(driver, start);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        // Seven moves of 8 pixels end 56 to the right of the start. The eighth, to 64, is held
        // back so that its frame can be measured alone.
        for (int i = 1; i <= 7; i++) gui_driver_queue_mouse_move(driver, ImVec2(start.x + 8.0f * (float)i, start.y));
        gui_driver_run_queued(driver);
        // A copy, not a reference, so it keeps the numbers from before the last move while the
        // editor's own counters go on.
        const EditDoorCounts moving = editor->edits.counts;
        gui_driver_queue_mouse_move(driver, ImVec2(start.x + 64.0f, start.y));
        gui_driver_run_queued(driver);
        // An upper limit only, because a step that rounds to the value already held may enter the
        // door no times at all. The exact count is asked for below, where each step is known to
        // move the value.
        EXPECT_LE(editor->edits.counts.door_entries, moving.door_entries + 1) << "at most one door entry a frame";
        if (c.every_step) {
            EXPECT_EQ(editor->edits.counts.door_entries, moving.door_entries + 1) << "one door entry for the frame's step";
            EXPECT_EQ(editor->edits.counts.stage_waits, moving.stage_waits + 1) << "the stage waited for before the value was written";
        }
        // Two still frames separate the last move from the release, so that an entry caused by the
        // move is counted in held and is not taken for the release's own.
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        const EditDoorCounts held = editor->edits.counts;
        const uint64_t frame = gui_driver_frame_count(driver);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        gui_driver_run_queued(driver);
        // The counts that follow mean "per frame" only if the release took one frame, so the test
        // stops here if it took more.
        ASSERT_EQ(gui_driver_frame_count(driver), frame + 1) << "the release is one frame";
        const EditDoorCounts released = editor->edits.counts;
        EXPECT_EQ(released.door_entries, held.door_entries + 1) << "one door entry on the release frame";
        EXPECT_EQ(released.stage_waits, held.stage_waits + 1) << "one wait for the preview stage";
        EXPECT_EQ(released.marks, held.marks + 1) << "one mark of the library";
        // Compared with the count from before the button went down, so all eight moves and the
        // release together may add only one revision.
        EXPECT_EQ(Revisions(), revisions + 1) << "one revision";
        EXPECT_EQ(library->unsaved_changes, 1u);
        // Gives a late write two more frames in which to show itself before the count is compared
        // again.
        Step(2);
        EXPECT_EQ(editor->edits.counts.door_entries, released.door_entries) << "nothing after the release";
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(HashEffectState(effect), hash_before) << "undo gives back the state before the drag";
    }
}

// A count typed past its range (the emission steps' divisions, 1 to 1000) is brought into it before the
// door writes it: the descriptor and the revision hold the same 1000, and undo and redo give back what
// was committed.
TEST_F(PropertyRowsTest, ATypedDivisionCountPastItsRangeIsWrittenAndRecordedInIt) {
    // Sets the distribution to 1 before the row is shown; the test then asserts that the Emission
    // Divisions widget is there before it types into it.
    NewEffect("T", [&] { vyr__get_particle_emitter_properties(emitter)->emission_steps.distribution = 1; });
    Show("emission_steps", emitter);
    ASSERT_TRUE(Shows("Emission Divisions"));
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // A double click turns an ImGui drag widget into a text field, which lets a number be typed
    // that dragging might not reach.
    ASSERT_TRUE(gui_driver_double_click(driver, {kRowWindow, "Emission Divisions"})) << gui_driver_last_error(driver);
    // Selects the text already in the field, so that 5000 replaces the old number instead of being
    // joined to it.
    gui_driver_press_key(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_type_text(driver, "5000");
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    Step(2);
    EXPECT_EQ(Value(emitter, "emission_divisions"), "1000");
    ASSERT_EQ(Revisions(), revisions + 1) << "one revision";
    // If the value were limited only after the door had recorded it, this text would read 5000
    // while the descriptor held 1000.
    EXPECT_EQ(LastLines().rfind("emission_divisions=1000", 0), 0u) << "the revision holds what the descriptor holds: " << LastLines();
    const uint64_t committed = HashEffectState(effect);
    // The revision carries a hash of the state it recorded. Its match with the live effect shows
    // that the two agree on the whole hashed state and not just on this key.
    EXPECT_EQ(committed, Last().state_hash);
    // Leaves two more frames for the widget to write again, as it could if it still held the typed
    // 5000.
    Step(2);
    EXPECT_EQ(HashEffectState(effect), committed) << "nothing writes the value after the door";
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    // Redo has to bring back the limited 1000 and not the number that was typed.
    EXPECT_EQ(Value(emitter, "emission_divisions"), "1000");
    EXPECT_EQ(HashEffectState(effect), committed) << "redo gives back the committed state";
}

} // namespace
