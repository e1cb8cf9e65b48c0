// Shape files to RGBA pixels and back to their channels: decoding any shape file to an RGBA sheet,
// deep copies of sheets, frame rectangles in a format's channels, file names with their format's
// extension, and the safe save of a shape file.
#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>


#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"

namespace vyr_editor {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Entries are lower case and include the dot, because ShapeNameForFormat compares them with a
// lowered suffix. Only these are replaced: "smoke.v2" keeps its ".v2" and becomes "smoke.v2.png".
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
    // Five layers do not fit 2 x 2, so they get 3 columns; two layers get 2 columns and a single
    // row.
    uint32_t columns = 2;
    while (columns * columns < layers) ++columns;
    return columns;
}

// The format must be 6 to 9, since the row is used without a null test; DecodeShapePixels calls it
// only for those. Each layer is decoded to a plane of the row's channels, widened to RGBA line by
// line and copied into its cell of the sheet.
bool DecodeKtx2Pixels(const uint8_t* bytes, uint64_t size, uint32_t format, vesk_bitmap_t* bitmap) {
    const BlockFormatInfo* row = ShapeBlockFormatRow(format);
    ShapeKtx2Info* levels = LoadShapeKtx2Levels(bytes, size);
    if (!levels) return false;
    // Both BC4 rows share one Vulkan format, so this test accepts a BC4 file for either; the
    // requested format then decides whether the channel is expanded as luminance or as alpha.
    bool ok = levels->vulkan_format == row->vulkan_format;
    const uint32_t layers = levels->layers, width = levels->width, height = levels->height;
    const uint32_t columns = LayerGridColumns(layers);
    // Rounds up: 5 layers in 3 columns give (5 + 2) / 3 = 2 rows.
    const uint32_t rows = (layers + columns - 1) / columns;
    const uint64_t sheet_width = (uint64_t)columns * width, sheet_height = (uint64_t)rows * height;
    const uint64_t plane_bytes = (uint64_t)width * height * row->channels;
    // The limit is tested before the allocations, which are skipped once ok is false.
    ok = ok && sheet_width * sheet_height * 4 <= kShapeMaxDecodedBytes;
    // Zeroed memory leaves the cells after the last layer transparent black, such as the sixth
    // cell of a 3 x 2 grid holding 5 layers.
    uint8_t* sheet = ok ? (uint8_t*)calloc(sheet_width * sheet_height, 4) : nullptr;
    uint8_t* plane = ok ? (uint8_t*)malloc(plane_bytes) : nullptr;
    uint8_t* line = ok ? (uint8_t*)malloc((uint64_t)width * 4) : nullptr;
    ok = ok && sheet && plane && line;
    const uint64_t layer_bytes = levels->uncompressed_sizes[0] / layers;
    for (uint32_t layer = 0; layer < layers && ok; ++layer) {
        DecodeBlockPlane(*row, levels->decoded_data[0] + layer * layer_bytes, width, height, plane);
        // Layers fill the grid row by row: with 3 columns of 64 x 64 layers, layer 4 lands at x =
        // 64, y = 64.
        const uint64_t x = (uint64_t)(layer % columns) * width, y = (uint64_t)(layer / columns) * height;
        for (uint32_t j = 0; j < height; ++j) {
            ExpandShapeTexels(format, plane + (uint64_t)j * width * row->channels, width, line);
            memcpy(sheet + ((y + j) * sheet_width + x) * 4, line, (uint64_t)width * 4);
        }
    }
    free(line);
    free(plane);
    // The loop reads the level data, so it is released only now. The sheet lives on as the
    // bitmap's pixels, except on failure, where it is freed below and the bitmap stays untouched.
    free(levels);
    if (!ok) {
        free(sheet);
        return false;
    }
    SetRgbaBitmap(bitmap, sheet, (uint32_t)sheet_width, (uint32_t)sheet_height);
    return true;
}

// Raw files are read as bare RGBA bytes, so the size in pixels has to come from the caller.
bool DecodeRawPixels(const uint8_t* bytes, uint64_t size, uint32_t width, uint32_t height, vesk_bitmap_t* bitmap) {
    if (width == 0 || height == 0) return false;
    const uint64_t total = (uint64_t)width * height * 4;
    if (total > kShapeMaxDecodedBytes) return false;
    uint8_t* pixels = (uint8_t*)calloc(total, 1);
    if (!pixels) return false;
    // A short file leaves the remaining texels at zero from calloc, and surplus bytes are ignored.
    // A 4 x 4 shape takes 64 bytes, so a 48-byte file gets a transparent last row.
    memcpy(pixels, bytes, size < total ? size : total);
    SetRgbaBitmap(bitmap, pixels, width, height);
    return true;
}

