// The path generators of the Edit Path window: Bend lays the selected control points on a circular
// arc, Wave on a sine or zigzag wave along the chord between its ends, Spiral on a helix; the rest
// of the path follows rigidly. Each computes a preview of the whole path (built-node positions:
// control point plus the path's offset, in stored order) that "Apply" writes into the control
// points; a preview made for another path, selection or node count is never applied.
#pragma once

#include <stdint.h>

#include <vector>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct PathToolContext;

// The easing types the generators' easing combos offer, and their names, in combo order.
constexpr int32_t kGeneratorEasingCount = 7;
extern const int32_t kGeneratorEasings[kGeneratorEasingCount];     // vyr_graph_easing_type values
extern const char* const kGeneratorEasingNames[kGeneratorEasingCount]; // "Constant" .. "Out In Cubic"
// The eased fraction t (0..1) for an easing type; 0 for the constant easing, so the start value holds.
float EaseGeneratorFraction(int32_t easing, float t);
// The easing combo "Easing##path_generation_easion"; true when another easing was chosen. Hovering
// an entry shows its animated easing plot as the tooltip.
bool DrawEasingCombo(const PathToolContext& context, int32_t* easing);

// The generators' settings (angles in radians) and the last preview with what it was made for.
struct PathGenerators {
    float bend_normal = 0.0f, bend_binormal = 0.0f;
    float wave_start_frequency = 2.0f, wave_end_frequency = 2.0f;
    int32_t wave_frequency_easing = 0;
    float wave_start_amplitude = 0.5f, wave_end_amplitude = 0.5f;
    int32_t wave_amplitude_easing = 0;
    float wave_zigzag = 0.0f;
    float spiral_turn = 12.5663706f; // two revolutions
    float spiral_start_radius = 2.0f, spiral_end_radius = 2.0f;
    int32_t spiral_radius_easing = 0;
    float spiral_radius_offset[2] = {0.0f, 0.0f};
    float spiral_height = 8.0f;
    bool spiral_spherical = false;
    bool spiral_orient_ends = false;
    // The preview and what it belongs to.
    std::vector<vyr_vec3_t> preview;
    const vyr_emitter_path_s* preview_path = nullptr;
    int32_t preview_first = -1, preview_last = -1; // the control point range
    uint32_t preview_count = 0;                    // the path's control points then
};

// The preview of each generator for the control points first..last (last - first at least 2):
// false, with `out` untouched, for a range that is too short or outside the path.
bool GenerateBend(const vyr_emitter_path_s* path, int32_t first, int32_t last, float normal_angle, float binormal_angle, std::vector<vyr_vec3_t>* out);
bool GenerateWave(const vyr_emitter_path_s* path, int32_t first, int32_t last, const PathGenerators& settings, std::vector<vyr_vec3_t>* out);
bool GenerateSpiral(const vyr_emitter_path_s* path, int32_t first, int32_t last, const PathGenerators& settings, std::vector<vyr_vec3_t>* out);
// Whether the preview was made for this path, control point range and count.
bool GeneratorPreviewIsCurrent(const PathGenerators& generators, const vyr_emitter_path_s* path, int32_t first, int32_t last);
// Writes the preview into the control points (less the offset) and builds a built path again; false, and
// nothing changed, when the preview belongs to another path, selection or node count.
bool ApplyGeneratorPreview(const PathGenerators& generators, vyr_emitter_path_s* path, int32_t first, int32_t last);
// The Spiral, Bend and Wave sections of the Edit Path window (vyr_editor_path_section_spiral + 0..2).
void DrawPathGeneratorPanel(const PathToolContext& context, vyr_emitter_path_s* path, int32_t section);

} // namespace vyr_editor
