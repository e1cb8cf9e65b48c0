// Host bitmaps: sizes and strides by format, wrapped buffers, 8-bit conversions (and the formats they
// refuse), the alpha mask, whole and rectangle copies (clipped to both bitmaps, checked against a
// pixel-by-pixel model), freeing, and bitmap arrays. ASan proves no copy or conversion touches bytes
// outside its buffers.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so the result stays valid after a conversion or a free replaces the
// bitmap's buffer. A bitmap without pixels, with null data and size 0, gives an empty vector.
Bytes Pixels(const vesk_bitmap_t& bitmap) { return Bytes(bitmap.data, bitmap.data + bitmap.size); }

// A bitmap of `format` whose every byte is set from its position.
vesk_bitmap_t Patterned(uint32_t width, uint32_t height, uint32_t format, uint8_t seed = 1) {
    vesk_bitmap_t bitmap;
    vesk_CreateBitmap(&bitmap, width, height, format);
    // The step of 7 shares no factor with 256, so values repeat only after 256 bytes: seed 1 gives
    // 1, 8, 15 and so on. A copy shifted by a byte or a pixel therefore compares unequal. The
    // caller owns the bitmap and must free it.
    for (uint64_t i = 0; i < bitmap.size; i++) bitmap.data[i] = (uint8_t)(seed + i * 7);
    return bitmap;
}

// ------------------------------------------------------------------------------------------------
// Creation
// ------------------------------------------------------------------------------------------------

TEST(Bitmaps, CreateSizesAndStridesByFormat) {
    // Stride is width times bytes per pixel and size is stride times height, with no padding
    // between rows: 5 x 3 RGB has a stride of 15, not 16, and 45 bytes. The zero-width row still
    // reports its channels and pixel size but has no buffer.
    struct Case {
        uint32_t width, height, format;
        uint32_t channels, bytes_per_pixel, stride;
        uint64_t size;
    } cases[] = {
        {3, 2, vesk_format_r8g8b8a8_unorm, 4, 4, 12, 24},
        {3, 2, vesk_format_r16g16b16a16_sfloat, 4, 8, 24, 48},
        {5, 3, vesk_format_r8g8b8_unorm, 3, 3, 15, 45},
        {7, 1, vesk_format_r8_unorm, 1, 1, 7, 7},
        {2, 9, vesk_format_r8g8_srgb, 2, 2, 4, 36},
        {4, 4, vesk_format_r32g32b32a32_sfloat, 4, 16, 64, 256},
        {0, 5, vesk_format_r8g8b8a8_unorm, 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        vesk_bitmap_t bitmap;
        // Fills the struct with garbage first, so a field that creation leaves unset fails the
        // checks below instead of passing by being zero already.
        memset(&bitmap, 0xCD, sizeof(bitmap));
        vesk_CreateBitmap(&bitmap, c.width, c.height, c.format);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.channels, c.channels) << c.format;
        EXPECT_EQ(bitmap.bytes_per_pixel, c.bytes_per_pixel) << c.format;
        EXPECT_EQ(bitmap.stride, c.stride) << c.format;
        EXPECT_EQ(bitmap.size, c.size) << c.format;
        EXPECT_EQ(bitmap.format, c.format);
        EXPECT_EQ(bitmap.no_ownership, 0u);
        EXPECT_EQ(bitmap.data != nullptr, c.size > 0);
        EXPECT_EQ(Pixels(bitmap), Bytes(c.size, 0)) << "pixels start zeroed";
        vesk_FreeBitmap(&bitmap);
        EXPECT_EQ(bitmap.data, nullptr);
    }
}

