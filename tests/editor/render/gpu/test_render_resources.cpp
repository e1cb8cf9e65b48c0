// A library's render resources on lavapipe with the validation layer on: the set's creation and
// uniform record, shapes decoded and uploaded as array images (read back), the shape store's
// pending and removal counts, the colour-ramp image and its one-row re-upload after an edit, and
// the growing row uploads of GPU shape rows and particle properties (read back), which bring the
// colour rows a copied emitter took; bad shape sizes, rows and ramp locations are refused with a
// line on standard output.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "render/preview_render.h"
#include "render/render_resources.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/render_set.h"
#include "support/editor/shape_records.h"
#include "support/vesk/console.h"
#include "support/vesk/image_readback.h"
#include "support/vesk/test_device.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

void AppendBytes(void* context, void* data, int size) {
    std::vector<uint8_t>* bytes = (std::vector<uint8_t>*)context;
    bytes->insert(bytes->end(), (uint8_t*)data, (uint8_t*)data + size);
}

std::vector<uint8_t> EncodedPng(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t channels) {
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(AppendBytes, &bytes, (int)width, (int)height, (int)channels, pixels.data(), (int)(width * channels));
    return bytes;
}

// Pixels whose value names their place: (x, y, cell number, 255) in RGBA.
std::vector<uint8_t> NumberedSheet(uint32_t width, uint32_t height, uint32_t cell) {
    std::vector<uint8_t> pixels(width * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = (uint8_t)(x % cell * 3);
            p[1] = (uint8_t)(y % cell * 3);
            p[2] = (uint8_t)((y / cell) * (width / cell) + x / cell);
            p[3] = 255;
        }
    }
    return pixels;
}

vyr_image_data_s Shape(uint32_t format, float width, float height, float frames) {
    return test_kit::ShapeRecord(format, width, height, frames);
}

class RenderResourcesOnGpu : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        MakeSet();
    }

    std::vector<uint8_t> ReadImage(vesk_image_handle handle) {
        vesk_image_t* image = vesk_GetImage(handle);
        return image ? test_kit::read_back_levels(gpu.device, image) : std::vector<uint8_t>();
    }

};

