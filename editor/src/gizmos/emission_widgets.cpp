// The emission direction widgets (see widget_geometry.h): for emission from a point, or in a
// specified direction, one arrow with the range's cone, fan or rim and the stepped directions; for
// emission from a shape or path, arrows at sample points pointing the way particles leave.
#include "gizmos/widget_geometry.h"

#include "gizmos/widget_maths.h"
#include "preview/preview_geometry.h"

namespace vyr_editor {

using namespace widget_maths;

// Turns emission settings into preview arrows and lines: a form is chosen from the type, direction
// and path flags, then PushEmissionWidgets runs the routine for that form. The order of tests in
// the choice matters, since point and user emission get the single arrow whatever the direction,
// and the path exclusions come before the direction tests. The single arrow builds its axis from
// pitch and yaw and adds the spread and step lines. The sample arrows take points from the path or
// from the given shape samples and derive a direction at each. Nothing is kept between calls.
emission_widget_form EmissionWidgetForm(const widget_emission_input_t& in) {
    const uint32_t t = in.emission_type, e = in.emission_direction;
    if (t == vyr_emission_point || t == vyr_emission_user) return emission_widget_single_arrow;
    if (t == vyr_emission_line && in.edge_traversal) return emission_widget_none;
    if (t == vyr_emission_path) {
        if (in.edge_traversal || in.path_as_trajectory || !in.path) return emission_widget_none;
        if (e == vyr_direction_path_gradient) return emission_widget_sample_arrows;
    }
    if (e == vyr_direction_specified) return emission_widget_single_arrow;
    if (e == vyr_direction_surface) {
        if (t == vyr_emission_disc) return emission_widget_single_arrow;
        if (t == vyr_emission_ellipse || t == vyr_emission_cylinder || t == vyr_emission_icosphere) return emission_widget_sample_arrows;
        return emission_widget_none;
    }
    if (e == vyr_direction_inwards || e == vyr_direction_outwards || e == vyr_direction_both_ways) {
        switch (t) {
        case vyr_emission_area: case vyr_emission_line: case vyr_emission_ellipse: case vyr_emission_cylinder: case vyr_emission_icosphere:
        case vyr_emission_path: case vyr_emission_disc:
            return emission_widget_sample_arrows;
        default:
            break;
        }
    }
    return emission_widget_none;
}

namespace {

constexpr float kGoldenAngle = 2.3999631f;
// Slightly less than a full turn of about 6.2831853, so a range that rounding left just short of
// it still counts as full.
constexpr float kFullRange = 6.2821856f;

// v turned about X by the pitch, then about Y by the yaw.
vesk_vec3 tilt(vesk_vec3 v, float pitch, float yaw) {
    // With yaw 0 and a pitch of 90 degrees, up (0, 1, 0) becomes (0, 0, 1); a yaw of 90 degrees
    // then takes that to (-1, 0, 0).
    const float cp = cosf(pitch), sp = sinf(pitch), cy = cosf(yaw), sy = sinf(yaw);
    const float y1 = cp * v.y - sp * v.z, z1 = sp * v.y + cp * v.z;
    return v3(cy * v.x - sy * z1, y1, sy * v.x + cy * z1);
}
// The turn of a camera-facing point emitter: (x, y, z) to (-y, z, -x).
vesk_vec3 face_camera(vesk_vec3 v) { return v3(-v.y, v.z, -v.x); }

// The range is the whole opening angle, so a range of 90 degrees spreads 45 to each side; the
// clamp stops at half a turn, where the spread already covers every direction.
float half_range(const widget_emission_input_t& in) { return clampf(in.range * 0.5f, 0.0f, kPi); }

void single_arrow(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_emission_input_t& in, vesk_vec3 camera) {
    const bool point_like = in.emission_type == vyr_emission_point || in.emission_type == vyr_emission_user;
    const bool turn = point_like && in.orient_to_camera;
    // The axis d and the second vector u get the same turns, here and below, so they stay
    // perpendicular; the fan and the steps are laid out from the pair.
    vesk_vec3 d = tilt(v3(0, 1, 0), in.pitch, in.yaw), u = tilt(v3(0, 0, 1), in.pitch, in.yaw);
    if (turn) d = face_camera(d), u = face_camera(u);
    const vesk_vec3 o = add(in.position, rotate(&in.rotation, in.local_offset));
    const vesk_vec3 f = rotate(&in.rotation, d), g = rotate(&in.rotation, u);
    // Growing with the camera distance keeps the arrow about the same size on screen: a distance
    // of 10 gives 1.5, and the clamp takes over below about 0.67 and above about 33.3.
    const float size = clampf(0.15f * length(sub(camera, o)), 0.1f, 5.0f), w = 0.015f * size;
    const float h = half_range(in);

    // A disc emitting along its surface also arrives here, but it gets no step lines because it is
    // neither point-like nor in the specified direction.
    const bool stepping = in.steps.distribution != 0 && (point_like || in.emission_direction == vyr_direction_specified);
    // Without stepping the layout falls back to the one drawn as a plain cone, so the branches
    // below need no separate case for it.
    const uint32_t layout = stepping ? (uint32_t)vyr_GetEmissionStepLayout(&in.steps) : vyr_emission_step_layout_2;
    vesk_vec3 step_directions[kMaxEmissionStepLines];
    uint32_t step_count = 0;
    if (stepping) {
        const uint32_t divisions = in.steps.divisions;
        // Zero divisions still give one line, and the upper cap keeps the writes inside
        // step_directions.
        const uint32_t n = divisions == 0 ? 1 : (divisions > kMaxEmissionStepLines ? kMaxEmissionStepLines : divisions);
        const float ch = cosf(in.range * 0.5f), sh = sinf(in.range * 0.5f);
        const vyr_vec3_t dv = to_vyr(d), uv = to_vyr(u);
        for (uint32_t i = 0; i < n; i++) {
            vyr_vec3_t s;
            if (layout == vyr_emission_step_layout_2) {
                // Equal steps in the cosine cover equal areas of the cap, so the lines don't crowd
                // around the axis. For a range of 180 degrees and 4 divisions, ch is 0 and spacing
                // 0.25, giving cosines 0.875, 0.625, 0.375 and 0.125. Below two divisions the
                // spacing is 0 and the one line lies on the axis.
                const float spacing = divisions >= 2 ? (1.0f - ch) / (float)n : 0.0f;
                const float c = 1.0f - (0.5f + (float)i) * spacing;
                const float q = 1.0f - c * c;
                // Each line turns a golden angle further round the axis than the last, which keeps
                // neighbours from lining up; the test on q keeps a rounding error from reaching
                // sqrtf as a negative number.
                s = ApplyEmissionStep(dv, uv, (float)i * kGoldenAngle, true, c, q > 0.0f ? sqrtf(q) : 0.0f);
            } else if (layout == vyr_emission_step_layout_1) {
                // All lines lie on the rim at half the range, evenly spaced around the axis: 4
                // divisions put them 90 degrees apart.
                s = ApplyEmissionStep(dv, uv, (float)i * kTwoPi / (float)n, true, ch, sh);
            } else {
                float step = 0.0f, start = 0.0f;
                // A full turn is split into n gaps, because with n - 1 the last line would fall on
                // the first: 4 divisions give 0, 90, 180 and 270 degrees. A partial range has a
                // line on both edges, so 3 divisions over 90 degrees give -45, 0 and 45. A single
                // division keeps step and start at 0.
                if (in.range >= kFullRange) {
                    step = in.range / (float)n;
                } else if (divisions >= 2) {
                    step = in.range / (float)(n - 1), start = -in.range / 2.0f;
                }
                s = ApplyEmissionStep(dv, uv, (float)i * step + start, false, 0.0f, 0.0f);
            }
            // The stepped direction was built from the already turned D and U, so it needs no turn of its own.
            step_directions[step_count++] = rotate(&in.rotation, to_vesk(s));
        }
    }
    PushWidgetEmissionArrow(draw, o, f, size);
    if (layout == vyr_emission_step_layout_2) {
        PushWidgetEmissionCone(lines, o, f, h, size, w, false, 48);
    } else if (layout == vyr_emission_step_layout_1) {
        PushWidgetEmissionCone(lines, o, f, h, size, w, true, 48);
    } else {
        PushWidgetEmissionFanArc(lines, o, f, g, h, size, w);
    }
    PushWidgetEmissionStepLines(lines, o, step_directions, (int32_t)step_count, size, 0.6f * w);
}

// Eight points along the path spread by arc length, in emitter space, with their gradients.
uint32_t path_samples(const widget_emission_input_t& in, vyr_vec3_t* points, vyr_vec3_t* gradients) {
    const vyr_emitter_path_s* path = in.path;
    if (!path || !path->nodes.x) return 0;
    const int32_t n = (int32_t)path->path_node_count;
    // A Catmull-Rom segment needs four nodes, so n nodes make n - 3 segments and fewer than four
    // nodes give no samples.
    if (n - 3 <= 0) return 0;
    // An arc extrusion turns the path in the xz plane by arc_offset; any other type keeps cosine 1
    // and sine 0, which leaves the points as they are.
    const float ca = path->path_extrusion_type == vyr_path_extrusion_arc ? cosf(in.arc_offset) : 1.0f;
    const float sa = path->path_extrusion_type == vyr_path_extrusion_arc ? sinf(in.arc_offset) : 0.0f;
    const uint32_t table_count = path->arc_lengths.size;
    const float* table = path->arc_lengths.data;
    const float total = table_count > 1 ? table[table_count - 1] : 0.0f;
    uint32_t k = 0;
    for (uint32_t i = 0; i < kEmissionPathSamples; i++) {
        float u;
        if (table_count > 1 && total > 0.0f) {
            // The targets run from 0 to the full length and never fall, so k can carry on from the
            // previous sample instead of searching from the start.
            const float target = (float)i / 7.0f * total;
            while (k + 2 < table_count && target > table[k + 1]) k++;
            const float span = table[k + 1] - table[k];
            // The table is read as sixteen entries per segment, so an index becomes a segment
            // position by dividing by 16: halfway between entries 20 and 21 is 20.5 / 16 =
            // 1.28125, segment 1 at t = 0.28125. A zero span adds nothing rather than dividing by
            // zero.
            u = ((float)k + (span > 0.0f ? (target - table[k]) / span : 0.0f)) * 0.0625f;
        } else {
            u = (float)(n - 3) * (float)i / 7.0f;
        }
        int32_t j = (int32_t)u;
        float t = u - (float)j;
        // The end of the path would index one segment too far: with 6 nodes u reaches 3 while the
        // last segment is 2, so it becomes segment 2 at t = 1.
        if (j >= n - 3) j = n - 4, t = 1.0f;
        vyr_vec3_t q;
        vyr_CatmullRomSoA(path->nodes.x, path->nodes.y, path->nodes.z, (uint32_t)j, t, &q);
        const vyr_vec3_t r = vyr_CatmullRomGradientSoA(path->nodes.x + j, path->nodes.y + j, path->nodes.z + j, t);
        points[i] = vyr_RotateVector(in.path_rotation,
                                                  {(ca * q.x - sa * q.z) * in.width, q.y * in.height, (sa * q.x + ca * q.z) * in.depth});
        // The gradient gets the same arc turn and size as the point, but not path_rotation, which
        // path_gradient_direction applies later; adding it here would turn it twice.
        gradients[i] = {(ca * r.x - sa * r.z) * in.width, r.y * in.height, (sa * r.x + ca * r.z) * in.depth};
    }
    return kEmissionPathSamples;
}

// The direction particles leave a path sample with gradient g: g turned by the emission yaw and pitch.
bool path_gradient_direction(const widget_emission_input_t& in, vyr_vec3_t gradient, vesk_vec3* out) {
    vesk_vec3 g = to_vesk(gradient);
    // A gradient this short has no usable direction; the caller skips the sample on false, and out
    // is left unwritten.
    if (fabsf(g.x) + fabsf(g.y) + fabsf(g.z) < 0.0001f) return false;
    g = direction(g);
    // k is a horizontal axis perpendicular to g. A nearly vertical g has almost no x and z to
    // build it from, so the other formula is used there. For g = (0, 0, 1), k is (1, 0, 0) and gk
    // is (0, 1, 0): pitch turns about k and yaw about gk.
    const vesk_vec3 k = fabsf(g.y) > 0.999f ? direction(v3(-g.y, g.x, 0)) : direction(v3(g.z, 0, -g.x));
    const vesk_vec3 gk = cross(g, k);
    const float sp = sinf(in.pitch * 0.5f), sy = sinf(in.yaw * 0.5f);
    const vyr_quaternion_t qp = {cosf(in.pitch * 0.5f), sp * k.x, sp * k.y, sp * k.z};
    const vyr_quaternion_t qy = {cosf(in.yaw * 0.5f), sy * gk.x, sy * gk.y, sy * gk.z};
    const vyr_quaternion_t local = qy * qp;
    *out = rotate(&in.rotation, rotate(&in.path_rotation, rotate(&local, g)));
    return true;
}

void sample_arrows(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_emission_input_t& in, vesk_vec3 camera) {
    vyr_vec3_t points[32], gradients[kEmissionPathSamples];
    uint32_t count;
    if (in.emission_type == vyr_emission_path) {
        // Gradients are filled for paths alone. That is enough, because EmissionWidgetForm gives
        // sample arrows for the path gradient direction to path emission and nothing else.
        count = path_samples(in, points, gradients);
    } else {
        // Missing samples count as none, and the cap matches the size of points.
        count = in.shape_samples ? (in.shape_sample_count < 32 ? in.shape_sample_count : 32) : 0;
        for (uint32_t i = 0; i < count; i++) points[i] = in.shape_samples[i];
    }
    const float gs = clampf(0.15f * length(sub(camera, in.position)), 0.1f, 5.0f);
    const float arrow = 0.35f * gs, w = 0.009f * gs, h = half_range(in);
    const uint32_t e = in.emission_direction;
    auto inverse_square = [](float size) { const float r = size * 0.5f; return r != 0.0f ? 1.0f / (r * r) : 0.0f; };
    // Scaling a point by these factors gives the surface normal of an ellipsoid. Width 4 and depth
    // 2 give 0.25 and 1, so the point (1.41, 0, 0.71) yields (0.35, 0, 0.71), leaning towards the
    // short axis. A cylinder's side has no vertical part, and a zero size drops its axis.
    const vesk_vec3 surface = v3(inverse_square(in.width), in.emission_type == vyr_emission_cylinder ? 0.0f : inverse_square(in.height),
                                 inverse_square(in.depth));
    for (uint32_t i = 0; i < count; i++) {
        const vesk_vec3 a = add(to_vesk(points[i]), in.local_offset);
        const vesk_vec3 p = add(in.position, mul(rotate(&in.rotation, a), in.scale));
        vesk_vec3 d;
        if (e == vyr_direction_path_gradient) {
            if (!path_gradient_direction(in, gradients[i], &d)) continue;
        } else {
            // Inwards, outwards and both ways use the line from the emitter's origin to the
            // sample, local offset included.
            const vesk_vec3 v = e == vyr_direction_surface ? v3(a.x * surface.x, a.y * surface.y, a.z * surface.z) : a;
            const float l = length(v);
            // A sample at the origin has no direction, and dividing by its length would give
            // unusable numbers.
            if (l < 0.0001f) continue;
            d = rotate(&in.rotation, tilt(mul(v, 1.0f / l), in.pitch, in.yaw));
        }
        if (e == vyr_direction_inwards) {
            PushWidgetEmissionSampleArrow(lines, draw, p, mul(d, -1.0f), h, arrow, w);
        } else {
            PushWidgetEmissionSampleArrow(lines, draw, p, d, h, arrow, w);
            if (e == vyr_direction_both_ways) PushWidgetEmissionSampleArrow(lines, draw, p, mul(d, -1.0f), h, arrow, w);
        }
    }
}

} // namespace

void PushEmissionWidgets(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_emission_input_t& in, vesk_vec3 camera) {
    switch (EmissionWidgetForm(in)) {
    case emission_widget_single_arrow:
        single_arrow(lines, draw, in, camera);
        return;
    case emission_widget_sample_arrows:
        sample_arrows(lines, draw, in, camera);
        return;
    default:
        return;
    }
}

} // namespace vyr_editor