TEST(Bitmaps, UnsupportedFormatsLeaveNoPixelsAndSaySo) {
    // Support goes by the single format, not by its channel width: the 16-bit float RGBA of the
    // test above has pixels, while the 16-bit unorm RGBA here is refused with 0 channels. The
    // value 500 checks that a number outside the supported formats is refused in the same way.
    struct Case {
        uint32_t format, channels;
    } cases[] = {
        {vesk_format_bc7_unorm_block, 4},
        {vesk_format_bc1_rgb_unorm_block, 3},
        {vesk_format_bc4_unorm_block, 1},
        {vesk_format_r16g16b16a16_unorm, 0},
        {vesk_format_r8g8b8a8_uscaled, 0},
        {500, 0},
    };
    for (const Case& c : cases) {
        vesk_bitmap_t bitmap;
        // The refusal is printed to stdout. GoogleTest allows one capture at a time, so each
        // capture has to be ended by GetCapturedStdout before the next one starts.
        testing::internal::CaptureStdout();
        vesk_CreateBitmap(&bitmap, 16, 16, c.format);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Format not supported for bitmaps"), std::string::npos);
        EXPECT_EQ(bitmap.data, nullptr);
        // Width, height and size go to zero along with the pointer, so code that loops over the
        // bitmap's rows after a refused creation does nothing. There is nothing to free either.
        EXPECT_EQ(bitmap.width, 0u);
        EXPECT_EQ(bitmap.height, 0u);
        EXPECT_EQ(bitmap.size, 0u);
        EXPECT_EQ(bitmap.channels, c.channels) << "a block format keeps its channel count";

        // The allocating call reports the refusal through its return value, so here the output is
        // captured only to keep it out of the test log.
        vesk_bitmap_t allocated = {};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(vesk_AllocateBitmap(&allocated, 16, 16, c.format));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(allocated.data, nullptr);
    }
}

TEST(Bitmaps, SizesThatDoNotFitAreRefusedBeforeAllocating) {
    vesk_bitmap_t bitmap = {};
    // 2^31 pixels of 16 bytes make a row of 2^35 bytes. Cut to 32 bits that would be 0, and a
    // buffer sized from it would be far too small for the width the bitmap claims.
    EXPECT_FALSE(vesk_AllocateBitmap(&bitmap, 0x80000000u, 1, vesk_format_r32g32b32a32_sfloat)); // stride > u32
    EXPECT_EQ(bitmap.data, nullptr);
    // One row is 2^30 x 4 = 2^32 bytes, just past what a 32-bit stride holds. The creating call
    // has no return value to check, so the refusal shows in the null data and zero size.
    vesk_CreateBitmap(&bitmap, 0x40000000u, 0x40000000u, vesk_format_r8g8b8a8_unorm);           // 2^62 bytes
    EXPECT_EQ(bitmap.data, nullptr);
    EXPECT_EQ(bitmap.size, 0u);
}

TEST(Bitmaps, WrappedBuffersAreNeverFreedByTheBitmap) {
    Bytes pixels(2 * 2 * 3, 9);
    vesk_bitmap_t bitmap;
    vesk_CreateBitmapFromRawBuffer(&bitmap, pixels.data(), pixels.size(), 2, 2, vesk_format_r8g8b8_unorm);
    EXPECT_EQ(bitmap.no_ownership, 1u);
    EXPECT_EQ(bitmap.channels, 3u);
    EXPECT_EQ(bitmap.bytes_per_pixel, 3u);
    EXPECT_EQ(bitmap.stride, 6u);
    EXPECT_EQ(bitmap.size, pixels.size());
    EXPECT_EQ(bitmap.data, pixels.data());

    vesk_FreeBitmapData(&bitmap); // would be a bad free of vector memory if it freed
    EXPECT_EQ(bitmap.data, nullptr);
    EXPECT_EQ(bitmap.no_ownership, 1u) << "FreeBitmapData keeps the mark";
    vesk_FreeBitmap(&bitmap);
    EXPECT_EQ(bitmap.no_ownership, 0u) << "FreeBitmap clears the mark";

    // Wrapping accepts a block format, but with 0 bytes per pixel the stride is 0 too, so row
    // arithmetic on such a bitmap is meaningless. The vector still owns the memory, which is why
    // no free follows.
    vesk_CreateBitmapFromRawBuffer(&bitmap, pixels.data(), pixels.size(), 2, 2, vesk_format_bc7_unorm_block);
    EXPECT_EQ(bitmap.bytes_per_pixel, 0u);
    EXPECT_EQ(bitmap.stride, 0u);
}