bool DecodeImagePixels(const uint8_t* bytes, uint64_t size, uint32_t format, vesk_bitmap_t* bitmap) {
    // The plain shape formats are PNG files.
    uint32_t width = 0, height = 0, file_channels = 0;
    uint8_t* pixels = DecodeShapePng(bytes, size, 4, &width, &height, &file_channels);
    if (!pixels) return false;
    // The pixels were widened to four channels, so only file_channels still tells that the file
    // itself was grey.
    if (format == vyr_image_format_alpha_png && file_channels == 1) {
        // A grey file read as an alpha shape: white texels whose coverage is the grey value.
        for (uint64_t i = 0; i < (uint64_t)width * height; ++i) {
            uint8_t* texel = pixels + 4 * i;
            // Alpha must take the grey value before red is overwritten: grey 128 becomes (255,
            // 255, 255, 128).
            texel[3] = texel[0];
            texel[0] = texel[1] = texel[2] = 255;
        }
    }
    SetRgbaBitmap(bitmap, pixels, width, height);
    return true;
}

} // namespace

// On success the bitmap holds pixels from malloc or the PNG decoder that the caller takes over; on
// failure it is left zeroed. The width and height arguments matter only for raw files.
bool DecodeShapePixels(const uint8_t* bytes, int64_t size, uint32_t format, uint32_t width, uint32_t height,
                       vesk_bitmap_t* bitmap) {
    if (!bitmap) return false;
    memset(bitmap, 0, sizeof(*bitmap));
    if (size <= 0 || format >= kShapeFormatCount || !bytes) return false;
    // The detected format picks the decoder below. If it is still unknown, the PNG path runs and
    // rejects bytes without the PNG signature.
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
    return IsPngFile(bytes, size) ? DecodePng(bytes, size, channels, width, height, file_channels, nullptr, nullptr) : nullptr;
}

// Counts whole cells only: a 100 x 64 sheet holds 3 x 2 = 6 frames of 32 x 32, and the last 4
// columns of pixels go unused. A single frame passes whatever its size.
bool ShapeFramesFitSheet(uint32_t sheet_width, uint32_t sheet_height, uint32_t frames, uint32_t frame_width, uint32_t frame_height) {
    if (frames <= 1) return true;
    if (frame_width == 0 || frame_height == 0) return false;
    return (uint64_t)(sheet_width / frame_width) * (sheet_height / frame_height) >= frames;
}

// The two bitmaps must be different objects, because the destination is cleared before the source
// is read. A failed copy leaves the destination zeroed.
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

// The output needs room for width * height texels in the format's channels. The rectangle is
// clipped to the sheet, and texels outside it are not written, so the caller decides what they
// hold.
void CopyShapeFrameTexels(const vesk_bitmap_t* sheet, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          uint32_t format, uint8_t* output) {
    if (!sheet || !sheet->data || !output || x >= sheet->width || y >= sheet->height || height == 0) return;
    if (sheet->size < (uint64_t)sheet->width * sheet->height * 4) return;
    const uint32_t channels = ShapeFormatChannels(format);
    // The early return guarantees x is below the sheet width, so the subtraction can't wrap. With
    // a sheet 100 wide, x = 96 and width 32, only 4 columns are copied.
    const uint32_t columns = width < sheet->width - x ? width : sheet->width - x;
    const uint32_t rows = height < sheet->height - y ? height : sheet->height - y;
    for (uint32_t j = 0; j < rows; ++j) {
        const uint8_t* source = sheet->data + ((uint64_t)(y + j) * sheet->width + x) * 4;
        // Output rows are spaced by the full width, not the clipped columns, so a clipped frame
        // keeps its layout.
        PackShapeTexels(format, source, columns, output + (uint64_t)j * width * channels);
    }
}

// Swaps a known image extension or appends one: "smoke.PNG" becomes "smoke.ktx2" for a block
// format, and "smoke" becomes "smoke.png" for a PNG format. Other formats leave the name alone.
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
    // A leading dot starts a name rather than an extension, and a slash after the last dot means
    // that the dot belongs to a folder, as in "fx.v2/smoke".
    const bool counts = dot != std::string::npos && dot != 0 && result.find_first_of("/\\", dot) == std::string::npos;
    if (counts) {
        std::string lowered = result.substr(dot);
        // tolower is undefined for negative values other than EOF, so bytes above 127 go through
        // unsigned char.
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
