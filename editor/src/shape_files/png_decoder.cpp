// The PNG decoder of shape images and of images imported as shapes. The file's chunks are checked
// once, then its image data is inflated row by row straight into the decoded image (no copy of the
// inflated data is held), and each row is unfiltered and turned into 8-bit pixels of the channels
// asked for, as stb_image gives them: 16-bit samples keep their high byte, grey below 8 bits is
// scaled to 8, a palette gives its colours, a tRNS chunk gives alpha, and fewer or more channels are
// made as stb_image makes them (its weights for grey from colour). It says why a file is refused,
// counts the rows it has decoded, and stops between rows when asked.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <zlib.h>

#include "shape_files/shape_files.h"

namespace vyr_editor {

namespace {

constexpr uint8_t kPngChunksSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint64_t kPngMostInflatedPerByte = 1032; // deflate inflates one byte to at most this many

uint32_t png_u32(const uint8_t* at) { return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3]; }

// What the file's chunks say, checked.
struct PngChunks {
    uint32_t width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
    uint32_t channels = 0;          // samples a pixel has in the file (a palette index is one)
    uint8_t palette[256][4] = {};   // RGBA; alpha 255 unless tRNS says otherwise
    uint32_t palette_count = 0;
    bool transparent_colour = false; // tRNS of a grey or colour image
    uint16_t key[3] = {};           // its colour, in the image's samples
    bool palette_alpha = false;     // tRNS of a palette image
    bool raw_deflate = false;       // an Apple "CgBI" file: its data is deflate without the zlib wrapper
    uint64_t data_bytes = 0;        // the IDAT chunks' bytes, together
    uint64_t first_data = 0;        // the offset of the first IDAT chunk
};

bool png_refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

std::string png_chunk_name(const uint8_t* type) {
    std::string name;
    for (int i = 0; i < 4; i++) name += (type[i] >= 0x20 && type[i] < 0x7F) ? (char)type[i] : '?';
    return name;
}

// Walks and checks the chunks; false, with the reason, when the file is no PNG the decoder takes.
bool read_png_chunks(const uint8_t* bytes, uint64_t size, PngChunks* png, std::string* reason) {
    if (!bytes || size < sizeof(kPngChunksSignature) || memcmp(bytes, kPngChunksSignature, sizeof(kPngChunksSignature)) != 0)
        return png_refuse(reason, "The file is not a PNG image: it does not begin with the PNG signature.");
    bool header = false, ended = false;
    for (uint64_t at = sizeof(kPngChunksSignature); at < size && !ended;) {
        if (size - at < 12) return png_refuse(reason, "The file ends inside a chunk's header: it is cut short.");
        const uint64_t length = png_u32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + 8;
        if (length > size - at - 12) {
            char text[160];
            snprintf(text, sizeof(text), "The file ends %llu bytes into its %s chunk of %llu bytes: it is cut short.",
                     (unsigned long long)(size - at - 8 < length ? size - at - 8 : length), png_chunk_name(type).c_str(), (unsigned long long)length);
            return png_refuse(reason, text);
        }
        const bool first = !header;
        if (memcmp(type, "CgBI", 4) == 0) {
            png->raw_deflate = true;
        } else if (memcmp(type, "IHDR", 4) == 0) {
            if (!first) return png_refuse(reason, "The file has a second header chunk (IHDR).");
            if (length != 13) return png_refuse(reason, "The file's header chunk (IHDR) is damaged.");
            png->width = png_u32(data);
            png->height = png_u32(data + 4);
            png->depth = data[8];
            png->colour = data[9];
            png->interlace = data[12];
            if (data[10] != 0 || data[11] != 0 || png->interlace > 1) return png_refuse(reason, "The file's header chunk (IHDR) names a method PNG does not have.");
            const uint32_t d = png->depth;
            const bool depth_1_to_16 = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
            const bool depth_8_or_16 = d == 8 || d == 16;
            switch (png->colour) {
            case 0: png->channels = depth_1_to_16 ? 1 : 0; break;
            case 3: png->channels = depth_1_to_16 && d != 16 ? 1 : 0; break;
            case 2: png->channels = depth_8_or_16 ? 3 : 0; break;
            case 4: png->channels = depth_8_or_16 ? 2 : 0; break;
            case 6: png->channels = depth_8_or_16 ? 4 : 0; break;
            default: png->channels = 0; break;
            }
            if (!png->channels) return png_refuse(reason, "The file's header chunk (IHDR) names a colour type and bit depth PNG does not have.");
            header = true;
        } else if (first) {
            return png_refuse(reason, "The file's first chunk is not its header (IHDR): the file is damaged.");
        } else if (memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 || length == 0 || length > 256 * 3) return png_refuse(reason, "The file's palette chunk (PLTE) is damaged.");
            png->palette_count = (uint32_t)length / 3;
            for (uint32_t i = 0; i < png->palette_count; i++) {
                memcpy(png->palette[i], data + i * 3, 3);
                png->palette[i][3] = 255;
            }
        } else if (memcmp(type, "tRNS", 4) == 0) {
            if (png->data_bytes) return png_refuse(reason, "The file's transparency chunk (tRNS) comes after its image data.");
            if (png->colour == 3) {
                if (!png->palette_count || length > png->palette_count) return png_refuse(reason, "The file's transparency chunk (tRNS) does not fit its palette.");
                for (uint32_t i = 0; i < length; i++) png->palette[i][3] = data[i];
                png->palette_alpha = true;
            } else {
                if (png->colour == 4 || png->colour == 6 || length != png->channels * 2)
                    return png_refuse(reason, "The file's transparency chunk (tRNS) does not fit its colour type.");
                for (uint32_t c = 0; c < png->channels; c++) png->key[c] = (uint16_t)(data[c * 2] << 8 | data[c * 2 + 1]);
                png->transparent_colour = true;
            }
        } else if (memcmp(type, "IDAT", 4) == 0) {
            if (!png->data_bytes) png->first_data = at;
            png->data_bytes += length;
        } else if (memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            return png_refuse(reason, "The file has a chunk (" + png_chunk_name(type) + ") a decoder must know, and this one does not.");
        }
        at += 12 + length;
    }
    if (!header) return png_refuse(reason, "The file has no header chunk (IHDR).");
    if (png->colour == 3 && !png->palette_count) return png_refuse(reason, "The file's colours are a palette, and it has no palette chunk (PLTE).");
    if (!png->data_bytes) return png_refuse(reason, "The file has no image data (IDAT).");
    return true;
}

