// The Export window's canvas maths: the centred frame at a zoom, the frame pixel under the mouse,
// the seamless tiles, the zoom slider's snap and the effect placed by a click; the toolbar's rows.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "export/sheet_canvas.h"
#include "export/sheet_toolbar.h"
#include "export/sprite_export.h"

using namespace vyr_editor;

TEST(SheetCanvas, SizeIsTheAvailableRegionAtLeastOnePixel) {
    struct Case {
        SheetCanvasPoint available, size;
    } cases[] = {
        {{640.0f, 480.0f}, {640.0f, 480.0f}}, {{0.0f, 300.0f}, {1.0f, 300.0f}}, {{-20.0f, -1.0f}, {1.0f, 1.0f}}, {{NAN, 0.5f}, {1.0f, 1.0f}}};
    for (const Case& c : cases) {
        SheetCanvasPoint size, centre;
        SheetCanvasSize(c.available, &size, &centre);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_EQ(size.y, c.size.y);
        EXPECT_EQ(centre.x, c.size.x * 0.5f);
        EXPECT_EQ(centre.y, c.size.y * 0.5f);
    }
}

TEST(SheetCanvas, ZoomSnapsToOneNearItAndStaysInRange) {
    const float cases[][2] = {{1.01f, 1.0f},   {0.981f, 1.0f}, {1.019f, 1.0f}, {0.98f, 0.98f}, {1.02f, 1.02f}, {0.5f, 0.5f},
                              {0.001f, 0.02f}, {9.0f, 4.0f},   {-3.0f, 0.02f}, {NAN, 1.0f},    {INFINITY, 4.0f}};
    for (const auto& c : cases) EXPECT_EQ(SnapSheetZoom(c[0]), c[1]) << c[0];
}

TEST(SheetCanvas, FrameSitsCentredAndTheMousePixelFollowsTheZoom) {
    struct Case {
        SheetCanvasPoint position, centre;
        float zoom, width, height;
        SheetCanvasPoint top_left;
        SheetCanvasPoint mouse, pixel;
    } cases[] = {
        // A 128 x 64 frame on a 400 x 300 canvas at (10, 20): its centre is at (210, 170).
        {{10.0f, 20.0f}, {200.0f, 150.0f}, 1.0f, 128.0f, 64.0f, {146.0f, 138.0f}, {210.0f, 170.0f}, {64.0f, 32.0f}},
        {{10.0f, 20.0f}, {200.0f, 150.0f}, 1.0f, 128.0f, 64.0f, {146.0f, 138.0f}, {146.0f, 138.0f}, {0.0f, 0.0f}},
        // At zoom 2 the frame covers twice the screen and a screen pixel is half a frame pixel.
        {{10.0f, 20.0f}, {200.0f, 150.0f}, 2.0f, 128.0f, 64.0f, {82.0f, 106.0f}, {212.0f, 174.0f}, {65.0f, 34.0f}},
        // Odd and fractional sizes take the integer half of the truncated size: 129.7 -> 129 -> 64.
        {{0.0f, 0.0f}, {100.0f, 100.0f}, 0.5f, 129.7f, 33.0f, {68.0f, 92.0f}, {68.0f, 92.0f}, {0.0f, 0.0f}},
        // A zoom that is not above 0 counts as 1 (no division by zero).
        {{0.0f, 0.0f}, {100.0f, 100.0f}, 0.0f, 64.0f, 64.0f, {68.0f, 68.0f}, {100.0f, 100.0f}, {32.0f, 32.0f}},
        // Outside the frame the pixel runs outside it too.
        {{0.0f, 0.0f}, {100.0f, 100.0f}, 1.0f, 64.0f, 64.0f, {68.0f, 68.0f}, {0.0f, 200.0f}, {-68.0f, 132.0f}},
    };
    for (const Case& c : cases) {
        const SheetCanvasPoint p = SheetFrameTopLeft(c.position, c.centre, c.zoom, c.width, c.height);
        EXPECT_EQ(p.x, c.top_left.x);
        EXPECT_EQ(p.y, c.top_left.y);
        const SheetCanvasPoint pixel = SheetFramePixel(c.mouse, c.position, c.centre, c.zoom, c.width, c.height);
        EXPECT_EQ(pixel.x, c.pixel.x);
        EXPECT_EQ(pixel.y, c.pixel.y);
    }
}