TEST(Bitmaps, AllocateBitmapMemoryGivesAnOwnedBuffer) {
    Bytes pixels(4);
    vesk_bitmap_t bitmap;
    vesk_CreateBitmapFromRawBuffer(&bitmap, pixels.data(), pixels.size(), 1, 1, vesk_format_r8g8b8a8_unorm);
    // The new buffer takes the place of the wrapped pointer and clears the no-ownership mark. The
    // size becomes the 100 bytes asked for, not the 4 that a 1 x 1 RGBA bitmap needs, and the
    // vector keeps its own memory.
    uint8_t* memory = vesk_AllocateBitmapMemory(&bitmap, 100);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(bitmap.data, memory);
    EXPECT_EQ(bitmap.size, 100u);
    EXPECT_EQ(bitmap.no_ownership, 0u);
    vesk_FreeBitmap(&bitmap); // LSan reports the buffer if the bitmap did not own it
}

TEST(Bitmaps, FreeingTwiceIsHarmless) {
    vesk_bitmap_t bitmap = Patterned(4, 4, vesk_format_r8g8b8a8_unorm);
    // The first free leaves the data pointer null, so the two calls after it find nothing to
    // release. A pointer left behind would show up as a double free under ASan.
    vesk_FreeBitmap(&bitmap);
    vesk_FreeBitmap(&bitmap);
    vesk_FreeBitmapData(&bitmap);
    EXPECT_EQ(bitmap.data, nullptr);
}

// ------------------------------------------------------------------------------------------------
// Conversions
// ------------------------------------------------------------------------------------------------

