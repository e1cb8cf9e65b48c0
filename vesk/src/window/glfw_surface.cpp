// A GLFW window's Vulkan surface. GLFW makes it; the Vulkan header is included for the types of
// GLFW's surface function only.

#include <vulkan/vulkan.h>
#include <GLFW/glfw3.h>

#include "window/window.h"

int32_t vesk__glfw_create_window_surface(void* glfw_window, void* instance, void* surface_out) {
    return (int32_t)glfwCreateWindowSurface((VkInstance)instance, (GLFWwindow*)glfw_window, nullptr, (VkSurfaceKHR*)surface_out);
}
