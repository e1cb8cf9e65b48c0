// The library text writer and the savers around it: the golden text of a small library (an effect
// with bookmarks and graphs, a particle emitter with a path and a force, a ribbon emitter, a hidden
// emitter, shapes), the same text under a comma-decimal locale, lines that are printf's bytes whoever
// formats them, the single line writers' edge cases,
// names that could break lines, the whole tree (nested folders, sub-effects, hidden subtrees, depth
// limit), the package's entries and "stats.struct" bytes, failed saves that leave the old file, and
// the folder library with its sanitised shape file names.

#include <gtest/gtest.h>

#include "support/comma_locale.h"
#include "support/vyr/file_support.h"
#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

#include <fenv.h>
#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vyrelight.h"

namespace {

using test_kit::Exists;
using test_kit::Listing;
using test_kit::SplitLines;
using test_kit::ReadFile;
using test_kit::temporary_folder;
using test_kit::WriteFile;

// The keys are written out in both forms because the text shows them in both: a shape line ends
// with the decimal 4369 or 4660, while a renamed entry carries the key as eight hex digits, so
// 4660 gives smoke_00001234.png.
const uint64_t kSparkKey = 4369;   // 0x1111
const uint64_t kSmokeKey = 4660;   // 0x1234
// Passed as the default shape's key in the save info. A shape under this key is left out of the
// saved text while no emitter refers to it, so the golden text must not show the number 77 on a
// shape line.
const uint64_t kDefaultKey = 77;
// Handed over as the bytes of smoke.png. That shape is registered with the unknown format, yet its
// expected line carries 1, the same format number as the spark shape that was registered as
// rgba_png.
const unsigned char kPngBytes[12] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};

// The text of a stream without its NUL; "(null)" for no stream. Frees the stream.
std::string Take(vyr_stream_s* stream) {
    if (!stream) return "(null)";
    // A finished stream counts its closing NUL in size, so the text is one byte shorter: "abc" has
    // size 4. The explicit length keeps a stray NUL inside the text visible to the caller's
    // comparison, where a plain C string would end early.
    std::string text(stream->data, stream->size ? stream->size - 1 : 0);
    EXPECT_EQ(stream->data[stream->size - 1], 0) << "the text ends with one NUL";
    // The string above owns its own copy, so the stream can go before the text is returned.
    // Callers therefore pass a fresh stream straight in and must not use the pointer afterwards.
    vyr__free_stream(stream);
    return text;
}

// Lines that consist of digits only, in order: the section skeleton of a text.
std::vector<std::string> Tags(const std::string& text) {
    std::vector<std::string> tags;
    for (const std::string& line : SplitLines(text)) {
        // An empty line has to be ruled out first, because find_first_not_of also returns npos for
        // it. Property lines, comma lines and path points such as "1.0,0.25,-3.125" hold other
        // characters and drop out, which leaves the section numbers.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) tags.push_back(line);
    }
    return tags;
}

vyr_image_data_s Shape(const char* name, uint64_t key, float frames, float width, float height, uint32_t format) {
    vyr_image_data_s shape;
    // Zeroing the whole record gives the fields that are not set below a fixed value. The cast to
    // void* tells the compiler that clearing a class type bytewise is intended.
    memset((void*)&shape, 0, sizeof(shape));
    shape.name = vyr_str_t<256>(name);
    // The key is stored inside the record as well as being the map index, so callers must give
    // SetIndex the same key they give here.
    shape.image_hash = key;
    shape.frame_count = frames;
    shape.width = width;
    shape.height = height;
    shape.format = format;
    return shape;
}

// ------------------------------------------------------------------------------------------------
// The golden library and its text, written line by line from the text's layout: version lines, the
// shapes section, then the effect (name, 14 property lines, bookmarks, graph nodes with the
// transform graphs first, the 17 settings lines of its own graphs and the 6 of its transform
// graphs, sprite settings with the four repairs, the preview camera), its emitter (83 property
// lines, 20 path lines and the point block, one wind force, its wave graph), its ribbon (49
// property lines, path, the trailing empty settings block), with the hidden emitter left out.
// ------------------------------------------------------------------------------------------------

std::string ZeroGraphSettings(const char* name) {
    // The settings line of a graph whose fields are all zero, with its own line end. Both loops in
    // ExpectedGoldenText append it directly after a literal that already ends in a line end, so no
    // separator is added between the two.
    return std::string(name) +
           ",easing_type=0,use_bezier_sampling=0,multi_node=0,enable_oscillator=0,oscillator_type=0,oscillator_frequency=0.000000,"
           "oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000\n";
}

std::string ExpectedGoldenText() {
    // Everything between the raw string's delimiters is compared byte for byte, so these lines
    // must stay unindented and without trailing blanks. Changing a value in BuildGoldenLibrary
    // means changing the matching line here by hand.
    std::string text = R"(library_version=3
file_version=6
16776966
spark.png,0,4,32,32,1,4369
smoke.png,0,1,64,64,1,4660,smoke_00001234.png
16776967
16776960
name=Fire
draw_order_by_age=0
draw_order_by_depth=2
guaranteed_draw_order=0
include_in_sprite_data_export=0
user_spawn_locations=0
sort_passes=2
noise_base_offset_range=1.500000
loop_length=0.000000
warmup_time=250.000000
version=7
emitter_handle_x=0.000000
emitter_handle_y=0.000000
emitter_handle_z=0.000000
global_uniform_size=64
16777003
bookmark,0,0.500000,1,Start
16777004
16776964
transform_roll,100.000000,0.250000,1,90.000000,0.200000,110.000000,0.300000
global_life,0.000000,1500.000000,0,0.000000,0.000000,0.000000,0.000000
16776965
16776987
global_life,easing_type=16,use_bezier_sampling=1,multi_node=4,enable_oscillator=2,oscillator_type=1,oscillator_frequency=2.500000,oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000
)";
    // global_life is missing from this list because its settings line stands in the literal above
    // with real values: its graph is the one that BuildGoldenLibrary gives an easing, flags and an
    // oscillator. The order of the names is the order of the lines in the text.
    const char* effect_graphs[] = {"global_amount", "global_velocity", "global_noise", "global_width", "global_height",
                                   "global_weight", "global_roll_spin", "global_pitch_spin", "global_yaw_spin", "global_stretch",
                                   "global_overall_scale", "global_intensity", "global_splatter", "global_emitter_width",
                                   "global_emitter_height", "global_emitter_depth"};
    for (const char* name : effect_graphs) text += ZeroGraphSettings(name);
    // The transform graphs' settings follow the global graphs', as in an emitter's block.
    for (const char* name : {"transform_roll", "transform_pitch", "transform_yaw", "transform_translate_x", "transform_translate_y",
                             "transform_translate_z"}) {
        // transform_roll gets a zero line too, although a node line for it appears earlier. The
        // golden library gives that graph a node but no settings, and nodes and settings are
        // written in separate blocks.
        text += ZeroGraphSettings(name);
    }
    // State and property flags appear as their bit value and not as 1, which is why
    // image_play_once reads 512 and run_on_gpu 1024. The two 16s of an emitter,
    // grid_spawn_clockwise and base_uniform_size, come from different flag words. The sheet's
    // seed, 3000000000, is above INT_MAX and so needs an unsigned conversion.
    text += R"(16776988
