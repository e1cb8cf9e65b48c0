// Effect bookmarks: the eight slots of an effect, used from the front; adding, removing, sorting and
// repacking them, the play-start and play-end marks, and the public reads on a template's copy.

#include "vyrelight.h"

#include <string.h>


// A slot's time is its only occupancy mark. Counting stops at the first free slot, so the
// functions that add or remove keep the used slots contiguous and never store a time of 0.
static bool vyr__bookmark_is_free(const vyr_bookmark_s* bookmark) {
    return bookmark->time == 0.0f; // -0 too; a NaN time counts as used
}

// The count is the index of the first free slot, so a used slot beyond a gap is not counted: times
// 10, 0, 30 give 1 until vyr__repack_effect_bookmarks closes the gap, then 2.
uint32_t vyr__effect_bookmark_count(const vyr_effect_descriptor_s* descriptor) {
    for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS; i++) {
        if (vyr__bookmark_is_free(&descriptor->bookmarks[i])) return i;
    }
    return VYR_MAX_BOOKMARKS;
}

// The stored length is one more than the characters kept: "a,b" becomes "a b" with length 4, and a
// null or empty name has length 1. The name must not point into this bookmark's own text, which is
// cleared before the copy.
void vyr__set_bookmark_name(vyr_bookmark_s* bookmark, const char* name) {
    if (!name) name = "";
    uint32_t length = (uint32_t)strnlen(name, VYR_BOOKMARK_NAME_MAX);
    memset(bookmark->name.text, 0, sizeof(bookmark->name.text));
    for (uint32_t i = 0; i < length; i++) bookmark->name.text[i] = name[i] == ',' ? ' ' : name[i];
    bookmark->name.length = length + 1;
}

// Returns where the bookmark at index ends up: with times 10, 30, 20 and index 2, the 20 moves
// down past the 30 and the result is 1. An index outside the used slots comes back unchanged.
uint32_t vyr__sort_effect_bookmarks(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    uint32_t count = vyr__effect_bookmark_count(descriptor);
    if (count < 2) return index;
    vyr_bookmark_s* bookmarks = descriptor->bookmarks;
    uint32_t followed = index;
    // Stable insertion sort; the followed index moves with its bookmark.
    for (uint32_t i = 1; i < count; i++) {
        vyr_bookmark_s moving = bookmarks[i];
        // Taken before the shifting, because a followed neighbour pushed up into slot i would look
        // the same afterwards.
        bool moving_followed = followed == i;
        uint32_t at = i;
        // The strict comparison leaves equal times in their order, so an added bookmark lands
        // after those already at its time.
        while (at > 0 && bookmarks[at - 1].time > moving.time) {
            bookmarks[at] = bookmarks[at - 1];
            if (followed == at - 1) followed = at;
            at--;
        }
        bookmarks[at] = moving;
        if (moving_followed) followed = at;
    }
    return followed;
}

// Returns the index after sorting, or VYR_NONE with nothing changed when all slots are used.
// Indexes held for later bookmarks can go up by one.
uint32_t vyr__add_effect_bookmark(vyr_effect_descriptor_s* descriptor, float time, const char* name) {
    uint32_t slot = vyr__effect_bookmark_count(descriptor);
    if (slot >= VYR_MAX_BOOKMARKS) return VYR_NONE;
    vyr_bookmark_s* bookmark = &descriptor->bookmarks[slot];
    memset((void*)bookmark, 0, sizeof(*bookmark));
    bookmark->time = time > 1.0f ? time : 1.0f; // 0 would mark the slot free; NaN becomes 1
    vyr__set_bookmark_name(bookmark, name);
    bookmark->flags = 0;
    return vyr__sort_effect_bookmarks(descriptor, slot);
}

void vyr__remove_effect_bookmark(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    uint32_t count = vyr__effect_bookmark_count(descriptor);
    if (index >= count) return;
    for (uint32_t i = index; i + 1 < count; i++) descriptor->bookmarks[i] = descriptor->bookmarks[i + 1];
    // After the shift the last used slot still holds a duplicate: removing index 1 from 10, 20, 30
    // leaves 10, 30, 30 until this clears it.
    memset((void*)&descriptor->bookmarks[count - 1], 0, sizeof(vyr_bookmark_s));
}

// Closes gaps without sorting: 0, 20, 0, 40 becomes 20, 40. The write position never passes the
// read position, so no unread bookmark is overwritten.
void vyr__repack_effect_bookmarks(vyr_effect_descriptor_s* descriptor) {
    uint32_t write = 0;
    for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS; i++) {
        if (vyr__bookmark_is_free(&descriptor->bookmarks[i])) continue;
        if (i != write) {
            descriptor->bookmarks[write] = descriptor->bookmarks[i];
            memset((void*)&descriptor->bookmarks[i], 0, sizeof(vyr_bookmark_s));
        }
        write++;
    }
    // A free slot is only known to have a zero time; this wipes any name or flags left in it.
    for (uint32_t i = write; i < VYR_MAX_BOOKMARKS; i++) memset((void*)&descriptor->bookmarks[i], 0, sizeof(vyr_bookmark_s));
}

