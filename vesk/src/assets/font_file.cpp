// The MSDF font cache file: a header, 256 character records and the first atlas layer as PNG.
//
//   u32 magic "VFNT" (0x56464E54), u32 version 2, f32 size, f32 range, f32 max top, u32 count,
//   count records of 14 four-byte values (left, top, width, height, advance, flags, region top, left,
//   width, height, uv u0, v0, u1, v1), u32 PNG byte count, the PNG bytes. All little-endian.
//
// Reading trusts nothing: the count and the PNG length are checked against the file's size before
// anything is read or allocated, extra records beyond 256 are skipped (so the PNG is still found),
// and the PNG's pixel count is bounded by what its bytes can hold before it is decoded, always to
// RGBA so the atlas is four bytes a texel whatever the PNG stored. Saving writes a sibling file and
// renames it over the old one only when every byte reached the disk.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "assets/image_collections.h"
#include "assets/msdf_fonts.h"

namespace {

constexpr uint32_t kAtlasChannels = 4; // the atlas is RGBA8
// The most pixels a PNG of n bytes can decode to: deflate expands at most 1032 times, and a 1-bit
// image holds 8 pixels a byte.
constexpr uint64_t kMostPixelsPerPngByte = 1032 * 8;
constexpr const char* kTemporarySuffix = ".saving";

// Console lines of the loader.
void SayDamaged(const char* name) { printf("Font file is truncated or damaged: %s\n", name); }

//-------------------------------------------------------------------------------------------------
// Reading
//-------------------------------------------------------------------------------------------------

struct byte_reader {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t at;

