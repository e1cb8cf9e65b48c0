// The checked mode's preview side: the open library's rows as the preview took them to its render
// set, kept, and compared at each drain's end with those a fresh upload would take.
#include "preview/gpu_rows_check.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "document/edit_check.h"
#include "preview/preview.h"
#include "preview/preview_listener.h"

namespace vyr_editor {

namespace {

void take_properties(PreviewGpuRows* rows, vyr_library_s* library) {
    const uint8_t* data = (const uint8_t*)vyr_GetParticlePropertiesBuffer(library);
    const uint64_t bytes = vyr_GetParticlePropertiesBufferSizeInBytes(library);
    rows->properties.assign(data, data ? data + bytes : data);
}

void take_ramps(PreviewGpuRows* rows, vyr_library_s* library) {
    rows->ramps.clear();
    for (uint32_t i = 0; i < vyr_GetColorRampBitmapCount(library); i++) {
        const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, i);
        const uint8_t* pixels = bitmap ? (const uint8_t*)bitmap->pixels : nullptr;
        if (pixels) rows->ramps.insert(rows->ramps.end(), pixels, pixels + bitmap->size);
    }
    rows->ramp_rows = library->color_ramps.row_count;
}

void take_shapes(PreviewGpuRows* rows, vyr_library_s* library) {
    vyr_gpu_shapes_s* shapes = vyr_GetLibraryGPUShapes(library);
    const uint8_t* data = shapes ? (const uint8_t*)vyr_GetGPUShapesArray(shapes) : nullptr;
    const uint64_t bytes = data ? vyr_GetGPUShapesSizeInBytes(shapes) : 0;
    rows->shapes.assign(data, data + bytes);
}

const char* property_field(size_t offset) {
    switch (offset / 4) {
    case offsetof(vyr_gpu_particle_properties_s, image_handle_x) / 4: return "image handle x";
    case offsetof(vyr_gpu_particle_properties_s, image_handle_y) / 4: return "image handle y";
    case offsetof(vyr_gpu_particle_properties_s, color_ramp_location) / 4: return "ramp word";
    case offsetof(vyr_gpu_particle_properties_s, flags) / 4: return "billboard flags";
    case offsetof(vyr_gpu_particle_properties_s, image_index) / 4: return "image index";
    default: return "reserved word";
    }
}

const char* shape_field(size_t offset) {
    if (offset < offsetof(vyr_gpu_image_data_s, packed_uv)) return "UV rectangle";
    if (offset < offsetof(vyr_gpu_image_data_s, image_key)) return "packed UV";
    if (offset < offsetof(vyr_gpu_image_data_s, texture_index)) return "shape key";
    if (offset < offsetof(vyr_gpu_image_data_s, frame_count)) return "texture index";
    if (offset < offsetof(vyr_gpu_image_data_s, zero)) return "frame count";
    return "padding";
}

// The first byte at which two runs differ, or `VYR_NONE` (sizes compared apart).
size_t first_difference(const std::vector<uint8_t>& a, const uint8_t* b, size_t size) {
    const size_t n = a.size() < size ? a.size() : size;
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return i;
    return (size_t)VYR_NONE;
}

const char* show_name(uint32_t show) {
    static const char* const kShows[] = {"tier", "restart", "none", "select", "play import", "play snapshot", "clear"};
    return show < sizeof kShows / sizeof kShows[0] ? kShows[show] : "?";
}

// The frame's events in words: "tier (GPU 0x3), select (GPU 0x7)".
void describe_events(const EditEvent* events, uint32_t count, char* text, size_t capacity) {
    size_t at = 0;
    text[0] = 0;
    for (uint32_t i = 0; i < count && at + 40 < capacity; i++)
        at += (size_t)snprintf(text + at, capacity - at, "%s%s (GPU 0x%x)", i ? ", " : "", show_name(events[i].show), events[i].gpu);
    if (!count) snprintf(text, capacity, "no events");
}

} // namespace

void NoteGpuRowsTaken(Preview* preview, vyr_library_s* library, uint32_t gpu) {
    if (!EditCheckIsOn() || !library) return;
    PreviewGpuRows* rows = &preview->gpu_rows;
    if (rows->library != library) {
        // Another library: whatever is taken now starts its copy, the rest follows at the check.
        rows->library = library;
        rows->properties.clear();
        rows->ramps.clear();
        rows->shapes.clear();
        rows->ramp_rows = VYR_NONE;
    }
    // A property upload builds the ramps' image again when the ramps hold another number of rows.
    if ((gpu & EditGpu_Properties) && library->color_ramps.row_count != rows->ramp_rows) gpu |= EditGpu_ColorRamps;
    if (gpu & EditGpu_Properties) take_properties(rows, library);
    if (gpu & EditGpu_ColorRamps) take_ramps(rows, library);
    if (gpu & EditGpu_ShapeImages) take_shapes(rows, library);
}

// The emitters and ribbon emitters of a tree that can be drawn (hidden ones, kept for undo, left out).
static void gather_drawn(vyr_effect_descriptor_s* d, std::vector<vyr_effect_descriptor_s*>* emitters) {
    if (!d || vyr_IsDescriptorHidden(d)) return;
    if (vyr_IsEmitter(d)) emitters->push_back(d);
    for (vyr_effect_descriptor_s* child : d->children) gather_drawn(child, emitters);
}

