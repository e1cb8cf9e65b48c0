// Growth of a structure-of-arrays buffer that fills a few entries at a time (a particle bank): by
// half again while the library's pools have room for it, else to exactly what is needed.
#pragma once

#include "vyrelight.h"

// Grows, keeping the contents, to at least `wanted` entries: to half as many again as it holds when
// the library's pools have that block and keep a quarter of themselves free after it (the old
// block still held), else to `wanted` rounded up to the granularity (adding a pool if it must, as
// vyr__grow_soa_arrays does). A block taken for half again never makes the library add a pool.
bool vyr__grow_soa_arrays_bounded(vyr_soa_buffer_s* buffer, uint32_t wanted);
uint32_t vyr__bounded_growth_capacity(const vyr_soa_buffer_s* buffer, uint32_t wanted); // the capacity tried first
