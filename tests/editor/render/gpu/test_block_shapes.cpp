// Block shapes on lavapipe with the validation layer on: what the block codec decodes equals what
// the GPU's sampler reads from the same blocks (texel fetches of an array image in a compute
// shader, read back), for the encoder's own output in every block format and for random BC7
// blocks of every mode and partition; and a block shape loaded for the GPU, uploaded and read
// back, gives the same pixels as its CPU fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/block_shapes.h"
#include "shape_files/block_codec.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;
using namespace ktx2_test;

namespace {

// Texel fetches of one level of every layer of an array image, packed as RGBA8 into a buffer.
const char* const kFetchShader = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];
layout(set = 0, binding = 5) buffer Texels { uint values[]; } buffers[];
layout(push_constant) uniform Push { uint image; uint buffer_index; uint width; uint height; uint layers; uint level; } push;
void main() {
    uvec3 id = gl_GlobalInvocationID;
    if (id.x >= push.width || id.y >= push.height || id.z >= push.layers) return;
    vec4 texel = texelFetch(texture_arrays[nonuniformEXT(push.image)], ivec3(id), int(push.level));
    buffers[nonuniformEXT(push.buffer_index)].values[(id.z * push.height + id.y) * push.width + id.x] = packUnorm4x8(texel);
}
)";

struct FetchPush {
    uint32_t image, buffer_index, width, height, layers, level;
};

class BlockShapesOnGpu : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        ASSERT_NE(gpu.device, nullptr);
        shader = vesk_CreateShader(gpu.device, kFetchShader, vesk_shader_type_compute, "block fetch", nullptr, 1);
        compute = vesk_CreateCompute(gpu.device, shader);
        ASSERT_NE(vesk_GetCompute(compute), nullptr) << gpu.log_text();
    }
    void TearDown() override {
        ForceBlockShapeCpuFallback(false);
        vesk_FreeCompute(compute);
        vesk_WaitForIdleDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        gpu.destroy();
        LibraryMemoryTest::TearDown();
    }

    // An array image of the block levels (identity swizzle, so the raw channels are read).
    vesk_image_handle Upload(uint32_t format, uint32_t width, uint32_t height, uint32_t layers, uint32_t levels,
                             const uint8_t* data, uint64_t size) {
        vesk_image_info_t info = vesk_CreateImageInfo(width, height);
        info.format = format;
        info.layer_count = layers;
        info.mip_levels = levels;
        info.flags = kBlockShapeImageFlags;
        vesk_image_handle handle = vesk_CreateImage(gpu.device, &info);
        vesk_image_t* image = vesk_GetImage(handle);
        EXPECT_NE(image, nullptr) << gpu.log_text();
        if (!image) return handle;
        uint32_t bytes_per_block = 0;
        vesk_GetFormatPixelData(format, nullptr, nullptr, nullptr, nullptr, &bytes_per_block);
        std::vector<vesk_buffer_image_region_t> regions;
        uint64_t offset = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            vesk_buffer_image_region_t region = {};
            region.buffer_offset = offset;
            region.aspect_mask = 1;
            region.mip_level = level;
            region.layer_count = layers;
            region.width = width >> level ? width >> level : 1;
            region.height = height >> level ? height >> level : 1;
            region.depth = 1;
            regions.push_back(region);
            offset += Ktx2LevelBytes(width, height, layers, bytes_per_block, level);
        }
        EXPECT_EQ(offset, size);
        vesk_buffer_t* staging = vesk_CreateStagingBuffer(gpu.device, size, data);
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
        vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, levels, 0, layers);
        EXPECT_EQ(vesk_imm_CopyBufferRegionsToImage(queue, regions.data(), levels, staging, image), 1);
        vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, levels, 0, layers);
        EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
        vesk_FreeBufferNow(staging);
        return handle;
    }

    // What the sampler reads at one level of every layer: RGBA texels, layer after layer.
    std::vector<uint8_t> Fetch(vesk_image_handle handle, uint32_t width, uint32_t height, uint32_t layers, uint32_t level) {
        vesk_image_t* image = vesk_GetImage(handle);
        if (!image) return {};
        vesk_buffer_info_t info;
        vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_to_cpu);
        const uint64_t size = (uint64_t)width * height * layers * 4;
        vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, size, &info);
        FetchPush push = {vesk_AcquireSampledImageIndex(gpu.device, image, 3), vesk_AcquireStorageBufferIndex(gpu.device, buffer),
                          width, height, layers, level};
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_compute);
        EXPECT_EQ(vesk_imm_BindComputePipeline(queue, vesk_GetCompute(compute)), 1);
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        vesk_imm_DispatchCompute(queue, (width + 7) / 8, (height + 7) / 8, layers);
        EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
        const uint8_t* texels = (const uint8_t*)vesk_BufferData(buffer);
        std::vector<uint8_t> result(texels, texels + size);
        vesk_ReleaseStorageBufferIndex(gpu.device, push.buffer_index);
        vesk_FreeBufferNow(buffer);
        return result;
    }

    void Free(vesk_image_handle handle) {
        if (vesk_image_t* image = vesk_GetImage(handle)) vesk_ReleaseAllImageIndexes(gpu.device, image);
        vesk_FreeImageNow(handle);
    }

    test_kit::test_device gpu;
    vesk_shader_handle shader = {};
    vesk_compute_handle compute = {};
};

