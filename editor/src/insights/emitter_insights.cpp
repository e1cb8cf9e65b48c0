// The particle emitter's insight report: how and where its particles spawn, its notes on spawn
// locations and the GPU, how its particles are aligned, its spawn options, and over the particles'
// lives their lifetime, spawn rate, spin and colour.
#include "insights/insights.h"

#include <math.h>

#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

const char* const kEmissionTypeTexts[] = {
    "This emitter uses [emission type](emission_type) point so all particles will spawn from a single point.",
    "This emitter uses [emission type](emission_type) area so all particles will spawn within an area around the position of the emitter.",
    "This emitter uses [emission type](emission_type) line so all particles will spawn along a line.",
    "This emitter uses [emission type](emission_type) ellipse so all particles will spawn within an ellipse shape around the position of the emitter.",
    "This emitter uses [emission type](emission_type) cylinder so all particles will spawn within a cylinder shape around the position of the emitter.",
    "This emitter uses [emission type](emission_type) icosphere so all particles will spawn on the surface of an icosphere at regular points depending "
    "on the [sub divisions](icosphere_sub_divisions).",
    "This emitter uses [emission type](emission_type) path so all particles will spawn along a path that you can define under Path Settings. Path "
    "Settings only show if the emitter has Path as it's emission type selected.",
    "This emitter uses [emission type](emission_type) \"other emitter\" so all particles will spawn at the location of particles spawned by another "
    "emitter in this effect. ",
    "This emitter uses [emission type](emission_type) \"Spawn on Ribbon\" so all particles will spawn on the ribbon emitter you specify within this "
    "effect. ",
    "This emitter uses [emission type](emission_type) disc so all particles will spawn on a flat 2d disc around the position of the emitter.",
    "This emitter uses [emission type](emission_type) user, so the game places its particles with its own spawn code. The editor spawns them from a "
    "single point, as Point does.",
};

const char* const kBillboardingTexts[] = {
    "[The billboarding option](billboarding) is set to always face the camera. You can rotate the sprite with the [angle "
    "setting](camera_aligned_shape_angle).",
    "[The billboarding option](billboarding) is set to free align, so the sprite of the particle can be any rotation. Use [the angle "
    "values](free_aligned_shape_angle) to adjust the rotation of the sprite.",
    "[The billboarding option](billboarding) is set to always face the camera and align to vector. This means that the particle can be rotated about "
    "the [alignment vector](alignment_vector) while still facing the camera.",
    "[The billboarding option](billboarding) is set to align to motion, so each sprite turns to follow the direction its particle is travelling.",
};

vyr_graph_s* emitter_graph(vyr_effect_descriptor_s* emitter, uint32_t index) {
    static vyr_graph_s empty = {}; // a missing list reads as a graph without nodes
    vyr_graph_s* graph = DescriptorGraph(emitter, index);
    return graph ? graph : &empty;
}

void add_lifetime(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    const vyr_graph_s* life = emitter_graph(emitter, vyr_emitter_graph_base_life);
    const vyr_graph_s* variation = emitter_graph(emitter, vyr_emitter_graph_variation_life);
    if (GraphChangesOvertime(life))
        section->AddLine("  * The [base lifetime](base_lifetime) of the particles spawned by this emitter changes over the lifetime of the effect.");
    else if (vyr__graph_node_count(life) && !(GraphFirstValue(life) == 1000.0f))
        section->AddLine("  * Particles that are spawned by this emitter will expire after %.0f milliseconds as set on the [base life](base_lifetime) graph.",
                         (double)GraphFirstValue(life));
    if (GraphChangesOvertime(variation))
        section->AddLine("  * The lifetime of the particles also varies by an amount that changes over the lifetime of the emitter, set on the [variation "
                         "life](variation_life) graph.");
    else if (!(GraphFirstValue(variation) == 0.0f))
        section->AddLine("  * The lifetime of the particles varies by up to %.0f milliseconds as set on the [variation life](variation_life) graph.",
                         (double)GraphFirstValue(variation));
}