    bool Has(uint64_t count) const { return count <= size - at; }
    uint32_t U32() {
        const uint8_t* b = bytes + at;
        at += 4;
        return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    float F32() {
        const uint32_t bits = U32();
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

void ReadCharacter(byte_reader* reader, vesk_font_character_t* character) {
    character->left = reader->F32();
    character->top = reader->F32();
    character->width = reader->F32();
    character->height = reader->F32();
    character->advance = reader->F32();
    character->flags = reader->U32();
    vesk_atlas_region_t& region = character->region;
    region.top = reader->U32();
    region.left = reader->U32();
    region.width = reader->U32();
    region.height = reader->U32();
    for (float& uv : region.uv) uv = reader->F32();
    region.uv_packed = vesk__pack_uv(region.uv);
}

// True when the PNG's signature is there and every chunk, up to the closing IEND, lies inside its
// `size` bytes. stb_image sizes its buffers by the lengths the chunks claim, so a chunk that claims a
// gigabyte in a file of a hundred bytes is refused here, before the decoder sees it.
bool PngChunksFit(const uint8_t* png, uint32_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint64_t kChunkFraming = 12; // length, type, CRC
    if (size < sizeof(kSignature) || memcmp(png, kSignature, sizeof(kSignature)) != 0) return false;
    for (uint64_t at = sizeof(kSignature); kChunkFraming <= size - at;) {
        const uint8_t* chunk = png + at;
        const uint64_t length = (uint64_t)chunk[0] << 24 | (uint64_t)chunk[1] << 16 | (uint64_t)chunk[2] << 8 | chunk[3];
        if (length > size - at - kChunkFraming) return false;
        if (memcmp(chunk + 4, "IEND", 4) == 0) return true;
        at += kChunkFraming + length;
    }
    return false;
}

// Decodes the atlas PNG into the collection's one RGBA8 layer; false when its chunks pass its end, it
// does not decode, it is larger than a font's atlas may be, or it promises more pixels than its
// bytes can hold.
bool DecodeAtlas(vesk_msdf_font_t* font, const uint8_t* png, uint32_t png_size) {
    int width = 0, height = 0, stored_channels = 0;
    if (png_size == 0 || png_size > INT32_MAX || !PngChunksFit(png, png_size) ||
        !stbi_info_from_memory(png, (int)png_size, &width, &height, &stored_channels)) {
        return false;
    }
    if (width <= 0 || height <= 0 || (uint32_t)width > VESK_FONT_MAX_ATLAS_SIDE ||
        (uint32_t)height > VESK_FONT_MAX_ATLAS_SIDE ||
        (uint64_t)width * (uint64_t)height > (uint64_t)png_size * kMostPixelsPerPngByte) {
        return false;
    }
    int decoded_width = 0, decoded_height = 0;
    stbi_uc* pixels = stbi_load_from_memory(png, (int)png_size, &decoded_width, &decoded_height, &stored_channels,
                                            (int)kAtlasChannels);
    if (!pixels) return false;
    bool made = false;
    if (decoded_width == width && decoded_height == height) {
        vesk_CreateImageCollection(&font->collection, vesk_format_r8g8b8a8_unorm, 0, 0, 0);
        vesk_CreateBitmapArray(&font->collection.bitmap_array, (uint32_t)width, (uint32_t)height,
                               vesk_format_r8g8b8a8_unorm, 1);
        made = font->collection.bitmap_array.data && vesk_AllocateImageCollectionCopyRegions(&font->collection);
        if (made) memcpy(font->collection.bitmap_array.data, pixels, (size_t)font->collection.bitmap_array.total_size);
    }
    stbi_image_free(pixels);
    return made;
}

// Everything after the magic and version: header values, records, the atlas.
bool ReadBody(vesk_msdf_font_t* out, byte_reader* reader) {
    out->size = reader->F32();
    out->range = reader->F32();
    out->max_top = reader->F32();
    const uint64_t count = reader->U32();
    if (!reader->Has(count * VESK_FONT_FILE_RECORD_BYTES + sizeof(uint32_t))) return false;
    const uint64_t kept = count < VESK_FONT_CHARACTER_COUNT ? count : VESK_FONT_CHARACTER_COUNT;
    for (uint64_t i = 0; i < kept; i++) ReadCharacter(reader, &out->characters[i]);
    reader->at += (count - kept) * VESK_FONT_FILE_RECORD_BYTES;
    const uint32_t png_size = reader->U32();
    if (!reader->Has(png_size)) return false;
    return DecodeAtlas(out, reader->bytes + reader->at, png_size);
}

//-------------------------------------------------------------------------------------------------
// Writing
//-------------------------------------------------------------------------------------------------

// A growing byte buffer from malloc; `failed` once memory ran out.
struct byte_writer {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    bool failed = false;

    void Bytes(const void* data, uint64_t count) {
        if (failed || count == 0) return;
        if (count > capacity - size) {
            uint64_t grown = capacity ? capacity * 2 : 4096;
            while (grown - size < count) grown *= 2;
            uint8_t* bigger = (uint8_t*)realloc(bytes, (size_t)grown);
            if (!bigger) {
                failed = true;
                return;
            }
            bytes = bigger;
            capacity = grown;
        }
        memcpy(bytes + size, data, (size_t)count);
        size += count;
    }
    void U32(uint32_t value) {
        const uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
        Bytes(b, sizeof(b));
    }
    void F32(float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        U32(bits);
    }
};

void AppendPng(void* context, void* data, int size) {
    if (size > 0) ((byte_writer*)context)->Bytes(data, (uint64_t)size);
}

void WriteCharacter(byte_writer* writer, const vesk_font_character_t& character) {
    writer->F32(character.left);
    writer->F32(character.top);
    writer->F32(character.width);
    writer->F32(character.height);
    writer->F32(character.advance);
    writer->U32(character.flags);
    writer->U32(character.region.top);
    writer->U32(character.region.left);
    writer->U32(character.region.width);
    writer->U32(character.region.height);
    for (float uv : character.region.uv) writer->F32(uv);
}

// The first atlas layer as PNG, encoded to exactly its size; false when there is no layer or the
// encoder fails.
bool EncodeAtlas(const vesk_msdf_font_t* font, byte_writer* png) {
    const vesk_bitmap_array_t& array = font->collection.bitmap_array;
    const uint8_t* pixels = vesk_BitmapArrayLookUp(&array, 0);
    if (!pixels) return false;
    const vesk_bitmap_meta_t& layer = array.layers[0];
    if (layer.width == 0 || layer.height == 0 || layer.width > INT32_MAX || layer.height > INT32_MAX ||
        layer.stride > INT32_MAX) {
        return false;
    }
    return stbi_write_png_to_func(AppendPng, png, (int)layer.width, (int)layer.height, (int)layer.channels, pixels,
                                  (int)layer.stride) != 0 &&
           !png->failed && png->size > 0 && png->size <= UINT32_MAX;
}

// Writes the bytes to a sibling of `path` and renames it over `path` once flushed to disk; 0 when the
// sibling could not be opened, -1 when a write, the flush, the close or the rename failed.
int WriteFileSafely(const char* path, const uint8_t* bytes, uint64_t size) {
    const size_t name_size = strlen(path) + strlen(kTemporarySuffix) + 1;
    char* temporary = (char*)malloc(name_size);
    if (!temporary) return -1;
    snprintf(temporary, name_size, "%s%s", path, kTemporarySuffix);
    FILE* file = fopen(temporary, "wb");
    if (!file) {
        free(temporary);
        return 0;
    }
    bool written = fwrite(bytes, 1, (size_t)size, file) == size;
    written = fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = fclose(file) == 0 && written;
    written = written && rename(temporary, path) == 0;
    if (!written) remove(temporary);
    free(temporary);
    return written ? 1 : -1;
}

} // namespace

bool vesk__parse_font_file(vesk_msdf_font_t* out, const uint8_t* bytes, uint64_t size, const char* name) {
    memset(out, 0, sizeof(*out));
    byte_reader reader = {bytes, bytes ? size : 0, 0};
    if (!reader.Has(sizeof(uint32_t))) {
        SayDamaged(name);
        return false;
    }
    const uint32_t magic = reader.U32();
    if (magic != VESK_FONT_FILE_MAGIC) {
        printf("Unknown font file format (magic: 0x%08X). Please regenerate the font cache.\n", magic);
        return false;
    }
    if (!reader.Has(VESK_FONT_FILE_HEADER_BYTES - sizeof(uint32_t))) {
        SayDamaged(name);
        return false;
    }
    const uint32_t version = reader.U32();
    if (version <= 1) {
        printf("Warning: Font file version %u is older than current version %u\n", version, VESK_FONT_FILE_VERSION);
    }
    if (!ReadBody(out, &reader)) {
        SayDamaged(name);
        vesk_FreeImageCollection(&out->collection);
        memset(out, 0, sizeof(*out));
        return false;
    }
    out->loaded = 1;
    vesk__set_font_push_constant_defaults(out);
    return true;
}

bool vesk_ReadMSDF(vesk_msdf_font_t* out, const char* path) {
    uint64_t size = 0;
    uint8_t* bytes = vesk__read_font_bytes(path, &size);
    if (!bytes) {
        memset(out, 0, sizeof(*out));
        printf("Unable to open font file: %s\n", path ? path : "(null)");
        return false;
    }
    const bool read = vesk__parse_font_file(out, bytes, size, path);
    free(bytes);
    return read;
}

bool vesk_SaveMSDF(const vesk_msdf_font_t* font, const char* path) {
    byte_writer png;
    if (!EncodeAtlas(font, &png)) {
        printf("The font has no atlas to save: %s\n", path ? path : "(null)");
        free(png.bytes);
        return false;
    }
    byte_writer file;
    file.U32(VESK_FONT_FILE_MAGIC);
    file.U32(VESK_FONT_FILE_VERSION);
    file.F32(font->size);
    file.F32(font->range);
    file.F32(font->max_top);
    file.U32(VESK_FONT_CHARACTER_COUNT);
    for (const vesk_font_character_t& character : font->characters) WriteCharacter(&file, character);
    file.U32((uint32_t)png.size);
    file.Bytes(png.bytes, png.size);
    free(png.bytes);

    const int written = file.failed || !path ? -1 : WriteFileSafely(path, file.bytes, file.size);
    free(file.bytes);
    if (written == 0) puts("Failed to open font file for writing!");
    return written == 1;
}
