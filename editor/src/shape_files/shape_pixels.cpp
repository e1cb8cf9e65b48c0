// Shape files to RGBA pixels and back to their channels: decoding any shape file to an RGBA sheet,
// deep copies of sheets, frame rectangles in a format's channels, file names with their format's
// extension, and the safe save of a shape file.
#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>
#include <zlib.h>

#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"

namespace vyr_editor {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate inflates one byte to at most 1032.
constexpr uint64_t kMostInflatedBytesPerByte = 1032;

const char* const kImageExtensions[] = {".png", ".ktx2", ".ktx", ".jpg", ".jpeg", ".bmp", ".tga"};

// Makes `bitmap` an RGBA bitmap of its decoded pixels (from malloc).
void SetRgbaBitmap(vesk_bitmap_t* bitmap, uint8_t* pixels, uint32_t width, uint32_t height) {
    memset(bitmap, 0, sizeof(*bitmap));
    bitmap->width = width;
    bitmap->height = height;
    bitmap->channels = 4;
    bitmap->bytes_per_pixel = 4;
    bitmap->stride = width * 4;
    bitmap->size = (uint64_t)width * height * 4;
    bitmap->format = vesk_format_r8g8b8a8_unorm;
    bitmap->data = pixels;
}

// Columns of the grid a decoded KTX2 file's layers are laid out in: 1 for one layer, otherwise the
// smallest count from 2 up whose square holds every layer.
uint32_t LayerGridColumns(uint32_t layers) {
    if (layers <= 1) return 1;
    uint32_t columns = 2;
    while (columns * columns < layers) ++columns;
    return columns;
}

bool DecodeKtx2Pixels(const uint8_t* bytes, uint64_t size, uint32_t format, vesk_bitmap_t* bitmap) {
    const BlockFormatInfo* row = ShapeBlockFormatRow(format);
    ShapeKtx2Info* levels = LoadShapeKtx2Levels(bytes, size);
    if (!levels) return false;
    bool ok = levels->vulkan_format == row->vulkan_format;
    const uint32_t layers = levels->layers, width = levels->width, height = levels->height;
    const uint32_t columns = LayerGridColumns(layers);
    const uint32_t rows = (layers + columns - 1) / columns;
    const uint64_t sheet_width = (uint64_t)columns * width, sheet_height = (uint64_t)rows * height;
    const uint64_t plane_bytes = (uint64_t)width * height * row->channels;
    ok = ok && sheet_width * sheet_height * 4 <= kShapeMaxDecodedBytes;
    uint8_t* sheet = ok ? (uint8_t*)calloc(sheet_width * sheet_height, 4) : nullptr;
    uint8_t* plane = ok ? (uint8_t*)malloc(plane_bytes) : nullptr;
    uint8_t* line = ok ? (uint8_t*)malloc((uint64_t)width * 4) : nullptr;
    ok = ok && sheet && plane && line;
    const uint64_t layer_bytes = levels->uncompressed_sizes[0] / layers;
    for (uint32_t layer = 0; layer < layers && ok; ++layer) {
        DecodeBlockPlane(*row, levels->decoded_data[0] + layer * layer_bytes, width, height, plane);
        const uint64_t x = (uint64_t)(layer % columns) * width, y = (uint64_t)(layer / columns) * height;
        for (uint32_t j = 0; j < height; ++j) {
            ExpandShapeTexels(format, plane + (uint64_t)j * width * row->channels, width, line);
            memcpy(sheet + ((y + j) * sheet_width + x) * 4, line, (uint64_t)width * 4);
        }
    }
    free(line);
    free(plane);
    free(levels);
    if (!ok) {
        free(sheet);
        return false;
    }
    SetRgbaBitmap(bitmap, sheet, (uint32_t)sheet_width, (uint32_t)sheet_height);
    return true;
}

bool DecodeRawPixels(const uint8_t* bytes, uint64_t size, uint32_t width, uint32_t height, vesk_bitmap_t* bitmap) {
    if (width == 0 || height == 0) return false;
    const uint64_t total = (uint64_t)width * height * 4;
    if (total > kShapeMaxDecodedBytes) return false;
    uint8_t* pixels = (uint8_t*)calloc(total, 1);
    if (!pixels) return false;
    memcpy(pixels, bytes, size < total ? size : total);
    SetRgbaBitmap(bitmap, pixels, width, height);
    return true;
}

uint32_t BigEndian32(const uint8_t* at) { return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3]; }

