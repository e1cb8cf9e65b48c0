// Library objects found by their tags among the blocks still in use: the sweep at the end of the
// library that frees leftover streams, GPU shapes lists and effect templates, and the walk of a
// context switch that clears the host callbacks kept in effect templates.
//
// Streams, GPU shapes lists and templates have no registry, so the only trace of one the host forgot
// is its block. A tag alone does not make an object: any buffer (a shape file, a recorded block) may
// begin with the same four bytes, and freeing it as an object would hand its bytes to vyr_Free as
// pointers. A block is taken for an object only when all of this holds:
//   1. its first four bytes carry the stream, GPU shapes list or effect template tag;
//   2. its size is that of one such object allocated on its own with vyrAllocate: from the object's
//      size (rounded to 8) to that plus the 32 bytes a block is never cut below, plus the size class's
//      slack (1/32). A copy of an object that opens an array of them is larger and is left alone;
//   3. every block it would free is a block in use found by the same walk, large enough for what the
//      object says it holds (a stream's capacity, a vector's capacity of elements, a descriptor), and
//      the descriptor tree of a template's copy is a tree (no node reached twice, bounded depth);
//   4. no other such object owns its block, and none of the blocks it owns is owned twice: a stream
//      whose text happens to look like a stream is freed once, as the first stream's text.
// A block that fails any of these stays allocated and shows up in the leak report.

#include <string.h>

#include "vyrelight.h"

// A template's copy deeper than this is not taken apart by the sweep (libraries nest a few levels).
#define VYR_LEFTOVER_MAX_TREE_DEPTH 64

#define VYR_LEFTOVER_OBJECT 0x80u       // mark: the block is an object of one of the three kinds
#define VYR_LEFTOVER_OWNER_MASK 0x03u   // mark: objects owning the block, counted up to 2

// Every block in use of every pool, pool by pool, each pool's in address order, with a mark per block.
struct vyr__used_blocks_s {
    void** pointers;  // user pointers
    uint8_t* marks;
    uint32_t count;
    uint32_t pool_count;
    uint32_t pool_begin[VYR_MAX_MEMORY_POOLS + 1]; // index of each pool's first block; the last entry is count
    void* storage;    // the block holding both arrays; not listed
};

static vyr_header* vyr__leftover_header(const void* pointer) {
    return (vyr_header*)((char*)pointer - VYR_BLOCK_HEADER_SIZE);
}

static uint64_t vyr__leftover_block_size(const void* pointer) {
    return vyr__block_size(vyr__leftover_header(pointer));
}

// Lists the blocks in use. The arrays come from the library's own memory; false when they cannot.
static bool vyr__collect_used_blocks(vyr_storage_s* context, vyr__used_blocks_s* used) {
    memset(used, 0, sizeof(*used));
    uint64_t total = 0;
    for (uint32_t pool = 0; pool < context->memory_pool_count; pool++) {
        for (vyr_header* block = vyr__pool_first_block(context->pools[pool]); vyr__block_size(block) != 0;
             block = vyr__next_physical_block(block)) {
            total += !vyr__block_is_free(block);
        }
    }
    if (total == 0) return true;
    if (total > VYR_MAXIMUM_BLOCK_SIZE / (sizeof(void*) + 1)) return false;
    used->storage = vyrAllocate((size_t)total * (sizeof(void*) + 1));
    if (!used->storage) return false;
    used->pointers = (void**)used->storage;
    used->marks = (uint8_t*)(used->pointers + total);

    // The arrays' own block may have taken a free block or added a pool; the walk skips it.
    uint32_t count = 0;
    used->pool_count = context->memory_pool_count;
    for (uint32_t pool = 0; pool < used->pool_count; pool++) {
        used->pool_begin[pool] = count;
        for (vyr_header* block = vyr__pool_first_block(context->pools[pool]); vyr__block_size(block) != 0;
             block = vyr__next_physical_block(block)) {
            void* pointer = vyr__block_user_ptr(block);
            if (vyr__block_is_free(block) || pointer == used->storage || count >= total) continue;
            used->pointers[count++] = pointer;
        }
    }
    used->pool_begin[used->pool_count] = count;
    used->count = count;
    memset(used->marks, 0, count);
    return true;
}

static void vyr__release_used_blocks(vyr__used_blocks_s* used) {
    if (used->storage) vyr__context_free(used->storage);
    memset(used, 0, sizeof(*used));
}

// The index of the block whose user pointer is `pointer`, or VYR_NONE when no block in use starts there.
static uint32_t vyr__find_used_block(const vyr__used_blocks_s* used, const void* pointer) {
    uintptr_t at = (uintptr_t)pointer;
    for (uint32_t pool = 0; pool < used->pool_count; pool++) {
        uint32_t low = used->pool_begin[pool];
        uint32_t high = used->pool_begin[pool + 1];
        if (low == high || at < (uintptr_t)used->pointers[low] || at > (uintptr_t)used->pointers[high - 1]) continue;
        while (low < high) {
            uint32_t middle = low + (high - low) / 2;
            uintptr_t candidate = (uintptr_t)used->pointers[middle];
            if (candidate == at) return middle;
            if (candidate < at) low = middle + 1;
            else high = middle;
        }
        return VYR_NONE;
    }
    return VYR_NONE;
}

