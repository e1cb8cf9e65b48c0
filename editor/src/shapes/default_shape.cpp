// The built-in default shape, drawn once into an 8 x 8 RGBA PNG.
#include "shapes/default_shape.h"

#include <math.h>

#include <stb/stb_image_write.h>

#include "shape_files/shape_files.h"

namespace vyr_editor {

// White texels whose alpha falls from the centre to the edge of the frame.
static std::string draw_default_shape() {
    uint8_t rgba[kDefaultShapeSide * kDefaultShapeSide * 4];
    const float centre = (float)kDefaultShapeSide * 0.5f;
    for (uint32_t y = 0; y < kDefaultShapeSide; y++) {
        for (uint32_t x = 0; x < kDefaultShapeSide; x++) {
            // Distances are measured from texel centres and scaled so that the middle of each side
            // is at 1. Texel (3, 3) has dx = dy = -0.125, a falloff of about 0.823 and alpha 210;
            // the corner texels lie beyond 1 and get alpha 0.
            const float dx = ((float)x + 0.5f - centre) / centre, dy = ((float)y + 0.5f - centre) / centre;
            const float falloff = 1.0f - sqrtf(dx * dx + dy * dy);
            uint8_t* texel = &rgba[(y * kDefaultShapeSide + x) * 4];
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = (uint8_t)(falloff > 0.0f ? lroundf(falloff * 255.0f) : 0);
        }
    }
    vyr_vector_t<uint8_t> png = {};
    // The writer hands its output to AppendPngBytes, which gathers it in the vector. The bytes are
    // copied into the string before the vector is freed.
    stbi_write_png_to_func(AppendPngBytes, &png, (int)kDefaultShapeSide, (int)kDefaultShapeSide, 4, rgba, (int)kDefaultShapeSide * 4);
    std::string file(png.data ? (const char*)png.data : "", png.size);
    png.free();
    return file;
}

const std::string& DefaultShapeFile() {
    static const std::string file = draw_default_shape();
    return file;
}

uint64_t DefaultShapeKey() {
    // The key hashes the encoded file, not the texels, so changing either the drawing or the PNG
    // encoding gives the shape a new key.
    static const uint64_t key = [] {
        vyr_hasher_s hasher;
        const std::string& file = DefaultShapeFile();
        return vyr_Hash(&hasher, file.data(), file.size(), 0);
    }();
    return key;
}

// A null library still yields the key.
uint64_t AddDefaultShapeToLibrary(vyr_library_s* library) {
    const uint64_t key = DefaultShapeKey();
    if (!library) return key;
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    shape.name = vyr_str_t<256>(kDefaultShapeName);
    shape.image_hash = key;
    shape.width = shape.height = (float)kDefaultShapeSide;
    shape.frame_count = 1.0f;
    shape.format = vyr_image_format_rgba_png;
    library->particle_shapes.SetIndex(key, shape);
    // The map may have moved: every emitter is linked again, the ones without a shape to this one.
    vyr_UpdateLibraryShapeReferences(library, key);
    return key;
}

uint64_t AddDefaultShape(vyr_storage_map_t<ParticleShape>* shapes) {
    const uint64_t key = DefaultShapeKey();
    if (!shapes || shapes->GetIndex(key) != VYR_NONE) return key;
    const std::string& file = DefaultShapeFile();
    ParticleShape shape = {};
    shape.name = vyr_str_t<256>(kDefaultShapeName);
    shape.key = key;
    shape.frame_count = 1;
    shape.format = vyr_image_format_rgba_png;
    // The record gets its own copy of the file. If that copy fails, the stream is released and the
    // map is left as it was.
    if (!vyr_WriteBytesToStream(&shape.file_bytes, file.data(), file.size())) {
        shape.file_bytes.Free();
        return 0;
    }
    shapes->SetIndex(key, shape);
    return key;
}

} // namespace vyr_editor