bool CheckGpuRows(const PreviewListenerContext& context, const EditEvent* events, uint32_t count) {
    if (!EditCheckIsOn()) return true;
    vyr_library_s* library = context.edit.document->library;
    PreviewGpuRows* rows = &context.preview->gpu_rows;
    if (!library) return true;
    if (rows->library != library) {
        // Rows the preview was never seen taking (a library the tests built in place): taken whole now.
        NoteGpuRowsTaken(context.preview, library, EditGpu_Properties | EditGpu_ColorRamps | EditGpu_ShapeImages);
        return true;
    }
    CountEditCheck();
    char field[400] = {};
    std::vector<vyr_effect_descriptor_s*> emitters;
    for (vyr_effect_descriptor_s* root : library->effects) gather_drawn(root, &emitters);
    // The particle-property row of each emitter that can be drawn, with its ramp and image words.
    const uint8_t* properties = (const uint8_t*)vyr_GetParticlePropertiesBuffer(library);
    const size_t property_bytes = properties ? (size_t)vyr_GetParticlePropertiesBufferSizeInBytes(library) : 0;
    constexpr size_t kPropertyRow = sizeof(vyr_gpu_particle_properties_s);
    for (const vyr_effect_descriptor_s* e : emitters) {
        if (e->type != vyr_type_emitter || e->common.gpu_particle_properties == VYR_NONE) continue;
        const size_t at = (size_t)e->common.gpu_particle_properties * kPropertyRow;
        if (at + kPropertyRow > property_bytes) continue; // a row the library does not hold is no row of the GPU's either
        if (at + kPropertyRow > rows->properties.size()) {
            snprintf(field, sizeof field, "the particle-property row %u of %s is not on the GPU (it holds %zu rows)", e->common.gpu_particle_properties,
                     e->name.text, rows->properties.size() / kPropertyRow);
            break;
        }
        const uint8_t* held = rows->properties.data() + at;
        size_t byte = 0;
        while (byte < kPropertyRow && held[byte] == properties[at + byte]) byte++;
        if (byte == kPropertyRow) continue;
        snprintf(field, sizeof field, "the %s of particle-property row %u (%s) on the GPU differs from a fresh upload's", property_field(byte),
                 e->common.gpu_particle_properties, e->name.text);
        break;
    }
    // The ramp row each drawn emitter's colour list names.
    for (const vyr_effect_descriptor_s* e : emitters) {
        if (field[0]) break;
        const vyr_graph_list_s* list = vyr_GetLibraryGraphList(e->library, e->common.graph_list);
        if (!list || !list->graphs.size) continue;
        const uint32_t index = (list->color_ramp_location >> 16) & 0x7FFFu, row = list->color_ramp_location & 0xFFFFu;
        const vyr_bitmap_s* bitmap = index < vyr_GetColorRampBitmapCount(library) ? vyr_GetColorRampBitmap(library, index) : nullptr;
        if (!bitmap || !bitmap->pixels || row >= bitmap->height) continue; // the document's check names a row the ramps lack
        const size_t at = (size_t)index * (size_t)bitmap->size + (size_t)row * bitmap->stride;
        if (at + bitmap->stride > rows->ramps.size()) {
            snprintf(field, sizeof field, "ramp row %u of bitmap %u, which the colour list of %s names, is not on the GPU", row, index, e->name.text);
            break;
        }
        const uint8_t* fresh = (const uint8_t*)bitmap->pixels + (size_t)row * bitmap->stride;
        if (memcmp(rows->ramps.data() + at, fresh, bitmap->stride) != 0)
            snprintf(field, sizeof field, "ramp row %u of bitmap %u, which the colour list of %s names, differs on the GPU from a fresh upload's", row,
                     index, e->name.text);
    }
    // The shape rows and their image indices.
    vyr_gpu_shapes_s* shapes = vyr_GetLibraryGPUShapes(library);
    const uint8_t* shape_rows = shapes ? (const uint8_t*)vyr_GetGPUShapesArray(shapes) : nullptr;
    const size_t shape_bytes = shape_rows ? (size_t)vyr_GetGPUShapesSizeInBytes(shapes) : 0;
    if (!field[0]) {
        const size_t at = first_difference(rows->shapes, shape_rows, shape_bytes);
        if (at != (size_t)VYR_NONE)
            snprintf(field, sizeof field, "the %s of shape row %zu on the GPU differs from a fresh upload's", shape_field(at % sizeof(vyr_gpu_image_data_s)),
                     at / sizeof(vyr_gpu_image_data_s));
        else if (rows->shapes.size() != shape_bytes)
            snprintf(field, sizeof field, "the GPU holds %zu shape rows, a fresh upload takes %zu", rows->shapes.size() / sizeof(vyr_gpu_image_data_s),
                     shape_bytes / sizeof(vyr_gpu_image_data_s));
    }
    if (!field[0]) return true;
    char frame[512];
    describe_events(events, count, frame, sizeof frame);
    char message[1024];
    snprintf(message, sizeof message, "edit door checked mode: at the frame's drain (after %s), %s", frame, field);
    ReportEditCheckFailure(message);
    // Taken whole, so one missed upload is reported once.
    NoteGpuRowsTaken(context.preview, library, EditGpu_Properties | EditGpu_ColorRamps | EditGpu_ShapeImages);
    return false;
}

} // namespace vyr_editor