// Compares the sampler's RGBA texels with packed texels of `channels` channels, allowing each to
// differ by `tolerance`; false, reporting the first few, when any differs by more.
bool SameTexels(const std::vector<uint8_t>& gpu, const uint8_t* cpu, uint32_t channels, uint32_t width, uint32_t height,
                uint32_t tolerance, const std::string& what) {
    uint32_t differences = 0;
    for (uint64_t i = 0; i < gpu.size() / 4; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            if ((uint32_t)abs((int)gpu[4 * i + c] - (int)cpu[i * channels + c]) <= tolerance) continue;
            if (++differences <= 5) {
                ADD_FAILURE() << what << ": texel " << i % width << "," << i / width % height << " layer " << i / width / height
                              << " channel " << c << ": GPU " << (int)gpu[4 * i + c] << ", CPU " << (int)cpu[i * channels + c];
            }
        }
    }
    return differences == 0;
}

// BC7 decodes bit for bit as lavapipe samples it. BC4 and BC5 palettes follow the shape format's own
// rounded formulas ((6 e0 + e1 + 3) / 7 ...); lavapipe's interpolated entries lie up to two steps
// from them (its own approximation of the same fractions), while endpoints, 0 and 255 are exact.
uint32_t Tolerance(uint32_t format) { return format == 9 ? 0 : 2; }

// Whether texel (x, y) of channel c of a BC4 or BC5 stream takes an endpoint or a fixed 0 or 255.
bool TakesAnExactValue(const std::vector<uint8_t>& stream, const BlockFormatInfo& row, uint32_t width, uint32_t x, uint32_t y,
                       uint32_t c) {
    const uint8_t* block = &stream[((y / 4) * (width / 4) + x / 4) * row.bytes_per_block + 8 * c];
    uint64_t bits = 0;
    for (uint32_t k = 0; k < 6; ++k) bits |= (uint64_t)block[2 + k] << (8 * k);
    const uint32_t index = (bits >> (3 * ((y % 4) * 4 + x % 4))) & 7u;
    return index < 2 || (block[0] <= block[1] && index >= 6);
}

