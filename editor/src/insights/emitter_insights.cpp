// The particle emitter's insight report: how and where its particles spawn, its notes on spawn
// locations and the GPU, how its particles are aligned, its spawn options, and over the particles'
// lives their lifetime, spawn rate, spin and colour.
#include "insights/insights.h"

#include <math.h>

#include "interface/name_tables.h"
#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

// Indexed by the emission type, so the order has to follow the vyr_emission values: point is 0,
// other emitter 7 and spawn on ribbon 8. CreateEmitterInsights compares the type with the array's
// length first, so a type past the end gets no sentence.
const char* const kEmissionTypeTexts[] = {
    "This emitter uses [emission type](emission_type) point so all particles will spawn from a single point.",
    "This emitter uses [emission type](emission_type) area so all particles will spawn within an area around the position of the emitter.",
    "This emitter uses [emission type](emission_type) line so all particles will spawn along a line.",
    "This emitter uses [emission type](emission_type) ellipse so all particles will spawn within an ellipse shape around the position of the emitter.",
    "This emitter uses [emission type](emission_type) cylinder so all particles will spawn within a cylinder shape around the position of the emitter.",
    "This emitter uses [emission type](emission_type) icosphere so all particles will spawn on the surface of an icosphere at regular points depending "
    "on the [sub divisions](icosphere_sub_divisions).",
    "This emitter uses [emission type](emission_type) path so all particles will spawn along a path that you can define under Path Settings. Path "
    "Settings only show if the emitter has Path as its emission type selected.",
    "This emitter uses [emission type](emission_type) \"other emitter\" so all particles will spawn at the location of particles spawned by another "
    "emitter in this effect. ",
    "This emitter uses [emission type](emission_type) \"Spawn on Ribbon\" so all particles will spawn on the ribbon emitter you specify within this "
    "effect. ",
    "This emitter uses [emission type](emission_type) disc so all particles will spawn on a flat 2d disc around the position of the emitter.",
    "This emitter uses [emission type](emission_type) user, so the game places its particles with its own spawn code. The editor spawns them from a "
    "single point, as Point does.",
};

// Indexed by the low two bits of the GPU properties' flags, which can only give 0 to 3, so four
// entries cover each case without a bounds check. The same number is passed to add_spin, where 1
// (free align) and 3 (align to motion) allow pitch and yaw.
const char* const kBillboardingTexts[] = {
    "[The billboarding option](billboarding) is set to always face the camera. You can rotate the sprite with the [angle "
    "setting](camera_aligned_shape_angle).",
    "[The billboarding option](billboarding) is set to free align, so the sprite of the particle can be any rotation. Use [the angle "
    "values](free_aligned_shape_angle) to adjust the rotation of the sprite.",
    "[The billboarding option](billboarding) is set to always face the camera and align to vector. This means that the particle can be rotated about "
    "the [alignment vector](vector_alignment) while still facing the camera.",
    "[The billboarding option](billboarding) is set to align to motion, so each sprite turns to follow the direction its particle is travelling.",
};

// The wording is passed in so that the shared helper can phrase its sentences for particles; only
// the base and variation life graphs are chosen here.
void add_lifetime(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    AddLifetimeInsights(section, InsightGraph(emitter, vyr_emitter_graph_base_life), InsightGraph(emitter, vyr_emitter_graph_variation_life),
                        "Particles that are spawned", "particles", "");
}

// Describes at most one main case for the base rate, then the variation, then the particles added
// by distance travelled. The order of the tests matters, since a finite emitter's graph usually
// changes over time too and would otherwise get the more general sentence.
void add_spawn_rate(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    // Single emitters release their particles at once, so the rate per second, its variation and
    // the distance spacing are all left out. The amount is covered by AddSingleSpawnInsight under
    // the spawn options.
    if (emitter->common.state_flags & VYR_STATE_SINGLE) {
        section->AddLine("  * This emitter is set to [spawn](single) all of its particles in one go as specified under spawn options.");
        return;
    }
    const vyr_graph_s* amount = InsightGraph(emitter, vyr_emitter_graph_base_amount);
    const bool finite = vyr_IsFiniteEmitter(emitter);
    const uint32_t count = vyr_GraphNodeCount(amount);
    // The count is tested because the last node is read at count - 1, which would wrap to a huge
    // index for an unsigned 0. With a first node of 100 and a last node at frame 500, the text
    // says 100 particles per second, stopping after 500 milliseconds. A finite emitter that fails
    // this test falls to the next branch and is described as having a rate of 0.
    if (finite && GraphChangesOvertime(amount) && count)
        section->AddLine("  * This is a finite emitter, meaning that it will spawn particles for a time before stopping. This is set on the [base spawn "
                         "rate](base_amount) and [spawn rate variation](variation_amount) graphs. When the emitter is first create it will spawn %.0f "
                         "particles per second and then after %.0f milliseconds it will stop.",
                         (double)GraphFirstValue(amount), (double)vyr_GraphNode(amount, count - 1)->frame);
    else if (finite)
        section->AddLine("  * The [spawn rate](base_amount) is 0 so this emitter doesn't spawn any particles over time.");
    else if (GraphChangesOvertime(amount))
        section->AddLine("  * The [spawn rate](base_amount) of the emitter changes over its lifetime.");
    else if (!GraphIsDefault(amount, 1.0f))
        section->AddLine("  * This emitter will continuously spawn particles at a rate of %.0f particles per second as set on the [spawn rate](base_amount) "
                         "graph.",
                         (double)GraphFirstValue(amount));
    // Tested separately from the base rate, so the variation is mentioned whichever of the
    // sentences above was written, or when none was because the rate is the default of 1.
    if (GraphHasValues(InsightGraph(emitter, vyr_emitter_graph_variation_amount)))
        section->AddLine("  * The spawn rate will also [vary](variation_amount).");
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(emitter);
    // Negating the "greater than" test also turns away a spacing that isn't a number, which a
    // "less than or equal" test would let through.
    if (!particles || !CanSpawnOverDistanceCondition(nullptr, nullptr, emitter, nullptr) || !(particles->spawn_distance_spacing > 0.0f)) return;
    const float spacing = particles->spawn_distance_spacing, rate = particles->spawn_distance_max_rate;
    section->AddLine("  * A further particle is spawned every %.3f units the emitter travels, set with [spawn distance spacing](spawn_distance_spacing), so "
                     "trails stay evenly filled however fast the emitter moves.",
                     (double)spacing);
    // A maximum rate of 0 is taken as no limit, so nothing is said. Otherwise the speed at which
    // the limit starts to bite is spacing times rate: with a particle every 0.5 units and at most
    // 20 per second, the trail thins above 10 units per second.
    if (rate > 0.0f)
        section->AddLine("  * Those extra particles are [limited](spawn_distance_max_rate) to %.1f per second, so above %.2f units per second the trail starts "
                         "to thin out.",
                         (double)rate, (double)(spacing * rate));
}

