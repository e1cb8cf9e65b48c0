// The ribbon emitter's insight report: how its ribbons spawn, its options, and over each ribbon's life
// its noise, lag and colour. Every property link carries the ribbon key prefix "r_".
#include "insights/insights.h"

#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

// The Ribbon Options section leaves the segment count out when it equals this value, so changing
// it changes which ribbons get that line.
constexpr uint32_t kDefaultSegments = 128;
// Compared with ribbon_noise_algorithm in add_noise. A match is worded as value noise, and
// whatever else the field holds is worded as simplex.
constexpr uint32_t kValueNoise = 4;
// A full circle in radians, two pi. The arc size graph is tested against it, so an arc covering
// the whole circle produces no text about a restricted band.
constexpr float kRibbonFullTurn = 6.28318530717958647692f;

// Writes the noise bullets into section. The caller runs this only when VYR_RIBBON_NOISE is set
// and passes an r that is never null, so the fields are read without a check. The amount decides
// first whether there is anything to describe. After that each setting is judged by itself, and
// values treated as ordinary stay silent.
void add_noise(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const vyr_ribbon_emitter_properties_s* r) {
    const vyr_graph_s* amount_graph = InsightGraph(ribbon, vyr_ribbon_graph_overtime_noise_amount);
    const bool amount_changes = GraphChangesOvertime(amount_graph);
    // A changing graph is judged by its peak, not its start. Noise that grows from 0 to 0.5 would
    // look switched off by its first value, but the peak gives 0.5 and the text reads "up to 0.50
    // units". A graph that doesn't change needs just its first value.
    const float amount = amount_changes ? vyr_GetGraphMaxValue(amount_graph) : GraphFirstValue(amount_graph);
    // Written as a negated greater-than so that a NaN amount also stops here instead of being
    // printed. The return skips the remaining noise bullets, which would describe motion that
    // isn't visible.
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
    // A frequency of exactly 4 is passed over without a line. The comparison has no tolerance, so
    // 4.001 does get one and prints as 4.00 because of the two decimals.
    if (!(r->ribbon_noise_frequency == 4.0f))
        section->AddLine("  * The [noise frequency](r_noise_frequency) of %.2f sets how many noise cells the ribbon spans, so how tightly the wobble is packed "
                         "along its length.",
                         (double)r->ribbon_noise_frequency);
    // Counts of 0 and 1 add no layers worth describing. The segment count is quoted beside the
    // octaves because it limits how much of the fine detail the geometry can show.
    if (r->ribbon_noise_octaves > 1)
        section->AddLine("  * [%u octaves](r_noise_octaves) layer finer copies of the noise on top of the main shape for extra detail. High frequencies with "
                         "several octaves can ask for more detail than %u segments can draw, which shows up as jitter.",
                         r->ribbon_noise_octaves, r->ribbon_segment_count);
    // Kept in a variable because it is needed twice: for the scroll bullet, and further down to
    // decide whether the noise is really standing still.
    const bool scrolls = GraphChangesOvertime(InsightGraph(ribbon, vyr_ribbon_graph_overtime_noise_scroll));
    if (scrolls)
        section->AddLine("  * The [noise scroll](r_overtime_noise_scroll) slides the pattern along the ribbon over its lifetime, sending a travelling wave "
                         "down it.");
    // Speed has two silent values here for different reasons: 1 gets no text at all, while 0 is
    // left to the test below that also looks at scroll. A speed of 2.5 prints as 2.50. A speed of
    // 0 with a changing scroll graph yields the scroll bullet alone.
    const float speed = r->ribbon_noise_speed;
    if (!(speed == 0.0f) && !(speed == 1.0f))
        section->AddLine("  * A [noise speed](r_noise_speed) of %.2f sets how far the ribbon moves through the noise field over its lifetime, so how fast the "
                         "shape churns in place.",
                         (double)speed);
    // Both sources of movement must be missing before the noise is called fixed. Testing speed
    // alone would contradict the scroll bullet written just above.
    if (speed == 0.0f && !scrolls)
        section->AddLine("  * There's no [noise speed](r_noise_speed) or [noise scroll](r_overtime_noise_scroll), so the noise holds a fixed shape rather "
                         "than moving.");
    if (r->ribbon_noise_lock_rate > 0.0f)
        section->AddLine("  * The [lock rate](r_noise_lock_rate) of %.2f snaps the noise between discrete poses instead of moving smoothly, which reads more "
                         "like lightning than seaweed.",
                         (double)r->ribbon_noise_lock_rate);
    // Three outcomes: 0 has its own text because all ribbons then share one noise position, 8 is
    // passed over, and other values such as 3.5 are printed. Keep the two tests exclusive, or a
    // range of 0 would get both bullets.
    const float phase = r->ribbon_noise_phase_range;
    if (!(phase == 0.0f) && !(phase == 8.0f))
        section->AddLine("  * The [phase range](r_noise_phase_range) of %.2f sets how far apart in the noise field each ribbon from this emitter sits.",
                         (double)phase);
    if (phase == 0.0f)
        section->AddLine("  * The [phase range](r_noise_phase_range) is 0 so every ribbon from this emitter moves identically, which suits a bolt built from "
                         "several overlapping ribbons.");
    // The envelope is checked against the pair 0 and 0, unlike the lag profile and gradient map,
    // which are checked against 0 and 1. The pairs are not interchangeable: using the wrong one
    // would report an untouched graph as reshaped.
    if (!GraphIsDefaultRamp(InsightGraph(ribbon, vyr_ribbon_graph_overlength_noise_envelope), 0.0f, 0.0f))
        section->AddLine("  * The [noise envelope](r_overlength_noise_envelope) has been reshaped, changing how the noise is spread along the ribbon. "
                         "Wherever it drops to 0 the ribbon is pinned and reads as attached.");
}

