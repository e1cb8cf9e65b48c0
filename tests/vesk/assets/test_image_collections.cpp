// Image collections and atlas packing: layers, places and uv of packed images (and their pixels in
// the layers), spacing, best fit, animation frames, removal, an image larger than a layer refused,
// a full collection refused, the pixels of an added bitmap taken over (freed once), and layers built
// by hand. ASan proves no packing or copy touches bytes outside its buffers.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "assets/image_collections.h"
#include "resources/images.h"
#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An RGBA8 image whose every pixel names it: (id, x, y, 255).
Bytes Tagged(uint8_t id, uint32_t width, uint32_t height) {
    // The buffer is tightly packed, four bytes a pixel with no row padding, so a row is width * 4
    // bytes and its size is what the add functions are given.
    Bytes pixels(width * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            // x and y are kept modulo 256, so a pixel at x = 300 is tagged 44. Up to 256 pixels a
            // side, every pixel of an image is distinct, which lets a shifted or swapped row show
            // up in a comparison.
            p[0] = id, p[1] = (uint8_t)x, p[2] = (uint8_t)y, p[3] = 255;
        }
    }
    return pixels;
}

// Ties a collection to a scope: the destructor frees it even when a failed ASSERT_ leaves the test
// early, so a failure does not add a leak report of its own.
struct Collection {
    vesk_image_collection_t c;
    explicit Collection(uint32_t capacity, uint32_t format = vesk_format_r8g8b8a8_unorm) {
        vesk_CreateImageAtlasCollection(&c, format, capacity);
    }
    ~Collection() { vesk_FreeImageCollection(&c); }
    // Builds a tagged image and adds it. The pixels live only until this function returns, while
    // the tests read the bitmap much later, so the collection has to keep its own copy. The source
    // format is RGBA8 whatever format the collection was created with. Returns the new region, or
    // null when the add is refused.
    vesk_atlas_region_t* Add(uint8_t id, uint32_t width, uint32_t height) {
        const Bytes pixels = Tagged(id, width, height);
        return vesk_AddImageAtlasPixels(&c, pixels.data(), pixels.size(), width, height, vesk_format_r8g8b8a8_unorm);
    }
};

// Every packed RGBA8 image lies in its layer at its region, pixel for pixel, and inside the layer.
void ExpectImagesInTheirLayers(const vesk_image_collection_t& c) {
    for (uint32_t i = 0; i < c.count; i++) {
        const vesk_atlas_region_t& r = c.regions[i];
        const vesk_bitmap_t& b = c.bitmaps[i];
        // These checks are fatal because the lines after them index with the values checked: a bad
        // layer index or an overhanging region would make the row comparison read outside the
        // layer's pixels. Being fatal, they leave this helper only, and the calling test goes on.
        ASSERT_LT(r.layer_index, c.bitmap_array.layer_count);
        const vesk_bitmap_meta_t& layer = c.bitmap_array.layers[r.layer_index];
        ASSERT_LE(r.left + r.width, layer.width);
        ASSERT_LE(r.top + r.height, layer.height);
        const uint8_t* pixels = vesk_BitmapArrayLookUp(&c.bitmap_array, r.layer_index);
        for (uint32_t y = 0; y < r.height; y++) {
            // Source and layer rows have different strides: the bitmap's row starts at y *
            // b.stride, the layer's at (top + y) * layer.stride plus left * 4 bytes. One whole
            // bitmap row is compared at a time. The factor 4 holds for RGBA8 layers only, and the
            // 64-bit cast keeps the row offset from wrapping in a large layer.
            ASSERT_EQ(memcmp(pixels + (uint64_t)(r.top + y) * layer.stride + r.left * 4, b.data + y * b.stride, b.stride), 0)
                << "image " << i << " row " << y;
        }
    }
}

