// The free-look camera: turning with the pitch limit, moving along its axes (with the guards for an
// axis that has no direction), and the conversions between screen and world, against positions
// worked out in double precision from the camera's basis.

#include <gtest/gtest.h>

#include <math.h>

#include "support/vesk/maths_reference.h"
#include "vesk/vesk.h"

using namespace test_kit;

namespace {

constexpr double kCameraPi = 3.14159265358979323846;

bool finite(vesk_vec3 v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

}  // namespace

//-------------------------------------------------------------------------------------------------
// Turning
//-------------------------------------------------------------------------------------------------

TEST(VeskCamera, NewCameraLooksAlongPlusX) {
    vesk_camera_t camera = vesk_CreateCamera();
    expect_vec3_near(camera.position, {0, 0, 0}, 0);
    expect_vec3_near(camera.up, {0, 1, 0}, 0);
    expect_vec3_near(camera.front, {1, 0, 0}, 0);
    expect_vec3_near(camera.right, {0, 0, 1}, 0);  // front × up
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.fov, 1.5708f);
    EXPECT_EQ(camera.ortho_scale, 5.0f);
    EXPECT_EQ(camera.view_mode, 0u);
}

TEST(VeskCamera, TurningFollowsTheMouseWithinThePitchLimit) {
    struct Case {
        float dx, dy, sensitivity;
        double yaw, pitch;
    } cases[] = {
        {0, 1000, 1, 0, 1.55334},                       // held at the upper limit
        {0, -1000, 1, 0, -1.55334},                     // and at the lower one
        {90, 0, 1, -kCameraPi / 2, 0},                        // dx turns yaw the other way
        {-20, 30, 0.5f, 10 * kCameraPi / 180, 15 * kCameraPi / 180}, // sensitivity in degrees per unit
    };
    for (const Case& c : cases) {
        vesk_camera_t camera = vesk_CreateCamera();
        vesk_TurnCamera(&camera, c.dx, c.dy, c.sensitivity);
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-6);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-6);
        dvec3 front = {cos(c.yaw) * cos(c.pitch), sin(c.pitch), sin(c.yaw) * cos(c.pitch)};
        expect_vec3_near(camera.front, front, 1e-5);
        expect_vec3_near(camera.right, normalise(cross(front, {0, 1, 0})), 1e-5);
    }

    vesk_camera_t up = vesk_CreateCamera();
    vesk_TurnCamera(&up, 0, 1000, 1);
    expect_vec3_near(up.front, {0.0175, 0.9998, 0}, 1e-4);
    vesk_TurnCamera(&up, 0, 1000, 1);  // still at the limit
    EXPECT_FLOAT_EQ(up.pitch, VESK_CAMERA_PITCH_LIMIT);
}

TEST(VeskCamera, SettersStoreRadiansWithoutTurning) {
    vesk_camera_t camera = vesk_CreateCamera();
    vesk_CameraSetFoV(&camera, 60);
    vesk_CameraSetYaw(&camera, -90);
    vesk_CameraSetPitch(&camera, 120);  // not clamped
    EXPECT_NEAR(camera.fov, kCameraPi / 3, 1e-6);
    EXPECT_NEAR(camera.yaw, -kCameraPi / 2, 1e-6);
    EXPECT_NEAR(camera.pitch, 2 * kCameraPi / 3, 1e-6);
    expect_vec3_near(camera.front, {1, 0, 0}, 0);  // front waits for vesk_CameraUpdateFront

    vesk_CameraSetPitch(&camera, 0);
    vesk_CameraUpdateFront(&camera);
    expect_vec3_near(camera.front, {0, 0, -1}, 1e-6);
    expect_vec3_near(camera.right, {1, 0, 0}, 1e-6);

    const float position[3] = {1, -2, 3};
    vesk_CameraPosition(&camera, position);
    expect_vec3_near(camera.position, {1, -2, 3}, 0);
}

//-------------------------------------------------------------------------------------------------
// Moving
//-------------------------------------------------------------------------------------------------

TEST(VeskCamera, MovesAlongFrontRightAndUp) {
    vesk_camera_t camera = vesk_CreateCamera();
    vesk_CameraMoveForward(&camera, 2);
    expect_vec3_near(camera.position, {2, 0, 0}, 1e-6);
    vesk_CameraMoveBackward(&camera, 0.5f);
    expect_vec3_near(camera.position, {1.5, 0, 0}, 1e-6);
    vesk_CameraStrafRight(&camera, 3);  // looking along +x with y up, right is +z
    expect_vec3_near(camera.position, {1.5, 0, 3}, 1e-6);
    vesk_CameraStrafLeft(&camera, 1);
    expect_vec3_near(camera.position, {1.5, 0, 2}, 1e-6);
    vesk_CameraMoveUp(&camera, 4);  // a new camera's right is current, so up is defined
    expect_vec3_near(camera.position, {1.5, 4, 2}, 1e-6);
    vesk_CameraMoveDown(&camera, 1);
    expect_vec3_near(camera.position, {1.5, 3, 2}, 1e-6);
}

