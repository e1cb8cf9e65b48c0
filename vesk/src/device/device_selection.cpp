// Choosing and describing the GPU, from plain descriptions the Vulkan module fills.

#include "device/device_selection.h"

#include <stdio.h>

#include "core/log.h"
#include "device/device.h"

// Turns raw Vulkan numbers about physical devices into decisions and log text. Driver and API
// versions arrive packed in one integer and are split by the macros below. vesk__choose_gpu is the
// way in for picking a device: it logs the candidates, passes them through the extension and
// anisotropy checks and returns an index into the caller's array or VESK_NO_GPU_CHOSEN. The
// feature, limit and queue-flag helpers do not depend on that choice and work only on the values
// passed to them. No state is kept between calls; the constant tables are shared and read only.
#define VESK__VERSION_MAJOR(v) (((v) >> 22) & 0x7Fu)
#define VESK__VERSION_MINOR(v) (((v) >> 12) & 0x3FFu)
#define VESK__VERSION_PATCH(v) ((v) & 0xFFFu)
// NVIDIA packs its driver version differently from Vulkan: ten bits of major, then eight of minor.
// Raw 2246066176 gives 535 and 129 here, while the standard macros would read it as 23.516.0.
#define VESK__NVIDIA_MAJOR(v) ((v) >> 22)
#define VESK__NVIDIA_MINOR(v) (((v) >> 14) & 0xFFu)

// The order is a contract with the caller of vesk__check_required_features, whose present array
// uses the same indices. Moving a name without moving its flag would report the wrong feature. An
// initialiser shorter than the count would leave null pointers at the end.
const char* const vesk_required_feature_names[VESK_REQUIRED_FEATURE_COUNT] = {
    "shaderSampledImageArrayDynamicIndexing",
    "shaderUniformBufferArrayDynamicIndexing",
    "shaderStorageBufferArrayDynamicIndexing",
    "shaderStorageImageArrayDynamicIndexing",
    "descriptorBindingPartiallyBound",
    "runtimeDescriptorArray",
    "descriptorBindingSampledImageUpdateAfterBind",
    "descriptorBindingStorageImageUpdateAfterBind",
    "descriptorBindingStorageBufferUpdateAfterBind",
    "timelineSemaphore",
    "synchronization2",
};

// vesk__choose_depth_format walks this list from the top and stops at the first usable entry, so
// moving a line changes which format is picked. If 126 and 130 are refused, 129 is the next one
// tried. An entry of 0 could not be told from its result for no usable format.
const uint32_t vesk_depth_format_candidates[VESK_DEPTH_FORMAT_CANDIDATE_COUNT] = {
    126, // D32 float
    130, // D32 float S8 uint
    129, // D24 unorm S8 uint
    124, // D16 unorm
    128, // D16 unorm S8 uint
};

// Patch numbers and later minors are dropped from the answer: an instance reporting 1.4 (0x404000)
// still yields exactly 0x403000. Packed versions compare correctly as plain integers because the
// major sits above the minor and the minor above the patch.
uint32_t vesk__requested_api_version(uint32_t instance_version) {
    return instance_version >= VESK_API_VERSION_1_3 ? VESK_API_VERSION_1_3 : VESK_API_VERSION_1_2;
}

// The vendor decides the layout, so the id must come from the same device as the version. The
// longest results are 15 characters for NVIDIA and 13 otherwise, well within
// VESK_DRIVER_VERSION_TEXT_SIZE; snprintf cuts the text to fit a smaller buffer.
void vesk__format_driver_version(uint32_t vendor_id, uint32_t driver_version, char* buffer, uint32_t size) {
    if (vendor_id == VESK_NVIDIA_VENDOR_ID) {
        snprintf(buffer, size, "NVIDIA %u.%02u", VESK__NVIDIA_MAJOR(driver_version), VESK__NVIDIA_MINOR(driver_version));
    } else {
        snprintf(buffer, size, "%u.%u.%u", VESK__VERSION_MAJOR(driver_version), VESK__VERSION_MINOR(driver_version),
                 VESK__VERSION_PATCH(driver_version));
    }
}