// No two packed rectangles (with spacing) of one layer overlap.
void ExpectNoOverlap(const vesk_image_collection_t& c) {
    // Spacing is kept on all four sides of an image, so two neighbours are at least 2 * s apart.
    // With s = 2, a 64 wide image at left 2 ends at 66, its margin ends at 68, and the next image
    // to the right may start at 70 at the earliest.
    const uint32_t s = c.spacing;
    for (uint32_t i = 0; i < c.count; i++) {
        for (uint32_t j = i + 1; j < c.count; j++) {
            const vesk_atlas_region_t &a = c.regions[i], &b = c.regions[j];
            if (a.layer_index != b.layer_index) continue;
            // Two rectangles are apart when one ends before the other begins on at least one axis.
            // The subtraction is unsigned, so left and top must be at least s or it wraps to a
            // huge number and the check passes wrongly; the packing test checks that bound before
            // it calls this.
            const bool apart = a.left + a.width + s <= b.left - s || b.left + b.width + s <= a.left - s ||
                               a.top + a.height + s <= b.top - s || b.top + b.height + s <= a.top - s;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

// Each case packs a list of sizes into layers of a fixed size and checks the number of layers, the
// place of each image, the upload regions and finally the pixels. Two 100 wide images need 200 of
// 128, hence one a layer; with spacing 2 a 64 wide image takes 64 + 2 * 2 = 68, and two of them
// need 136. An empty layer_of leaves the choice of layer unchecked.
TEST(ImageCollections, PackingPlacesImagesInLayers) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        uint32_t spacing, layer_width, layer_height;
        uint32_t layers;
        std::vector<uint32_t> layer_of; // per image
    } cases[] = {
        {"three 100 x 100 into 128 x 128: one a layer", {{100, 100}, {100, 100}, {100, 100}}, 0, 128, 128, 3, {0, 1, 2}},
        {"four 64 x 64 fill one 128 x 128 layer", {{64, 64}, {64, 64}, {64, 64}, {64, 64}}, 0, 128, 128, 1, {0, 0, 0, 0}},
        {"spacing 2 makes 64 x 64 need 68: one a layer", {{64, 64}, {64, 64}}, 2, 128, 128, 2, {0, 1}},
        {"mixed sizes with spacing 1", {{10, 30}, {50, 7}, {1, 1}, {31, 31}, {62, 16}}, 1, 64, 64, 1, {}},
        {"an image exactly the layer's size", {{32, 32}}, 0, 32, 32, 1, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collection atlas(8);
        atlas.c.spacing = k.spacing;
        // Ids start at 1 and differ per image, so two images of the same size that were swapped in
        // the layers would fail the pixel comparison.
        for (size_t i = 0; i < k.sizes.size(); i++) ASSERT_NE(atlas.Add((uint8_t)(i + 1), k.sizes[i].first, k.sizes[i].second), nullptr);
        ASSERT_TRUE(vesk__pack_images(&atlas.c, k.layer_width, k.layer_height));
        ASSERT_EQ(atlas.c.bitmap_array.layer_count, k.layers);
        // The layers are full-sized and lie back to back in one buffer, however little of the last
        // one is used: three 128 x 128 layers take 3 * 128 * 128 * 4 = 196608 bytes.
        EXPECT_EQ(atlas.c.bitmap_array.total_size, (uint64_t)k.layers * k.layer_width * k.layer_height * 4);
        for (size_t i = 0; i < k.layer_of.size(); i++) EXPECT_EQ(atlas.c.regions[i].layer_index, k.layer_of[i]) << i;
        for (uint32_t i = 0; i < atlas.c.count; i++) {
            EXPECT_GE(atlas.c.regions[i].left, k.spacing);
            EXPECT_GE(atlas.c.regions[i].top, k.spacing);
            // Packing may place the images in whatever order it likes, but regions stay in the
            // order of adding, so the index a caller holds remains valid.
            EXPECT_EQ(atlas.c.regions[i].image_index, i);
        }
        // One copy region belongs to each layer: it starts at that layer's offset in the shared
        // buffer and covers the whole layer, including the parts no image uses.
        for (uint32_t layer = 0; layer < k.layers; layer++) {
            const vesk_buffer_image_region_t& copy = atlas.c.copy_regions[layer];
            EXPECT_EQ(copy.buffer_offset, atlas.c.bitmap_array.layers[layer].offset);
            EXPECT_EQ(copy.base_layer, layer);
            EXPECT_EQ(copy.layer_count, 1u);
            EXPECT_EQ(copy.aspect_mask, 1u);
            EXPECT_EQ(copy.width, k.layer_width);
            EXPECT_EQ(copy.height, k.layer_height);
            EXPECT_EQ(copy.depth, 1u);
        }
        ExpectImagesInTheirLayers(atlas.c);
        ExpectNoOverlap(atlas.c);
    }
}

// The uv rectangle is drawn in by half a texel on each side, so it runs from the centre of the
// first texel to the centre of the last. A 10 x 10 image at (2, 2) in a 64 layer gives (2 + 0.5) /
// 64 and (2 + 10 - 0.5) / 64 = 11.5 / 64. The order is left, top, right, bottom.
TEST(ImageCollections, RegionPlaceAndUv) {
    struct Case {
        const char* name;
        uint32_t size, spacing, layer;
        uint32_t left, top;
        float uv[4];
        uint16_t packed[4];
    } cases[] = {
        {"16 x 16 at the origin of 256 x 256", 16, 0, 256, 0, 0, {0.5f / 256, 0.5f / 256, 15.5f / 256, 15.5f / 256}, {63, 63, 1983, 1983}},
        {"10 x 10 with spacing 2 starts at (2, 2)", 10, 2, 64, 2, 2, {2.5f / 64, 2.5f / 64, 11.5f / 64, 11.5f / 64}, {1279, 1279, 5887, 5887}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collection atlas(1);
        atlas.c.spacing = k.spacing;
        atlas.Add(1, k.size, k.size);
        ASSERT_TRUE(vesk__pack_images(&atlas.c, k.layer, k.layer));
        const vesk_atlas_region_t& r = atlas.c.regions[0];
        EXPECT_EQ(r.left, k.left);
        EXPECT_EQ(r.top, k.top);
        EXPECT_EQ(r.width, k.size);
        EXPECT_EQ(r.height, k.size);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(r.uv[i], k.uv[i]) << i;
            // The four values sit in 16 bits each, uv[0] lowest. The expected numbers are uv *
            // 32767 with the fraction dropped: 15.5 / 256 * 32767 is 1983.9 and gives 1983, and
            // 2.5 / 64 * 32767 is 1279.96 and gives 1279. Rounding to nearest would give one more
            // in every case here.
            EXPECT_EQ((uint16_t)(r.uv_packed >> (16 * i)), k.packed[i]) << i;
        }
        ExpectImagesInTheirLayers(atlas.c);
    }
}

// One image larger than a layer used to make packing open all 255 layers (a 1024 x 1024 RGBA layer
// is 4 MiB, so 1 GiB) and leave the image unplaced without a word: it is refused before any layer.
TEST(ImageCollections, AnImageLargerThanALayerIsRefused) {
    struct Case {
        const char* name;
        uint32_t width, height, spacing;
    } cases[] = {
        {"wider", 1025, 10, 0},
        {"taller", 10, 1025, 0},
        {"fits only without its spacing", 1024, 1024, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collection atlas(2);
        atlas.c.spacing = k.spacing;
        // The first image fits, so the refusal has to come from looking at every image, and the
        // message has to name index 1.
        atlas.Add(1, 8, 8);
        atlas.Add(2, k.width, k.height);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(vesk__pack_images(&atlas.c, 1024, 1024));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Image 1 "), std::string::npos) << out;
        EXPECT_NE(out.find("does not fit an atlas layer of 1024 x 1024"), std::string::npos) << out;
        // A refused pack leaves the collection as it was: no layers, no pixel buffer and no region
        // moved, not even that of the image that fits.
        EXPECT_EQ(atlas.c.bitmap_array.layer_count, 0u) << "no layer is made";
        EXPECT_EQ(atlas.c.bitmap_array.data, nullptr);
        EXPECT_EQ(atlas.c.regions[1].left, 0u) << "the regions keep their values";
        EXPECT_EQ(atlas.c.regions[1].width, k.width);
    }
}

// Refusals that come from the request and not from the images: a side of zero, a side one above
// the limit, and a block-compressed format. The last collection is empty, so the format alone is
// enough to be refused.
TEST(ImageCollections, PackingRefusesLayerSizesItCannotMake) {
    Collection atlas(1);
    atlas.Add(1, 4, 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk__pack_images(&atlas.c, 0, 64));
    EXPECT_FALSE(vesk__pack_images(&atlas.c, 64, VESK_ATLAS_MAX_SIDE + 1));
    testing::internal::GetCapturedStdout();

    Collection block(1, vesk_format_bc7_unorm_block);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk__pack_images(&block.c, 64, 64));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Format not supported for bitmaps"), std::string::npos);
}

TEST(ImageCollections, LayerCountAndItsLimit) {
    std::vector<stbrp_rect> rects;
    // The fields are id, width, height, x, y and was_packed, so these are 300 unplaced 8 x 8
    // rectangles. The calls below use as many of them as their count says.
    for (int i = 0; i < 300; i++) rects.push_back(stbrp_rect{i, 8, 8, 0, 0, 0});
    // Four 8 x 8 rectangles fill a 16 x 16 layer exactly and the fifth opens a second one. With 8
    // x 8 layers each rectangle takes a layer of its own, so the count equals the number of layers
    // and 255 against 256 tests the limit itself.
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 4, 16, 16, 16), 1u);
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 5, 16, 16, 16), 2u);
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 255, 8, 8, 8), 255u);
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 256, 8, 8, 8), 0u) << "more than 255 layers";
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 3, 7, 8, 7), 0u) << "a rectangle wider than a layer";
    // Zero is also the answer for no rectangles, so a caller must look at the count to tell an
    // empty request from a refused one.
    EXPECT_EQ(vesk__calculate_texture_layers(rects.data(), 0, 8, 8, 8), 0u);
    // The same array serves all the calls above, which works only because the function leaves its
    // input unmarked.
    EXPECT_EQ(rects[0].was_packed, 0) << "the caller's rectangles are not touched";

    // The same limit seen through packing: 256 images of a layer's size need 256 layers, so the
    // pack fails with a message.
    Collection atlas(256);
    for (int i = 0; i < 256; i++) atlas.Add((uint8_t)i, 8, 8);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk__pack_images(&atlas.c, 8, 8));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("more than 255 atlas layers"), std::string::npos);
}