// The set is made with every index it hands to the shaders, and its uniform record is the camera's:
// a point above the camera's horizon lands in the upper half of the target ([1][1] negated).
TEST_F(RenderResourcesOnGpu, CreationGivesEveryIndexAndTheUniformRecord) {
    EXPECT_NE(resources.pipeline, nullptr);
    EXPECT_NE(resources.ribbon_pipeline, nullptr);
    EXPECT_NE(vesk_GetLayer(resources.layer), nullptr);
    const vyr_push_constants_s push = vesk_vyr_PushConstants(&resources);
    EXPECT_NE(push.image_data_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_NE(push.particle_properties_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_NE(push.sampler_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_NE(push.uniform_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_NE(push.image_data_index, push.particle_properties_index);

    resources.camera.position = {0.0f, 0.0f, 0.0f};
    vesk_vyr_UpdateUniformBuffer(context, &resources);
    const vyr_uniform_record_s* record =
        (const vyr_uniform_record_s*)vesk_GetUniformBufferData(vesk_GetUniformBuffer(resources.uniform_buffer));
    const vyr_uniform_record_s expected = vesk_vyr_UniformRecord(context, &resources);
    EXPECT_EQ(memcmp(record, &expected, sizeof(expected)), 0);
    EXPECT_FLOAT_EQ(record->update_time_ms, 1000.0f / 60.0f);
    EXPECT_FLOAT_EQ(record->target_width, vesk_ScreenWidthf(context));

    // A point ahead of the camera and above it: clip-space y negative is the upper half.
    const vesk_vec3 ahead = vesk_AddVec3(vesk_ScaleVec3(resources.camera.front, 10.0f), vesk_ScaleVec3(resources.camera.up, 2.0f));
    const vesk_vec4 point = {ahead.x, ahead.y, ahead.z, 1.0f};
    vesk_vec4 eye = {}, clip = {};
    const float* in = &point.x;
    for (int row = 0; row < 4; ++row) {
        float sum = 0.0f;
        for (int column = 0; column < 4; ++column) sum += (&record->view.v[column].x)[row] * in[column];
        (&eye.x)[row] = sum;
    }
    for (int row = 0; row < 4; ++row) {
        float sum = 0.0f;
        for (int column = 0; column < 4; ++column) sum += (&record->projection.v[column].x)[row] * (&eye.x)[column];
        (&clip.x)[row] = sum;
    }
    EXPECT_LT(clip.y / clip.w, 0.0f);
}

// Shapes as the loader decodes and the upload lays them out, read back layer by layer.
TEST_F(RenderResourcesOnGpu, PixelShapesUploadFrameByFrame) {
    // A 4-frame shape stored as a 2 x 2 sheet of 64 x 64 frames: an array image of 4 layers, frame j
    // from cell (j mod 2, j / 2).
    const std::vector<uint8_t> sheet = NumberedSheet(128, 128, 64);
    const std::vector<uint8_t> sheet_png = EncodedPng(sheet, 128, 128, 4);
    vyr_image_data_s animated = Shape(vyr_image_format_rgba_png, 64, 64, 4);
    vesk_vyr_ShapeLoader("sheet", &animated, sheet_png.data(), (int)sheet_png.size(), &resources);
    // Format 0 whose bytes are no image: raw RGBA of the library's size (the file's bytes; a file
    // shorter than that is refused).
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    vyr_image_data_s unknown = Shape(vyr_image_format_unknown, 2, 2, 1);
    vesk_vyr_ShapeLoader("raw", &unknown, raw, sizeof(raw), &resources);
    // A luminance PNG keeps one channel.
    std::vector<uint8_t> grey(8 * 4);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = (uint8_t)(i * 7);
    const std::vector<uint8_t> grey_png = EncodedPng(grey, 8, 4, 1);
    vyr_image_data_s luminance = Shape(vyr_image_format_luminance_png, 8, 4, 1);
    vesk_vyr_ShapeLoader("grey", &luminance, grey_png.data(), (int)grey_png.size(), &resources);

    ASSERT_EQ(resources.images.count, 3u);
    EXPECT_EQ(resources.images.pending, 3u);
    EXPECT_EQ(resources.images.failed, 0u);
    EXPECT_EQ(vesk__vyr_upload_pending_shapes(&resources), 3u);
    EXPECT_EQ(resources.images.pending, 0u);

    vyr_render_image_s* frames = (vyr_render_image_s*)vyr_GetImagePointer(&animated);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->frames, 4u);
    EXPECT_EQ(frames->width, 64u);
    EXPECT_NE(frames->index, 0u);
    EXPECT_EQ(frames->bitmap.data, nullptr); // the CPU pixels go with the upload
    const std::vector<uint8_t> layers = ReadImage(frames->image);
    ASSERT_GE(layers.size(), 64u * 64 * 4 * 4);
    for (uint32_t frame = 0; frame < 4; ++frame) {
        for (uint32_t y = 0; y < 64; y += 21) {
            for (uint32_t x = 0; x < 64; x += 13) {
                const uint8_t* texel = &layers[((frame * 64 + y) * 64 + x) * 4];
                const uint8_t* source = &sheet[(((frame / 2) * 64 + y) * 128 + (frame % 2) * 64 + x) * 4];
                ASSERT_EQ(memcmp(texel, source, 4), 0) << "frame " << frame << " at " << x << "," << y;
            }
        }
    }

    vyr_render_image_s* padded = (vyr_render_image_s*)vyr_GetImagePointer(&unknown);
    const std::vector<uint8_t> raw_pixels = ReadImage(padded->image);
    ASSERT_GE(raw_pixels.size(), 16u);
    EXPECT_EQ(memcmp(raw_pixels.data(), raw, 16), 0);

    vyr_render_image_s* single = (vyr_render_image_s*)vyr_GetImagePointer(&luminance);
    EXPECT_EQ(single->format, (uint32_t)vesk_format_r8_unorm);
    const std::vector<uint8_t> grey_pixels = ReadImage(single->image);
    ASSERT_GE(grey_pixels.size(), grey.size());
    EXPECT_EQ(memcmp(grey_pixels.data(), grey.data(), grey.size()), 0);

    // UVs of a 2 x 2 frame are 0.25 to 0.75; the texture word is index << 16 | frame.
    vyr_render_image_s two = {};
    two.width = two.height = 2;
    two.index = 9;
    vyr_gpu_image_data_s row = {};
    vesk_vyr_GetUV(&two, &row, 3);
    EXPECT_FLOAT_EQ(row.uv[0], 0.25f);
    EXPECT_FLOAT_EQ(row.uv[1], 0.25f);
    EXPECT_FLOAT_EQ(row.uv[2], 0.75f);
    EXPECT_FLOAT_EQ(row.uv[3], 0.75f);
    EXPECT_EQ(row.texture_index, (9u << 16) | 3u);
}

// A block shape the GPU samples is uploaded with every level and gets its index.
TEST_F(RenderResourcesOnGpu, BlockShapesUploadTheirLevels) {
    const std::vector<uint8_t> file = ktx2_test::ShapeFile(vyr_image_format_rgba_bc7, 32, 16, 2, false, shape_test::kGlow);
    vyr_image_data_s shape = Shape(vyr_image_format_rgba_bc7, 32, 16, 2);
    vesk_vyr_ShapeLoader("bc7", &shape, file.data(), (int)file.size(), &resources);
    vyr_render_image_s* entry = (vyr_render_image_s*)vyr_GetImagePointer(&shape);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->failed, 0u);
    EXPECT_GT(entry->levels, 1u);
    EXPECT_EQ(vesk__vyr_upload_pending_shapes(&resources), 1u);
    vesk_image_t* image = vesk_GetImage(entry->image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(vesk_ImageInfo(image)->mip_levels, entry->levels);
    EXPECT_EQ(vesk_ImageInfo(image)->layer_count, 2u);
    EXPECT_NE(entry->index, 0u);

    // A file of level 0 alone that leaves its mips to the reader (levelCount 0): decoded, though the
    // device samples BC7, and uploaded with the whole mip chain made from it.
    const std::vector<uint8_t> base = ktx2_test::BaseLevelFile(145, 32, 16, 16, 0x40);
    vyr_image_data_s mipless = Shape(vyr_image_format_rgba_bc7, 32, 16, 1);
    vesk_vyr_ShapeLoader("bc7 without mips", &mipless, base.data(), (int)base.size(), &resources);
    vyr_render_image_s* decoded = (vyr_render_image_s*)vyr_GetImagePointer(&mipless);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->failed, 0u);
    EXPECT_EQ(decoded->levels, 0u);
    EXPECT_EQ(decoded->format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(vesk__vyr_upload_pending_shapes(&resources), 1u);
    vesk_image_t* made = vesk_GetImage(decoded->image);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(vesk_ImageInfo(made)->mip_levels, 6u);
}

// Shapes that cannot be loaded stay in the store as failed, pending entries without an image, each
// with its line; sizes and counts out of range are refused before any memory is taken.
TEST_F(RenderResourcesOnGpu, BadShapesAreRefusedWithALine) {
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    struct Case {
        const char* name;
        uint32_t format;
        float width, height, frames;
        const char* reason;
    };
    const Case cases[] = {
        {"eleven", 11, 8, 8, 1, "its image format is not one this loader recognises"},
        {"broken png", vyr_image_format_rgba_png, 8, 8, 1, "its png could not be decoded"},
        {"too many frames", vyr_image_format_rgba_raw, 8, 8, 5000, "its size or frame count is out of range"},
        {"too wide", vyr_image_format_rgba_raw, 70000, 8, 1, "its size or frame count is out of range"},
        {"negative", vyr_image_format_unknown, -4, 8, 1, "its size or frame count is out of range"},
        {"huge sheet", vyr_image_format_rgba_raw, 16384, 16384, 2000, "its raw pixels would run past the end of its file"},
    };
    uint32_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_image_data_s shape = Shape(c.format, c.width, c.height, c.frames);
        const std::string printed =
            test_kit::stdout_of([&] { vesk_vyr_ShapeLoader(c.name, &shape, junk, (int)sizeof(junk), &resources); });
        EXPECT_NE(printed.find(std::string("Skipped particle shape ") + c.name), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        vyr_render_image_s* entry = (vyr_render_image_s*)vyr_GetImagePointer(&shape);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->failed, 1u);
        EXPECT_EQ(entry->frames, 1u);
        EXPECT_EQ(entry->bitmap.data, nullptr);
        ++count;
    }
    EXPECT_EQ(resources.images.failed, count);
    EXPECT_EQ(resources.images.pending, count);
    EXPECT_EQ(vesk__vyr_upload_pending_shapes(&resources), 0u);
    EXPECT_EQ(resources.images.pending, 0u);
    for (uint32_t i = 0; i < resources.images.count; ++i) EXPECT_FALSE(vesk_IsValidHandle(resources.images.images[i]->image));
}

// Removing a pending shape lowers the pending count; removing an uploaded one does not; both free
// the entry and count a removal.
TEST_F(RenderResourcesOnGpu, RemovingShapesKeepsTheCounts) {
    const uint8_t pixels[16] = {};
    vyr_image_data_s first = Shape(vyr_image_format_rgba_raw, 2, 2, 1);
    vesk_vyr_ShapeLoader("first", &first, pixels, sizeof(pixels), &resources);
    vesk__vyr_upload_pending_shapes(&resources);
    vyr_image_data_s second = Shape(vyr_image_format_rgba_raw, 2, 2, 1);
    vyr_image_data_s third = Shape(vyr_image_format_rgba_raw, 2, 2, 1);
    vesk_vyr_ShapeLoader("second", &second, pixels, sizeof(pixels), &resources);
    vesk_vyr_ShapeLoader("third", &third, pixels, sizeof(pixels), &resources);
    ASSERT_EQ(resources.images.pending, 2u);

    vesk_vyr_ShapeRemover(&second, &resources);
    EXPECT_EQ(resources.images.pending, 1u);
    EXPECT_EQ(resources.images.count, 2u);
    vesk_vyr_ShapeRemover(&first, &resources);
    EXPECT_EQ(resources.images.pending, 1u);
    EXPECT_EQ(resources.images.removed, 2u);
    ASSERT_EQ(resources.images.count, 1u);
    EXPECT_EQ(resources.images.images[0], vyr_GetImagePointer(&third));
    vesk_vyr_ShapeRemover(&first, &resources); // no longer in the store
    EXPECT_EQ(resources.images.removed, 2u);
    EXPECT_EQ(vesk__vyr_upload_pending_shapes(&resources), 1u);
}

// GPU shape rows and property rows are written and read back equal, the buffers growing in whole
// rows with a new index; rows that are not whole are refused with a line and change nothing.
TEST_F(RenderResourcesOnGpu, RowUploadsGrowAndReadBackEqual) {
    vyr_gpu_shapes_s* shapes = vyr_CreateGPUShapesList();
    ASSERT_NE(shapes, nullptr);
    for (uint32_t i = 0; i < 1500; ++i) { // 72,000 bytes: past the 48,000 the buffer starts with
        vyr_gpu_image_data_s row = {};
        row.uv[0] = (float)i;
        row.texture_index = i * 7;
        row.frame_count = 1.0f;
        vyr_AddGPUShape(shapes, row);
    }
    const uint32_t index_before = resources.image_data_index;
    ASSERT_TRUE(vesk_vyr_UpdateVyrelightImageData(context, &resources, shapes));
    EXPECT_NE(resources.image_data_index, index_before);
    EXPECT_GE(vesk_GetBufferSize(resources.image_data), 72000u);
    const std::vector<uint8_t> rows = ReadBuffer(resources.image_data, vyr_GetGPUShapesSizeInBytes(shapes));
    EXPECT_EQ(memcmp(rows.data(), vyr_GetGPUShapesArray(shapes), rows.size()), 0);
    // A smaller upload fits: same buffer, same index.
    vyr_ClearGPUShapesList(shapes);
    vyr_gpu_image_data_s one = {};
    one.texture_index = 0xABCD;
    vyr_AddGPUShape(shapes, one);
    const uint32_t index_grown = resources.image_data_index;
    ASSERT_TRUE(vesk_vyr_UpdateVyrelightImageData(context, &resources, shapes));
    EXPECT_EQ(resources.image_data_index, index_grown);
    EXPECT_EQ(memcmp(ReadBuffer(resources.image_data, 48).data(), &one, 48), 0);
    vyr_FreeGPUShapesList(shapes);

    vyr_library_s* library = vyr_CreateLibrary();
    test_kit::Fountain(library, "Sparks", 3, 100.0f, 1000.0f, 10.0f);
    const uint64_t bytes = vyr_GetParticlePropertiesBufferSizeInBytes(library);
    ASSERT_GT(bytes, 0u);
    vyr_gpu_particle_properties_s* properties = (vyr_gpu_particle_properties_s*)vyr_GetParticlePropertiesBuffer(library);
    for (uint64_t i = 0; i < bytes / 32; ++i) properties[i].reserved[0] = 0x5EED0000u + (uint32_t)i;
    ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, &resources, library));
    EXPECT_EQ(memcmp(ReadBuffer(resources.particle_properties, bytes).data(), properties, bytes), 0);
    vyr_FreeLibrary(library);

    // Rows that are not whole rows, and none at all.
    const uint8_t partial[33] = {};
    vesk_buffer_t* buffer = resources.particle_properties;
    uint32_t index = resources.particle_properties_index;
    const std::string printed = test_kit::stdout_of([&] {
        EXPECT_FALSE(vesk__vyr_upload_rows(context, &buffer, &index, partial, sizeof(partial), 32, "particle properties", "%zu"));
    });
    EXPECT_NE(printed.find("Refused the Vyrelight particle properties upload: 33 bytes"), std::string::npos) << printed;
    EXPECT_EQ(buffer, resources.particle_properties);
    EXPECT_EQ(index, resources.particle_properties_index);
    EXPECT_TRUE(vesk__vyr_upload_rows(context, &buffer, &index, nullptr, 0, 32, "particle properties", "%zu"));
}

