// Reading an image file for the Import Shape dialog on the shape encoder's thread (see
// shape_image_reads.h).
#include "shapes/shape_image_reads.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_encoder.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

namespace {

// The file's bytes; false with the reason when it is missing, no regular file, empty or unreadable.
bool read_image_file(const std::string& path, vyr_stream_s* bytes, std::string* reason) {
    // Each check has its own message: stat fails for a path that cannot be looked up and leaves
    // the cause in errno, S_ISREG turns away directories and pipes, and a size of 0 is refused
    // before any read.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *reason = std::string("The file cannot be opened: ") + strerror(errno) + ".";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "It is not a regular file.";
        return false;
    }
    if (info.st_size == 0) {
        *reason = "The file is empty.";
        return false;
    }
    // Cleared first so that the message below reports only an error set during the read; while
    // errno stays 0 the text ends after "could not be read".
    errno = 0;
    vyr_ReadEntireFile(path.c_str(), bytes, false); // a regular file only, never a pipe put there since
    if (!bytes->data || bytes->size == 0) {
        *reason = std::string("The file could not be read") + (errno ? std::string(": ") + strerror(errno) : std::string()) + ".";
        return false;
    }
    return true;
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is built in a fixed buffer, so vsnprintf cuts whatever passes 1023 characters.
std::string formatted(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

double gigabytes(uint64_t bytes) { return (double)bytes / (double)(1ull << 30); }

// Either flag stops the read: the worker's `cancel`, which may be null, or the job's own
// progress.cancel. The loads are relaxed because the flags carry no other data with them.
bool stopped(const ShapeEncodeJob* job, const std::atomic<bool>* cancel) {
    return (cancel && cancel->load(std::memory_order_relaxed)) || job->progress.cancel.load(std::memory_order_relaxed);
}

} // namespace

// The product runs from left to right, so the cast on width keeps all of it in 64 bits: 4096 x
// 4096 gives 4096 * 4096 * 4 * 6 = 402653184 bytes, or 384 MiB.
uint64_t ImportMemoryEstimate(uint32_t width, uint32_t height) { return (uint64_t)width * height * 4 * kImportCopies; }

// Dividing before multiplying cannot overflow, and it rounds down: 10 bytes available give 10 / 4
// * 3 = 6.
uint64_t ImportMemoryBudget(uint64_t available) { return available ? available / 4 * 3 : UINT64_MAX; }

bool MakeImportThumbnail(const vesk_bitmap_t& image, vesk_bitmap_t* thumbnail) {
    *thumbnail = {};
    if (!image.data || !image.width || !image.height) return false;
    const uint32_t longest = image.width > image.height ? image.width : image.height;
    if (longest <= kImportThumbnailSide) return CopyShapePixels(&image, thumbnail);
    // The longest side becomes exactly 512 and the other keeps its proportion, rounded down: 2000
    // x 1000 gives 512 x 256. The product is taken in 64 bits before the division.
    const uint32_t width = (uint32_t)((uint64_t)image.width * kImportThumbnailSide / longest);
    const uint32_t height = (uint32_t)((uint64_t)image.height * kImportThumbnailSide / longest);
    // The copy carries the format and channel fields over; its sides, stride, size and data are
    // then replaced, so the source keeps its own pixels.
    vesk_bitmap_t small = image;
    // The short side of a very thin image rounds to 0 (4000 x 3 gives 3 * 512 / 4000 = 0), so each
    // side is raised to at least 1.
    small.width = width ? width : 1;
    small.height = height ? height : 1;
    small.stride = small.width * 4;
    small.size = (uint64_t)small.width * small.height * 4;
    small.data = (uint8_t*)malloc((size_t)small.size);
    if (!small.data) return false;
    // Each pixel the average of the ones it covers, colour weighted by alpha (channel 3).
    stbir_resize_uint8_generic(image.data, (int)image.width, (int)image.height, (int)image.stride, small.data, (int)small.width, (int)small.height,
                               (int)small.stride, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
    *thumbnail = small;
    return true;
}

std::string ImageNotReadText(const std::string& path, const std::string& reason) { return std::string(kImageNotRead) + path + "\n" + reason; }

void ReadImageForImport(ShapeEncodeJob* job, const std::atomic<bool>* cancel) {
    vyr_stream_s bytes = {};
    std::string reason;
    if (!read_image_file(job->path, &bytes, &reason)) {
        job->error = ImageNotReadText(job->path, reason);
        return;
    }
    const uint8_t* file = (const uint8_t*)bytes.data;
    // The size from the header, before anything is decoded.
    const bool png = IsPngFile(file, bytes.size);
    uint32_t width = 0, height = 0;
    int w = 0, h = 0, channels = 0;
    bool sized = false;
    if (png) {
        sized = ReadPngSize(file, bytes.size, &width, &height, &reason);
    } else if (bytes.size <= (uint64_t)INT32_MAX && stbi_info_from_memory(file, (int)bytes.size, &w, &h, &channels) && w > 0 && h > 0) {
        width = (uint32_t)w, height = (uint32_t)h;
        sized = true;
    } else {
        const char* why = stbi_failure_reason();
        reason = std::string("It is not an image stb_image reads") + (why ? std::string(" (stb_image: ") + why + ")" : std::string()) + ".";
    }
    if (!sized) {
        bytes.Free();
        job->error = ImageNotReadText(job->path, reason);
        return;
    }
    // Stored before the limits are checked, so the size is published for an image that is then
    // refused too.
    job->image_width.store(width);
    job->image_height.store(height);
    if (width > kShapeMaxSide || height > kShapeMaxSide) {
        bytes.Free();
        job->error = formatted(kImageTooLarge, width, height, kShapeMaxSide, job->path.c_str());
        return;
    }
    const uint64_t needed = ImportMemoryEstimate(width, height);
    if (needed > job->memory_budget) {
        bytes.Free();
        job->error = formatted(kImageNeedsMoreMemory, width, height, gigabytes(needed), gigabytes(job->memory_budget), gigabytes(job->memory_available),
                               job->path.c_str());
        return;
    }
    // The pixels: a PNG row by row (counted, stopped between rows when asked), another kind whole.
    uint8_t* pixels = nullptr;
    if (png) {
        // DecodePng is given only the job's progress, so a `cancel` that is already set is carried
        // over to progress.cancel first.
        if (cancel && cancel->load()) job->progress.cancel.store(true);
        pixels = DecodePng(file, bytes.size, 4, &width, &height, nullptr, &job->progress, &reason);
    } else {
        // The last argument asks for four channels whatever the file holds, which the stride and
        // size set below rely on; `channels` receives the file's own count.
        pixels = stbi_load_from_memory(file, (int)bytes.size, &w, &h, &channels, 4);
        if (!pixels) {
            const char* why = stbi_failure_reason();
            reason = std::string("The image could not be decoded") + (why ? std::string(" (stb_image: ") + why + ")" : std::string()) + ".";
        }
    }
    // The decoded pixels are a separate buffer, so the file's bytes can go before the analysis and
    // the thumbnail need memory.
    bytes.Free();
    // A stop may arrive after the decode has succeeded, so the pixels are freed here in either
    // case; a stopped job keeps its error empty.
    if (!pixels || stopped(job, cancel)) {
        free(pixels);
        if (!stopped(job, cancel)) job->error = ImageNotReadText(job->path, reason);
        return;
    }
    // From here the job owns the pixels, and the returns below must not free them.
    vesk_bitmap_t& image = job->result;
    image = {};
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.bytes_per_pixel = 4;
    image.stride = width * 4;
    image.size = (uint64_t)width * height * 4;
    image.format = vesk_format_r8g8b8a8_unorm;
    image.data = pixels;
    job->analysis = AnalyseShapePixels(&image);
    // The stop is tested first, so a cancelled job does not spend time on a thumbnail.
    if (stopped(job, cancel) || !MakeImportThumbnail(image, &job->thumbnail)) {
        if (!stopped(job, cancel)) job->error = ImageNotReadText(job->path, "There is not enough memory for its picture.");
        return; // the result's pixels go with the job
    }
    job->done = true;
}

} // namespace vyr_editor
