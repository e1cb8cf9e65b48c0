// The Vulkan side of the swapchain: what the surface offers, the choices made over it (the rules
// are in context/swapchain_selection.cpp), the swapchain with its images, views and semaphores,
// and their destruction.

#include <stdio.h>
#include <string.h>

#include "context/swapchain_selection.h"
#include "core/log.h"
#include "device/device.h"
#include "memory/vector.h"
#include "resources/images.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"

// Makes a swapchain in one pass and takes it apart again. vesk__vk_initialise_swapchain queries
// the surface, turns the answers into a swapchain_choice, records that choice on the context and
// swapchain, creates the handle, then builds image records, semaphores and views from it. The
// backend record must exist beforehand, because each Vulkan object is stored in it or in the
// swapchain's vectors as it is made. A failed step returns false and leaves the earlier objects
// there, where vesk__vk_cleanup_swapchain_backend finds them by their non-null handles and vector
// counts.
static_assert(sizeof(VkSurfaceFormatKHR) == sizeof(vesk_surface_format_t) &&
                  offsetof(VkSurfaceFormatKHR, colorSpace) == offsetof(vesk_surface_format_t, color_space),
              "a surface format is read as the selection rules' record");

void vesk__vk_fill_swapchain_operations(vesk_platform_t* table) {
    table->new_swapchain_backend = vesk__vk_new_swapchain_backend;
    table->initialise_swapchain = vesk__vk_initialise_swapchain;
    table->cleanup_swapchain_backend = vesk__vk_cleanup_swapchain_backend;
}

// The record is zeroed so that its handles start as VK_NULL_HANDLE and its semaphore vector starts
// empty, which is what lets cleanup run on a swapchain that was half made or not made at all.
// Returns null when the allocation fails. The block comes from the context allocator, and cleanup
// gives it back to the same one.
void* vesk__vk_new_swapchain_backend(vesk_context_t* context) {
    vesk_swapchain_backend_t* backend =
        (vesk_swapchain_backend_t*)vesk__allocate(vesk__context_allocator(context), sizeof(vesk_swapchain_backend_t));
    if (backend) memset(backend, 0, sizeof(*backend));
    return backend;
}

// ------------------------------------------------------------------------------------------------
// What the surface offers
// ------------------------------------------------------------------------------------------------

// The surface's capabilities, formats and present modes; the two arrays are temporary blocks of the
// context allocator (free_surface_support gives them back).
struct surface_support {
    VkSurfaceCapabilitiesKHR capabilities;
    VkSurfaceFormatKHR* formats;
    uint32_t format_count;
    VkPresentModeKHR* modes;
    uint32_t mode_count;
};

// Works on a partly filled record too: a null array is skipped, and both pointers are nulled
// afterwards so that a second call does nothing. The counts and capabilities are left as they
// were.
static void free_surface_support(vesk_context_t* context, surface_support* support) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (support->formats) yorp_Free(allocator, support->formats);
    if (support->modes) yorp_Free(allocator, support->modes);
    support->formats = nullptr;
    support->modes = nullptr;
}

// Fills the record with Vulkan's two-call pattern, first the counts and then the arrays. On false
// the record may still own one or both arrays, so the caller has to run free_surface_support
// whatever the result.
static bool query_surface_support(vesk_context_t* context, surface_support* support) {
    VkPhysicalDevice gpu = vesk__vk_device_backend(context->device)->physical_device;
    VkSurfaceKHR surface = vesk__vk_context_backend(context)->surface;
    yorp_allocator* allocator = vesk__context_allocator(context);
    // Comes before the first return, so that the caller's free_surface_support sees null pointers
    // and not stack garbage when the capabilities query fails.
    memset(support, 0, sizeof(*support));
    if (!VESK__VK_CHECK(context->device, vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &support->capabilities))) return false;
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &support->format_count, nullptr);
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &support->mode_count, nullptr);
    // Without a format there is nothing to choose from, so this ends the query. An empty list of
    // present modes is let through, and vesk__choose_present_mode then receives a count of 0.
    if (support->format_count == 0) return false;
    support->formats = (VkSurfaceFormatKHR*)vesk__allocate(allocator, sizeof(VkSurfaceFormatKHR) * support->format_count);
    // One element more than needed keeps the request above zero bytes when the surface reports no
    // modes, so a null result here means a failed allocation.
    support->modes = (VkPresentModeKHR*)vesk__allocate(allocator, sizeof(VkPresentModeKHR) * (support->mode_count + 1));
    if (!support->formats || !support->modes) return false;
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &support->format_count, support->formats);
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &support->mode_count, support->modes);
    // The second calls overwrite the counts with the number of entries really written, which may
    // differ from the first answer, so the format count is tested again.
    return support->format_count > 0;
}