// The Adam7 passes: where each starts and how far apart its pixels are.
constexpr uint32_t kAdam7X[7] = {0, 4, 0, 2, 0, 1, 0}, kAdam7Y[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint32_t kAdam7StepX[7] = {8, 8, 4, 4, 2, 2, 1}, kAdam7StepY[7] = {8, 8, 8, 4, 4, 2, 2};

uint32_t adam7_extent(uint32_t size, uint32_t start, uint32_t step) { return size > start ? (size - start + step - 1) / step : 0; }

uint8_t png_paeth(int a, int b, int c) {
    const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return (uint8_t)a;
    return (uint8_t)(pb <= pc ? b : c);
}

// Feeds the inflater the image data, chunk after chunk, and takes rows out of it.
struct PngRowSource {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t next_chunk; // the offset of the next chunk to look at for image data
    z_stream stream = {};
    bool ready = false;

    // Fills `row` with `length` inflated bytes; false, with the reason, when the data ends or is damaged.
    bool fill(uint8_t* row, uint64_t length, std::string* reason) {
        stream.next_out = row;
        stream.avail_out = (uInt)length;
        while (stream.avail_out) {
            if (!stream.avail_in && !next_data()) return png_refuse(reason, "The file's image data ends before its image does: it is cut short or damaged.");
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END && stream.avail_out) return png_refuse(reason, "The file's image data ends before its image does.");
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_STREAM_ERROR)
                return png_refuse(reason, std::string("The file's image data is damaged (zlib: ") + (stream.msg ? stream.msg : "data error") + ").");
            if (result == Z_MEM_ERROR) return png_refuse(reason, "There was not enough memory to inflate the file's image data.");
            if (result == Z_BUF_ERROR && !stream.avail_in && !next_data())
                return png_refuse(reason, "The file's image data ends before its image does: it is cut short or damaged.");
        }
        return true;
    }

    // Points the inflater at the next IDAT chunk's data; false when there is none.
    bool next_data() {
        while (next_chunk + 12 <= size) {
            const uint32_t length = png_u32(bytes + next_chunk);
            const uint8_t* type = bytes + next_chunk + 4;
            const uint64_t data = next_chunk + 8;
            next_chunk += 12 + (uint64_t)length;
            if (memcmp(type, "IEND", 4) == 0) return false;
            if (memcmp(type, "IDAT", 4) != 0 || length == 0) continue;
            stream.next_in = (Bytef*)(bytes + data);
            stream.avail_in = length;
            return true;
        }
        return false;
    }
};