16776968
frames=16
export_frame_count=0
current_frame=0
frame_offset=0
extra_frames_count=0
position_x=0.000000
position_y=0.000000
position_z=0.000000
animation_offset_into_camera=0.000000
frame_width=256.000000
frame_height=128.000000
animation_flags=12
animation_view_mode=1
seed=3000000000
zoom=1.000000
scale=1.000000
playback_speed=1.000000
color_option=0
export_option=0
camera_position_x=0.000000
camera_position_y=3.500000
camera_position_z=7.500000
camera_fov=1.000000
camera_hide_floor=1
camera_floor_height=-10.000000
camera_pitch=0.000000
camera_yaw=0.000000
camera_isometric_scale=5.000000
camera_isometric=0
sprite_data_seed=9
sprite_data_flags=4
sprite_data_frames=24
sprite_data_frame_offset=0
sprite_data_extra_frames_count=0
sprite_data_playback_speed=1.000000
sprite_data_recording_frame_rate=60.000000
16776969
16776975
preview_camera_position_x=0.000000
preview_camera_position_y=2.000000
preview_camera_position_z=-4.000000
preview_camera_fov=1.000000
preview_camera_hide_floor=0
preview_camera_floor_height=0.000000
preview_camera_pitch=0.000000
preview_camera_yaw=0.000000
preview_camera_isometric_scale=5.000000
preview_camera_isometric=1
preview_effect_z_offset=5.000000
preview_camera_speed=6.000000
preview_attach_effect_to_camera=0
preview_camera_view_mode=1
16776976
16776962
name=Sparks
image_play_once=512
image_reverse_animation=0
image_animate=0
image_random_start_frame=0
spawn_location_source=0
use_color_hint=0
relative_position=0
run_on_gpu=1024
single=0
spawn_on_grid=0
grid_spawn_clockwise=16
fill_area=0
grid_spawn_random=0
uniform_distribution=0
emitter_handle_auto_center=0
random_color=0
exclude_from_global_hue=131072
image_hash=4369
image_start_frame=0.000000
image_end_frame=3.000000
image_frame_rate=30.000000
paired_emitter_hash=0
spawn_amount=25
spawn_amount_variation=0
emission_type=0
emission_direction=1
noise_algorithm=0
grid_rows=0.000000
grid_columns=0.000000
grid_depth=0.000000
delay_spawning=0.000000
loop_length=0.000000
drag_half_life=0.000000
noise_speed_bias=0.000000
base_noise_step_x=0.000000
base_noise_step_y=0.000000
base_noise_step_z=0.000000
noise_offset_variation=0.000000
spawn_impulse=0.000000
spawn_impulse_variation=0.000000
spawn_distance_spacing=0.000000
spawn_distance_max_rate=0.000000
drag_variation=0.000000
emission_distribution=0
emission_divisions=12
emission_jitter=0.000000
emission_steps_restart=1
emission_layout=2
roll_distribution=0
roll_divisions=12
roll_jitter=0.000000
roll_steps_restart=0
emitter_handle_x=0.000000
emitter_handle_y=0.000000
emitter_handle_z=0.000000
single_shot_limit=0
single_decay_amount=0
single_decay_time=0.000000
single_decay_shape=0.000000
layer=2
image_handle_x=0.500000
image_handle_y=0.500000
end_behaviour=0
angle_setting=194
angle_offset=0.000000
angle_offset_pitch=0.000000
angle_offset_yaw=0.000000
billboard_option=2
vector_align_type=0
relative_angle=0
match_amount_to_grid_points=0
wrap_single_sprite=0
area_open_ends=0
edge_traversal=0
base_uniform_size=16
lifetime_uniform_size=0
use_spawn_ratio=0
alt_velocity_lifetime_sampling=0
alt_color_lifetime_sampling=0
alt_size_lifetime_sampling=0
use_path_as_trajectory=0
orient_to_camera=65536
color_interpolation_mode=0
path_mode_origin=0
path_mode_node=4
path_extrusion_type=0
path_rotation_range=0.000000
path_rotation_pitch=0.000000
path_rotation_yaw=0.000000
path_rotation_lifetime=0.000000
maximum_active_paths=1
maximum_path_cycles=0
path_node_count=3
path_rotation_stagger=0.000000
path_rotation_range_yaw_only=0
path_rotation_steps_restart=0
path_rotation_distribution=0
path_rotation_divisions=1
path_rotation_jitter=0.000000
path_reverse_direction=0
path_handle_x=0.000000
path_handle_y=0.500000
path_handle_z=0.000000
16776989
1.0,0.25,-3.125
0.0,0.0,0.0
2.5,0.0,-0.5
16776990
16776995
force3,0,0,2,1,5.000000,0.000000,0.000000,-1.000000,0.000000
16776996
16776997
force_wave_0,0.000000,0.500000,0,0.000000,0.000000,0.000000,0.000000
16776998
16776999
force_wave_0,easing_type=16,use_bezier_sampling=0,multi_node=0,enable_oscillator=0,oscillator_type=0,oscillator_frequency=0.000000,oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000
16777000
16776964
16776965
16776987
16776988
16776963
16776985
name=Trail
image_play_once=0
image_reverse_animation=0
image_animate=0
image_random_start_frame=0
relative_position=0
single=0
spawn_on_grid=0
grid_spawn_clockwise=16
fill_area=0
grid_spawn_random=0
emitter_handle_auto_center=0
spawn_location_source=0
orient_to_camera=65536
image_hash=0
image_start_frame=0.000000
image_end_frame=0.000000
image_frame_rate=0.000000
paired_emitter_hash=0
spawn_amount=1
spawn_amount_variation=0
emission_type=0
delay_spawning=0.000000
loop_length=0.000000
emitter_handle_x=0.000000
emitter_handle_y=0.000000
emitter_handle_z=0.000000
single_shot_limit=0
single_decay_amount=0
single_decay_time=0.000000
single_decay_shape=0.000000
layer=0
ribbon_segment_count=8
ribbon_shader_type=0
ribbon_fixed_angle_normal_x=0.000000
ribbon_fixed_angle_normal_y=1.000000
ribbon_fixed_angle_normal_z=0.000000
static_ribbon=2
ribbon_path_morph=0
ribbon_noise=0
ribbon_noise_frequency=4.000000
ribbon_noise_speed=0.000000
ribbon_noise_phase_range=0.000000
ribbon_noise_lock_rate=0.000000
ribbon_noise_algorithm=0
ribbon_noise_octaves=0
ribbon_lag=0
ribbon_orient_to_surface_normal=0
ribbon_lag_time=150.000000
color_interpolation_mode=0
path_mode_origin=0
path_mode_node=0
path_extrusion_type=0
path_rotation_range=0.000000
path_rotation_pitch=0.000000
path_rotation_yaw=0.000000
path_rotation_lifetime=0.000000
maximum_active_paths=0
maximum_path_cycles=0
path_node_count=0
path_rotation_stagger=0.000000
path_rotation_range_yaw_only=0
path_rotation_steps_restart=0
path_rotation_distribution=0
path_rotation_divisions=0
path_rotation_jitter=0.000000
path_reverse_direction=0
path_handle_x=0.000000
path_handle_y=0.000000
path_handle_z=0.000000
16776964
16776965
16776987
16776988
16776987
16776988
16776986
16776961
16776972
)";
    return text;
}

// Adds the golden library to the shared fixture, whose library, AddRoot and AddChild the tests
// here use. BuildGoldenLibrary fills the three descriptor pointers, and GoldenText then streams
// whatever state the library is in, so a test has to call them in that order.
class LibraryWriterTest : public test_kit::LibraryTest {
protected:
    // Removes a descriptor's graph lists, so its section holds only empty graph blocks.
    void DropGraphLists(vyr_effect_descriptor_s* descriptor) {
        vyr__free_library_graph_list(library, descriptor->common.graph_list);
        vyr__free_library_graph_list(library, descriptor->common.transform_graph_list);
        // The numbers of the freed lists must not stay in the descriptor, or the writer would look
        // up lists that are gone. With VYR_NONE it still writes the four graph tags, 16776964 to
        // 16776988, with nothing between them.
        descriptor->common.graph_list = VYR_NONE;
        descriptor->common.transform_graph_list = VYR_NONE;
    }

