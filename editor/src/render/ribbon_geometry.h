// Ribbon geometry as the ribbon compute shader builds it, computed on the CPU: what the shader's
// output is checked against, and the reference for the counts and layouts both sides share.
//
// A ribbon of n segments follows the first n samples of its path run (a run holds n times the
// samples per segment, never fewer, and nothing past it is read): 2n vertices (two across each
// sample: u along the ribbon from 0 at the first to 1 at the last, v 0 on the left and 1 on the
// right) and 12(n - 1) indices (both faces of the two triangles between each sample and the next),
// the counts the particle library gives each ribbon of a dispatch. The side vector at a sample is
// perpendicular to the segment it starts (the last sample: the segment it ends) and to the
// direction to the camera; a segment of no length uses the y axis as its direction, and a segment
// pointing at the camera uses the z axis, then the x axis, for its side, so no vertex is ever NaN.
// A dead ribbon (not alive, or without a path run) gets zeroed vertices and degenerate triangles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

// One ribbon vertex (32 bytes), as the ribbon pipeline reads it.
struct vyr_ribbon_vertex_s {
    float position[3];
    uint32_t normal;     // x, y, z as signed normalised bytes
    float uv[2];         // along, across
    uint32_t image_word; // the ribbon row's image word (colour-ramp location above bit 13)
    uint32_t spare;
};
static_assert(sizeof(vyr_ribbon_vertex_s) == 32 && offsetof(vyr_ribbon_vertex_s, uv) == 16 &&
                  offsetof(vyr_ribbon_vertex_s, image_word) == 24,
              "the ribbon vertex layout of the ribbon pipeline");

constexpr uint32_t kRibbonIndicesPerSegment = 12;

// Vertices of one ribbon of `segments` segments: two at each of its samples.
inline uint32_t RibbonVertexCount(uint32_t segments) { return 2 * segments; }
// Indices of one ribbon of `segments` segments: 12 between each sample and the next.
inline uint32_t RibbonIndexCount(uint32_t segments) { return segments ? kRibbonIndicesPerSegment * (segments - 1) : 0; }

// One dispatch's worth of ribbons: rows `first_ribbon` to `first_ribbon + ribbon_span - 1` of
// `ribbons`, each with `segments` segments read from `path` (its path run rebased by
// `segment_rebase`), seen from `camera`.
struct RibbonGeometryInput {
    const vyr_ribbon_segment_s* path;
    uint32_t path_count;
    const vyr_ribbon_row_s* ribbons;
    uint32_t first_ribbon;
    uint32_t ribbon_span;
    uint32_t segments;
    uint32_t segment_rebase;
    float camera[3];
};

// Writes the dispatch's vertices and indices (vertex numbers counted from `vertex_offset`) into the
// arrays, which hold ribbon_span times the per-ribbon counts. A ribbon whose first n samples do not
// lie in `path` is treated as dead. False when the input is empty or has no segments.
bool BuildRibbonGeometry(const RibbonGeometryInput& input, uint32_t vertex_offset, vyr_ribbon_vertex_s* vertices, uint32_t* indices);

} // namespace vyr_editor