// Explains lag, or why it has no effect. Two conditions can cancel it and each returns after a
// single bullet, so the description of trailing is reached only when the ribbon is relative and
// the effect doesn't spawn at user locations. Called only when VYR_RIBBON_LAG is set.
void add_lag(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const vyr_ribbon_emitter_properties_s* r, const InsightInputs* inputs) {
    // Checked before the user locations, so a ribbon that fails both conditions is told about the
    // missing relative position and nothing else. That is the setting found on the ribbon itself.
    if (!(ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION)) {
        section->AddLine("  * [Lag](r_lag_enable) is checked but does nothing because the ribbon isn't set to [relative position](r_relative_position). A "
                         "ribbon in world space is left where it spawned, so there's nothing to trail behind the emitter.");
        return;
    }
    // CreateRibbonInsights tests the same input when it describes relative position. The two texts
    // must agree that the ribbon stays anchored where it spawned, so change them together.
    if (inputs->effect_user_spawn_locations) {
        section->AddLine("  * [Lag](r_lag_enable) is checked but is ignored because the effect spawns at user locations, where ribbons stay anchored where "
                         "they spawned.");
        return;
    }
    section->AddLine("  * The ribbon [trails behind the emitter](r_lag_enable) as it moves, with its tail reaching up to [%.0f milliseconds](r_lag_time) "
                     "back through where the emitter has been.",
                     (double)r->ribbon_lag_time);
    const vyr_graph_s* amount = InsightGraph(ribbon, vyr_ribbon_graph_overtime_lag_amount);
    // A changing graph is described by its shape, and one resting at 0 is called out because the
    // ribbon then shows no lag. A steady non-zero amount gets no bullet, since the trailing
    // sentence above already covers it. The described text is used within the same call
    // expression, so a temporary string stays alive long enough to be formatted.
    if (GraphChangesOvertime(amount))
        section->AddLine("  * The [lag amount](r_overtime_lag_amount) %s over the ribbon's lifetime, so it can snap into place on spawn and go slack later or "
                         "the other way round.",
                         DescribeGraphShape(amount, "", 1.0f).c_str());
    else if (GraphIsDefault(amount, 0.0f))
        section->AddLine("  * The [lag amount](r_overtime_lag_amount) is 0, so the ribbon stays locked to the emitter until you raise it.");
    if (!GraphIsDefaultRamp(InsightGraph(ribbon, vyr_ribbon_graph_overlength_lag_profile), 0.0f, 1.0f))
        section->AddLine("  * The [lag profile](r_overlength_lag_profile) has been reshaped, changing which parts of the ribbon stay anchored to the emitter "
                         "and which fall furthest behind.");
}

