// The preview's kept background image: made at the target's size, moved to the sampled layout at
// once (the graphs that import it are built with it there, and leave it there), and the look it
// last showed.
#include "render/kept_background.h"

#include <string.h>

namespace vyr_editor {

bool PrepareKeptBackground(KeptBackground* kept, vesk_context_t* context, uint32_t width, uint32_t height) {
    if (vesk_GetImage(kept->image) && kept->width == width && kept->height == height) return true;
    vesk_device_t* device = vesk_GetContextDevice(context);
    if (!device) return false;
    ReleaseKeptBackground(kept);
    // The cached graphs import the image by value: none may run with the one just given up.
    vesk_FlushCachedFrameGraphs(context);
    vesk_image_info_t info = vesk_CreateImageInfo(width, height);
    info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_color_attachment;
    vesk_image_handle handle = vesk_CreateImage(device, &info);
    vesk_image_t* image = vesk_GetImage(handle);
    if (!image) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    const bool ready = queue && vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, 1, 0, 1);
    if (!vesk_imm_EndCommandBuffer(queue) || !ready) {
        vesk_FreeImage(handle);
        return false;
    }
    kept->device = device;
    kept->image = handle;
    kept->width = width;
    kept->height = height;
    kept->drawn = false;
    return true;
}

bool KeepBackgroundFor(KeptBackground* kept, const BackgroundLook& look) {
    if (kept->drawn && memcmp(&kept->look, &look, sizeof(look)) == 0) return true;
    kept->drawing = look;
    return false;
}

void NoteKeptBackgroundDrawn(KeptBackground* kept) {
    kept->look = kept->drawing;
    kept->drawn = true;
}

vesk_image_t* KeptBackgroundImage(const KeptBackground& kept) { return vesk_GetImage(kept.image); }

void ReleaseKeptBackground(KeptBackground* kept) {
    if (vesk_IsValidHandle(kept->image)) vesk_FreeImage(kept->image);
    *kept = {};
}

} // namespace vyr_editor