// Whether every chunk of a PNG file lies inside the file. The decoder would otherwise take a chunk's
// stated length at its word and allocate it before finding the file too short.
bool PngChunksFitFile(const uint8_t* bytes, uint64_t size) {
    uint64_t at = sizeof(kPngSignature);
    while (at + 12 <= size) {
        const uint64_t length = BigEndian32(bytes + at);
        if (length > size - at - 12) return false;
        if (memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return at == size;
}

// What a PNG file's header says and how many bytes of image data its chunks hold.
struct PngLayout {
    uint32_t width = 0, height = 0, bit_depth = 0, colour_type = 0, interlace = 0;
    uint64_t data_bytes = 0;  // the IDAT chunks' bytes, together
    bool raw_deflate = false; // an Apple "CgBI" file: its data is deflate without the zlib wrapper
};

// Calls `visit` with each chunk's type and data (the file's chunks must fit it: PngChunksFitFile),
// until the end chunk or until it returns false.
template <typename Visit>
void VisitPngChunks(const uint8_t* bytes, uint64_t size, Visit visit) {
    for (uint64_t at = sizeof(kPngSignature); at + 12 <= size;) {
        const uint32_t length = BigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (length > size - at - 12 || !visit(type, bytes + at + 8, length) || memcmp(type, "IEND", 4) == 0) return;
        at += 12 + (uint64_t)length;
    }
}

// The layout of a PNG file whose chunks fit it; false when its header is not a PNG header.
bool ReadPngLayout(const uint8_t* bytes, uint64_t size, PngLayout* png) {
    bool header = false, first = true;
    VisitPngChunks(bytes, size, [&](const uint8_t* type, const uint8_t* data, uint32_t length) {
        if (memcmp(type, "CgBI", 4) == 0) png->raw_deflate = true;
        else if (first || memcmp(type, "IHDR", 4) == 0) {
            header = first && memcmp(type, "IHDR", 4) == 0 && length == 13;
            if (!header) return false;
            png->width = BigEndian32(data);
            png->height = BigEndian32(data + 4);
            png->bit_depth = data[8];
            png->colour_type = data[9];
            png->interlace = data[12];
            first = false;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            png->data_bytes += length;
        }
        return true;
    });
    return header;
}

// The bits of one pixel of a PNG file's image data; 0 for a colour type and depth PNG does not have.
uint32_t PngBitsPerPixel(const PngLayout& png) {
    const uint32_t depth = png.bit_depth;
    const bool depth_1_to_16 = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    switch (png.colour_type) {
    case 0: return depth_1_to_16 ? depth : 0;                     // grey
    case 3: return depth_1_to_16 && depth != 16 ? depth : 0;      // palette
    case 2: return depth == 8 || depth == 16 ? 3 * depth : 0;     // RGB
    case 4: return depth == 8 || depth == 16 ? 2 * depth : 0;     // grey and alpha
    case 6: return depth == 8 || depth == 16 ? 4 * depth : 0;     // RGBA
    default: return 0;
    }
}

// Bytes of filtered rows an image of width x height holds: a filter byte and the packed pixels per row.
uint64_t PngRowBytes(uint64_t width, uint64_t height, uint32_t bits) {
    return width && height ? height * (1 + (width * bits + 7) / 8) : 0;
}

// The bytes the file's image data must inflate to: its rows, or the rows of its seven interlace passes.
uint64_t PngImageDataBytes(const PngLayout& png, uint32_t bits) {
    if (!png.interlace) return PngRowBytes(png.width, png.height, bits);
    static const uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; pass++) {
        const uint64_t columns = png.width > kStartX[pass] ? (png.width - kStartX[pass] + kStepX[pass] - 1) / kStepX[pass] : 0;
        const uint64_t rows = png.height > kStartY[pass] ? (png.height - kStartY[pass] + kStepY[pass] - 1) / kStepY[pass] : 0;
        total += PngRowBytes(columns, rows, bits);
    }
    return total;
}

// Whether the file's image data inflates to at least `needed` bytes. It is inflated into a small
// scratch buffer and only counted, so a damaged file costs no more memory than its own bytes.
bool PngDataInflatesTo(const uint8_t* bytes, uint64_t size, bool raw_deflate, uint64_t needed) {
    z_stream stream = {};
    if (inflateInit2(&stream, raw_deflate ? -MAX_WBITS : MAX_WBITS) != Z_OK) return false;
    uint8_t scratch[16384];
    uint64_t produced = 0;
    bool more = true; // the stream neither ended nor failed
    VisitPngChunks(bytes, size, [&](const uint8_t* type, const uint8_t* data, uint32_t length) {
        if (memcmp(type, "IDAT", 4) != 0) return true;
        stream.next_in = (Bytef*)data;
        stream.avail_in = length;
        while (more && stream.avail_in && produced < needed) {
            stream.next_out = scratch;
            stream.avail_out = sizeof(scratch);
            const int result = inflate(&stream, Z_NO_FLUSH);
            produced += sizeof(scratch) - stream.avail_out;
            more = result == Z_OK;
        }
        return more && produced < needed;
    });
    inflateEnd(&stream);
    return produced >= needed; // a check after the rows (the stream's own sum) is not looked at, as the decoder does not
}

// Whether a PNG file's image data really holds its whole image: the decoder asks for the image's
// size before it knows, so a damaged file that claims a large image is refused here instead.
bool PngDataFillsImage(const uint8_t* bytes, uint64_t size) {
    PngLayout png;
    if (!ReadPngLayout(bytes, size, &png)) return false;
    const uint32_t bits = PngBitsPerPixel(png);
    const uint64_t needed = PngImageDataBytes(png, bits);
    if (!bits || !needed || needed > png.data_bytes * kMostInflatedBytesPerByte) return false;
    return PngDataInflatesTo(bytes, size, png.raw_deflate, needed);
}

bool DecodeImagePixels(const uint8_t* bytes, uint64_t size, uint32_t format, vesk_bitmap_t* bitmap) {
    // The plain shape formats are PNG files.
    uint32_t width = 0, height = 0, file_channels = 0;
    uint8_t* pixels = DecodeShapePng(bytes, size, 4, &width, &height, &file_channels);
    if (!pixels) return false;
    if (format == vyr_image_format_alpha_png && file_channels == 1) {
        // A grey file read as an alpha shape: white texels whose coverage is the grey value.
        for (uint64_t i = 0; i < (uint64_t)width * height; ++i) {
            uint8_t* texel = pixels + 4 * i;
            texel[3] = texel[0];
            texel[0] = texel[1] = texel[2] = 255;
        }
    }
    SetRgbaBitmap(bitmap, pixels, width, height);
    return true;
}

} // namespace

