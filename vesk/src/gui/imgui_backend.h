// Internal helpers shared by the GUI backend's files. Only src/gui/ includes Dear ImGui.
#pragma once

#include <imgui.h>

#include "vesk/vesk.h"
#include "vesk/vesk_imgui.h"

#define VESK_IMGUI_HEADER 0x164E57u // the object word of an initialised backend record (type 0x16)

static_assert(sizeof(ImDrawVert) == VESK_IMGUI_VERTEX_SIZE && offsetof(ImDrawVert, uv) == 8 && offsetof(ImDrawVert, col) == 16,
              "the GUI pipeline's vertex layout: position, uv, RGBA8 colour");
static_assert(sizeof(ImTextureID) == sizeof(vesk_atlas_region_t*), "texture identifiers are region addresses");

ImDrawData* vesk__imgui_draw_data(vesk_imgui_t* imgui);                  // makes the backend's context current; its draw data, or null
bool vesk__imgui_has_geometry(const ImDrawData* draw_data);              // valid draw data with vertices and indices
vesk_pipeline_t* vesk__imgui_pipeline(vesk_imgui_t* imgui, vesk_command_list_t* list); // the GUI pipeline for the list's pass
// Providers of the transient vertex and index buffers: their sizes from the draw data kept as the
// resource's user data (0 when it has no geometry).
void vesk__imgui_get_vertex_buffer_size(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__imgui_get_index_buffer_size(vesk_context_t* context, vesk_resource_node_t* resource);
// A shader's SPIR-V words and their size in bytes.
struct vesk__imgui_spirv_t {
    const uint32_t* words;
    uint32_t bytes;
};
extern const vesk__imgui_spirv_t vesk__imgui_vertex_spirv;               // "imgui_vert" (gui/imgui.vert)
extern const vesk__imgui_spirv_t vesk__imgui_fragment_spirv;             // "imgui_frag" (gui/imgui.frag)
