// The preview's background: "Background Target" cleared to the background colour, then the ground
// plane drawn into it under the preview camera at the floor height, unless the floor is hidden.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "render/pipelines.h"

namespace vyr_editor {

// What the ground plane is drawn with: the main menu's grid settings, the background colour, the
// camera, the floor height and the bindless indexes of its checker, sampler and uniform record.
struct GroundPlaneInputs {
    float grid_scale, grid_fade_start, grid_fade_end;
    const float* background; // four floats
    vesk_vec3 camera;
    float floor_height;
    uint32_t image_index, sampler_index, uniform_index;
};
// The ground plane's 96 push-constant bytes for the inputs.
GroundPlanePush GroundPlanePushOf(const GroundPlaneInputs& inputs);

// Where the floor is: its height and whether it is hidden.
struct FloorPlacement {
    float height;
    bool hidden;
};
// The floor from the edited effect's settings (either may be null: no edited effect): its height
// is the preview camera's floor height; in the sprite-sheet tab it is hidden when the sprite sheet
// is seamless or its own camera hides the floor, elsewhere when the preview camera hides it.
FloorPlacement FloorFrom(bool sprite_sheet_tab, const vyr_preview_camera_settings_s* preview, const vyr_sprite_sheet_settings_s* sheet);

// Draws the ground plane into the pass with the layer's viewport: six vertices, one instance;
// nothing when its pipeline cannot be built for the pass.
void DrawGroundPlane(vesk_command_list_t* list, vesk_pipeline_template_t* ground, vesk_layer_t* layer, const GroundPlanePush& push);
// The same with a viewport of the caller's (the sprite-sheet frame's in the sprite-sheet tab).
void DrawGroundPlaneIn(vesk_command_list_t* list, vesk_pipeline_template_t* ground, const vesk_viewport_t& viewport, const GroundPlanePush& push);

} // namespace vyr_editor