// Up and down follow the view: with the camera pitched and turned, up is the screen's up direction
// (perpendicular to front, in the plane of front and world up).
TEST(VeskCamera, MovingUpFollowsTheTurnedView) {
    double yaw = -30 * kCameraPi / 180, pitch = 40 * kCameraPi / 180;
    vesk_camera_t camera = vesk_CreateCamera();
    vesk_TurnCamera(&camera, 30, 40, 1);
    vesk_CameraMoveUp(&camera, 2);
    dvec3 screen_up = {-sin(pitch) * cos(yaw), cos(pitch), -sin(pitch) * sin(yaw)};
    expect_vec3_near(camera.position, scale(screen_up, 2), 1e-5);

    vesk_camera_t strafing = vesk_CreateCamera();
    vesk_TurnCamera(&strafing, 30, 40, 1);
    vesk_CameraStrafRight(&strafing, 1);
    expect_vec3_near(strafing.position, {-sin(yaw), 0, cos(yaw)}, 1e-5);
}

// An axis with no direction (right parallel to front, or front along up) moves nothing, instead of
// filling the position with NaN.
TEST(VeskCamera, MovesAlongAnUndefinedAxisAreSkipped) {
    vesk_camera_t parallel = vesk_CreateCamera();
    parallel.right = parallel.front;
    vesk_CameraMoveUp(&parallel, 1);
    vesk_CameraMoveDown(&parallel, 1);
    EXPECT_TRUE(finite(parallel.position));
    expect_vec3_near(parallel.position, {0, 0, 0}, 0);

    vesk_camera_t straight_up = vesk_CreateCamera();
    straight_up.front = straight_up.up;
    vesk_CameraStrafRight(&straight_up, 1);
    vesk_CameraStrafLeft(&straight_up, 1);
    expect_vec3_near(straight_up.position, {0, 0, 0}, 0);

    // Recomputing front while looking straight up keeps the last usable right vector.
    vesk_camera_t looking_up = vesk_CreateCamera();
    looking_up.pitch = (float)(kCameraPi / 2);
    looking_up.front = looking_up.up;
    vesk_CameraUpdateFront(&looking_up);
    EXPECT_TRUE(finite(looking_up.right));
    vesk_CameraMoveUp(&looking_up, 1);  // screen up while looking up is backwards: −x
    EXPECT_TRUE(finite(looking_up.position));
    expect_vec3_near(looking_up.position, {-1, 0, 0}, 1e-5);
}

//-------------------------------------------------------------------------------------------------
// Screen and world
//-------------------------------------------------------------------------------------------------

TEST(VeskCamera, ScreenCentreWithIdentityViewIsOneUnitAhead) {
    vesk_matrix4 projection = vesk_Perspective(1.2f, 1.6f, 0.1f, 100.0f);
    vesk_matrix4 view = vesk_M4(1);
    expect_vec3_near(vesk_ScreenRay(&projection, &view, 640, 400, 1280, 800), {0, 0, -1}, 1e-6);
}

// The point under a pixel lies at eye depth 1: in the camera's basis it is f + x·s + y·u, with x
// and y the pixel's position on the plane one unit ahead.
TEST(VeskCamera, ScreenRayPassesThroughThePixel) {
    double fovy = 1.0, aspect = 1.5, width = 300, height = 200;
    dvec3 eye = {3, 4, -2}, center = {-1, 2, 5};
    vesk_matrix4 projection = vesk_Perspective((float)fovy, (float)aspect, 0.1f, 100.0f);
    vesk_matrix4 view = vesk_LookAt({3, 4, -2}, {-1, 2, 5}, {0, 1, 0});
    dvec3 f = normalise(sub(center, eye));
    dvec3 s = normalise(cross(f, {0, 1, 0}));
    dvec3 u = cross(s, f);
    struct Pixel {
        double x, y;
    } pixels[] = {{150, 100}, {0, 0}, {300, 200}, {75, 180}};
    for (const Pixel& p : pixels) {
        double across = (2 * p.x / width - 1) * aspect * tan(fovy / 2);
        double along = (2 * p.y / height - 1) * tan(fovy / 2);
        dvec3 expected = add(eye, add(f, add(scale(s, across), scale(u, along))));
        expect_vec3_near(vesk_ScreenRay(&projection, &view, (float)p.x, (float)p.y, (float)width, (float)height),
                         expected, 1e-4);
    }
}

