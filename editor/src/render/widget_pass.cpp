// The viewport widgets' buffers and their drawing (see widget_pass.h).
#include "render/widget_pass.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <new>

namespace vyr_editor {

// Gives each frame in flight its own set of mapped buffers for lines, triangles and path nodes,
// plus one sphere mesh shared by both frames. CreateWidgetBuffers allocates them, WidgetWritersFor
// hands out empty writers straight over one frame's memory, and DrawWidgetBuffers turns that
// memory into up to three draws. The draw looks at the frame and counts stored in the
// WidgetBuffers record, not at the writers, so these must be stored there before it runs. A null
// buffer gives a writer with no capacity.
widget_line_context_t MakeWidgetLineContext(void* memory, uint32_t bytes) {
    return {(widget_line_instance_t*)memory, 0, memory ? bytes / (uint32_t)sizeof(widget_line_instance_t) : 0};
}

// The two capacities are worked out apart, each 0 for its own null pointer, so room for vertices
// says nothing about room for indices.
widget_draw_context_t MakeWidgetDrawContext(void* vertices, uint32_t vertex_bytes, void* indices, uint32_t index_bytes) {
    return {(widget_vertex_t*)vertices, (uint32_t*)indices, 0, 0, vertices ? vertex_bytes / (uint32_t)sizeof(widget_vertex_t) : 0,
            indices ? index_bytes / (uint32_t)sizeof(uint32_t) : 0};
}

widget_mesh_context_t MakeWidgetMeshContext(void* memory, uint32_t bytes) {
    return {(widget_node_instance_t*)memory, 0, memory ? bytes / (uint32_t)sizeof(widget_node_instance_t) : 0};
}

// Walks 9 rings of 13 vertices from pole to pole, 117 in all, then joins neighbouring rings with
// 576 indices. Both arrays must have that room, as nothing is checked here.
void BuildNodeSphereMesh(widget_mesh_vertex_t* vertices, uint32_t* indices) {
    const float pi = 3.14159265f;
    uint32_t v = 0;
    for (uint32_t ring = 0; ring <= kNodeSphereRings; ++ring) {
        const float polar = pi * (float)ring / (float)kNodeSphereRings;
        // The last segment repeats the position of the first but has u = 1 instead of 0, so the
        // texture doesn't run backwards across the seam.
        for (uint32_t segment = 0; segment <= kNodeSphereSegments; ++segment) {
            const float azimuth = 2.0f * pi * (float)segment / (float)kNodeSphereSegments;
            // On a unit sphere the position is also the outward normal, so one vector fills both.
            const float n[3] = {sinf(polar) * cosf(azimuth), cosf(polar), sinf(polar) * sinf(azimuth)};
            widget_mesh_vertex_t& out = vertices[v++];
            out = {};
            memcpy(out.position, n, sizeof n);
            memcpy(out.normal, n, sizeof n);
            out.colour = 0xffffffffu;
            out.uv[0] = (float)segment / (float)kNodeSphereSegments;
            out.uv[1] = (float)ring / (float)kNodeSphereRings;
        }
    }
    uint32_t i = 0;
    const uint32_t row = kNodeSphereSegments + 1;
    for (uint32_t ring = 0; ring < kNodeSphereRings; ++ring) {
        for (uint32_t segment = 0; segment < kNodeSphereSegments; ++segment) {
            // The vertex below is one row of 13 further on: ring 1, segment 2 gives a = 15 and b =
            // 28, so the triangles are 15, 28, 16 and 16, 28, 29.
            const uint32_t a = ring * row + segment, b = a + row;
            const uint32_t quad[6] = {a, b, a + 1, a + 1, b, b + 1};
            for (uint32_t corner : quad) indices[i++] = corner;
        }
    }
}

namespace {

vesk_buffer_t* make_mapped(vesk_device_t* device, uint64_t bytes, uint32_t type) {
    vesk_buffer_info_t info;
    return vesk_CreateBuffer(device, bytes, vesk_CreateBufferInfo(&info, type, vesk_memory_type_cpu_to_gpu));
}

} // namespace

bool CreateWidgetBuffers(WidgetBuffers* widgets, vesk_device_t* device) {
    // A failure doesn't stop the loop; it only clears this flag, and the buffers that were made
    // stay in the record for ReleaseWidgetBuffers to free.
    bool made = true;
    for (uint32_t f = 0; f < kWidgetFramesInFlight; ++f) {
        widgets->lines[f] = make_mapped(device, kWidgetLineBufferBytes, vesk_buffer_type_vertex);
        widgets->vertices[f] = make_mapped(device, kWidgetVertexBufferBytes, vesk_buffer_type_vertex);
        widgets->indices[f] = make_mapped(device, kWidgetIndexBufferBytes, vesk_buffer_type_index);
        widgets->nodes[f] = make_mapped(device, kWidgetNodeBufferBytes, vesk_buffer_type_vertex);
        made = made && widgets->lines[f] && widgets->vertices[f] && widgets->indices[f] && widgets->nodes[f];
    }
    widgets->sphere_vertices = make_mapped(device, sizeof(widget_mesh_vertex_t) * kNodeSphereVertexCount, vesk_buffer_type_vertex);
    widgets->sphere_indices = make_mapped(device, sizeof(uint32_t) * kNodeSphereIndexCount, vesk_buffer_type_index);
    if (widgets->sphere_vertices && widgets->sphere_indices) {
        BuildNodeSphereMesh((widget_mesh_vertex_t*)vesk_BufferData(widgets->sphere_vertices), (uint32_t*)vesk_BufferData(widgets->sphere_indices));
    } else {
        made = false;
    }
    // Value-initialised, so all three node arrays start with a count of 0. The nothrow form turns
    // a failed allocation into a null that the next line reports.
    if (!widgets->path_nodes) widgets->path_nodes = new (std::nothrow) PathPreviewNodes();
    made = made && widgets->path_nodes;
    if (!made) printf("The preview's widget buffers could not be made; the viewport widgets will not show.\n");
    return made;
}

// The null checks let this run after a partly failed creation, and the final reset makes a second
// call harmless. The reset also clears the pipelines, frame and uniform index, which must be set
// again before drawing.
void ReleaseWidgetBuffers(WidgetBuffers* widgets) {
    for (uint32_t f = 0; f < kWidgetFramesInFlight; ++f) {
        for (vesk_buffer_t* buffer : {widgets->lines[f], widgets->vertices[f], widgets->indices[f], widgets->nodes[f]})
            if (buffer) vesk_FreeBuffer(buffer);
    }
    if (widgets->sphere_vertices) vesk_FreeBuffer(widgets->sphere_vertices);
    if (widgets->sphere_indices) vesk_FreeBuffer(widgets->sphere_indices);
    delete widgets->path_nodes;
    *widgets = {};
}

bool WidgetWritersFor(WidgetBuffers* widgets, uint32_t frame, widget_line_context_t* lines, widget_draw_context_t* triangles,
                      widget_mesh_context_t* nodes) {
    *lines = {};
    *triangles = {};
    *nodes = {};
    if (frame >= kWidgetFramesInFlight) return false;
    vesk_buffer_t* l = widgets->lines[frame];
    vesk_buffer_t* v = widgets->vertices[frame];
    vesk_buffer_t* i = widgets->indices[frame];
    vesk_buffer_t* n = widgets->nodes[frame];
    // All four buffers are needed: one missing leaves every writer empty, never just some of them.
    if (!l || !v || !i || !n) return false;
    *lines = MakeWidgetLineContext(vesk_BufferData(l), kWidgetLineBufferBytes);
    *triangles = MakeWidgetDrawContext(vesk_BufferData(v), kWidgetVertexBufferBytes, vesk_BufferData(i), kWidgetIndexBufferBytes);
    *nodes = MakeWidgetMeshContext(vesk_BufferData(n), kWidgetNodeBufferBytes);
    return true;
}

void DrawWidgetBuffers(vesk_command_list_t* list, const WidgetBuffers& widgets) {
    const uint32_t f = widgets.frame;
    if (f >= kWidgetFramesInFlight || !widgets.pipelines) return;
    const widget_geometry_counts_t& counts = widgets.counts[f];
    const uint32_t push = widgets.uniform_index;
    // Returns false when the template or its pipeline for this list is missing, and the caller
    // then skips its draw. It stands last in each condition, so nothing is bound for an empty
    // draw.
    auto bind = [&](uint32_t which) {
        vesk_pipeline_template_t* made = widgets.pipelines->templates[which];
        vesk_pipeline_t* pipeline = made ? vesk_GetPipeline(made, list) : nullptr;
        if (!pipeline) return false;
        vesk_cmd_BindPipeline(list, pipeline);
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        return true;
    };
    if (counts.line_count && widgets.lines[f] && bind(PreviewPipeline_WidgetLine)) {
        vesk_cmd_BindVertexBuffer(list, 0, widgets.lines[f]);
        // The bound buffer holds one record per line, so 10 lines are 10 instances of 6 vertices
        // each.
        vesk_cmd_Draw(list, 6, counts.line_count, 0, 0);
    }
    if (counts.index_count && widgets.vertices[f] && widgets.indices[f] && bind(PreviewPipeline_Widget)) {
        vesk_cmd_BindVertexBuffer(list, 0, widgets.vertices[f]);
        vesk_cmd_BindIndexBuffer(list, widgets.indices[f]);
        // The indices are absolute vertex numbers, so one call with a vertex offset of 0 covers
        // every widget.
        vesk_cmd_DrawIndexed(list, counts.index_count, 1, 0, 0, 0);
    }
    if (counts.node_count && widgets.nodes[f] && widgets.sphere_vertices && widgets.sphere_indices && bind(PreviewPipeline_WidgetMesh)) {
        vesk_cmd_BindVertexBuffer(list, 0, widgets.sphere_vertices);
        // Slot 0 holds the shared sphere's vertices and slot 1 the per-node records.
        vesk_cmd_BindVertexBuffer(list, 1, widgets.nodes[f]);
        vesk_cmd_BindIndexBuffer(list, widgets.sphere_indices);
        vesk_cmd_DrawIndexed(list, kNodeSphereIndexCount, counts.node_count, 0, 0, 0);
    }
}

} // namespace vyr_editor