// Logs each family's present support; true when a family that can draw can present.
static bool graphics_family_presents(vesk_context_t* context) {
    vesk_device_t* device = context->device;
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkSurfaceKHR surface = vesk__vk_context_backend(context)->surface;
    bool presentable = false;
    for (uint32_t family = 0; family < vesk__vec_count(backend->queue_family_properties); ++family) {
        // Starts as false so that a query that fails without writing its result counts as no
        // support.
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(backend->physical_device, family, surface, &supported);
        vesk__log(device, "Queue family %i present support: %s\n", (int)family, supported ? "yes" : "no");
        // There is no early exit once a family qualifies, so the log covers the whole list.
        // Presenting and drawing must meet in the same family: one that presents without the
        // graphics bit does not count.
        if (supported && (backend->queue_family_properties[family].queueFlags & VK_QUEUE_GRAPHICS_BIT)) presentable = true;
    }
    if (!presentable) {
        vesk__log(device, "Fatal: no graphics-capable queue family can present to this window surface.\n");
        vesk__print_warning("No graphics queue family supports presentation to the window surface.\n");
    }
    return presentable;
}

// ------------------------------------------------------------------------------------------------
// Extent
// ------------------------------------------------------------------------------------------------

vesk_extent_t vesk__vk_choose_swap_extent(vesk_context_t* context, const VkSurfaceCapabilitiesKHR* capabilities) {
    // The size comes from the window's callback where there is one, otherwise from the surface's
    // current extent, and is then clamped to the surface's limits. As a side effect the window
    // size is stored on the context, and record_choice later divides by it.
    vesk_window_data_t* window = &context->window;
    // Vulkan uses 0xFFFFFFFF for a surface whose size is decided by the swapchain; as a signed
    // value that reads as -1. The callback, when set, replaces these starting values.
    int32_t framebuffer_width = (int32_t)capabilities->currentExtent.width;
    int32_t framebuffer_height = (int32_t)capabilities->currentExtent.height;
    int32_t window_width = framebuffer_width, window_height = framebuffer_height;
    if (window->size_callback) {
        window->size_callback(window, &framebuffer_width, &framebuffer_height, &window_width, &window_height);
    }
    window->window_width = window_width;
    window->window_height = window_height;
    vesk_extent_t minimum = {capabilities->minImageExtent.width, capabilities->minImageExtent.height};
    vesk_extent_t maximum = {capabilities->maxImageExtent.width, capabilities->maxImageExtent.height};
    return vesk__clamp_swap_extent(framebuffer_width, framebuffer_height, minimum, maximum);
}

// ------------------------------------------------------------------------------------------------
// The swapchain and what belongs to it
// ------------------------------------------------------------------------------------------------

// The choices a swapchain is made with.
struct swapchain_choice {
    vesk_surface_format_t format;
    uint32_t present_mode;
    vesk_extent_t extent;
    uint32_t image_count;
    uint32_t usage;
    uint32_t composite_alpha;
};

