// The free-look camera: turning by mouse movement, moving along its axes, and conversions between
// screen and world coordinates.
#include <math.h>

#include "vesk/vesk.h"

static constexpr float default_fov = 1.5708f;
static constexpr float default_ortho_scale = 5.0f;

// An axis shorter than this (squared) has no usable direction: front and the vector it is crossed
// with are parallel, and moving along it is skipped rather than filling the position with NaN.
static constexpr float shortest_axis_squared = 1e-12f;

vesk_camera_t vesk_CreateCamera() {
    vesk_camera_t camera = {};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.front = {1.0f, 0.0f, 0.0f};
    camera.right = vesk_CrossProduct(camera.front, camera.up);
    camera.fov = default_fov;
    camera.ortho_scale = default_ortho_scale;
    return camera;
}

//-------------------------------------------------------------------------------------------------
// Turning
//-------------------------------------------------------------------------------------------------

static vesk_vec3 front_from_angles(float yaw, float pitch) {
    return vesk_NormalizeVec3({cosf(yaw) * cosf(pitch), sinf(pitch), sinf(yaw) * cosf(pitch)});
}

// The unit vector along axis, or false when the axis is too short to have a direction.
static bool unit_axis(vesk_vec3 axis, vesk_vec3* out) {
    float length_squared = vesk_LengthVec3NS(axis);
    if (!(length_squared > shortest_axis_squared)) return false;
    *out = vesk_ScaleVec3(axis, 1.0f / sqrtf(length_squared));
    return true;
}

// Right follows front; looking straight along up leaves the last right vector in place.
static void update_right(vesk_camera_t* camera) {
    unit_axis(vesk_CrossProduct(camera->front, camera->up), &camera->right);
}

void vesk_CameraUpdateFront(vesk_camera_t* camera) {
    camera->front = front_from_angles(camera->yaw, camera->pitch);
    update_right(camera);
}

void vesk_TurnCamera(vesk_camera_t* camera, float dx, float dy, float sensitivity) {
    camera->yaw -= vesk_Radians(dx * sensitivity);
    float pitch = camera->pitch + vesk_Radians(dy * sensitivity);
    if (pitch < -VESK_CAMERA_PITCH_LIMIT) pitch = -VESK_CAMERA_PITCH_LIMIT;
    if (pitch > VESK_CAMERA_PITCH_LIMIT) pitch = VESK_CAMERA_PITCH_LIMIT;
    camera->pitch = pitch;
    vesk_CameraUpdateFront(camera);
}

//-------------------------------------------------------------------------------------------------
// Moving and setting
//-------------------------------------------------------------------------------------------------

static void move_along(vesk_camera_t* camera, vesk_vec3 axis, float distance) {
    vesk_vec3 direction;
    if (unit_axis(axis, &direction))
        camera->position = vesk_AddVec3(camera->position, vesk_ScaleVec3(direction, distance));
}

static vesk_vec3 view_up(const vesk_camera_t* camera) { return vesk_CrossProduct(camera->right, camera->front); }
static vesk_vec3 strafe_right(const vesk_camera_t* camera) { return vesk_CrossProduct(camera->front, camera->up); }

void vesk_CameraMoveForward(vesk_camera_t* camera, float distance) {
    camera->position = vesk_AddVec3(camera->position, vesk_ScaleVec3(camera->front, distance));
}

void vesk_CameraMoveBackward(vesk_camera_t* camera, float distance) {
    camera->position = vesk_SubVec3(camera->position, vesk_ScaleVec3(camera->front, distance));
}

void vesk_CameraMoveUp(vesk_camera_t* camera, float distance) { move_along(camera, view_up(camera), distance); }
void vesk_CameraMoveDown(vesk_camera_t* camera, float distance) { move_along(camera, view_up(camera), -distance); }
void vesk_CameraStrafRight(vesk_camera_t* camera, float distance) { move_along(camera, strafe_right(camera), distance); }
void vesk_CameraStrafLeft(vesk_camera_t* camera, float distance) { move_along(camera, strafe_right(camera), -distance); }

