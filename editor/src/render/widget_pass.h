// The viewport widgets' buffers and their drawing: per frame in flight the line instances, the
// widget triangles and the path-node instances that the per-frame widget build writes
// (gizmos/widget_geometry.h), the records and writers it writes them with, the path nodes it draws
// and picking reads, the sphere mesh every node instance draws, and the drawing of all of them over
// the tone-mapped preview.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "render/pipelines.h"

namespace vyr_editor {

constexpr uint32_t kWidgetFramesInFlight = 2; // the renderer's frames in flight

// One line segment as the line pipeline reads it, per instance (32 bytes).
struct widget_line_instance_t {
    float start[3];
    float end[3];
    uint32_t colour; // 0xAABBGGRR
    float width;
};
// One vertex of the solid widget triangles (16 bytes).
struct widget_vertex_t {
    float position[3];
    uint32_t colour; // 0xAABBGGRR
};
// One path node sphere, an instance of the shared sphere mesh (28 bytes).
struct widget_node_instance_t {
    float position[3];
    uint32_t colour; // 0xAABBGGRR
    float scale[3];
};
static_assert(sizeof(widget_line_instance_t) == 32 && offsetof(widget_line_instance_t, colour) == 24 &&
                  offsetof(widget_line_instance_t, width) == 28,
              "the line pipeline reads line instances at these offsets");
static_assert(sizeof(widget_vertex_t) == 16 && offsetof(widget_vertex_t, colour) == 12, "the widget pipeline reads vertices at these offsets");
static_assert(sizeof(widget_node_instance_t) == 28 && offsetof(widget_node_instance_t, scale) == 16,
              "the mesh pipeline reads node instances at these offsets");

// Writes line instances into a mapped buffer of `capacity` records.
struct widget_line_context_t {
    widget_line_instance_t* lines;
    uint32_t count;
    uint32_t capacity;
};
// Writes triangle vertices and u32 indices (absolute vertex numbers) into two mapped buffers.
struct widget_draw_context_t {
    widget_vertex_t* vertices;
    uint32_t* indices;
    uint32_t vertex_count;
    uint32_t index_count;
    uint32_t vertex_capacity;
    uint32_t index_capacity;
};
// Writes node instances into a mapped buffer of `capacity` records.
struct widget_mesh_context_t {
    widget_node_instance_t* nodes;
    uint32_t count;
    uint32_t capacity;
};

// Sizes of the widget buffers of one frame in flight, and what they hold.
constexpr uint32_t kWidgetLineBufferBytes = 1u << 20;      // 32,768 line instances
constexpr uint32_t kWidgetVertexBufferBytes = 256u << 10;  // 16,384 vertices
constexpr uint32_t kWidgetIndexBufferBytes = 256u << 10;   // 65,536 indices
constexpr uint32_t kWidgetNodeBufferBytes = 4096u * 28u;   // 4,096 node instances

// A line writer over `bytes` of mapped memory, empty.
widget_line_context_t MakeWidgetLineContext(void* memory, uint32_t bytes);
// A triangle writer over the two mapped buffers, empty.
widget_draw_context_t MakeWidgetDrawContext(void* vertices, uint32_t vertex_bytes, void* indices, uint32_t index_bytes);
// A node writer over `bytes` of mapped memory, empty.
widget_mesh_context_t MakeWidgetMeshContext(void* memory, uint32_t bytes);

// The amounts the preview draws from the frame's widget buffers.
struct widget_geometry_counts_t {
    uint32_t vertex_count, index_count, node_count, line_count;
};

constexpr uint32_t kPathPreviewNodeCapacity = 2048; // nodes each preview node array holds

// One array of path nodes in world space, as the preview lists them, with room for 2,048.
struct widget_path_nodes_t {
    float x[kPathPreviewNodeCapacity];
    float y[kPathPreviewNodeCapacity];
    float z[kPathPreviewNodeCapacity];
    uint32_t count; // nodes written, never above the capacity
};
// The path nodes the viewport draws and picks: the edited path and its morph path moved into the
// world, and the working copy the path gizmos and generator previews move.
struct PathPreviewNodes {
    widget_path_nodes_t preview;
    widget_path_nodes_t morph_preview;
    widget_path_nodes_t drag;
};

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