// Writes a recognisable half-float value into every pixel of a ramp bitmap: (bitmap, row, x, 1).
void FillRamp(vyr_bitmap_s* bitmap, uint32_t number, uint16_t extra) {
    uint16_t* pixels = (uint16_t*)bitmap->pixels;
    for (uint32_t y = 0; y < kColorRampSide; ++y) {
        for (uint32_t x = 0; x < kColorRampSide; ++x) {
            uint16_t* p = &pixels[(y * kColorRampSide + x) * 4];
            p[0] = (uint16_t)(number + extra);
            p[1] = (uint16_t)y;
            p[2] = (uint16_t)x;
            p[3] = 0x3C00;
        }
    }
}

// The colour-ramp image holds every ramp bitmap as a layer; an edit re-uploads only its own row
// (another row changed on the CPU stays as it was on the GPU); a ramp in a bitmap the image does not
// hold yet rebuilds it; a location naming no ramp is refused with a line.
TEST_F(RenderResourcesOnGpu, ColourRampEditReuploadsOnlyItsRow) {
    vyr_library_s* library = vyr_CreateLibrary();
    // A library without ramps still gets one layer.
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
    EXPECT_EQ(resources.color_ramp_layers, 1u);
    EXPECT_NE(resources.color_ramp_index, VESK_NO_BINDLESS_INDEX);

    for (uint32_t i = 0; i < 2; ++i) FillRamp(vyr__append_color_ramp_bitmap(&library->color_ramps), i, 0);
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
    ASSERT_EQ(resources.color_ramp_layers, 2u);
    std::vector<uint8_t> before = ReadImage(resources.color_ramps);
    ASSERT_EQ(before.size(), 2u * 256 * 256 * 8);
    EXPECT_EQ(memcmp(before.data() + before.size() / 2, vyr_GetColorRampBitmap(library, 1)->pixels, before.size() / 2), 0);

    // Edit row 7 of bitmap 1 and, unannounced, row 8 of it too; upload row 7 only.
    const uint32_t row_bytes = 256 * 8;
    uint8_t* pixels = (uint8_t*)vyr_GetColorRampBitmap(library, 1)->pixels;
    memset(pixels + 7 * row_bytes, 0x11, row_bytes);
    memset(pixels + 8 * row_bytes, 0x22, row_bytes);
    ASSERT_TRUE(vesk_vyr_UpdateColorRampRow(&resources, library, (1u << 16) | 7u | VYR_COLOR_RAMP_PRIVATE));
    std::vector<uint8_t> after = ReadImage(resources.color_ramps);
    ASSERT_EQ(after.size(), before.size());
    const size_t layer = 256 * 256 * 8;
    for (uint32_t row = 0; row < 256; ++row) {
        const uint8_t* got = after.data() + layer + row * row_bytes;
        const uint8_t* expected = row == 7 ? pixels + 7 * row_bytes : before.data() + layer + row * row_bytes;
        ASSERT_EQ(memcmp(got, expected, row_bytes), 0) << "row " << row;
    }
    EXPECT_EQ(memcmp(after.data(), before.data(), layer), 0); // the other bitmap untouched

    // A third bitmap: its row is not in the image yet, so the image is rebuilt with three layers.
    FillRamp(vyr__append_color_ramp_bitmap(&library->color_ramps), 2, 0);
    ASSERT_TRUE(vesk_vyr_UpdateColorRampRow(&resources, library, (2u << 16) | 3u));
    EXPECT_EQ(resources.color_ramp_layers, 3u);
    after = ReadImage(resources.color_ramps);
    ASSERT_EQ(after.size(), 3 * layer);
    EXPECT_EQ(memcmp(after.data() + 2 * layer, vyr_GetColorRampBitmap(library, 2)->pixels, layer), 0);

    const std::string printed = test_kit::stdout_of([&] {
        EXPECT_FALSE(vesk_vyr_UpdateColorRampRow(&resources, library, 5u << 16));
        EXPECT_FALSE(vesk_vyr_UpdateColorRampRow(&resources, library, 300u));
    });
    EXPECT_NE(printed.find("location 0x00050000 names no row"), std::string::npos) << printed;
    EXPECT_NE(printed.find("location 0x0000012C names no row"), std::string::npos) << printed;
    vyr_FreeLibrary(library);
}

