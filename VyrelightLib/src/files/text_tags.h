// The section tags of the library text and of the sprite-data text: numbers from 0xFFFF00
// (16776960) up, written in decimal on lines of their own, opening and closing the sections that
// the key=value lines and data lines between them belong to. One vocabulary for the readers and the
// writers of both texts; the sprite-data text shares the emitter, shapes and end tags with the
// library text and adds its own effect, frame and ribbon-frame sections.
#pragma once

#include <stdint.h>

enum vyr_text_tag : uint32_t {
    vyr_tag_effect_start = 0xFFFF00, // 16776960
    vyr_tag_effect_end = 0xFFFF01,
    vyr_tag_emitter_start = 0xFFFF02,
    vyr_tag_emitter_end = 0xFFFF03,
    vyr_tag_graph_nodes_start = 0xFFFF04,
    vyr_tag_graph_nodes_end = 0xFFFF05,
    vyr_tag_shapes_start = 0xFFFF06,
    vyr_tag_shapes_end = 0xFFFF07,
    vyr_tag_sprite_settings_start = 0xFFFF08, // the sprite-sheet and sprite-data settings of an effect
    vyr_tag_sprite_settings_end = 0xFFFF09,
    vyr_tag_end = 0xFFFF0C, // 16776972: the last line of either text; nothing after it is read
    vyr_tag_folder_start = 0xFFFF0D,
    vyr_tag_folder_end = 0xFFFF0E,
    vyr_tag_preview_camera_start = 0xFFFF0F,
    vyr_tag_preview_camera_end = 0xFFFF10,
    vyr_tag_sprite_effect_start = 0xFFFF13, // sprite data: one recorded effect
    vyr_tag_sprite_effect_end = 0xFFFF14,
    vyr_tag_frame_start = 0xFFFF15,         // sprite data: one frame record
    vyr_tag_frame_end = 0xFFFF16,
    vyr_tag_frame_index_start = 0xFFFF17,   // sprite data: a frame's per-layer offsets and counts
    vyr_tag_frame_index_end = 0xFFFF18,
    vyr_tag_ribbon_start = 0xFFFF19,
    vyr_tag_ribbon_end = 0xFFFF1A,
    vyr_tag_graph_settings_start = 0xFFFF1B,
    vyr_tag_graph_settings_end = 0xFFFF1C,
    vyr_tag_path_nodes_start = 0xFFFF1D,    // an emitter path's control points
    vyr_tag_path_nodes_end = 0xFFFF1E,
    vyr_tag_ribbon_frame_start = 0xFFFF1F,  // sprite data: one ribbon frame record
    vyr_tag_ribbon_frame_end = 0xFFFF20,
    vyr_tag_ribbon_count_start = 0xFFFF21,  // sprite data: a frame's ribbon count
    vyr_tag_ribbon_count_end = 0xFFFF22,
    vyr_tag_forces_start = 0xFFFF23,
    vyr_tag_forces_end = 0xFFFF24,
    vyr_tag_force_graph_nodes_start = 0xFFFF25,
    vyr_tag_force_graph_nodes_end = 0xFFFF26,
    vyr_tag_force_graph_settings_start = 0xFFFF27,
    vyr_tag_force_graph_settings_end = 0xFFFF28,
    vyr_tag_morph_path_start = 0xFFFF29,    // a ribbon's second (morph) path, with its own path lines
    vyr_tag_morph_path_end = 0xFFFF2A,
    vyr_tag_bookmarks_start = 0xFFFF2B,
    vyr_tag_bookmarks_end = 0xFFFF2C,       // 16777004
    vyr_tag_first = vyr_tag_effect_start,   // the lowest tag either text uses
    vyr_tag_last = vyr_tag_bookmarks_end,   // the highest
};
