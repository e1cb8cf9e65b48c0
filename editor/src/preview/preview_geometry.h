// The geometry the preview draws the edited emitter's emission shape and paths from: sample points
// on each emission shape, one angular step of a direction arrow, the edited emitter's starting
// rotation, a path's pitch and yaw, and a path's nodes moved into preview space. These only
// compute; the gizmos draw.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct Selection;

// What the emission widgets of the viewport are drawn from, as the widget build fills it each frame: the
// emission area's size and the arc of ring and ellipse shapes.
struct emission_widget_source_t {
    float width, height, depth;
    float arc_size;   // radians
    float arc_offset; // radians
};

constexpr uint32_t kMaxEmissionShapeSamples = 32; // room the caller gives BuildEmissionShapeSamples

// Up to 32 distinct points on the emitter's emission shape (area, line, ellipse, cylinder,
// icosphere or disc) sized by `source`, in the emitter's own space; returns how many were written
// (0 for the other emission types). Points within 0.0001 of one already written (by the sum of the
// coordinate differences) are left out.
uint32_t BuildEmissionShapeSamples(vyr_effect_descriptor_s* emitter, emission_widget_source_t* source, vyr_vec3_t* out);
// One angular step: unscaled, `a` turned by `angle` about the axis `b` (a c + (b x a) s, the part of
// a along b dropped); scaled, scale_a a + scale_b (b c + (a x b) s).
vyr_vec3_t ApplyEmissionStep(vyr_vec3_t a, vyr_vec3_t b, float angle, bool scaled, float scale_a, float scale_b);
// The edited emitter's starting rotation after its effect's: emitter times effect, each from the
// first values of its roll, pitch and yaw graphs. The identity without an edited effect and emitter.
vyr_quaternion_t BuildEditedEmitterRotation(const Selection* selection);
// The edited effect's starting rotation from the first values of its roll, pitch and yaw graphs;
// the identity without an edited effect.
vyr_quaternion_t BuildEditedEffectRotation(const Selection* selection);
// The path's orientation: its yaw about y times its pitch about x.
vyr_quaternion_t BuildPathPitchYawQuaternion(vyr_emitter_path_s* path);
// Copies the path's built nodes into `out`, which holds `capacity` nodes, last first when the path
// is reversed; with `transform` each is scaled, turned by `first`, moved by `offset` and turned by
// `second`. A longer path is cut at `capacity` nodes (its first ones in preview order); returns the
// number of nodes written.
uint32_t TransformPathNodesForPreview(vyr_emitter_path_s* path, vyr_path_nodes_soa_s& out, uint32_t capacity, bool transform, const vyr_vec3_t& scale,
                                      const vyr_vec3_t& offset, vyr_quaternion_t first, vyr_quaternion_t second);

} // namespace vyr_editor