    // Every field the golden text shows is set here, so the text does not depend on defaults.
    void BuildGoldenLibrary() {
        // Becomes the first line of the text and, in a package, the version in the header, which
        // the package test reads back as 3.
        library->library_version = 3;
        library->particle_shapes.SetIndex(kSparkKey, Shape("spark.png", kSparkKey, 4, 32, 32, vyr_image_format_rgba_png));
        library->particle_shapes.SetIndex(kDefaultKey, Shape("default_shape", kDefaultKey, 1, 64, 64, 1)); // used by nobody
        // Registered without a known format, so this shape covers the case where the number in its
        // line cannot be copied from the record.
        library->particle_shapes.SetIndex(kSmokeKey, Shape("smoke.png", kSmokeKey, 1, 64, 64, vyr_image_format_unknown));

        effect = AddRoot(vyr_type_effect, "Fire");
        // Assigned and not or-ed, so that flags a new effect may start with cannot reach the text.
        // The two set here show as draw_order_by_depth=2 and global_uniform_size=64, and the other
        // flag lines must read 0.
        effect->effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
        effect->sort_passes = 2;
        effect->noise_base_offset_range = 1.5f;
        effect->common.loop_length = 0.0f;
        effect->warmup_time = 250.0f;
        effect->version = 7;
        effect->emitter_handle_x = effect->emitter_handle_y = effect->emitter_handle_z = 0.0f;
        // Time 0 marks a bookmark slot as free, so the slot needs a time other than zero to be
        // written. It comes out as "bookmark,0,0.500000,1,Start": slot, time, flags, name.
        effect->bookmarks[0].time = 0.5f;
        effect->bookmarks[0].flags = 1;
        vyr__set_bookmark_name(&effect->bookmarks[0], "Start");
        effect->bookmarks[2].time = 2.0f; // behind the free slot 1: not written
        vyr__set_bookmark_name(&effect->bookmarks[2], "Late");

        vyr_graph_s* roll = vyr__get_effect_transform_graph_by_index(effect, 0);
        // The node line shows 1 after frame and value because VYR_NODE_CURVED is set.
        // VYR_NODE_CURVES_INITIALISED leaves no trace in the text, as the straight node below
        // shows: it has that flag alone and is written with 0.
        vyr_attribute_node_s curved = test_kit::HandleNode(100, 0.25f, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 90, 0.2f, 110, 0.3f);
        // A failing ASSERT returns from the function it stands in, which is why this method must
        // return void. It ends the building early and not the test that called it.
        ASSERT_NE(vyr__add_graph_node(roll, &curved), nullptr);
        vyr_graph_s* life = vyr__get_effect_graph_by_index(effect, 0);
        vyr_attribute_node_s straight = test_kit::HandleNode(0, 1500, VYR_NODE_CURVES_INITIALISED, 0, 0, 0, 0);
        ASSERT_NE(vyr__add_graph_node(life, &straight), nullptr);
        life->easing = 16;
        // Each flag has its own field in the settings line and is written there as its bit:
        // use_bezier_sampling=1, multi_node=4, enable_oscillator=2.
        life->flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE;
        life->oscillator_type = 1;
        life->oscillator.frequency = 2.5f;

        vyr_sprite_sheet_settings_s* sheet = &library->sprite_sheet_settings.data[effect->sprite_sheet_settings];
        // Starting from zero makes the lines that are not set below read 0, and it also creates
        // the state the writer has to repair: width, zoom and scale of 0 become 256, 1 and 1,
        // while the height of 128 set next is kept.
        memset((void*)sheet, 0, sizeof(*sheet));
        sheet->frame_height = 128; // width, zoom and scale stay 0: repaired on writing
        sheet->frames = 16;
        // Larger than a signed 32-bit integer can hold, so a writer using a signed conversion
        // would print a negative number here.
        sheet->seed = 3000000000u;
        sheet->animation_flags = 12;
        sheet->animation_view_mode = 1;
        sheet->playback_speed = 1;
        sheet->camera.position_y = 3.5f;
        sheet->camera.position_z = 7.5f;
        sheet->camera.fov = 1;
        sheet->camera.hide_floor = 1;
        sheet->camera.floor_height = -10;
        sheet->camera.isometric_scale = 5;
        sheet->camera.isometric = 1; // written as 0 all the same
        vyr_sprite_data_settings_s* data = &library->sprite_data_settings.data[effect->sprite_data_settings];
        memset((void*)data, 0, sizeof(*data));
        data->seed = 9;
        data->flags = 4;
        data->frames = 24;
        data->playback_speed = 1;
        data->recording_frame_rate = 60;
        vyr_preview_camera_settings_s* preview = &library->preview_camera_settings.data[effect->preview_camera_settings];
        memset((void*)preview, 0, sizeof(*preview));
        preview->camera.position_y = 2;
        preview->camera.position_z = -4;
        preview->camera.fov = 1;
        preview->camera.isometric_scale = 5;
        // Unlike the sheet camera's flag above, this one does reach the text, as
        // preview_camera_isometric=1. Setting both to 1 is what tells the two cases apart.
        preview->camera.isometric = 1;
        preview->preview_effect_z_offset = 5;
        preview->preview_camera_speed = 6;
        preview->preview_camera_view_mode = 1;

        emitter = AddChild(effect, vyr_type_emitter, "Sparks");
        DropGraphLists(emitter);
        // Plain assignment again replaces the flags a new emitter comes with. The three set here
        // are written as 512, 131072 and 16.
        emitter->common.state_flags = VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE | VYR_STATE_GRID_SPAWN_CLOCKWISE;
        emitter->common.property_flags = VYR_PROPERTY_ORIENT_TO_CAMERA | VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_RUN_ON_GPU;
        emitter->common.image_end_frame = 3;
        emitter->common.delay_spawning = 0;
        emitter->common.loop_length = 0;
        emitter->common.angle_offset = emitter->common.angle_offset_pitch = emitter->common.angle_offset_yaw = 0;
        emitter->emitter_handle_x = emitter->emitter_handle_y = emitter->emitter_handle_z = 0;
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
        // The pointer leads into the library's own record, so clearing it changes what is saved.
        // Every line that comes from this record then reads 0 unless a value is set below.
        memset((void*)shared, 0, sizeof(*shared));
        shared->image_hash = kSparkKey;
        shared->image_frame_rate = 30;
        shared->spawn_amount = 25;
        shared->layer = 2;
        vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(emitter);
        vyr__init_emitter_properties(particle);
        // Clears the members declared before forces and leaves forces and what follows as the init
        // call set them, so vyr__add_emitter_force finds prepared slots. This relies on the
        // members that the property lines show being declared ahead of forces.
        memset((void*)particle, 0, offsetof(vyr_particle_emitter_properties_s, forces));
        particle->emission_direction = vyr_direction_outwards;
        particle->angle_setting = 194;
        particle->emission_steps.divisions = 12;
        // One flags word feeds two lines: bit 0x1 gives emission_steps_restart=1, and 0x4 is read
        // one bit lower and gives emission_layout=2.
        particle->emission_steps.flags = 0x4 | 0x1; // layout 2, restart
        particle->roll_steps.divisions = 12;
        vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(emitter);
        memset((void*)gpu, 0, sizeof(*gpu));
        gpu->image_handle_x = gpu->image_handle_y = 0.5f;
        gpu->flags = 2 | 0x100; // billboard option 2; other bits are not the option's

        vyr_force_s* wind = vyr__add_emitter_force(emitter, vyr_force_wind);
        ASSERT_NE(wind, nullptr);
        wind->strength = 5;
        wind->direction = {0, -1, 0};
        vyr_graph_s* wave = &vyr__get_library_graph_list(library, wind->wave_list)->graphs.data[0];
        // A new wave graph comes with two default nodes, as the force test below counts. They are
        // removed first so that the one node added here is the graph's whole block in the text.
        vyr__truncate_graph_nodes(wave, 0);
        vyr_attribute_node_s half = test_kit::HandleNode(0, 0.5f, VYR_NODE_CURVES_INITIALISED, 0, 0, 0, 0);
        ASSERT_NE(vyr__add_graph_node(wave, &half), nullptr);
        wave->easing = 16;
        // Easing, flags and oscillator of the wave graph are set outright because a new force may
        // bring its own. Only the easing is then non-zero in its settings line.
        wave->flags = 0;
        wave->oscillator_type = 0;
        memset((void*)&wave->oscillator, 0, sizeof(wave->oscillator));

        // A particle emitter has to be given a path record before vyr__get_path can return one.
        // VYR_NONE would mean that none was made.
        ASSERT_NE(vyr__create_emitter_path_attributes(emitter), VYR_NONE);
        vyr_emitter_path_s* path = vyr__get_path(emitter);
        // Clears the settings bytes alone. The points are a container with storage of its own, so
        // they are emptied through clear() below and not overwritten with zeros.
        memset((void*)path, 0, VYR_PATH_SETTINGS_SIZE);
        path->flags = VYR_PATH_MODE_NODE;
        path->maximum_active_paths = 1;
        // The count is a plain property written as path_node_count=3. It is set by hand and has to
        // agree with the three points pushed below.
        path->path_node_count = 3;
        path->rotation_steps.divisions = 1;
        path->offset = {0, 0.5f, 0};
        path->points.clear();
        path->points.push_back({1.0f, 0.25f, -3.125f});
        path->points.push_back({0, 0, 0});
        // The middle coordinate is too small for six decimals: 1e-7 prints as 0.000000 and is then
        // shortened to 0.0, so the expected point is "2.5,0.0,-0.5".
        path->points.push_back({2.5f, 1e-7f, -0.5f});

        vyr_effect_descriptor_s* ghost = AddChild(effect, vyr_type_emitter, "Ghost");
        // Or-ed in, so the emitter is otherwise an ordinary one and being hidden is the sole
        // reason for its absence. It is added between the two visible children, so the text has to
        // step over it and go on with the ribbon.
        ghost->common.state_flags |= VYR_STATE_HIDDEN;

        ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
        DropGraphLists(ribbon);
        ribbon->common.state_flags = VYR_STATE_GRID_SPAWN_CLOCKWISE;
        ribbon->common.property_flags = VYR_PROPERTY_ORIENT_TO_CAMERA;
        ribbon->ribbon_flags = VYR_RIBBON_STATIC;
        ribbon->common.image_end_frame = ribbon->common.delay_spawning = ribbon->common.loop_length = 0;
        ribbon->emitter_handle_x = ribbon->emitter_handle_y = ribbon->emitter_handle_z = 0;
        vyr_shared_emitter_properties_s* ribbon_shared = vyr__get_shared_emitter_properties(ribbon);
        memset((void*)ribbon_shared, 0, sizeof(*ribbon_shared));
        ribbon_shared->spawn_amount = 1;
        vyr_ribbon_emitter_properties_s* ribbon_properties = vyr__get_ribbon_emitter_properties(ribbon);
        memset((void*)ribbon_properties, 0, sizeof(*ribbon_properties));
        ribbon_properties->ribbon_segment_count = 8;
        ribbon_properties->ribbon_fixed_angle_normal_y = 1;
        ribbon_properties->ribbon_noise_frequency = 4;
        ribbon_properties->ribbon_lag_time = 150;
        // The ribbon already has a path record after AddChild, so no create call is needed. All of
        // its 20 path lines read 0, and without VYR_PATH_MODE_NODE no point block follows them.
        memset((void*)vyr__get_path(ribbon), 0, VYR_PATH_SETTINGS_SIZE);
    }

    std::vector<vyr_package_entry_name_s> GoldenNames() {
        // The entry names are given by hand, so the golden text does not hang on how
        // vyr_MakePackageEntryNames picks them. Spark's entry has the shape's own name and its
        // line stays short, while smoke's differs and is added as an eighth field:
        // "smoke.png,0,1,64,64,1,4660,smoke_00001234.png".
        vyr_package_entry_name_s spark, smoke;
        memset((void*)&spark, 0, sizeof(spark));
        memset((void*)&smoke, 0, sizeof(smoke));
        spark.name = vyr_str_t<256>("spark.png");
        spark.key = kSparkKey;
        smoke.name = vyr_str_t<256>("smoke_00001234.png");
        smoke.key = kSmokeKey;
        return {spark, smoke};
    }

