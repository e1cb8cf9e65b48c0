// The choices a swapchain is made with, as rules over what the surface reports: surface format,
// present mode, extent, image count, usage and composite alpha. Formats, colour spaces, modes and
// flags are Vulkan numbers; nothing here calls the graphics API, so the rules are tested as tables.
// The format choice writes its reasoning to the device log, line by line.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_COLOR_SPACE_SRGB_NONLINEAR 0u
#define VESK_SWAPCHAIN_USAGE 0x10u            // colour attachment: the one usage a swapchain image needs

// Composite alpha bits (Vulkan numbering).
enum vesk_composite_alpha : uint32_t {
    vesk_composite_alpha_opaque = 0x1,
    vesk_composite_alpha_pre_multiplied = 0x2,
    vesk_composite_alpha_post_multiplied = 0x4,
    vesk_composite_alpha_inherit = 0x8,
};

// A format and colour space a surface offers.
typedef struct vesk_surface_format_t {
    uint32_t format;
    uint32_t color_space;
} vesk_surface_format_t;

// The format for a preference (0: none): the preference, then B8G8R8A8 sRGB, R8G8B8A8 sRGB,
// B8G8R8A8 unorm, R8G8B8A8 unorm, each only in the sRGB non-linear colour space; else the first
// offered. A surface offering only "undefined" gets B8G8R8A8 sRGB. count must be at least 1.
vesk_surface_format_t vesk__choose_surface_format(vesk_device_t* device, const vesk_surface_format_t* formats, uint32_t count,
                                                  uint32_t preference);
// FIFO with vsync; otherwise the first MAILBOX or IMMEDIATE offered, else FIFO.
uint32_t vesk__choose_present_mode(const uint32_t* modes, uint32_t count, bool vsync);
// One more than the surface's minimum, lowered to its maximum when it has one (not 0).
uint32_t vesk__choose_image_count(uint32_t minimum, uint32_t maximum);
// The framebuffer size, each axis lowered to the surface's maximum, then raised to its minimum
// (negative sizes count as 0). The surface's current extent is not used.
vesk_extent_t vesk__clamp_swap_extent(int32_t framebuffer_width, int32_t framebuffer_height, vesk_extent_t minimum,
                                      vesk_extent_t maximum);
// Colour attachment when the surface supports it: true with *usage set. False (and a log line)
// when it does not: a swapchain without that usage cannot be drawn to, so none is made.
bool vesk__choose_swapchain_usage(vesk_device_t* device, uint32_t supported, uint32_t* usage);
// OPAQUE when supported, else the first of INHERIT, PRE_MULTIPLIED, POST_MULTIPLIED supported (logged),
// else OPAQUE.
uint32_t vesk__choose_composite_alpha(vesk_device_t* device, uint32_t supported);