// The option is the two-bit billboarding value worked out in CreateEmitterInsights. Roll is
// described for each option that has spin, while pitch and yaw are added only for the options
// where the sprite isn't simply turned to the camera.
void add_spin(vyr_stream_s* section, vyr_effect_descriptor_s* emitter, uint32_t option) {
    if (!EmitterHasSpin(emitter, option)) return;
    AddSpinInsight(section, InsightGraph(emitter, vyr_emitter_graph_base_roll_spin), InsightGraph(emitter, vyr_emitter_graph_variation_roll_spin),
                   InsightGraph(emitter, vyr_emitter_graph_overtime_roll_spin), "");
    // Options 0 and 2 both keep the sprite facing the camera, so only roll is reported for them,
    // even if their pitch or yaw graphs hold values.
    if (option != 1 && option != 3) return;
    // The size is remembered so that the closing explanation is added only when the pitch or yaw
    // call has written something. Comparing sizes avoids having to repeat the helper's own tests
    // here.
    const uint64_t before = section->size;
    AddSpinInsight(section, InsightGraph(emitter, vyr_emitter_graph_base_pitch_spin), InsightGraph(emitter, vyr_emitter_graph_variation_pitch_spin),
                   InsightGraph(emitter, vyr_emitter_graph_overtime_pitch_spin), "pitch ");
    AddSpinInsight(section, InsightGraph(emitter, vyr_emitter_graph_base_yaw_spin), InsightGraph(emitter, vyr_emitter_graph_variation_yaw_spin),
                   InsightGraph(emitter, vyr_emitter_graph_overtime_yaw_spin), "yaw ");
    if (section->size != before)
        section->AddLine("  * Because the particles in this emitter are [not set to only face the camera](billboarding), they can be spun on the pitch and "
                         "yaw axis as well as the roll axis.");
}

// Gathers the graphs for the two shared helpers: first the colour channels, then the graphs for
// blending, heat response, intensity and alpha.
void add_particle_color(vyr_stream_s* section, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs) {
    // The order is red, green, blue, and the helper receives the array without any labels, so it
    // has to stay that way.
    const vyr_graph_s* channels[3] = {InsightGraph(emitter, vyr_emitter_graph_overtime_red), InsightGraph(emitter, vyr_emitter_graph_overtime_green),
                                      InsightGraph(emitter, vyr_emitter_graph_overtime_blue)};
    // The list holds the colour interpolation mode. An emitter outside a library, or one whose
    // list isn't found, is described as using linear sRGB interpolation.
    const vyr_graph_list_s* list = emitter->library ? vyr_GetLibraryGraphList(emitter->library, emitter->common.graph_list) : nullptr;
    AddColorInsights(section, "particle", "emitter", channels, emitter->common.state_flags, inputs->emitter_hue, "",
                     list ? list->color_interpolation_mode : vyr_color_linear_srgb);
    AddAppearanceInsights(section, "particle", InsightGraph(emitter, vyr_emitter_graph_overtime_blendfactor),
                          InsightGraph(emitter, vyr_emitter_graph_overtime_heat_response), InsightGraph(emitter, vyr_emitter_graph_overtime_intensity),
                          InsightGraph(emitter, vyr_emitter_graph_overtime_alpha_sharpness),
                          InsightGraph(emitter, vyr_emitter_graph_overtime_curved_alpha), "");
}

