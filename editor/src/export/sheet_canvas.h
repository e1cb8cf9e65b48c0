// The Export window's canvas: where the centred frame sits at the window's zoom, which frame pixel
// the mouse is over, the tiles of a seamless preview, the zoom slider's snap, and the effect placed
// where the ray through a frame pixel meets the sheet view.
#pragma once

#include <stdint.h>

#include <vector>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

namespace vyr_editor {

constexpr float kSheetZoomMin = 0.02f;
constexpr float kSheetZoomMax = 4.0f;
constexpr float kSheetZoomSnapLow = 0.98f;  // a zoom strictly between these reads 1
constexpr float kSheetZoomSnapHigh = 1.02f;
constexpr uint32_t kSheetMaxTiles = 4096;   // tiles a seamless canvas draws at most
constexpr float kSheetFlatRayDepth = 10.0f; // the 2D view's ray is taken from this depth
constexpr float kSheetFrameMs = 1000.0f / 60.0f; // the canvas shows one recorded frame per 60th of a second
constexpr uint32_t kSheetFrameBorderColour = 0xAF32FF32u; // "Show Frame Border" (the interface's packed colour)
constexpr float kSheetFrameBorderThickness = 2.0f;

// A point or size on the canvas, in screen pixels.
struct SheetCanvasPoint {
    float x, y;
};

// The canvas's size from the available content region (each axis at least 1) and its centre (half of it).
void SheetCanvasSize(SheetCanvasPoint available, SheetCanvasPoint* size, SheetCanvasPoint* centre);
// The zoom the slider leaves: clamped to 0.02..4, 1 when strictly between 0.98 and 1.02 or not a number.
float SnapSheetZoom(float zoom);
// The top-left corner of the frame centred on the canvas at `zoom`, the frame size truncated to whole pixels.
SheetCanvasPoint SheetFrameTopLeft(SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom, float frame_width,
                                   float frame_height);
// The frame pixel under `mouse` (it may lie outside the frame); a zoom that is not above 0 counts as 1.
SheetCanvasPoint SheetFramePixel(SheetCanvasPoint mouse, SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom,
                                 float frame_width, float frame_height);
// The top-left corners of the seamless tiles of size `tile` laid from `origin` that reach into the
// canvas [canvas_min, canvas_max), row by row from the top, left to right; at most kSheetMaxTiles. A
// tile without area gives the one image at `origin`.
void SheetTiles(SheetCanvasPoint origin, SheetCanvasPoint tile, SheetCanvasPoint canvas_min, SheetCanvasPoint canvas_max,
                std::vector<SheetCanvasPoint>* tiles);
// The camera ray through frame pixel `pixel` of the sheet view and where it puts the effect: in the
// 2D view (mode 4) the ray itself, otherwise the settings' camera position plus the ray times the
// offset into camera (perspective) or 1; through the view as it is framed by `framing` when one is
// given (the picture the canvas shows). Returns the ray; writes the position.
vesk_vec3 SheetPlacementRay(const vyr_sprite_sheet_settings_s& sheet, const vesk_camera_t& camera, SheetCanvasPoint pixel,
                            vesk_vec3* effect_position, const vesk_matrix4* framing = nullptr);

// The recorded frame (from 0) the canvas shows at `time_ms` of a recording of `frames` frames: frame
// n counted from 1 (as the "Frame" slider shows it) at n 60ths of a second, the nearest one taken,
// the clock wrapping with the loop (time 0 is the loop's end, the last frame); 0 for an empty
// recording or a time that is not a finite number.
uint32_t SheetFrameAtTime(float time_ms, uint32_t frames);
// The canvas's playback clock `delta_ms` later, wrapped into the recording's length (0 for an empty
// recording; a time or step that is not a finite number starts again at 0).
float SheetPlaybackTime(float time_ms, float delta_ms, uint32_t frames);
// The rectangle "Show Frame Border" draws around the frame centred on the canvas: top-left and
// bottom-right corners, the frame's halves truncated to whole pixels at `zoom`.
void SheetFrameBorder(SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom, float frame_width, float frame_height,
                      SheetCanvasPoint* top_left, SheetCanvasPoint* bottom_right);

// The camera ray aimed at `at` from `camera`: the unit direction (down -z when the two coincide or
// are not finite).
vesk_vec3 SheetRayTowards(vesk_vec3 camera, vesk_vec3 at);
// The offset into the camera that a typed position gives: the distance from camera + ray to `at`, plus 1.
float SheetOffsetIntoCamera(vesk_vec3 camera, vesk_vec3 ray, vesk_vec3 at);
// The point `offset` rays along the camera ray from the camera.
vesk_vec3 SheetPointAlongRay(vesk_vec3 camera, vesk_vec3 ray, float offset);

} // namespace vyr_editor
