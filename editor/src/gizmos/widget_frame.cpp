// The per-frame widget build (see widget_geometry.h): effect and emitter handles with the emitter's
// move gizmo, the emission area's outline, the force and emission widgets the property editor asks
// for, the edited path, and the box of a playing sprite-data recording, rebuilt from nothing.
#include "gizmos/widget_geometry.h"

#include <string.h>

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// s is 8% of the camera distance, so the marker keeps about the same size on screen: 10 away gives
// 0.8 and a line width of 0.016. The clamp takes over nearer than 0.625 and beyond 37.5.
void effect_offset(const widget_frame_input_t& in, widget_line_context_t& lines, widget_draw_context_t& triangles, vesk_vec3 target) {
    const float s = clampf(0.08f * length(sub(in.camera_position, in.effect_position)), 0.05f, 3.0f);
    PushWidgetEffectOffsetIndicator(lines, triangles, in.effect_position, target, s, 0.02f * s);
}

// area_outline depends on this filter: its default case draws a cylinder for whatever type
// arrives, which after this test means a cylinder or a disc.
bool has_area_outline(uint32_t type) {
    return type == vyr_emission_area || type == vyr_emission_ellipse || type == vyr_emission_cylinder || type == vyr_emission_icosphere ||
           type == vyr_emission_disc;
}

void area_outline(const widget_frame_input_t& in, widget_line_context_t& lines) {
    vesk_vec3 h = mul(in.area, 0.5f);
    const float s = clampf(0.5f * length(sub(in.camera_position, in.effect_position)), 0.1f, 5.0f);
    const widget_emitter_frame_t& f = in.emitter_frame;
    vesk_vec3 local = f.local_position;
    // This must use h before it is scaled, since local is multiplied by f.scale below: a height of
    // 4 at scale 2 lifts the centre by 4, the scaled half height, so the base stays at the
    // emitter.
    if (in.emission_type == vyr_emission_cylinder) local.y += h.y; // the cylinder rises from the emitter
    const vesk_vec3 centre = add(rotate(&f.rotation, mul(local, f.scale)), f.base);
    h = mul(h, f.scale);
    if (in.emission_type == vyr_emission_area) {
        PushWidgetAreaScaleBox(lines, h, in.view_2d, s, centre, &f.rotation);
        return;
    }
    const float width = 0.005f * s;
    switch (in.emission_type) {
    case vyr_emission_ellipse: {
        // The arc becomes a span of polar angles within 0 to pi whose end is held at or after its
        // start: offset 1 and size 3 give 1 to pi.
        const float start = clampf(in.arc_offset, 0.0f, kPi);
        PushWidgetWireEllipsoid(lines, centre, &f.rotation, h, start, maxf(start, minf(in.arc_offset + in.arc_size, kPi)), width, kWidgetColourOutline);
        return;
    }
    case vyr_emission_icosphere:
        PushWidgetWireEllipsoid(lines, centre, &f.rotation, h, 0.0f, kPi, width, kWidgetColourOutline);
        return;
    default: {
        // A filled cylinder of a non-ribbon emitter shows the full turn whatever its arc settings;
        // discs, ribbons and unfilled cylinders show the arc.
        const bool whole = !in.ribbon && in.emission_type == vyr_emission_cylinder && in.fill_area;
        PushWidgetWireCylinder(lines, centre, &f.rotation, h, whole ? 0.0f : in.arc_offset, whole ? kTwoPi : in.arc_size, in.fill_area, width,
                               kWidgetColourOutline);
        return;
    }
    }
}

} // namespace