TEST(SheetCanvas, TilesCoverTheCanvasRowByRow) {
    std::vector<SheetCanvasPoint> tiles;
    // A 100 x 100 canvas at (0, 0), 40 x 30 tiles from (30, 35): columns -1..1, rows -2..2 (the last
    // row starts at 95, inside the canvas).
    SheetTiles({30.0f, 35.0f}, {40.0f, 30.0f}, {0.0f, 0.0f}, {100.0f, 100.0f}, &tiles);
    ASSERT_EQ(tiles.size(), 15u);
    EXPECT_EQ(tiles[0].x, -10.0f);
    EXPECT_EQ(tiles[0].y, -25.0f);
    EXPECT_EQ(tiles[1].x, 30.0f);
    EXPECT_EQ(tiles[1].y, -25.0f);
    EXPECT_EQ(tiles[3].x, -10.0f);
    EXPECT_EQ(tiles[3].y, 5.0f);
    EXPECT_EQ(tiles[14].x, 70.0f);
    EXPECT_EQ(tiles[14].y, 95.0f);
    bool has_origin = false;
    for (const SheetCanvasPoint& t : tiles) {
        EXPECT_LT(t.x, 100.0f);
        EXPECT_GT(t.x + 40.0f, 0.0f);
        EXPECT_LT(t.y, 100.0f);
        EXPECT_GT(t.y + 30.0f, 0.0f);
        has_origin |= t.x == 30.0f && t.y == 35.0f;
    }
    EXPECT_TRUE(has_origin);
    // A tile exactly filling the canvas is drawn once; one ending at the canvas's edge is not drawn.
    SheetTiles({0.0f, 0.0f}, {100.0f, 100.0f}, {0.0f, 0.0f}, {100.0f, 100.0f}, &tiles);
    ASSERT_EQ(tiles.size(), 1u);
    // Tiny tiles (the smallest frame at the smallest zoom) stop at the cap instead of millions of images.
    SheetTiles({0.0f, 0.0f}, {0.32f, 0.32f}, {0.0f, 0.0f}, {1920.0f, 1080.0f}, &tiles);
    EXPECT_EQ(tiles.size(), kSheetMaxTiles);
    // Without area or with a canvas of nothing, the one image at the origin.
    for (SheetCanvasPoint tile : {SheetCanvasPoint{0.0f, 10.0f}, SheetCanvasPoint{NAN, 10.0f}, SheetCanvasPoint{-5.0f, 10.0f}}) {
        SheetTiles({3.0f, 4.0f}, tile, {0.0f, 0.0f}, {100.0f, 100.0f}, &tiles);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].x, 3.0f);
    }
    SheetTiles({3.0f, 4.0f}, {10.0f, 10.0f}, {50.0f, 0.0f}, {50.0f, 100.0f}, &tiles);
    EXPECT_EQ(tiles.size(), 1u);
}

