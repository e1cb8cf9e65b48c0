// The viewport widget writers over heap memory standing in for the preview's mapped widget buffers
// of one frame in flight, for the widget tests: the capacities of the real buffers by default or
// smaller ones, one record past each capacity to show nothing was written there, and readers of
// what the writers wrote.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gizmos/widget_geometry.h"

namespace test_kit {

constexpr uint32_t kUnwrittenIndex = 0xdeadbeef; // what the index memory holds where nothing was written

struct widget_writers {
    std::vector<vyr_editor::widget_line_instance_t> line_memory;
    std::vector<vyr_editor::widget_vertex_t> vertex_memory;
    std::vector<uint32_t> index_memory;
    std::vector<vyr_editor::widget_node_instance_t> node_memory;
    vyr_editor::widget_line_context_t lines;
    vyr_editor::widget_draw_context_t draw;
    vyr_editor::widget_mesh_context_t nodes;

    explicit widget_writers(uint32_t line_capacity = vyr_editor::kWidgetLineBufferBytes / 32,
                            uint32_t vertex_capacity = vyr_editor::kWidgetVertexBufferBytes / 16,
                            uint32_t index_capacity = vyr_editor::kWidgetIndexBufferBytes / 4,
                            uint32_t node_capacity = vyr_editor::kWidgetNodeBufferBytes / 28)
        : line_memory(line_capacity + 1), vertex_memory(vertex_capacity + 1), index_memory(index_capacity + 1, kUnwrittenIndex),
          node_memory(node_capacity + 1) {
        lines = vyr_editor::MakeWidgetLineContext(line_memory.data(), line_capacity * 32);
        draw = vyr_editor::MakeWidgetDrawContext(vertex_memory.data(), vertex_capacity * 16, index_memory.data(), index_capacity * 4);
        nodes = vyr_editor::MakeWidgetMeshContext(node_memory.data(), node_capacity * 28);
    }
    vesk_vec3 start(uint32_t i) const { return {line_memory[i].start[0], line_memory[i].start[1], line_memory[i].start[2]}; }
    vesk_vec3 end(uint32_t i) const { return {line_memory[i].end[0], line_memory[i].end[1], line_memory[i].end[2]}; }
    vesk_vec3 vertex(uint32_t i) const { return {vertex_memory[i].position[0], vertex_memory[i].position[1], vertex_memory[i].position[2]}; }
    float line_length(uint32_t i) const {
        const vesk_vec3 a = start(i), b = end(i);
        return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    // Every index written names a vertex written, whole triangles only, and nothing lies past the
    // index buffer's capacity.
    void expect_sound() const {
        for (uint32_t i = 0; i < draw.index_count; i++) ASSERT_LT(index_memory[i], draw.vertex_count) << "index " << i;
        EXPECT_EQ(index_memory[draw.index_capacity], kUnwrittenIndex);
        EXPECT_EQ(draw.index_count % 3, 0u);
    }
};

} // namespace test_kit