// Gathers the ribbon's own graphs and hands them to the shared colour and appearance writers,
// which supply the wording. The "ribbon" strings and the "r_" prefix are what tie that shared text
// to this emitter's properties.
void add_ribbon_color(vyr_stream_s* section, vyr_effect_descriptor_s* ribbon, const InsightInputs* inputs) {
    // The order red, green, blue matters, because the helper receives a bare array with no names.
    // The array is local, so it is valid only while this function runs.
    const vyr_graph_s* channels[3] = {InsightGraph(ribbon, vyr_ribbon_graph_overtime_red), InsightGraph(ribbon, vyr_ribbon_graph_overtime_green),
                                      InsightGraph(ribbon, vyr_ribbon_graph_overtime_blue)};
    AddColorInsights(section, "ribbon", "ribbon", channels, ribbon->common.state_flags, inputs->emitter_hue, "r_", vyr_color_linear_srgb);
    AddAppearanceInsights(section, "ribbon", InsightGraph(ribbon, vyr_ribbon_graph_overtime_blendfactor),
                          InsightGraph(ribbon, vyr_ribbon_graph_overtime_heat_response), InsightGraph(ribbon, vyr_ribbon_graph_overtime_intensity),
                          InsightGraph(ribbon, vyr_ribbon_graph_overtime_alpha_sharpness), InsightGraph(ribbon, vyr_ribbon_graph_overtime_curved_alpha),
                          "r_");
}

// The path a ribbon is built along: how it is generated and rotated, and its morph towards a second path.
void add_ribbon_path(vyr_stream_s* stream, vyr_effect_descriptor_s* ribbon) {
    // The path is fetched once and shared by the condition and the two path writers below.
    vyr_emitter_path_s* path = vyr_GetEmitterPath(ribbon);
    // This has to stay first. It holds back the heading as well as the text, and
    // path_rotation_range is read directly from the path further down, which happens only after
    // the condition has passed. Unlike the other add_ribbon functions, this one writes its own
    // headings straight to the report.
    if (!IsPathConditionRibbonOnly(nullptr, nullptr, ribbon, path)) return;
    stream->AddLine("\n## Path Settings");
    // The reversal text is passed in because its consequences are particular to ribbons: reversing
    // the path also reverses the direction in which UV offset and clip offset appear to work.
    AddPathGenerationInsights(stream, path, "r_",
                              "The path is [reversed](r_path_reverse_direction) when created. This means that traversing the path and the order in which "
                              "ribbon segments are emitted is reversed so graphs like [uv offset](r_overtime_uv_offset_y) and [clip "
                              "offset](r_overtime_clip_offset) will operate in reverse.");
    if (!(path->path_rotation_range == 0.0f)) AddPathRotationInsights(stream, path, "r_");
    // Morphing is the last part of this function, so returning here drops the whole subsection,
    // including the bias bullet.
    if (!(ribbon->ribbon_flags & VYR_RIBBON_PATH_MORPH)) return;
    stream->AddLine("\n### Path Morphing");
    stream->AddLine("  * [Path morphing](r_path_morph) is on, so the ribbon can blend from its main path towards a second morph path that you edit with the "
                    "[path tools](path_tools).");
    const vyr_graph_s* amount = InsightGraph(ribbon, vyr_ribbon_graph_overtime_morph_amount);
    // A changing amount is described by its shape. A held one such as 0.25 is quoted as "held at
    // 0.25". The last branch takes both a graph held at 0 and a graph with no nodes, which is why
    // the node count is tested before the first value is trusted.
    if (GraphChangesOvertime(amount))
        stream->AddLine("  * The [morph amount](r_overtime_morph_amount) blends between the two paths over the ribbon's lifetime. It %s, where 0 is the main "
                        "path and 1 is the morph path.",
                        DescribeGraphShape(amount, "", 1.0f).c_str());
    else if (vyr_GraphNodeCount(amount) && !(GraphFirstValue(amount) == 0.0f))
        stream->AddLine("  * The [morph amount](r_overtime_morph_amount) is held at %.2f, so the ribbon sits that far between the main path and the morph path "
                        "for its whole life.",
                        (double)GraphFirstValue(amount));
    else
        stream->AddLine("  * The [morph amount](r_overtime_morph_amount) is 0, so the ribbon stays on its main path until you raise it.");
    if (GraphHasValues(InsightGraph(ribbon, vyr_ribbon_graph_overlength_morph_bias)))
        stream->AddLine("  * The [morph bias](r_overlength_morph_bias) makes one end of the ribbon lead the morph and the other lag behind it.");
}