void add_spawn_rate(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    if (emitter->common.state_flags & VYR_STATE_SINGLE) {
        section->AddLine("  * This emitter is set to [spawn](single) all of it's particles in one go as specified under spawn options.");
        return;
    }
    const vyr_graph_s* amount = emitter_graph(emitter, vyr_emitter_graph_base_amount);
    const bool finite = vyr__is_finite_emitter(emitter);
    const uint32_t count = vyr__graph_node_count(amount);
    if (finite && GraphChangesOvertime(amount) && count)
        section->AddLine("  * This is a finite emitter, meaning that it will spawn particles for a time before stopping. This is set on the [base spawn "
                         "rate](base_amount) and [spawn rate variation](variation_amount) graphs. When the emitter is first create it will spawn %.0f "
                         "particles per second and then after %.0f milliseconds it will stop.",
                         (double)GraphFirstValue(amount), (double)vyr__graph_node(amount, count - 1)->frame);
    else if (finite)
        section->AddLine("  * The [spawn rate](base_amount) is 0 so this emitter doesn't spawn any particles over time.");
    else if (GraphChangesOvertime(amount))
        section->AddLine("  * The [spawn rate](base_amount) of the emitter changes over its lifetime.");
    else if (!GraphIsDefault(amount, 1.0f))
        section->AddLine("  * This emitter will continuously spawn particles at a rate of %.0f particles per second as set on the [spawn rate](base_amount) "
                         "graph.",
                         (double)GraphFirstValue(amount));
    if (GraphHasValues(emitter_graph(emitter, vyr_emitter_graph_variation_amount)))
        section->AddLine("  * The spawn rate will also [vary](variation_amount).");
}

void add_spin(vyr_stream_s* section, vyr_effect_descriptor_s* emitter, uint32_t option) {
    if (!EmitterHasSpin(emitter, option)) return;
    AddSpinInsight(section, emitter_graph(emitter, vyr_emitter_graph_base_roll_spin), emitter_graph(emitter, vyr_emitter_graph_variation_roll_spin),
                   emitter_graph(emitter, vyr_emitter_graph_overtime_roll_spin), "");
    if (option != 1 && option != 3) return;
    const uint64_t before = section->size;
    AddSpinInsight(section, emitter_graph(emitter, vyr_emitter_graph_base_pitch_spin), emitter_graph(emitter, vyr_emitter_graph_variation_pitch_spin),
                   emitter_graph(emitter, vyr_emitter_graph_overtime_pitch_spin), "pitch ");
    AddSpinInsight(section, emitter_graph(emitter, vyr_emitter_graph_base_yaw_spin), emitter_graph(emitter, vyr_emitter_graph_variation_yaw_spin),
                   emitter_graph(emitter, vyr_emitter_graph_overtime_yaw_spin), "yaw ");
    if (section->size != before)
        section->AddLine("  * Because the particles in this emitter are [not set to only face the camera](billboarding), they can be spun on the pitch and "
                         "yaw axis as well as the roll axis.");
}

void add_particle_color(vyr_stream_s* section, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs) {
    const vyr_graph_s* channels[3] = {emitter_graph(emitter, vyr_emitter_graph_overtime_red), emitter_graph(emitter, vyr_emitter_graph_overtime_green),
                                      emitter_graph(emitter, vyr_emitter_graph_overtime_blue)};
    AddColorInsights(section, "particle", "emitter", channels, emitter->common.state_flags, inputs->emitter_hue, "");
    AddAppearanceInsights(section, "particle", emitter_graph(emitter, vyr_emitter_graph_overtime_blendfactor),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_heat_response), emitter_graph(emitter, vyr_emitter_graph_overtime_intensity),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_alpha_sharpness),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_curved_alpha), "");
}

