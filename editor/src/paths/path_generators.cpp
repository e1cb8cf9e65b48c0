// The path generators (see path_generators.h).
#include "paths/path_generators.h"

#include <math.h>

#include <algorithm>

#include "curves/curves.h"
#include "interface/widgets.h"
#include "paths/path_context.h"
#include "paths/path_viewport.h"
#include "interface/tooltips.h"
#include "paths/paths.h"

namespace vyr_editor {

// Paired by index with kGeneratorEasingNames, so an entry added, removed or moved here needs the
// same change there. The first entry also supplies the label the combo falls back to.
const int32_t kGeneratorEasings[kGeneratorEasingCount] = {vyr_easing_constant, vyr_easing_in_cubic, vyr_easing_out_cubic, vyr_easing_in_out_cubic,
                                                          vyr_easing_linear,   vyr_easing_smoothstep, vyr_easing_out_in};
const char* const kGeneratorEasingNames[kGeneratorEasingCount] = {"Constant", "In Cubic",    "Out Cubic",   "In Out Cubic",
                                                                  "Linear",   "Smooth Step", "Out In Cubic"};

namespace {

constexpr float kGeneratorPi = 3.14159265f;

vyr_vec3_t g_add(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vyr_vec3_t g_sub(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vyr_vec3_t g_mul(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float g_dot(vyr_vec3_t a, vyr_vec3_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vyr_vec3_t g_cross(vyr_vec3_t a, vyr_vec3_t b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float g_length(vyr_vec3_t a) { return sqrtf(g_dot(a, a)); }
// a / |a| when longer than `shortest`, else `fallback`.
vyr_vec3_t g_unit(vyr_vec3_t a, float shortest, vyr_vec3_t fallback) {
    // The fallback is returned as given, not normalized. A NaN length fails the comparison below
    // and takes the fallback too.
    const float l = g_length(a);
    return l > shortest ? g_mul(a, 1.0f / l) : fallback;
}

// The path's built-node positions in stored order (control point plus offset).
std::vector<vyr_vec3_t> positions(const vyr_emitter_path_s* path) {
    // The generators work on points with the offset added, and preview_points takes it off again
    // before the result becomes control points.
    std::vector<vyr_vec3_t> p(path->points.size);
    for (uint32_t i = 0; i < path->points.size; i++) p[i] = g_add(path->points.data[i], path->offset);
    return p;
}

// The unit Catmull-Rom tangent of the positions at node i, stored order; (0, 1, 0) when it vanishes.
vyr_vec3_t tangent_at(std::vector<vyr_vec3_t>& p, int32_t i) {
    // GetPathGradient reads separate component arrays, so the points are split up first. `nodes`
    // only points into these local vectors, which have to outlive the call.
    std::vector<float> x(p.size()), y(p.size()), z(p.size());
    for (size_t k = 0; k < p.size(); k++) x[k] = p[k].x, y[k] = p[k].y, z[k] = p[k].z;
    vyr_path_nodes_soa_s nodes = {};
    nodes.x = x.data(), nodes.y = y.data(), nodes.z = z.data();
    return g_unit(GetPathGradient(nodes, (uint32_t)p.size(), i, 0.0f), 1e-8f, {0.0f, 1.0f, 0.0f});
}

// The nodes from..to (inclusive) follow the joint rigidly: their offsets from the joint in the
// positions `p` turned from the old tangent onto the new one, placed from the joint's new place.
void follow_joint(const std::vector<vyr_vec3_t>& p, std::vector<vyr_vec3_t>& w, int32_t joint, int32_t from, int32_t to, vyr_vec3_t t_old,
                  vyr_vec3_t t_new) {
    // For unit tangents the cross product is the turn axis scaled by the sine of the angle, and
    // the dot product is the cosine, so no angle has to be computed.
    const vyr_vec3_t k = g_cross(t_old, t_new);
    const float s = g_length(k), c = g_dot(t_old, t_new);
    for (int32_t i = from; i <= to; i++) {
        vyr_vec3_t v = g_sub(p[i], p[joint]);
        // Without a usable cross product there is no axis to divide out, and the offsets are
        // carried over unturned.
        if (s > 1e-8f) {
            const vyr_vec3_t a = g_mul(k, 1.0f / s);
            // Rodrigues' rotation of v about the unit axis a: v cos + (a x v) sin + a (a . v)(1 -
            // cos).
            v = g_add(g_add(g_mul(v, c), g_mul(g_cross(a, v), s)), g_mul(a, g_dot(a, v) * (1.0f - c)));
        }
        // w[joint] must already hold the joint's new place when this is called. The offsets come
        // from the untouched `p`, so the order in which nodes are visited does not matter.
        w[i] = g_add(w[joint], v);
    }
}

bool range_ok(const vyr_emitter_path_s* path, int32_t first, int32_t last) {
    return path && first >= 0 && last < (int32_t)path->points.size && last - first >= 2;
}

} // namespace

// Gives the weight for blending from a start value to an end value, with t running from 0 to 1
// over the selection. Constant has no case of its own: it takes the default, 0, so the start value
// holds throughout.
float EaseGeneratorFraction(int32_t easing, float t) {
    switch (easing) {
    case vyr_easing_in_cubic: return 4.0f * t * t * t;
    case vyr_easing_out_cubic: return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    // The halves meet at t = 0.5: 4 * 0.125 = 0.5 on the left, 1 - 1 * 0.5 = 0.5 on the right.
    case vyr_easing_in_out_cubic: return t < 0.5f ? 4.0f * t * t * t : 1.0f - powf(2.0f - 2.0f * t, 3.0f) * 0.5f;
    case vyr_easing_linear: return t;
    case vyr_easing_smoothstep: return t * t * (3.0f - 2.0f * t);
    // Two quadratic halves that both reach 0.5 at t = 0.5 with zero slope, so the value lingers in
    // the middle.
    case vyr_easing_out_in: return t < 0.5f ? (2.0f - 2.0f * t) * t : 2.0f * (t - 0.5f) * (t - 0.5f) + 0.5f;
    default: return 0.0f;
    }
}

// Returns true only when the value really changes; picking the current easing again does not count
// as an edit. The combo's label is fixed, so a caller drawing two of them in one ID scope has to
// wrap each in its own PushID.
bool DrawEasingCombo(const PathToolContext& context, int32_t* easing) {
    // An easing that is not in the table shows the first name, while *easing itself stays as it
    // was until the user picks one.
    const char* current = kGeneratorEasingNames[0];
    for (int k = 0; k < kGeneratorEasingCount; k++) {
        if (kGeneratorEasings[k] == *easing) current = kGeneratorEasingNames[k];
    }
    bool changed = false;
    if (ImGui::BeginCombo("Easing##path_generation_easion", current)) {
        for (int k = 0; k < kGeneratorEasingCount; k++) {
            if (ImGui::Selectable(kGeneratorEasingNames[k], kGeneratorEasings[k] == *easing) && kGeneratorEasings[k] != *easing) {
                *easing = kGeneratorEasings[k];
                changed = true;
            }
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                DrawEasingToolTip(context.curves, context.names, (uint64_t)kGeneratorEasings[k]);
                ImGui::EndTooltip();
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Replaces the selected nodes with evenly spaced ones on a circular arc that leaves p[s] along the
// old tangent. The two angles combine into one turn towards a single direction. `path` is not
// modified, and `out` is replaced only on success.
bool GenerateBend(const vyr_emitter_path_s* path, int32_t s, int32_t e, float normal_angle, float binormal_angle, std::vector<vyr_vec3_t>* out) {
    if (!range_ok(path, s, e)) return false;
    std::vector<vyr_vec3_t> p = positions(path);
    std::vector<vyr_vec3_t> w = p;
    const vyr_vec3_t t = tangent_at(p, s);
    // The straight distance between the selection's ends becomes the length of the arc, whatever
    // shape the nodes had between them.
    const float h = g_length(g_sub(p[e], p[s]));
    const float theta = sqrtf(normal_angle * normal_angle + binormal_angle * binormal_angle);
    // With no angle or coinciding ends there is no arc to build and r would be useless or a
    // division by zero. The copy in `w` is then returned unchanged, still as a success.
    if (h > 1e-6f && theta > 1e-6f) {
        // A helper axis that is not nearly parallel to the tangent, since their cross product
        // would otherwise shrink towards zero: Y normally, X once the tangent is within about 8
        // degrees of vertical.
        const vyr_vec3_t u = fabsf(t.y) < 0.99f ? vyr_vec3_t{0.0f, 1.0f, 0.0f} : vyr_vec3_t{1.0f, 0.0f, 0.0f};
        const vyr_vec3_t nn = g_unit(g_cross(u, t), 1e-6f, g_cross(u, t));
        // The two basis vectors are unit and perpendicular, so dividing by theta gives a unit
        // direction. With angles in the ratio 3 to 4, k is 0.6 of the normal plus 0.8 of the
        // binormal.
        const vyr_vec3_t k = g_mul(g_add(g_mul(nn, normal_angle), g_mul(g_cross(t, nn), binormal_angle)), 1.0f / theta);
        // Radius times angle gives back h. For h = 2 and a quarter turn, r is about 1.273 and the
        // last node lands 1.273 along t and 1.273 along k.
        const float r = h / theta;
        for (int32_t j = 0; j <= e - s; j++) {
            const float phi = (float)j / (float)(e - s) * theta;
            // At j = 0 this is exactly p[s], which is why the nodes before the selection need no
            // adjustment.
            w[s + j] = g_add(g_add(p[s], g_mul(k, r * (1.0f - cosf(phi)))), g_mul(t, r * sinf(phi)));
        }
        if (e < (int32_t)p.size() - 1) {
            // The arc's direction at its end, the derivative of the position above at phi = theta.
            // This follows the loop because follow_joint reads the finished w[e].
            const vyr_vec3_t t_new = g_unit(g_add(g_mul(t, cosf(theta)), g_mul(k, sinf(theta))), 1e-8f, t);
            follow_joint(p, w, e, e + 1, (int32_t)p.size() - 1, tangent_at(p, e), t_new);
        }
    }
    *out = std::move(w);
    return true;
}

// Lays the selected nodes evenly along the straight line between its ends and pushes them sideways
// by an eased sine. The selection's earlier shape between those ends is lost.
bool GenerateWave(const vyr_emitter_path_s* path, int32_t s, int32_t e, const PathGenerators& g, std::vector<vyr_vec3_t>* out) {
    if (!range_ok(path, s, e)) return false;
    std::vector<vyr_vec3_t> p = positions(path);
    std::vector<vyr_vec3_t> w = p;
    const vyr_vec3_t d_full = g_sub(p[e], p[s]);
    // Used when the ends coincide and the line has no direction to take a perpendicular from.
    vyr_vec3_t side = {0.0f, 0.0f, -1.0f};
    if (g_length(d_full) > 1e-8f) {
        const vyr_vec3_t d = g_mul(d_full, 1.0f / g_length(d_full));
        // Crossing with Y keeps the wave horizontal. A nearly vertical line is crossed with X
        // instead, as the product with Y would vanish.
        const vyr_vec3_t c = fabsf(d.y) > 0.999f ? g_cross(d, {1.0f, 0.0f, 0.0f}) : g_cross(d, {0.0f, 1.0f, 0.0f});
        side = g_unit(c, 1e-8f, c);
    }
    for (int32_t j = 0; j <= e - s; j++) {
        const float t = (float)j / (float)(e - s);
        // The frequency counts full cycles over the selection: at a constant 2, the node at t =
        // 0.125 is a quarter cycle in, at the crest. When it varies, the phase is the blended
        // frequency times t, not a running sum.
        const float f = g.wave_start_frequency + (g.wave_end_frequency - g.wave_start_frequency) * EaseGeneratorFraction(g.wave_frequency_easing, t);
        float y = sinf(f * t * 2.0f * kGeneratorPi);
        // asinf returns up to pi/2 either way and 0.63661975 is 2/pi, so the triangle also spans
        // -1 to 1. For y = 0.5 it gives 0.333, and a zigzag of 0.5 lands halfway between, at about
        // 0.417.
        if (g.wave_zigzag > 0.0f) y += (asinf(y) * 0.63661975f - y) * g.wave_zigzag; // toward the triangle wave
        const float a = g.wave_start_amplitude + (g.wave_end_amplitude - g.wave_start_amplitude) * EaseGeneratorFraction(g.wave_amplitude_easing, t);
        // The sine is zero at t = 0, so the first node stays put and nothing before it has to
        // move. The last node can end off the line, and the nodes after it then follow.
        w[s + j] = g_add(g_add(p[s], g_mul(d_full, t)), g_mul(side, a * y));
    }
    // The wave's own tangent at its end, from its last two nodes.
    if (e < (int32_t)p.size() - 1) follow_joint(p, w, e, e + 1, (int32_t)p.size() - 1, tangent_at(p, e), g_unit(g_sub(w[e], w[e - 1]), 1e-8f, tangent_at(p, e)));
    *out = std::move(w);
    return true;
}

// Builds the spiral around a local Y axis, then turns it so that it climbs along the segment
// leading into the selection. Both ends can leave their old places, so the nodes on either side
// are moved to stay attached.
bool GenerateSpiral(const vyr_emitter_path_s* path, int32_t s, int32_t e, const PathGenerators& g, std::vector<vyr_vec3_t>* out) {
    if (!range_ok(path, s, e)) return false;
    std::vector<vyr_vec3_t> p = positions(path);
    std::vector<vyr_vec3_t> w = p;
    // The turn taking (0, 1, 0) onto the direction into the selection.
    vyr_vec3_t axis = {1.0f, 0.0f, 0.0f};
    // Cosine and sine of that turn. These defaults mean no turn, and they stay when the selection
    // starts at the first node or the node before it coincides.
    float c = 1.0f, sn = 0.0f;
    if (s > 0 && g_length(g_sub(p[s], p[s - 1])) > 0.0f) {
        const vyr_vec3_t d = g_unit(g_sub(p[s], p[s - 1]), 0.0f, {0.0f, 1.0f, 0.0f});
        const float gl = sqrtf(d.x * d.x + d.z * d.z);
        // The axis is Y x d normalized, gl being the sine and d.y the cosine of the angle. For d
        // along X the axis is (0, 0, -1) with c = 0 and sn = 1, which takes Y onto X.
        if (gl > 1e-6f) axis = {d.z / gl, 0.0f, -d.x / gl}, c = d.y, sn = gl;
        else if (d.y <= 0.0f) c = -1.0f; // the half turn about X
    }
    auto turn = [&](vyr_vec3_t v) {
        return g_add(g_add(g_mul(v, c), g_mul(g_cross(axis, v), sn)), g_mul(axis, g_dot(axis, v) * (1.0f - c)));
    };
    const float span = (float)(e - s);
    // The turn is in radians, as cosf and sinf take it. Angle and height advance by equal amounts
    // per node; only the radius is eased.
    const float step = g.spiral_turn / span, height_step = g.spiral_height / span;
    float phi = 0.0f;
    for (int32_t j = 0; j <= e - s; j++) {
        const float t = (float)j / span;
        float r = g.spiral_start_radius + (g.spiral_end_radius - g.spiral_start_radius) * EaseGeneratorFraction(g.spiral_radius_easing, t);
        // Zero at both ends and full in the middle, so the spiral closes onto its start and end
        // like a sphere.
        if (g.spiral_spherical) r *= sinf(t * kGeneratorPi);
        if (j > 0) phi += step;
        // The radius offset is added before multiplying by r, so it is measured in radii: 0.5 at
        // radius 2 shifts the centre by 1. An X offset of -1 cancels cosf(0), and with no Z offset
        // the first node then stays at p[s].
        const vyr_vec3_t local = {(cosf(phi) + g.spiral_radius_offset[0]) * r, (float)j * height_step, (sinf(phi) + g.spiral_radius_offset[1]) * r};
        w[s + j] = g_add(p[s], turn(local));
    }
    const int32_t n = (int32_t)p.size();
    // How far the spiral moved the two end nodes; without end orientation, the nodes beyond each
    // end are shifted by the same amount.
    const vyr_vec3_t ds = g_sub(w[s], p[s]), de = g_sub(w[e], p[e]);
    if (s > 0) {
        // Turns the leading nodes about the first selected one, from the old tangent there to the
        // direction of the spiral's first segment.
        if (g.spiral_orient_ends) follow_joint(p, w, s, 0, s - 1, tangent_at(p, s), g_unit(g_sub(w[s + 1], w[s]), 1e-8f, tangent_at(p, s)));
        else
            for (int32_t i = 0; i < s; i++) w[i] = g_add(p[i], ds);
    }
    if (e < n - 1) {
        if (g.spiral_orient_ends) follow_joint(p, w, e, e + 1, n - 1, tangent_at(p, e), g_unit(g_sub(w[e], w[e - 1]), 1e-8f, tangent_at(p, e)));
        else
            for (int32_t i = e + 1; i < n; i++) w[i] = g_add(p[i], de);
    }
    *out = std::move(w);
    return true;
}

// Indices are in stored order. Positions are not compared, so nodes moved in place still count as
// current; path_generator_refresh forces a new preview in such a case. The size checks also keep
// preview_points within the preview.
bool GeneratorPreviewIsCurrent(const PathGenerators& g, const vyr_emitter_path_s* path, int32_t first, int32_t last) {
    return path && g.preview_path == path && g.preview_first == first && g.preview_last == last && g.preview_count == path->points.size &&
           g.preview.size() == path->points.size;
}

// The preview's nodes as control points of a path with `offset` (as many as `points` holds).
static void preview_points(const PathGenerators& g, vyr_vec3_t offset, vyr_vector_t<vyr_vec3_t>* points) {
    // Reads as many preview nodes as `points` holds, so the callers check
    // GeneratorPreviewIsCurrent first.
    for (uint32_t i = 0; i < points->size; i++) points->data[i] = g_sub(g.preview[i], offset);
}

// Writes the points straight into the path and rebuilds it, whereas the panel's button passes a
// draft on instead. Returns false and changes nothing when the preview does not match.
bool ApplyGeneratorPreview(const PathGenerators& g, vyr_emitter_path_s* path, int32_t first, int32_t last) {
    if (!GeneratorPreviewIsCurrent(g, path, first, last)) return false;
    preview_points(g, path->offset, &path->points);
    RebuildBuiltPath(path);
    return true;
}

// Expects a non-null path and one of the three generator sections. Draws the settings, remakes the
// preview when needed, copies it to the viewport, then handles Apply.
void DrawPathGeneratorPanel(const PathToolContext& context, vyr_emitter_path_s* path, int32_t section) {
    PathTools* tools = context.path_tools;
    PathGenerators& g = tools->path_generators;
    const int32_t n = (int32_t)path->points.size;
    int32_t first = tools->path_selection_start, last = tools->path_selection_end;
    if (path->flags & VYR_PATH_REVERSE_DIRECTION) {
        // The selection counts from the designer's end, the generators from the stored start. With
        // 10 nodes, 2..5 becomes 4..7; swapping the ends keeps first below last.
        const int32_t a = n - 1 - last, b = n - 1 - first;
        first = a, last = b;
    }
    // Collected with |=, which does not short-circuit, so the widgets are still drawn after one
    // reports an edit.
    bool edited = false;
    ImGui::PushItemWidth(150.0f);
    switch (section) {
    case vyr_editor_path_section_spiral:
        edited |= ImGui::DragAngle("Revolutions##spiral_degrees", &g.spiral_turn, 0.0f, 0.1f, 0.0f, 0.0f, "%.1f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolSpiralRevolutions);
        edited |= ImGui::DragFloat("Start Radius##spiral_start_radius", &g.spiral_start_radius, 0.001f, 0.0f, 0.0f, "%.3f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolStartRadius);
        edited |= DrawEasingCombo(context, &g.spiral_radius_easing);
        // A constant easing never reaches the end value, so its field is hidden.
        if (g.spiral_radius_easing != vyr_easing_constant) {
            edited |= ImGui::DragFloat("End Radius##spiral_end_radius", &g.spiral_end_radius, 0.001f, 0.0f, 0.0f, "%.3f");
            ShowToolTip(context.ui, context.settings, ToolTip_PathToolEndRadius);
        }
        edited |= ImGui::DragFloat2("Radius Offset##spiral_radius_offset", g.spiral_radius_offset, 0.01f, -1.0f, 1.0f, "%.3f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolRadiusOffset);
        edited |= ImGui::DragFloat("Height##spiral_height", &g.spiral_height, 0.01f, 0.0f, 0.0f, "%.3f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolSpiralHeight);
        edited |= ImGui::Checkbox("Spherical", &g.spiral_spherical);
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolSphericalSpiral);
        edited |= ImGui::Checkbox("Orientate Path to Spiral Ends", &g.spiral_orient_ends);
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolAlignOtherNodes);
        break;
    case vyr_editor_path_section_bend:
        edited |= ImGui::DragAngle("Normal##bend_normal", &g.bend_normal, 0.0f, 0.1f, 0.0f, 0.0f, "%.1f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolBendAlongNormal);
        edited |= ImGui::DragAngle("Binormal##bend_binormal", &g.bend_binormal, 0.0f, 0.1f, 0.0f, 0.0f, "%.1f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolBendAlongBinormal);
        break;
    case vyr_editor_path_section_wave:
        edited |= ImGui::DragFloat("Start Frequency##wave_start_frequency", &g.wave_start_frequency, 0.01f, 0.0f, 0.0f, "%.2f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolWaveStartFrequency);
        // Keeps this combo's ID apart from the amplitude one below, which has the same label.
        ImGui::PushID("wave_freq_easing");
        edited |= DrawEasingCombo(context, &g.wave_frequency_easing);
        ImGui::PopID();
        if (g.wave_frequency_easing != vyr_easing_constant) {
            edited |= ImGui::DragFloat("End Frequency##wave_end_frequency", &g.wave_end_frequency, 0.01f, 0.0f, 0.0f, "%.2f");
            ShowToolTip(context.ui, context.settings, ToolTip_PathToolWaveEndFrequency);
        }
        edited |= ImGui::DragFloat("Start Amplitude##wave_start_amplitude", &g.wave_start_amplitude, 0.001f, 0.0f, 0.0f, "%.3f");
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolWaveStartAmplitude);
        ImGui::PushID("wave_amp_easing");
        edited |= DrawEasingCombo(context, &g.wave_amplitude_easing);
        ImGui::PopID();
        if (g.wave_amplitude_easing != vyr_easing_constant) {
            edited |= ImGui::DragFloat("End Amplitude##wave_end_amplitude", &g.wave_end_amplitude, 0.001f, 0.0f, 0.0f, "%.3f");
            ShowToolTip(context.ui, context.settings, ToolTip_PathToolWaveEndAmplitude);
        }
        // The clamp also holds for typed values, keeping the blend between the sine and the
        // triangle.
        edited |= ImGui::DragFloat("Zigzag##wave_zigzag", &g.wave_zigzag, 0.01f, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        ShowToolTip(context.ui, context.settings, ToolTip_PathToolWaveShape);
        break;
    default: break;
    }
    ImGui::PopItemWidth();
    // A preview made for another path, selection or node count is made again before it can be applied.
    const bool stale = !GeneratorPreviewIsCurrent(g, path, first, last);
    // The same three-node minimum as range_ok. With a smaller selection, a pending refresh stays
    // set until there is something to generate.
    if (last - first > 1 && (edited || tools->path_generator_refresh || stale)) {
        const bool made = section == vyr_editor_path_section_spiral ? GenerateSpiral(path, first, last, g, &g.preview)
                          : section == vyr_editor_path_section_bend ? GenerateBend(path, first, last, g.bend_normal, g.bend_binormal, &g.preview)
                                                                    : GenerateWave(path, first, last, g, &g.preview);
        // The key is recorded only for a preview that was made; a failed attempt leaves the
        // earlier preview and its key together.
        if (made) g.preview_path = path, g.preview_first = first, g.preview_last = last, g.preview_count = path->points.size;
        tools->path_generator_refresh = false;
        // The preview where the drawing and picking read it, in the order the preview lists nodes.
        PathViewport* v = &tools->path_viewport;
        if (made) {
            if (!v->nodes) v->nodes = std::make_unique<PathPreviewNodes>();
            // Nodes beyond the viewport's capacity are left out of its copy; g.preview keeps the
            // full set for Apply.
            const uint32_t count = std::min<uint32_t>(path->points.size, kPathPreviewNodeCapacity);
            const bool reversed = path->flags & VYR_PATH_REVERSE_DIRECTION;
            for (uint32_t j = 0; j < count; j++) {
                // Mirrors the index on a reversed path: with 10 nodes, j = 0 reads node 9.
                const vyr_vec3_t q = g.preview[reversed ? path->points.size - 1 - j : j];
                v->nodes->drag.x[j] = q.x, v->nodes->drag.y[j] = q.y, v->nodes->drag.z[j] = q.z;
            }
            v->nodes->drag.count = count;
        }
    }
    // In the order of the section values, spiral first, because the button indexes it by the
    // distance from the spiral section.
    const char* const apply_ids[3] = {"Apply##apply_spiral", "Apply##apply_bend", "Apply##apply_wave"};
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    // Checked again here because the block above may have been skipped or failed; a click without
    // a matching preview does nothing.
    if (ImGui::Button(apply_ids[section - vyr_editor_path_section_spiral], ImVec2(-1.0f, 0.0f)) && GeneratorPreviewIsCurrent(g, path, first, last)) {
        PathDraft draft(path);
        preview_points(g, path->offset, &draft.path.points);
        HandPathDraft(context, path, draft);
        StorePathChange(context, path);
        // Applying leaves path, selection and count as they were, so the old preview would still
        // pass as current. The flag has the next draw generate from the new points.
        tools->path_generator_refresh = true;
    }
    ImGui::PopStyleVar();
    if (section != vyr_editor_path_section_spiral) {
        ShowToolTip(context.ui, context.settings, (section == vyr_editor_path_section_bend ? ToolTip_PathToolApplyBend : ToolTip_PathToolApplyWave));
    }
}

} // namespace vyr_editor