// Only the driver version depends on the vendor. The API version uses the standard Vulkan layout
// on every GPU, so it is split here directly.
void vesk__log_gpu_name(vesk_device_t* device, const vesk_gpu_description_t* gpu) {
    char driver[VESK_DRIVER_VERSION_TEXT_SIZE];
    vesk__format_driver_version(gpu->vendor_id, gpu->driver_version, driver, sizeof(driver));
    vesk__log(device, "\t%s (Vulkan %u.%u.%u, driver %s)\n", gpu->name, VESK__VERSION_MAJOR(gpu->api_version),
              VESK__VERSION_MINOR(gpu->api_version), VESK__VERSION_PATCH(gpu->api_version), driver);
}

// ------------------------------------------------------------------------------------------------
// Suitability and the choice
// ------------------------------------------------------------------------------------------------

bool vesk__check_gpu_extensions(vesk_device_t* device, const vesk_gpu_description_t* gpu, uint32_t instance_api_version) {
    // The lower version governs, since a 1.3 device under a 1.2 instance can only be used as 1.2.
    // Synchronization-2 became core in 1.3, so in that case it must still come from the extension.
    uint32_t api = gpu->api_version < instance_api_version ? gpu->api_version : instance_api_version;
    bool swapchain = (gpu->extensions & vesk_gpu_extension_swapchain) != 0;
    bool synchronization2 = (gpu->extensions & vesk_gpu_extension_synchronization2) != 0;
    bool needs_synchronization2 = api < VESK_API_VERSION_1_3;
    // Past this line at least one of the two extensions is missing, so the rejection header is
    // followed by one or two "Missing" lines.
    if (swapchain && (synchronization2 || !needs_synchronization2)) return true;

    char driver[VESK_DRIVER_VERSION_TEXT_SIZE];
    vesk__format_driver_version(gpu->vendor_id, gpu->driver_version, driver, sizeof(driver));
    // The raw driver number is logged beside the decoded one, and the enumeration result beside
    // the count, so that a failed enumeration can be told from a driver that really lacks the
    // extension.
    vesk__log(device, "Device rejected: %s (Vulkan %u.%u.%u, driver %s, raw %u). Extension enumeration result %i returned %u extensions.\n",
              gpu->name, VESK__VERSION_MAJOR(gpu->api_version), VESK__VERSION_MINOR(gpu->api_version),
              VESK__VERSION_PATCH(gpu->api_version), driver, gpu->driver_version, (int)gpu->extension_result,
              gpu->extension_count);
    if (!swapchain) vesk__log(device, "\tMissing required device extension: %s\n", "VK_KHR_swapchain");
    if (needs_synchronization2 && !synchronization2) {
        vesk__log(device, "\tMissing required device extension: %s\n", "VK_KHR_synchronization2");
    }
    return false;
}

bool vesk__gpu_is_suitable(vesk_device_t* device, const vesk_gpu_description_t* gpu, uint32_t instance_api_version) {
    // The extension check runs first and ends the test when it fails, so a GPU that lacks both an
    // extension and anisotropy is logged only for the extension.
    if (!vesk__check_gpu_extensions(device, gpu, instance_api_version)) return false;
    if (gpu->sampler_anisotropy) return true;
    vesk__log(device, "Device rejected: %s does not support sampler anisotropy.\n", gpu->name);
    return false;
}

static bool is_discrete(const vesk_gpu_description_t* gpu) { return gpu->device_type == VESK_GPU_TYPE_DISCRETE; }