// The "Ribbon Attributes Overtime" paragraphs: the ribbon emitter's area, arc, splatter, rotation and translation graphs.
void add_ribbon_attributes(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    // A change in one of the three dimensions is enough, and the paragraph then links all three
    // graphs. This function writes paragraphs ending in a newline, not bullets, to keep them apart
    // in the section.
    const bool area_changes = GraphChangesOvertime(InsightGraph(r, vyr_ribbon_graph_emitter_width)) ||
                              GraphChangesOvertime(InsightGraph(r, vyr_ribbon_graph_emitter_height)) ||
                              GraphChangesOvertime(InsightGraph(r, vyr_ribbon_graph_emitter_depth));
    // Point emission has no area, so changes in the width, height or depth graphs are ignored for
    // it.
    if (EmissionTypeOf(r) != vyr_emission_point && area_changes)
        section->AddLine("The size of the area that the ribbon is generated within changes over the lifetime of the effect. See the [emitter "
                         "width](r_property_emitter_width), [emitter height](r_property_emitter_height) and [emitter depth](r_property_emitter_depth) graphs.\n");
    // An arc is described only for shapes that pass the circular condition and whose arc size
    // differs from a full turn. With an arc size of 3.14, for example, ribbons spawn around about
    // half of the shape.
    if (IsCircularCondition(nullptr, nullptr, r, nullptr) && !GraphIsDefault(InsightGraph(r, vyr_ribbon_graph_arc_size), kRibbonFullTurn)) {
        section->AddLine("Rather than spawn ribbons around the whole shape the [arc size](r_property_arc_size) graph restricts spawning to a band of it.");
        // Nested under the arc size test because turning the start of the band matters only when
        // there is a band. An offset on a full circle is therefore not mentioned.
        if (!GraphIsDefault(InsightGraph(r, vyr_ribbon_graph_arc_offset), 0.0f))
            section->AddLine("The [arc offset](r_property_arc_offset) graph turns where that band starts.");
        // Closes the paragraph after one or two sentences. The sentences above carry no trailing
        // newline of their own, since the second one is optional.
        section->AddLine("");
    }
    if (GraphHasValues(InsightGraph(r, vyr_ribbon_graph_splatter)))
        section->AddLine("[Splatter](r_property_splatter) is used to add an extra random offset to the spawn position of each ribbon.\n");
    // One rotation graph in use is enough for the paragraph, which names all three. Yaw is
    // compared with a default of 0, while pitch and roll are tested for having values, so the
    // three calls should not be folded into one kind of test.
    if (GraphHasValues(InsightTransformGraph(r, vyr_transform_graph_pitch)) || GraphHasValues(InsightTransformGraph(r, vyr_transform_graph_roll)) ||
        !GraphIsDefault(InsightTransformGraph(r, vyr_transform_graph_yaw), 0.0f))
        section->AddLine("The ribbon emitter uses the rotation graphs [pitch](r_emitter_transform_pitch), [yaw](r_emitter_transform_yaw) and "
                         "[roll](r_emitter_transform_roll) to rotate the emitter so the ribbon is generated with that rotation applied.\n");
    // Follows the same pattern as rotation, with z as the graph compared against a default of 0.
    if (GraphHasValues(InsightTransformGraph(r, vyr_transform_graph_translate_x)) || GraphHasValues(InsightTransformGraph(r, vyr_transform_graph_translate_y)) ||
        !GraphIsDefault(InsightTransformGraph(r, vyr_transform_graph_translate_z), 0.0f))
        section->AddLine("The translate graphs [x](r_emitter_transform_translate_x), [y](r_emitter_transform_translate_y) and "
                         "[z](r_emitter_transform_translate_z) are used to move the ribbon emitter over time.\n");
}

