// The icosphere point sets: evenly spread directions of the unit sphere for emitters of emission
// type Icosphere, the vertices of an icosahedron subdivided 1 to 6 times. They live in the library
// context (set k holds 10 x 4^(k+1) + 2 points, sorted by descending y), are built once before the
// first library is read and are freed with the context.
#pragma once

#include "vyrelight.h"

uint32_t vyr__icosphere_point_count(uint32_t set);            // 10 x 4^(set+1) + 2: 42, 162, 642, 2562, 10242, 40962; 0 past set 5
void vyr__make_icospheres(void);                              // builds the six sets into the context unless set 0 holds its points; one builder at a time
int vyr__sort_icosphere_points(const void* a, const void* b); // qsort order of two vyr_vec3_t: descending y, 0 for equal y (and NaN)
void vyr__free_icospheres(void);                              // gives the six sets' memory back; they are empty afterwards