uint32_t vesk__choose_gpu(vesk_device_t* device, const vesk_gpu_description_t* gpus, uint32_t count,
                          uint32_t instance_api_version) {
    // Returning here keeps "none found" apart from "none suitable"; with a count of 0 the code
    // below would end in the second message.
    if (count == 0) {
        vesk__log(device, "Fatal: no GPUs with Vulkan support were found.\n");
        vesk__print_warning("No GPUs with Vulkan support were found.\n");
        return VESK_NO_GPU_CHOSEN;
    }
    vesk__log(device, "Found %i devices\n", (int)count);
    for (uint32_t i = 0; i < count; ++i) vesk__log_gpu_name(device, &gpus[i]);

    // Index 0 is a valid choice, so "nothing yet" needs a value that no real index takes.
    uint32_t chosen = VESK_NO_GPU_CHOSEN;
    if (count == 1) {
        if (vesk__gpu_is_suitable(device, &gpus[0], instance_api_version)) {
            vesk__log(device, is_discrete(&gpus[0]) ? "The one device found is suitable and is a discrete GPU\n"
                                                    : "The one device found is suitable\n");
            chosen = 0;
        }
    } else {
        uint32_t first_suitable = VESK_NO_GPU_CHOSEN;
        // The search ends at the first suitable discrete GPU, so later devices are neither tested
        // nor logged as rejected. With a suitable integrated GPU at 0, an unsuitable discrete one
        // at 1 and a suitable discrete one at 2, first_suitable is 0 and chosen becomes 2.
        for (uint32_t i = 0; i < count && chosen == VESK_NO_GPU_CHOSEN; ++i) {
            if (!vesk__gpu_is_suitable(device, &gpus[i], instance_api_version)) continue;
            if (first_suitable == VESK_NO_GPU_CHOSEN) first_suitable = i;
            if (is_discrete(&gpus[i])) {
                vesk__log(device, "Found suitable device that is a discrete GPU: \n");
                vesk__log_gpu_name(device, &gpus[i]);
                chosen = i;
            }
        }
        // Reached with nothing chosen only after every device was tested, so the earliest suitable
        // non-discrete GPU is taken. Without device 2 in the case above, the answer would be 0.
        if (chosen == VESK_NO_GPU_CHOSEN && first_suitable != VESK_NO_GPU_CHOSEN) {
            vesk__log(device, "Found suitable device:\n");
            vesk__log_gpu_name(device, &gpus[first_suitable]);
            chosen = first_suitable;
        }
    }
    if (chosen == VESK_NO_GPU_CHOSEN) {
        vesk__log(device, "Fatal: none of the %i Vulkan device(s) found are suitable (missing required extensions or sampler anisotropy).\n",
                  (int)count);
        vesk__print_warning("No suitable GPU found. Check the log for details.\n");
    }
    return chosen;
}

// ------------------------------------------------------------------------------------------------
// Features
// ------------------------------------------------------------------------------------------------

bool vesk__check_required_features(vesk_device_t* device, const bool present[VESK_REQUIRED_FEATURE_COUNT]) {
    bool all = true;
    for (uint32_t i = 0; i < VESK_REQUIRED_FEATURE_COUNT; ++i) {
        // The loop goes on after a missing feature so that one run logs the whole list.
        if (present[i]) continue;
        vesk__log(device, "  MISSING (required): %s\n", vesk_required_feature_names[i]);
        all = false;
    }
    if (!all) {
        vesk__log(device, "Fatal: GPU does not meet the Vesk minimum spec (see MISSING lines above).\n");
        vesk__print_warning("GPU does not meet the Vesk minimum spec. See the log for the missing feature(s).\n");
    }
    return all;
}

uint32_t vesk__enabled_feature_word(uint32_t supported, uint32_t requested) {
    // Opt-ins need both words, while automatic features ignore the request. With supported 0x301
    // and requested 0x500, the opt-in part is 0x100 and the automatic part 0x001, giving 0x101:
    // 0x200 was not asked for and 0x400 is not supported.
    return (supported & requested & VESK_OPTIONAL_FEATURES_OPT_IN) | (supported & VESK_OPTIONAL_FEATURES_AUTOMATIC);
}