// The calculation and most of the wording belong to the shared lifetime helper. This supplies the
// base and variation graphs and the ribbon nouns.
void add_ribbon_lifetime(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    AddLifetimeInsights(section, InsightGraph(r, vyr_ribbon_graph_base_life), InsightGraph(r, vyr_ribbon_graph_variation_life), "Ribbons spawned",
                        "ribbons", "r_");
}

void add_ribbon_spawn_rate(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    // A single spawn has no continuous rate, so the rate and its variation are skipped. The amount
    // is covered under Spawn Options instead.
    if (r->common.state_flags & VYR_STATE_SINGLE) {
        section->AddLine("  * This emitter is set to [spawn](r_single) all of its ribbons in one go as specified under spawn options.");
        return;
    }
    const vyr_graph_s* amount = InsightGraph(r, vyr_ribbon_graph_base_amount);
    // A changing rate is mentioned without a number, since no single figure would fit. A steady
    // rate is quoted unless it is the default of 1, and is rounded to a whole number: 12.6 reads
    // as 13 ribbons per second.
    if (GraphChangesOvertime(amount))
        section->AddLine("  * The [spawn rate](r_base_amount) of the ribbon emitter changes over its lifetime.");
    else if (!GraphIsDefault(amount, 1.0f))
        section->AddLine("  * This emitter will continuously spawn ribbons at a rate of %.0f ribbons per second as set on the [spawn rate](r_base_amount) graph.",
                         (double)GraphFirstValue(amount));
    if (GraphHasValues(InsightGraph(r, vyr_ribbon_graph_variation_amount))) section->AddLine("  * The spawn rate will also [vary](r_variation_amount).");
}

// Works through the width in layers: the base at spawn, its random variation, the multiplier over
// each ribbon's life, the overall scale, and finally the shape along the length. Each layer is
// tested separately, so several bullets can appear together.
void add_ribbon_width(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    const vyr_graph_s* base = InsightGraph(r, vyr_ribbon_graph_base_width);
    if (GraphChangesOvertime(base))
        section->AddLine("  * The [base width](r_base_ribbon_width) of the ribbon changes over the lifetime of the emitter.");
    else if (vyr_GraphNodeCount(base) && !(GraphFirstValue(base) == 0.2f))
        section->AddLine("  * The [base width](r_base_ribbon_width) of the ribbon is %.2f.", (double)GraphFirstValue(base));
    if (GraphHasValues(InsightGraph(r, vyr_ribbon_graph_variation_width)))
        section->AddLine("  * The [width variation](r_variation_ribbon_width) is used so each ribbon's base width varies on spawn.");
    const vyr_graph_s* overtime = InsightGraph(r, vyr_ribbon_graph_overtime_width);
    // This graph is a multiplier, so its neutral value is 1 and not a width. A base of 0.2 with a
    // held multiplier of 1.5 is reported as "1.50 times its base width", which comes to 0.3.
    if (GraphChangesOvertime(overtime))
        section->AddLine("  * The [width overtime](r_overtime_width) graph scales the ribbon width over the lifetime of each ribbon.");
    else if (vyr_GraphNodeCount(overtime) && !(GraphFirstValue(overtime) == 1.0f))
        section->AddLine("  * The [width overtime](r_overtime_width) holds the ribbon at %.2f times its base width.", (double)GraphFirstValue(overtime));
    const vyr_graph_s* scale = InsightGraph(r, vyr_ribbon_graph_overtime_overall_scale);
    if (GraphChangesOvertime(scale))
        section->AddLine("  * The [overall ribbon scale](r_overtime_ribbon_scale) %s over the ribbon's lifetime, as a multiple of its size.",
                         DescribeGraphShape(scale, "", 1.0f).c_str());
    else if (vyr_GraphNodeCount(scale) && !(GraphFirstValue(scale) == 1.0f))
        section->AddLine("  * The [overall ribbon scale](r_overtime_ribbon_scale) holds the ribbon at %.2f times its size.", (double)GraphFirstValue(scale));
    // Only a change along the length can taper or bulge the ribbon, so a constant here is not
    // mentioned.
    if (GraphChangesOvertime(InsightGraph(r, vyr_ribbon_graph_overlength_width)))
        section->AddLine("  * The [width over length](r_width_overlength) graph changes the ribbon's width along its length, allowing tapered or bulging ribbon "
                         "shapes.");
}

