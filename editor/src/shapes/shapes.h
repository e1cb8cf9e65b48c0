// Particle shapes of the editor: the images a library's emitters draw, their GPU image stores, the
// pixel analysis of an imported image and the background encoder that converts shapes between
// formats. The records here are the parts the editor state holds; the shape subsystem fills them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

// The images of one library's shapes as the GPU holds them, with the CPU copies kept for uploads.
struct ShapeImageStore {
    vyr_vector_t<uint8_t> staging;     // pixel bytes waiting for upload
    vyr_vector_t<uint32_t> image_ids;  // renderer image of each shape, in shape order
};

// One particle shape known to the editor: its name, its frames and a copy of its file's bytes.
struct ParticleShape {
    vyr_str_t<256> name;
    uint64_t key;            // the shape's hash in the library
    uint32_t frame_count;
    uint32_t format;
    vyr_stream_s file_bytes; // the shape file as read, owned
};

// What an imported image's pixels turned out to be; each flag true until a pixel disproves it.
struct ShapePixelAnalysis {
    bool grey = true;
    bool opaque = true;
    bool white = true;
};

// A conversion of a shape to another format, asked for and not yet finished.
struct ShapeConversion {
    uint64_t shape_key;
    uint32_t target_format;
    uint32_t generation;
};

// The one background shape encoder: a thread fed through a queue.
struct ShapeEncoder {
    bool running = false;
};

// Stops the shape encoder's thread after its current job; nothing happens when it is not running.
void StopShapeEncoder();

// Shape conversions queued or running in the background encoder.
uint32_t ShapeEncodeCount();

// Returns every block a shape image store holds and leaves it empty.
void FreeShapeImageMemory(ShapeImageStore* store);

} // namespace vyr_editor