// Fills the choice from the surface's answers and the context's settings. False means that no
// swapchain can be made, either because the extent is empty or because no usage could be settled;
// the choice is then incomplete and must not be used.
static bool choose(vesk_context_t* context, const surface_support* support, swapchain_choice* choice) {
    vesk_device_t* device = context->device;
    const VkSurfaceCapabilitiesKHR* capabilities = &support->capabilities;
    // The cast relies on the layout asserted at the top of the file: the array is read in place,
    // without a converted copy.
    choice->format = vesk__choose_surface_format(device, (const vesk_surface_format_t*)support->formats, support->format_count,
                                                 context->create_info.swapchain_format);
    choice->present_mode = vesk__choose_present_mode((const uint32_t*)support->modes, support->mode_count,
                                                     (context->flags & vesk_context_flag_vsync) != 0);
    // Also updates the context's window size, so it has to run before record_choice.
    choice->extent = vesk__vk_choose_swap_extent(context, capabilities);
    if (choice->extent.width == 0 || choice->extent.height == 0) {
        // A window that has never had a framebuffer (0 x 0 from the start) cannot have a swapchain yet.
        vesk__log(device, "Swapchain: the window has no framebuffer yet (%ux%u); no swapchain is made.\n", choice->extent.width,
                  choice->extent.height);
        return false;
    }
    choice->image_count = vesk__choose_image_count(capabilities->minImageCount, capabilities->maxImageCount);
    choice->composite_alpha = vesk__choose_composite_alpha(device, capabilities->supportedCompositeAlpha);
    return vesk__choose_swapchain_usage(device, capabilities->supportedUsageFlags, &choice->usage);
}

// The context's record of what the swapchain was made with.
static void record_choice(vesk_context_t* context, vesk_swapchain_t* swapchain, const swapchain_choice* choice) {
    // The scale is framebuffer pixels per window unit: an extent 2560 wide over a window 1280 wide
    // gives 2.0. A width of zero or less keeps the previous scale and avoids dividing by zero.
    int32_t window_width = context->window.window_width;
    if (window_width > 0) context->dpi_scale = (float)choice->extent.width / (float)window_width;
    context->window_extent[0] = choice->extent.width;
    context->window_extent[1] = choice->extent.height;
    // make_image_records and make_views read the format and extent from here and not from the
    // choice, so this record has to be written before they run.
    swapchain->format = choice->format.format;
    swapchain->color_space = choice->format.color_space;
    swapchain->present_mode = choice->present_mode;
    swapchain->extent[0] = choice->extent.width;
    swapchain->extent[1] = choice->extent.height;
}

// Creates the swapchain and stores its handle in the backend record of context->swapchain. On
// failure the stored handle is reset to null, so cleanup does not try to destroy it.
static bool create_swapchain_handle(vesk_context_t* context, const VkSurfaceCapabilitiesKHR* capabilities,
                                    const swapchain_choice* choice) {
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = backend->surface;
    // This is a minimum. The driver may create more images, so later steps count what
    // vkGetSwapchainImagesKHR returns: a request for 3 that yields 4 leads to 4 image records and
    // 4 render-finished semaphores.
    info.minImageCount = choice->image_count;
    info.imageFormat = (VkFormat)choice->format.format;
    info.imageColorSpace = (VkColorSpaceKHR)choice->format.color_space;
    info.imageExtent = {choice->extent.width, choice->extent.height};
    info.imageArrayLayers = 1;
    info.imageUsage = choice->usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Passing the surface's current transform back means the presentation engine applies no
    // rotation of its own.
    info.preTransform = capabilities->currentTransform;
    info.compositeAlpha = (VkCompositeAlphaFlagBitsKHR)choice->composite_alpha;
    info.presentMode = (VkPresentModeKHR)choice->present_mode;
    // Pixels hidden behind other windows may be discarded, so the contents of a presented image
    // cannot be relied on for reading back.
    info.clipped = VK_TRUE;
    // Nothing is handed over from an earlier swapchain. A surface can have one live swapchain at a
    // time, so a previous one must be destroyed before this call or creation fails.
    info.oldSwapchain = VK_NULL_HANDLE;
    vesk__vk_context_tag(context, vesk_platform_command_swapchain);
    vesk_swapchain_backend_t* record = vesk__vk_swapchain_backend(context->swapchain);
    VkResult result = vkCreateSwapchainKHR(device->device, &info, &backend->callbacks, &record->swapchain);
    if (result != VK_SUCCESS) {
        record->swapchain = VK_NULL_HANDLE;
        vesk__print_warning("vkCreateSwapchainKHR failed with VkResult %i (extent %ux%u, image count %u, format %i, present mode %i)\n",
                            (int)result, choice->extent.width, choice->extent.height, choice->image_count,
                            (int)choice->format.format, (int)choice->present_mode);
        vesk__vk_note_result(device, result);
        return false;
    }
    vesk__vk_note_result(device, VK_SUCCESS);
    return true;
}