// The "### Particle Size" bullets: the base size (uniform or width and height) and its scale over
// each particle's life.
void add_size(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    const uint32_t flags = emitter->common.property_flags;
    const vyr_graph_s* base_width = emitter_graph(emitter, vyr_emitter_graph_base_width);
    const vyr_graph_s* base_height = emitter_graph(emitter, vyr_emitter_graph_base_height);
    if (flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) {
        if (GraphChangesOvertime(base_width))
            section->AddLine("  * The [base size](base_size) of the particles changes over the lifetime of the emitter.");
        else if (!GraphIsDefault(base_width, 0.1f))
            section->AddLine("  * The [base size](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_width));
        if (GraphHasValues(emitter_graph(emitter, vyr_emitter_graph_variation_width)))
            section->AddLine("  * The size varies based on the [size variation](variation_size) graph.");
    } else {
        section->AddLine("  * The [base size](base_size) of the particles is not uniform so the width and height can be independently changed.");
        if (GraphChangesOvertime(base_width))
            section->AddLine("  * The [base width](base_size) of the particles changes over the lifetime of the emitter.");
        else
            section->AddLine("  * The [base width](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_width));
        if (GraphChangesOvertime(base_height))
            section->AddLine("  * The [base height](base_size) of the particles changes over the lifetime of the emitter.");
        else
            section->AddLine("  * The [base height](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_height));
        if (!GraphIsDefault(emitter_graph(emitter, vyr_emitter_graph_variation_width), 0.0f))
            section->AddLine("  * The [width varies](variation_size) per particle.");
        if (!GraphIsDefault(emitter_graph(emitter, vyr_emitter_graph_variation_height), 0.0f))
            section->AddLine("  * The [height varies](variation_size) per particle.");
    }
    const vyr_graph_s* overtime_width = emitter_graph(emitter, vyr_emitter_graph_overtime_width);
    const vyr_graph_s* overtime_height = emitter_graph(emitter, vyr_emitter_graph_overtime_height);
    if (flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) {
        if (GraphEasedOscillates(overtime_width))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is set to oscillate which can give it a pulsating effect.");
        else if (GraphChangesOvertime(overtime_width))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is scaled by a value that %s, as a multiple of the base size.",
                             DescribeGraphShape(overtime_width, "", 1.0f).c_str());
        else if (!GraphIsDefault(overtime_width, 1.0f))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is held at %.2f times the base size.",
                             (double)GraphFirstValue(overtime_width));
        return;
    }
    section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is not uniform so their width and height can be independently "
                     "changed.");
    if (GraphChangesOvertime(overtime_width))
        section->AddLine("  * The width of the particle changes over its lifetime.");
    else if (!GraphIsDefault(overtime_width, 1.0f))
        section->AddLine("  * The width of the particle is held at %.2f times its base width.", (double)GraphFirstValue(overtime_width));
    if (GraphChangesOvertime(overtime_height))
        section->AddLine("  * The height of the particle changes over its lifetime.");
    else if (!GraphIsDefault(overtime_height, 1.0f))
        section->AddLine("  * The height of the particle is held at %.2f times its base height.", (double)GraphFirstValue(overtime_height));
}

// The "### Particle Weight" bullets: the base and varied weight, its scale over each particle's life,
// and how it behaves as gravity against the drag.
void add_weight(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    if (!EmitterHasWeight(emitter)) return;
    const vyr_graph_s* base = emitter_graph(emitter, vyr_emitter_graph_base_weight);
    const vyr_graph_s* variation = emitter_graph(emitter, vyr_emitter_graph_variation_weight);
    const vyr_graph_s* overtime = emitter_graph(emitter, vyr_emitter_graph_overtime_weight);
    if (GraphChangesOvertime(base))
        section->AddLine("  * The particles have a [base weight](base_weight) that %s over the lifetime of the emitter.",
                         DescribeGraphShape(base, " units per second", 1.0f).c_str());
    else if (!GraphIsDefault(base, 0.0f))
        section->AddLine("  * The particles are pulled %s by a [base weight](base_weight) of %.2f %s per second.", GraphFirstValue(base) > 0.0f ? "down" : "up",
                         (double)fabsf(GraphFirstValue(base)), "units");
    if (GraphChangesOvertime(variation))
        section->AddLine("  * The particles have a [weight variation](variation_weight) that %s over the lifetime of the emitter.",
                         DescribeGraphShape(variation, " units per second", 1.0f).c_str());
    else if (!GraphIsDefault(variation, 0.0f))
        section->AddLine("  * The particles [vary their weight](variation_weight) by %.2f %s per second.", (double)GraphFirstValue(variation), "units");
    if (!GraphIsDefaultRamp(overtime, 0.0f, 1.0f)) {
        if (GraphChangesOvertime(overtime))
            section->AddLine("  * The weight is [scaled](overtime_weight) over the lifetime of the particles by a value that %s.",
                             DescribeGraphShape(overtime, "", 1.0f).c_str());
        else
            section->AddLine("  * The weight is [scaled](overtime_weight) by %.2f for the whole lifetime of the particles.", (double)GraphFirstValue(overtime));
    }
    const bool trajectory = emitter->common.control_profile & vyr_profile_path_trajectory;
    if (trajectory || GraphIsDefault(base, 0.0f)) return;
    const vyr_particle_emitter_properties_s* particles = vyr__get_particle_emitter_properties(emitter);
    const float drag = particles ? particles->drag_half_life : 0.0f;
    if (drag > 0.0f)
        section->AddLine("  * Weight is gravity here, so the particles start with no fall speed and pick it up. [Drag](drag_half_life) holds them at a fall "
                         "speed of %.2f %s per second.",
                         (double)(fabsf(GraphFirstValue(base)) / drag), "units");
    else
        section->AddLine("  * Weight is gravity here, so the particles start with no fall speed and keep gaining it for their whole life. Add "
                         "[drag](drag_half_life) to hold them at a fall speed instead.");
}

