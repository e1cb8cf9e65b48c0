// GLFW windows as the renderer sees them: making one and its window data, the size callback, the
// focus query and destruction.

#include <string.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// GLFW's X11 accessors. Its native header also pulls in the XRandR headers, which this system does
// not install, so the two functions used are declared here with their C signatures (an X11 Window
// is an unsigned long, a Display is only handed on).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
extern "C" void* glfwGetX11Display(void);

#include "context/context.h"
#include "window/window.h"

vesk_window_data_t* vesk_implglfw_CreateWindow(vesk_window_data_t* data, int32_t x, int32_t y, int32_t width, int32_t height,
                                               bool maximised, const char* title) {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_MAXIMIZED, maximised ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    memset(data, 0, sizeof(*data));
    data->window_width = width;
    data->window_height = height;
    data->size_callback = vesk_implglfw_GetWindowSizeCallback;
    if (!window) return data; // no window: a context made on this data fails cleanly
    if (maximised) {
        glfwGetWindowSize(window, &data->window_width, &data->window_height);
    } else {
        glfwSetWindowPos(window, x, y);
    }
    data->window = window;
    data->native_window = (void*)(uintptr_t)glfwGetX11Window(window);
    data->native_display = glfwGetX11Display();
    return data;
}

int32_t vesk_implglfw_GetWindowSizeCallback(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height,
                                            int32_t* window_width, int32_t* window_height) {
    GLFWwindow* window = (GLFWwindow*)data->window;
    *framebuffer_width = *framebuffer_height = *window_width = *window_height = 0;
    if (window) {
        glfwGetFramebufferSize(window, framebuffer_width, framebuffer_height);
        glfwGetWindowSize(window, window_width, window_height);
    }
    vesk__keep_last_framebuffer_size(data, framebuffer_width, framebuffer_height);
    return *framebuffer_height;
}

bool vesk_implglfw_WindowIsFocused(void* glfw_window) {
    return glfw_window && glfwGetWindowAttrib((GLFWwindow*)glfw_window, GLFW_FOCUSED) != 0;
}

void vesk_implglfw_DestroyWindow(vesk_context_t* context) {
    if (!context->window.window) return;
    glfwDestroyWindow((GLFWwindow*)context->window.window);
    context->window.window = nullptr;
    context->window.native_window = nullptr;
}
