// Sample points on emission shapes and the path geometry of the preview.
#include "preview/preview_geometry.h"

#include <math.h>

#include "document/history.h"

namespace vyr_editor {

constexpr float kSameSampleDistance = 0.0001f;   // points closer than this (summed per axis) are one
// The 0.001 of slack lets an arc that rounding left just short of a full turn still count as
// closed. Without it the eighth point would land almost on the first and only seven directions
// would be covered.
constexpr float kFullCircleCylinder = 6.2821856f; // 2 pi - 0.001: an arc this large closes the ring
constexpr float kFullCircleDisc = 6.2831855f;     // 2 pi
constexpr uint32_t kRingPoints = 8;               // points on a cylinder or disc ring
constexpr uint32_t kArcSteps = 4;                 // ellipse arcs: 5 rings, 0 to 4
// With the 5 rings this makes 30 candidate points, just within the 32 of kMaxEmissionShapeSamples;
// 7 sides would make 35, and the writer silently drops what does not fit.
constexpr uint32_t kArcSides = 6;                 // points around each ellipse ring
constexpr uint32_t kLineSteps = 4;                // line: 5 points

// The points written so far, refusing near duplicates and points past the room.
struct SampleWriter {
    // Owned by the caller, with room for kMaxEmissionShapeSamples points.
    vyr_vec3_t* out;
    uint32_t count = 0;
    void add(float x, float y, float z) {
        if (count >= kMaxEmissionShapeSamples) return;
        // Compares with every point kept so far, which stays cheap at 32 points at most. Shapes
        // can therefore emit coinciding points freely, such as poles, flat boxes or a cylinder of
        // zero height.
        for (uint32_t i = 0; i < count; i++)
            if (fabsf(out[i].x - x) + fabsf(out[i].y - y) + fabsf(out[i].z - z) < kSameSampleDistance) return;
        out[count++] = {x, y, z};
    }
};

// Points on an ellipsoid between the polar angles start and start + length.
static void add_ellipse(SampleWriter* writer, float hw, float hh, float hd, float start, float length) {
    for (uint32_t j = 0; j <= kArcSteps; j++) {
        // Theta is measured from the +y pole. At a pole the six sides fall together, so a full 0
        // to pi sweep of ordinary size keeps 1 + 3 * 6 + 1 = 20 points.
        const float theta = start + length * (float)j / (float)kArcSteps;
        for (uint32_t l = 0; l < kArcSides; l++) {
            const float phi = 2.0f * (float)M_PI * (float)l / (float)kArcSides;
            writer->add(hw * sinf(theta) * cosf(phi), hh * cosf(theta), hd * sinf(theta) * sinf(phi));
        }
    }
}

// The angular step between ring points of a cylinder (or a disc whose arc is within a circle).
static float ring_step(float arc_size) { return arc_size >= kFullCircleCylinder ? arc_size / 8.0f : arc_size / 7.0f; }

uint32_t BuildEmissionShapeSamples(vyr_effect_descriptor_s* emitter, emission_widget_source_t* source, vyr_vec3_t* out) {
    const vyr_shared_emitter_properties_s* shared = emitter ? vyr_GetSharedProperties(emitter) : nullptr;
    if (!shared || !source || !out) return 0;
    SampleWriter writer{out};
    const float hw = source->width * 0.5f, hh = source->height * 0.5f, hd = source->depth * 0.5f;
    switch (shared->emission_type) {
    case vyr_emission_area: {
        writer.add(-hw, 0, 0), writer.add(hw, 0, 0), writer.add(0, -hh, 0), writer.add(0, hh, 0);
        // Open ends lose only the centres of the two z faces; the corners below are still written.
        if (!(emitter->common.property_flags & VYR_PROPERTY_AREA_OPEN_ENDS)) writer.add(0, 0, -hd), writer.add(0, 0, hd);
        // The low three bits of j pick the signs of x, y and z: j = 5 gives (hw, -hh, hd).
        for (uint32_t j = 0; j < 8; j++) writer.add(j & 1 ? hw : -hw, j & 2 ? hh : -hh, j & 4 ? hd : -hd);
        break;
    }
    case vyr_emission_line:
        // The line starts at the origin and is not centred: height 2 gives y = 0, 0.5, 1, 1.5 and
        // 2.
        for (uint32_t j = 0; j <= kLineSteps; j++) writer.add(0, (float)j * source->height / (float)kLineSteps, 0);
        break;
    case vyr_emission_ellipse: {
        const float start = fminf(fmaxf(source->arc_offset, 0.0f), (float)M_PI);
        // Taken from the unclamped offset, so the part of the arc before 0 is cut off rather than
        // shifted: offset -0.5 with size 1 covers 0 to 0.5. Offset 3 with size 1 is cut at pi,
        // leaving a length of about 0.14. An arc wholly outside the range shrinks to length 0, a
        // single ring.
        const float end = source->arc_offset + source->arc_size;
        const float length = start > end ? 0.0f : end > (float)M_PI ? (float)M_PI - start : end - start;
        add_ellipse(&writer, hw, hh, hd, start, length);
        break;
    }
    case vyr_emission_icosphere: add_ellipse(&writer, hw, hh, hd, 0.0f, (float)M_PI); break;
    case vyr_emission_cylinder:
    case vyr_emission_disc: {
        const bool disc = shared->emission_type == vyr_emission_disc;
        const float arc = source->arc_size;
        // An open arc is divided by 7 so that the eighth point lies on its end: pi gives steps of
        // about 0.449. A closed one is divided by 8, since its end is its start. For a disc, a
        // negative arc gives step 0, which collapses to one point, and an arc above a circle is
        // held to eighths of a turn; a cylinder's arc is not limited.
        const float step = !disc ? ring_step(arc) : arc < 0.0f ? 0.0f : arc > kFullCircleDisc ? (float)M_PI / 4.0f : ring_step(arc);
        const uint32_t rings = disc ? 1 : 2;
        for (uint32_t r = 0; r < rings; r++) {
            const float y = r == 0 ? 0.0f : source->height;
            for (uint32_t l = 0; l < kRingPoints; l++) {
                const float a = (float)l * step + source->arc_offset;
                // The minus sign makes growing angles run from +x towards -z, a positive turn
                // about +y.
                writer.add(hw * cosf(a), y, -hd * sinf(a));
            }
        }
        break;
    }
    default: break;
    }
    return writer.count;
}

static vyr_vec3_t cross(vyr_vec3_t a, vyr_vec3_t b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The unscaled form is a true rotation only when b has unit length and is perpendicular to a: x
// about y by 90 degrees gives -z. The scaled form, with perpendicular unit vectors, walks a circle
// of radius scale_b whose centre lies scale_a along a.
vyr_vec3_t ApplyEmissionStep(vyr_vec3_t a, vyr_vec3_t b, float angle, bool scaled, float scale_a, float scale_b) {
    const float c = cosf(angle), s = sinf(angle);
    if (!scaled) {
        const vyr_vec3_t ba = cross(b, a);
        return {a.x * c + ba.x * s, a.y * c + ba.y * s, a.z * c + ba.z * s};
    }
    const vyr_vec3_t ab = cross(a, b);
    return {scale_a * a.x + scale_b * (b.x * c + ab.x * s), scale_a * a.y + scale_b * (b.y * c + ab.y * s),
            scale_a * a.z + scale_b * (b.z * c + ab.z * s)};
}

// A descriptor's starting rotation: the first values of its roll, pitch and yaw graphs.
static vyr_quaternion_t starting_rotation(vyr_effect_descriptor_s* descriptor) {
    vyr_library_s* library = descriptor ? descriptor->library : nullptr;
    const uint32_t slot = descriptor ? descriptor->common.transform_graph_list : VYR_NONE;
    // Without a library or a valid graph list the rotation is the identity, with w stored first.
    if (!library || slot >= library->graph_lists.size) return {1.0f, 0.0f, 0.0f, 0.0f};
    const vyr_vector_t<vyr_graph_s>& graphs = library->graph_lists.data[slot].graphs;
    // A graph missing from a short list counts as angle 0.
    auto first = [&](uint32_t index) { return index < graphs.size ? vyr_GetGraphFirstValue(&graphs.data[index]) : 0.0f; };
    return vyr_EulerToQuaternion(first(vyr_transform_graph_pitch), first(vyr_transform_graph_yaw), first(vyr_transform_graph_roll));
}

vyr_quaternion_t BuildEditedEmitterRotation(const Selection* selection) {
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    vyr_effect_descriptor_s* emitter = selection->edited_emitter;
    if (!effect || !emitter) return {1.0f, 0.0f, 0.0f, 0.0f};
    // Quaternion products do not commute, so the order of the factors matters.
    return starting_rotation(emitter) * starting_rotation(effect);
}

vyr_quaternion_t BuildEditedEffectRotation(const Selection* selection) {
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    return effect ? starting_rotation(effect) : vyr_quaternion_t{1.0f, 0.0f, 0.0f, 0.0f};
}

vyr_quaternion_t BuildPathPitchYawQuaternion(vyr_emitter_path_s* path) {
    const float p = path->path_rotation_pitch, y = path->path_rotation_yaw;
    const float cp = cosf(p * 0.5f), sp = sinf(p * 0.5f), cy = cosf(y * 0.5f), sy = sinf(y * 0.5f);
    // The product (cy, 0, sy, 0) * (cp, sp, 0, 0) written out, w first; the negative z comes from
    // j * i = -k. The path must not be null.
    return {cy * cp, cy * sp, sy * cp, -sy * sp};
}

uint32_t TransformPathNodesForPreview(vyr_emitter_path_s* path, vyr_path_nodes_soa_s& out, uint32_t capacity, bool transform, const vyr_vec3_t& scale,
                                      const vyr_vec3_t& offset, vyr_quaternion_t first, vyr_quaternion_t second) {
    const uint32_t count = path && path->nodes.x && out.x ? path->path_node_count : 0;
    const uint32_t written = count < capacity ? count : capacity;
    // Testing count first also protects the flag read, because a null path has count 0.
    const bool reversed = count && (path->flags & VYR_PATH_REVERSE_DIRECTION);
    for (uint32_t i = 0; i < written; i++) {
        // Counts back from the full length, not the written one: 10 nodes with room for 4 yield
        // nodes 9, 8, 7 and 6.
        const uint32_t source = reversed ? count - 1 - i : i;
        vyr_vec3_t v = {path->nodes.x[source], path->nodes.y[source], path->nodes.z[source]};
        if (transform) {
            v = vyr_RotateVector(first, {v.x * scale.x, v.y * scale.y, v.z * scale.z});
            // The offset is added after the first turn and before the second, so it is neither
            // scaled nor turned by `first` but does turn with `second`.
            v = vyr_RotateVector(second, {v.x + offset.x, v.y + offset.y, v.z + offset.z});
        }
        out.x[i] = v.x, out.y[i] = v.y, out.z[i] = v.z;
    }
    return written;
}

} // namespace vyr_editor