// Turning a flag off touches only that bookmark. Turning one on can clear marks on others, judged
// by time and not by slot order.
void vyr__set_effect_bookmark_flag(vyr_effect_descriptor_s* descriptor, uint32_t index, uint32_t flag, bool on) {
    uint32_t count = vyr__effect_bookmark_count(descriptor);
    if (index >= count) return;
    vyr_bookmark_s* bookmarks = descriptor->bookmarks;
    if (!on) {
        bookmarks[index].flags &= ~flag;
        return;
    }
    float mark = bookmarks[index].time;
    if (flag == VYR_BOOKMARK_PLAY_START) {
        // One play start, with any play end after it.
        bookmarks[index].flags = (bookmarks[index].flags | VYR_BOOKMARK_PLAY_START) & ~VYR_BOOKMARK_PLAY_END;
        for (uint32_t i = 0; i < count; i++) {
            if (i == index) continue;
            bookmarks[i].flags &= ~VYR_BOOKMARK_PLAY_START;
            // Equal times count as a conflict too: a start set at 20 drops an end at 10 or 20 but
            // keeps one at 30.
            if (bookmarks[i].time <= mark) bookmarks[i].flags &= ~VYR_BOOKMARK_PLAY_END;
        }
    } else {
        bookmarks[index].flags = (bookmarks[index].flags | flag) & ~VYR_BOOKMARK_PLAY_START;
        for (uint32_t i = 0; i < count; i++) {
            if (i == index) continue;
            bookmarks[i].flags &= ~flag;
            // The mirror case: an end set at 30 drops a start at 30 or 40 and keeps one at 20.
            if (bookmarks[i].time >= mark) bookmarks[i].flags &= ~VYR_BOOKMARK_PLAY_START;
        }
    }
}

// Used slots have non-zero times, so 0 can stand for no such mark.
static float vyr__first_flagged_time(const vyr_effect_descriptor_s* descriptor, uint32_t flag) {
    uint32_t count = vyr__effect_bookmark_count(descriptor);
    for (uint32_t i = 0; i < count; i++) {
        if (descriptor->bookmarks[i].flags & flag) return descriptor->bookmarks[i].time;
    }
    return 0.0f;
}

float vyr__effect_play_start_time(const vyr_effect_descriptor_s* descriptor) {
    return vyr__first_flagged_time(descriptor, VYR_BOOKMARK_PLAY_START);
}

float vyr__effect_play_end_time(const vyr_effect_descriptor_s* descriptor) {
    return vyr__first_flagged_time(descriptor, VYR_BOOKMARK_PLAY_END);
}

// ------------------------------------------------------------------------------------------------
// On a template's copy
// ------------------------------------------------------------------------------------------------

static const vyr_effect_descriptor_s* vyr__template_effect(const vyr_effect_template_s* effect_template) {
    return effect_template ? effect_template->effect : nullptr;
}

uint32_t vyr_GetBookmarkCount(const vyr_effect_template_s* effect_template) {
    const vyr_effect_descriptor_s* effect = vyr__template_effect(effect_template);
    return effect ? vyr__effect_bookmark_count(effect) : 0;
}

// Checks the slot range and not the count, so a free slot gives 0, the same answer as a missing
// effect.
float vyr_GetBookmarkTime(const vyr_effect_template_s* effect_template, uint32_t index) {
    const vyr_effect_descriptor_s* effect = vyr__template_effect(effect_template);
    if (!effect || index >= VYR_MAX_BOOKMARKS) return 0.0f;
    return effect->bookmarks[index].time;
}

// The pointer leads into the effect's own storage and is valid only as long as that is.
const char* vyr_GetBookmarkName(const vyr_effect_template_s* effect_template, uint32_t index) {
    const vyr_effect_descriptor_s* effect = vyr__template_effect(effect_template);
    if (!effect || index >= VYR_MAX_BOOKMARKS || vyr__bookmark_is_free(&effect->bookmarks[index])) return "";
    return effect->bookmarks[index].name.text;
}

// The match is exact and the lowest slot wins among duplicates. Names set through
// vyr__set_bookmark_name hold spaces for commas, so "a b" finds what was set as "a,b".
uint32_t vyr_GetBookmarkIndex(const vyr_effect_template_s* effect_template, const char* name) {
    const vyr_effect_descriptor_s* effect = vyr__template_effect(effect_template);
    if (!effect || !name) return VYR_NONE;
    uint32_t count = vyr__effect_bookmark_count(effect);
    for (uint32_t i = 0; i < count; i++) {
        if (strcmp(effect->bookmarks[i].name.text, name) == 0) return i;
    }
    return VYR_NONE;
}

// Tests the range only; a free slot's index is valid too.
bool vyr_BookmarkIndexIsValid(uint32_t index) {
    return index < VYR_MAX_BOOKMARKS;
}