// The search doubles one side at a time, width first, until everything fits in one layer; then
// each side becomes the smallest power of two above the extent really used. The start size is
// therefore no lower bound: 10 + 2 * 3 = 16 from a 64 x 64 start gives 32 x 32. Two 20 x 20 images
// use 40 x 20 and give 64 x 32, and an empty collection gives 1 x 1.
TEST(ImageCollections, BestFit) {
    struct Case {
        const char* name;
        uint32_t count, size, spacing, start_width, start_height;
        uint32_t width, height;
    } cases[] = {
        // 64 x 64 holds one; doubles to 128 x 64, then 128 x 128; extents of exactly 128 round up to 256.
        {"four 64 x 64 from 64 x 64", 4, 64, 0, 64, 64, 256, 256},
        {"one 200 x 200 from 1 x 1", 1, 200, 0, 1, 1, 256, 256},
        {"one 10 x 10 with spacing 3 from 64 x 64: extent 16", 1, 10, 3, 64, 64, 32, 32},
        {"a zero start is taken as 1", 2, 20, 0, 0, 0, 64, 32},
        {"an empty collection", 0, 0, 0, 16, 16, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collection atlas(8);
        atlas.c.spacing = k.spacing;
        for (uint32_t i = 0; i < k.count; i++) atlas.Add((uint8_t)i, k.size, k.size);
        // Both values are read as the start size and overwritten with the result.
        uint32_t width = k.start_width, height = k.start_height;
        ASSERT_TRUE(vesk_GetBestFit(&atlas.c, &width, &height));
        EXPECT_EQ(width, k.width);
        EXPECT_EQ(height, k.height);
        ASSERT_TRUE(vesk__pack_images(&atlas.c, width, height));
        // Packing at the size found is the real proof of the fit. An empty collection packs
        // successfully too, into zero layers.
        EXPECT_EQ(atlas.c.bitmap_array.layer_count, k.count ? 1u : 0u) << "the best fit holds every image in one layer";
    }

    // One pixel above the largest side can fit no layer, so the search reports failure and leaves
    // the caller's start size in place.
    Collection huge(1);
    huge.Add(1, VESK_ATLAS_MAX_SIDE + 1, 1);
    uint32_t width = 64, height = 64;
    EXPECT_FALSE(vesk_GetBestFit(&huge.c, &width, &height));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
}

// A 256 x 128 sheet in 64 x 64 frames has 4 columns and 2 rows, so 8 frames, each of which becomes
// an image with its own bitmap and region.
TEST(ImageCollections, AnimationFramesAreCutRowByRow) {
    const uint32_t sheet_width = 256, sheet_height = 128;
    Bytes sheet = Tagged(9, sheet_width, sheet_height);
    for (uint32_t y = 0; y < sheet_height; y++) {
        // Replaces the alpha with the number of the frame the pixel belongs to: x = 70, y = 64
        // gives 1 + 4 * 1 = 5. A frame cut with the wrong stride or corner then holds a foreign
        // number.
        for (uint32_t x = 0; x < sheet_width; x++) sheet[(y * sheet_width + x) * 4 + 3] = (uint8_t)(x / 64 + 4 * (y / 64));
    }
    struct Case {
        uint32_t frame_count, made;
    } cases[] = {{6, 6}, {8, 8}, {20, 8}}; // a count beyond the sheet's 8 frames makes 8
    for (const Case& k : cases) {
        Collection atlas(10);
        // An ordinary image goes first so that the frames start at index 1, which shows that the
        // returned region is the first frame and not the start of the collection.
        atlas.Add(1, 4, 4);
        vesk_atlas_region_t* first = vesk_AddImageAtlasAnimationPixels(&atlas.c, sheet.data(), sheet.size(), sheet_width,
                                                                       sheet_height, 64, 64, k.frame_count,
                                                                       vesk_format_r8g8b8a8_unorm);
        ASSERT_EQ(first, &atlas.c.regions[1]);
        ASSERT_EQ(atlas.c.count, 1 + k.made);
        // The recorded maximum is the size of the sheet, not of the 64 x 64 frames cut from it.
        EXPECT_EQ(atlas.c.max_width, sheet_width);
        EXPECT_EQ(atlas.c.max_height, sheet_height);
        for (uint32_t f = 0; f < k.made; f++) {
            const vesk_atlas_region_t& r = atlas.c.regions[1 + f];
            const vesk_bitmap_t& b = atlas.c.bitmaps[1 + f];
            EXPECT_EQ(r.width, 64u);
            EXPECT_EQ(r.height, 64u);
            // Every frame carries the number of frames really made, so asking for 20 stores 8.
            EXPECT_EQ(r.frames, k.made);
            EXPECT_EQ(r.image_index, 1 + f);
            // Frame f comes from column f % 4, row f / 4: its alpha names it, x and y restart at its corner.
            EXPECT_EQ(b.data[3], f) << f;
            // The last pixel of the frame, at (63, 63). With the first pixel it pins both ends of
            // the cut: a row copied from the wrong place in the sheet would end in another frame's
            // number.
            EXPECT_EQ(b.data[(63 * 64 + 63) * 4 + 3], f) << f;
            EXPECT_EQ(b.data[1], (uint8_t)((f % 4) * 64)) << f;
            EXPECT_EQ(b.data[2], (uint8_t)((f / 4) * 64)) << f;
        }
    }

    struct Bad {
        const char* name;
        uint64_t size;
        uint32_t frame_width, frame_height, frame_count, capacity;
    } bad[] = {
        {"frame width 0", sheet.size(), 0, 64, 4, 10},
        {"frame larger than the sheet", sheet.size(), 512, 64, 4, 10},
        {"sheet buffer too small", sheet.size() - 1, 64, 64, 4, 10},
        {"no room for every frame", sheet.size(), 64, 64, 4, 3},
        {"no frame asked", sheet.size(), 64, 64, 0, 10},
    };
    for (const Bad& k : bad) {
        Collection atlas(k.capacity);
        EXPECT_EQ(vesk_AddImageAtlasAnimationPixels(&atlas.c, sheet.data(), k.size, sheet_width, sheet_height,
                                                    k.frame_width, k.frame_height, k.frame_count,
                                                    vesk_format_r8g8b8a8_unorm),
                  nullptr)
            << k.name;
        // An animation is added whole or not at all: with room for 3 of 4 frames none is added, so
        // no partial animation stays behind.
        EXPECT_EQ(atlas.c.count, 0u) << k.name;
    }
}

// Pixels are converted as they are added, so bitmaps share the collection's format and packing can
// copy rows as they are. A single grey channel goes into red, green and blue with alpha 255: 10
// becomes (10, 10, 10, 255), and 4 bytes become 16.
TEST(ImageCollections, AddedPixelsAreConvertedToTheCollectionsFormat) {
    Collection atlas(3);
    const Bytes grey = {10, 20, 30, 40};
    vesk_atlas_region_t* region = vesk_AddImageAtlasPixels(&atlas.c, grey.data(), grey.size(), 2, 2, vesk_format_r8_unorm);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->width, 2u);
    EXPECT_EQ(region->image_index, 0u);
    EXPECT_EQ(atlas.c.bitmaps[0].format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(Bytes(atlas.c.bitmaps[0].data, atlas.c.bitmaps[0].data + 16),
              (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}));

    // Frames of an RGB sheet are converted too, so packing copies them into the RGBA layers.
    const Bytes rgb(4 * 2 * 3, 7);
    // A 4 x 2 sheet gives two 2 x 2 frames, which fill slots 1 and 2 and with them the
    // collection's capacity of 3.
    ASSERT_NE(vesk_AddImageAtlasAnimationPixels(&atlas.c, rgb.data(), rgb.size(), 4, 2, 2, 2, 2, vesk_format_r8g8b8_unorm), nullptr);
    EXPECT_EQ(atlas.c.bitmaps[2].format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    ASSERT_TRUE(vesk__pack_images(&atlas.c, 16, 16));
    ExpectImagesInTheirLayers(atlas.c);

    EXPECT_EQ(vesk_AddImageAtlasPixels(&atlas.c, grey.data(), grey.size(), 1, 1, vesk_format_r8_unorm), nullptr) << "full";
    Collection other(2);
    EXPECT_EQ(vesk_AddImageAtlasPixels(&other.c, grey.data(), 3, 2, 2, vesk_format_r8_unorm), nullptr) << "3 bytes for 4 pixels";
    testing::internal::CaptureStdout();
    EXPECT_EQ(vesk_AddImageAtlasPixels(&other.c, grey.data(), grey.size(), 1, 1, vesk_format_bc4_unorm_block), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(other.c.count, 0u);
}

// The collection takes an added bitmap's pixels: the caller's record no longer owns them, so freeing
// both frees them once (ASan reports a double free otherwise).
TEST(ImageCollections, AnAddedBitmapsPixelsAreFreedOnce) {
    Collection atlas(2);
    vesk_bitmap_t owned;
    vesk_CreateBitmap(&owned, 4, 4, vesk_format_r8g8b8a8_unorm);
    ASSERT_NE(vesk_AddImageAtlasBitmap(&atlas.c, &owned), nullptr);
    // Ownership moves by flag: the caller's record is marked as not owning and the collection's as
    // owning. The call to vesk_FreeBitmap below must then leave the pixels alone, and the
    // collection frees them at the end of the scope.
    EXPECT_EQ(owned.no_ownership, 1u);
    EXPECT_EQ(atlas.c.bitmaps[0].no_ownership, 0u);
    vesk_FreeBitmap(&owned);

    // This vector is declared after the collection and so is destroyed before it. The collection's
    // destructor then holds a bitmap whose buffer is gone, and the no_ownership flag is what keeps
    // it from freeing that buffer.
    Bytes caller(4 * 4, 5);
    vesk_bitmap_t wrapped;
    vesk_CreateBitmapFromRawBuffer(&wrapped, caller.data(), caller.size(), 4, 4, vesk_format_r8g8b8a8_unorm);
    ASSERT_NE(vesk_AddImageAtlasBitmap(&atlas.c, &wrapped), nullptr);
    EXPECT_EQ(atlas.c.bitmaps[1].no_ownership, 1u) << "the caller's buffer stays the caller's";
    EXPECT_EQ(vesk_AddImageAtlasBitmap(&atlas.c, &wrapped), nullptr) << "full";
    EXPECT_EQ(vesk_AddImageAtlasBitmap(&atlas.c, nullptr), nullptr);
    EXPECT_EQ(vesk_GetLastBitmap(&atlas.c), &atlas.c.bitmaps[1]);
}

// The return value is the count after the call, so an index past the end returns the old count of
// 3. Removing index 1 moves the later entries down a slot, region and bitmap together, and
// image_index follows the new slot; indices held from before the removal no longer match.
TEST(ImageCollections, RemovingAnImageRenumbersTheRest) {
    Collection atlas(3);
    atlas.Add(1, 2, 2);
    atlas.Add(2, 3, 3);
    atlas.Add(3, 4, 4);
    EXPECT_EQ(vesk_RemoveImage(&atlas.c, 3), 3u) << "past the end: nothing";
    EXPECT_EQ(vesk_RemoveImage(&atlas.c, 1), 2u);
    EXPECT_EQ(atlas.c.regions[0].width, 2u);
    EXPECT_EQ(atlas.c.regions[1].width, 4u);
    EXPECT_EQ(atlas.c.regions[1].image_index, 1u);
    // The first byte is the tag's id, so 3 proves that the pixels moved along with the region.
    EXPECT_EQ(atlas.c.bitmaps[1].data[0], 3);
    EXPECT_EQ(vesk_RemoveImage(&atlas.c, 0), 1u);
    EXPECT_EQ(vesk_RemoveImage(&atlas.c, 0), 0u);
    EXPECT_EQ(vesk_GetLastBitmap(&atlas.c), nullptr);
}

TEST(ImageCollections, NewRegionAndBinding) {
    vesk_atlas_region_t region;
    // Fills the record with a non-zero pattern so that a field the function forgets to set cannot
    // pass as zero.
    memset(&region, 0xCD, sizeof(region));
    vesk_NewAtlasRegion(&region);
    EXPECT_EQ(region.uv[0], 0.0f);
    EXPECT_EQ(region.uv[3], 1.0f);
    EXPECT_EQ(region.frames, 1u);
    EXPECT_EQ(region.width, 0u);

    Collection atlas(2);
    atlas.Add(1, 2, 2);
    atlas.Add(2, 2, 2);
    vesk_image_t image = {};
    // Every binding gets its own value, so 103 below can only have come from binding 3.
    for (uint32_t b = 0; b < VESK_BINDLESS_BINDING_COUNT; b++) image.bindless_indexes[b] = 100 + b;
    vesk_BindImageCollectionToImage(&atlas.c, 7, &image, 3);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(atlas.c.regions[i].image_bindless_index, 103u);
        EXPECT_EQ(atlas.c.regions[i].sampler_bindless_index, 7u);
    }
    // The count itself is one past the last binding, so the call must change nothing: the sampler
    // stays 7 and does not become 8.
    vesk_BindImageCollectionToImage(&atlas.c, 8, &image, VESK_BINDLESS_BINDING_COUNT); // no such binding
    EXPECT_EQ(atlas.c.regions[0].sampler_bindless_index, 7u);
}

// Shows the order for layers made without packing: create with a layer count, describe each layer,
// allocate the shared buffer, then copy pixels in and make the copy regions. Describing comes
// first because the buffer's size is derived from the descriptions.
TEST(ImageCollections, LayersBuiltByHand) {
    vesk_image_collection_t c;
    vesk_CreateImageCollection(&c, vesk_format_r8g8b8a8_unorm, 0, 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_AllocateImageCollectionBitmapArray(&c));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nothing to allocate in the image collection.\n");
    vesk_bitmap_meta_t meta;
    memset(&meta, 0xCD, sizeof(meta));
    vesk_ImageCollectionBitmapArrayMeta(&meta, &c);
    EXPECT_EQ(meta.size, 0u);
    vesk_FreeImageCollection(&c);

    vesk_CreateImageCollection(&c, vesk_format_r8g8b8a8_unorm, 4, 2, 16);
    EXPECT_EQ(c.capacity, 4u);
    EXPECT_EQ(c.flags, 16u);
    ASSERT_EQ(vesk_GetImageCollectionBitmapArray(&c)->layer_count, 2u);
    // The arguments are layer, width, height, bytes per pixel, stride, size and offset. Layer 0
    // takes 4 * 4 * 4 = 64 bytes and layer 1 starts right behind it with 2 * 2 * 4 = 16, for a
    // total of 80. Index 2 is refused because only two layers were asked for.
    EXPECT_TRUE(vesk_SetImageCollectionBitmapMeta(&c, 0, 4, 4, 4, 16, 64, 0));
    EXPECT_TRUE(vesk_SetImageCollectionBitmapMeta(&c, 1, 2, 2, 4, 8, 16, 64));
    EXPECT_FALSE(vesk_SetImageCollectionBitmapMeta(&c, 2, 1, 1, 4, 4, 4, 80));
    EXPECT_EQ(vesk_GetImageCollectionRawBitmap(&c, 0), nullptr) << "no pixels yet";
    ASSERT_TRUE(vesk_AllocateImageCollectionBitmapArray(&c));
    EXPECT_EQ(c.bitmap_array.total_size, 80u);
    EXPECT_EQ(vesk_GetImageCollectionRawBitmap(&c, 1), c.bitmap_array.data + 64);
    const Bytes level(16, 42);
    EXPECT_TRUE(vesk_ImageCollectionCopyToBitmapArray(&c, 1, level.data(), level.size()));
    // The source holds just 16 bytes, so the size has to be refused before anything is read, or
    // ASan would report the read past its end.
    EXPECT_FALSE(vesk_ImageCollectionCopyToBitmapArray(&c, 1, level.data(), 17)) << "more than the layer";
    EXPECT_FALSE(vesk_ImageCollectionCopyToBitmapArray(&c, 2, level.data(), 1));
    EXPECT_EQ(Bytes(c.bitmap_array.data + 64, c.bitmap_array.data + 80), level);
    ASSERT_TRUE(vesk_AllocateImageCollectionCopyRegions(&c));
    EXPECT_EQ(c.copy_regions[1].buffer_offset, 64u);
    EXPECT_EQ(c.copy_regions[1].width, 2u);
    vesk_ImageCollectionBitmapArrayMeta(&meta, &c);
    EXPECT_EQ(meta.width, 4u);
    vesk_FreeImageCollection(&c);
    // Freeing also resets the record, so it holds no pointer to the freed pixels.
    EXPECT_EQ(c.bitmap_array.data, nullptr);
    EXPECT_EQ(c.count, 0u);
}

} // namespace