    std::string GoldenText() {
        // The vector and the shape bytes are passed by pointer, so they are locals that live until
        // the stream has been built. Bytes are given for smoke alone, since spark's format is
        // already known from its record.
        std::vector<vyr_package_entry_name_s> names = GoldenNames();
        vyr_shape_bytes_s bytes = {kSmokeKey, kPngBytes, sizeof(kPngBytes)};
        vyr_library_save_info_s info = {};
        info.shapes = &bytes;
        info.shape_count = 1;
        info.default_shape_key = kDefaultKey;
        return Take(vyr_StreamLibraryData(library, names.data(), (uint32_t)names.size(), &info));
    }

    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

void ExpectSameLines(const std::string& actual, const std::string& expected) {
    const std::vector<std::string> got = SplitLines(actual), want = SplitLines(expected);
    // Comparing line by line first makes a failure name the first line that differs, where a
    // comparison of the whole text would print hundreds of lines. The loop stops at the shorter
    // text, so an extra or missing line shows up as a difference in count after it.
    for (size_t i = 0; i < got.size() && i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    ASSERT_EQ(got.size(), want.size());
    // Catches what splitting into lines can hide, such as a missing last line end.
    EXPECT_EQ(actual, expected) << "line endings";
}

TEST_F(LibraryWriterTest, GoldenTextOfASmallLibrary) {
    BuildGoldenLibrary();
    ExpectSameLines(GoldenText(), ExpectedGoldenText());

    // The four repairs were made in the library itself; a value that was set stays.
    const vyr_sprite_sheet_settings_s& sheet = library->sprite_sheet_settings.data[effect->sprite_sheet_settings];
    // These checks must come after GoldenText, since the sheet held 0 for width, zoom and scale
    // until the writer ran. Saving is therefore not a read-only operation on the library.
    EXPECT_EQ(sheet.frame_width, 256.0f);
    EXPECT_EQ(sheet.frame_height, 128.0f);
    EXPECT_EQ(sheet.zoom, 1.0f);
    EXPECT_EQ(sheet.scale, 1.0f);
}

TEST_F(LibraryWriterTest, TextIsTheSameUnderACommaDecimalLocale) {
    BuildGoldenLibrary();
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_NUMERIC)) << COMMA_LOCALE_MISSING;
    struct restore_c_locale {
        // A destructor does the restoring because a failed ASSERT leaves the test early. Without
        // it the comma locale would stay in force for the tests that run later in the same
        // process.
        ~restore_c_locale() { setlocale(LC_NUMERIC, "C"); }
    } restore;
    char check[16];
    snprintf(check, sizeof(check), "%.1f", 1.5);
    // Without this check the test could pass in a locale that still prints "1.5", and the
    // comparison below would then prove nothing.
    ASSERT_STREQ(check, "1,5") << "the locale is in force";
    ExpectSameLines(GoldenText(), ExpectedGoldenText());
}

TEST_F(LibraryWriterTest, AnEmptyLibraryIsFiveLines) {
    // With no entry names and no save info, the version lines, the tags of an empty shapes section
    // and the end tag remain. The library version of 1 is what a new library starts with.
    EXPECT_EQ(Take(vyr_StreamLibraryData(library, nullptr, 0, nullptr)),
              "library_version=1\nfile_version=6\n16776966\n16776967\n16776972\n");
}

TEST_F(LibraryWriterTest, TheDefaultShapeIsSavedOnlyWhileUsed) {
    library->particle_shapes.SetIndex(kDefaultKey, Shape("default_shape", kDefaultKey, 1, 64, 64, 1));
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    vyr_library_save_info_s info = {};
    info.default_shape_key = kDefaultKey;

    vyr_vector_t<uint32_t> saved = {};
    // One shape is registered, yet none is collected: it is the default shape and the emitter does
    // not refer to it. Only the key in the save info marks it as the default, so with no such key
    // an unused shape is kept, as the failed-save test shows.
    vyr_CollectSavedShapes(library, &info, &saved);
    EXPECT_EQ(saved.size, 0u);
    vyr__get_shared_emitter_properties(sparks)->image_hash = kDefaultKey;
    // The hash was written straight into the emitter's record, so the library is told to bring
    // this shape's references up to date before the shapes are collected again.
    vyr__update_library_particle_shape_references(library, kDefaultKey);
    vyr_CollectSavedShapes(library, &info, &saved);
    EXPECT_EQ(saved.size, 1u);
    saved.free();
    // Without an entry name the line takes the long form with an empty last field.
    const std::string text = Take(vyr_StreamLibraryData(library, nullptr, 0, &info));
    EXPECT_NE(text.find("\n16776966\ndefault_shape,0,1,64,64,1,77,\n16776967\n"), std::string::npos) << text.substr(0, 120);
}

// ------------------------------------------------------------------------------------------------
// The line writers on their own
// ------------------------------------------------------------------------------------------------

TEST(LibraryLineWriters, PathCoordinatesDropTrailingZerosButKeepOneDigit) {
    // The values cover each way the text can end. 100.0 must lose its decimals but not the zeros
    // before the point, -0.0 keeps its sign, and nan and inf have no point and stay as they are.
    // The largest negative float needs 42 characters here, which still fits the 64-byte string.
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "1.0"}, {0.25f, "0.25"}, {-3.125f, "-3.125"}, {100.0f, "100.0"}, {1e-7f, "0.0"}, {-0.0f, "-0.0"},
        {0.000123f, "0.000123"}, {-3.40282347e38f, "-340282346638528859811704183484516925440.0"}, {NAN, "nan"}, {INFINITY, "inf"},
    };
    for (const Case& c : cases) {
        vyr_str_t<64> text;
        vyr__format_path_coordinate(c.value, &text);
        EXPECT_STREQ(text.text, c.text) << c.value;
        // A vyr_str_t counts its closing NUL in length: "1.0" has length 4.
        EXPECT_EQ(text.length, strlen(c.text) + 1);
    }
}

// printf's text of a line, in the "C" locale, for the comparisons below.
std::string PrintfLine(const char* format, ...) {
    // Large enough for every line compared below. A double prints at most 309 digits before the
    // point, so four of them with signs, decimals and commas stay under 1300 bytes, and the long
    // name line needs about 1510.
    char text[2048];
    va_list args;
    va_start(args, format);
    vyr_FormatString(text, sizeof(text), format, args);
    va_end(args);
    return std::string(text) + "\n";
}

// The line a stream takes from vyr__stream_add_line.
template <typename... Args>
std::string StreamedLine(const char* format, Args... args) {
    vyr_stream_s* stream = vyr__create_stream();
    EXPECT_TRUE(vyr__stream_add_line(stream, format, args...));
    // vyr__stream_add_line ends the line itself, so the result holds the line end but not the NUL.
    // PrintfLine adds "\n" to its own text to match.
    std::string line(stream->data, stream->size - 1);
    vyr__free_stream(stream);
    return line;
}

// The lines are printf's bytes, whoever formats them: every kind of real (random bit patterns, small
// denormals, values whose millionths end in an exact half, negative zero, values past what the line
// formatter writes, not-a-number), the integers at their ends, strings, and a rounding mode other
// than to nearest.
TEST_F(LibraryWriterTest, LinesAreWhatPrintfWritesInTheCLocale) {
    // The seed is fixed, so the values do not change from run to run and the index in a failure
    // message leads back to the same numbers.
    std::mt19937_64 random(11);
    // Picked for the borders of rounding and range. 0.0078125 lies exactly between two millionths
    // and goes to the even one, 0.007812. Counted in millionths, 9.2233720368547e12 is just below
    // the largest signed 64-bit integer and 9.3e12 is above it.
    std::vector<double> reals = {0.0, -0.0, 0.5, 0.0000005, 0.0078125, -0.0078125, 1.0 / 1024, 2.5e-7, 9.2233720368547e12, 9.3e12,
                                 1e300, -1e-320, (double)FLT_MAX, (double)FLT_MIN, (double)-FLT_TRUE_MIN, NAN, -NAN, INFINITY, -INFINITY};
    for (int i = 0; i < 20000; i++) {
        const uint32_t float_bits = (uint32_t)random();
        // Any bit pattern is allowed here, so this also yields denormals, infinities and
        // not-a-number. Copying with memcpy reinterprets the bits without breaking the aliasing
        // rules.
        float f;
        memcpy(&f, &float_bits, sizeof(f));
        reals.push_back((double)f);
        const uint64_t double_bits = random();
        double d;
        memcpy(&d, &double_bits, sizeof(d));
        reals.push_back(d);
        // A multiple of 2^-n: many end in an exact half millionth.
        reals.push_back((double)((int64_t)(random() % 2000001) - 1000000) / (double)(1ull << (random() % 30)));
        // Whole millionths between -10 and 10, pushed slightly off by the rounding to float. The
        // subtraction happens in unsigned arithmetic and wraps, and the cast to int64_t turns it
        // back: a remainder of 0 becomes -10000000 and so -10.0.
        reals.push_back((double)(float)((double)(int64_t)(random() % 20000001 - 10000000) / 1e6));
    }
    // Four values go into each line, so one comparison also covers how fields follow each other.
    // The list holds 19 + 4 * 20000 = 80019 values, and the bound on i + 3 leaves the last three
    // out instead of reading past the end.
    for (size_t i = 0; i + 3 < reals.size(); i += 4) {
        const double a = reals[i], b = reals[i + 1], c = reals[i + 2], d = reals[i + 3];
        ASSERT_EQ(StreamedLine("x,%f,%f,%.6f,%f", a, b, c, d), PrintfLine("x,%f,%f,%.6f,%f", a, b, c, d)) << i;
    }
    const int ints[] = {0, -1, 1, INT_MIN, INT_MAX, 1234567};
    const unsigned unsigneds[] = {0u, 1u, 2147483648u, UINT_MAX};
    for (int i : ints) {
        for (unsigned u : unsigneds) {
            const unsigned long long ull = (unsigned long long)random();
            // "%%" checks that a literal percent sign takes no argument. %i and %d are given the
            // same value and have to agree.
            EXPECT_EQ(StreamedLine("%s=%i,%d,%u,%llu%%", "key", i, i, u, ull), PrintfLine("%s=%i,%d,%u,%llu%%", "key", i, i, u, ull));
        }
    }
    // Conversions the line formatter leaves to printf, and a line too long for one stack buffer.
    EXPECT_EQ(StreamedLine("%5.2f|%x|%g", 3.14159, 255u, 0.1), PrintfLine("%5.2f|%x|%g", 3.14159, 255u, 0.1));
    const std::string long_name(1500, 'n');
    EXPECT_EQ(StreamedLine("%s,%f", long_name.c_str(), 0.25), PrintfLine("%s,%f", long_name.c_str(), 0.25));
    // Rounding upward goes toward positive infinity, so both signs are needed to tell it from
    // rounding to nearest: 0.0000001 becomes 0.000001 and not 0.000000, and -0.0000019 becomes
    // -0.000001 and not -0.000002.
    ASSERT_EQ(fesetround(FE_UPWARD), 0);
    const std::string upward = StreamedLine("%f,%f", 0.0000001, -0.0000019);
    const std::string upward_printf = PrintfLine("%f,%f", 0.0000001, -0.0000019);
    // The mode belongs to the thread and would affect later code, so both lines are formatted
    // first, the mode is put back, and the results are compared after that.
    fesetround(FE_TONEAREST);
    EXPECT_EQ(upward, upward_printf);
    EXPECT_EQ(upward, "0.000001,-0.000001\n");
}

