// The ribbon emitter's insight report: how its ribbons spawn, its options, and over each ribbon's life
// its noise, lag and colour. Every property link carries the ribbon key prefix "r_".
#include "insights/insights.h"

#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

constexpr uint32_t kDefaultSegments = 128;
constexpr uint32_t kValueNoise = 4;

vyr_graph_s* ribbon_graph(vyr_effect_descriptor_s* ribbon, uint32_t index) {
    static vyr_graph_s empty = {}; // a missing list reads as a graph without nodes
    vyr_graph_s* graph = DescriptorGraph(ribbon, index);
    return graph ? graph : &empty;
}

void add_noise(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const vyr_ribbon_emitter_properties_s* r) {
    const vyr_graph_s* amount_graph = ribbon_graph(ribbon, vyr_ribbon_graph_overtime_noise_amount);
    const bool amount_changes = GraphChangesOvertime(amount_graph);
    const float amount = amount_changes ? vyr__get_graph_max_value(amount_graph) : GraphFirstValue(amount_graph);
    if (!(amount > 0.0f)) {
        section->AddLine("  * [Noise](r_noise_enable) is enabled but the [noise amount](r_overtime_noise_amount) is 0, so nothing moves yet and it costs "
                         "nothing.");
        return;
    }
    const bool value_noise = r->ribbon_noise_algorithm == kValueNoise;
    section->AddLine("  * The ribbon is displaced from its path by [%s noise](r_noise_algorithm) by up to [%.2f units](r_overtime_noise_amount)%s.",
                     value_noise ? "value" : "simplex", (double)amount, amount_changes ? ", changing over the ribbon's lifetime" : "");
    if (value_noise)
        section->AddLine("  * Value noise stalls each time it crosses a cell boundary, so the ribbon steps between fixed poses rather than flowing. Switch to "
                         "simplex for fluid motion.");
    if (!(r->ribbon_noise_frequency == 4.0f))
        section->AddLine("  * The [noise frequency](r_noise_frequency) of %.2f sets how many noise cells the ribbon spans, so how tightly the wobble is packed "
                         "along its length.",
                         (double)r->ribbon_noise_frequency);
    if (r->ribbon_noise_octaves > 1)
        section->AddLine("  * [%u octaves](r_noise_octaves) layer finer copies of the noise on top of the main shape for extra detail. High frequencies with "
                         "several octaves can ask for more detail than %u segments can draw, which shows up as jitter.",
                         r->ribbon_noise_octaves, r->ribbon_segment_count);
    const bool scrolls = GraphChangesOvertime(ribbon_graph(ribbon, vyr_ribbon_graph_overtime_noise_scroll));
    if (scrolls)
        section->AddLine("  * The [noise scroll](r_overtime_noise_scroll) slides the pattern along the ribbon over its lifetime, sending a travelling wave "
                         "down it.");
    const float speed = r->ribbon_noise_speed;
    if (!(speed == 0.0f) && !(speed == 1.0f))
        section->AddLine("  * A [noise speed](r_noise_speed) of %.2f sets how far the ribbon moves through the noise field over its lifetime, so how fast the "
                         "shape churns in place.",
                         (double)speed);
    if (speed == 0.0f && !scrolls)
        section->AddLine("  * There's no [noise speed](r_noise_speed) or [noise scroll](r_overtime_noise_scroll), so the noise holds a fixed shape rather "
                         "than moving.");
    if (r->ribbon_noise_lock_rate > 0.0f)
        section->AddLine("  * The [lock rate](r_noise_lock_rate) of %.2f snaps the noise between discrete poses instead of moving smoothly, which reads more "
                         "like lightning than seaweed.",
                         (double)r->ribbon_noise_lock_rate);
    const float phase = r->ribbon_noise_phase_range;
    if (!(phase == 0.0f) && !(phase == 8.0f))
        section->AddLine("  * The [phase range](r_noise_phase_range) of %.2f sets how far apart in the noise field each ribbon from this emitter sits.",
                         (double)phase);
    if (phase == 0.0f)
        section->AddLine("  * The [phase range](r_noise_phase_range) is 0 so every ribbon from this emitter moves identically, which suits a bolt built from "
                         "several overlapping ribbons.");
    if (!GraphIsDefaultRamp(ribbon_graph(ribbon, vyr_ribbon_graph_overlength_noise_envelope), 0.0f, 0.0f))
        section->AddLine("  * The [noise envelope](r_overlength_noise_envelope) has been reshaped, changing how the noise is spread along the ribbon. "
                         "Wherever it drops to 0 the ribbon is pinned and reads as attached.");
}