// A block of one object of `object_size` bytes allocated on its own (rule 2 above).
static bool vyr__sized_as_one_object(const void* pointer, uint64_t object_size, uint64_t minimum_size) {
    uint64_t rounded = (object_size + 7) & ~7ull;
    uint64_t minimum = (minimum_size + 7) & ~7ull;
    if (rounded < minimum) rounded = minimum;
    uint64_t size = vyr__leftover_block_size(pointer);
    return size >= rounded && size <= rounded + 32 + rounded / 32;
}

// ------------------------------------------------------------------------------------------------
// The blocks an object owns. Each walk calls visit(index) for every block the object's free would
// give back, and returns false as soon as the object does not hold up (rule 3 above).
// ------------------------------------------------------------------------------------------------

template <typename T, typename Visit>
static bool vyr__vector_blocks(const vyr__used_blocks_s* used, const vyr_vector_t<T>* vector, Visit& visit) {
    if (!vector->data) return vector->size == 0;
    uint32_t index = vyr__find_used_block(used, vector->data);
    if (index == VYR_NONE || vector->size > vector->capacity) return false;
    if ((uint64_t)vector->capacity * sizeof(T) > vyr__leftover_block_size(vector->data)) return false;
    visit(index);
    return true;
}

template <typename T, typename Visit>
static bool vyr__map_blocks(const vyr__used_blocks_s* used, const vyr_storage_map_t<T>* map, Visit& visit) {
    return vyr__vector_blocks(used, &map->map, visit) && vyr__vector_blocks(used, &map->data, visit);
}

template <typename Visit>
static bool vyr__descriptor_tree_blocks(const vyr__used_blocks_s* used, vyr_effect_descriptor_s* descriptor, uint32_t depth,
                                        uint32_t* budget, Visit& visit) {
    if (depth > VYR_LEFTOVER_MAX_TREE_DEPTH || *budget == 0) return false;
    --*budget;
    uint32_t index = vyr__find_used_block(used, descriptor);
    if (index == VYR_NONE || ((uintptr_t)descriptor & 15) != 0) return false;
    if (vyr__leftover_block_size(descriptor) < sizeof(vyr_effect_descriptor_s)) return false;
    if (!vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return false;
    visit(index);
    if (!vyr__vector_blocks(used, &descriptor->children, visit)) return false;
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        if (!vyr__descriptor_tree_blocks(used, descriptor->children.data[i], depth + 1, budget, visit)) return false;
    }
    return true;
}

template <typename Visit>
static bool vyr__owned_blocks(const vyr__used_blocks_s* used, void* object, uint32_t tag, Visit& visit) {
    switch (tag) {
    case VYR_STREAM_TAG: {
        vyr_stream_s* stream = (vyr_stream_s*)object;
        if (!stream->data) return stream->size == 0 && stream->capacity == 0;
        uint32_t index = vyr__find_used_block(used, stream->data);
        if (index == VYR_NONE || stream->size > stream->capacity) return false;
        if (stream->capacity > vyr__leftover_block_size(stream->data)) return false;
        visit(index);
        return true;
    }
    case VYR_GPU_SHAPES_TAG:
        return vyr__vector_blocks(used, &((vyr_gpu_shapes_s*)object)->rows, visit);
    case VYR_EFFECT_TEMPLATE_TAG: {
        vyr_effect_template_s* effect_template = (vyr_effect_template_s*)object;
        if (!vyr__map_blocks(used, &effect_template->descriptors, visit)) return false;
        if (!vyr__map_blocks(used, &effect_template->overrides, visit)) return false;
        if (!effect_template->effect) return true;
        uint32_t budget = used->count;
        return vyr__descriptor_tree_blocks(used, effect_template->effect, 0, &budget, visit);
    }
    default:
        return false;
    }
}

static uint64_t vyr__object_size(uint32_t tag) {
    switch (tag) {
    case VYR_STREAM_TAG: return sizeof(vyr_stream_s);
    case VYR_GPU_SHAPES_TAG: return sizeof(vyr_gpu_shapes_s);
    case VYR_EFFECT_TEMPLATE_TAG: return sizeof(vyr_effect_template_s);
    default: return 0;
    }
}

static uint32_t vyr__block_tag(const vyr__used_blocks_s* used, uint32_t index) {
    return *(const uint32_t*)used->pointers[index];
}