TEST(VeskCamera, RayMeetsPlaneOnlyAgainstItsNormal) {
    struct Case {
        const char* what;
        vesk_vec3 origin, direction, plane_point, normal;
        int hit;
        float distance;
        vesk_vec3 point;
    } cases[] = {
        {"down onto the floor", {0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, 1, 5, {0, 0, 0}},
        {"against the back", {0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, -1, 0}, 0, 0, {}},
        {"parallel", {0, 5, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0, 0, {}},
        {"slanted", {1, 4, 2}, {0.6f, -0.8f, 0}, {0, 2, 0}, {0, 1, 0}, 1, 2.5f, {2.5f, 2, 2}},
        {"behind the origin", {0, -5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, 1, -5, {0, 0, 0}},
        {"NaN direction", {0, 5, 0}, {NAN, NAN, NAN}, {0, 0, 0}, {0, 1, 0}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        float distance = 123;
        vesk_vec3 point = {7, 8, 9};
        EXPECT_EQ(vesk_RayIntersectPlane(&distance, &point, c.origin, c.direction, c.plane_point, c.normal), c.hit)
            << c.what;
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-5) << c.what;
            expect_vec3_near(point, {c.point.x, c.point.y, c.point.z}, 1e-5);
        } else {
            EXPECT_EQ(distance, 123.0f) << c.what;  // nothing written
            expect_vec3_near(point, {7, 8, 9}, 0);
        }
    }
}

TEST(VeskCamera, WorldToScreenWithPerspective) {
    double fovy = 1.1, aspect = 2.0, width = 800, height = 400;
    vesk_matrix4 projection = vesk_Perspective((float)fovy, (float)aspect, 0.1f, 100.0f);
    vesk_matrix4 view = vesk_LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});  // the identity view
    struct Case {
        vesk_vec3 point;
    } cases[] = {{{0, 0, -5}}, {{1.5f, -0.5f, -4}}, {{-3, 2, -10}}};
    for (const Case& c : cases) {
        double depth = -c.point.z;
        double ndc_x = c.point.x / (depth * aspect * tan(fovy / 2));
        double ndc_y = c.point.y / (depth * tan(fovy / 2));
        vesk_vec2 screen = vesk_WorldToScreen(&c.point, &projection, &view, (float)width, (float)height);
        EXPECT_NEAR(screen.x, (ndc_x + 1) / 2 * width, 1e-3);
        EXPECT_NEAR(screen.y, (ndc_y + 1) / 2 * height, 1e-3);
    }

    vesk_vec3 behind = {0, 0, 5}, beside = {3, 1, 0};
    vesk_vec2 none = vesk_WorldToScreen(&behind, &projection, &view, (float)width, (float)height);
    EXPECT_EQ(none.x, -1.0f);
    EXPECT_EQ(none.y, -1.0f);
    // In the camera's own plane there is no screen position (dividing by a depth of 0).
    vesk_vec2 level = vesk_WorldToScreen(&beside, &projection, &view, (float)width, (float)height);
    EXPECT_EQ(level.x, -1.0f);
    EXPECT_EQ(level.y, -1.0f);
}

TEST(VeskCamera, WorldToScreenOrtho) {
    vesk_matrix4 projection = vesk_Ortho(-10, 10, -5, 5, 0.1f, 100);
    vesk_matrix4 view = vesk_LookAt({2, 1, 20}, {2, 1, 0}, {0, 1, 0});  // shifts x by −2, y by −1
    vesk_vec3 point = {7, 3.5f, -3};
    vesk_vec2 screen = vesk_WorldToScreenOrtho(&point, &projection, &view, 400, 200);
    // View-space (5, 2.5) in a 20 by 10 box: ndc (0.5, 0.5), three quarters across and up.
    EXPECT_NEAR(screen.x, 300, 1e-3);
    EXPECT_NEAR(screen.y, 150, 1e-3);
    vesk_vec3 behind = {2, 1, 40};  // no behind-the-camera test in the orthographic mapping
    vesk_vec2 centre = vesk_WorldToScreenOrtho(&behind, &projection, &view, 400, 200);
    EXPECT_NEAR(centre.x, 200, 1e-3);
    EXPECT_NEAR(centre.y, 100, 1e-3);
}
