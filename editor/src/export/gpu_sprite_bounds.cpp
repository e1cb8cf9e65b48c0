// The recorded frames' bounding boxes worked out on the GPU: the manager's sprite rows and ribbon rows
// are copied into storage buffers once, every frame with sprites is one dispatch of the
// "sprite_bounds" compute (a box per group of 256 sprites) and every frame with ribbons one of the
// "ribbon_bounds" compute (a box per group of 256 ribbons), each in an immediate submission of its
// own, and the group boxes are read back and merged on the CPU, the sprites' first, with the same
// rules as the CPU road (sprite_bounds.cpp).
#include <float.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "gpu_particles/gpu_particles.h"
#include "render/render_shaders.h"
#include "export/sprite_export.h"

namespace vyr_editor {

const char* const kSpriteBoundsShaderEntry = "sprite_bounds.spv";
const char* const kRibbonBoundsShaderEntry = "ribbon_bounds.spv";

namespace {

constexpr uint32_t kNoBoundsIndex = 0xFFFFFFFFu;
constexpr uint32_t kBoundsGroupSize = 256;
constexpr uint64_t kGroupBoxBytes = 32;

// The compute's 48 bytes of push constants (editor/shaders/sprite_bounds.comp).
struct SpriteBoundsPush {
    uint32_t layer_first[4];
    uint32_t layer_count[4];
    uint32_t rows_index, boxes_index, first_box, unused;
};
static_assert(sizeof(SpriteBoundsPush) == 48, "the sprite bounds push constants");

// The ribbon compute's 20 bytes of push constants (editor/shaders/ribbon_bounds.comp).
struct RibbonBoundsPush {
    uint32_t first_row, row_count, rows_index, boxes_index, first_box;
};
static_assert(sizeof(RibbonBoundsPush) == 20, "the ribbon bounds push constants");

// One group box as the compute writes it.
struct GroupBoxRow {
    float min_corner[4];
    float max_corner[4];
};
static_assert(sizeof(GroupBoxRow) == kGroupBoxBytes, "a group box is 32 bytes");

// Grows a storage buffer to `bytes`, renewing its storage index; every immediate submission has
// finished, so nothing reads the old index.
bool reserve_bounds_storage(vesk_device_t* device, vesk_buffer_t** buffer, uint32_t* index, uint64_t bytes) {
    if (*buffer && vesk_GetBufferSize(*buffer) >= bytes) return *index != kNoBoundsIndex;
    if (*index != kNoBoundsIndex) vesk_ReleaseStorageBufferIndex(device, *index);
    *index = kNoBoundsIndex;
    if (*buffer) vesk_FreeBufferNow(*buffer);
    vesk_buffer_info_t info;
    *buffer = vesk_CreateBuffer(device, bytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only));
    if (!*buffer) return false;
    *index = vesk_AcquireStorageBufferIndex(device, *buffer);
    return *index != kNoBoundsIndex;
}

// Loads a compute of the package; false (with a line saying so) when it cannot be made.
bool make_bounds_compute(vesk_device_t* device, const char* entry, GpuBoundsCompute* bounds) {
    bounds->shader = CreateOrLoadShader(device, nullptr, entry, vesk_shader_type_compute);
    if (vesk_IsValidHandle(bounds->shader)) bounds->compute = vesk_CreateCompute(device, bounds->shader);
    if (vesk_IsValidHandle(bounds->compute)) return true;
    printf("The bounding-box compute of the shader \"%s\" could not be made; the boxes are worked out on the CPU.\n", entry);
    return false;
}

void release_bounds_compute(vesk_device_t* device, GpuBoundsCompute* bounds) {
    if (device) {
        if (bounds->rows_index != kNoBoundsIndex) vesk_ReleaseStorageBufferIndex(device, bounds->rows_index);
        if (bounds->boxes_index != kNoBoundsIndex) vesk_ReleaseStorageBufferIndex(device, bounds->boxes_index);
    }
    if (bounds->rows) vesk_FreeBufferNow(bounds->rows);
    if (bounds->boxes) vesk_FreeBufferNow(bounds->boxes);
    if (vesk_IsValidHandle(bounds->compute)) vesk_FreeCompute(bounds->compute);
    if (vesk_IsValidHandle(bounds->shader)) vesk_FreeShader(bounds->shader);
}

// Sends the manager's rows (`row_bytes` of them) to the compute's rows buffer, makes room for its
// `boxes` group boxes, runs it once per frame that has groups (each push given the two storage
// indexes) and reads the boxes back into `read`. Each frame is an immediate submission waited for:
// the compute reaches its buffers through the bindless arrays, which count as read and written
// whole, so two dispatches may not share one.
template <typename Push>
bool box_frames(vesk_device_t* device, GpuBoundsCompute* bounds, const void* rows, uint64_t row_bytes, std::vector<Push>* pushes,
                const std::vector<uint32_t>& first_box, uint64_t boxes, std::vector<GroupBoxRow>* read) {
    if (boxes == 0) return true;
    if (!reserve_bounds_storage(device, &bounds->rows, &bounds->rows_index, row_bytes) || !CopyHostToBufferNow(device, rows, row_bytes, bounds->rows) ||
        !reserve_bounds_storage(device, &bounds->boxes, &bounds->boxes_index, boxes * kGroupBoxBytes)) {
        return false;
    }
    for (size_t f = 0; f < first_box.size(); f++) {
        const uint32_t groups = (f + 1 < first_box.size() ? first_box[f + 1] : (uint32_t)boxes) - first_box[f];
        if (groups == 0) continue;
        Push& push = (*pushes)[f];
        push.rows_index = bounds->rows_index;
        push.boxes_index = bounds->boxes_index;
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_compute);
        if (!queue) queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        vesk_imm_BindComputePipeline(queue, vesk_GetCompute(bounds->compute));
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        vesk_imm_DispatchCompute(queue, groups, 1, 1);
        if (!vesk_imm_EndCommandBuffer(queue)) return false;
    }
    return CopyBufferToHostNow(device, bounds->boxes, boxes * kGroupBoxBytes, read->data());
}