TEST_F(LibraryWriterTest, ForceLinesKeepSlotNumbersAndTheirFormats) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    ASSERT_NE(vyr__add_emitter_force(sparks, vyr_force_noise), nullptr);
    ASSERT_NE(vyr__add_emitter_force(sparks, vyr_force_vortex), nullptr);
    vyr_force_s* unknown = vyr__add_emitter_force(sparks, vyr_force_attract);
    ASSERT_NE(vyr__add_emitter_force(sparks, vyr_force_shockwave), nullptr);
    // The type is changed after adding, so slot 2 stays occupied but holds a type the writer does
    // not know. The force lines must then be numbered 0, 1 and 3, without closing the gap.
    unknown->type = 5; // not a force this library knows: skipped

    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(sparks);
    // Above INT_MAX, so the last field of the vortex line shows that the seed is written unsigned.
    particle->forces[1].seed = 4000000000u;
    vyr_stream_s stream = {};
    ASSERT_TRUE(vyr__stream_emitter_forces(sparks, &stream));
    const std::vector<std::string> lines = SplitLines(std::string(stream.data, stream.size - 1));
    // Free also resets the stream to empty. The same variable is filled again below, and the last
    // loop relies on its size being 0 before anything is written.
    stream.Free();
    ASSERT_EQ(lines.size(), 3u);
    // The second field is the slot and the third the type, and the fields after them depend on the
    // type: noise carries an integer in eighth place, while the vortex line is the longest and
    // ends in its seed.
    EXPECT_EQ(lines[0], "force3,0,4,2,1,1.000000,0.000000,4,0.000000,0.000000,0.000000,0.000000");
    EXPECT_EQ(lines[1], "force3,1,2,2,1,5.000000,0.000000,0.000000,0.000000,0.000000,5.000000,0.000000,1.000000,0.000000,"
                        "0.000000,0.000000,0.000000,0.500000,3,4000000000");
    EXPECT_EQ(lines[2], "force3,3,3,2,1,10.000000,0.000000,0.000000,0.000000,0.000000,5.000000,5.000000,1.000000");

    // Every wave graph is written under its force's slot number, the skipped force's too.
    ASSERT_TRUE(vyr__stream_emitter_force_graph_properties(sparks, &stream));
    const std::vector<std::string> settings = SplitLines(std::string(stream.data, stream.size - 1));
    stream.Free();
    ASSERT_EQ(settings.size(), 4u);
    // rfind with position 0 looks at the start of the line alone, so this is a test for the
    // prefix. The comma after the number keeps a slot from matching a longer one.
    for (size_t i = 0; i < settings.size(); i++) EXPECT_EQ(settings[i].rfind("force_wave_" + std::to_string(i) + ",", 0), 0u) << settings[i];
    ASSERT_TRUE(vyr__stream_emitter_force_graphs(sparks, &stream));
    EXPECT_EQ(SplitLines(std::string(stream.data, stream.size - 1)).size(), 8u) << "two default nodes per wave graph";
    stream.Free();

    // Only particle emitters have forces: not a folder, and not a ribbon emitter, whose record slot
    // number would name some particle record.
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* trail = AddChild(fire, vyr_type_ribbon_emitter, "Trail");
    // Points the ribbon at the record number of the particle emitter that does have forces. A
    // writer that followed the number without checking the descriptor's type would write those
    // four forces here.
    trail->common.emitter_properties = sparks->common.emitter_properties;
    for (vyr_effect_descriptor_s* other : {folder, trail, fire}) {
        ASSERT_TRUE(vyr__stream_emitter_forces(other, &stream));
        ASSERT_TRUE(vyr__stream_emitter_force_graphs(other, &stream));
        ASSERT_TRUE(vyr__stream_emitter_force_graph_properties(other, &stream));
        // Having nothing to write counts as success: the calls return true and leave the stream
        // untouched. An ASSERT on the result alone would not notice lines written for the wrong
        // type.
        EXPECT_EQ(stream.size, 0u) << other->name.text;
    }
}

TEST_F(LibraryWriterTest, PropertyWritersWriteEveryLineOnce) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* trail = AddChild(fire, vyr_type_ribbon_emitter, "Trail");
    struct Case {
        const char* what;
        size_t lines;
        std::function<bool(vyr_stream_s*)> write;
    } cases[] = {
        {"particle emitter", 83, [&](vyr_stream_s* s) {
             return vyr__stream_particle_emitter_properties(sparks, vyr__get_shared_emitter_properties(sparks),
                                                            vyr__get_particle_emitter_properties(sparks), 0xFFFFFFFFu, 0xFFFFFFFFu, s);
         }},
        {"ribbon emitter", 49, [&](vyr_stream_s* s) {
             return vyr__stream_ribbon_emitter_properties(trail, vyr__get_shared_emitter_properties(trail),
                                                          vyr__get_ribbon_emitter_properties(trail), 0xFFFFFFFFu, 0xFFFFFFFFu, s);
         }},
        {"effect", 14, [&](vyr_stream_s* s) { return vyr__stream_effect_properties(fire, s); }},
        {"path", 20, [&](vyr_stream_s* s) { return vyr__stream_path_properties(vyr__get_path(trail), s); }},
    };
    for (const Case& c : cases) {
        vyr_stream_s stream = {};
        ASSERT_TRUE(c.write(&stream)) << c.what;
        const std::vector<std::string> lines = SplitLines(std::string(stream.data, stream.size - 1));
        stream.Free();
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        std::vector<std::string> keys;
        for (const std::string& line : lines) {
            const size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            // Exactly one '=' per line, so a reader can split it into key and value without
            // ambiguity. It also guards against two properties running together for lack of a line
            // end.
            ASSERT_EQ(line.find('=', equals + 1), std::string::npos) << line;
            keys.push_back(line.substr(0, equals));
        }
        std::sort(keys.begin(), keys.end());
        // Sorting brings equal keys next to each other, and adjacent_find then returns the end
        // when there is no pair. Together with the line count this catches a property that was
        // copied and not renamed, which the count alone would accept.
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << c.what << ": a key twice";
    }
}

TEST_F(LibraryWriterTest, GraphSettingsWriteFlagsAsBitValues) {
    vyr_graph_s graph;
    memset((void*)&graph, 0, sizeof(graph));
    graph.easing = 17;
    graph.flags = VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE;
    graph.oscillator_type = 2;
    // The initialiser follows the order of the text's last four fields: frequency, amplitude,
    // offset x, offset y. Four different values make a swapped pair visible.
    graph.oscillator = {1.25f, -2, 0.5f, 3};
    vyr_stream_s stream = {};
    ASSERT_TRUE(vyr__stream_graph_properties("overtime_red", nullptr, &graph, &stream));
    // The bezier flag is left clear to show that a missing flag is written as 0 and not omitted,
    // so every settings line has the same fields.
    EXPECT_STREQ(stream.data, "overtime_red,easing_type=17,use_bezier_sampling=0,multi_node=4,enable_oscillator=2,oscillator_type=2,"
                              "oscillator_frequency=1.250000,oscillator_amplitude=-2.000000,oscillator_offset_x=0.500000,"
                              "oscillator_offset_y=3.000000\n");
    stream.Free();
}

TEST_F(LibraryWriterTest, GraphNodeLinesWithAndWithoutTheName) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_graph_s* life = vyr__get_effect_graph_by_index(fire, 0);
    // vyr__add_graph_to_stream is not given a name, so it has to find one through the graph's
    // type. vyr__stream_graph takes the name as an argument.
    life->type = vyr_graph_global_life;
    vyr_attribute_node_s a = test_kit::HandleNode(0, 2000, VYR_NODE_CURVES_INITIALISED, 0, 0, 0, 0);
    vyr_attribute_node_s b = test_kit::HandleNode(500, 1, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 400, 1, 600, 1.5f);
    // The node at frame 500 is added before the one at frame 0, yet the text lists frame 0 first:
    // nodes are kept in frame order whatever the order of adding.
    ASSERT_NE(vyr__add_graph_node(life, &b), nullptr);
    ASSERT_NE(vyr__add_graph_node(life, &a), nullptr);

    vyr_stream_s stream = {};
    ASSERT_TRUE(vyr__add_graph_to_stream(fire, &stream, life, true));
    ASSERT_TRUE(vyr__add_graph_to_stream(fire, &stream, life, false));
    ASSERT_TRUE(vyr__stream_graph("global_life", fire, life, &stream));
    // The three calls append to one stream. The comparison reads data as a C string, so it also
    // shows that each call wrote over the NUL left by the one before. If it had not, the text
    // would appear to end after the first two lines.
    EXPECT_STREQ(stream.data,
                 "global_life,0.000000,2000.000000,0,0.000000,0.000000,0.000000,0.000000\n"
                 "global_life,500.000000,1.000000,1,400.000000,1.000000,600.000000,1.500000\n"
                 "0.000000,2000.000000,0,0.000000,0.000000,0.000000,0.000000\n"
                 "500.000000,1.000000,1,400.000000,1.000000,600.000000,1.500000\n"
                 "global_life,0.000000,2000.000000,0,0.000000,0.000000,0.000000,0.000000\n"
                 "global_life,500.000000,1.000000,1,400.000000,1.000000,600.000000,1.500000\n");
    stream.Free();

    // A line longer than the writer's stack buffer is written whole all the same.
    const std::string long_name(1500, 'n');
    ASSERT_TRUE(vyr__stream_graph(long_name.c_str(), fire, life, &stream));
    const std::string expected = long_name + ",0.000000,2000.000000,0,0.000000,0.000000,0.000000,0.000000\n" + long_name +
                                 ",500.000000,1.000000,1,400.000000,1.000000,600.000000,1.500000\n";
    EXPECT_EQ(std::string(stream.data), expected);
    // The comparison above stops at the first NUL, so the size is checked as well to show that
    // nothing follows it.
    EXPECT_EQ(stream.size, expected.size() + 1) << "the text and its one NUL";
    stream.Free();
}

