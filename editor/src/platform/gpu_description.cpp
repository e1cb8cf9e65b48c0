// The one-line description of the GPU and its driver that a crash report carries.
#include <stdio.h>
#include <string.h>

#include "platform/crash_handler.h"
#include "platform/crash_reports.h"
#include "vesk/vesk.h"

namespace vyr_editor {

// Vulkan's packed version: major in bits 22-28, minor in bits 12-21, patch in bits 0-11.
static uint32_t version_major(uint32_t version) { return (version >> 22) & 0x7Fu; }
static uint32_t version_minor(uint32_t version) { return (version >> 12) & 0x3FFu; }
static uint32_t version_patch(uint32_t version) { return version & 0xFFFu; }

void FormatGpuDescription(const vesk_gpu_identity_t& identity, char (&text)[kGpuDescriptionSize]) {
    // The whole line fits this buffer (three texts of at most 255 characters each and the numbers); the
    // description keeps its first 255 characters. The driver version is printed raw: each vendor
    // encodes it its own way.
    char line[3 * VESK_GPU_IDENTITY_TEXT_SIZE + 128];
    snprintf(line, sizeof(line), "%.255s | vendor 0x%04X device 0x%04X | Vulkan %u.%u.%u | driver %.255s %.255s (raw %u)",
             identity.device_name, identity.vendor_id, identity.device_id, version_major(identity.api_version),
             version_minor(identity.api_version), version_patch(identity.api_version), identity.driver_name,
             identity.driver_info, identity.driver_version);
    size_t length = strnlen(line, sizeof(text) - 1);
    memcpy(text, line, length);
    text[length] = 0;
}

bool DescribeGpuForCrashReport(vesk_device_t* device, char (&text)[kGpuDescriptionSize]) {
    text[0] = 0;
    vesk_gpu_identity_t identity;
    if (!vesk_GetGPUIdentity(device, &identity)) return false;
    FormatGpuDescription(identity, text);
    return true;
}

void RecordGpuInfoForCrashReport(vesk_device_t* device) {
    char text[kGpuDescriptionSize];
    if (DescribeGpuForCrashReport(device, text)) SetCrashReportGpuInfo(text);
}

} // namespace vyr_editor
