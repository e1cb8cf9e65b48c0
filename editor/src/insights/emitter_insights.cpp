// The particle emitter's insight report: how and where its particles spawn, its notes on spawn
// locations and the GPU, how its particles are aligned, its spawn options, and over the particles'
// lives their lifetime, spawn rate, spin and colour.
#include "insights/insights.h"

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
    bool changes = false, tinted = false;
    for (const vyr_graph_s* channel : channels) {
        changes |= GraphChangesOvertime(channel);
        tinted |= !GraphIsDefault(channel, 1.0f);
    }
    if (changes) {
        if (emitter->common.state_flags & VYR_STATE_RANDOM_COLOR)
            section->AddLine("  * The particle picks a [random color](random_color) from the [color ramp](overtime_color) when spawned.");
        else
            section->AddLine("  * The particle [changes color](overtime_color) over its lifetime according to the [gradient mapper](overtime_gradient_mapper) "
                             "graph.");
    } else if (tinted) {
        section->AddLine("  * The particle [stays the same color](overtime_color) for the duration of its lifetime.");
    }
    if (!(inputs->emitter_hue == 0.0f))
        section->AddLine("  * The [emitter hue](emitter_hue) is shifted by %.1f degrees, rotating every colour in the ramp around the colour wheel.",
                         (double)inputs->emitter_hue);
    if (emitter->common.state_flags & VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE)
        section->AddLine("  * The emitter is [excluded from the global hue](exclude_from_global_hue) so hue changes on the effect won't affect it.");
    AddAppearanceInsights(section, "particle", emitter_graph(emitter, vyr_emitter_graph_overtime_blendfactor),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_heat_response), emitter_graph(emitter, vyr_emitter_graph_overtime_intensity),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_alpha_sharpness),
                          emitter_graph(emitter, vyr_emitter_graph_overtime_curved_alpha), "");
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

    struct Subsection {
        const char* heading;
        void (*add)(vyr_stream_s*, vyr_effect_descriptor_s*);
    };
    const Subsection kSubsections[] = {{"\n### Particle Lifetime", add_lifetime}, {"\n### Particle Spawn Rate", add_spawn_rate}};
    for (const Subsection& subsection : kSubsections) {
        subsection.add(&section, emitter);
        EmitSection(&group, &section, subsection.heading);
    }
    add_spin(&section, emitter, option);
    EmitSection(&group, &section, "\n### Particle Spin");
    add_particle_color(&section, emitter, inputs);
    EmitSection(&group, &section, "\n### Particle Color");
    EmitSection(stream, &group, "\n## Particle Behaviour Overtime");
    section.Free();
    group.Free();
}

} // namespace vyr_editor
