// Choosing and describing the GPU: the decisions of device bring-up that need no driver. The Vulkan
// module reads each physical device into a plain description and asks these functions which one
// to take, which features it offers, and how to name it; each logs its findings to the device's
// log as device creation does. Tests drive them with made-up descriptions.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_API_VERSION_1_2 0x402000u
#define VESK_API_VERSION_1_3 0x403000u
#define VESK_NO_GPU_CHOSEN 0xFFFFFFFFu
#define VESK_GPU_TYPE_DISCRETE 2u          // Vulkan's physical device type of a discrete GPU
#define VESK_NVIDIA_VENDOR_ID 0x10DEu
#define VESK_DRIVER_VERSION_TEXT_SIZE 64   // bytes of a driver version text, zero included
#define VESK_REQUIRED_FEATURE_COUNT 11
#define VESK_DEPTH_FORMAT_CANDIDATE_COUNT 5
#define VESK_MINIMUM_BUFFER_ALIGNMENT 256ull // the general buffer alignment is never below this

// The device extensions bring-up looks for.
enum vesk_gpu_extension : uint32_t {
    vesk_gpu_extension_swapchain = 0x1,        // "VK_KHR_swapchain"
    vesk_gpu_extension_synchronization2 = 0x2, // "VK_KHR_synchronization2"
    vesk_gpu_extension_dynamic_rendering = 0x4, // "VK_KHR_dynamic_rendering"
    vesk_gpu_extension_memory_budget = 0x8,    // "VK_EXT_memory_budget"
};

// What choosing needs to know of one physical device.
typedef struct vesk_gpu_description_t {
    const char* name;
    uint32_t device_type;                  // Vulkan physical device type
    uint32_t api_version;                  // the device's Vulkan version
    uint32_t vendor_id;
    uint32_t driver_version;               // raw, as the driver reports it
    uint32_t extensions;                   // vesk_gpu_extension bits present
    int32_t extension_result;              // result of enumerating the extensions
    uint32_t extension_count;              // extensions enumerated
    uint32_t sampler_anisotropy;           // 1 when the feature is present
} vesk_gpu_description_t;

// The API version bring-up asks for: 1.3 when the instance supports 1.3 or later, else 1.2.
uint32_t vesk__requested_api_version(uint32_t instance_version);

// "NVIDIA %u.%02u" for NVIDIA's numbering, else "%u.%u.%u"; at most size bytes with the zero.
void vesk__format_driver_version(uint32_t vendor_id, uint32_t driver_version, char* buffer, uint32_t size);
// Logs "\t<name> (Vulkan a.b.c, driver <version>)".
void vesk__log_gpu_name(vesk_device_t* device, const vesk_gpu_description_t* gpu);

// True when the GPU has the extensions the renderer needs: the swapchain, and synchronization-2
// when the lower of its own and the instance's API version is below 1.3. Logs the rejection with
// the missing names otherwise.
bool vesk__check_gpu_extensions(vesk_device_t* device, const vesk_gpu_description_t* gpu, uint32_t instance_api_version);
// The extension check, then sampler anisotropy (logged when missing).
bool vesk__gpu_is_suitable(vesk_device_t* device, const vesk_gpu_description_t* gpu, uint32_t instance_api_version);
// The GPU to use, logged: the one device when it is suitable; of several, the first suitable
// discrete GPU, else the first suitable one. VESK_NO_GPU_CHOSEN, with the fatal log line and a
// console warning, when there are none or none is suitable.
uint32_t vesk__choose_gpu(vesk_device_t* device, const vesk_gpu_description_t* gpus, uint32_t count,
                          uint32_t instance_api_version);

// The renderer's minimum feature set, in the order it is checked and logged.
extern const char* const vesk_required_feature_names[VESK_REQUIRED_FEATURE_COUNT];
// True when every required feature is present; otherwise logs a "MISSING (required)" line per
// missing one, the fatal line, and warns on the console.
bool vesk__check_required_features(vesk_device_t* device, const bool present[VESK_REQUIRED_FEATURE_COUNT]);

// Optional features always enabled when the GPU has them, and those enabled only on request.
#define VESK_OPTIONAL_FEATURES_AUTOMATIC 0x1F0FFu
#define VESK_OPTIONAL_FEATURES_OPT_IN 0xF00u
// The enabled-feature word: supported opt-ins that were requested, and every supported automatic one.
uint32_t vesk__enabled_feature_word(uint32_t supported, uint32_t requested);
// Logs "Optional capabilities (supported by hardware):" and one yes/no line per optional feature.
void vesk__log_optional_capabilities(vesk_device_t* device, uint32_t supported);

// The numerically smaller of the colour and depth sample-count masks (compared, not intersected),
// reduced to its highest count of 64, 32, 16, 8, 4, 2; else 1.
uint32_t vesk__max_usable_sample_count(uint32_t color_sample_counts, uint32_t depth_sample_counts);
// The largest of the uniform, storage and texel buffer offset alignments, the non-coherent atom
// size, and 256.
uint64_t vesk__general_buffer_alignment(uint64_t uniform, uint64_t storage, uint64_t texel, uint64_t atom);

// Depth formats in order of preference (Vulkan format numbers): D32 float, D32 float S8, D24 S8,
// D16, D16 S8.
extern const uint32_t vesk_depth_format_candidates[VESK_DEPTH_FORMAT_CANDIDATE_COUNT];
// The first candidate for which usable(format) holds; 0 when none does.
template <typename Usable>
inline uint32_t vesk__choose_depth_format(Usable usable) {
    for (uint32_t format : vesk_depth_format_candidates) {
        if (usable(format)) return format;
    }
    return 0;
}

// The names of the set queue flags from the lowest, joined by ", " ("NONE" for none), as a renderer
// text in the allocator; the caller frees it. Null when memory runs out.
vesk_text_t vesk__queue_flags_to_string(yorp_allocator* allocator, uint32_t flags);