void add_ribbon_uv(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    const vyr_graph_s* offset = InsightGraph(r, vyr_ribbon_graph_overtime_uv_offset_y);
    // A changing offset makes the texture scroll, while a constant one merely shifts it, hence the
    // different wording. The neutral offset is 0, whereas the neutral scale below is 1.
    if (GraphChangesOvertime(offset))
        section->AddLine("  * The ribbon scrolls its texture along the length of the ribbon using the [UV offset y](r_overtime_uv_offset_y) graph.");
    else if (!(GraphFirstValue(offset) == 0.0f))
        section->AddLine("  * The ribbon's texture is shifted along its length by a fixed [UV offset y](r_overtime_uv_offset_y) of %.2f.",
                         (double)GraphFirstValue(offset));
    const vyr_graph_s* scale = InsightGraph(r, vyr_ribbon_graph_overtime_uv_scale_y);
    if (GraphChangesOvertime(scale))
        section->AddLine("  * The [UV scale y](r_overtime_uv_scale_y) changes how many times the texture repeats along the ribbon over its lifetime.");
    else if (vyr_GraphNodeCount(scale) && !(GraphFirstValue(scale) == 1.0f))
        section->AddLine("  * The [UV scale y](r_overtime_uv_scale_y) of %.2f changes how many times the texture repeats along the ribbon, where 1 stretches it "
                         "over the whole length.",
                         (double)GraphFirstValue(scale));
}

// The graph changes or holds a first value other than `value`.
bool ribbon_graph_reshaped(const vyr_graph_s* graph, float value) {
    // With a neutral value of 1, a graph with no nodes or one held at 1 gives false, and one held
    // at 0.5 gives true. A changing graph gives true even when it starts at 1. The node count
    // comes before the first value so that an empty graph is never judged by its value.
    return GraphChangesOvertime(graph) || (vyr_GraphNodeCount(graph) && !(GraphFirstValue(graph) == value));
}

