// Path emission: the placement stages of the spawn pipeline for emitters of emission type Path. New
// particles are put on the emitter's path (a Catmull-Rom spline through its built nodes, extruded in
// an arc about the emitter's y axis or sideways along x, scaled by the emitter's size), in the path
// instances of the emitter's path sets when the path has a rotation range or is walked as a grid, or
// at the path's start when the particles travel along the path over their life.
#pragma once

#include "vyrelight.h"

struct vyr_spawn_work_entry_s;

// A path whose nodes are built and hold at least one Catmull-Rom segment (four nodes).
bool vyr__path_is_usable(const vyr_emitter_path_s* path);

void vyr__spawn_particle_path(vyr_spawn_work_entry_s* entry);       // Path: particles on the emitter path (in path instances when it has sets)
void vyr__spawn_particle_path_start(vyr_spawn_work_entry_s* entry); // Path as trajectory: particles at the path's start, oriented per particle

vyr_quaternion_t vyr__path_turn(float yaw, float pitch); // q_y(yaw) x q_x(pitch): the pitch about x, then the yaw about y

// A random path-instance rotation: yaw only, a turn of yaw +- range / 2 about y after the pitch about
// x; otherwise the yaw and pitch turn tilted at random within a cone of half-angle range / 2 and
// turned at random about the tilted axis. One draw (yaw only), three (a range) or none.
vyr_quaternion_t vyr__get_path_rotation_3d(vyr_random_s* random, float range, float pitch, float yaw, bool yaw_only);
