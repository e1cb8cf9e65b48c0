// Trail mode's figure and the preview's projections, computed without a window:
// - WorldToScreen per view mode: the orthographic views always see a point, perspective not one
//   behind the camera; a point on the view axis shows at the centre;
// - placing an effect on a camera ray: on the floor when it is nearer than the reach, else at the
//   reach; the flat view takes the ray itself;
// - the figure: in the isometric and flat views at most 0.56 w by 0.4 h and never nearer the edges
//   than 8 % of the smaller side; in perspective at the effect z offset in front of a turning
//   camera (breathing by 18 %); an effect behind the camera is brought back in front; a preview of
//   31 pixels leaves the effect alone; an effect moved by something else becomes the new centre;
//   a camera whose axes are not finite ends the figure.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include "vyrelight.h"
#include "preview/preview_camera.h"
#include "preview/trail_mode.h"

using namespace vyr_editor;

namespace {

constexpr float kWidth = 800.0f, kHeight = 600.0f;
constexpr float kFrame = 1.0f / 60.0f;

vesk_camera_t DefaultCamera(uint32_t view_mode = PreviewView_Perspective) {
    const vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(view_mode);
    vesk_camera_t camera = {};
    UpdateCamera(settings.camera, camera);
    return camera;
}

vesk_vec2 Shown(const vesk_camera_t& camera, uint32_t mode, const vyr_vec3_t& point, bool* visible = nullptr) {
    bool seen = false;
    const vyr_uniform_record_s uniform = PreviewUniformRecord(camera, mode, kWidth, kHeight);
    const vesk_vec2 at = WorldToScreen(mode, &point.x, kWidth, kHeight, uniform, seen);
    if (visible) *visible = seen;
    return at;
}

// The world point that shows at a screen point (on the view plane one unit in front of the eye).
vyr_vec3_t AtScreen(const vesk_camera_t& camera, uint32_t mode, float x, float y) {
    const vyr_uniform_record_s uniform = PreviewUniformRecord(camera, mode, kWidth, kHeight);
    const vesk_vec3 p = ScreenRayPoint(uniform, x, y, kWidth, kHeight);
    return {p.x, p.y, p.z};
}

vyr_vec3_t Add(const vesk_vec3& a, const vesk_vec3& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

} // namespace

struct ProjectionCase {
    const char* name;
    uint32_t mode;
    float along_view; // the point at the camera plus its front times this
    bool visible;
};

TEST(PreviewProjection, WorldToScreenSeesWhatEachViewModeSees) {
    const ProjectionCase cases[] = {
        {"perspective ahead", PreviewView_Perspective, 5.0f, true},
        {"perspective behind", PreviewView_Perspective, -5.0f, false},
        {"isometric ahead", PreviewView_Isometric, 5.0f, true},
        {"isometric behind is still seen", PreviewView_Isometric, -5.0f, true},
        {"flat behind is still seen", PreviewView_Flat, -5.0f, true},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_camera_t camera = DefaultCamera();
        if (c.mode == PreviewView_Isometric) camera.front = vesk_ScaleVec3(vesk_NormalizeVec3(camera.position), -1.0f);
        bool visible = !c.visible;
        const vyr_vec3_t point = Add(camera.position, camera.front, c.along_view);
        const vesk_vec2 at = Shown(camera, c.mode, point, &visible);
        EXPECT_EQ(visible, c.visible);
        if (c.visible && c.mode != PreviewView_Flat) {
            EXPECT_NEAR(at.x, kWidth * 0.5f, 0.01f);
            EXPECT_NEAR(at.y, kHeight * 0.5f, 0.01f);
        }
    }
    // The flat view looks down -z at the origin; up in the world is up on the screen.
    const vesk_camera_t camera = DefaultCamera();
    const vesk_vec2 origin = Shown(camera, PreviewView_Flat, {0.0f, 0.0f, 0.0f});
    const vesk_vec2 above = Shown(camera, PreviewView_Flat, {0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(origin.x, kWidth * 0.5f, 0.01f);
    EXPECT_NEAR(origin.y, kHeight * 0.5f, 0.01f);
    EXPECT_LT(above.y, origin.y);
}

struct PlacementCase {
    const char* name;
    uint32_t mode;
    float floor_height;
    vesk_vec3 ray;
    vyr_vec3_t expected;
};

TEST(PreviewProjection, AnEffectOnACameraRayLandsOnTheFloorWithinReach) {
    // The camera stands at (0, 3.5, 7.5); the effect z offset (the perspective reach) is 5.
    const PlacementCase cases[] = {
        {"perspective, floor beyond reach", PreviewView_Perspective, -10.0f, {0.0f, -1.0f, 0.0f}, {0.0f, -1.5f, 7.5f}},
        {"perspective, floor within reach", PreviewView_Perspective, 0.0f, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 7.5f}},
        {"perspective, looking up", PreviewView_Perspective, 0.0f, {0.0f, 1.0f, 0.0f}, {0.0f, 8.5f, 7.5f}},
        {"isometric reaches 1", PreviewView_Isometric, 0.0f, {0.0f, -1.0f, 0.0f}, {0.0f, 2.5f, 7.5f}},
        {"isometric, floor within 1", PreviewView_Isometric, 3.0f, {0.0f, -1.0f, 0.0f}, {0.0f, 3.0f, 7.5f}},
        {"flat takes the ray", PreviewView_Flat, 0.0f, {0.5f, -2.0f, -1.0f}, {0.5f, -2.0f, -1.0f}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(c.mode);
        settings.camera.floor_height = c.floor_height;
        const vyr_vec3_t at = PlaceOnCameraRay(settings, {0.0f, 3.5f, 7.5f}, c.ray);
        EXPECT_NEAR(at.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(at.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(at.z, c.expected.z, 1e-5f);
    }
}

TEST(TrailMode, InTheOrthographicViewsTheFigureStaysInsideTheMargins) {
    const float m = std::min(kWidth, kHeight) * 0.08f;
    const float a = std::min(0.28f * kWidth, (kWidth - 2.0f * m) * 0.5f), b = std::min(0.2f * kHeight, (kHeight - 2.0f * m) * 0.5f);
    for (uint32_t mode : {(uint32_t)PreviewView_Isometric, (uint32_t)PreviewView_Flat}) {
        for (const vesk_vec2 start : {vesk_vec2{kWidth * 0.5f, kHeight * 0.5f}, vesk_vec2{5.0f, 10.0f}, vesk_vec2{kWidth - 3.0f, kHeight - 1.0f}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " from " << start.x << ", " << start.y);
            const vesk_camera_t camera = DefaultCamera(mode);
            const TrailView view = {mode, &camera, kWidth, kHeight, 5.0f};
            TrailFigure trail;
            vyr_vec3_t position = AtScreen(camera, mode, start.x, start.y);
            float clock = 0.0f, low_x = kWidth, high_x = 0.0f, low_y = kHeight, high_y = 0.0f;
            for (int frame = 0; frame < 3000; ++frame, clock += kFrame) {
                ASSERT_TRUE(StepTrailMode(&trail, view, &position, clock, kFrame));
                if (frame < 300) continue; // the figure eases in from where the effect was
                const vesk_vec2 at = Shown(camera, mode, position);
                low_x = std::min(low_x, at.x), high_x = std::max(high_x, at.x);
                low_y = std::min(low_y, at.y), high_y = std::max(high_y, at.y);
            }
            EXPECT_GE(low_x, m - 0.5f);
            EXPECT_LE(high_x, kWidth - m + 0.5f);
            EXPECT_GE(low_y, m - 0.5f);
            EXPECT_LE(high_y, kHeight - m + 0.5f);
            EXPECT_LE(high_x - low_x, 2.0f * a + 0.5f);
            EXPECT_GE(high_x - low_x, 1.9f * a);
            EXPECT_LE(high_y - low_y, 2.0f * b + 0.5f);
            EXPECT_GE(high_y - low_y, 1.9f * b);
        }
    }
}

TEST(TrailMode, InPerspectiveTheFigureKeepsItsDistanceFromATurningCamera) {
    vesk_camera_t camera = DefaultCamera();
    const float u = 3.0f;
    TrailFigure trail;
    vyr_vec3_t position = Add(camera.position, camera.front, 8.0f);
    float clock = 0.0f;
    for (int frame = 0; frame < 600; ++frame, clock += kFrame) {
        camera.yaw += 0.01f; // the user turns the camera the whole time
        vesk_CameraUpdateFront(&camera);
        const TrailView view = {PreviewView_Perspective, &camera, kWidth, kHeight, u};
        ASSERT_TRUE(StepTrailMode(&trail, view, &position, clock, kFrame));
        const vesk_vec3 from_camera = vesk_SubVec3({position.x, position.y, position.z}, camera.position);
        const float depth = vesk_DotProduct3(from_camera, camera.front);
        const float p = 0.18f * sinf(0.61f * clock);
        ASSERT_NEAR(depth, u * (1.0f + p), 1e-3f) << "frame " << frame;
        bool visible = false;
        Shown(camera, PreviewView_Perspective, position, &visible);
        EXPECT_TRUE(visible);
    }
    // A z offset of 0.25 or less puts the figure 5 units away.
    TrailFigure near;
    const TrailView close = {PreviewView_Perspective, &camera, kWidth, kHeight, 0.25f};
    ASSERT_TRUE(StepTrailMode(&near, close, &position, 0.0f, kFrame));
    EXPECT_NEAR(vesk_DotProduct3(vesk_SubVec3({position.x, position.y, position.z}, camera.position), camera.front), 5.0f, 1e-3f);
}

TEST(TrailMode, AnEffectBehindTheCameraIsBroughtBackToTheCentre) {
    const vesk_camera_t camera = DefaultCamera();
    const TrailView view = {PreviewView_Perspective, &camera, kWidth, kHeight, 5.0f};
    TrailFigure trail;
    vyr_vec3_t position = Add(camera.position, camera.front, -6.0f);
    ASSERT_TRUE(StepTrailMode(&trail, view, &position, 0.0f, kFrame));
    bool visible = false;
    const vesk_vec2 at = Shown(camera, PreviewView_Perspective, trail.anchor, &visible);
    EXPECT_TRUE(visible);
    EXPECT_NEAR(at.x, kWidth * 0.5f, 0.05f);
    EXPECT_NEAR(at.y, kHeight * 0.5f, 0.05f);
}

struct SizeCase {
    float width, height;
    bool moves;
};

TEST(TrailMode, APreviewUnder32PixelsLeavesTheEffectAlone) {
    const vesk_camera_t camera = DefaultCamera(PreviewView_Flat);
    const SizeCase cases[] = {{31.0f, 600.0f, false}, {800.0f, 31.0f, false}, {32.0f, 32.0f, true}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const TrailView view = {PreviewView_Flat, &camera, c.width, c.height, 5.0f};
        TrailFigure trail;
        vyr_vec3_t position = {3.0f, 4.0f, 0.0f};
        EXPECT_EQ(StepTrailMode(&trail, view, &position, 1.0f, kFrame), c.moves);
        EXPECT_EQ(trail.active, c.moves);
        if (!c.moves) { EXPECT_EQ(position.x, 3.0f); }
        if (!c.moves) { EXPECT_EQ(position.y, 4.0f); }
    }
}

TEST(TrailMode, AnEffectMovedElsewhereBecomesTheNewCentre) {
    const vesk_camera_t camera = DefaultCamera(PreviewView_Flat);
    const TrailView view = {PreviewView_Flat, &camera, kWidth, kHeight, 5.0f};
    TrailFigure trail;
    vyr_vec3_t position = {0.0f, 0.0f, 0.0f};
    float clock = 0.0f;
    for (int frame = 0; frame < 90; ++frame, clock += kFrame) ASSERT_TRUE(StepTrailMode(&trail, view, &position, clock, kFrame));
    EXPECT_NE(position.x, 0.0f); // the figure moved it
    // A click put it elsewhere (still well inside the margins): the figure starts over around it.
    position = {0.5f, -0.25f, 0.0f};
    ASSERT_TRUE(StepTrailMode(&trail, view, &position, clock, kFrame));
    EXPECT_FLOAT_EQ(trail.start_time_s, clock);
    EXPECT_NEAR(position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(position.y, -0.25f, 1e-5f);
}

TEST(TrailMode, ACameraWhoseAxesAreNotFiniteEndsTheFigure) {
    vesk_camera_t camera = DefaultCamera();
    camera.position.x = NAN;
    const TrailView view = {PreviewView_Perspective, &camera, kWidth, kHeight, 5.0f};
    TrailFigure trail;
    trail.active = true;
    vyr_vec3_t position = {1.0f, 2.0f, 3.0f};
    trail.last_position = position;
    EXPECT_FALSE(StepTrailMode(&trail, view, &position, 0.0f, kFrame));
    EXPECT_FALSE(trail.active);
    EXPECT_EQ(position.x, 1.0f);
}
