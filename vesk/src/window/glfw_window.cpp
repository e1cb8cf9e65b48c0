// GLFW windows as the renderer sees them: making one and its window data, the sizes kept from its
// size events, the size callback, the focus query and destruction.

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

// The sizes GLFW last reported for a window the glue made, kept by the window's size callbacks. GLFW's
// own size queries each wait for the X server, and the present asks for the size every frame. A
// window's slot is taken when it is made (the slots in turn when all are taken); a window without
// one is asked for its sizes. GLFW runs on the main thread only.
#define VESK__GLFW_KEPT_WINDOWS 8

struct vesk__glfw_kept_sizes {
    GLFWwindow* window;
    int32_t framebuffer_width, framebuffer_height;
    int32_t window_width, window_height;
};

static vesk__glfw_kept_sizes vesk__glfw_kept[VESK__GLFW_KEPT_WINDOWS];
static uint32_t vesk__glfw_next_kept = 0; // the slot taken next when every slot holds a window

// The slot holding `window`; with a null window, a free slot.
static vesk__glfw_kept_sizes* vesk__glfw_find_kept(GLFWwindow* window) {
    for (vesk__glfw_kept_sizes& kept : vesk__glfw_kept)
        if (kept.window == window) return &kept;
    return nullptr;
}

// A new window's slot: the one of its address (a destroyed window's memory may be reused), else a
// free one, else the slots in turn.
static vesk__glfw_kept_sizes* vesk__glfw_take_kept(GLFWwindow* window) {
    vesk__glfw_kept_sizes* slot = vesk__glfw_find_kept(window);
    if (!slot) slot = vesk__glfw_find_kept(nullptr);
    if (!slot) slot = &vesk__glfw_kept[vesk__glfw_next_kept++ % VESK__GLFW_KEPT_WINDOWS];
    *slot = {};
    slot->window = window;
    return slot;
}

static void vesk__glfw_on_window_size(GLFWwindow* window, int width, int height) {
    if (vesk__glfw_kept_sizes* kept = vesk__glfw_find_kept(window)) kept->window_width = width, kept->window_height = height;
}

static void vesk__glfw_on_framebuffer_size(GLFWwindow* window, int width, int height) {
    if (vesk__glfw_kept_sizes* kept = vesk__glfw_find_kept(window)) kept->framebuffer_width = width, kept->framebuffer_height = height;
}

// Keeps the new window's sizes and installs the callbacks that keep them (a new window has none to pass events on to).
static void vesk__glfw_keep_sizes(GLFWwindow* window) {
    vesk__glfw_kept_sizes* kept = vesk__glfw_take_kept(window);
    glfwGetWindowSize(window, &kept->window_width, &kept->window_height);
    glfwGetFramebufferSize(window, &kept->framebuffer_width, &kept->framebuffer_height);
    glfwSetWindowSizeCallback(window, vesk__glfw_on_window_size);
    glfwSetFramebufferSizeCallback(window, vesk__glfw_on_framebuffer_size);
}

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
    vesk__glfw_keep_sizes(window);
    data->window = window;
    data->native_window = (void*)(uintptr_t)glfwGetX11Window(window);
    data->native_display = glfwGetX11Display();
    return data;
}

int32_t vesk_implglfw_GetWindowSizeCallback(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height,
                                            int32_t* window_width, int32_t* window_height) {
    GLFWwindow* window = (GLFWwindow*)data->window;
    *framebuffer_width = *framebuffer_height = *window_width = *window_height = 0;
    if (const vesk__glfw_kept_sizes* kept = window ? vesk__glfw_find_kept(window) : nullptr) {
        *framebuffer_width = kept->framebuffer_width, *framebuffer_height = kept->framebuffer_height;
        *window_width = kept->window_width, *window_height = kept->window_height;
    } else if (window) {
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
    if (vesk__glfw_kept_sizes* kept = vesk__glfw_find_kept((GLFWwindow*)context->window.window)) *kept = {};
    glfwDestroyWindow((GLFWwindow*)context->window.window);
    context->window.window = nullptr;
    context->window.native_window = nullptr;
}
