// Emission shapes: the placement stages of the spawn pipeline for the emission types Area, Ellipse,
// Cylinder and Disc. Each places the entry's new particles on or inside its shape (its surface, its
// volume, or the points of its grid), one particle at a time, and writes their positions (and, for
// an Area surface, the face normal into velocity_normal). A relative emitter keeps the raw shape
// points; any other turns them into world space at the particle's anchor.
#pragma once

#include "spawn/spawn_frame.h"

void vyr__spawn_particle_area(vyr_spawn_work_entry_s* entry);      // box: filled, surface (face normals), or grid lattice
void vyr__spawn_particle_ellipsoid(vyr_spawn_work_entry_s* entry); // ellipsoid band between two latitudes: surface or filled
void vyr__spawn_particle_disc(vyr_spawn_work_entry_s* entry);      // ellipse in the x-z plane: rim arc, area, or rim grid
void vyr__spawn_particle_cylinder(vyr_spawn_work_entry_s* entry);  // elliptical cylinder from y = 0 to the height: surface, filled, or grid

// Places one shape point of particle j (bank row `row`, sub-tick time t) in the common frame: the
// point itself for a relative emitter, else rotate(entry rotation, point x size multipliers +
// handle) x overall scale + the particle's anchor. Shared by the path and ribbon stages.
void vyr__place_spawn_point(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, vyr_particle_soa_s* particles, uint32_t j,
                            uint32_t row, double t, vyr_vec3_t point);

void vyr__ellipse_band(float arc_size, float arc_offset, float* cos_end, float* cos_start); // an Ellipse's band of latitudes from the +y pole: cosines of its end and start
float vyr__halton(uint32_t k, uint32_t base); // radical inverse of k in base 2, 3 or 5, summed in single precision
