// World transforms, directions in a cone and the angles that turn a face toward a direction.

#include "vyrelight.h"
#include "maths/lane_trig.h"


namespace {

// NaN fails both comparisons and comes back as NaN, so this guards asinf against rounding
// overshoot but does not replace a NaN.
float clamp_unit(float value) {
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

// Positive y and any unlisted value share the default, +y.
vyr_vec3_t face_vector(uint32_t face) {
    switch (face) {
    case vyr_effect_face_negative_y: return {0.0f, -1.0f, 0.0f};
    case vyr_effect_face_positive_x: return {1.0f, 0.0f, 0.0f};
    case vyr_effect_face_negative_x: return {-1.0f, 0.0f, 0.0f};
    case vyr_effect_face_positive_z: return {0.0f, 0.0f, 1.0f};
    case vyr_effect_face_negative_z: return {0.0f, 0.0f, -1.0f};
    default: return {0.0f, 1.0f, 0.0f};
    }
}

} // namespace

// The parent's rotation turns the offset position, but its scale is only passed on and does not
// stretch that position. world_rotation is written before parent->rotation is read again, so it
// must not point into parent.
void vyr__transform_3d(vyr_vec3_t rotations, float* scale, vyr_vec3_t* world_position, vyr_vec3_t local_position,
                       vyr_vec3_t offset, vyr_quaternion_t* world_rotation, const vyr_transform_state_s* parent) {
    const vyr_quaternion_t local = vyr__euler_to_quaternion(rotations.x, rotations.y, rotations.z);
    *world_rotation = local * parent->rotation;
    const vyr_vec3_t placed = {local_position.x + offset.x, local_position.y + offset.y, local_position.z + offset.z};
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(parent->rotation, placed);
    *world_position = {parent->position.x + turned.x, parent->position.y + turned.y, parent->position.z + turned.z};
    *scale = parent->scale;
}

// Builds the turn from +z to the axis, about k = z cross axis. The axis must have unit length,
// because its z is used directly as a cosine. For (1, 0, 0), k is about (0, 1, 0) with cosine 0
// and sine 1, a quarter turn about y.
vyr_cone_frame_s vyr__cone_frame(vyr_vec3_t axis) {
    vyr_cone_frame_s frame = {};
    frame.axis_z = axis.z;
    frame.turned = axis.x != 0.0f || axis.y != 0.0f;
    // The other fields stay zero here, so users must test turned before reading them. A zero axis
    // also lands here and acts as +z.
    if (!frame.turned) return frame;
    const float inverse = vyr__fast_inverse_sqrt(axis.x * axis.x + axis.y * axis.y);
    frame.kx = -axis.y * inverse;
    frame.ky = axis.x * inverse;
    // The angle from +z is acos(z): its cosine is z itself and its sine the root of 1 - z².
    frame.cos_alpha = clamp_unit(axis.z);
    const float sin_squared = 1.0f - frame.cos_alpha * frame.cos_alpha;
    frame.sin_alpha = sin_squared > 0.0f ? sqrtf(sin_squared) : 0.0f;
    frame.one_minus_cos = 1.0f - frame.cos_alpha;
    return frame;
}

// The same operations, in the same order, as vyr__wide_vectors_in_cone_frame lane by lane.
vyr_vec3_t vyr__vector_in_cone_frame(const vyr_cone_frame_s& frame, float cos_theta, float phi) {
    // A cosine a rounding step above 1 must not turn the sine into NaN.
    const float sin_squared = 1.0f - cos_theta * cos_theta;
    const float s = sin_squared > 0.0f ? sqrtf(sin_squared) : 0.0f;
    float sp, cp;
    vyr__lane_sin_cos(phi, &sp, &cp);
    const float dx = s * cp, dy = s * sp, dz = cos_theta;
    // Only z changes sign for a downward axis; x and y keep the azimuth as drawn.
    if (!frame.turned) return {dx, dy, frame.axis_z < 0.0f ? -dz : dz};
    // kz stays in the products below although it is 0, because dropping its terms could change the
    // sign of a zero and break the match with the wide form.
    const float kx = frame.kx, ky = frame.ky, kz = 0.0f;
    const float ca = frame.cos_alpha, sa = frame.sin_alpha;
    const float kdx = ky * dz - kz * dy;
    const float kdy = kz * dx - kx * dz;
    const float kdz = kx * dy - ky * dx;
    // Rodrigues' rotation: d times the cosine, plus k cross d times the sine, plus k times this
    // term.
    const float along = (kx * dx + ky * dy + kz * dz) * frame.one_minus_cos;
    return {dx * ca + kdx * sa + kx * along, dy * ca + kdy * sa + ky * along, dz * ca + kdz * sa + kz * along};
}

vyr_vec3_t vyr__vector_in_cone(vyr_vec3_t axis, float cos_theta, float phi) {
    return vyr__vector_in_cone_frame(vyr__cone_frame(axis), cos_theta, phi);
}

// Drawing the cosine evenly between cos(half_angle) and 1 spreads directions evenly over the cap's
// area; an evenly drawn angle would crowd them round the axis. With half_angle pi / 3 and u1 =
// 0.5, cos_theta is 1 - 0.5 * 0.5 = 0.75. The order of the two draws decides which direction a
// given random state yields.
vyr_vec3_t vyr__random_vector_in_cone(vyr_random_s* random, vyr_vec3_t axis, float half_angle) {
    const float u1 = vyr_GenerateRandom(random);
    const float u2 = vyr_GenerateRandom(random);
    const float cos_theta = 1.0f - u1 * (1.0f - cosf(half_angle));
    const float phi = VYR_TWO_PI - u2 * VYR_TWO_PI;
    return vyr__vector_in_cone(axis, cos_theta, phi);
}

void vyr__solve_face_rotations(vyr_vec3_t direction, uint32_t face, vyr_vec3_t* angles) {
    const vyr_vec3_t f = face_vector(face);
    const vyr_vec3_t d = direction;
    if (face == vyr_effect_face_positive_z || face == vyr_effect_face_negative_z) {
        // Multiplying by f.z mirrors the -z case onto the +z one. angles->y is not written here,
        // so the caller's value stays.
        angles->x = -asinf(clamp_unit(d.x * f.z));
        angles->z = -atan2f(-d.y * f.z, d.z * f.z);
        return;
    }
    // The roll already in angles->z is kept; pitch and yaw are solved round it.
    const float sz = sinf(angles->z), cz = cosf(angles->z);
    // For +y, no roll and direction (0, 0, 1), a is 0 - pi / 2, k and e are 1, and both resulting
    // angles are pi / 2.
    const float a = asinf(clamp_unit(cz * d.y - sz * d.z)) - atan2f(f.y, f.x);
    const float k = f.x * cosf(a) - f.y * sinf(a);
    const float e = sz * d.y + cz * d.z;
    // f.z is 0 on this path, so k scales both arguments and the pitch depends on e against d.x.
    angles->x = -atan2f(f.z * d.x - e * k, k * d.x + e * f.z);
    angles->y = -a;
}

// On false, angles is left untouched.
bool vyr__solve_camera_facing_rotations(vyr_vec3_t camera_position, const vyr_transform_state_s* state,
                                        vyr_vec3_t local_position, vyr_vec3_t* angles) {
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(state->rotation, local_position);
    const vyr_vec3_t point = {state->position.x + turned.x, state->position.y + turned.y, state->position.z + turned.z};
    const vyr_vec3_t to_camera = {camera_position.x - point.x, camera_position.y - point.y,
                                  camera_position.z - point.z};
    const float length = vyr__length_vec3(to_camera);
    // No direction at the point itself; nor from a distance that overflowed (or a NaN position).
    if (!(length > 0.0f) || !isfinite(length)) return false;
    const vyr_vec3_t world_direction = {to_camera.x / length, to_camera.y / length, to_camera.z / length};
    // The angles apply inside the parent's rotation, so the world direction is first taken back
    // through its conjugate, which is the inverse for a unit quaternion.
    const vyr_vec3_t direction =
        vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(state->rotation), world_direction);
    *angles = {0.0f, 0.0f, 0.0f};
    // The solver reads angles->z as the roll to keep, hence the reset to zero before this call.
    vyr__solve_face_rotations(direction, vyr_effect_face_positive_y, angles);
    return true;
}