// Marks every block that is one of the three objects and holds up (rules 1 to 3), and counts the
// objects owning each block.
static void vyr__mark_leftover_objects(vyr__used_blocks_s* used, uint64_t minimum_size) {
    auto ignore = [](uint32_t) {};
    auto count_owner = [used](uint32_t index) {
        uint8_t owners = used->marks[index] & VYR_LEFTOVER_OWNER_MASK;
        if (owners < 2) used->marks[index] = (uint8_t)((used->marks[index] & ~VYR_LEFTOVER_OWNER_MASK) | (owners + 1));
    };
    for (uint32_t i = 0; i < used->count; i++) {
        uint32_t tag = vyr__block_tag(used, i);
        uint64_t size = vyr__object_size(tag);
        if (!size || !vyr__sized_as_one_object(used->pointers[i], size, minimum_size)) continue;
        // Checked whole before anything is counted, so a walk that fails halfway counts nothing.
        if (!vyr__owned_blocks(used, used->pointers[i], tag, ignore)) continue;
        used->marks[i] |= VYR_LEFTOVER_OBJECT;
        vyr__owned_blocks(used, used->pointers[i], tag, count_owner);
    }
}

// An object that may be acted on: marked, owned by no other object, and sole owner of its blocks
// (rule 4). Called before any object is freed.
static bool vyr__leftover_object_is_sound(vyr__used_blocks_s* used, uint32_t index) {
    if (!(used->marks[index] & VYR_LEFTOVER_OBJECT) || (used->marks[index] & VYR_LEFTOVER_OWNER_MASK)) return false;
    bool sole_owner = true;
    auto check = [used, &sole_owner](uint32_t owned) {
        if ((used->marks[owned] & VYR_LEFTOVER_OWNER_MASK) != 1) sole_owner = false;
    };
    vyr__owned_blocks(used, used->pointers[index], vyr__block_tag(used, index), check);
    return sole_owner;
}

// ------------------------------------------------------------------------------------------------
// The sweep at the end and the context switch's walk
// ------------------------------------------------------------------------------------------------

// The library pointers of a leftover template's copy: every library has been freed before the sweep,
// so they would only lead into freed memory. The tree was checked (bounded depth) when marked.
static void vyr__detach_descriptors_from_library(vyr_effect_descriptor_s* descriptor) {
    descriptor->library = nullptr;
    for (uint32_t i = 0; i < descriptor->children.size; i++) vyr__detach_descriptors_from_library(descriptor->children.data[i]);
}

static void vyr__free_leftover_template(vyr_effect_template_s* effect_template) {
    effect_template->library = nullptr;
    if (effect_template->effect) {
        effect_template->effect->parent = nullptr;
        vyr__detach_descriptors_from_library(effect_template->effect);
    }
    vyr_FreeEffectTemplate(effect_template);
}

void vyr__free_leftover_objects(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    vyr__used_blocks_s used;
    if (!vyr__collect_used_blocks(context, &used)) return; // without the arrays nothing is freed: all is reported
    vyr__mark_leftover_objects(&used, context->allocator->minimum_allocation_size);

    // Which objects to free is settled before the first free: freeing changes the blocks in use.
    for (uint32_t i = 0; i < used.count; i++) {
        if (!vyr__leftover_object_is_sound(&used, i)) used.marks[i] &= ~VYR_LEFTOVER_OBJECT;
    }
    for (uint32_t i = 0; i < used.count; i++) {
        if (!(used.marks[i] & VYR_LEFTOVER_OBJECT)) continue;
        void* object = used.pointers[i];
        switch (vyr__block_tag(&used, i)) {
        case VYR_STREAM_TAG:
            vyr__free_stream((vyr_stream_s*)object);
            break;
        case VYR_GPU_SHAPES_TAG: {
            vyr_gpu_shapes_s* list = (vyr_gpu_shapes_s*)object;
            list->rows.free();
            list->tag = 0;
            vyr__context_free(list);
            break;
        }
        case VYR_EFFECT_TEMPLATE_TAG:
            vyr__free_leftover_template((vyr_effect_template_s*)object);
            break;
        default:
            break;
        }
    }
    vyr__release_used_blocks(&used);
}

void vyr__clear_template_host_callbacks(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    vyr__used_blocks_s used;
    if (!vyr__collect_used_blocks(context, &used)) return;
    vyr__mark_leftover_objects(&used, context->allocator->minimum_allocation_size);
    for (uint32_t i = 0; i < used.count; i++) {
        if (vyr__block_tag(&used, i) != VYR_EFFECT_TEMPLATE_TAG || !vyr__leftover_object_is_sound(&used, i)) continue;
        vyr_effect_template_s* effect_template = (vyr_effect_template_s*)used.pointers[i];
        if (effect_template->effect) effect_template->effect->update_callback = nullptr;
        vyr_vector_t<vyr_template_override_s>* overrides = &effect_template->overrides.data;
        for (uint32_t o = 0; o < overrides->size; o++) {
            if (overrides->data[o].kind == VYR_TEMPLATE_OVERRIDE_UPDATE_CALLBACK) overrides->data[o].value.u64 = 0;
        }
    }
    vyr__release_used_blocks(&used);
}