// The "### Particle Size" bullets: the base size (uniform or width and height) and its scale over
// each particle's life.
void add_size(vyr_stream_s* section, vyr_effect_descriptor_s* emitter) {
    const uint32_t flags = emitter->common.property_flags;
    const vyr_graph_s* base_width = InsightGraph(emitter, vyr_emitter_graph_base_width);
    const vyr_graph_s* base_height = InsightGraph(emitter, vyr_emitter_graph_base_height);
    // With uniform size the width graph stands for both dimensions, so the height graphs are never
    // consulted in this branch. The base size and the size over lifetime have separate uniform
    // flags, so one can be uniform while the other isn't.
    if (flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) {
        // A constant size is printed only if it differs from 0.1, the default; an untouched
        // emitter therefore gets no line for its base size. A changing graph has no single value
        // to show, so only the fact is stated.
        if (GraphChangesOvertime(base_width))
            section->AddLine("  * The [base size](base_size) of the particles changes over the lifetime of the emitter.");
        else if (!GraphIsDefault(base_width, 0.1f))
            section->AddLine("  * The [base size](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_width));
        if (GraphHasValues(InsightGraph(emitter, vyr_emitter_graph_variation_width)))
            section->AddLine("  * The size varies based on the [size variation](variation_size) graph.");
    } else {
        // Unlike the uniform case, both dimensions are always reported here, even at their
        // default, so that the reader can compare the two numbers.
        section->AddLine("  * The [base size](base_size) of the particles is not uniform so the width and height can be independently changed.");
        if (GraphChangesOvertime(base_width))
            section->AddLine("  * The [base width](base_size) of the particles changes over the lifetime of the emitter.");
        else
            section->AddLine("  * The [base width](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_width));
        if (GraphChangesOvertime(base_height))
            section->AddLine("  * The [base height](base_size) of the particles changes over the lifetime of the emitter.");
        else
            section->AddLine("  * The [base height](base_size) of the particles is %.2f.", (double)GraphFirstValue(base_height));
        // The variation graphs are compared with 0, which means no variation, and width and height
        // are tested apart because either can vary alone.
        if (!GraphIsDefault(InsightGraph(emitter, vyr_emitter_graph_variation_width), 0.0f))
            section->AddLine("  * The [width varies](variation_size) per particle.");
        if (!GraphIsDefault(InsightGraph(emitter, vyr_emitter_graph_variation_height), 0.0f))
            section->AddLine("  * The [height varies](variation_size) per particle.");
    }
    // From here on the graphs run over each particle's life and act as multipliers of the base
    // size, so their neutral value is 1 and not 0.1.
    const vyr_graph_s* overtime_width = InsightGraph(emitter, vyr_emitter_graph_overtime_width);
    const vyr_graph_s* overtime_height = InsightGraph(emitter, vyr_emitter_graph_overtime_height);
    if (flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) {
        // Oscillation is tested before the general change test, because an oscillating graph would
        // otherwise be described by its shape and the pulsating effect would go unmentioned.
        if (GraphEasedOscillates(overtime_width))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is set to oscillate which can give it a pulsating effect.");
        else if (GraphChangesOvertime(overtime_width))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is scaled by a value that %s, as a multiple of the base size.",
                             DescribeGraphShape(overtime_width, "", 1.0f).c_str());
        else if (!GraphIsDefault(overtime_width, 1.0f))
            section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is held at %.2f times the base size.",
                             (double)GraphFirstValue(overtime_width));
        // The rest handles width and height separately, so the uniform case has to stop here or it
        // would also be reported as not uniform.
        return;
    }
    section->AddLine("  * The [size over the lifetime](overtime_size) of the particles is not uniform so their width and height can be independently "
                     "changed.");
    // A multiplier held at 1 leaves the width as it is and gets no line. A constant such as 0.5 is
    // reported as held at 0.50 times the base width; the height below follows the same rule.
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
    // Leaving here writes nothing into the section, so EmitSection later drops the Particle Weight
    // heading altogether.
    if (!EmitterHasWeight(emitter)) return;
    const vyr_graph_s* base = InsightGraph(emitter, vyr_emitter_graph_base_weight);
    const vyr_graph_s* variation = InsightGraph(emitter, vyr_emitter_graph_variation_weight);
    const vyr_graph_s* overtime = InsightGraph(emitter, vyr_emitter_graph_overtime_weight);
    // A changing weight is described by its shape, a constant one by direction and amount. The
    // sign picks the word and fabsf removes it from the number, so a weight of -3 reads as pulled
    // up by 3.00 and not as up by -3.00. A constant 0 is the default and gives no line.
    if (GraphChangesOvertime(base))
        section->AddLine("  * The particles have a [base weight](base_weight) that %s over the lifetime of the emitter.",
                         DescribeGraphShape(base, " units per second", 1.0f).c_str());
    else if (!GraphIsDefault(base, 0.0f))
        section->AddLine("  * The particles are pulled %s by a [base weight](base_weight) of %.2f %s per second.", GraphFirstValue(base) > 0.0f ? "down" : "up",
                         (double)fabsf(GraphFirstValue(base)), "units");
    // The variation is reported on its own, so an emitter with a base weight of 0 can still be
    // said to vary its weight.
    if (GraphChangesOvertime(variation))
        section->AddLine("  * The particles have a [weight variation](variation_weight) that %s over the lifetime of the emitter.",
                         DescribeGraphShape(variation, " units per second", 1.0f).c_str());
    else if (!GraphIsDefault(variation, 0.0f))
        section->AddLine("  * The particles [vary their weight](variation_weight) by %.2f %s per second.", (double)GraphFirstValue(variation), "units");
    // The default here is a ramp with the values 0 and 1 and not a constant, so an untouched graph
    // would count as changing over time. It has to be ruled out first, or each emitter with weight
    // would get this bullet.
    if (!GraphIsDefaultRamp(overtime, 0.0f, 1.0f)) {
        if (GraphChangesOvertime(overtime))
            section->AddLine("  * The weight is [scaled](overtime_weight) over the lifetime of the particles by a value that %s.",
                             DescribeGraphShape(overtime, "", 1.0f).c_str());
        else
            section->AddLine("  * The weight is [scaled](overtime_weight) by %.2f for the whole lifetime of the particles.", (double)GraphFirstValue(overtime));
    }
    // Particles on a path trajectory are placed by the path, so the closing remark on falling and
    // drag is left out for them. It's also left out when the base weight is the default 0, since
    // there is then no steady pull to describe.
    const bool trajectory = emitter->common.control_profile & vyr_profile_path_trajectory;
    if (trajectory || GraphIsDefault(base, 0.0f)) return;
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(emitter);
    // Without particle properties the drag counts as 0, which selects the text about fall speed
    // that keeps growing.
    const float drag = particles ? particles->drag_half_life : 0.0f;
    // The steady fall speed is the weight divided by the drag value, so a weight of 2 with a drag
    // of 0.5 gives 4 units per second. The test for a positive drag also keeps the division away
    // from zero. For a weight that changes over time, the figure is based on the graph's first
    // value.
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
    // Emitters that don't pass the path test return before the heading is written. This function
    // writes straight to the stream instead of going through a buffer, so each heading needs such
    // a test in front of it.
    if (!IsPathCondition(nullptr, nullptr, emitter, path)) return;
    stream->AddLine("\n## Path Settings");
    // The sentence for a reversed path is passed in because it mentions grid spawning and sampling
    // by position, which are particle emitter matters; the helper itself is given the rest of the
    // path data.
    AddPathGenerationInsights(stream, path, "",
                              "The path is [reversed](path_reverse_direction) when created. This means that when using [spawn on grid](spawn_on_grid) it "
                              "will start spawning from the opposite end of the path. It also means that traversing the path and "
                              "[sampling](path_position_dictates_life) based on the position on the path is reversed as well.");
    if (EmitterPathIsExtruded(emitter)) {
        stream->AddLine("\n### Path Extrusion");
        if (path->path_extrusion_type == vyr_path_extrusion_arc)
            stream->AddLine("  * The path is being extruded using [Arc extrusion](path_extrusion_type) meaning that when particles are spawned on the path they "
                            "are rotated in an arc around the y axis using the values on the [arc size](path_arc_size) and [arc offset](path_arc_offset) graphs.");
        else if (path->path_extrusion_type == vyr_path_extrusion_linear)
            stream->AddLine("  * The path is being extruded using [Linear extrusion](path_extrusion_type) meaning that when particles are spawned on the path "
                            "they are positioned either side of the path randomly with the amount specific on the [extrusion](path_extrusion_amount) graph.");
    }
    // The bullets on active paths, maximum paths, rotation lifetime and stagger all sit inside
    // this test. With a rotation range of 0 none of them is written, even if those values are
    // still set on the path.
    if (!(path->path_rotation_range == 0.0f)) {
        AddPathRotationInsights(stream, path, "");
        // One active path is the ordinary case and needs no remark; from two upwards the emitter
        // has several rotated paths to cycle through.
        if (path->maximum_active_paths > 1)
            stream->AddLine("  * There is more then 1 [maximum active paths](path_maximum_active_paths) so the emitter will rotate %u paths within the range set "
                            "by [path rotation range](path_rotation_range) and cycle through spawning along those paths.",
                            path->maximum_active_paths);
        // A value of 0 stands for no limit on the number of paths, so it's passed over instead of
        // being printed as "0 paths".
        if (path->maximum_path_cycles != 0)
            stream->AddLine("  * [Maximum paths](path_maximum_paths) is set to %u so the emitter will only spawn this number of paths before it stops spawning. A "
                            "path ends when its rotation lifetime runs out or, when spawning on the grid in order, when it reaches the end of the grid.",
                            path->maximum_path_cycles);
        // A positive lifetime is not enough: the condition must also allow rotation cycling, so a
        // value left over from other settings isn't described as being in effect.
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
    // The three flags are joined into one mask so that a single test decides whether the
    // subsection is needed. A new sampling flag has to be added both here and as a bullet below;
    // if it's missing from the mask, its bullet appears only when another flag is set.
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
void add_particle_image(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const vyr_gpu_particle_properties_s* gpu) {
    // There is no line break in front of this heading, unlike the others, because the caller
    // writes one just before the call.
    stream->AddLine("## Particle Image");
    AddImageInsight(stream, emitter, "The [image](image) being used to draw the particles for this emitter is %s. ", "particle", "");
    // 0.5, 0.5 is the centre of the image and is not reported. One coordinate off centre is enough
    // for the sentence, so a handle of 0.50, 1.00 is still printed in full.
    if (gpu && (!(gpu->image_handle_x == 0.5f) || !(gpu->image_handle_y == 0.5f)))
        stream->AddLine("\nThe [handle](image_handle) of the image is offset to %.2f, %.2f rather than the centre, so if the image is rotated it will be rotated "
                        "around this point.",
                        (double)gpu->image_handle_x, (double)gpu->image_handle_y);
}

// The paired emitter of an Other Emitter (7) or Spawn on Ribbon (8) emitter: who it spawns from, the
// factor graphs, and the multiplied spawn rate.
void add_paired_emitter(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const vyr_shared_emitter_properties_s* shared) {
    // This one flag picks the nouns and the help page ids throughout the function, so the two
    // emission types can share most of the text. The caller runs this only for types that
    // vyr_EmitsFromAnotherEmitter accepts.
    const bool ribbon = shared->emission_type == vyr_emission_spawn_on_ribbon;
    // A hash of 0 means that no emitter has been picked. Without a library, or when the lookup
    // returns null, the result is the same null, so a pairing whose target can't be found is also
    // worded as none chosen.
    vyr_effect_descriptor_s* paired =
        shared->paired_emitter_hash && emitter->library ? vyr_GetLibraryEffectByKey(emitter->library, shared->paired_emitter_hash) : nullptr;
    if (paired) {
        // The sentence is put together from three calls, with the link in the middle. Only the
        // last one ends the line, and its extra line break leaves a blank line so that markdown
        // starts a new paragraph.
        stream->Appendf("The %s that this is [paired](%s) with is ", ribbon ? "ribbon" : "emitter", ribbon ? "paired_ribbon_emitter" : "paired_emitter");
        AppendMarkdownLink(stream, paired->name.c_str(), paired->path.c_str());
        stream->AddLine(".\n");
    } else {
        stream->AddLine("Currenty no %s has been chosen to be [paired](%s) with.\n", ribbon ? "ribbon" : "emitter",
                        ribbon ? "paired_ribbon_emitter" : "paired_emitter");
    }
    const uint32_t state = emitter->common.state_flags;
    // The grid flag has another meaning for this emission type: it makes particles spawn gradually
    // along the ribbon's length. That is why it's described here and not with the grid texts in
    // add_spawn_shape.
    if (ribbon && (state & VYR_STATE_SPAWN_ON_GRID))
        stream->AddLine("[Spawn over length of ribbon](spawn_on_ribbon) is checked so particles spawn gradually along the ribbon, with the point along it "
                        "picked by the age of the ribbon, rather than anywhere on its length.\n");
    stream->AddLine("With this emission type the emitter also has the following graphs that allow you to scale certain attributes of particles that are "
                    "spawned by this emitter according to the age of the %s where it's spawning at: [Life Factor](factor_life), [Size "
                    "Factor](factor_size), [Velocity Factor](factor_velocity) and [Intensity Factor](factor_intensity).\n",
                    ribbon ? "ribbon" : "particle");
    // A single emitter has no continuous rate to multiply, so the flag is ignored for it. For
    // other emission types the same flag ties the amount to the area size, which add_spawn_shape
    // describes.
    if ((state & VYR_STATE_SINGLE) || !(emitter->common.property_flags & VYR_PROPERTY_USE_SPAWN_RATIO)) return;
    if (ribbon)
        stream->AddLine("[Multiply spawn rate](use_spawn_ratio) is checked meaning that the spawn rate of this emitter is multiplied by the number of ribbons "
                        "that currently exist in the source ribbon emitter, so you get a consistent number of particles on each ribbon however many there "
                        "are.\n");
    else
        stream->AddLine("[Multiply spawn rate](use_spawn_ratio) is checked meaning that for every particle that currently exists in the source emitter the "
                        "spawn rate of this emitter is multiplied. This means that no matter how many particles there are in the source emitter you will "
                        "still get a consistent number of particles spawned and they won't thin out as the source emitter spawns more particles.\n");
}

// The paragraphs on the shape particles spawn over: random icosphere points, the area size, spawn
// amount by area, filling, open ends, even distribution and grid emission.
void add_spawn_shape(vyr_stream_s* stream, vyr_effect_descriptor_s* e, const vyr_shared_emitter_properties_s* shared) {
    // Each paragraph pairs a condition function, which asks whether the option applies to this
    // emitter, with the flag itself. Both are needed because a flag can remain set after the
    // emission type has been changed to one that doesn't use it.
    const uint32_t state = e->common.state_flags, flags = e->common.property_flags;
    if (IsIcoSphereCondition(nullptr, nullptr, e, nullptr) && (state & VYR_STATE_GRID_SPAWN_RANDOM))
        stream->AddLine("The icosphere is set to spawn randomly over its surface rather than in sequence because [Spawn Randomly](grid_spawn_random) is "
                        "checked.\n");
    const vyr_graph_s* area[3] = {InsightGraph(e, vyr_emitter_graph_emitter_width), InsightGraph(e, vyr_emitter_graph_emitter_height),
                                  InsightGraph(e, vyr_emitter_graph_emitter_depth)};
    // The three sizes are printed as one triple taken from the first values, which would mislead
    // if any of them changed over time, so one changing graph suppresses the sentence.
    const bool area_changes = GraphChangesOvertime(area[0]) || GraphChangesOvertime(area[1]) || GraphChangesOvertime(area[2]);
    // One dimension that differs from 1 is enough: an area of 2 x 1 x 1 is printed whole, while 1
    // x 1 x 1 is the default and is left out.
    const bool area_set = !GraphIsDefault(area[0], 1.0f) || !GraphIsDefault(area[1], 1.0f) || !GraphIsDefault(area[2], 1.0f);
    if (IsAreaCondition(nullptr, nullptr, e, nullptr) && !area_changes && area_set)
        stream->AddLine("[The area size](area_size) of the emitter is %.2f x %.2f x %.2f.\n", (double)GraphFirstValue(area[0]),
                        (double)GraphFirstValue(area[1]), (double)GraphFirstValue(area[2]));
    // This is the area meaning of the ratio flag. Points have no area to scale by and singles have
    // no rate, so both are excluded before the flag is looked at.
    if (IsNotPointCondition(nullptr, nullptr, e, nullptr) && CanUseSpawnRatioCondition(nullptr, nullptr, e, nullptr) && !(state & VYR_STATE_SINGLE) &&
        (flags & VYR_PROPERTY_USE_SPAWN_RATIO))
        stream->AddLine("[Base spawn amount on area size](use_spawn_ratio) is checked so the amount of particles to spawn is tied to how big the emission "
                        "area is. The larger the area, the more particles that will be spawned.\n");
    if (CanFillAreaCondition(nullptr, nullptr, e, nullptr) && (state & VYR_STATE_FILL_AREA))
        stream->AddLine("[Fill area](fill_area) is checked so particles will spawn throughout the whole volume of the shape rather than only on its "
                        "surface.\n");
    // The text states that fill area is not checked without testing it here, so it relies on
    // CanOpenEndsCondition to turn away filled shapes. Keep that in mind when changing the
    // condition.
    if (CanOpenEndsCondition(nullptr, nullptr, e, nullptr) && (flags & VYR_PROPERTY_AREA_OPEN_ENDS))
        stream->AddLine("The emitter area will have its [ends open](area_open_ends). This means that particles will spawn on the surface of the area "
                        "(because [fill area](fill_area) is not checked) except for the top and bottom ends.\n");
    if (IsEllipseOrDiscCondition(nullptr, nullptr, e, nullptr) && (state & VYR_STATE_UNIFORM_DISTRIBUTION))
        stream->AddLine("[Even distribution](uniform_distribution) is checked so particles are spaced evenly over the shape instead of placed at random, "
                        "which avoids the clumps and gaps you get with a small number of large particles.\n");
    // What follows concerns only grid spawning, so this is the normal way out for emitters that
    // place particles at random.
    if (!CanGridSpawnCondition(nullptr, nullptr, e, nullptr) || !(state & VYR_STATE_SPAWN_ON_GRID)) return;
    // The counts are widened to double to match the %.0f in the texts, which prints them without
    // decimals. The short names follow the order rows, columns, depth and not the axes of the
    // effect.
    const double x = shared->grid_rows, y = shared->grid_columns, z = shared->grid_depth;
    // Shapes use different counts of the three: an area uses all, a cylinder the rows and columns,
    // a line only the columns, and a path or disc only the rows. Printing a count that the shape
    // doesn't use would show a stale number from another emission type.
    switch (shared->emission_type) {
    case vyr_emission_area:
        stream->AddLine("[Grid emission](spawn_on_grid) is checked so particles spawn on a grid of [%.0f x %.0f x %.0f points](grid_points) within the area "
                        "rather than at random positions.\n",
                        x, y, z);
        break;
    case vyr_emission_line:
        stream->AddLine("[Grid emission](spawn_on_grid) is checked so particles spawn at [%.0f evenly spaced points](grid_points) along the line rather than "
                        "at random positions.\n",
                        y);
        break;
    case vyr_emission_cylinder:
        stream->AddLine("[Grid emission](spawn_on_grid) is checked so particles spawn on a grid of [%.0f x %.0f points](grid_points) around the cylinder "
                        "rather than at random positions.\n",
                        x, y);
        break;
    case vyr_emission_path:
        stream->AddLine("[Grid emission](spawn_on_grid) is checked so particles spawn at each node of the path, with [%.0f points](grid_points) per segment "
                        "in between, rather than at random positions along it.\n",
                        x);
        break;
    case vyr_emission_disc:
        stream->AddLine("[Grid emission](spawn_on_grid) is checked so particles spawn at [%.0f evenly spaced points](grid_points) around the disc rather "
                        "than at random positions.\n",
                        x);
        break;
    // Other types that allow a grid have no sentence with numbers, but they still reach the
    // remarks on order below.
    default: break;
    }
    if (!HasGridOptionCondition(nullptr, nullptr, e, nullptr)) return;
    // Random order is tested first because a direction means nothing once the points are picked at
    // random. The direction is mentioned only when its flag is unset, the flag being set counting
    // as the default.
    if (state & VYR_STATE_GRID_SPAWN_RANDOM)
        stream->AddLine("The grid points are picked in a random order because [Spawn Randomly](grid_spawn_clockwise) is checked.\n");
    else if (!(state & VYR_STATE_GRID_SPAWN_CLOCKWISE))
        stream->AddLine("[Reverse spawn direction](grid_spawn_clockwise) is unchecked, so the grid points are visited in the opposite order to the default.\n");
}

// Which way new particles leave the emitter, and how a line or path emitter's particles travel it.
void add_direction_and_traversal(vyr_stream_s* stream, vyr_effect_descriptor_s* e, const vyr_shared_emitter_properties_s* shared) {
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(e);
    // Both the emission direction and the end behaviour are read from these properties, so without
    // them there is nothing to describe.
    if (!particles) return;
    const uint32_t flags = e->common.property_flags;
    const bool line_or_path = shared->emission_type == vyr_emission_line || shared->emission_type == vyr_emission_path;
    // Either flag means that the particle's motion comes from the line or path. It matters only
    // together with line_or_path, as the flags can be set on other emission types without effect
    // on the text.
    const bool travels = flags & (VYR_PROPERTY_EDGE_TRAVERSAL | VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    // Indexed by emission direction. The null entry at 1 keeps the later texts at their right
    // index and means that this direction gets no sentence, so it must not be removed to tidy the
    // table.
    static const char* const kDirectionTexts[] = {
        "Particles that are spawned within the emitter area travel inwards towards the center of the emitter as set by the [emission "
        "direction](emission_direction) property. ",
        nullptr,
        "Particles that are spawned within the emitter area travel both inwards and outwards as set by the [emission direction](emission_direction) "
        "property. ",
        "Particles that are spawned within the emitter area travel in a specific direction as set by the [emission direction](emission_direction) "
        "property. The direction will be dictated by the emission pitch, yaw and range under **Emitter Attributes Overtime > Emission Direction.** ",
        "Particles that are spawned within the emitter area have their [emission direction](emission_direction) set to the surface normal of the shape "
        "depending on whether it's an ellipse, cylinder or icosphere.",
        "Particles that are spawned along a path have their [emission direction](emission_direction) aligned to the path gradient at that point.",
    };
    const uint32_t direction = particles->emission_direction;
    // The direction is mentioned only when it has a visible result: the particles aren't carried
    // along a line or path, the type supports a direction, and the velocity isn't a constant 0.
    // The range test comes before the table is indexed, and the null test after it covers
    // direction 1.
    if (!(line_or_path && travels) && CanHaveEmissionDirection(nullptr, nullptr, e, nullptr) &&
        !GraphIsDefault(InsightGraph(e, vyr_emitter_graph_overtime_velocity), 0.0f) && direction < 6 && kDirectionTexts[direction])
        stream->AddLine("%s\n", kDirectionTexts[direction]);
    // The rest concerns lines and paths only. Since other types return here, testing for a line is
    // enough to choose between the two words from this point on.
    const bool line = IsLineCondition(nullptr, nullptr, e, nullptr), path = IsPathCondition(nullptr, nullptr, e, nullptr);
    if (!line && !path) return;
    const char* shape = line ? "line" : "path";
    const uint32_t end = particles->end_behaviour;
    // Edge traversal is tested first, so when both flags are set only that is described and the
    // trajectory text is skipped.
    if (flags & VYR_PROPERTY_EDGE_TRAVERSAL) {
        static const char* const kEndTexts[] = {"loop back around", "expire", "keep going"};
        // The first test keeps the index inside the three texts. The second drops "keep going" for
        // paths, so a path emitter with end behaviour 2 gets no sentence, while a line emitter
        // with the same value does.
        if (end < 3 && !(path && end == 2))
            stream->AddLine("%s [Edge traversal](edge_traversal) is switched on and set to make the particle %s when it reaches the end of the %s.\n",
                            line ? "Line" : "Path", kEndTexts[end], shape);
    } else if (flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) {
        stream->AddLine("[Path Is Trajectory](use_path_as_trajectory) is toggled on meaning that the particles will be positioned along the length of the %s "
                        "according the values you use on the [%s Position Overtime](overtime_path_position) graph.\n",
                        shape, line ? "Line" : "Path");
        // Nested under the trajectory case, because the scale variation graph is described only
        // for particles that are positioned by the path position graph.
        if (!GraphIsDefault(InsightGraph(e, vyr_emitter_graph_variation_path_trajectory_scale), 0.0f))
            stream->AddLine("[Path Scale Variation](path_scale_variation) graph is used to give the %s that is traversed a variable length.\n", shape);
    }
}

// The spawn-location notes of each enabled force, naming the force and linking to its space.
void add_force_notes(vyr_stream_s* group, vyr_effect_descriptor_s* emitter) {
    vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(emitter);
    if (!particles) return;
    // The loop stops at the lower of the stored count and VYR_MAX_FORCES, so a count beyond the
    // maximum doesn't lead to reading further slots.
    for (uint32_t slot = 0; slot < particles->force_count && slot < VYR_MAX_FORCES; ++slot) {
        const vyr_force_s* force = &particles->forces[slot];
        // A disabled force is skipped but keeps its slot number, which is written into the links.
        // If slot 0 is disabled, the next force still links to emitter_forces:1, so the number has
        // to be the slot and not a running count of enabled forces.
        if (!force->enabled) continue;
        // Each bit is tested separately, so one force can produce several bullets, and a force
        // without any bits adds nothing to the group.
        const uint32_t notes = ForceRestrictions(emitter, force);
        const char* name = ForceTypeToString(force->type);
        // Only effect space is told apart; the texts that use this name any other space as the
        // emitter's. The two notes about world space spell it out themselves.
        const bool effect_space = force->space == vyr_force_space_effect;
        if (notes & ForceNote_FieldStaysAtEffect)
            group->AddLine("  * **%s** is in [%s space](emitter_forces:%u:force_space), but Other Emitter and Spawn on Ribbon particles don't record a spawn "
                           "location, so its field stays at the effect's position instead of following each location.",
                           name, effect_space ? "Effect" : "Emitter", slot);
        if (notes & ForceNote_OriginFollowsLocation)
            group->AddLine("  * **%s** is in [World space](emitter_forces:%u:force_space), but the particles are [relative](relative_position), so its origin "
                           "becomes an offset from each spawn location rather than a fixed point. Use Effect or Emitter space to give each location its own "
                           "field.",
                           name, slot);
        if (notes & ForceNote_WindNotTurned)
            group->AddLine("  * **%s** blows [relative to the %s](emitter_forces:%u:force_space), but on non relative particles it doesn't turn with a spawn "
                           "location's rotation. It only matters if your game rotates its spawn locations.",
                           name, effect_space ? "effect" : "emitter", slot);
        if (notes & ForceNote_WorldWindTurned)
            group->AddLine("  * **%s** blows in [World space](emitter_forces:%u:force_space), but on [relative](relative_position) particles each spawn "
                           "location's rotation turns it. It only matters if your game rotates its spawn locations.",
                           name, slot);
    }
}

} // namespace

// Turns a set of note bits into bullets in the caller's buffer, without a heading, so the caller
// decides where they go and whether a heading is needed. Bits without a test here are ignored.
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
    // The force bits are folded into one general bullet, however many are set. A caller that lists
    // the forces one by one has to clear these bits first, as CreateEmitterInsights does, or the
    // reader gets both the summary and the details.
    const uint32_t force_notes = notes & (ForceNote_OriginFollowsLocation | ForceNote_WindNotTurned | ForceNote_WorldWindTurned | ForceNote_FieldStaysAtEffect);
    if (force_notes)
        group->AddLine("  * The effect spawns at [user locations](<User Spawn Locations>), which changes how some of its [forces](emitter_forces) act: "
                       "see the notes beside each force.");
}

// Builds the report from top to bottom. Text goes to the stream directly, through section for a
// single optional part, or through section and then group for subsections under a shared heading.
// Both buffers are reused many times, so each must be emptied by EmitSection before the next part
// is written into it.
void CreateEmitterInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs) {
    vyr_stream_s section = {}, group = {};
    stream->AddLine("## %s - Emitter Insights", emitter->name.c_str());
    const vyr_shared_emitter_properties_s none = {};
    const vyr_shared_emitter_properties_s* found = vyr_GetSharedProperties(emitter);
    const vyr_shared_emitter_properties_s* shared = found ? found : &none;
    const uint32_t type = shared->emission_type;
    if (type < sizeof kEmissionTypeTexts / sizeof kEmissionTypeTexts[0]) stream->AddLine("%s\n", kEmissionTypeTexts[type]);
    // The pairing comes before the shape and direction paragraphs because it explains where the
    // particles come from in the first place.
    if (vyr_EmitsFromAnotherEmitter(type)) add_paired_emitter(stream, emitter, shared);
    add_spawn_shape(stream, emitter, shared);
    add_direction_and_traversal(stream, emitter, shared);

    // These bits are removed from the emitter's notes because add_force_notes, two lines further
    // down, explains the same matters force by force with a link to each. Leaving them in would
    // add a summary bullet that repeats it.
    const uint32_t force_notes = ForceNote_OriginFollowsLocation | ForceNote_WindNotTurned | ForceNote_WorldWindTurned | ForceNote_FieldStaysAtEffect;
    AddEmitterRestrictionNotes(&group, EmitterRestrictions(emitter) & ~force_notes);
    add_force_notes(&group, emitter);
    // This empties group as well as writing it out, which is what allows the same buffer to
    // collect the behaviour subsections at the end.
    EmitSection(stream, &group, "\n## Spawn Locations and GPU");

    add_path_settings(stream, emitter);

    const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(emitter);
    // The mask keeps the value within 0 to 3 for the lookup in kBillboardingTexts. Without GPU
    // properties it falls back to 0, the option that always faces the camera.
    const uint32_t option = gpu ? (gpu->flags & 3u) : 0;
    stream->AddLine("\n## Particle Rotation and Alignment");
    stream->AddLine("%s", kBillboardingTexts[option]);
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(emitter);
    if (particles && RollCanStepCondition(nullptr, nullptr, emitter, nullptr))
        AddAngleStepsInsight(stream, &particles->roll_steps, "sprite angle", "roll_distribution", "roll_steps");

    // Layer 0 is the default and is not mentioned. This and the following sentences are
    // independent of each other and gather in section, so the Spawn Options heading appears when
    // at least one of them applies.
    if (shared->layer)
        section.AddLine("The [layer](layer) of the emitter is set to %i so any particles will be drawn over the top of emitter particles that have a lower "
                        "layer number.\n",
                        (int)shared->layer);
    if (emitter->common.loop_length > 0.0f)
        section.AddLine("This emitter is set to [loop over](emitter_loop_length) its graph data every %.0f milliseconds.\n", (double)emitter->common.loop_length);
    if (emitter->common.delay_spawning > 0.0f)
        section.AddLine("Particles will [delay their spawning](delay_spawning) by %.0f milliseconds from the time that the emitter is created.\n",
                        (double)emitter->common.delay_spawning);
    if (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION)
        section.AddLine("All particles will stay [relative](relative_position) to the emitter as it changes position.\n");
    if (emitter->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA)
        section.AddLine("The emitter will [orient to the camera](orient_to_camera) once when it's created, so its shape faces the viewer. It doesn't keep "
                        "tracking the camera after that, and its pitch, yaw and roll graphs still apply on top.\n");
    // With automatic centring on, the stored handle isn't reported even if it holds values.
    // Otherwise a single coordinate other than 0 is enough for all three to be printed, for
    // example 0.00, 1.50, 0.00.
    if (!(emitter->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) &&
        (!(emitter->emitter_handle_x == 0.0f) || !(emitter->emitter_handle_y == 0.0f) || !(emitter->emitter_handle_z == 0.0f)))
        section.AddLine("The emitter is [offset](emitter_offset) by %.2f, %.2f, %.2f from the effect's position.\n", (double)emitter->emitter_handle_x,
                        (double)emitter->emitter_handle_y, (double)emitter->emitter_handle_z);
    if (SingleSpawnCondition(nullptr, nullptr, emitter, nullptr)) AddSingleSpawnInsight(&section, emitter, "particle", "");
    EmitSection(stream, &section, "\n## Spawn Options");
    // Supplies the line break that the Particle Image heading doesn't carry itself. It's written
    // whether or not the spawn options were, so the heading always starts on a line of its own.
    stream->Appendf("\n");
    add_particle_image(stream, emitter, gpu);

    AddEmitterAttributeInsights(&section, emitter);
    EmitSection(stream, &section, "\n## Emitter Attributes Overtime");

    // Ties a subsection's heading to the function that fills it, so that the loop below can treat
    // them alike. Only functions that need nothing beyond the buffer and the emitter fit this
    // signature.
    struct Subsection {
        const char* heading;
        void (*add)(vyr_stream_s*, vyr_effect_descriptor_s*);
    };
    // The table order is the order in the report. Noise, forces, spin and colour are handled after
    // the loop because they take further arguments or, in the case of noise, return their own
    // heading.
    const Subsection kSubsections[] = {{"\n### Particle Lifetime", add_lifetime},
                                       {"\n### Particle Spawn Rate", add_spawn_rate},
                                       {"\n### Particle Size", add_size},
                                       {"\n### Particle Movement", AddParticleMovementInsights},
                                       {"\n### Particle Weight", add_weight}};
    // Text moves in two stages: each subsection is written to section, then moved into group under
    // its "###" heading. A subsection that adds nothing leaves no heading behind, and group stays
    // empty if that holds for all of them.
    for (const Subsection& subsection : kSubsections) {
        subsection.add(&section, emitter);
        EmitSection(&group, &section, subsection.heading);
    }
    // The heading depends on what the helper found, so it's returned instead of being fixed here;
    // null means that there is no subsection to move.
    if (const char* heading = AddParticleNoiseInsights(&section, emitter)) EmitSection(&group, &section, heading);
    AddForceInsights(&section, emitter, inputs);
    EmitSection(&group, &section, "\n### Forces");
    // Takes the same billboarding option that chose the alignment text above, so the report can't
    // describe a camera-facing sprite and then list its pitch and yaw.
    add_spin(&section, emitter, option);
    EmitSection(&group, &section, "\n### Particle Spin");
    add_particle_color(&section, emitter, inputs);
    EmitSection(&group, &section, "\n### Particle Color");
    // The outer heading is written last, once it's known whether any subsection had text. Moving
    // it up would leave a bare heading for an emitter with nothing to report.
    EmitSection(stream, &group, "\n## Particle Behaviour Overtime");
    // Emptying a buffer with EmitSection keeps its memory, so both have to be freed here. The
    // function has no earlier return, and one added above would have to free them too.
    section.Free();
    group.Free();
}

} // namespace vyr_editor