// One row of samples (filters undone) into pixels of `out_channels` at every `step`th pixel of the
// image row `y` from `x0`.
void put_png_row(const PngChunks& png, const uint8_t* row, uint32_t count, uint8_t* image, uint32_t y, uint32_t x0, uint32_t step, uint32_t out_channels) {
    const uint32_t depth = png.depth, n = png.channels;
    // The common 8-bit rows to RGBA without a key colour, each in a loop of its own.
    if (depth == 8 && out_channels == 4 && !png.transparent_colour && step == 1) {
        uint8_t* out = image + ((uint64_t)y * png.width + x0) * 4;
        switch (png.colour) {
        case 0:
            for (uint32_t i = 0; i < count; i++, out += 4) out[0] = out[1] = out[2] = row[i], out[3] = 255;
            return;
        case 2:
            for (uint32_t i = 0; i < count; i++, out += 4, row += 3) out[0] = row[0], out[1] = row[1], out[2] = row[2], out[3] = 255;
            return;
        case 3:
            for (uint32_t i = 0; i < count; i++, out += 4) {
                static const uint8_t black[4] = {0, 0, 0, 255}; // an index past the palette
                memcpy(out, row[i] < png.palette_count ? png.palette[row[i]] : black, 4);
            }
            return;
        case 4:
            for (uint32_t i = 0; i < count; i++, out += 4, row += 2) out[0] = out[1] = out[2] = row[0], out[3] = row[1];
            return;
        case 6: memcpy(out, row, (size_t)count * 4); return;
        default: break;
        }
    }
    // The grey scale of each bit depth below 8, as stb_image scales it.
    const uint32_t scale = png.colour == 3 ? 1 : depth == 1 ? 0xFF : depth == 2 ? 0x55 : depth == 4 ? 0x11 : 1;
    const bool sixteen = depth == 16;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t sample[4] = {0, 0, 0, 0}; // 8 or 16 bits each, in the file's channels
        if (depth < 8) {
            const uint32_t bit = i * depth;
            sample[0] = ((row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1)) * scale;
        } else {
            for (uint32_t c = 0; c < n; c++) sample[c] = sixteen ? (uint32_t)(row[(i * n + c) * 2] << 8 | row[(i * n + c) * 2 + 1]) : row[i * n + c];
        }
        // The pixel in its own channels: a palette's colour, or the samples with the key colour's alpha.
        uint32_t value[4];
        uint32_t have = n;
        const uint32_t full = sixteen ? 0xFFFF : 0xFF;
        if (png.colour == 3) {
            static const uint8_t black[4] = {0, 0, 0, 255}; // an index past the palette
            const uint8_t* colour = sample[0] < png.palette_count ? png.palette[sample[0]] : black;
            have = png.palette_alpha ? 4 : 3;
            for (uint32_t c = 0; c < 4; c++) value[c] = colour[c];
        } else {
            for (uint32_t c = 0; c < 4; c++) value[c] = sample[c];
            if (png.transparent_colour) {
                bool same = true;
                for (uint32_t c = 0; c < n; c++) {
                    // stb_image compares 8-bit samples with the key's low byte, scaled as the samples are.
                    const uint32_t key = sixteen ? png.key[c] : (uint32_t)(png.key[c] & 0xFF) * scale;
                    same = same && value[c] == key;
                }
                value[n] = same ? 0 : full;
                have = n + 1;
            }
        }
        // To the channels asked for, then to 8 bits.
        uint32_t out[4];
        const uint32_t grey = (value[0] * 77 + value[1] * 150 + value[2] * 29) >> 8;
        switch (have * 10 + out_channels) {
        case 11: case 21: out[0] = value[0]; break;
        case 12: out[0] = value[0], out[1] = full; break;
        case 14: out[0] = out[1] = out[2] = value[0], out[3] = full; break;
        case 22: out[0] = value[0], out[1] = value[1]; break;
        case 24: out[0] = out[1] = out[2] = value[0], out[3] = value[1]; break;
        case 31: case 41: out[0] = grey; break;
        case 32: out[0] = grey, out[1] = full; break;
        case 34: out[0] = value[0], out[1] = value[1], out[2] = value[2], out[3] = full; break;
        case 42: out[0] = grey, out[1] = value[3]; break;
        default: for (uint32_t c = 0; c < 4; c++) out[c] = value[c]; break; // 4 to 4
        }
        uint8_t* pixel = image + ((uint64_t)y * png.width + x0 + (uint64_t)i * step) * out_channels;
        for (uint32_t c = 0; c < out_channels; c++) pixel[c] = (uint8_t)(sixteen ? out[c] >> 8 : out[c]);
    }
}

