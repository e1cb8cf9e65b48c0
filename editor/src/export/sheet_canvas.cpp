// The Export window's canvas maths: frame placement at a zoom, the pixel under the mouse, the
// seamless tiles and the effect placed by a click.
#include "export/sheet_canvas.h"

#include <math.h>

#include "export/sprite_export.h"

namespace vyr_editor {

// Converts between canvas pixels, frame pixels, camera rays and recorded time, keeping no state
// between calls. Frame placement, its inverse and the border share the same truncated half side
// and usable zoom, so the drawn frame and the pixel read under the mouse agree. The ray functions
// place an effect at a camera position plus a ray times an offset, and the clock functions wrap
// time into the loop before a frame is picked.
void SheetCanvasSize(SheetCanvasPoint available, SheetCanvasPoint* size, SheetCanvasPoint* centre) {
    size->x = available.x >= 1.0f ? available.x : 1.0f; // a NaN reads as the least size too
    size->y = available.y >= 1.0f ? available.y : 1.0f;
    centre->x = size->x * 0.5f;
    centre->y = size->y * 0.5f;
}

float SnapSheetZoom(float zoom) {
    // Only NaN differs from itself. This has to come before the clamp, where fmaxf would drop the
    // NaN and return the least zoom, 0.02.
    if (!(zoom == zoom)) return 1.0f;
    zoom = fminf(kSheetZoomMax, fmaxf(kSheetZoomMin, zoom));
    return zoom > kSheetZoomSnapLow && zoom < kSheetZoomSnapHigh ? 1.0f : zoom;
}

// Half of the frame side truncated to whole pixels, in whole pixels.
static float half_frame_side(float side) {
    // The range test comes first because converting NaN or an oversized float to an integer is
    // undefined. A side of 101.7 becomes 101, and its half 50.
    const int32_t whole = isfinite(side) && side > 0.0f && side < 1.0e9f ? (int32_t)side : 0;
    return (float)(whole / 2);
}

// Also keeps SheetFramePixel from dividing by zero.
static float usable_zoom(float zoom) { return isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f; }

// With the centre at 400, a side of 256 and zoom 2, the corner lies 400 - 128 * 2 = 144 pixels
// into the canvas.
SheetCanvasPoint SheetFrameTopLeft(SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom, float frame_width,
                                   float frame_height) {
    const float z = usable_zoom(zoom);
    return {canvas_position.x + canvas_centre.x - half_frame_side(frame_width) * z,
            canvas_position.y + canvas_centre.y - half_frame_side(frame_height) * z};
}

// The exact inverse of SheetFrameTopLeft: 144 pixels into that canvas gives (144 - 400) / 2 + 128
// = 0, so both must change together.
SheetCanvasPoint SheetFramePixel(SheetCanvasPoint mouse, SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom,
                                 float frame_width, float frame_height) {
    const float z = usable_zoom(zoom);
    return {(mouse.x - canvas_position.x - canvas_centre.x) / z + half_frame_side(frame_width),
            (mouse.y - canvas_position.y - canvas_centre.y) / z + half_frame_side(frame_height)};
}

// The whole steps i from `origin` along one axis whose span [origin + i t, origin + (i + 1) t)
// reaches into [low, high): first and last.
static void tile_steps(float origin, float t, float low, float high, int64_t* first, int64_t* last) {
    *first = (int64_t)floor((double)(low - origin) / (double)t);
    *last = (int64_t)ceil((double)(high - origin) / (double)t) - 1;
}

void SheetTiles(SheetCanvasPoint origin, SheetCanvasPoint tile, SheetCanvasPoint canvas_min, SheetCanvasPoint canvas_max,
                std::vector<SheetCanvasPoint>* tiles) {
    tiles->clear();
    const bool sized = isfinite(tile.x) && isfinite(tile.y) && tile.x > 0.0f && tile.y > 0.0f;
    // Non-finite positions must be caught before tile_steps turns the quotients into integers.
    const bool placed = isfinite(origin.x) && isfinite(origin.y) && isfinite(canvas_min.x) && isfinite(canvas_min.y) &&
                        isfinite(canvas_max.x) && isfinite(canvas_max.y);
    if (!sized || !placed || canvas_max.x <= canvas_min.x || canvas_max.y <= canvas_min.y) {
        tiles->push_back(origin);
        return;
    }
    int64_t i0, i1, j0, j1;
    // Origin 100, tile 64 and canvas 0 to 300 give steps -2 to 3, with left edges from -28 to 292.
    // A tile starting exactly on the far edge is left out.
    tile_steps(origin.x, tile.x, canvas_min.x, canvas_max.x, &i0, &i1);
    tile_steps(origin.y, tile.y, canvas_min.y, canvas_max.y, &j0, &j1);
    for (int64_t j = j0; j <= j1; j++)
        for (int64_t i = i0; i <= i1; i++) {
            // Reaching the cap ends both loops, so the lowest rows are the ones dropped.
            if (tiles->size() >= kSheetMaxTiles) return;
            tiles->push_back({origin.x + (float)i * tile.x, origin.y + (float)j * tile.y});
        }
}

vesk_vec3 SheetPlacementRay(const vyr_sprite_sheet_settings_s& sheet, const vesk_camera_t& camera, SheetCanvasPoint pixel,
                            vesk_vec3* effect_position, const vesk_matrix4* framing) {
    // NaN fails the comparison and counts as 1, so the aspect ratio below never divides by zero.
    const float width = sheet.frame_width >= 1.0f ? (float)(int32_t)fminf(sheet.frame_width, 1.0e6f) : 1.0f;
    const float height = sheet.frame_height >= 1.0f ? (float)(int32_t)fminf(sheet.frame_height, 1.0e6f) : 1.0f;
    vesk_matrix4 view, projection;
    SheetViewProjection(camera, sheet.animation_view_mode, width / height, &view, &projection);
    // Must precede the ray, or the click would go through the unframed view instead of the picture
    // shown.
    if (framing) projection = vesk_MatrixTransform(framing, &projection);
    const vesk_vec3 point = vesk_ScreenRay(&projection, &view, pixel.x, pixel.y, width, height);
    const bool flat = sheet.animation_view_mode == 4;
    const vesk_vec3 from = flat ? vesk_vec3{0.0f, 0.0f, kSheetFlatRayDepth} : camera.position;
    const vesk_vec3 ray = {point.x - from.x, point.y - from.y, point.z - from.z};
    if (flat) {
        *effect_position = ray;
    } else {
        // The ray starts at camera.position but is applied from the settings' position, so both
        // must describe the same camera.
        const float d = sheet.animation_view_mode == 1 ? sheet.animation_offset_into_camera : 1.0f;
        *effect_position = {sheet.camera.position_x + ray.x * d, sheet.camera.position_y + ray.y * d, sheet.camera.position_z + ray.z * d};
    }
    return ray;
}

uint32_t SheetFrameAtTime(float time_ms, uint32_t frames) {
    if (frames == 0 || !isfinite(time_ms)) return 0;
    // Frame n (counted from 1, as the "Frame" slider shows it) is at n 60ths of a second.
    // The clock wraps: time 0 is the end of the loop, the last frame.
    const double n = floor((double)time_ms / (double)kSheetFrameMs + 0.5);
    // fmod keeps the dividend's sign: time 0 gives -1, which becomes 29 of 30 frames. At 100 ms n
    // is 6, so the index is 5.
    double index = fmod(n - 1.0, (double)frames);
    if (index < 0.0) index += (double)frames;
    return (uint32_t)index;
}

float SheetPlaybackTime(float time_ms, float delta_ms, uint32_t frames) {
    if (frames == 0 || !isfinite(time_ms) || !isfinite(delta_ms)) return 0.0f;
    const double length = (double)frames * (double)kSheetFrameMs;
    // The step may be negative. In a loop of 60 frames, about 1000 ms, 990 plus 20 wraps to 10,
    // and 5 minus 10 to 995.
    double next = fmod((double)time_ms + (double)delta_ms, length);
    if (next < 0.0) next += length;
    return (float)next;
}

void SheetFrameBorder(SheetCanvasPoint canvas_position, SheetCanvasPoint canvas_centre, float zoom, float frame_width, float frame_height,
                      SheetCanvasPoint* top_left, SheetCanvasPoint* bottom_right) {
    const float z = usable_zoom(zoom);
    const float half_w = half_frame_side(frame_width) * z, half_h = half_frame_side(frame_height) * z;
    const SheetCanvasPoint middle = {canvas_position.x + canvas_centre.x, canvas_position.y + canvas_centre.y};
    *top_left = {middle.x - half_w, middle.y - half_h};
    *bottom_right = {middle.x + half_w, middle.y + half_h};
}

vesk_vec3 SheetRayTowards(vesk_vec3 camera, vesk_vec3 at) {
    const vesk_vec3 d = {at.x - camera.x, at.y - camera.y, at.z - camera.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated comparison catches NaN as well as zero, before the length is divided by.
    if (!(length > 0.0f) || !isfinite(length)) return {0.0f, 0.0f, -1.0f};
    return {d.x / length, d.y / length, d.z / length};
}

// The added 1 stands for the unit ray already travelled: a point 10 ahead is 9 from camera + ray,
// giving 10. SheetPointAlongRay then returns that point, provided it lies on the ray at least one
// unit out.
float SheetOffsetIntoCamera(vesk_vec3 camera, vesk_vec3 ray, vesk_vec3 at) {
    const vesk_vec3 d = {at.x - (camera.x + ray.x), at.y - (camera.y + ray.y), at.z - (camera.z + ray.z)};
    return sqrtf(d.x * d.x + d.y * d.y + d.z * d.z) + 1.0f;
}

// The offset counts ray lengths, so it is a distance only when the ray has unit length.
vesk_vec3 SheetPointAlongRay(vesk_vec3 camera, vesk_vec3 ray, float offset) {
    return {camera.x + ray.x * offset, camera.y + ray.y * offset, camera.z + ray.z * offset};
}

} // namespace vyr_editor