// Grows the box by frame f's group boxes.
void merge_group_boxes(const std::vector<GroupBoxRow>& read, const std::vector<uint32_t>& first_box, uint32_t boxes, size_t f, float low[3],
                       float high[3]) {
    const uint32_t end = f + 1 < first_box.size() ? first_box[f + 1] : boxes;
    for (uint32_t b = first_box[f]; b < end; b++) {
        for (int a = 0; a < 3; a++) {
            low[a] = read[b].min_corner[a] < low[a] ? read[b].min_corner[a] : low[a];
            high[a] = read[b].max_corner[a] > high[a] ? read[b].max_corner[a] : high[a];
        }
    }
}

} // namespace

uint32_t SpriteBoundsGroups(uint64_t sprites) { return sprites > 0 ? (uint32_t)((sprites >> 8) + 1) : 0u; }

bool PrepareGpuSpriteBounds(vesk_device_t* device, GpuSpriteBounds* bounds) {
    if (bounds->device == device && vesk_IsValidHandle(bounds->sprites.compute) && vesk_IsValidHandle(bounds->ribbons.compute)) return true;
    ReleaseGpuSpriteBounds(bounds);
    if (!device) return false;
    bounds->device = device;
    return make_bounds_compute(device, kSpriteBoundsShaderEntry, &bounds->sprites) &&
           make_bounds_compute(device, kRibbonBoundsShaderEntry, &bounds->ribbons);
}

void ReleaseGpuSpriteBounds(GpuSpriteBounds* bounds) {
    release_bounds_compute(bounds->device, &bounds->sprites);
    release_bounds_compute(bounds->device, &bounds->ribbons);
    *bounds = GpuSpriteBounds{};
}