// The "## Path Settings" section of a path emitter: how its path is built, extruded, rotated and sampled.
void add_path_settings(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter) {
    vyr_emitter_path_s* path = vyr_GetEmitterPath(emitter);
    if (!IsPathCondition(nullptr, nullptr, emitter, path)) return;
    stream->AddLine("\n## Path Settings");
    stream->AddLine("### Path Generation");
    stream->AddLine("  * There are %i nodes used to create the path. You can use the [path tools](path_tools) in the preview tab to draw the path with "
                    "various options available to get the path that you want.",
                    (int)path->path_node_count);
    if (path->flags & VYR_PATH_REVERSE_DIRECTION)
        stream->AddLine("  * The path is [reversed](path_reverse_direction) when created. This means that when using [spawn on grid](spawn_on_grid) it will "
                        "start spawning from the opposite end of the path. It also means that traversing the path and [sampling](path_position_dictates_life) "
                        "based on the position on the path is reversed as well.");
    if (!(path->offset.x == 0.0f) || !(path->offset.y == 0.0f) || !(path->offset.z == 0.0f))
        stream->AddLine("  * The [offset](path_offset) of the path is set to %.2f, %.2f, %.2f. You can right click on any node on the path (with [path "
                        "tools](path_tools) active) and set the offset to that node. The offset sets the origin of the path.",
                        (double)path->offset.x, (double)path->offset.y, (double)path->offset.z);
    if (EmitterPathIsExtruded(emitter)) {
        stream->AddLine("\n### Path Extrusion");
        if (path->path_extrusion_type == 0)
            stream->AddLine("  * The path is being extruded using [Arc extrusion](path_extrusion_type) meaning that when particles are spawned on the path they "
                            "are rotated in an arc around the y axis using the values on the [arc size](path_arc_size) and [arc offset](path_arc_offset) graphs.");
        else if (path->path_extrusion_type == 1)
            stream->AddLine("  * The path is being extruded using [Linear extrusion](path_extrusion_type) meaning that when particles are spawned on the path "
                            "they are positioned either side of the path randomly with the amount specific on the [extrusion](path_extrusion_amount) graph.");
    }
    if (!(path->path_rotation_range == 0.0f)) {
        stream->AddLine("\n### Path Rotation");
        stream->AddLine("  * The path is rotated within a range of %.1f degrees set by the [path rotation range](path_rotation_range) value. Paths are rotated "
                        "within a cone around the [pitch and yaw](path_rotation_pitch_yaw) values.",
                        (double)vyr_RadiansToDegrees(path->path_rotation_range));
        AddAngleStepsInsight(stream, &path->rotation_steps, "path rotation", "path_rotation_distribution", "path_rotation_steps");
        if (path->rotation_steps.distribution == 0 && (path->flags & VYR_PATH_ROTATION_RANGE_YAW_ONLY))
            stream->AddLine("  * [Rotation Range on Y Axis Only](path_rotation_range_type) is checked so the path will only be rotated around the y-axis only.");
        if (path->maximum_active_paths > 1)
            stream->AddLine("  * There is more then 1 [maximum active paths](path_maximum_active_paths) so the emitter will rotate %u paths within the range set "
                            "by [path rotation range](path_rotation_range) and cycle through spawning along those paths.",
                            path->maximum_active_paths);
        if (path->maximum_path_cycles != 0)
            stream->AddLine("  * [Maximum paths](path_maximum_paths) is set to %u so the emitter will only spawn this number of paths before it stops spawning. A "
                            "path ends when its rotation lifetime runs out or, when spawning on the grid in order, when it reaches the end of the grid.",
                            path->maximum_path_cycles);
        if (PathCanCycleRotationCondition(nullptr, nullptr, emitter, path) && path->path_rotation_lifetime > 0.0f)
            stream->AddLine("  * [Rotation lifetime](path_rotation_cycle_length) is set to %.0f so the emitter will generate newly rotated paths after this "
                            "length of milliseconds.",
                            (double)path->path_rotation_lifetime);
        if (path->path_rotation_stagger > 0.0f)
            stream->AddLine("  * [Rotation stagger](path_rotation_stagger) is set to %.0f milliseconds so the emitter will stagger the start of each active path "
                            "up to the [maximum active paths](path_maximum_active_paths) one after the other. After that each path is replaced as soon as it "
                            "ends, so they stay staggered.",
                            (double)path->path_rotation_stagger);
    }
    const uint32_t flags = emitter->common.property_flags;
    const uint32_t sampling =
        VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING | VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING | VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING;
    if (!(flags & sampling)) return;
    stream->AddLine("\n### Graph Sampling Based on Path Position");
    if (flags & VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING)
        stream->AddLine("  * [Color overtime](path_position_dictates_life) is checked so the particles will sample from the color, intensity and blendfactor "
                        "overtime graphs based on their position on the path.");
    if (flags & VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING)
        stream->AddLine("  * [Velocity overtime](path_position_dictates_life) is checked so the particles will sample from the velocity overtime graph based "
                        "on their position on the path.");
    if (flags & VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING)
        stream->AddLine("  * [Size overtime](path_position_dictates_life) is checked so the particles will sample from the size overtime graph based on their "
                        "position on the path.");
}

