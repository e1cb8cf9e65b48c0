// GPU shapes lists: the table of 48-byte shape-frame rows the renderer uploads, one row per
// animation frame of every shape image (built by vyr__build_gpu_shape_data, stage_services.cpp).

#include <string.h>

#include "vyrelight.h"

vyr_gpu_shapes_s* vyr_CreateGPUShapesList() {
    vyr_gpu_shapes_s* list = (vyr_gpu_shapes_s*)vyrAllocate(sizeof(vyr_gpu_shapes_s));
    if (!list) return nullptr;
    memset((void*)list, 0, sizeof(*list));
    list->tag = VYR_GPU_SHAPES_TAG;
    list->rows.alignment = 16;
    return list;
}

void vyr_FreeGPUShapesList(vyr_gpu_shapes_s* list) {
    if (!list) return;
    list->rows.free();
    list->tag = 0;
    vyr__context_free(list);
}

void vyr_ClearGPUShapesList(vyr_gpu_shapes_s* list) {
    if (list && list->rows.data) list->rows.size = 0;
}

uint32_t vyr_GetGPUShapesCount(vyr_gpu_shapes_s* list) {
    return list ? list->rows.size : 0u;
}

uint32_t vyr_GetGPUShapesSizeInBytes(vyr_gpu_shapes_s* list) {
    return list ? list->rows.size * (uint32_t)sizeof(vyr_gpu_image_data_s) : 0u;
}

void vyr_AddGPUShape(vyr_gpu_shapes_s* list, vyr_gpu_image_data_s row) {
    if (!list) return;
    if (list->rows.alignment < 16) list->rows.alignment = 16;
    list->rows.push_back(row);
}

// An index at or past the count gives null rather than a row beyond the list.
vyr_gpu_image_data_s* vyr_GetGPUShape(vyr_gpu_shapes_s* list, uint32_t index) {
    if (!list || index >= list->rows.size) return nullptr;
    return &list->rows.data[index];
}