bool DecodeShapePixels(const uint8_t* bytes, int64_t size, uint32_t format, uint32_t width, uint32_t height,
                       vesk_bitmap_t* bitmap) {
    if (!bitmap) return false;
    memset(bitmap, 0, sizeof(*bitmap));
    if (size <= 0 || format >= kShapeFormatCount || !bytes) return false;
    if (format == vyr_image_format_unknown) format = vyr_DetectImageFormat(bytes, (uint64_t)size);
    if (ShapeFormatIsBlockCompressed(format)) return DecodeKtx2Pixels(bytes, (uint64_t)size, format, bitmap);
    if (format == vyr_image_format_rgba_raw) return DecodeRawPixels(bytes, (uint64_t)size, width, height, bitmap);
    return DecodeImagePixels(bytes, (uint64_t)size, format, bitmap);
}

bool IsPngFile(const uint8_t* bytes, uint64_t size) {
    return bytes && size >= sizeof(kPngSignature) && memcmp(bytes, kPngSignature, sizeof(kPngSignature)) == 0;
}

uint8_t* DecodeShapePng(const uint8_t* bytes, uint64_t size, uint32_t channels, uint32_t* width, uint32_t* height,
                        uint32_t* file_channels) {
    // Sizes past the shape limits, chunks past the end of the file and image data that does not
    // inflate to the whole image are refused before the decoder allocates anything from them: what
    // it then asks for is the image the file holds.
    if (!IsPngFile(bytes, size) || size > (uint64_t)INT_MAX || !PngChunksFitFile(bytes, size)) return nullptr;
    if (channels != 1 && channels != 2 && channels != 4) return nullptr;
    int w = 0, h = 0, stored = 0;
    if (!stbi_info_from_memory(bytes, (int)size, &w, &h, &stored)) return nullptr;
    if (w <= 0 || h <= 0 || (uint32_t)w > kShapeMaxSide || (uint32_t)h > kShapeMaxSide) return nullptr;
    if (!PngDataFillsImage(bytes, size)) return nullptr;
    uint8_t* pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &stored, (int)channels);
    if (!pixels) return nullptr;
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    if (file_channels) *file_channels = (uint32_t)stored;
    return pixels;
}