// The "## Particle Image" section: the shape drawn, how its frames animate, and an off-centre handle.
void add_particle_image(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const vyr_shared_emitter_properties_s* shared,
                        const vyr_gpu_particle_properties_s* gpu) {
    stream->AddLine("## Particle Image");
    const vyr_image_data_s* image = emitter->common.image;
    const uint32_t state = emitter->common.state_flags;
    stream->Appendf("The [image](image) being used to draw the particles for this emitter is %s. ", image ? image->name.c_str() : "");
    if (image && image->frame_count > 1.0f) {
        stream->Appendf("This image has %.0f frames of animation", (double)image->frame_count);
        if (state & VYR_STATE_IMAGE_ANIMATE) {
            stream->Appendf(" and is set to [animate](animation_options) over all the frames at %.0f frames per second.",
                            (double)(shared ? shared->image_frame_rate : 0.0f));
            if (state & VYR_STATE_IMAGE_REVERSE_ANIMATION) stream->Appendf(" This animation will run in [reverse](animation_options).");
            if (state & VYR_STATE_IMAGE_PLAY_ONCE) stream->Appendf(" Once the animation reaches the end of the frames then it will stop animating.");
        } else {
            stream->Appendf(" but does not [animate](animation_options), it will just be a static frame set by the [start frame](animation_options).");
        }
        if (state & VYR_STATE_IMAGE_RANDOM_START_FRAME)
            stream->Appendf(" Note that [random start frame](animation_options) is set so a random image from the animation frames will be picked for each "
                            "particle that is spawned.");
    }
    stream->Appendf("\n");
    if (gpu && (!(gpu->image_handle_x == 0.5f) || !(gpu->image_handle_y == 0.5f)))
        stream->AddLine("\nThe [handle](image_handle) of the image is offset to %.2f, %.2f rather than the centre, so if the image is rotated it will be rotated "
                        "around this point.",
                        (double)gpu->image_handle_x, (double)gpu->image_handle_y);
}

} // namespace