TEST_F(LibraryWriterTest, BookmarksStopAtTheFirstFreeSlot) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    struct Case {
        float times[3];
        const char* text;
    } cases[] = {
        {{0.5f, 0, 3}, "bookmark,0,0.500000,0,b0\n"},
        {{0, 1, 2}, ""},
        {{-0.0f, 1, 2}, ""},
        {{NAN, 1.5f, 0}, "bookmark,0,nan,0,b0\nbookmark,1,1.500000,0,b1\n"},
    };
    for (const Case& c : cases) {
        // Clears every slot, so those behind the first three are free and cannot add lines. It
        // also gives the flags field its expected 0.
        memset((void*)fire->bookmarks, 0, sizeof(fire->bookmarks));
        for (int i = 0; i < 3; i++) {
            // A slot is free when its time equals zero, which holds for -0.0 as well. Not-a-number
            // equals nothing, so the slot with it counts as used and is written as "nan". In the
            // first case slot 2 has a time of 3 but is not reached, since slot 1 ends the list.
            fire->bookmarks[i].time = c.times[i];
            fire->bookmarks[i].name.Setf("b%i", i);
        }
        vyr_stream_s stream = {};
        ASSERT_TRUE(vyr__stream_effect_bookmarks(fire, &stream));
        // A stream that was not written to may have no buffer, and a std::string must not be built
        // from a null pointer.
        EXPECT_EQ(stream.data ? std::string(stream.data) : std::string(), c.text);
        stream.Free();
    }
}

// ------------------------------------------------------------------------------------------------
// Names that could break lines
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryWriterTest, NamesNeverBreakOrResplitALine) {
    // Names set behind the setters' backs, as a damaged or foreign library could hold them.
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "x");
    // The name holds the text's own end tag on a line by itself. Written as it is, it would end
    // the library early for a reader. The '=' after \x01 also ends the hex escape, which would
    // otherwise swallow a following 'e'.
    strcpy(fire->name.text, "Fire\n16776972\r\x01=end");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "x");
    strcpy(sparks->name.text, "a,b=c");
    vyr_effect_descriptor_s* nameless = AddChild(fire, vyr_type_emitter, "x");
    memset(nameless->name.text, 0, sizeof(nameless->name.text));
    fire->bookmarks[0].time = 1;
    // A bookmark's name is the last field of a comma-separated line, so its comma has to go as
    // well. It becomes a space, while '=' and the line break become underscores: "in_out _next".
    strcpy(fire->bookmarks[0].name.text, "in=out,\nnext");
    library->particle_shapes.SetIndex(9, Shape("smo,ke=\n16776972.png", 9, 1, 8, 8, 1));
    library->particle_shapes.SetIndex(10, Shape("", 10, 1, 8, 8, 1));

    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_MakePackageEntryNames(library, nullptr, &names);
    // The shape without a name still gets an entry, since its bytes need somewhere to go. In the
    // cleaned names ',', '=' and the line break each turn into one underscore.
    ASSERT_EQ(names.size, 2u);
    EXPECT_STREQ(names.data[0].name.text, "smo_ke__16776972.png");
    EXPECT_STREQ(names.data[1].name.text, "unnamed");
    const std::string text = Take(vyr_StreamLibraryData(library, names.data, names.size, nullptr));
    names.free();

    const std::vector<std::string> lines = SplitLines(text);
    // SplitLines has already removed the line ends, so any control character found here came out
    // of a name.
    for (const std::string& line : lines) {
        for (char c : line) ASSERT_FALSE((unsigned char)c < 0x20 || c == 0x7F) << "a control character in: " << line;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "16776972"), 1) << "only the real end tag";
    EXPECT_EQ(lines.back(), "16776972");
    auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Four characters are replaced one for one: the line break before the number, then the
    // carriage return, \x01 and '='. The number thus ends up inside a name line and no longer
    // counts as a tag.
    EXPECT_TRUE(has("name=Fire_16776972___end"));
    EXPECT_TRUE(has("name=a,b_c")) << "commas are safe in a name line";
    EXPECT_TRUE(has("bookmark,0,1.000000,0,in_out _next"));
    EXPECT_TRUE(has("smo_ke__16776972.png,0,1,8,8,1,9"));
    EXPECT_TRUE(has("unnamed,0,1,8,8,1,10"));
    // Both emitters have a section, the nameless one included, so a missing name drops the line
    // but not the emitter.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "16776962"), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("name=", 0) == 0; }), 2)
        << "the nameless emitter writes no name line";
}

// ------------------------------------------------------------------------------------------------
// The whole tree
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryWriterTest, NestedFoldersAndSubEffectsAreWrittenWhole) {
    vyr_effect_descriptor_s* outer = AddRoot(vyr_type_folder, "Outer");
    vyr_effect_descriptor_s* inner = AddChild(outer, vyr_type_folder, "Inner");
    vyr_effect_descriptor_s* fire = AddChild(inner, vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* burst = AddChild(sparks, vyr_type_effect, "Burst");
    AddChild(burst, vyr_type_emitter, "Bits");
    vyr_effect_descriptor_s* trail = AddChild(fire, vyr_type_ribbon_emitter, "Trail");
    AddChild(trail, vyr_type_effect, "Tip");
    AddChild(outer, vyr_type_effect, "Smoke");
    // Hidden items vanish with everything below them, at any depth.
    vyr_effect_descriptor_s* cut = AddChild(outer, vyr_type_folder, "Cut");
    AddChild(cut, vyr_type_effect, "CutEffect");
    cut->common.state_flags |= VYR_STATE_HIDDEN;
    vyr_effect_descriptor_s* hidden_effect = AddChild(inner, vyr_type_effect, "HiddenEffect");
    AddChild(hidden_effect, vyr_type_emitter, "HiddenChild");
    hidden_effect->common.state_flags |= VYR_STATE_HIDDEN;
    // Hidden items are tried at several places: a folder, an effect in a nested folder, a
    // sub-effect under an emitter, and a root. Their names all differ from the visible ones, so a
    // leak shows up in the list of names.
    AddChild(sparks, vyr_type_effect, "HiddenSub")->common.state_flags |= VYR_STATE_HIDDEN;
    vyr_effect_descriptor_s* hidden_root = AddRoot(vyr_type_effect, "HiddenRoot");
    hidden_root->common.state_flags |= VYR_STATE_HIDDEN;

    const std::string text = Take(vyr_StreamLibraryData(library, nullptr, 0, nullptr));
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind("name=", 0) == 0) names.push_back(line.substr(5));
    }
    // The order is depth first: each item is followed by everything below it before its next
    // sibling. That is why Burst and Bits come between Sparks and Trail, and why Smoke, a child of
    // Outer, comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"Outer", "Inner", "Fire", "Sparks", "Burst", "Bits", "Trail", "Tip", "Smoke"}));

    // The skeleton: each section's start, its blocks' tags, its children, its end.
    const std::string effect_blocks = "16776960 16777003 16777004 16776964 16776965 16776987 16776988 16776968 16776969 16776975 16776976";
    const std::string emitter_blocks = "16776962 16776995 16776996 16776997 16776998 16776999 16777000 16776964 16776965 16776987 16776988";
    const std::string ribbon_blocks = "16776985 16776964 16776965 16776987 16776988 16776987 16776988";
    // The runs of end tags show the nesting: 16776963 16776961 16776963 closes Bits, Burst and
    // Sparks, and 16776961 16776986 16776961 16776974 closes Tip, Trail, Fire and Inner.
    const std::string expected = "16776966 16776967 16776973 16776973 " + effect_blocks + " " + emitter_blocks + " " + effect_blocks +
                                 " " + emitter_blocks + " 16776963 16776961 16776963 " + ribbon_blocks + " " + effect_blocks +
                                 " 16776961 16776986 16776961 16776974 " + effect_blocks + " 16776961 16776974 16776972";
    std::string tags;
    for (const std::string& tag : Tags(text)) tags += (tags.empty() ? "" : " ") + tag;
    EXPECT_EQ(tags, expected);

    // The single-item writers write the same sections.
    vyr_stream_s stream = {};
    ASSERT_TRUE(vyr_StreamEffects(outer, library, &stream));
    // Searching for the section inside the whole text proves that both ways of writing give the
    // same bytes, with no need for a second golden text.
    EXPECT_NE(text.find(std::string(stream.data)), std::string::npos);
    stream.Free();
    ASSERT_TRUE(vyr_StreamEffects(hidden_root, library, &stream));
    ASSERT_TRUE(vyr_StreamEffects(sparks, library, &stream)) << "an emitter is no root item";
    // A hidden root and an emitter are both skipped with success. Callers can tell from the empty
    // stream, not from the result.
    EXPECT_EQ(stream.size, 0u);
    ASSERT_TRUE(vyr_SaveEmitter(sparks, library, &stream));
    EXPECT_EQ(Tags(std::string(stream.data)).front(), "16776962");
    stream.Free();
}