bool ShapeFramesFitSheet(uint32_t sheet_width, uint32_t sheet_height, uint32_t frames, uint32_t frame_width, uint32_t frame_height) {
    if (frames <= 1) return true;
    if (frame_width == 0 || frame_height == 0) return false;
    return (uint64_t)(sheet_width / frame_width) * (sheet_height / frame_height) >= frames;
}

bool CopyShapePixels(const vesk_bitmap_t* source, vesk_bitmap_t* destination) {
    if (!destination) return false;
    memset(destination, 0, sizeof(*destination));
    if (!source || !source->data || source->size == 0) return false;
    uint8_t* pixels = (uint8_t*)malloc(source->size);
    if (!pixels) return false;
    memcpy(pixels, source->data, source->size);
    destination->width = source->width;
    destination->height = source->height;
    destination->channels = source->channels;
    destination->bytes_per_pixel = source->bytes_per_pixel;
    destination->stride = source->stride;
    destination->size = source->size;
    destination->format = source->format;
    destination->data = pixels;
    return true;
}

void CopyShapeFrameTexels(const vesk_bitmap_t* sheet, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          uint32_t format, uint8_t* output) {
    if (!sheet || !sheet->data || !output || x >= sheet->width || y >= sheet->height || height == 0) return;
    if (sheet->size < (uint64_t)sheet->width * sheet->height * 4) return;
    const uint32_t channels = ShapeFormatChannels(format);
    const uint32_t columns = width < sheet->width - x ? width : sheet->width - x;
    const uint32_t rows = height < sheet->height - y ? height : sheet->height - y;
    for (uint32_t j = 0; j < rows; ++j) {
        const uint8_t* source = sheet->data + ((uint64_t)(y + j) * sheet->width + x) * 4;
        PackShapeTexels(format, source, columns, output + (uint64_t)j * width * channels);
    }
}

std::string ShapeNameForFormat(const char* name, uint32_t format) {
    std::string result = name ? name : "";
    const char* extension;
    if (ShapeFormatIsBlockCompressed(format)) {
        extension = ".ktx2";
    } else if (format >= vyr_image_format_rgba_png && format <= vyr_image_format_alpha_png) {
        extension = ".png";
    } else {
        return result;
    }
    const size_t dot = result.rfind('.');
    const bool counts = dot != std::string::npos && dot != 0 && result.find_first_of("/\\", dot) == std::string::npos;
    if (counts) {
        std::string lowered = result.substr(dot);
        for (char& c : lowered) c = (char)tolower((unsigned char)c);
        for (const char* known : kImageExtensions) {
            if (lowered == known) return result.substr(0, dot) + extension;
        }
    }
    return result + extension;
}

bool SaveShapeFile(const char* path, const uint8_t* bytes, uint64_t size) {
    if (!path || (!bytes && size)) return false;
    return vyr_SaveFile(path, bytes, (size_t)size);
}

} // namespace vyr_editor