TEST(SheetCanvas, AClickAtTheFrameCentrePlacesTheEffectAlongTheView) {
    vyr_sprite_sheet_settings_s sheet = {};
    sheet.frame_width = 128.0f;
    sheet.frame_height = 128.0f;
    sheet.camera.position_x = 1.0f;
    sheet.camera.position_y = 2.0f;
    sheet.camera.position_z = 3.0f;
    sheet.camera.pitch = -0.3f;
    sheet.camera.yaw = 0.7f;
    sheet.camera.fov = 1.0f;
    sheet.camera.isometric_scale = 5.0f;
    sheet.animation_offset_into_camera = 8.0f;
    for (uint32_t mode : {1u, 2u}) {
        sheet.animation_view_mode = mode;
        sheet.camera.isometric = mode == 2 ? 1 : 0;
        vesk_camera_t camera = vesk_CreateCamera();
        SheetCameraFromSettings(sheet, &camera);
        vesk_vec3 at = {};
        const vesk_vec3 ray = SheetPlacementRay(sheet, camera, {64.0f, 64.0f}, &at);
        const float d = mode == 1 ? 8.0f : 1.0f;
        EXPECT_NEAR(at.x, 1.0f + ray.x * d, 1e-4f) << mode;
        EXPECT_NEAR(at.y, 2.0f + ray.y * d, 1e-4f) << mode;
        EXPECT_NEAR(at.z, 3.0f + ray.z * d, 1e-4f) << mode;
        if (mode == 1) { // the centre's ray is the view's direction at eye depth 1
            EXPECT_NEAR(ray.x, camera.front.x, 1e-3f);
            EXPECT_NEAR(ray.y, camera.front.y, 1e-3f);
            EXPECT_NEAR(ray.z, camera.front.z, 1e-3f);
        }
    }
}

TEST(SheetCanvas, PlaybackShowsOneRecordedFramePerSixtiethAndWraps) {
    struct Case {
        float time_ms;
        uint32_t frames, shown;
    };
    const Case cases[] = {
        {0.0f, 8, 7},                    // the loop's end
        {1.0f * kSheetFrameMs, 8, 0},    // "Frame" 1
        {3.0f * kSheetFrameMs, 8, 2},    // "Frame" 3
        {3.4f * kSheetFrameMs, 8, 2},    // the nearest frame
        {8.0f * kSheetFrameMs, 8, 7},    // the last
        {9.0f * kSheetFrameMs, 8, 0},    // wrapped
        {-1.0f * kSheetFrameMs, 8, 6},   // the clock wraps both ways
        {NAN, 8, 0},
        {INFINITY, 8, 0},
        {100.0f, 0, 0},                  // nothing recorded
    };
    for (const Case& c : cases) EXPECT_EQ(SheetFrameAtTime(c.time_ms, c.frames), c.shown) << c.time_ms << " of " << c.frames;
    // The clock runs on and wraps into the recording's length.
    EXPECT_FLOAT_EQ(SheetPlaybackTime(10.0f, 6.0f, 8), 16.0f);
    EXPECT_NEAR(SheetPlaybackTime(8.0f * kSheetFrameMs - 1.0f, 3.0f, 8), 2.0f, 1e-3f);
    EXPECT_EQ(SheetPlaybackTime(10.0f, 6.0f, 0), 0.0f);
    EXPECT_EQ(SheetPlaybackTime(NAN, 6.0f, 8), 0.0f);
    EXPECT_EQ(SheetPlaybackTime(10.0f, INFINITY, 8), 0.0f);
    // Played from 0 at 60 frames a second, every recorded frame shows once a loop.
    float time = 0.0f;
    std::vector<uint32_t> shown;
    for (int i = 0; i < 10; i++) shown.push_back(SheetFrameAtTime(time = SheetPlaybackTime(time, kSheetFrameMs, 4), 4));
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
}

TEST(SheetCanvas, FrameBorderFramesTheCentredFrameAtTheZoom) {
    SheetCanvasPoint top_left, bottom_right;
    SheetFrameBorder({10.0f, 20.0f}, {200.0f, 150.0f}, 0.5f, 257.0f, 128.0f, &top_left, &bottom_right);
    EXPECT_FLOAT_EQ(top_left.x, 210.0f - 64.0f); // the half of 257 truncated to 128, times 0.5
    EXPECT_FLOAT_EQ(top_left.y, 170.0f - 32.0f);
    EXPECT_FLOAT_EQ(bottom_right.x, 210.0f + 64.0f);
    EXPECT_FLOAT_EQ(bottom_right.y, 170.0f + 32.0f);
    // It sits where the frame image is drawn.
    const SheetCanvasPoint corner = SheetFrameTopLeft({10.0f, 20.0f}, {200.0f, 150.0f}, 0.5f, 257.0f, 128.0f);
    EXPECT_FLOAT_EQ(corner.x, top_left.x);
    EXPECT_FLOAT_EQ(corner.y, top_left.y);
}