// The swapchain's images as image records, each with a backend holding the swapchain's image.
static bool make_image_records(vesk_context_t* context, vesk_swapchain_t* swapchain) {
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    VkSwapchainKHR handle = vesk__vk_swapchain_backend(swapchain)->swapchain;
    yorp_allocator* allocator = vesk__context_allocator(context);
    uint32_t count = 0;
    if (!VESK__VK_CHECK(context->device, vkGetSwapchainImagesKHR(device, handle, &count, nullptr)) || count == 0) return false;
    VkImage* handles = (VkImage*)vesk__allocate(allocator, sizeof(VkImage) * count);
    if (!handles) return false;
    // The second call may change count, and the evaluation order of && ensures that the two
    // vectors are reserved with the updated number.
    bool made = VESK__VK_CHECK(context->device, vkGetSwapchainImagesKHR(device, handle, &count, handles)) &&
                vesk__vec_reserve_to(allocator, swapchain->images, count) && vesk__vec_reserve_to(allocator, swapchain->views, count);
    if (made) {
        swapchain->image_count = count;
        // Both arrays are zeroed before their counts are set, because cleanup walks them by count.
        // If the backend of image 2 out of 3 cannot be allocated, images 0 and 1 own one and image
        // 2 holds null, which cleanup skips.
        memset(swapchain->images, 0, sizeof(vesk_image_t) * count);
        memset(swapchain->views, 0, sizeof(vesk_image_view_t*) * count);
        vesk__vec_set_count(swapchain->images, count);
        vesk__vec_set_count(swapchain->views, count);
    }
    for (uint32_t i = 0; made && i < count; ++i) {
        vesk_image_t* image = &swapchain->images[i];
        image->header = vesk__object_word(vesk_struct_type_image);
        image->store = vesk__device_store(context->device, vesk_device_store_images);
        image->info = {swapchain->extent[0], swapchain->extent[1], 1, 1, 1, swapchain->format, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                       vesk_image_flag_color_attachment | vesk_image_flag_external_memory, 0, 0, 0, 0};
        // Each backend is a separate block, freed by cleanup. The VkImage inside belongs to the
        // swapchain and must not be passed to vkDestroyImage.
        vesk_image_backend_t* backend = (vesk_image_backend_t*)vesk__allocate(allocator, sizeof(vesk_image_backend_t));
        if (!backend) {
            made = false;
            break;
        }
        *backend = {handles[i], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                    (VkFormat)swapchain->format, swapchain->extent[0], swapchain->extent[1], 1};
        image->backend = backend;
    }
    // Reached on success and failure alike; the handles have been copied into the backends by now,
    // so the temporary array is no longer needed.
    yorp_Free(allocator, handles);
    return made;
}

static bool create_semaphore(vesk_context_t* context, VkSemaphore* semaphore) {
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vesk__vk_context_tag(context, vesk_platform_command_semaphore);
    return VESK__VK_CHECK(context->device, vkCreateSemaphore(device, &info, &vesk__vk_context_backend(context)->callbacks, semaphore));
}

// Two image-available semaphores, then one render-finished semaphore per image.
static bool make_semaphores(vesk_context_t* context, vesk_swapchain_t* swapchain) {
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    // Iterates by reference so that each handle lands directly in the backend. If the second
    // creation fails, the first is already where cleanup looks for it.
    for (VkSemaphore& semaphore : backend->image_available) {
        if (!create_semaphore(context, &semaphore)) return false;
    }
    yorp_allocator* allocator = vesk__context_allocator(context);
    // Room is reserved before any of these semaphores exists, so a failed allocation here leaves
    // no new handle behind. There is one per image because a present may still be waiting on its
    // semaphore until that same image is acquired again.
    if (!vesk__vec_reserve_to(allocator, backend->render_finished, swapchain->image_count)) return false;
    for (uint32_t i = 0; i < swapchain->image_count; ++i) {
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (!create_semaphore(context, &semaphore)) return false;
        // Pushed after creation has succeeded, so the vector holds no null handles and cleanup can
        // destroy its entries without a test.
        vesk__vec_push(allocator, backend->render_finished, semaphore);
    }
    return true;
}