void add_lag(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const vyr_ribbon_emitter_properties_s* r, const InsightInputs* inputs) {
    if (!(ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION)) {
        section->AddLine("  * [Lag](r_lag_enable) is checked but does nothing because the ribbon isn't set to [relative position](r_relative_position). A "
                         "ribbon in world space is left where it spawned, so there's nothing to trail behind the emitter.");
        return;
    }
    if (inputs->effect_user_spawn_locations) {
        section->AddLine("  * [Lag](r_lag_enable) is checked but is ignored because the effect spawns at user locations, where ribbons stay anchored where "
                         "they spawned.");
        return;
    }
    section->AddLine("  * The ribbon [trails behind the emitter](r_lag_enable) as it moves, with its tail reaching up to [%.0f milliseconds](r_lag_time) "
                     "back through where the emitter has been.",
                     (double)r->ribbon_lag_time);
    const vyr_graph_s* amount = ribbon_graph(ribbon, vyr_ribbon_graph_overtime_lag_amount);
    if (GraphChangesOvertime(amount))
        section->AddLine("  * The [lag amount](r_overtime_lag_amount) %s over the ribbon's lifetime, so it can snap into place on spawn and go slack later or "
                         "the other way round.",
                         DescribeGraphShape(amount, "", 1.0f).c_str());
    else if (GraphIsDefault(amount, 0.0f))
        section->AddLine("  * The [lag amount](r_overtime_lag_amount) is 0, so the ribbon stays locked to the emitter until you raise it.");
    if (!GraphIsDefaultRamp(ribbon_graph(ribbon, vyr_ribbon_graph_overlength_lag_profile), 0.0f, 1.0f))
        section->AddLine("  * The [lag profile](r_overlength_lag_profile) has been reshaped, changing which parts of the ribbon stay anchored to the emitter "
                         "and which fall furthest behind.");
}

void add_ribbon_color(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const InsightInputs* inputs) {
    const vyr_graph_s* channels[3] = {ribbon_graph(ribbon, vyr_ribbon_graph_overtime_red), ribbon_graph(ribbon, vyr_ribbon_graph_overtime_green),
                                      ribbon_graph(ribbon, vyr_ribbon_graph_overtime_blue)};
    AddColorInsights(section, "ribbon", "ribbon", channels, ribbon->common.state_flags, inputs->emitter_hue, "r_");
    AddAppearanceInsights(section, "ribbon", ribbon_graph(ribbon, vyr_ribbon_graph_overtime_blendfactor),
                          ribbon_graph(ribbon, vyr_ribbon_graph_overtime_heat_response), ribbon_graph(ribbon, vyr_ribbon_graph_overtime_intensity),
                          ribbon_graph(ribbon, vyr_ribbon_graph_overtime_alpha_sharpness), ribbon_graph(ribbon, vyr_ribbon_graph_overtime_curved_alpha),
                          "r_");
}

} // namespace

void CreateRibbonInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* ribbon, const InsightInputs* inputs) {
    vyr_stream_s section = {}, group = {};
    stream->AddLine("## %s - Ribbon Insights", ribbon->name.c_str());
    stream->AddLine("Ribbons take the nodes of a path and use a compute shader to construct a strip of geometry. The shape of the ribbon is driven by the "
                    "path you define, the segment count and the chosen ribbon generation type.\n");
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(ribbon);
    const bool fill = ribbon->common.state_flags & VYR_STATE_FILL_AREA;
    switch (shared ? shared->emission_type : 0) {
    case vyr_emission_point:
        stream->AddLine("This ribbon uses [emission type](r_emission_type) Point so every ribbon spawns at the emitter position.\n");
        break;
    case vyr_emission_area:
        stream->AddLine("This ribbon uses [emission type](r_emission_type) Area so each ribbon spawns at a random position within the [area size](r_area_size).\n");
        break;
    case vyr_emission_ellipse:
        stream->AddLine("This ribbon uses [emission type](r_emission_type) Ellipse so each ribbon spawns %s an ellipse sized by the [area size](r_area_size), "
                        "as set with [fill area](r_fill_area).\n",
                        fill ? "inside" : "on the surface of");
        break;
    case vyr_emission_cylinder:
        stream->AddLine("This ribbon uses [emission type](r_emission_type) Cylinder so each ribbon spawns %s a cylinder sized by the [area size](r_area_size), "
                        "as set with [fill area](r_fill_area).\n",
                        fill ? "inside" : "on the wall of");
        break;
    default: break;
    }

    const vyr_ribbon_emitter_properties_s* r = vyr__get_ribbon_emitter_properties(ribbon);
    const vyr_ribbon_emitter_properties_s none = {};
    if (!r) r = &none;
    stream->AddLine("\n## Ribbon Options");
    if (r->ribbon_segment_count != kDefaultSegments)
        stream->AddLine("  * The ribbon uses %u [segments](r_segment_count). Higher segment counts give a smoother ribbon at the cost of more geometry being "
                        "generated.",
                        r->ribbon_segment_count);
    if (r->ribbon_shader_type == 1)
        stream->AddLine("  * The [ribbon generation type](r_ribbon_generation_type) is set to **Fixed Angle** so the ribbon's width is oriented along a fixed "
                        "normal that you can specify with the [fixed angle normal](r_overtime_fixed_angle_normal). The angle of the ribbon along its "
                        "length can be modified using the [overtime fixed angle](r_overtime_fixed_angle) graph.");
    else if (r->ribbon_shader_type == 2)
        stream->AddLine("  * The [ribbon generation type](r_ribbon_generation_type) is set to **Frenet-Serret Frame** so the ribbon's orientation is computed "
                        "from the curvature of the path. This produces ribbons that twist naturally as the path bends in 3d space.");
    else
        stream->AddLine("  * The [ribbon generation type](r_ribbon_generation_type) is set to **Always Face Camera** so the ribbon's width axis is always "
                        "rotated to face the camera.");
    if (ribbon->common.loop_length > 0.0f)
        stream->AddLine("  * This ribbon is set to [loop over](r_loop_length) it's graph data every %.0f milliseconds.", (double)ribbon->common.loop_length);

    AddEmitterRestrictionNotes(&group, EmitterRestrictions(ribbon));
    EmitSection(stream, &group, "\n## Spawn Locations and GPU");

    if (ribbon->ribbon_flags & VYR_RIBBON_NOISE) {
        add_noise(&section, ribbon, r);
        EmitSection(&group, &section, "\n### Ribbon Noise");
    }
    if (ribbon->ribbon_flags & VYR_RIBBON_LAG) {
        add_lag(&section, ribbon, r, inputs);
        EmitSection(&group, &section, "\n### Ribbon Lag");
    }
    add_ribbon_color(&section, ribbon, inputs);
    EmitSection(&group, &section, "\n### Ribbon Color");
    EmitSection(stream, &group, "\n## Ribbon Behaviour");
    section.Free();
    group.Free();
}

} // namespace vyr_editor