// A sub-effect writes the global graphs it owns; one sharing its chain's leaves them to the effect at
// the top of the chain. Every effect writes its transform graphs' settings. An effect standing
// directly in an effect is no part of the tree the text holds and is not written.
TEST_F(LibraryWriterTest, SubEffectsWriteOnlyTheGlobalGraphsTheyOwn) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    AddChild(sparks, vyr_type_effect, "Own");
    vyr_effect_descriptor_s* shared = vyr_CreateEffectDescriptor(vyr_type_effect);
    vyr__set_effect_name(shared, "Shared");
    shared->library = library;
    // Built by hand because AddChild gives a sub-effect global graphs of its own, as it does for
    // Own. The effect must be attached to the emitter before its graphs are requested, since that
    // is how the chain's list is found and shared.
    vyr__add_effect_to_emitter(sparks, shared);
    vyr__add_library_effect_graphs(library, shared);
    shared->common.transform_graph_list = vyr__add_library_transform_graphs(library);
    // The counts below mean something only if the list really is shared, so this is checked before
    // going on.
    ASSERT_EQ(shared->common.graph_list, fire->common.graph_list);
    ASSERT_NE(vyr__add_graph_node_values(vyr__get_effect_graph_by_index(fire, 0), 0, 2, 0, 0, 2, 0, 2), nullptr);
    AddChild(fire, vyr_type_effect, "Nested");

    const std::vector<std::string> lines = SplitLines(Take(vyr_StreamLibraryData(library, nullptr, 0, nullptr)));
    auto count = [&lines](const char* prefix) {
        return std::count_if(lines.begin(), lines.end(), [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // The node sits in a list that two effects refer to. If the sub-effect wrote it as well, the
    // line would appear twice.
    EXPECT_EQ(count("global_life,0.000000,2.000000"), 1) << "the shared node is written once, by Fire";
    EXPECT_EQ(count("global_life,easing_type="), 2) << "Fire and Own";
    EXPECT_EQ(count("transform_yaw,easing_type="), 4) << "the three effects and the emitter";
    // Fire, Sparks, Own and Shared. The effect added directly under Fire has no line at all.
    EXPECT_EQ(count("name="), 4);
    EXPECT_EQ(count("name=Nested"), 0);
}

TEST_F(LibraryWriterTest, NestingPastTheLimitIsRefused) {
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "f");
    // The root folder is depth 0 and the loop adds one folder for each depth up to the limit, so a
    // chain of VYR_LIBRARY_TEXT_MAX_DEPTH + 1 folders is the longest that can be written. One more
    // makes the call below return no stream at all, and not a shortened text.
    for (int depth = 1; depth <= VYR_LIBRARY_TEXT_MAX_DEPTH; depth++) folder = AddChild(folder, vyr_type_folder, "f");
    EXPECT_NE(Take(vyr_StreamLibraryData(library, nullptr, 0, nullptr)), "(null)") << "the deepest nesting written";
    AddChild(folder, vyr_type_folder, "f");
    EXPECT_EQ(Take(vyr_StreamLibraryData(library, nullptr, 0, nullptr)), "(null)");
    vyr_stream_s stream = {};
    // The single-item writer keeps to the same limit. It reports through its result, and the
    // caller's stream still has to be freed, as it may hold the part written before the refusal.
    EXPECT_FALSE(vyr_StreamEffects(library->effects.data[0], library, &stream));
    stream.Free();
}

// ------------------------------------------------------------------------------------------------
// The library package
// ------------------------------------------------------------------------------------------------

struct Entry {
    // Entries are returned in the order in which the package stores them, so tests can check the
    // order as well as the contents.
    std::string name;
    std::string bytes;
};

std::vector<Entry> ReadPackage(const std::string& path, uint32_t* library_version = nullptr) {
    std::vector<Entry> entries;
    vyr_package_s* package = vyr__create_package(nullptr);
    // EXPECT is used because this function returns a value, and an ASSERT needs a function
    // returning void. Zero means that the file was loaded.
    EXPECT_EQ(vyr__load_package_file(path.c_str(), package), 0u) << path;
    if (library_version) *library_version = package->header.library_version;
    for (uint32_t i = 0; i < package->entries.data.size; i++) {
        std::string name = package->entries.data.data[i].name;
        vyr_package_entry_info_t* entry = vyr__get_package_file(package, name.c_str());
        // An entry that is missing or has no bytes becomes an empty string. Name and bytes are
        // copied, so the result stays valid after the package is freed below.
        entries.push_back({name, entry && entry->size ? std::string(entry->data.data, entry->size) : std::string()});
    }
    vyr__free_package(package);
    return entries;
}

TEST_F(LibraryWriterTest, PackageHoldsTextNotesStatisticsAndShapes) {
    BuildGoldenLibrary();
    // This shape has the name of the entry that holds the library text. It is renamed with its key
    // in hex, 555 being 0x22b, so its entry is data_0000022b.txt, while its line keeps "data.txt"
    // as the shape's name.
    library->particle_shapes.SetIndex(555, Shape("data.txt", 555, 1, 2, 2, 5)); // must not replace the text
    const std::string spark_bytes = "spark image bytes";
    const std::string fake_text = "not the library";
    vyr_shape_bytes_s bytes[] = {
        {kSparkKey, spark_bytes.data(), spark_bytes.size()},
        {kSmokeKey, kPngBytes, sizeof(kPngBytes)},
        {555, fake_text.data(), fake_text.size()},
    };
    const std::string notes_text = "# Fire\nnotes";
    // The second note is empty and must not produce an entry. The first one's entry is named after
    // the effect's path hash.
    vyr_author_notes_s notes[] = {{effect->path_hash, notes_text.data(), notes_text.size()}, {42, "", 0}};
    vyr_library_save_info_s info = {};
    info.shapes = bytes;
    info.shape_count = 3;
    info.default_shape_key = kDefaultKey;
    info.notes = notes;
    info.note_count = 2;

    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("library.vyr");
    ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, path.c_str(), &info));
    // The save goes through a temporary file next to the target, and a successful save must not
    // leave it behind.
    EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"library.vyr"});

    uint32_t version = 0;
    const std::vector<Entry> entries = ReadPackage(path, &version);
    EXPECT_EQ(version, 3u);
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    const std::string notes_name = "notes_" + std::to_string(effect->path_hash) + ".md";
    // Shapes follow in the order in which they were registered and not by key: 555 is the smallest
    // key and still comes last. The default shape has no entry because no emitter uses it.
    EXPECT_EQ(names, (std::vector<std::string>{"data.txt", notes_name, "stats.struct", "spark.png", "smoke.png", "data_0000022b.txt"}));

    vyr_vector_t<vyr_package_entry_name_s> entry_names = {};
    // The same info is used for the names here as for the save, so both pick the same shapes and
    // the same renamed entries. With other names the shape lines would differ.
    vyr_MakePackageEntryNames(library, &info, &entry_names);
    const std::string text = Take(vyr_StreamLibraryData(library, entry_names.data, entry_names.size, &info));
    entry_names.free();
    EXPECT_EQ(entries[0].bytes, text) << "the library text without its NUL";
    EXPECT_NE(text.find("\ndata.txt,0,1,2,2,5,555,data_0000022b.txt\n"), std::string::npos);
    EXPECT_EQ(entries[1].bytes, notes_text);
    EXPECT_EQ(entries[3].bytes, spark_bytes);
    EXPECT_EQ(entries[4].bytes, std::string((const char*)kPngBytes, sizeof(kPngBytes)));
    EXPECT_EQ(entries[5].bytes, fake_text);

    // "stats.struct": 72 little-endian bytes: roots, emitters, ribbon emitters, 0, shapes, then zeros.
    ASSERT_EQ(entries[2].bytes.size(), 72u);
    const unsigned char* stats = (const unsigned char*)entries[2].bytes.data();
    // Five 32-bit numbers, lowest byte first. The shape count is 4 although three shapes were
    // saved, because it includes the unused default shape.
    const unsigned char expected_head[20] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(memcmp(stats, expected_head, sizeof(expected_head)), 0);
    for (size_t i = 20; i < 72; i++) EXPECT_EQ(stats[i], 0) << i;

    // A recovery package holds the text and the shapes only.
    info.recovery = true;
    const std::string recovery = folder.at("library.vyr_r");
    ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, recovery.c_str(), &info));
    names.clear();
    for (const Entry& entry : ReadPackage(recovery)) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"data.txt", "spark.png", "smoke.png", "data_0000022b.txt"}));

    // Built in memory (as a recovery snapshot is), the package is the saved file byte for byte.
    vyr_stream_s* image = vyr_BuildEffectLibraryPackage(library, &info);
    ASSERT_NE(image, nullptr);
    // A package image has no closing NUL, so its full size is compared. This differs from the text
    // streams, where the last byte is left out.
    EXPECT_EQ(std::string(image->data, image->size), ReadFile(recovery));
    vyr__free_stream(image);
}

