// The window module: the only part of the renderer that includes GLFW. The rest of the renderer
// sees a window only as a vesk_window_data_t (vesk.h) and the two functions below.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vesk/vesk_glfw.h"

// Makes the Vulkan surface of a GLFW window on an instance (both passed as their handles) with no
// allocator; returns the VkResult, and on success writes the VkSurfaceKHR to surface_out.
int32_t vesk__glfw_create_window_surface(void* glfw_window, void* instance, void* surface_out);

// The minimised-window rule of the size callback, on sizes already queried: a framebuffer below 1 x 1
// reports the last valid size instead when one is known; a valid one becomes the last valid size.
void vesk__keep_last_framebuffer_size(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height);