// The encoder's files in every block format, plain and supercompressed: loaded for the GPU, their
// levels sampled there equal the codec's decode of the same blocks, and the CPU fallback's pixels
// equal what the GPU samples at level 0.
TEST_F(BlockShapesOnGpu, EncodedShapesSampleAsTheCodecDecodes) {
    struct Size {
        uint32_t width, height, frames, kind;
    };
    const Size sizes[] = {{64, 64, 1, shape_test::kStillLife}, {30, 18, 3, shape_test::kSmoke}, {20, 20, 2, shape_test::kLandscape}};
    for (uint32_t format = 6; format <= 9; ++format) {
        for (bool supercompress : {false, true}) {
            for (const Size& size : sizes) {
                const std::string what = "format " + std::to_string(format) + (supercompress ? " zstd " : " plain ") +
                                         std::to_string(size.width) + "x" + std::to_string(size.height) + "x" +
                                         std::to_string(size.frames);
                SCOPED_TRACE(what);
                const std::vector<uint8_t> file = ShapeFile(format, size.width, size.height, size.frames, supercompress, size.kind);
                ASSERT_FALSE(file.empty());
                const vyr_shape_format_info_s info = ShapeFormatUploadInfo(format);
                vyr_render_image_s blocks = {};
                ForceBlockShapeCpuFallback(false);
                ASSERT_EQ(vesk__vyr_load_block_shape(gpu.device, &info, file.data(), file.size(), &blocks), nullptr);
                ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
                ASSERT_NE(levels, nullptr);
                EXPECT_EQ(blocks.levels, levels->level_count);
                EXPECT_EQ(blocks.format, info.block_format);
                EXPECT_EQ(blocks.frames, size.frames);
                uint64_t offset = 0;
                for (uint32_t level = 0; level < levels->level_count; ++level) {
                    EXPECT_EQ(memcmp(blocks.bitmap.data + offset, levels->decoded_data[level], levels->uncompressed_sizes[level]), 0);
                    offset += levels->uncompressed_sizes[level];
                }
                EXPECT_EQ(blocks.bitmap.size, offset);

                vesk_image_handle image =
                    Upload(blocks.format, size.width, size.height, size.frames, blocks.levels, blocks.bitmap.data, blocks.bitmap.size);
                const BlockFormatInfo& row = *ShapeBlockFormatRow(format);
                for (uint32_t level = 0; level < 2 && level < levels->level_count; ++level) {
                    const uint32_t width = size.width >> level ? size.width >> level : 1;
                    const uint32_t height = size.height >> level ? size.height >> level : 1;
                    const std::vector<uint8_t> sampled = Fetch(image, width, height, size.frames, level);
                    std::vector<uint8_t> decoded((uint64_t)width * height * row.channels * size.frames);
                    const uint64_t layer_blocks = levels->uncompressed_sizes[level] / size.frames;
                    for (uint32_t layer = 0; layer < size.frames; ++layer) {
                        DecodeBlockPlane(row, levels->decoded_data[level] + layer * layer_blocks, width, height,
                                         decoded.data() + (uint64_t)layer * width * height * row.channels);
                    }
                    EXPECT_TRUE(SameTexels(sampled, decoded.data(), row.channels, width, height, Tolerance(format),
                                           what + " level " + std::to_string(level)));
                    if (level == 0) {
                        ForceBlockShapeCpuFallback(true);
                        vyr_render_image_s pixels = {};
                        ASSERT_EQ(vesk__vyr_load_block_shape(gpu.device, &info, file.data(), file.size(), &pixels), nullptr);
                        EXPECT_EQ(pixels.levels, 0u);
                        EXPECT_EQ(pixels.format, info.pixel_format);
                        EXPECT_EQ(pixels.bitmap.height, size.height * size.frames);
                        EXPECT_TRUE(SameTexels(sampled, pixels.bitmap.data, row.channels, width, height, Tolerance(format), what + " fallback"));
                        free(pixels.bitmap.data);
                    }
                }
                Free(image);
                free(levels);
                free(blocks.bitmap.data);
            }
        }
    }
}

// Random blocks: BC7 blocks of each mode (every partition among them) and BC4/BC5 blocks of any
// endpoints, decoded by the codec exactly as the GPU samples them.
TEST_F(BlockShapesOnGpu, RandomBlocksDecodeAsTheGpuSamplesThem) {
    const uint32_t width = 256, height = 128, blocks = width / 4 * (height / 4);
    uint32_t state = 12345;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    };
    for (uint32_t format : {6u, 8u, 9u}) {
        const BlockFormatInfo& row = *ShapeBlockFormatRow(format);
        std::vector<uint8_t> stream((uint64_t)blocks * row.bytes_per_block);
        for (uint8_t& byte : stream) byte = (uint8_t)next();
        if (format == 9) {
            // Block b is of mode b % 8: mode bits set, the rest random.
            for (uint32_t b = 0; b < blocks; ++b) {
                uint8_t& first = stream[16 * b];
                const uint32_t mode = b % 8;
                first = (uint8_t)((first & ~((2u << mode) - 1)) | (1u << mode));
            }
        }
        SCOPED_TRACE("format " + std::to_string(format));
        vesk_image_handle image = Upload(row.gpu_format, width, height, 1, 1, stream.data(), stream.size());
        const std::vector<uint8_t> sampled = Fetch(image, width, height, 1, 0);
        std::vector<uint8_t> decoded((uint64_t)width * height * row.channels);
        DecodeBlockPlane(row, stream.data(), width, height, decoded.data());
        EXPECT_TRUE(SameTexels(sampled, decoded.data(), row.channels, width, height, Tolerance(format), "random blocks"));
        if (format != 9) {
            uint32_t inexact = 0;
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    for (uint32_t c = 0; c < row.channels; ++c) {
                        const uint8_t g = sampled[(y * width + x) * 4 + c], d = decoded[(y * width + x) * row.channels + c];
                        if (TakesAnExactValue(stream, row, width, x, y, c)) {
                            inexact += g != d;
                        }
                    }
                }
            }
            EXPECT_EQ(inexact, 0u) << "endpoints and the fixed values decode exactly";
        }
        Free(image);
    }
}

} // namespace