TEST(Bitmaps, ConvertBetweenByteChannelLayouts) {
    // Conversion goes by channel count, not by channel order: RGB 1, 2, 3 written to a BGRA format
    // stays 1, 2, 3. Grey is repeated into red, green and blue, and going down to grey keeps the
    // first channel. The alpha argument is used only when the target has alpha and the source has
    // none, so RGBA to grey-alpha keeps 4 and 8 although 0 is passed.
    struct Case {
        const char* name;
        uint32_t from_format;
        Bytes from; // two pixels
        uint32_t to_format;
        uint8_t alpha;
        Bytes expected;
    } cases[] = {
        {"grey to RGBA", vesk_format_r8_unorm, {10, 20}, vesk_format_r8g8b8a8_unorm, 255,
         {10, 10, 10, 255, 20, 20, 20, 255}},
        {"RGBA to grey keeps red", vesk_format_r8g8b8a8_unorm, {1, 2, 3, 4, 5, 6, 7, 8}, vesk_format_r8_snorm, 0, {1, 5}},
        {"grey-alpha to RGBA", vesk_format_r8g8_unorm, {10, 99, 20, 98}, vesk_format_r8g8b8a8_unorm, 255,
         {10, 10, 10, 99, 20, 20, 20, 98}},
        {"RGB to RGBA takes the alpha", vesk_format_r8g8b8_unorm, {1, 2, 3, 4, 5, 6}, vesk_format_b8g8r8a8_unorm, 128,
         {1, 2, 3, 128, 4, 5, 6, 128}},
        {"RGBA to RGB", vesk_format_r8g8b8a8_unorm, {1, 2, 3, 4, 5, 6, 7, 8}, vesk_format_r8g8b8_unorm, 0,
         {1, 2, 3, 5, 6, 7}},
        {"RGBA to grey-alpha", vesk_format_r8g8b8a8_unorm, {1, 2, 3, 4, 5, 6, 7, 8}, vesk_format_r8g8_unorm, 0,
         {1, 4, 5, 8}},
        {"grey to RGB", vesk_format_r8_unorm, {7, 8}, vesk_format_r8g8b8_srgb, 0, {7, 7, 7, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_bitmap_t bitmap;
        vesk_CreateBitmap(&bitmap, 2, 1, c.from_format);
        memcpy(bitmap.data, c.from.data(), c.from.size());
        vesk_ConvertBitmap(&bitmap, c.to_format, c.alpha);
        uint32_t channels = 0, bytes_per_pixel = 0;
        // The expected layout comes from the library's own format table; the outputs that are not
        // needed are passed as null.
        vesk_GetFormatPixelData(c.to_format, &channels, &bytes_per_pixel, nullptr, nullptr, nullptr);
        EXPECT_EQ(bitmap.format, c.to_format);
        EXPECT_EQ(bitmap.channels, channels);
        EXPECT_EQ(bitmap.bytes_per_pixel, bytes_per_pixel);
        EXPECT_EQ(bitmap.stride, 2 * bytes_per_pixel);
        EXPECT_EQ(Pixels(bitmap), c.expected);
        vesk_FreeBitmap(&bitmap);
    }
}

TEST(Bitmaps, ConvertToTheSameFormatChangesNothing) {
    vesk_bitmap_t bitmap = Patterned(3, 3, vesk_format_r8g8b8_unorm);
    uint8_t* before = bitmap.data;
    const Bytes pixels = Pixels(bitmap);
    vesk_ConvertBitmap(&bitmap, vesk_format_r8g8b8_unorm, 255);
    // The pointer is compared as well as the bytes, because a conversion to the same format must
    // not reallocate: pointers the caller holds into the pixels stay valid.
    EXPECT_EQ(bitmap.data, before);
    EXPECT_EQ(Pixels(bitmap), pixels);
    vesk_FreeBitmap(&bitmap);
}

TEST(Bitmaps, ConvertingAWrappedBitmapLeavesTheCallersBuffer) {
    Bytes pixels = {10, 20, 30, 40};
    vesk_bitmap_t bitmap;
    vesk_CreateBitmapFromRawBuffer(&bitmap, pixels.data(), pixels.size(), 2, 2, vesk_format_r8_unorm);
    // Four grey pixels become eight bytes, which do not fit the caller's four. The result goes
    // into a new buffer that the bitmap owns, and the wrapped buffer is neither written nor freed.
    vesk_ConvertBitmap(&bitmap, vesk_format_r8g8_unorm, 200);
    EXPECT_EQ(pixels, (Bytes{10, 20, 30, 40}));
    EXPECT_NE(bitmap.data, pixels.data());
    EXPECT_EQ(bitmap.no_ownership, 0u);
    EXPECT_EQ(Pixels(bitmap), (Bytes{10, 200, 20, 200, 30, 200, 40, 200}));
    vesk_FreeBitmap(&bitmap); // LSan reports the new buffer if the bitmap did not own it
}

// Converting to a format without 8-bit channels would size the new buffer by its bytes per pixel
// (0 for block formats) while writing one byte per channel: refused, the bitmap untouched.
TEST(Bitmaps, ConversionsOutsideByteChannelsAreRefused) {
    // The first four rows have an unsuitable target, the last two an unsuitable source; either one
    // is enough for a refusal.
    struct Case {
        uint32_t from, to;
    } cases[] = {
        {vesk_format_r8g8b8a8_unorm, vesk_format_bc7_unorm_block},
        {vesk_format_r8g8b8a8_unorm, vesk_format_r16g16b16a16_sfloat},
        {vesk_format_r8g8b8a8_unorm, vesk_format_r32_sfloat},
        {vesk_format_r8g8b8a8_unorm, 1000},
        {vesk_format_r16g16b16a16_sfloat, vesk_format_r8g8b8a8_unorm},
        {vesk_format_r32g32_sfloat, vesk_format_r8_unorm},
    };
    for (const Case& c : cases) {
        vesk_bitmap_t bitmap = Patterned(4, 3, c.from);
        // This copies the struct only, so both point at the same pixels and just one of them may
        // be freed. Because the memcmp below covers the data pointer, a refused conversion that
        // had swapped the buffer would fail it too.
        const vesk_bitmap_t before = bitmap;
        const Bytes pixels = Pixels(bitmap);
        testing::internal::CaptureStdout();
        vesk_ConvertBitmap(&bitmap, c.to, 255);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Format not supported for bitmaps"), std::string::npos);
        EXPECT_EQ(memcmp(&bitmap, &before, sizeof(bitmap)), 0) << c.from << " to " << c.to;
        EXPECT_EQ(Pixels(bitmap), pixels);
        vesk_FreeBitmap(&bitmap);
    }
}

TEST(Bitmaps, ConvertingAWrappedBufferTooSmallForItsPixelsReadsNothing) {
    Bytes pixels(5, 1); // 3 x 2 grey needs 6
    vesk_bitmap_t bitmap;
    vesk_CreateBitmapFromRawBuffer(&bitmap, pixels.data(), pixels.size(), 3, 2, vesk_format_r8_unorm);
    // The size given when wrapping is compared with what width, height and format need. With 5
    // bytes for 6 pixels the conversion leaves the bitmap as it was, still pointing at the vector,
    // so there is nothing to free.
    vesk_ConvertBitmap(&bitmap, vesk_format_r8g8b8a8_unorm, 255);
    EXPECT_EQ(bitmap.data, pixels.data());
    EXPECT_EQ(bitmap.format, (uint32_t)vesk_format_r8_unorm);
}

TEST(Bitmaps, AlphaMask) {
    // Luma weighs red 0.3, green 0.59 and blue 0.11, and the sum is truncated: 3 + 11.8 + 3.3 =
    // 18.1 gives 18. RGBA turns white and its alpha becomes the smaller of luma and old alpha, so
    // 76 wins over 200 but 100 wins over 150. RGB has no alpha and takes the luma in all three
    // channels. The BGRA row is white, so its result does not depend on the channel order.
    struct Case {
        const char* name;
        uint32_t format;
        Bytes pixels;
        Bytes expected;
    } cases[] = {
        {"red RGBA: luma 76.5 truncates to 76, below 200", vesk_format_r8g8b8a8_unorm, {255, 0, 0, 200},
         {255, 255, 255, 76}},
        {"green RGBA: luma 150 above alpha 100", vesk_format_r8g8b8a8_unorm, {0, 255, 0, 100}, {255, 255, 255, 100}},
        {"white RGBA", vesk_format_b8g8r8a8_unorm, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"RGB: luma 11.8 + 3 + 3.3", vesk_format_r8g8b8_unorm, {10, 20, 30}, {18, 18, 18}},
        {"grey-alpha: the grey becomes white", vesk_format_r8g8_unorm, {7, 9}, {255, 9}},
        {"grey: unchanged", vesk_format_r8_unorm, {7}, {7}},
    };
    for (const Case& c : cases) {
        vesk_bitmap_t bitmap;
        vesk_CreateBitmap(&bitmap, 1, 1, c.format);
        memcpy(bitmap.data, c.pixels.data(), c.pixels.size());
        vesk_ConvertBitmapToAlpha(&bitmap);
        EXPECT_EQ(Pixels(bitmap), c.expected) << c.name;
        vesk_FreeBitmap(&bitmap);
    }
    vesk_bitmap_t empty = {};
    // A bitmap with null data and size 0 has to pass through without a read or a write.
    vesk_ConvertBitmapToAlpha(&empty);

    // A wrapped RGBA buffer whose size is not a whole number of pixels: the tail is left alone.
    Bytes odd = {0, 0, 0, 255, 1, 2};
    vesk_bitmap_t wrapped;
    vesk_CreateBitmapFromRawBuffer(&wrapped, odd.data(), odd.size(), 1, 1, vesk_format_r8g8b8a8_unorm);
    vesk_ConvertBitmapToAlpha(&wrapped);
    // Six bytes hold one whole RGBA pixel. It is black, so its luma of 0 replaces the alpha of
    // 255. The mask keeps the channel count and works in place, which is why the wrapped vector
    // itself shows the result, unlike with a format conversion.
    EXPECT_EQ(odd, (Bytes{255, 255, 255, 0, 1, 2}));
}

// ------------------------------------------------------------------------------------------------
// Copies
// ------------------------------------------------------------------------------------------------

TEST(Bitmaps, CopyWholeBitmapMakesAnOwnedCopy) {
    vesk_bitmap_t source = Patterned(5, 4, vesk_format_r8g8b8a8_unorm);
    vesk_bitmap_t destination = Patterned(2, 2, vesk_format_r8_unorm); // owned pixels: freed by the copy
    vesk_CopyWholeBitmap(&source, &destination);
    EXPECT_NE(destination.data, source.data);
    EXPECT_EQ(Pixels(destination), Pixels(source));
    EXPECT_EQ(destination.width, 5u);
    EXPECT_EQ(destination.stride, 20u);
    EXPECT_EQ(destination.format, (uint32_t)vesk_format_r8g8b8a8_unorm);

    // Source and destination share one buffer here, so releasing the destination's pixels before
    // reading the source would lose them.
    vesk_CopyWholeBitmap(&destination, &destination); // a copy onto itself keeps the pixels
    EXPECT_EQ(Pixels(destination), Pixels(source));

    Bytes wrapped_pixels(4, 3);
    vesk_bitmap_t wrapped;
    vesk_CreateBitmapFromRawBuffer(&wrapped, wrapped_pixels.data(), 4, 1, 1, vesk_format_r8g8b8a8_unorm);
    // The no-ownership mark is not carried over from a wrapped source: the destination gets its
    // own buffer and must be freed, while the wrapped bitmap needs no free.
    vesk_CopyWholeBitmap(&wrapped, &destination);
    EXPECT_EQ(destination.no_ownership, 0u);
    EXPECT_NE(destination.data, wrapped_pixels.data());
    EXPECT_EQ(Pixels(destination), wrapped_pixels);

    vesk_FreeBitmap(&source);
    vesk_FreeBitmap(&destination);
}

// `pixels` (a destination's) with a width x height rectangle of `source` at (from_x, from_y) written
// at (to_x, to_y), pixel by pixel.
Bytes WithRectangle(Bytes pixels, uint32_t stride, const Bytes& source, uint32_t source_stride, uint32_t bpp,
                    uint32_t from_x, uint32_t from_y, uint32_t width, uint32_t height, uint32_t to_x, uint32_t to_y) {
    // Does no clipping of its own, so the caller passes a rectangle that already fits both
    // bitmaps; a zero width or height returns the pixels unchanged. The 64-bit counters make the
    // offset arithmetic 64-bit as well.
    for (uint64_t y = 0; y < height; y++) {
        for (uint64_t x = 0; x < width; x++) {
            memcpy(&pixels[(to_y + y) * stride + (to_x + x) * bpp],
                   &source[(from_y + y) * source_stride + (from_x + x) * bpp], bpp);
        }
    }
    return pixels;
}

TEST(Bitmaps, RectangleCopyIsClippedToBothBitmaps) {
    // The written width is the smallest of the width asked for, the source's width minus from_x
    // and the destination's width minus to_x; the height follows the same rule. For the 64 x 64
    // source placed at (2, 1) in an 8 x 8 destination that is min(64, 61, 6) = 6 by min(64, 59, 7)
    // = 7. A start past an edge writes nothing, where an unsigned 8 - 9 would wrap to a huge
    // width. In the huge case 1 + 0xFFFFFFFF would wrap to 0 in 32 bits, yet 7 x 7 pixels must be
    // written.
    struct Case {
        const char* name;
        uint32_t source_width, source_height, destination_width, destination_height;
        uint32_t from_x, from_y, width, height, to_x, to_y;
        uint32_t written_width, written_height; // of the rectangle written at (to_x, to_y)
    } cases[] = {
        {"inside both", 8, 8, 64, 64, 0, 0, 8, 8, 10, 20, 8, 8},
        {"passing the destination's corner: cut, not moved", 8, 8, 64, 64, 0, 0, 8, 8, 60, 60, 4, 4},
        {"passing the source's right edge", 8, 8, 64, 64, 6, 0, 4, 2, 0, 0, 2, 2},
        {"larger than the destination", 64, 64, 8, 8, 0, 0, 64, 64, 0, 0, 8, 8},
        {"larger than the destination, placed inside it", 64, 64, 8, 8, 3, 5, 64, 64, 2, 1, 6, 7},
        {"starting past the source", 8, 8, 64, 64, 9, 0, 4, 4, 0, 0, 0, 0},
        {"starting past the destination", 8, 8, 64, 64, 0, 0, 4, 4, 64, 0, 0, 0},
        {"empty rectangle", 8, 8, 64, 64, 0, 0, 0, 4, 0, 0, 0, 0},
        {"huge rectangle", 8, 8, 8, 8, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_bitmap_t source = Patterned(c.source_width, c.source_height, vesk_format_r8g8b8a8_unorm, 3);
        vesk_bitmap_t destination;
        vesk_CreateBitmap(&destination, c.destination_width, c.destination_height, vesk_format_r8g8b8a8_unorm);
        // Built before the copy, while the destination is still all zeros. Comparing the whole
        // buffer afterwards checks the pixels around the rectangle as well as those inside it.
        const Bytes expected = WithRectangle(Pixels(destination), destination.stride, Pixels(source), source.stride, 4,
                                             c.from_x, c.from_y, c.written_width, c.written_height, c.to_x, c.to_y);
        vesk_CopyBitmap(&source, c.from_x, c.from_y, c.width, c.height, &destination, c.to_x, c.to_y);
        EXPECT_EQ(Pixels(destination), expected);
        vesk_FreeBitmap(&source);
        vesk_FreeBitmap(&destination);
    }
}

TEST(Bitmaps, RectangleCopyRefusesBitmapsOfDifferentPixelSizes) {
    vesk_bitmap_t source = Patterned(8, 8, vesk_format_r8g8b8a8_unorm);
    vesk_bitmap_t destination;
    vesk_CreateBitmap(&destination, 8, 8, vesk_format_r8_unorm);
    // Four bytes per pixel against one: nothing is converted or copied, and the destination keeps
    // its 64 zero bytes.
    vesk_CopyBitmap(&source, 0, 0, 8, 8, &destination, 0, 0);
    EXPECT_EQ(Pixels(destination), Bytes(64, 0));

    // Same pixel size, different format: copied as bytes.
    vesk_bitmap_t bgra;
    vesk_CreateBitmap(&bgra, 8, 8, vesk_format_b8g8r8a8_srgb);
    // Only the pixel size has to match. The bytes go over in their stored order, so red and blue
    // are not exchanged for the BGRA destination.
    vesk_CopyBitmap(&source, 0, 0, 8, 8, &bgra, 0, 0);
    EXPECT_EQ(Pixels(bgra), Pixels(source));
    vesk_FreeBitmap(&source);
    vesk_FreeBitmap(&destination);
    vesk_FreeBitmap(&bgra);
}

TEST(Bitmaps, RectangleCopyChecksWrappedBuffersHoldTheirRows) {
    Bytes short_pixels(8 * 8 * 4 - 1, 1); // one byte short of 8 x 8 RGBA
    vesk_bitmap_t wrapped;
    vesk_CreateBitmapFromRawBuffer(&wrapped, short_pixels.data(), short_pixels.size(), 8, 8, vesk_format_r8g8b8a8_unorm);
    vesk_bitmap_t other;
    vesk_CreateBitmap(&other, 8, 8, vesk_format_r8g8b8a8_unorm);
    // The last row would span bytes 224 to 255 of a buffer that ends at 254. The whole copy is
    // refused, rather than cut to the seven rows that fit, and this holds with the short buffer as
    // source and, in the next call, as destination.
    vesk_CopyBitmap(&wrapped, 0, 0, 8, 8, &other, 0, 0);
    vesk_CopyBitmap(&other, 0, 0, 8, 8, &wrapped, 0, 0);
    EXPECT_EQ(Pixels(other), Bytes(256, 0));
    EXPECT_EQ(short_pixels, Bytes(255, 1));
    vesk_FreeBitmap(&other);
}

TEST(Bitmaps, RectangleCopyWithinOneBitmap) {
    // Copies a 4 x 4 square two pixels up and left, then two pixels down and right, so source and
    // destination overlap in a 2 x 2 square. Going down, a copy from the top row on would
    // overwrite row 2 before reading it as a source; going up, a copy from the bottom row would do
    // the same in reverse.
    for (uint32_t down = 0; down < 2; down++) {
        vesk_bitmap_t bitmap = Patterned(6, 6, vesk_format_r8g8b8_unorm);
        vesk_bitmap_t original;
        vesk_CopyWholeBitmap(&bitmap, &original);
        const uint32_t from = down ? 0 : 2, to = down ? 2 : 0;
        // Both inputs come from the untouched copy, so the expected result is that of reading the
        // whole source square before writing any of it.
        const Bytes expected =
            WithRectangle(Pixels(original), original.stride, Pixels(original), original.stride, 3, from, from, 4, 4, to, to);
        vesk_CopyBitmap(&bitmap, from, from, 4, 4, &bitmap, to, to);
        EXPECT_EQ(Pixels(bitmap), expected) << (down ? "down" : "up");
        vesk_FreeBitmap(&bitmap);
        vesk_FreeBitmap(&original);
    }
}

// ------------------------------------------------------------------------------------------------
// Bitmap arrays
// ------------------------------------------------------------------------------------------------

TEST(Bitmaps, BitmapArrayLayersLieOneAfterTheOther) {
    vesk_bitmap_array_t array;
    vesk_CreateBitmapArray(&array, 256, 256, vesk_format_r8g8b8a8_unorm, 3);
    ASSERT_EQ(array.layer_count, 3u);
    ASSERT_NE(array.data, nullptr);
    // A layer is 256 x 256 x 4 = 262144 bytes. The layers share one allocation without gaps, so
    // they start at 0, 262144 and 524288.
    EXPECT_EQ(array.total_size, 3u * 262144);
    for (uint32_t layer = 0; layer < 3; layer++) {
        const vesk_bitmap_meta_t& meta = array.layers[layer];
        EXPECT_EQ(meta.width, 256u);
        EXPECT_EQ(meta.height, 256u);
        EXPECT_EQ(meta.channels, 4u);
        EXPECT_EQ(meta.bytes_per_pixel, 4u);
        EXPECT_EQ(meta.stride, 1024u);
        EXPECT_EQ(meta.size, 262144u);
        EXPECT_EQ(meta.offset, layer * 262144u);
        EXPECT_EQ(meta.format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    }
    EXPECT_EQ(vesk_BitmapArrayLookUp(&array, 2), array.data + 524288);
    // Valid indexes end at layer_count - 1; the count itself already gives null instead of a
    // pointer past the buffer.
    EXPECT_EQ(vesk_BitmapArrayLookUp(&array, 3), nullptr);
    EXPECT_EQ(Bytes(array.data, array.data + array.total_size), Bytes(array.total_size, 0));
    vesk_FreeBitmapArray(&array);
    EXPECT_EQ(array.layer_count, 0u);
    EXPECT_EQ(array.layers, nullptr);
    EXPECT_EQ(array.data, nullptr);
    // Freeing sets the layer count to 0, so even layer 0 is out of range now, and the second free
    // below finds null pointers.
    EXPECT_EQ(vesk_BitmapArrayLookUp(&array, 0), nullptr);
    vesk_FreeBitmapArray(&array);
}

TEST(Bitmaps, BitmapArraysThatCannotBeMadeAreEmpty) {
    vesk_bitmap_array_t array;
    // The array starts uninitialised, so a refused creation has to set the count and the pointers
    // itself. It leaves nothing allocated, which is why the same variable is reused below without
    // a free.
    vesk_CreateBitmapArray(&array, 16, 16, vesk_format_r8g8b8a8_unorm, 0);
    EXPECT_EQ(array.layer_count, 0u);
    EXPECT_EQ(array.data, nullptr);
    vesk_CreateBitmapArray(&array, 0x80000000u, 0x80000000u, vesk_format_r32g32b32a32_sfloat, 4); // stride > u32
    EXPECT_EQ(array.layer_count, 0u);
    EXPECT_EQ(array.layers, nullptr);
    // Here the stride of 2^20 bytes and the layer size of 2^36 both fit their types; only the
    // multiplication by the layer count passes 64 bits, so that step needs its own check.
    vesk_CreateBitmapArray(&array, 0x10000u, 0x10000u, vesk_format_r32g32b32a32_sfloat, 0xFFFFFFFFu); // 2^68 bytes
    EXPECT_EQ(array.layer_count, 0u);
    EXPECT_EQ(array.data, nullptr);
}

} // namespace