// Covers two kinds of graph: those that vary a property along the ribbon, and the clip graphs,
// which move or resize the drawn section during its life. The multipliers are neutral at 1, so
// they share ribbon_graph_reshaped.
void add_ribbon_over_length(vyr_stream_s* section, vyr_effect_descriptor_s* r) {
    if (ribbon_graph_reshaped(InsightGraph(r, vyr_ribbon_graph_overlength_intensity), 1.0f))
        section->AddLine("  * The [intensity over length](r_overlength_intensity) graph scales the ribbon's intensity along its length so the ribbon can fade in "
                         "or out from one end to the other.");
    if (ribbon_graph_reshaped(InsightGraph(r, vyr_ribbon_graph_overlength_alpha_sharpness), 1.0f))
        section->AddLine("  * The [alpha sharpness over length](r_overlength_alpha_sharpness) graph changes the alpha sharpness along the ribbon's length.");
    if (ribbon_graph_reshaped(InsightGraph(r, vyr_ribbon_graph_overlength_curved_alpha), 1.0f))
        section->AddLine("  * The [curved alpha over length](r_overlength_curved_alpha) graph changes the curved alpha along the ribbon's length.");
    // This one is tested as a ramp from 0 to 1 because it remaps positions along the length. A
    // constant of 1 would not leave the colours unchanged, so ribbon_graph_reshaped doesn't fit.
    if (!GraphIsDefaultRamp(InsightGraph(r, vyr_ribbon_graph_overlength_gradient_map), 0.0f, 1.0f))
        section->AddLine("  * The [gradient map over length](r_overlength_gradient_map) graph remaps the ribbon's color along its length.");
    const vyr_graph_s* clip_offset = InsightGraph(r, vyr_ribbon_graph_overtime_clip_offset);
    if (GraphChangesOvertime(clip_offset))
        section->AddLine("  * The [clip offset](r_overtime_clip_offset) graph slides the drawn section along the path over the ribbon's lifetime.");
    else if (!(GraphFirstValue(clip_offset) == 0.0f))
        section->AddLine("  * The [clip offset](r_overtime_clip_offset) is held at %.2f, so the ribbon is drawn from that far along the path.",
                         (double)GraphFirstValue(clip_offset));
    // A size of 1 draws the whole path and is left out. Held at 0.5, the text says that only 0.50
    // of the path length is drawn.
    const vyr_graph_s* clip_size = InsightGraph(r, vyr_ribbon_graph_overtime_clip_size);
    if (GraphChangesOvertime(clip_size))
        section->AddLine("  * The [clip size](r_overtime_clip_size) graph sets how much of the path length is drawn over the ribbon's lifetime, with the ribbon's "
                         "geometry packed into that section.");
    else if (vyr_GraphNodeCount(clip_size) && !(GraphFirstValue(clip_size) == 1.0f))
        section->AddLine("  * The [clip size](r_overtime_clip_size) is held at %.2f, so only that much of the path length is drawn, with the ribbon's geometry "
                         "packed into that section.",
                         (double)GraphFirstValue(clip_size));
}

} // namespace