void vesk_CameraPosition(vesk_camera_t* camera, const float position[3]) {
    camera->position = {position[0], position[1], position[2]};
}

void vesk_CameraSetFoV(vesk_camera_t* camera, float degrees) { camera->fov = vesk_Radians(degrees); }
void vesk_CameraSetPitch(vesk_camera_t* camera, float degrees) { camera->pitch = vesk_Radians(degrees); }
void vesk_CameraSetYaw(vesk_camera_t* camera, float degrees) { camera->yaw = vesk_Radians(degrees); }

//-------------------------------------------------------------------------------------------------
// Screen and world
//-------------------------------------------------------------------------------------------------

// The eye-space plane the screen ray is taken through: one unit in front of the camera.
static constexpr float screen_ray_eye_z = -1.0f;

vesk_vec3 vesk_ScreenRay(const vesk_matrix4* projection, const vesk_matrix4* view, float x, float y,
                         float screen_width, float screen_height) {
    vesk_vec2 ndc = {2.0f * x / screen_width - 1.0f, 2.0f * y / screen_height - 1.0f};
    vesk_matrix4 inverse_projection = vesk_Inverse(projection);
    vesk_vec4 eye = vesk_MatrixTransformVector(&inverse_projection, {ndc.x, ndc.y, screen_ray_eye_z, 1.0f});
    vesk_matrix4 inverse_view = vesk_Inverse(view);
    vesk_vec4 world = vesk_MatrixTransformVector(&inverse_view, {eye.x, eye.y, screen_ray_eye_z, 1.0f});
    return {world.x, world.y, world.z};
}

// A direction that does not run against the normal (parallel, away, or NaN) meets nothing.
int vesk_RayIntersectPlane(float* distance_out, vesk_vec3* point_out, vesk_vec3 ray_origin, vesk_vec3 ray_direction,
                           vesk_vec3 plane_point, vesk_vec3 plane_normal) {
    float d = vesk_DotProduct3(ray_direction, plane_normal);
    if (!(d < 0.0f)) return 0;
    float t = (vesk_DotProduct3(plane_point, plane_normal) - vesk_DotProduct3(ray_origin, plane_normal)) / d;
    *distance_out = t;
    *point_out = vesk_AddVec3(ray_origin, vesk_ScaleVec3(ray_direction, t));
    return 1;
}

static vesk_vec4 to_view_space(const vesk_vec3* point, const vesk_matrix4* view) {
    return vesk_MatrixTransformVector(view, {point->x, point->y, point->z, 1.0f});
}

static const vesk_vec2 not_on_screen = {-1.0f, -1.0f};

// A point in the camera's own plane (view z of 0) is not in front of it either: dividing by its
// depth would give infinities.
vesk_vec2 vesk_WorldToScreen(const vesk_vec3* point, const vesk_matrix4* projection, const vesk_matrix4* view,
                             float screen_width, float screen_height) {
    vesk_vec4 v = to_view_space(point, view);
    if (!(v.z < 0.0f)) return not_on_screen;
    const vesk_vec4* p = projection->v;
    float sx = ((v.x * p[0].x / v.z + p[2].x) * -0.5f + 0.5f) * screen_width;
    float sy = ((v.y * p[1].y / v.z + p[2].y) * -0.5f + 0.5f) * screen_height;
    return {sx, sy};
}

vesk_vec2 vesk_WorldToScreenOrtho(const vesk_vec3* point, const vesk_matrix4* projection, const vesk_matrix4* view,
                                  float screen_width, float screen_height) {
    vesk_vec4 v = to_view_space(point, view);
    const vesk_vec4* p = projection->v;
    float sx = ((v.x * p[0].x + p[3].x) * 0.5f + 0.5f) * screen_width;
    float sy = ((v.y * p[1].y + p[3].y) * 0.5f + 0.5f) * screen_height;
    return {sx, sy};
}
