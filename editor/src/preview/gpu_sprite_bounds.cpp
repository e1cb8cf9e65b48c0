// The recorded frames' bounding boxes worked out on the GPU: the manager's sprite rows are copied
// into a storage buffer once, every frame with sprites is one dispatch of the "sprite_bounds" compute
// (a box per group of 256 sprites) in an immediate submission of its own, and the group boxes are read
// back and merged on the CPU with the frame's ribbons, as the CPU road does (sprite_bounds.cpp).
#include <float.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "preview/gpu_particles.h"
#include "preview/render_shaders.h"
#include "preview/sprite_export.h"

namespace vyr_editor {

const char* const kSpriteBoundsShaderEntry = "sprite_bounds.spv";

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

} // namespace

uint32_t SpriteBoundsGroups(uint64_t sprites) { return sprites > 0 ? (uint32_t)((sprites >> 8) + 1) : 0u; }

bool PrepareGpuSpriteBounds(vesk_device_t* device, GpuSpriteBounds* bounds) {
    if (bounds->device == device && vesk_IsValidHandle(bounds->compute)) return true;
    ReleaseGpuSpriteBounds(bounds);
    if (!device) return false;
    bounds->device = device;
    bounds->shader = CreateOrLoadShader(device, nullptr, kSpriteBoundsShaderEntry, vesk_shader_type_compute);
    if (vesk_IsValidHandle(bounds->shader)) bounds->compute = vesk_CreateCompute(device, bounds->shader);
    if (!vesk_IsValidHandle(bounds->compute)) {
        printf("The bounding-box compute of the shader \"%s\" could not be made; the boxes are worked out on the CPU.\n",
               kSpriteBoundsShaderEntry);
        return false;
    }
    return true;
}

void ReleaseGpuSpriteBounds(GpuSpriteBounds* bounds) {
    vesk_device_t* device = bounds->device;
    if (device) {
        if (bounds->rows_index != kNoBoundsIndex) vesk_ReleaseStorageBufferIndex(device, bounds->rows_index);
        if (bounds->boxes_index != kNoBoundsIndex) vesk_ReleaseStorageBufferIndex(device, bounds->boxes_index);
    }
    if (bounds->rows) vesk_FreeBufferNow(bounds->rows);
    if (bounds->boxes) vesk_FreeBufferNow(bounds->boxes);
    if (vesk_IsValidHandle(bounds->compute)) vesk_FreeCompute(bounds->compute);
    if (vesk_IsValidHandle(bounds->shader)) vesk_FreeShader(bounds->shader);
    *bounds = GpuSpriteBounds{};
}

bool CalculateRecordBoundingBoxesOnGpu(GpuSpriteBounds* bounds, vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t frames) {
    if (!bounds || !vesk_IsValidHandle(bounds->compute) || !manager || !vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return false;
    const uint32_t index = manager->sprite_data.GetIndex(path_hash);
    if (index == VYR_NONE) return false;
    vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    const uint32_t count = frames < record.frames.size ? frames : record.frames.size;
    vesk_device_t* device = bounds->device;

    // Each frame's first box and the boxes in all; rows past the manager's are not read.
    const uint64_t row_count = manager->sprite_rows.size;
    std::vector<uint32_t> first_box(count, 0u);
    std::vector<SpriteBoundsPush> pushes(count);
    uint64_t boxes = 0;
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
    }
    std::vector<GroupBoxRow> read(boxes);
    if (boxes > 0) {
        if (!reserve_bounds_storage(device, &bounds->rows, &bounds->rows_index, row_count * sizeof(vyr_instance_s)) ||
            !CopyHostToBufferNow(device, manager->sprite_rows.data, row_count * sizeof(vyr_instance_s), bounds->rows) ||
            !reserve_bounds_storage(device, &bounds->boxes, &bounds->boxes_index, boxes * kGroupBoxBytes)) {
            return false;
        }
        // One submission per frame, waited for: the compute reaches its buffers through the bindless
        // arrays, which count as read and written whole, so two dispatches may not share one.
        for (uint32_t f = 0; f < count; f++) {
            SpriteBoundsPush& push = pushes[f];
            const uint32_t groups = (f + 1 < count ? first_box[f + 1] : (uint32_t)boxes) - first_box[f];
            if (groups == 0) continue;
            push.rows_index = bounds->rows_index;
            push.boxes_index = bounds->boxes_index;
            vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_compute);
            if (!queue) queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
            vesk_imm_BindComputePipeline(queue, vesk_GetCompute(bounds->compute));
            vesk_imm_SendPushConstants(queue, &push, sizeof(push));
            vesk_imm_DispatchCompute(queue, groups, 1, 1);
            if (!vesk_imm_EndCommandBuffer(queue)) return false;
        }
        if (!CopyBufferToHostNow(device, bounds->boxes, boxes * kGroupBoxBytes, read.data())) return false;
    }

    for (uint32_t f = 0; f < count; f++) {
        vyr_frame_meta_s* frame = &record.frames.data[f];
        float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        const uint32_t end = f + 1 < count ? first_box[f + 1] : (uint32_t)boxes;
        for (uint32_t b = first_box[f]; b < end; b++) {
            for (int a = 0; a < 3; a++) {
                low[a] = read[b].min_corner[a] < low[a] ? read[b].min_corner[a] : low[a];
                high[a] = read[b].max_corner[a] > high[a] ? read[b].max_corner[a] : high[a];
            }
        }
        // A sprite widened the union only when a corner moved off the starting values.
        const bool any = low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2];
        for (int a = 0; a < 3; a++) {
            frame->min_corner[a] = any ? low[a] : 0.0f;
            frame->max_corner[a] = any ? high[a] : 0.0f;
        }
        FinishFrameBounds(manager, record, f, any, frame);
    }
    return true;
}

} // namespace vyr_editor
