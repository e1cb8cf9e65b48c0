// The main window's background tasks with the editor's records: the floor of the preview and of the
// sprite-sheet tab from the edited effect's settings, and the passes' tasks that draw the ground
// plane (render/background_pass.h) under each camera.
#pragma once

#include "vesk/vesk.h"

#include "render/background_pass.h"
#include "render/kept_background.h"

namespace vyr_editor {

struct Preview;
struct Selection;

// What the background passes' tasks read when the frame graph runs (their user data): the preview
// whose camera, background colour, pipelines and render set they draw with, the selection whose
// effect's settings place the floor, the floor grid (the main menu's) and the sheet's camera and
// uniform. MainFrameGraph fills the preview's own (Preview::background_source) each frame.
struct BackgroundTaskSource {
    const Preview* preview = nullptr;
    Selection* selection = nullptr;
    float grid_scale = 1.0f;                       // world units between grid lines
    float grid_fade_start = 50.0f;                 // the grid fades from this distance
    float grid_fade_end = 150.0f;                  // to nothing at this one
    const vesk_camera_t* sheet_camera = nullptr;   // the sprite sheet's camera
    vesk_uniform_buffer_handle sheet_uniform = {}; // "Sprite Sheet uniform"
    KeptBackground* redrawn = nullptr;             // the kept background image "Background Pass" redraws this frame; null: none
};

// Where the floor is this frame: its height (0 without an edited effect) and whether it is hidden
// (the effect's camera settings say so).
FloorPlacement FloorOf(const Preview* preview, Selection* selection);
// Whether the sprite-sheet tab shows alone (the preview tab does not): the preview's images then
// take the frame's size, as nothing shows them.
bool BackgroundForSpriteSheet(const Preview* preview);
// The "Background Pass" task (user data: a BackgroundTaskSource): the ground plane under the preview
// camera unless it is hidden; the kept image it redraws, if any, is noted as drawn.
void DrawBackground(vesk_command_list_t* list, void* user);
// What "Background Pass" draws this frame into a target of the size (BackgroundLook); false, with
// the look zeroed but for the size, when the ground plane's inputs are missing (nothing may be kept then).
bool BackgroundLookOf(const BackgroundTaskSource& source, uint32_t width, uint32_t height, BackgroundLook* look);
// The preview's kept background image for this frame's graph, made at the preview's size (at least
// 1 x 1), and in `as_kept` whether it already shows this frame's background (the graph then leaves
// "Background Pass" out; else the source names it as the one this frame's pass redraws); null when
// it cannot be kept (the graph draws a background of the frame's own).
vesk_image_t* KeptPreviewBackground(KeptBackground* kept, vesk_context_t* context, BackgroundTaskSource* source, uint32_t width,
                                   uint32_t height, bool* as_kept);
// The floor of the sprite-sheet tab: the preview camera's floor height, hidden as the edited
// effect's sheet settings say.
FloorPlacement SheetFloorOf(const Preview* preview, Selection* selection);
// The "Sprite Sheet Background Pass" task (user data: a BackgroundTaskSource): the ground plane into
// the sprite-sheet frame, seen by the sheet camera through the sheet's uniform, unless it is hidden.
void DrawSheetBackground(vesk_command_list_t* list, void* user);

} // namespace vyr_editor
