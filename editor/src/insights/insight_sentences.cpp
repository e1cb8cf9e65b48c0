// The sentence builders of the insight reports: a graph's course in words, the standard bullet of a
// changed graph, the appearance, spin and stepped-angle bullets, the list of an effect's emitters,
// and Markdown links whose names and targets are escaped so that any name stays one link.
#include "insights/insights.h"

#include <math.h>
#include <string.h>

namespace vyr_editor {

namespace {

bool nonzero_value(float value) { return !(value == 0.0f); }
bool values_differ(float a, float b) { return !(a == b); }

// Neither changes over time nor holds a value other than 0.
bool graph_is_quiet(const vyr_graph_s* graph) {
    // This is the exact opposite of GraphHasValues, so a change to one needs the same change in
    // the other. An empty graph is quiet.
    return !GraphChangesOvertime(graph) && (vyr_GraphNodeCount(graph) == 0 || !nonzero_value(GraphFirstValue(graph)));
}

// An empty graph gives false, which keeps the bullets silent about a missing graph. Only the first
// node is looked at, so callers rule out a changing graph first.
bool has_nodes_other_than(const vyr_graph_s* graph, float value) {
    return vyr_GraphNodeCount(graph) && values_differ(GraphFirstValue(graph), value);
}

float bezier_point(float p0, float p1, float p2, float p3, float t) {
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

// 180 divided by pi. The spin graphs hold radians per second, so a base spin of 1.5708 is reported
// as 90.0 degrees.
constexpr float kDegreesPerRadian = 57.2957795130823208768f;

// Markdown punctuation that a name or path may hold and that would end or change a link.
bool needs_escape(char c) { return c && strchr("\\[]()<>*_`!#&~|", c) != nullptr; }

} // namespace

// Finds the end values and the extremes, then picks a sentence by whether the extremes leave the
// range between the ends. Nodes at 1, 2 and 0 with a scale of 1 give ends 1 and 0, a high of 2 and
// a tolerance of 0.01, hence "starts at 1.00, peaks at 2.00 and ends at 0.00". The text is
// returned by value, so a caller's `c_str()` on the result lasts only until the end of the full
// expression, which covers the AddLine call it is passed to.
vyr_str_t<256> DescribeGraphShape(const vyr_graph_s* graph, const char* suffix, float scale) {
    vyr_str_t<256> text;
    const uint32_t count = vyr_GraphNodeCount(graph);
    if (count == 0) return text;
    const float first = vyr_GraphNode(graph, 0)->value * scale;
    // For an oscillating graph only the first node's value is reported, and later nodes do not
    // affect the phrase.
    if (GraphEasedOscillates(graph)) {
        text.Setf("oscillates around %.2f%s", (double)first, suffix);
        return text;
    }
    const float last = vyr_GraphNode(graph, count - 1)->value * scale;
    // `lo` and `hi` stay fixed as the range of the two ends, while `low` and `high` widen below to
    // take in the whole course. The difference between the pairs decides about peaks and dips.
    const float lo = fminf(first, last), hi = fmaxf(first, last);
    float low = lo, high = hi;
    const bool curved = graph->flags & VYR_GRAPH_BEZIER;
    for (uint32_t i = 0; i < count; ++i) {
        const vyr_attribute_node_s* node = vyr_GraphNode(graph, i);
        low = fminf(low, node->value * scale);
        high = fmaxf(high, node->value * scale);
        // Straight segments reach their extremes at nodes, so only curved graphs need sampling.
        // The last node starts no segment and has no `next` to read.
        if (!curved || i + 1 == count) continue;
        const vyr_attribute_node_s* next = vyr_GraphNode(graph, i + 1);
        // Steps 0 and 16 would be the nodes themselves, which are already counted. The 15 inner
        // samples approximate the extreme, so a peak between two samples is reported slightly low.
        for (int k = 1; k <= 15; ++k) {
            const float y = bezier_point(node->value, node->right_y, next->left_y, next->value, (float)k / 16.0f) * scale;
            low = fminf(low, y);
            high = fmaxf(high, y);
        }
    }
    const float m = fmaxf(fabsf(high), fabsf(low));
    // Differences too small to matter in the text are ignored. Below a magnitude of 1 the limit is
    // 0.005, half of the last printed digit, and above that it is half a percent, so at 200 it is
    // 1. Ends at 200 and 200.5 therefore read as equal.
    const float tolerance = m < 1.0f ? 0.005f : 0.005f * m;
    const bool rises = high > hi + tolerance, dips = low < lo - tolerance;
    if (fabsf(first - last) > tolerance) {
        text.Setf("starts at %.2f%s", (double)first, suffix);
        // The peak is named before the dip whichever comes first in time, so the sentence gives
        // the extremes but not their order.
        if (rises) text.Appendf(", peaks at %.2f", (double)high);
        if (dips) text.Appendf(", dips to %.2f", (double)low);
        text.Appendf(" and ends at %.2f", (double)last);
    } else if (rises && dips) {
        text.Setf("starts and ends at %.2f%s, swinging between %.2f and %.2f in between", (double)first, suffix, (double)low, (double)high);
    } else if (rises) {
        text.Setf("starts and ends at %.2f%s, rising to %.2f in between", (double)first, suffix, (double)high);
    } else if (dips) {
        text.Setf("starts and ends at %.2f%s, dropping to %.2f in between", (double)first, suffix, (double)low);
    } else {
        // A graph that GraphChangesOvertime reports as changing can still end here, since that
        // test is exact and this one has a tolerance. Nodes at 1.0 and 1.001 give "starts and ends
        // at 1.00".
        text.Setf("starts and ends at %.2f%s", (double)first, suffix);
    }
    return text;
}

// `text` has to be a complete sentence, because the longer form continues with another one after
// it. It is passed as an argument and not as the format, so a percent sign in it is printed as it
// stands.
void AddGraphChangeInsight(vyr_stream_s* stream, const vyr_graph_s* graph, float default_value, const char* text) {
    if (!graph || vyr_GraphNodeCount(graph) == 0) return;
    if (GraphChangesOvertime(graph)) {
        stream->AddLine("  * %s There are several nodes on the graph so click the ellipsis next to the input to access the graph and see the changes on "
                        "the graph.",
                        text);
    } else if (values_differ(GraphFirstValue(graph), default_value)) {
        stream->AddLine("  * %s", text);
    }
}

// Each graph is checked for change first and only then for a held value, so that the first value
// can stand for the whole graph. A graph held at its default adds nothing: 0 for blendfactor and
// alpha sharpness, 1 for the others. The graph pointers must not be null; an empty graph stands
// for a missing one. `P` is the key prefix placed in every link target.
void AddAppearanceInsights(vyr_stream_s* stream, const char* name, const vyr_graph_s* blendfactor, const vyr_graph_s* heat_response,
                           const vyr_graph_s* intensity, const vyr_graph_s* alpha_sharpness, const vyr_graph_s* curved_alpha, const char* P) {
    if (GraphChangesOvertime(blendfactor)) {
        stream->AddLine("  * The %s's [blendfactor](%sovertime_blendfactor) %s over its lifetime, where 0 is additive and 1 is alpha blended.", name, P,
                        DescribeGraphShape(blendfactor, "", 1.0f).c_str());
    } else if (has_nodes_other_than(blendfactor, 0.0f)) {
        const float v = GraphFirstValue(blendfactor);
        // A value of exactly 0.5 falls on the alpha blended side. 0 does not reach this line.
        stream->AddLine("  * The %s's [blendfactor](%sovertime_blendfactor) is held at %.2f, so it's %s.", name, P, (double)v,
                        v < 0.5f ? "partly alpha blended but still mostly additive" : "mostly alpha blended rather than additive");
    }
    if (GraphChangesOvertime(heat_response)) {
        stream->AddLine("  * The %s's [heat response](%sovertime_heat_response) %s over its lifetime. The heat response graph is multiplied into the "
                        "[color ramp](%sovertime_color)'s RGB at plot time, so values above 1 push the ramp colour into HDR for a hotter, more intense "
                        "look while values below 1 dim it. Because the boost is baked into the ramp the fragment shader pays no extra cost.",
                        name, P, DescribeGraphShape(heat_response, "", 1.0f).c_str(), P);
    } else if (has_nodes_other_than(heat_response, 1.0f)) {
        // A held value of exactly 1 was ruled out above, so the second sentence can speak of
        // dimming.
        const float v = GraphFirstValue(heat_response);
        if (v > 1.0f)
            stream->AddLine("  * The %s's [heat response](%sovertime_heat_response) is held at %.2f, boosting the [color ramp](%sovertime_color) into HDR "
                            "for a hotter, more intense look. The heat response value is multiplied into the ramp's RGB at plot time so the fragment "
                            "shader does no extra work to apply it.",
                            name, P, (double)v, P);
        else
            stream->AddLine("  * The %s's [heat response](%sovertime_heat_response) is held at %.2f, dimming the [color ramp](%sovertime_color). The heat "
                            "response value is multiplied into the ramp's RGB at plot time so the fragment shader does no extra work to apply it.",
                            name, P, (double)v, P);
    }
    if (GraphChangesOvertime(intensity)) {
        stream->AddLine("  * The %s's [intensity](%sovertime_intensity) %s over its lifetime. Intensity is how transparent the %s is where 0 is "
                        "transparent and higher numbers are more opaque. The values can go over 1 making it render more intensely.",
                        name, P, DescribeGraphShape(intensity, "", 1.0f).c_str(), name);
    } else if (has_nodes_other_than(intensity, 1.0f)) {
        stream->AddLine("  * The %s's [intensity](%sovertime_intensity) is held at %.2f for its whole lifetime.", name, P, (double)GraphFirstValue(intensity));
    }
    const bool alpha_changes = GraphChangesOvertime(curved_alpha);
    // Curved alpha is settled before sharpness is reported, because sharpness only shapes the edge
    // of the curved alpha dissolve. With curved alpha held at 1, a sharpness of 0.7 gets the note
    // that it does nothing.
    const bool alpha_set = alpha_changes || has_nodes_other_than(curved_alpha, 1.0f);
    const bool sharpness_changes = GraphChangesOvertime(alpha_sharpness);
    const bool sharpness_set = sharpness_changes || has_nodes_other_than(alpha_sharpness, 0.0f);
    if (alpha_set) {
        if (alpha_changes)
            stream->AddLine("  * The %s's [curved alpha](%sovertime_curved_alpha) %s over its lifetime. Below 1 it dissolves the %s through the alpha "
                            "levels in the image, fainter parts first.",
                            name, P, DescribeGraphShape(curved_alpha, "", 1.0f).c_str(), name);
        else
            stream->AddLine("  * The %s's [curved alpha](%sovertime_curved_alpha) is held at %.2f, which dissolves the fainter parts of the image.", name, P,
                            (double)GraphFirstValue(curved_alpha));
        if (sharpness_changes) {
            stream->AddLine("  * The [alpha sharpness](%sovertime_alpha_sharpness) %s over its lifetime, which sets how hard the edge of that dissolve "
                            "is, from a soft fade at 0 to a hard cut at 1.",
                            P, DescribeGraphShape(alpha_sharpness, "", 1.0f).c_str());
        } else if (has_nodes_other_than(alpha_sharpness, 0.0f)) {
            const float s = GraphFirstValue(alpha_sharpness);
            // At 0.5 and above the edge is called hard, so 0.2 reads "slightly harder". A
            // sharpness held at 0 adds no bullet.
            stream->AddLine("  * The [alpha sharpness](%sovertime_alpha_sharpness) is held at %.2f, giving the dissolve a %s edge.", P, (double)s,
                            s >= 0.5f ? "hard" : "slightly harder");
        }
    } else if (sharpness_set) {
        stream->AddLine("  * The [alpha sharpness](%sovertime_alpha_sharpness) has been set but does nothing while the [curved alpha](%sovertime_curved_alpha) "
                        "is held at 1. It only shapes the edge of a curved alpha dissolve.",
                        P, P);
    }
}

// `axis` carries its own trailing blank, so "pitch " gives "base pitch spin" and an empty string
// gives "base spin".
void AddSpinInsight(vyr_stream_s* stream, const vyr_graph_s* base, const vyr_graph_s* variation, const vyr_graph_s* overtime, const char* axis) {
    const bool base_quiet = graph_is_quiet(base), variation_quiet = graph_is_quiet(variation);
    if (base_quiet && variation_quiet) return;
    // The overtime graph multiplies base and variation, so when it is empty or held at 0 there is
    // no spin to describe, whatever the other two hold. This matches the rule EmitterHasSpin
    // applies to an axis.
    if (graph_is_quiet(overtime)) return;
    if (GraphChangesOvertime(base))
        stream->AddLine("  * The particles have a [base %sspin](base_spin) that %s over the lifetime of the emitter.", axis,
                        DescribeGraphShape(base, " degrees per second", kDegreesPerRadian).c_str());
    else if (!base_quiet)
        stream->AddLine("  * The particles have a [base %sspin](base_spin) of %.1f degrees per second.", axis, (double)(GraphFirstValue(base) * kDegreesPerRadian));
    if (GraphChangesOvertime(variation))
        stream->AddLine("  * The particles have a [%sspin variation](variation_spin) that %s over the lifetime of the emitter.", axis,
                        DescribeGraphShape(variation, " degrees per second", kDegreesPerRadian).c_str());
    else if (!variation_quiet)
        stream->AddLine("  * The particles [vary their %sspin](variation_spin) by up to %.1f degrees per second.", axis,
                        (double)(GraphFirstValue(variation) * kDegreesPerRadian));
    // This is a plain multiplier, so it gets no unit and no conversion to degrees. Held at 1 it
    // leaves the spin as it is and adds no bullet.
    if (GraphChangesOvertime(overtime))
        stream->AddLine("  * The %sspin is [scaled](overtime_spin) over the lifetime of the particles by a value that %s.", axis,
                        DescribeGraphShape(overtime, "", 1.0f).c_str());
    else if (has_nodes_other_than(overtime, 1.0f))
        stream->AddLine("  * The %sspin is [scaled](overtime_spin) by %.2f for the whole lifetime of the particles.", axis, (double)GraphFirstValue(overtime));
}

void AddColorInsights(vyr_stream_s* stream, const char* name, const char* subject, const vyr_graph_s* const channels[3], uint32_t state_flags,
                      float hue, const char* key_prefix, uint32_t interpolation_mode) {
    const char* k = key_prefix;
    bool changes = false, tinted = false;
    for (int i = 0; i < 3; ++i) {
        changes |= GraphChangesOvertime(channels[i]);
        // White is 1 in all three channels, so a steady ramp is mentioned only when some channel
        // differs, as with 1, 1 and 0.5. An empty channel counts as 1.
        tinted |= !GraphIsDefault(channels[i], 1.0f);
    }
    if (changes) {
        // The random colour flag matters only inside this branch, as a ramp of one steady colour
        // offers nothing to pick from.
        if (state_flags & VYR_STATE_RANDOM_COLOR)
            stream->AddLine("  * The %s picks a [random color](%srandom_color) from the [color ramp](%sovertime_color) when spawned.", name, k, k);
        else
            stream->AddLine("  * The %s [changes color](%sovertime_color) over its lifetime according to the [gradient mapper](%sovertime_gradient_mapper) "
                            "graph.",
                            name, k, k);
        if (interpolation_mode != vyr_color_linear_srgb)
            stream->AddLine("  * The colours between the ramp's stops are blended in [%s](%scolor_interpolation_mode).",
                            vyr_ColorInterpolationName(interpolation_mode).c_str(), k);
    } else if (tinted) {
        stream->AddLine("  * The %s [stays the same color](%sovertime_color) for the duration of its lifetime.", name, k);
    }
    // The hue shift and the exclusion below are reported whether or not the ramp itself gave a
    // bullet.
    if (!(hue == 0.0f))
        stream->AddLine("  * The [emitter hue](%semitter_hue) is shifted by %.1f degrees, rotating every colour in the ramp around the colour wheel.", k,
                        (double)hue);
    if (state_flags & VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE)
        stream->AddLine("  * The %s is [excluded from the global hue](%sexclude_from_global_hue) so hue changes on the effect won't affect it.", subject, k);
}

void AddAngleStepsInsight(vyr_stream_s* stream, const vyr_angle_steps_s* steps, const char* what, const char* distribution_key, const char* steps_key) {
    if (steps->distribution == 0) return;
    struct Distribution {
        const char* label;
        const char* phrase;
    };
    // The row order must follow the numeric values of `distribution`, which is used directly as
    // the index.
    static const Distribution kDistributions[] = {
        {"Random", ""},
        {"Sequential", "steps through them in order"},
        {"Ping Pong", "sweeps back and forth across them"},
        {"Shuffled", "visits every one once per cycle in a random order"},
    };
    // A value of 4 or more would read past the table, so it takes the first row instead.
    const Distribution& d = steps->distribution < 4 ? kDistributions[steps->distribution] : kDistributions[0];
    stream->AddLine("  * The %s uses a [%s distribution](%s), so rather than picking any angle it splits the range into [%u evenly spaced divisions](%s) "
                    "and %s.",
                    what, d.label, distribution_key, steps->divisions, steps_key, d.phrase);
    // The fraction is printed as a percentage, so a jitter of 0.25 reads "25% of half a division".
    if (steps->jitter > 0.0f)
        stream->AddLine("  * Each angle is [jittered](%s) by up to %.0f%% of half a division so the spacing isn't perfectly even.", steps_key,
                        (double)(steps->jitter * 100.0f));
    if (steps->flags & 1u)
        stream->AddLine("  * [Restart each spawn](%s) is on, so every batch starts again from the first division and repeated bursts line up.", steps_key);
}

// Collects the escaped text in a local buffer and appends it in pieces, so a name may be longer
// than the buffer. "a_[b]" becomes "a\_\[b\]". Bytes outside the punctuation list, including those
// of multi-byte UTF-8 characters, are copied unchanged, and a null `text` appends nothing.
void AppendMarkdownEscaped(vyr_stream_s* stream, const char* text) {
    char piece[512];
    uint32_t used = 0;
    for (const char* c = text; c && *c; ++c) {
        // One round writes at most two bytes, a backslash and its character, and the terminator
        // needs a third. Flushing from 509 on keeps `used` at 510 or less, and a backslash stays
        // in the same piece as the character it escapes.
        if (used + 3 >= sizeof piece) {
            piece[used] = 0;
            // The piece goes through "%s" because a name may contain percent signs, which would be
            // read as conversions in a format string.
            stream->Appendf("%s", piece);
            used = 0;
        }
        if (*c == '\n' || *c == '\r') { // a line break would end the link
            piece[used++] = ' ';
            continue;
        }
        if (needs_escape(*c)) piece[used++] = '\\';
        piece[used++] = *c;
    }
    piece[used] = 0;
    if (used) stream->Appendf("%s", piece);
}

void AppendMarkdownLink(vyr_stream_s* stream, const char* text, const char* target) {
    // The target goes between angle brackets, where blanks are allowed and every bracket is escaped.
    stream->Appendf("[");
    // Only the name and the target are escaped, while the link's own brackets are written as they
    // are. "Fire (2)" is written as "Fire \(2\)" between them.
    AppendMarkdownEscaped(stream, text);
    stream->Appendf("](<");
    AppendMarkdownEscaped(stream, target);
    stream->Appendf(">)");
}

// Writes each child before its own children, so that Markdown nests them under the right bullet.
// `depth` only sets the indent: 0 puts two blanks before the star, 1 puts four. Empty child slots
// are skipped.
void CreateEmitterListForEffect(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, int depth) {
    for (vyr_effect_descriptor_s* child : descriptor->children) {
        if (!child) continue;
        for (int i = 0; i < depth; ++i) stream->Appendf("  ");
        stream->Appendf("  * ");
        AppendMarkdownLink(stream, child->name.c_str(), child->path.c_str());
        // The bullet was built with Appendf, so this empty line of text is what ends it before the
        // next bullet or the nested list.
        stream->AddLine("%s", "");
        if (child->children.size) CreateEmitterListForEffect(stream, child, depth + 1);
    }
}

} // namespace vyr_editor