bool SpriteDataBox(const widget_sprite_box_input_t& in, vesk_vec3* minimum, vesk_vec3* maximum) {
    const uint32_t n = in.recorded_frame_count;
    // The negated comparison also refuses a NaN length. On false the outputs are left unwritten.
    if (n == 0 || !in.frame_minimum || !in.frame_maximum || !(in.animation_length > 0.0f)) return false;
    // The position counted in frames: 500 ms of 1000 with 31 frames gives 15.5, halfway between
    // frames 15 and 16.
    float f = in.current_time / in.animation_length * (float)in.instance_frame_count;
    // Negated so that NaN goes to 0 along with negative times.
    if (!(f >= 0.0f)) f = 0.0f;
    // Without this an infinite f would make t below infinity minus infinity, a NaN that would
    // spread into both corners.
    if (!(f < 16777216.0f)) f = (float)(n - 1); // an endless time: the last frame, unblended
    const float t = f - floorf(f);
    const uint32_t k = f >= (float)(n - 1) ? n - 1 : (uint32_t)f; // past the recording: its last frame
    // Each frame blends towards the next; the last towards the first, where the recording loops.
    const uint32_t next = k + 1 < n ? k + 1 : 0;
    const size_t stride = in.frame_stride ? in.frame_stride : sizeof(vyr_vec3_t);
    auto corner = [stride](const vyr_vec3_t* first, uint32_t frame) {
        vyr_vec3_t c;
        // Copied as bytes because the stride may place corners inside larger records, at addresses
        // not aligned for vyr_vec3_t.
        memcpy(&c, (const char*)first + stride * frame, sizeof(c));
        return c;
    };
    const vyr_vec3_t a0 = corner(in.frame_minimum, k), a1 = corner(in.frame_minimum, next);
    const vyr_vec3_t b0 = corner(in.frame_maximum, k), b1 = corner(in.frame_maximum, next);
    *minimum = add(v3(a0.x + (a1.x - a0.x) * t, a0.y + (a1.y - a0.y) * t, a0.z + (a1.z - a0.z) * t), in.instance_position);
    *maximum = add(v3(b0.x + (b1.x - b0.x) * t, b0.y + (b1.y - b0.y) * t, b0.z + (b1.z - b0.z) * t), in.instance_position);
    return true;
}

widget_geometry_counts_t BuildWidgetGeometry(const widget_frame_input_t& in, widget_line_context_t& lines, widget_draw_context_t& triangles,
                                             widget_mesh_context_t& nodes) {
    // Reset before the early return, so a preview that was not drawn keeps no widgets from the
    // frame before.
    lines.count = triangles.vertex_count = triangles.index_count = nodes.count = 0;
    if (!in.preview_drawn) return {};
    if (in.effect_edited) {
        if (in.show_effect_offset) effect_offset(in, lines, triangles, add(in.effect_position, in.effect_handle));
        if (in.show_emitter_gizmo && in.emitter_edited && !in.handle_auto_center) {
            const vesk_vec3 handle = add(in.emitter_handle, in.effect_position);
            effect_offset(in, lines, triangles, handle);
            // 15% of the camera distance to the handle: 10 away gives arrows 1.5 long. Hit testing
            // has to use this same handle and size to match the arrows.
            const float size = clampf(0.15f * length(sub(in.camera_position, handle)), 0.1f, 5.0f);
            PushWidgetTranslationGizmo(triangles, handle, size, in.gizmo_hovered, in.gizmo_active);
        }
        if ((in.draw_outlines || in.show_area) && in.emitter_edited && has_area_outline(in.emission_type)) area_outline(in, lines);
        if (in.force) PushForceWidget(lines, triangles, *in.force, in.camera_position);
        if (in.emission) PushEmissionWidgets(lines, triangles, *in.emission, in.camera_position);
    }
    // The path and the sprite box below are drawn whether or not an effect is edited.
    if (in.path) DrawPathSpline(*in.path, in.path_nodes, lines, triangles, nodes, in.camera_position);
    vesk_vec3 minimum, maximum;
    // SpriteDataBox stands last because minimum and maximum hold no values until it returns true.
    if (in.sprite_box && in.draw_outlines && SpriteDataBox(*in.sprite_box, &minimum, &maximum)) {
        const float s = clampf(0.5f * length(sub(in.camera_position, in.sprite_box->instance_position)), 0.1f, 5.0f);
        PushWidgetAABB(lines, minimum, maximum, s, kWidgetColourOutline);
    }
    return {triangles.vertex_count, triangles.index_count, nodes.count, lines.count};
}

} // namespace vyr_editor
