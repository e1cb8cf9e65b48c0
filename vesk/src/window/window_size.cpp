// The window data's memory of its last valid framebuffer size, which keeps a minimised window's
// swapchain at a usable size.

#include "window/window.h"

void vesk__keep_last_framebuffer_size(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height) {
    bool minimised = *framebuffer_width < 1 || *framebuffer_height < 1;
    if (minimised) {
        if (data->last_framebuffer_width > 0 && data->last_framebuffer_height > 0) {
            *framebuffer_width = data->last_framebuffer_width;
            *framebuffer_height = data->last_framebuffer_height;
        }
        return;
    }
    data->last_framebuffer_width = *framebuffer_width;
    data->last_framebuffer_height = *framebuffer_height;
}
