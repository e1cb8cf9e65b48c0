// The viewport widgets' buffers and their drawing: per frame in flight the line instances, the
// widget triangles and the path-node instances that the per-frame widget build writes
// (gizmos/widget_geometry.h), the sphere mesh every node instance draws, and the drawing of all of
// them over the tone-mapped preview.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

#include "gizmos/widget_geometry.h"
#include "render/pipelines.h"

namespace vyr_editor {

constexpr uint32_t kWidgetFramesInFlight = 2; // the renderer's frames in flight

// One vertex of a mesh widget as the mesh pipeline reads it (56 bytes): position, colour, normal,
// uv, tangent and material.
struct widget_mesh_vertex_t {
    float position[3];
    uint32_t colour; // 0xAABBGGRR
    float normal[3];
    float uv[2];
    uint32_t unused;
    uint16_t tangent[4];
    uint32_t material;
    uint32_t padding;
};
static_assert(sizeof(widget_mesh_vertex_t) == 56 && offsetof(widget_mesh_vertex_t, normal) == 16 && offsetof(widget_mesh_vertex_t, uv) == 28 &&
                  offsetof(widget_mesh_vertex_t, tangent) == 40 && offsetof(widget_mesh_vertex_t, material) == 48,
              "the mesh pipeline reads mesh vertices at these offsets");

// The node sphere: a unit sphere with poles on Y, white, its normals pointing out.
constexpr uint32_t kNodeSphereRings = 8;
constexpr uint32_t kNodeSphereSegments = 12;
constexpr uint32_t kNodeSphereVertexCount = (kNodeSphereRings + 1) * (kNodeSphereSegments + 1);
constexpr uint32_t kNodeSphereIndexCount = kNodeSphereRings * kNodeSphereSegments * 6;

// Writes the node sphere's kNodeSphereVertexCount vertices and kNodeSphereIndexCount indices.
void BuildNodeSphereMesh(widget_mesh_vertex_t* vertices, uint32_t* indices);

// The widget buffers of the preview and what the widget build of this frame left in them.
struct WidgetBuffers {
    vesk_buffer_t* lines[kWidgetFramesInFlight] = {};    // kWidgetLineBufferBytes each
    vesk_buffer_t* vertices[kWidgetFramesInFlight] = {}; // kWidgetVertexBufferBytes each
    vesk_buffer_t* indices[kWidgetFramesInFlight] = {};  // kWidgetIndexBufferBytes each
    vesk_buffer_t* nodes[kWidgetFramesInFlight] = {};    // kWidgetNodeBufferBytes each
    vesk_buffer_t* sphere_vertices = nullptr;            // the node sphere
    vesk_buffer_t* sphere_indices = nullptr;
    widget_geometry_counts_t counts[kWidgetFramesInFlight] = {}; // what each frame's buffers hold to draw
    uint32_t frame = 0;                                  // the frame in flight the last build wrote
    const PreviewPipelines* pipelines = nullptr;         // the widget templates
    uint32_t uniform_index = 0;                          // the preview camera's uniform record
    PathPreviewNodes* path_nodes = nullptr;              // the path nodes the last build drew (and picking reads)
};

// Makes the buffers on the device (host-visible, mapped) with the node sphere written in; false,
// with a line, when one cannot be made (nothing is then drawn).
bool CreateWidgetBuffers(WidgetBuffers* widgets, vesk_device_t* device);
// Frees what CreateWidgetBuffers made and clears the record; the device must be idle.
void ReleaseWidgetBuffers(WidgetBuffers* widgets);
// The three writers over the buffers of frame in flight `frame`, empty; false (writers empty with
// no room) when the buffers were not made.
bool WidgetWritersFor(WidgetBuffers* widgets, uint32_t frame, widget_line_context_t* lines, widget_draw_context_t* triangles,
                      widget_mesh_context_t* nodes);
// Inside a render pass: the last build's lines (6 vertices an instance), triangles (indexed) and
// node spheres (instanced), each when its count is not 0 and its template can be used in the pass.
void DrawWidgetBuffers(vesk_command_list_t* list, const WidgetBuffers& widgets);

} // namespace vyr_editor
