// vesk_glfw: GLFW windows for the renderer, kept apart from the core interface (vesk.h). The
// renderer knows a window only as a vesk_window_data_t (vesk.h); these functions make GLFW windows,
// fill that record for them and bring up a device with the instance extensions GLFW needs. GLFW
// itself is initialised by vesk_implglfw_CreateVulkanDevice.
#pragma once

#include "vesk/vesk.h"

// Makes a GLFW window without a client API, at (x, y) or maximised, and fills data (zeroed first).
// When GLFW cannot make it, data has a null window, and a context on it fails to be created.
// The window gets GLFW window-size and framebuffer-size callbacks that keep the sizes GLFW reports
// for it: an application that sets its own size callbacks on it afterwards passes each event on to
// the callback it replaced (the one glfwSetWindowSizeCallback or glfwSetFramebufferSizeCallback returns).
vesk_window_data_t* vesk_implglfw_CreateWindow(vesk_window_data_t* data, int32_t x, int32_t y, int32_t width, int32_t height,
                                               bool maximised, const char* title);
// The size callback vesk_implglfw_CreateWindow installs in the window data: the sizes of the window's
// last size events (the present checks them every frame, and GLFW's own size queries each wait for
// the X server); a window not made here is asked for them. While the framebuffer is 0 x 0 (a
// minimised window) it reports the last valid framebuffer size instead; otherwise it remembers the new one.
int32_t vesk_implglfw_GetWindowSizeCallback(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height,
                                            int32_t* window_width, int32_t* window_height);
bool vesk_implglfw_WindowIsFocused(void* glfw_window);                                   // the window has the input focus
void vesk_implglfw_DestroyWindow(vesk_context_t* context);                              // destroys the GLFW window of the context's window data
// Initialises GLFW and makes a Vulkan device with the instance extensions GLFW needs for window
// surfaces and a 32 MiB host block; flags are vesk_device_flags. Null when GLFW or the device fails.
vesk_device_t* vesk_implglfw_CreateVulkanDevice(uint32_t flags);
// The same with the log, "vesk_log.txt", in log_folder (the caller's string, read while the device is made); null: no log file.
vesk_device_t* vesk_implglfw_CreateVulkanDeviceLoggingTo(uint32_t flags, const char* log_folder);