bool CalculateRecordBoundingBoxesOnGpu(GpuSpriteBounds* bounds, vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t frames) {
    if (!bounds || !vesk_IsValidHandle(bounds->sprites.compute) || !vesk_IsValidHandle(bounds->ribbons.compute) || !manager ||
        !vyr_HasTag(manager, VYR_ANIMATION_MANAGER_TAG)) {
        return false;
    }
    const uint32_t index = manager->sprite_data.GetIndex(path_hash);
    if (index == VYR_NONE) return false;
    vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    const uint32_t count = frames < record.frames.size ? frames : record.frames.size;
    vesk_device_t* device = bounds->device;

    // Each frame's first box and the boxes in all, of sprites and of ribbons; rows past the
    // manager's are not read.
    const uint64_t row_count = manager->sprite_rows.size, ribbon_count = manager->ribbon_rows.size;
    std::vector<uint32_t> first_box(count, 0u), first_ribbon_box(count, 0u);
    std::vector<SpriteBoundsPush> pushes(count);
    std::vector<RibbonBoundsPush> ribbon_pushes(count);
    uint64_t boxes = 0, ribbon_boxes = 0;
    for (uint32_t f = 0; f < count; f++) {
        const vyr_frame_meta_s& frame = record.frames.data[f];
        SpriteBoundsPush& push = pushes[f];
        push = {};
        uint64_t sprites = 0;
        for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS && l < 4; l++) {
            const uint64_t first = frame.index_offset[l];
            const uint64_t rows = first < row_count ? (frame.sprite_count[l] < row_count - first ? frame.sprite_count[l] : row_count - first) : 0;
            push.layer_first[l] = (uint32_t)(rows ? first : 0);
            push.layer_count[l] = (uint32_t)rows;
            sprites += rows;
        }
        first_box[f] = (uint32_t)boxes;
        push.first_box = (uint32_t)boxes;
        boxes += SpriteBoundsGroups(sprites);

        RibbonBoundsPush& ribbon_push = ribbon_pushes[f];
        ribbon_push = {};
        if (f < record.ribbon_frames.size) {
            const uint64_t first = record.ribbon_frames.data[f].index_offset, ribbons = record.ribbon_frames.data[f].ribbon_count;
            const uint64_t rows = first < ribbon_count ? (ribbons < ribbon_count - first ? ribbons : ribbon_count - first) : 0;
            ribbon_push.first_row = (uint32_t)(rows ? first : 0);
            ribbon_push.row_count = (uint32_t)rows;
        }
        first_ribbon_box[f] = (uint32_t)ribbon_boxes;
        ribbon_push.first_box = (uint32_t)ribbon_boxes;
        ribbon_boxes += SpriteBoundsGroups(ribbon_push.row_count);
    }
    std::vector<GroupBoxRow> read(boxes), ribbon_read(ribbon_boxes);
    if (!box_frames(device, &bounds->sprites, manager->sprite_rows.data, row_count * sizeof(vyr_instance_s), &pushes, first_box, boxes, &read) ||
        !box_frames(device, &bounds->ribbons, manager->ribbon_rows.data, ribbon_count * sizeof(vyr_ribbon_data_s), &ribbon_pushes, first_ribbon_box,
                    ribbon_boxes, &ribbon_read)) {
        return false;
    }

    for (uint32_t f = 0; f < count; f++) {
        vyr_frame_meta_s* frame = &record.frames.data[f];
        float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        merge_group_boxes(read, first_box, (uint32_t)boxes, f, low, high);
        merge_group_boxes(ribbon_read, first_ribbon_box, (uint32_t)ribbon_boxes, f, low, high);
        // The paths the ribbons are drawn through, a few samples each, on the CPU.
        if (f < record.ribbon_frames.size) GrowByRibbonPaths(manager, record.ribbon_frames.data[f], low, high);
        // A sprite or ribbon widened the union only when a corner moved off the starting values.
        const bool any = low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2];
        for (int a = 0; a < 3; a++) {
            frame->min_corner[a] = any ? low[a] : 0.0f;
            frame->max_corner[a] = any ? high[a] : 0.0f;
        }
        FrameBoundingSphere(any, frame);
    }
    return true;
}

} // namespace vyr_editor