TEST_F(LibraryWriterTest, AFailedPackageSaveLeavesTheOldFile) {
    BuildGoldenLibrary();
    temporary_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.at("library.vyr");
    const std::string old_contents = "the library as it was";
    ASSERT_TRUE(WriteFile(path, old_contents));

    // The folder cannot take the temporary file (a folder stands in its place).
    ASSERT_EQ(mkdir((path + ".vyrtmp").c_str(), 0755), 0);
    EXPECT_FALSE(vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr));
    EXPECT_EQ(ReadFile(path), old_contents);
    // The folder has to go again, or the later cases would fail for this reason and not for their
    // own.
    ASSERT_EQ(rmdir((path + ".vyrtmp").c_str()), 0);

    // The disk fills up part-way (a file-size limit stands in for it).
    const std::string big(256 * 1024, 'b');
    vyr_shape_bytes_s bytes = {kSparkKey, big.data(), big.size()};
    vyr_library_save_info_s info = {};
    info.shapes = &bytes;
    info.shape_count = 1;
    const bool saved = test_kit::WithFileSizeLimit(64 * 1024, [&] { return vyr_SaveEffectLibraryPackage(library, path.c_str(), &info); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), old_contents);
    EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"library.vyr"}) << "no temporary file left";

    // A folder that does not exist, and no path at all.
    EXPECT_FALSE(vyr_SaveEffectLibraryPackage(library, folder.at("missing/library.vyr").c_str(), nullptr));
    EXPECT_FALSE(vyr_SaveEffectLibraryPackage(library, "", nullptr));
    EXPECT_FALSE(vyr_SaveEffectLibraryPackage(nullptr, path.c_str(), nullptr));

    // And then a save that can succeed replaces it.
    EXPECT_TRUE(vyr_SaveEffectLibraryPackage(library, path.c_str(), &info));
    // The info has no default shape key this time, so default_shape is kept like any other shape
    // although nothing uses it. Shapes without bytes still get their entry.
    EXPECT_EQ(ReadPackage(path).size(), 5u) << "text, statistics and three shapes";
}

// ------------------------------------------------------------------------------------------------
// The folder library
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryWriterTest, FolderLibraryWritesSafeShapeFileNames) {
    AddRoot(vyr_type_effect, "Fire");
    struct Named {
        const char* name;
        uint64_t key;
        const char* file;
    } shapes[] = {
        {"../../evil\n.png", 101, "_._.__evil_.png"},
        {"a/b.png", 102, "a_b.png"},
        {"CON.png", 103, "_CON.png"},
        {".hidden.png", 104, "_hidden.png"},
        {"Smoke.png", 0x1000000A5ull, "Smoke_000000a5.png"},
        {"smoke.png", 0x2000000B6ull, "smoke_000000b6.png"},
        {"fire..png", 107, "fire._png"},
    };
    std::vector<std::string> contents;
    std::vector<vyr_shape_bytes_s> bytes;
    for (const Named& shape : shapes) {
        library->particle_shapes.SetIndex(shape.key, Shape(shape.name, shape.key, 1, 4, 4, 1));
        contents.push_back(std::string("bytes of ") + shape.file);
    }
    // The pointers are taken in a second loop, once contents has stopped growing. Growing the
    // vector can move short strings, and a pointer taken earlier would then lead to freed memory.
    for (size_t i = 0; i < contents.size(); i++) bytes.push_back({shapes[i].key, contents[i].data(), contents[i].size()});
    vyr_library_save_info_s info = {};
    info.shapes = bytes.data();
    info.shape_count = (uint32_t)bytes.size();

    temporary_folder temp;
    ASSERT_FALSE(temp.path.empty());
    // Neither of the two folders exists yet, so the save has to create both. The extra level also
    // gives the "../../" in the first shape's name room to climb, which the listing of the outer
    // folder would show.
    const std::string folder = temp.at("lib/nested");
    vyr_save_error_t error;
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error)) << error.text;
    EXPECT_EQ(error.characters(), 0u);
    EXPECT_EQ(Listing(temp.path), std::vector<std::string>{"lib"}) << "nothing outside the library folder";
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"effects.txt", "shapes"}));
    std::vector<std::string> expected_files;
    for (const Named& shape : shapes) expected_files.push_back(shape.file);
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(Listing(folder + "/shapes"), expected_files);
    for (size_t i = 0; i < contents.size(); i++) {
        EXPECT_TRUE(vyr__is_safe_shape_file_name(shapes[i].file)) << shapes[i].file;
        EXPECT_EQ(ReadFile(folder + "/shapes/" + shapes[i].file), contents[i]);
    }

    const std::string text = ReadFile(folder + "/effects.txt");
    EXPECT_EQ(text.rfind("library_version=1\nfile_version=6\n16776966\n", 0), 0u);
    // The text keeps the slashes and dots of the shape's name and replaces the line break alone,
    // since a name field is not a path. The file name that was used follows as the last field.
    EXPECT_NE(text.find("\n../../evil_.png,0,1,4,4,1,101,_._.__evil_.png\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\nSmoke.png,0,1,4,4,1,4294967461,Smoke_000000a5.png\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(LibraryWriterTest, FolderLibraryRefusesForeignFoldersAndKeepsUnknownFiles) {
    AddRoot(vyr_type_effect, "Fire");
    library->particle_shapes.SetIndex(201, Shape("new.png", 201, 1, 4, 4, 1));
    library->particle_shapes.SetIndex(202, Shape("old.png", 202, 1, 4, 4, 1));
    vyr_library_save_info_s info = {};
    temporary_folder temp;
    ASSERT_FALSE(temp.path.empty());
    vyr_save_error_t error;

    // A file where the folder should be, and a folder of someone else's files.
    const std::string file = temp.at("file");
    ASSERT_TRUE(WriteFile(file, "x"));
    EXPECT_FALSE(vyr_SaveEffectLibraryFolder(library, file.c_str(), &info, &error));
    EXPECT_EQ(std::string(error.text), "\"" + file + "\" already exists and is not a folder.");
    const std::string foreign = temp.at("foreign");
    ASSERT_EQ(mkdir(foreign.c_str(), 0755), 0);
    // The file has the right name but not the "library_version=" first line of a saved library, so
    // the name alone does not make a folder a library.
    ASSERT_TRUE(WriteFile(foreign + "/effects.txt", "version=1\n"));
    EXPECT_FALSE(vyr_SaveEffectLibraryFolder(library, foreign.c_str(), &info, &error));
    EXPECT_EQ(std::string(error.text), "\"" + foreign +
                                           "\" is not empty and has no Vyrelight effects.txt in it, so nothing was written in case it "
                                           "contains unrelated files.");
    // The refusal must come before anything is created, so there is no shapes folder here either.
    EXPECT_EQ(Listing(foreign), std::vector<std::string>{"effects.txt"});

    // A library folder: a stale file with a shape's bytes is removed, an empty one too, a file the
    // editor never wrote is kept.
    const std::string folder = temp.at("library");
    // No shape bytes are given in this save, yet both shapes get a file, as the listing after the
    // next save shows.
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error)) << error.text;
    const std::string old_bytes = "old shape";
    vyr_hasher_s hasher;
    // A stale file is recognised by its contents and not by its name. The key is the hash of the
    // bytes, and entering it in shape_files tells the library that it knows this file. The bytes
    // are then stored under an unrelated name, renamed.png, which the next save has to find and
    // remove.
    const uint64_t old_key = vyr_Hash(&hasher, old_bytes.data(), old_bytes.size(), 0);
    library->shape_files.SetIndex(old_key, vyr_shape_file_s{});
    ASSERT_TRUE(WriteFile(folder + "/shapes/renamed.png", old_bytes));
    ASSERT_TRUE(WriteFile(folder + "/shapes/empty.png", ""));
    // The hash of these bytes is not entered in the library, and the file is not empty, so neither
    // reason for removing a file applies.
    ASSERT_TRUE(WriteFile(folder + "/shapes/drawing.png", "the artist's own file"));
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error)) << error.text;
    EXPECT_EQ(Listing(folder + "/shapes"), (std::vector<std::string>{"drawing.png", "new.png", "old.png"}));

    // A shape file changed outside the editor survives when the caller asks to keep such files.
    ASSERT_TRUE(WriteFile(folder + "/shapes/new.png", "edited outside"));
    info.keep_unknown_shape_files = true;
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error));
    EXPECT_EQ(ReadFile(folder + "/shapes/new.png"), "edited outside");
    info.keep_unknown_shape_files = false;
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error));
    EXPECT_EQ(ReadFile(folder + "/shapes/new.png"), "edited outside") << "no bytes to write: the file is not emptied";
    const std::string new_bytes = "new shape";
    const vyr_shape_bytes_s given = {201, new_bytes.data(), new_bytes.size()};
    // With bytes for the key and the keep option off, the edited file is replaced. The two saves
    // before this one each lacked one of these conditions and left it alone.
    info.shapes = &given;
    info.shape_count = 1;
    ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error));
    EXPECT_EQ(ReadFile(folder + "/shapes/new.png"), new_bytes);
    info.shapes = nullptr;
    info.shape_count = 0;

    // A failed write keeps the old "effects.txt" and removes nothing.
    const std::string before = ReadFile(folder + "/effects.txt");
    // An empty file is one that a successful save removes, as seen above. It is still there at the
    // end, which shows that the clean-up is skipped after a failed write.
    ASSERT_TRUE(WriteFile(folder + "/shapes/stale.png", ""));
    ASSERT_EQ(mkdir((folder + "/effects.txt.vyrtmp").c_str(), 0755), 0);
    // Changes the first line of the text, so the comparison with the old contents would fail if
    // the new text had been written after all.
    library->library_version = 9;
    EXPECT_FALSE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error));
    EXPECT_EQ(std::string(error.text), "Some files could not be written to \"" + folder + "\", so the folder is incomplete.");
    EXPECT_EQ(ReadFile(folder + "/effects.txt"), before);
    EXPECT_TRUE(Exists(folder + "/shapes/stale.png"));
}

} // namespace