void AddEmitterRestrictionNotes(vyr_stream_s* group, uint32_t notes) {
    if (notes & EmitterNote_RibbonAnchored)
        group->AddLine("  * The effect spawns at [user locations](<User Spawn Locations>), so this ribbon stays anchored where it spawns and its "
                       "[relative position](r_relative_position) and [lag](r_lag_enable) are ignored.");
    if (notes & EmitterNote_SourceOnCpu)
        group->AddLine("  * [Run on GPU](run_on_gpu) is on, but another emitter in the effect spawns from this one's particles, so it's simulated on the CPU.");
    if (notes & EmitterNote_NoTraversal)
        group->AddLine("  * [Run on GPU](run_on_gpu) is on, so [edge traversal](edge_traversal), [using the path as a trajectory](use_path_as_trajectory) "
                       "and sampling graphs on path position aren't available.");
    if (notes & EmitterNote_SingleDoesNotLoop)
        group->AddLine("  * [Run on GPU](run_on_gpu) doesn't loop singles, so the [loop amount](single_shot_limit) is fixed at 1.");
    if (notes & EmitterNote_NotSorted)
        group->AddLine("  * The effect is [drawn in order](draw_order), but this emitter [runs on the GPU](run_on_gpu), so its particles aren't sorted.");
    const uint32_t force_notes = notes & (ForceNote_OriginFollowsLocation | ForceNote_WindNotTurned | ForceNote_WorldWindTurned | ForceNote_FieldStaysAtEffect);
    if (force_notes)
        group->AddLine("  * The effect spawns at [user locations](<User Spawn Locations>), which changes how some of its [forces](emitter_forces) act: "
                       "see the notes beside each force.");
}

void CreateEmitterInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs) {
    vyr_stream_s section = {}, group = {};
    stream->AddLine("## %s - Emitter Insights", emitter->name.c_str());
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    const uint32_t type = shared ? shared->emission_type : 0;
    if (type < sizeof kEmissionTypeTexts / sizeof kEmissionTypeTexts[0]) stream->AddLine("%s\n", kEmissionTypeTexts[type]);

    AddEmitterRestrictionNotes(&group, EmitterRestrictions(emitter));
    EmitSection(stream, &group, "\n## Spawn Locations and GPU");

    add_path_settings(stream, emitter);

    const vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(emitter);
    const uint32_t option = gpu ? (gpu->flags & 3u) : 0;
    stream->AddLine("\n## Particle Rotation and Alignment");
    stream->AddLine("%s", kBillboardingTexts[option]);

    if (shared && shared->layer)
        section.AddLine("The [layer](layer) of the emitter is set to %i so any particles will be drawn over the top of emitter particles that have a lower "
                        "layer number.\n",
                        (int)shared->layer);
    if (emitter->common.loop_length > 0.0f)
        section.AddLine("This emitter is set to [loop over](emitter_loop_length) it's graph data every %.0f milliseconds.\n", (double)emitter->common.loop_length);
    if (emitter->common.delay_spawning > 0.0f)
        section.AddLine("Particles will [delay their spawning](delay_spawning) by %.0f milliseconds from the time that the emitter is created.\n",
                        (double)emitter->common.delay_spawning);
    if (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION)
        section.AddLine("All particles will stay [relative](relative_position) to the emitter as it changes position.\n");
    if (emitter->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA)
        section.AddLine("The emitter will [orient to the camera](orient_to_camera) once when it's created, so its shape faces the viewer. It doesn't keep "
                        "tracking the camera after that, and its pitch, yaw and roll graphs still apply on top.\n");
    EmitSection(stream, &section, "\n## Spawn Options");
    stream->Appendf("\n");
    add_particle_image(stream, emitter, shared, gpu);

    struct Subsection {
        const char* heading;
        void (*add)(vyr_stream_s*, vyr_effect_descriptor_s*);
    };
    const Subsection kSubsections[] = {{"\n### Particle Lifetime", add_lifetime}, {"\n### Particle Spawn Rate", add_spawn_rate}};
    for (const Subsection& subsection : kSubsections) {
        subsection.add(&section, emitter);
        EmitSection(&group, &section, subsection.heading);
    }
    add_size(&section, emitter);
    EmitSection(&group, &section, "\n### Particle Size");
    add_weight(&section, emitter);
    EmitSection(&group, &section, "\n### Particle Weight");
    add_spin(&section, emitter, option);
    EmitSection(&group, &section, "\n### Particle Spin");
    add_particle_color(&section, emitter, inputs);
    EmitSection(&group, &section, "\n### Particle Color");
    EmitSection(stream, &group, "\n## Particle Behaviour Overtime");
    section.Free();
    group.Free();
}

} // namespace vyr_editor