// Two rebuilds in a row (two colour edits) leave one colour-ramp image once the deferred frees have
// run: each rebuild frees the image before it.
TEST_F(RenderResourcesOnGpu, SuccessiveColourRampRebuildsLeaveOneImage) {
    vyr_library_s* library = vyr_CreateLibrary();
    FillRamp(vyr__append_color_ramp_bitmap(&library->color_ramps), 0, 0);
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
    const vesk_image_handle first = resources.color_ramps;
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
    const vesk_image_handle second = resources.color_ramps;
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
    for (int i = 0; i < 3; ++i) vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_GetImage(first), nullptr);
    EXPECT_EQ(vesk_GetImage(second), nullptr);
    EXPECT_NE(vesk_GetImage(resources.color_ramps), nullptr);
    EXPECT_NE(resources.color_ramp_index, VESK_NO_BINDLESS_INDEX);
    vyr_FreeLibrary(library);
}

// An emitter copied into a library from another (a preset into a new library) takes a colour row of
// its own there: the particle properties uploaded after the copy name that row, and the colour-ramp
// image holds it once they are up, as the library plotted it.
TEST_F(RenderResourcesOnGpu, PropertiesUploadedAfterACopyBringTheCopysColourRow) {
    vyr_library_s* presets = vyr_CreateLibrary();
    vyr_effect_descriptor_s* preset = test_kit::Fountain(presets, "Flames", 1, 50.0f, 1000.0f, 10.0f)->children.data[0];
    vyr__add_emitter_color_overtime(preset, 0.5f, {1.0f, 0.5f, 0.0f});
    vyr_RebuildLibraryColorRamps(presets);
    vyr_library_s* library = vyr_CreateLibrary();
    ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library)); // a new library's image: one blank layer
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "New Effect");
    vyr_effect_descriptor_s* copy = vyr_CloneEmitter(preset, library, VYR_CLONE_EDITOR_FLAGS);
    ASSERT_NE(copy, nullptr);
    vyr_AddEmitterToEffect(effect, copy, copy->type);
    ASSERT_EQ(vyr_GetColorRampBitmapCount(library), 1u);

    ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, &resources, library));
    const std::vector<uint8_t> image = ReadImage(resources.color_ramps);
    const size_t layer = 256 * 256 * 8;
    ASSERT_EQ(image.size(), layer);
    EXPECT_EQ(memcmp(image.data(), vyr_GetColorRampBitmap(library, 0)->pixels, layer), 0);
    vyr_FreeLibrary(library);
    vyr_FreeLibrary(presets);
}

} // namespace