// One 2D colour view per image; a view that cannot be made leaves a null entry.
static void make_views(vesk_context_t* context, vesk_swapchain_t* swapchain) {
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t i = 0; i < swapchain->image_count; ++i) {
        vesk_image_t* image = &swapchain->images[i];
        vesk_image_view_t* view = (vesk_image_view_t*)vesk__allocate(allocator, sizeof(vesk_image_view_t));
        if (!view) continue;
        memset(view, 0, sizeof(*view));
        view->header = vesk__object_word(vesk_struct_type_image_view);
        // Points into the images vector, so that vector must not be grown or moved while the views
        // exist.
        view->image = image;
        VkImageViewCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = ((vesk_image_backend_t*)image->backend)->image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = (VkFormat)swapchain->format;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView handle = VK_NULL_HANDLE;
        vesk__vk_context_tag(context, vesk_platform_command_image_view);
        if (!VESK__VK_CHECK(context->device,
                            vkCreateImageView(device, &info, &vesk__vk_context_backend(context)->callbacks, &handle))) {
            yorp_Free(allocator, view);
            // The entry keeps the null written by make_image_records. The loop goes on, so one
            // failed view does not cost the others theirs, and code that reads views has to expect
            // null.
            continue;
        }
        view->view = (void*)handle;
        swapchain->views[i] = view;
    }
}

// Runs the steps in order and stops at the first failure. True means that the swapchain, image
// records and semaphores exist; views are not part of that promise, since make_views reports
// nothing. On false the caller still has to clean up the backend.
bool vesk__vk_initialise_swapchain(vesk_context_t* context) {
    vesk_swapchain_t* swapchain = context->swapchain;
    surface_support support;
    bool made = query_surface_support(context, &support) && graphics_family_presents(context);
    swapchain_choice choice = {};
    made = made && choose(context, &support, &choice);
    if (made) record_choice(context, swapchain, &choice);
    made = made && create_swapchain_handle(context, &support.capabilities, &choice);
    // Runs whether or not the steps above succeeded, since a failed query can leave arrays behind.
    // The choice holds its own copies, so nothing later needs them.
    free_surface_support(context, &support);
    if (!made || !make_image_records(context, swapchain) || !make_semaphores(context, swapchain)) return false;
    make_views(context, swapchain);
    return true;
}

// Destroys whatever exists, including the remains of a failed initialisation. Nothing here waits
// for the device, so work that uses the views, images or semaphores must have finished before the
// call.
void vesk__vk_cleanup_swapchain_backend(vesk_swapchain_t* swapchain) {
    vesk_context_t* context = swapchain->context;
    vesk_swapchain_backend_t* backend = vesk__vk_swapchain_backend(swapchain);
    if (!backend) return;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    const VkAllocationCallbacks* callbacks = &vesk__vk_context_backend(context)->callbacks;
    yorp_allocator* allocator = vesk__context_allocator(context);
    // Views go first because they refer to images that vanish with the swapchain.
    for (uint32_t i = 0; i < vesk__vec_count(swapchain->views); ++i) {
        vesk_image_view_t* view = swapchain->views[i];
        if (!view) continue;
        vkDestroyImageView(device, (VkImageView)view->view, callbacks);
        vesk__clear_object_header(view);
        yorp_Free(allocator, view);
        swapchain->views[i] = nullptr;
    }
    for (uint32_t i = 0; i < vesk__vec_count(swapchain->images); ++i) {
        // Frees the host record alone; the VkImage it names is released by vkDestroySwapchainKHR
        // below.
        if (swapchain->images[i].backend) yorp_Free(allocator, swapchain->images[i].backend);
        swapchain->images[i].backend = nullptr;
    }
    if (backend->swapchain) vkDestroySwapchainKHR(device, backend->swapchain, callbacks);
    for (VkSemaphore semaphore : backend->image_available) {
        if (semaphore) vkDestroySemaphore(device, semaphore, callbacks);
    }
    for (uint32_t i = 0; i < vesk__vec_count(backend->render_finished); ++i) {
        vkDestroySemaphore(device, backend->render_finished[i], callbacks);
    }
    vesk__vec_free(allocator, backend->render_finished);
    yorp_Free(allocator, backend);
    // With this pointer cleared, a second cleanup returns at the null test near the top.
    swapchain->backend = nullptr;
}
