// Effect bookmarks: eight named points on each effect's timeline, used from the front (time 0 marks a
// free slot). Two of them can mark where the preview's play range starts and ends.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/containers.h"

struct vyr_effect_descriptor_s;
struct vyr_effect_template_s;

#define VYR_MAX_BOOKMARKS 8
#define VYR_BOOKMARK_NAME_MAX 62
#define VYR_BOOKMARK_PLAY_START 0x1u
#define VYR_BOOKMARK_PLAY_END 0x2u

struct vyr_bookmark_s {
    float time;           // on the effect's timeline; 0 (or -0) is a free slot, NaN counts as used
    uint32_t flags;       // VYR_BOOKMARK_PLAY_*
    vyr_str_t<64> name;   // at most 62 characters, no commas
};

uint32_t vyr__effect_bookmark_count(const vyr_effect_descriptor_s* descriptor);
uint32_t vyr__add_effect_bookmark(vyr_effect_descriptor_s* descriptor, float time, const char* name); // index after sorting; VYR_NONE when full
void vyr__remove_effect_bookmark(vyr_effect_descriptor_s* descriptor, uint32_t index);
uint32_t vyr__sort_effect_bookmarks(vyr_effect_descriptor_s* descriptor, uint32_t index); // where `index` ends up
void vyr__repack_effect_bookmarks(vyr_effect_descriptor_s* descriptor);
void vyr__set_effect_bookmark_flag(vyr_effect_descriptor_s* descriptor, uint32_t index, uint32_t flag, bool on);
void vyr__set_bookmark_name(vyr_bookmark_s* bookmark, const char* name);
float vyr__effect_play_start_time(const vyr_effect_descriptor_s* descriptor);
float vyr__effect_play_end_time(const vyr_effect_descriptor_s* descriptor);