// Builds the report from top to bottom. The introduction, path and options go straight to stream.
// Later parts are collected in section, and the behaviour parts pass through group first so that
// they end up under one shared heading. Both ribbon and inputs are read without null checks, so
// the caller must supply them.
void CreateRibbonInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* ribbon, const InsightInputs* inputs) {
    // Both buffers start empty and are reused for one heading after another. That works only if
    // EmitSection leaves its source empty, otherwise earlier text would appear again under later
    // headings.
    vyr_stream_s section = {}, group = {};
    stream->AddLine("## %s - Ribbon Insights", ribbon->name.c_str());
    stream->AddLine("Ribbons take the nodes of a path and use a compute shader to construct a strip of geometry. The shape of the ribbon is driven by the "
                    "path you define, the segment count and the chosen ribbon generation type.\n");
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(ribbon);
    const bool fill = ribbon->common.state_flags & VYR_STATE_FILL_AREA;
    // Without shared properties the type falls back to 0 and goes through the same switch. Types
    // not listed there get no emission sentence.
    const uint32_t type = shared ? shared->emission_type : 0;
    switch (type) {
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

    // Restricted to the two shapes whose surface the emission text describes. The flag is ignored
    // for the other types, even when it is set.
    if ((type == vyr_emission_ellipse || type == vyr_emission_cylinder) && (ribbon->ribbon_flags & VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL))
        stream->AddLine("[Orient to surface normal](r_orient_to_surface_normal) is on so each ribbon's path points out along the shape's surface normal where "
                        "it spawns, and [path rotation](r_path_rotation_range) spreads it around that normal.\n");
    add_ribbon_path(stream, ribbon);

    const vyr_ribbon_emitter_properties_s* r = vyr_GetRibbonEmitterProperties(ribbon);
    // Zeroed properties let the code below, add_noise and add_lag read r without testing it. They
    // are declared at function level because r may point at them until the end.
    const vyr_ribbon_emitter_properties_s none = {};
    if (!r) r = &none;
    stream->AddLine("\n## Ribbon Options");
    if (r->ribbon_segment_count != kDefaultSegments)
        stream->AddLine("  * The ribbon uses %u [segments](r_segment_count). Higher segment counts give a smoother ribbon at the cost of more geometry being "
                        "generated.",
                        r->ribbon_segment_count);
    // Only 1 and 2 are singled out. Type 0 and unknown values are described as Always Face Camera.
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
        stream->AddLine("  * This ribbon is set to [loop over](r_loop_length) its graph data every %.0f milliseconds.", (double)ribbon->common.loop_length);
    // User spawn locations override relative position, so the checked option is reported as having
    // no effect in that case. Otherwise the ribbon is said to move with the emitter.
    if (ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION) {
        if (inputs->effect_user_spawn_locations)
            stream->AddLine("  * [Relative position](r_relative_position) is checked but the effect spawns at user locations, so the ribbon stays anchored where "
                            "it spawned instead.");
        else
            stream->AddLine("  * The ribbon will stay [relative](r_relative_position) to the emitter as it changes position so the ribbon moves with the "
                            "emitter.");
    }
    if (ribbon->common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA)
        stream->AddLine("  * The ribbon emitter will [orient to the camera](r_orient_to_camera) once when it's created. It doesn't keep tracking the camera after "
                        "that, and its pitch, yaw and roll graphs still apply on top.");

    AddEmitterRestrictionNotes(&group, EmitterRestrictions(ribbon));
    // The group is sent out here under its own heading before it starts collecting the behaviour
    // subsections. Moving this call below them would mix the restriction notes into that part.
    EmitSection(stream, &group, "\n## Spawn Locations and GPU");

    if (ribbon->common.delay_spawning > 0.0f)
        section.AddLine("Ribbons will [delay their spawning](r_delay_spawning) by %.0f milliseconds from the time that the ribbon emitter is created.\n",
                        (double)ribbon->common.delay_spawning);
    if (SingleSpawnCondition(nullptr, nullptr, ribbon, nullptr)) AddSingleSpawnInsight(&section, ribbon, "ribbon", "r_");
    EmitSection(stream, &section, "\n## Spawn Options");
    // The texture heading has no leading newline, unlike the others, so the gap before it is added
    // here.
    stream->Appendf("\n");
    stream->AddLine("## Ribbon Texture");
    AddImageInsight(stream, ribbon, "The [image](r_image) being used to draw this ribbon is %s. ", "ribbon", "r_");

    // Sent directly to stream as a top-level heading, because these graphs belong to the emitter
    // and not to the behaviour of individual ribbons.
    add_ribbon_attributes(&section, ribbon);
    EmitSection(stream, &section, "\n## Ribbon Attributes Overtime");

    // From here each part follows the same two steps: fill section, then move it into group under
    // a third-level heading. The pairs must stay together, and their order is the order in the
    // report.
    add_ribbon_lifetime(&section, ribbon);
    EmitSection(&group, &section, "\n### Ribbon Lifetime");
    add_ribbon_spawn_rate(&section, ribbon);
    EmitSection(&group, &section, "\n### Spawn Rate");
    add_ribbon_width(&section, ribbon);
    EmitSection(&group, &section, "\n### Ribbon Width");
    // The flag decides whether the part exists at all. When noise is on but its amount is 0, the
    // part still appears, with the note from add_noise explaining why nothing moves. Lag below is
    // handled the same way.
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
    add_ribbon_uv(&section, ribbon);
    EmitSection(&group, &section, "\n### Ribbon UV Animation");
    add_ribbon_over_length(&section, ribbon);
    EmitSection(&group, &section, "\n### Changes Over Length");
    // Must follow the last subsection, since text added to group after this would never reach the
    // report.
    EmitSection(stream, &group, "\n## Ribbon Behaviour");
    // The buffers are released by hand after their last use. The function has no earlier return,
    // and one added above would have to free both.
    section.Free();
    group.Free();
}

} // namespace vyr_editor