TEST(SheetCanvas, TypedPositionsAimTheRayAndTheOffsetWalksAlongIt) {
    const vesk_vec3 camera = {0.0f, 3.5f, 7.5f};
    const vesk_vec3 at = {0.0f, 0.5f, 3.5f}; // 5 units away: (0, -3, -4)
    const vesk_vec3 ray = SheetRayTowards(camera, at);
    EXPECT_NEAR(ray.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.y, -0.6f, 1e-6f);
    EXPECT_NEAR(ray.z, -0.8f, 1e-6f);
    EXPECT_NEAR(SheetOffsetIntoCamera(camera, ray, at), 5.0f, 1e-5f); // 4 past camera + ray, plus 1
    const vesk_vec3 back = SheetPointAlongRay(camera, ray, 5.0f);
    EXPECT_NEAR(back.x, at.x, 1e-5f);
    EXPECT_NEAR(back.y, at.y, 1e-5f);
    EXPECT_NEAR(back.z, at.z, 1e-5f);
    // A position at the camera (or not finite) aims down -z instead of dividing by zero.
    for (const vesk_vec3& odd : {camera, vesk_vec3{NAN, 0.0f, 0.0f}}) {
        const vesk_vec3 fallback = SheetRayTowards(camera, odd);
        EXPECT_EQ(fallback.x, 0.0f);
        EXPECT_EQ(fallback.y, 0.0f);
        EXPECT_EQ(fallback.z, -1.0f);
    }
}

// The toolbar's controls at the widths the editor's font gives them (the slider's entry is its
// label), laid out at a table of window widths: every control ends inside the row unless it is
// alone on its row, the slider keeps between its floor and its usual width, the play and save
// buttons stay on the slider's row when the slider can give up room for them, and at the Export
// window's usual width everything is one row.
TEST(SheetToolbar, EveryControlShowsWithinTheWindowsWidth) {
    const float widths[SheetToolbar_Count] = {63.0f, 33.0f, 62.0f, 63.0f, 41.0f, 51.0f, 42.0f, 54.0f, 44.0f};
    const float spacing = 8.0f;
    struct Case {
        float row_width;
        uint32_t rows;
        float slider; // 0: only within the floor and the usual width
    } cases[] = {
        {2000.0f, 1, kSheetFrameSliderWidth}, // room to spare
        {763.0f, 1, 0.0f},                    // the reference shot's window: the slider gives up some room
        {560.0f, 2, kSheetFrameSliderWidth},  // the slider's floor does not fit: it starts the second row
        {280.0f, 3, 124.0f},                   // a narrow docked window: the slider shrinks on a row of its own
        {90.0f, 9, kSheetFrameSliderMinWidth},  // narrower than the slider's floor: one control a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row_width);
        SheetToolbarLayout layout;
        LayOutSheetToolbar(widths, spacing, c.row_width, &layout);
        EXPECT_TRUE(layout.new_row[0]);
        EXPECT_GE(layout.slider_width, kSheetFrameSliderMinWidth);
        EXPECT_LE(layout.slider_width, kSheetFrameSliderWidth);
        if (c.slider > 0.0f) { EXPECT_EQ(layout.slider_width, c.slider); }
        uint32_t rows = 0;
        float x = 0.0f;
        for (uint32_t i = 0; i < SheetToolbar_Count; ++i) {
            const float width = widths[i] + (i == SheetToolbar_Frame ? layout.slider_width : 0.0f);
            x = layout.new_row[i] ? width : x + spacing + width;
            rows += layout.new_row[i];
            if (!layout.new_row[i]) { EXPECT_LE(x, c.row_width) << "control " << i; }
        }
        EXPECT_EQ(rows, c.rows);
        if (c.row_width >= 280.0f) {
            EXPECT_FALSE(layout.new_row[SheetToolbar_Play]) << "play stays beside the slider";
            EXPECT_FALSE(layout.new_row[SheetToolbar_Save]) << "save stays beside play";
        }
    }
}