// The capability lines of the log, in their order.
static const struct {
    // Used directly as a format string with one string argument, so each entry needs exactly one
    // %s.
    const char* format;
    uint32_t bit;
} capability_lines[] = {
    {"  multi_draw_indirect: %s\n", vesk_device_feature_multi_draw_indirect},
    {"  buffer_device_address: %s\n", vesk_device_feature_buffer_device_address},
    {"  nonuniform_storage_buffer_indexing: %s\n", vesk_device_feature_nonuniform_storage_buffer_indexing},
    {"  nonuniform_uniform_buffer_indexing: %s\n", vesk_device_feature_nonuniform_uniform_buffer_indexing},
    {"  nonuniform_storage_image_indexing: %s\n", vesk_device_feature_nonuniform_storage_image_indexing},
    {"  nonuniform_sampled_image_indexing: %s\n", vesk_device_feature_nonuniform_sampled_image_indexing},
    {"  anisotropic_filtering: %s\n", vesk_device_feature_anisotropic_filtering},
    {"  wireframe: %s\n", vesk_device_feature_wireframe},
    {"  texture_compression_bc: %s\n", vesk_device_feature_texture_compression_bc},
    {"  texture_compression_astc_ldr: %s\n", vesk_device_feature_texture_compression_astc_ldr},
    {"  texture_compression_etc2: %s\n", vesk_device_feature_texture_compression_etc2},
    {"  scalar_block_layout: %s\n", vesk_device_feature_scalar_block_layout},
    {"  tessellation (opt-in): %s\n", vesk_device_feature_tessellation},
    {"  geometry_shader (opt-in): %s\n", vesk_device_feature_geometry_shader},
    {"  shader_int64 (opt-in): %s\n", vesk_device_feature_shader_int64},
    {"  fragment_stores_and_atomics (opt-in): %s\n", vesk_device_feature_fragment_stores_and_atomics},
};

void vesk__log_optional_capabilities(vesk_device_t* device, uint32_t supported) {
    vesk__log(device, "Optional capabilities (supported by hardware):\n");
    // These lines show what the hardware supports, not what is enabled: an opt-in can read "yes"
    // and still be off.
    for (const auto& line : capability_lines) vesk__log(device, line.format, (supported & line.bit) ? "yes" : "no");
}

// ------------------------------------------------------------------------------------------------
// Limits and names
// ------------------------------------------------------------------------------------------------

uint32_t vesk__max_usable_sample_count(uint32_t color_sample_counts, uint32_t depth_sample_counts) {
    uint32_t counts = color_sample_counts < depth_sample_counts ? color_sample_counts : depth_sample_counts;
    // A Vulkan sample-count bit has the value of the count itself, so samples serves as both mask
    // and answer. For counts of 0x0F the tests at 64, 32 and 16 fail and 8 is returned. A mask
    // with none of these bits, even 0, gives 1.
    for (uint32_t samples = 64; samples > 1; samples >>= 1) {
        if (counts & samples) return samples;
    }
    return 1;
}

// The largest value can stand for all of them because Vulkan's alignment limits are powers of two,
// so it is a multiple of the smaller ones. Inputs 64, 16, 16, 64 give the floor of 256; a storage
// alignment of 512 would give 512.
uint64_t vesk__general_buffer_alignment(uint64_t uniform, uint64_t storage, uint64_t texel, uint64_t atom) {
    const uint64_t alignments[] = {uniform, storage, texel, atom};
    uint64_t largest = VESK_MINIMUM_BUFFER_ALIGNMENT;
    for (uint64_t value : alignments) {
        if (value > largest) largest = value;
    }
    return largest;
}

// Takes a bit position, not a mask: 0x100 is asked for as 8. Position 7 has no name here and falls
// to the default. The names are literals, so the caller frees nothing.
static const char* queue_flag_name(uint32_t bit) {
    switch (bit) {
    case 0: return "GRAPHICS";
    case 1: return "COMPUTE";
    case 2: return "TRANSFER";
    case 3: return "SPARSE BINDING";
    case 4: return "PROTECTED";
    case 5: return "VIDEO_DECODE";
    case 6: return "VIDEO_ENCODE";
    case 8: return "OPTICAL_FLOW";
    default: return "Unknown Queue Flag";
    }
}

vesk_text_t vesk__queue_flags_to_string(yorp_allocator* allocator, uint32_t flags) {
    vesk_text_t text = nullptr;
    if (flags == 0) return vesk_SetText(allocator, &text, "NONE") ? text : nullptr;
    if (!vesk_SetText(allocator, &text, "")) return nullptr;
    bool first = true;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // Each set bit adds its own name, with the separator in front of all but the first: flags
        // 0x101 become "GRAPHICS, OPTICAL_FLOW". When an append fails the partial text is freed,
        // so the caller gets a whole list or null.
        if (!vesk_AppendTextf(allocator, &text, "%s%s", first ? "" : ", ", queue_flag_name(bit))) {
            vesk_FreeText(allocator, &text);
            return nullptr;
        }
        first = false;
    }
    return text;
}
