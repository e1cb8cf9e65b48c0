// Sprite-data loader fuzz target: loads the input as a sprite-data package image into an animation
// manager, checks that every record it kept lies within the rows it names and that what it left out
// is told (the load's flags and its report agree, the report's message has the length it says, cut
// or whole), and frees the manager. Every block taken for one input must be given back. The seeds in
// fuzz/corpus/sprite_data/ hold written packages and the damaged copies of the damage tests
// (damaged_*, tests/support/vyr/sprite_data_damage.h).

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "sprite data fuzz: %s\n", what);
    abort();
}

int g_image = 0;

void load_shape(const char*, vyr_image_data_s* image, const void* bytes, uint64_t size, void*) {
    // Touch every byte, as a decoder would.
    uint32_t sum = 0;
    for (uint64_t i = 0; i < size; i++) sum += ((const uint8_t*)bytes)[i];
    if (sum & 1u) image->image = &g_image;
}

bool fits(uint64_t first, uint64_t count, uint64_t size) { return first <= size && count <= size - first; }

void check(vyr_animation_manager_s* m) {
    const uint64_t sprites = m->sprite_rows.size;
    const uint64_t ribbons = m->ribbon_rows.size;
    for (const vyr_sprite_data_metrics_s& e : m->sprite_data.data) {
        if (!fits(e.start_offset, e.total_sprites, sprites)) fail("a record's sprites lie past the rows");
        if (e.frame_count > e.frames.size) fail("a record has fewer frame records than frames");
        for (const vyr_frame_meta_s& f : e.frames) {
            for (uint32_t l = 0; l < 4; l++) {
                if (!fits(f.index_offset[l], f.sprite_count[l], sprites)) fail("a frame layer lies past the rows");
            }
            if (!fits(f.frame_start, f.total_sprites, sprites)) fail("a frame lies past the rows");
        }
        for (const vyr_ribbon_frame_meta_s& f : e.ribbon_frames) {
            if (!fits(f.index_offset, f.ribbon_count, ribbons)) fail("a ribbon frame lies past the rows");
        }
        if (!fits(e.ribbon_property_start, e.ribbon_property_count, m->ribbon_properties.size)) fail("ribbon properties past the rows");
        if (e.ribbon_property_count && (uint64_t)e.property_rows.size < (uint64_t)e.ribbon_frames.size * e.ribbon_property_count)
            fail("too few per-frame ribbon counts");
    }
    for (const vyr_instance_s& row : m->sprite_rows) {
        if (row.captured_index != 0xFFFFFFFFu && row.captured_index >= sprites) fail("a captured index past the rows");
    }
    for (const vyr_animation_ribbon_properties_s& row : m->ribbon_properties) {
        if (row.group_index >= m->ribbon_groups.size) fail("a ribbon property row without its group");
    }
    // Play it: every record that has frames can be started and stepped.
    for (uint32_t i = 0; i < m->sprite_data.size() && i < 4; i++) {
        vyr_AddAnimationInstanceByKey(m, m->sprite_data.map.data[i].key, 0);
    }
    if (m->emitter_shape_keys.size != m->emitter_properties.size || m->ribbon_shape_keys.size != m->ribbon_properties.size)
        fail("the shape keys do not line up with the property rows");
    const float steps[3] = {16.0f, 1000.0f, 0.0f};
    for (float step : steps) {
        if (step > 0.0f) vyr_UpdateAnimationManager(m, step);
        else vyr_CycleAnimationManager(m);
        uint64_t grouped = 0;
        for (const vyr_animation_ribbon_group_s& g : m->ribbon_groups) grouped += g.ribbon_count;
        if (grouped > vyr_GetTotalRibbonsThatNeedDrawing(m)) fail("the ribbon groups hold more ribbons than are drawn");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if (!initialised) {
        if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) fail("no library memory");
        vyr__initialise_dictionary(&vyrCurrentContext->data_types);
        // The registry keeps its arrays once it has held a manager.
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(4, 16));
        initialised = true;
    }
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    vyr_animation_manager_s* manager = vyr_CreateAnimationManager(4, 16);
    if (!manager) fail("no manager");
    const uint32_t flags = vyr_LoadSpriteDataFromMemory(data, size, manager, (size & 1) ? load_shape : nullptr, nullptr);
    if (flags & ~(2u | 16u | 64u | 128u | 256u | 512u | 1024u | 0x2000u | 0x8000u | 0x80000u)) fail("an unknown result flag");
    const vyr_load_report_s* report = vyr_GetSpriteDataLoadReport(manager);
    if (((flags & VYR_SPRITE_DATA_CONTENT_NOT_LOADED) != 0) != (report->item_count > 0)) fail("items left out without the flag, or the flag without items");
    if ((flags & VYR_SPRITE_DATA_CONTENT_NOT_LOADED) && !(flags & VYR_SPRITE_DATA_SOME_NOT_LOADED)) fail("items left out without flag 16");
    if (report->unread_lines && !(flags & VYR_SPRITE_DATA_SOME_NOT_LOADED)) fail("lines not read without flag 16");
    const uint32_t length = vyr_DescribeSpriteDataLoad(manager, nullptr, 0);
    if ((length == 0) == ((flags & VYR_SPRITE_DATA_SOME_NOT_LOADED) != 0)) fail("data left out and nothing told, or told with nothing left out");
    static char text[1 << 16], small[17];
    if (length < sizeof(text) && (vyr_DescribeSpriteDataLoad(manager, text, sizeof(text)) != length || strlen(text) != length)) fail("the message's length");
    if (vyr_DescribeSpriteDataLoad(manager, small, sizeof(small)) != length || strlen(small) != (length < 16 ? length : 16)) fail("a message cut short");
    check(manager);
    vyr_FreeAnimationManager(manager);

    if (vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block leaked");
    return 0;
}