constexpr uint64_t kPngFirstImageBytes = 4ull << 20; // what a growing image is first given

// Whether the file's image data inflates to at least `needed` bytes: inflated into a small scratch
// buffer and only counted, so a damaged file costs no more memory than its own bytes.
bool inflates_to(const uint8_t* bytes, uint64_t size, const PngChunks& png, uint64_t needed, std::string* reason) {
    PngRowSource source = {bytes, size, png.first_data};
    if (inflateInit2(&source.stream, png.raw_deflate ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        return png_refuse(reason, "There is not enough memory to inflate the file's image data.");
    uint8_t scratch[16384];
    bool ok = true;
    for (uint64_t left = needed; ok && left;) {
        const uint64_t part = left < sizeof(scratch) ? left : sizeof(scratch);
        ok = source.fill(scratch, part, reason);
        left -= part;
    }
    inflateEnd(&source.stream);
    return ok;
}

} // namespace

bool ReadPngSize(const uint8_t* bytes, uint64_t size, uint32_t* width, uint32_t* height, std::string* reason) {
    PngChunks png;
    if (!read_png_chunks(bytes, size, &png, reason)) return false;
    *width = png.width;
    *height = png.height;
    return true;
}

uint8_t* DecodePng(const uint8_t* bytes, uint64_t size, uint32_t channels, uint32_t* width, uint32_t* height, uint32_t* file_channels,
                   ImageDecodeProgress* progress, std::string* reason) {
    PngChunks png;
    if (!read_png_chunks(bytes, size, &png, reason)) return nullptr;
    if (channels != 1 && channels != 2 && channels != 4) {
        png_refuse(reason, "The decoder was asked for a number of channels it does not make.");
        return nullptr;
    }
    if (png.width == 0 || png.height == 0) {
        png_refuse(reason, "The image has no pixels: its header gives it a side of 0.");
        return nullptr;
    }
    if (png.width > kShapeMaxSide || png.height > kShapeMaxSide) {
        char text[160];
        snprintf(text, sizeof(text), "The image is %u x %u pixels, and a shape image is at most %u pixels on a side.", png.width, png.height, kShapeMaxSide);
        png_refuse(reason, text);
        return nullptr;
    }
    // The rows the image data must inflate to, pass by pass; a file whose data is too short to hold
    // them is refused before the image is allocated from its header.
    const uint32_t bits = png.depth * png.channels;
    const uint32_t passes = png.interlace ? 7 : 1;
    uint64_t needed = 0, rows = 0;
    for (uint32_t p = 0; p < passes; p++) {
        const uint64_t w = png.interlace ? adam7_extent(png.width, kAdam7X[p], kAdam7StepX[p]) : png.width;
        const uint64_t h = png.interlace ? adam7_extent(png.height, kAdam7Y[p], kAdam7StepY[p]) : png.height;
        if (!w || !h) continue;
        needed += h * (1 + (w * bits + 7) / 8);
        rows += h;
    }
    if (needed > png.data_bytes * kPngMostInflatedPerByte) {
        png_refuse(reason, "The file's image data is too short to hold its image: it is damaged.");
        return nullptr;
    }
    // The image is asked for only as far as the file's data fills it: an image that is not
    // interlaced grows as its rows come; an interlaced one, whose first rows are spread over all of
    // it, is asked for whole once its data is known to inflate that far (a first pass that only counts).
    const uint64_t image_bytes = (uint64_t)png.width * png.height * channels;
    const uint64_t row_bytes_out = (uint64_t)png.width * channels;
    if (png.interlace && !inflates_to(bytes, size, png, needed, reason)) return nullptr;
    uint64_t image_capacity = png.interlace ? image_bytes : (image_bytes < kPngFirstImageBytes ? image_bytes : kPngFirstImageBytes);
    image_capacity = image_capacity < row_bytes_out ? row_bytes_out : image_capacity;
    uint8_t* image = (uint8_t*)malloc((size_t)image_capacity);
    uint8_t* lines = (uint8_t*)calloc(2, (size_t)((png.width * (uint64_t)bits + 7) / 8 + 1));
    PngRowSource source = {bytes, size, png.first_data};
    source.ready = image && lines && inflateInit2(&source.stream, png.raw_deflate ? -MAX_WBITS : MAX_WBITS) == Z_OK;
    bool ok = source.ready;
    if (!ok) png_refuse(reason, "There is not enough memory to decode the image.");
    if (progress) {
        progress->total.store(rows);
        progress->done.store(0);
    }
    const uint32_t filter_bytes = bits / 8 ? bits / 8 : 1;
    for (uint32_t p = 0; ok && p < passes; p++) {
        const uint32_t w = png.interlace ? adam7_extent(png.width, kAdam7X[p], kAdam7StepX[p]) : png.width;
        const uint32_t h = png.interlace ? adam7_extent(png.height, kAdam7Y[p], kAdam7StepY[p]) : png.height;
        if (!w || !h) continue;
        const uint64_t row_bytes = ((uint64_t)w * bits + 7) / 8;
        uint8_t* previous = lines;
        uint8_t* current = lines + row_bytes + 1;
        memset(previous, 0, (size_t)row_bytes + 1);
        for (uint32_t y = 0; ok && y < h; y++) {
            if (progress && progress->cancel.load(std::memory_order_relaxed)) {
                ok = png_refuse(reason, "The image's decoding was cancelled.");
                break;
            }
            if (!(ok = source.fill(current, row_bytes + 1, reason))) break;
            uint8_t* row = current + 1;
            const uint8_t* above = previous + 1;
            switch (current[0]) {
            case 0: break;
            case 1: for (uint64_t i = filter_bytes; i < row_bytes; i++) row[i] = (uint8_t)(row[i] + row[i - filter_bytes]); break;
            case 2: for (uint64_t i = 0; i < row_bytes; i++) row[i] = (uint8_t)(row[i] + above[i]); break;
            case 3:
                for (uint64_t i = 0; i < row_bytes; i++) row[i] = (uint8_t)(row[i] + ((i >= filter_bytes ? row[i - filter_bytes] : 0) + above[i]) / 2);
                break;
            case 4:
                for (uint64_t i = 0; i < row_bytes; i++)
                    row[i] = (uint8_t)(row[i] + png_paeth(i >= filter_bytes ? row[i - filter_bytes] : 0, above[i], i >= filter_bytes ? above[i - filter_bytes] : 0));
                break;
            default: ok = png_refuse(reason, "A row of the file's image data has a filter PNG does not have: the file is damaged."); break;
            }
            if (!ok) break;
            const uint32_t image_y = png.interlace ? kAdam7Y[p] + y * kAdam7StepY[p] : y;
            if ((uint64_t)(image_y + 1) * row_bytes_out > image_capacity) {
                // Twice as many rows, or all that are left.
                const uint64_t grown = image_capacity * 2 < image_bytes ? image_capacity * 2 : image_bytes;
                uint8_t* larger = (uint8_t*)realloc(image, (size_t)grown);
                if (!larger) {
                    ok = png_refuse(reason, "There is not enough memory to decode the image.");
                    break;
                }
                image = larger;
                image_capacity = grown;
            }
            put_png_row(png, row, w, image, image_y, png.interlace ? kAdam7X[p] : 0, png.interlace ? kAdam7StepX[p] : 1, channels);
            uint8_t* swap = previous;
            previous = current;
            current = swap;
            if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (source.ready) inflateEnd(&source.stream);
    free(lines);
    if (!ok) {
        free(image);
        return nullptr;
    }
    *width = png.width;
    *height = png.height;
    // As stb_image counts them: a palette's colours or the samples, with alpha when tRNS gives it.
    if (file_channels) *file_channels = png.colour == 3 ? (png.palette_alpha ? 4 : 3) : png.channels + (png.transparent_colour ? 1 : 0);
    return image;
}

} // namespace vyr_editor
