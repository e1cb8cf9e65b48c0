// Render passes round a pass group's tasks. With dynamic rendering the group's attachments are
// begun directly; a device without it uses classic render passes, cached by the group's rendering
// hash for the device's life, with a framebuffer made at every begin and destroyed when its
// frame-in-flight slot comes round again.

#include <string.h>

#include "context/context.h"
#include "context/swapchain.h"
#include "core/log.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/host_memory.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_frame.h"
#include "vulkan/vk_image_backend.h"

// Sized for the worst case of the classic path: each colour with a resolve target of its own, plus
// depth. It bounds the description, view and clear arrays, which is why the colour count is
// clamped before they are filled.
#define VESK__CLASSIC_ATTACHMENTS (VESK_MAX_COLOR_ATTACHMENTS * 2 + 1) // colours, their resolves, depth

// The device's classic render passes by rendering hash.
struct vesk_classic_render_passes_t {
    // The handle itself is the value, so entries need no allocation of their own. A zero-filled
    // map is the valid empty state the cache starts from.
    vesk_map passes;                  // rendering hash -> VkRenderPass (stored as the value pointer)
};

// Takes the address of the field holding the view, so the view is looked up each time a pass
// begins. A null field or a null view gives VK_NULL_HANDLE; the classic path then refuses to
// begin, while the dynamic path passes the null view on to Vulkan.
static VkImageView view_handle(vesk_image_view_t** field) {
    return field && *field ? (VkImageView)(*field)->view : VK_NULL_HANDLE;
}

// The clear colour of a colour attachment: the swapchain's for the swapchain, else the resource's
// (as declared, on the root).
static VkClearValue color_clear(const vesk_command_list_t* list, const vesk_color_attachment_t& attachment) {
    // Zeroed first, so an attachment with neither swapchain nor resource clears to zero in all
    // four channels.
    VkClearValue clear = {};
    const float* color = nullptr;
    // An attachment marked present on a context without a swapchain falls through to the resource
    // branch.
    if (attachment.present && list->context->swapchain) {
        color = list->context->swapchain->clear_color;
    } else if (attachment.resource) {
        // The colour is read from the root because that is where it was declared; a resource
        // without a root is its own source.
        const vesk_resource_node_t* resource = attachment.resource->root ? attachment.resource->root : attachment.resource;
        color = resource->clear_color;
    }
    // Copies four floats, so the source must hold at least four.
    if (color) memcpy(clear.color.float32, color, sizeof(clear.color.float32));
    return clear;
}

// Width and height are held as pointers and read here, so each begin sees their current values. A
// missing pointer gives an extent of 0 in that direction.
static VkRect2D render_area(const vesk_pass_group_t* group) {
    VkRect2D area = {};
    area.offset = {group->render_area.x, group->render_area.y};
    area.extent.width = group->render_area.width ? *group->render_area.width : 0;
    area.extent.height = group->render_area.height ? *group->render_area.height : 0;
    return area;
}

// ------------------------------------------------------------------------------------------------
// Dynamic rendering
// ------------------------------------------------------------------------------------------------

static bool begin_render_pass(vesk_command_list_t* list, vesk_pass_group_t* group) {
    // Zero-filling matters: an attachment without a resolve view keeps resolve mode 0, which is
    // VK_RESOLVE_MODE_NONE.
    VkRenderingAttachmentInfo colors[VESK_MAX_COLOR_ATTACHMENTS] = {};
    uint32_t count = vesk__vec_count(group->color_attachments);
    // Colours beyond the fixed array are dropped rather than written past its end.
    if (count > VESK_MAX_COLOR_ATTACHMENTS) count = VESK_MAX_COLOR_ATTACHMENTS;
    for (uint32_t i = 0; i < count; ++i) {
        const vesk_color_attachment_t& attachment = group->color_attachments[i];
        VkRenderingAttachmentInfo& info = colors[i];
        info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        info.imageView = view_handle(attachment.view);
        // Dynamic rendering performs no layout transitions, so the image must already be in this
        // layout when the pass begins.
        info.imageLayout = (VkImageLayout)attachment.layout;
        // The test is on the field's address, not on the view it holds. A resolved colour averages
        // its samples into the resolve view when rendering ends.
        if (attachment.resolve_view) {
            info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            info.resolveImageView = view_handle(attachment.resolve_view);
            info.resolveImageLayout = (VkImageLayout)attachment.resolve_layout;
        }
        info.loadOp = (VkAttachmentLoadOp)attachment.load_op;
        info.storeOp = (VkAttachmentStoreOp)attachment.store_op;
        info.clearValue = color_clear(list, attachment);
    }
    VkRenderingAttachmentInfo depth = {};
    // Depth takes part when its view field is set. Only the first clear value is used, as the
    // depth; the stencil value is 0 and no stencil attachment is given to the rendering info.
    if (group->depth.view) {
        depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth.imageView = view_handle(group->depth.view);
        depth.imageLayout = (VkImageLayout)group->depth.layout;
        depth.loadOp = (VkAttachmentLoadOp)group->depth.load_op;
        depth.storeOp = (VkAttachmentStoreOp)group->depth.store_op;
        depth.clearValue.depthStencil = {group->depth.clear_value[0], 0};
    }
    VkRenderingInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    info.renderArea = render_area(group);
    // Vulkan uses the layer count only when the view mask is 0; with a mask set, the mask's bits
    // choose the layers instead.
    info.layerCount = 1;
    info.viewMask = group->rendering.view_mask;
    info.colorAttachmentCount = count;
    info.pColorAttachments = count ? colors : nullptr;
    info.pDepthAttachment = group->depth.view ? &depth : nullptr;
    // Called through the pointer kept on the device backend, so that pointer must have been loaded
    // on any device that uses this path.
    vesk__vk_device_backend(list->device)->cmd_begin_rendering(vesk__vk_command_buffer(list), &info);
    // Nothing here can fail. The result exists because the classic version, installed in the same
    // table slot, can refuse to begin.
    return true;
}

static void end_render_pass(vesk_command_list_t* list) {
    vesk__vk_device_backend(list->device)->cmd_end_rendering(vesk__vk_command_buffer(list));
}

// ------------------------------------------------------------------------------------------------
// Classic render passes
// ------------------------------------------------------------------------------------------------

static bool any_resolve(const vesk_pass_group_t* group) {
    // One resolving colour is enough for the subpass to need a whole array of resolve references,
    // so the scan stops at the first.
    for (uint32_t i = 0; i < vesk__vec_count(group->color_attachments); ++i) {
        if (group->color_attachments[i].resolve_view) return true;
    }
    return false;
}

// Initial and final layout are the same, so the render pass itself never transitions an image; it
// must arrive in that layout and is left in it. The sample count is cast straight to the flag
// type, which works because the Vulkan bits equal the counts: 4 samples is VK_SAMPLE_COUNT_4_BIT,
// value 4.
static VkAttachmentDescription attachment_description(uint32_t format, uint32_t samples, uint32_t load_op, uint32_t store_op,
                                                      VkImageLayout layout) {
    VkAttachmentDescription description = {};
    description.format = (VkFormat)format;
    description.samples = (VkSampleCountFlagBits)samples;
    description.loadOp = (VkAttachmentLoadOp)load_op;
    description.storeOp = (VkAttachmentStoreOp)store_op;
    // Stencil contents are neither loaded nor kept, whatever the depth load and store operations
    // say.
    description.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    description.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    description.initialLayout = layout;
    description.finalLayout = layout;
    return description;
}

// Chains a one-subpass multiview record of the view mask onto the render pass info when the mask is set.
static void chain_view_mask(VkRenderPassCreateInfo* info, VkRenderPassMultiviewCreateInfo* multiview, const uint32_t* view_mask) {
    // The info keeps pointers to the multiview record and to the mask, so both must stay alive in
    // the caller until vkCreateRenderPass returns. A mask of 0 leaves pNext untouched, giving an
    // ordinary single-view pass.
    if (!*view_mask) return;
    multiview->sType = VK_STRUCTURE_TYPE_RENDER_PASS_MULTIVIEW_CREATE_INFO;
    multiview->subpassCount = 1;
    multiview->pViewMasks = view_mask;
    info->pNext = multiview;
}

// A render pass for the group's attachments: colours, their resolves, then depth; one subpass.
static VkRenderPass create_classic_render_pass(vesk_device_t* device, const vesk_pass_group_t* group) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkAttachmentDescription attachments[VESK__CLASSIC_ATTACHMENTS] = {};
    VkAttachmentReference colors[VESK_MAX_COLOR_ATTACHMENTS] = {};
    VkAttachmentReference resolves[VESK_MAX_COLOR_ATTACHMENTS] = {};
    VkAttachmentReference depth = {};
    uint32_t count = 0;
    uint32_t color_count = vesk__vec_count(group->color_attachments);
    if (color_count > VESK_MAX_COLOR_ATTACHMENTS) color_count = VESK_MAX_COLOR_ATTACHMENTS;
    // A sample count of 0 means unset and is treated as 1.
    uint32_t samples = group->rendering.sample_count ? group->rendering.sample_count : 1;
    for (uint32_t i = 0; i < color_count; ++i) {
        const vesk_color_attachment_t& color = group->color_attachments[i];
        attachments[count] = attachment_description(group->rendering.color_formats[i], samples, color.load_op, color.store_op,
                                                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        // The count is both the attachment's index and the running total. With two colours, only
        // the second resolved, and depth, the indices are colours 0 and 1, resolve 2 and depth 3.
        // begin_render_pass_legacy must fill its views in this same order.
        colors[i] = {count++, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    bool resolving = any_resolve(group);
    // Vulkan reads one resolve reference per colour once the array is given, so colours without a
    // resolve still need an entry, marked unused. In the example above, resolves[0] is unused and
    // resolves[1] points at attachment 2.
    for (uint32_t i = 0; resolving && i < color_count; ++i) {
        if (!group->color_attachments[i].resolve_view) {
            resolves[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
            continue;
        }
        // The resolve target has one sample and the colour's own format. Its old contents need no
        // loading because the resolve overwrites them, but the result must be stored.
        attachments[count] = attachment_description(group->rendering.color_formats[i], 1, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                                    VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        resolves[i] = {count++, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    if (group->depth.view) {
        attachments[count] = attachment_description(group->rendering.depth_format, samples, group->depth.load_op, group->depth.store_op,
                                                    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        depth = {count++, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = color_count;
    subpass.pColorAttachments = color_count ? colors : nullptr;
    // Left null when nothing resolves, so the array, still zeroed in that case, is never read as
    // references to attachment 0.
    subpass.pResolveAttachments = resolving ? resolves : nullptr;
    subpass.pDepthStencilAttachment = group->depth.view ? &depth : nullptr;
    const VkPipelineStageFlags attachment_stages =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    const VkAccessFlags attachment_writes = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    VkSubpassDependency dependencies[2] = {};
    // Makes the subpass wait for earlier work in the attachment stages before it writes. The
    // source access is 0, so this orders execution but does not make earlier writes available.
    dependencies[0] = {VK_SUBPASS_EXTERNAL, 0, attachment_stages, attachment_stages, 0, attachment_writes, 0};
    // Makes the attachment writes available after the pass, but names no later access, so it does
    // not by itself make them visible to a following reader.
    dependencies[1] = {0, VK_SUBPASS_EXTERNAL, attachment_stages, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, attachment_writes, 0, 0};
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = count;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    VkRenderPassMultiviewCreateInfo multiview = {};
    // A local copy gives the mask an address that stays valid through the create call below.
    uint32_t view_mask = group->rendering.view_mask;
    chain_view_mask(&info, &multiview, &view_mask);
    VkRenderPass render_pass = VK_NULL_HANDLE;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_render_pass);
    if (!VESK__VK_CHECK(device, vkCreateRenderPass(backend->device, &info, &backend->callbacks, &render_pass))) return VK_NULL_HANDLE;
    return render_pass;
}

// The cached render pass of the group's rendering hash, made on first use; null when it cannot be
// made or kept.
static VkRenderPass classic_render_pass(vesk_device_t* device, const vesk_pass_group_t* group) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    // The cache record is allocated on first need, so a device that never begins a classic pass or
    // makes the test pass carries none.
    if (!backend->classic_render_passes) {
        backend->classic_render_passes = (vesk_classic_render_passes_t*)vesk__allocate(allocator, sizeof(vesk_classic_render_passes_t));
        if (!backend->classic_render_passes) return VK_NULL_HANDLE;
        memset(backend->classic_render_passes, 0, sizeof(vesk_classic_render_passes_t));
    }
    vesk_map* passes = &backend->classic_render_passes->passes;
    uint32_t index = vesk__map_get_index(passes->entries, group->rendering_hash);
    // Only the hash is compared. The first group seen with a given hash fixes the formats,
    // samples, and load and store operations for every later group with the same hash.
    if (index != VESK_MAP_ABSENT) return (VkRenderPass)passes->values[index];
    VkRenderPass render_pass = create_classic_render_pass(device, group);
    if (!render_pass) return VK_NULL_HANDLE;
    // The map is the only owner of the new pass, so one that cannot be inserted is destroyed here
    // instead of leaking.
    if (!vesk__map_insert(allocator, passes, group->rendering_hash, (void*)render_pass)) {
        vkDestroyRenderPass(backend->device, render_pass, &backend->callbacks);
        return VK_NULL_HANDLE;
    }
    vesk__log(device, "Created legacy VkRenderPass (cache size: %i)\n", (int)vesk__vec_count(passes->entries));
    return render_pass;
}

// Vulkan requires that no submitted work still uses these passes when they are destroyed. Clearing
// the pointer at the end makes a second call do nothing and lets the cache be created again from
// empty.
void vesk__vk_cleanup_legacy_render_pass_cache(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (!backend->classic_render_passes) return;
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_map* passes = &backend->classic_render_passes->passes;
    // The handles must be destroyed before the map is freed, since the map's values are the only
    // record of them.
    for (uint32_t i = 0; i < vesk__vec_count(passes->values); ++i) {
        if (passes->values[i]) vkDestroyRenderPass(backend->device, (VkRenderPass)passes->values[i], &backend->callbacks);
    }
    vesk__map_free(allocator, passes);
    yorp_Free(allocator, backend->classic_render_passes);
    backend->classic_render_passes = nullptr;
}

// A framebuffer takes one mip of each attachment: an image with several mips gets a view of mip 0
// of its own, kept with the slot's framebuffers.
static VkImageView framebuffer_view(vesk_context_t* context, vesk_image_view_t** field) {
    VkImageView view = view_handle(field);
    const vesk_image_t* image = field && *field ? (*field)->image : nullptr;
    // A one-mip image can use its existing view directly. An image with, say, 5 mips goes on to
    // get a view of mip 0, because Vulkan requires framebuffer views to cover a single level.
    if (!view || !image || image->info.mip_levels <= 1 || !image->backend) return view;
    const auto* backend = (const vesk_image_backend_t*)image->backend;
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = backend->image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = (VkFormat)image->info.format;
    // Mip 0 only, layer 0 only, with the aspect taken from the image's backend so that the same
    // code serves colour and depth.
    info.subresourceRange = {backend->view_aspect, 0, 1, 0, 1};
    VkImageView single = VK_NULL_HANDLE;
    vesk_context_backend_t* context_backend = vesk__vk_context_backend(context);
    vesk__vk_context_tag(context, vesk_platform_command_image_view);
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    if (!VESK__VK_CHECK(context->device, vkCreateImageView(device, &info, &context_backend->callbacks, &single))) return VK_NULL_HANDLE;
    // The slot's list takes ownership, and flush_legacy_framebuffers destroys the view later. If
    // the push fails nothing would own it, so it is destroyed at once.
    if (!vesk__vec_push(vesk__context_allocator(context), context_backend->image_views[context->frame_in_flight], single)) {
        vkDestroyImageView(device, single, &context_backend->callbacks);
        return VK_NULL_HANDLE;
    }
    return single;
}

// Finds or makes the render pass, gathers views and clears in its attachment order, wraps them in
// a new framebuffer and records the begin. On false nothing has been recorded, so no matching end
// belongs in the command buffer.
static bool begin_render_pass_legacy(vesk_command_list_t* list, vesk_pass_group_t* group) {
    vesk_context_t* context = list->context;
    vesk_device_backend_t* device = vesk__vk_device_backend(list->device);
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    VkRenderPass render_pass = classic_render_pass(list->device, group);
    if (!render_pass) return false;

    VkImageView views[VESK__CLASSIC_ATTACHMENTS] = {};
    // Vulkan indexes clear values by attachment, so resolve targets take up a slot too; theirs
    // stay zero and are ignored because they are not cleared on load.
    VkClearValue clears[VESK__CLASSIC_ATTACHMENTS] = {};
    uint32_t count = 0;
    uint32_t color_count = vesk__vec_count(group->color_attachments);
    if (color_count > VESK_MAX_COLOR_ATTACHMENTS) color_count = VESK_MAX_COLOR_ATTACHMENTS;
    for (uint32_t i = 0; i < color_count; ++i) {
        clears[count] = color_clear(list, group->color_attachments[i]);
        views[count++] = framebuffer_view(context, group->color_attachments[i].view);
    }
    // Resolves follow all the colours, and depth comes last, matching the indices given out by
    // create_classic_render_pass. Interleaving them here would attach images to the wrong
    // references.
    for (uint32_t i = 0; i < color_count; ++i) {
        if (group->color_attachments[i].resolve_view) views[count++] = framebuffer_view(context, group->color_attachments[i].resolve_view);
    }
    if (group->depth.view) {
        // The clear is written before the count moves on, so it lands at the same index as the
        // depth view, after any resolves.
        clears[count].depthStencil = {group->depth.clear_value[0], 0};
        views[count++] = framebuffer_view(context, group->depth.view);
    }
    // One missing view abandons the whole begin. Single-mip views already made for other
    // attachments stay in the slot's list and go with its next flush.
    for (uint32_t i = 0; i < count; ++i) {
        if (!views[i]) return false;
    }
    VkRect2D area = render_area(group);
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = render_pass;
    info.attachmentCount = count;
    info.pAttachments = views;
    info.width = area.extent.width;
    info.height = area.extent.height;
    // One layer also suits multiview, where Vulkan requires a framebuffer layer count of 1 and the
    // view mask picks the image layers.
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    vesk__vk_context_tag(context, vesk_platform_command_frame_buffer);
    if (!VESK__VK_CHECK(list->device, vkCreateFramebuffer(device->device, &info, &backend->callbacks, &framebuffer))) return false;
    // The framebuffer must outlive the command buffer's execution, so the frame slot keeps it. The
    // slot index is used unwrapped here and must be below VESK_FRAMES_IN_FLIGHT.
    if (!vesk__vec_push(vesk__context_allocator(context), backend->framebuffers[context->frame_in_flight], framebuffer)) {
        vkDestroyFramebuffer(device->device, framebuffer, &backend->callbacks);
        return false;
    }
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = render_pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = area;
    begin.clearValueCount = count;
    begin.pClearValues = clears;
    vkCmdBeginRenderPass(vesk__vk_command_buffer(list), &begin, VK_SUBPASS_CONTENTS_INLINE);
    return true;
}

// Only records the end; the framebuffer stays with its frame slot because the GPU has yet to use
// it.
static void end_render_pass_legacy(vesk_command_list_t* list) { vkCmdEndRenderPass(vesk__vk_command_buffer(list)); }

// Destroys the framebuffers and single-mip views made while this slot was last recorded. The
// caller must know that the GPU has finished that frame, since Vulkan forbids destroying them
// while in use. The index is wrapped, so a running frame number works as well as a slot number.
static void flush_legacy_framebuffers(vesk_context_t* context, uint32_t frame_in_flight) {
    vesk_context_backend_t* backend = vesk__vk_context_backend(context);
    if (!backend) return;
    VkDevice device = vesk__vk_device_backend(context->device)->device;
    uint32_t slot = frame_in_flight % VESK_FRAMES_IN_FLIGHT;
    for (uint32_t i = 0; i < vesk__vec_count(backend->image_views[slot]); ++i) {
        vkDestroyImageView(device, backend->image_views[slot][i], &backend->callbacks);
    }
    for (uint32_t i = 0; i < vesk__vec_count(backend->framebuffers[slot]); ++i) {
        vkDestroyFramebuffer(device, backend->framebuffers[slot][i], &backend->callbacks);
    }
    // Resetting the count stops the next flush from destroying the same handles twice. The check
    // covers a slot that has had nothing pushed, whose vector is still null.
    if (backend->image_views[slot]) vesk__vec_set_count(backend->image_views[slot], 0);
    if (backend->framebuffers[slot]) vesk__vec_set_count(backend->framebuffers[slot], 0);
}

// Looks up without creating: null means that no pass has been cached under this hash yet,
// including when the cache itself does not exist.
VkRenderPass vesk__vk_find_legacy_render_pass(vesk_device_t* device, uint64_t rendering_hash) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (!backend->classic_render_passes) return VK_NULL_HANDLE;
    const vesk_map* passes = &backend->classic_render_passes->passes;
    uint32_t index = vesk__map_get_index(passes->entries, rendering_hash);
    return index != VESK_MAP_ABSENT ? (VkRenderPass)passes->values[index] : VK_NULL_HANDLE;
}

// ------------------------------------------------------------------------------------------------
// Test render pass
// ------------------------------------------------------------------------------------------------

#define VESK__TEST_RENDER_PASS_KEY 0ull // the rendering hash the test render pass is cached under

// A render pass built from the list's rendering description alone: every colour and the depth
// cleared and stored, each in its attachment layout from start to end.
static VkRenderPass create_test_render_pass(vesk_device_t* device, const vesk_rendering_description_t& rendering) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkAttachmentDescription attachments[VESK_MAX_COLOR_ATTACHMENTS + 1] = {};
    VkAttachmentReference colors[VESK_MAX_COLOR_ATTACHMENTS] = {};
    // The clamp leaves room for depth, which goes in the one extra element after the colours.
    uint32_t n = rendering.color_attachment_count < VESK_MAX_COLOR_ATTACHMENTS ? rendering.color_attachment_count : VESK_MAX_COLOR_ATTACHMENTS;
    uint32_t samples = rendering.sample_count ? rendering.sample_count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        attachments[i] = attachment_description(rendering.color_formats[i], samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        colors[i] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    // Depth takes index n, straight after the colours: with 2 colours it is attachment 2. The
    // reference is always built but handed to the subpass only when there is a depth format.
    VkAttachmentReference depth = {n, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    bool has_depth = rendering.depth_format != 0;
    if (has_depth) {
        attachments[n] = attachment_description(rendering.depth_format, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    }
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = n;
    subpass.pColorAttachments = n ? colors : nullptr;
    subpass.pDepthStencilAttachment = has_depth ? &depth : nullptr;
    const VkPipelineStageFlags stages = 0x500; // early fragment tests, colour attachment output
    // The second 0x500 is an access mask: colour attachment write (0x100) and depth-stencil
    // attachment write (0x400). It equals the stage mask only by coincidence of bit values.
    VkSubpassDependency dependency = {VK_SUBPASS_EXTERNAL, 0, stages, stages, 0, 0x500, 0};
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = n + (has_depth ? 1 : 0);
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPassMultiviewCreateInfo multiview = {};
    uint32_t view_mask = rendering.view_mask;
    chain_view_mask(&info, &multiview, &view_mask);
    VkRenderPass render_pass = VK_NULL_HANDLE;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_render_pass);
    if (vkCreateRenderPass(backend->device, &info, &backend->callbacks, &render_pass) != VK_SUCCESS) return VK_NULL_HANDLE;
    return render_pass;
}

// Fills the cache entry once. After a success the lookup finds it and later calls return at once,
// so the first list's rendering description decides the pass, even if a later list describes
// another. A null device or list does nothing.
void vesk__vk_create_test_render_pass(vesk_device_t* device, vesk_command_list_t* list) {
    if (!device || !list || vesk__vk_find_legacy_render_pass(device, VESK__TEST_RENDER_PASS_KEY)) return;
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    if (!backend->classic_render_passes) {
        backend->classic_render_passes = (vesk_classic_render_passes_t*)vesk__allocate(allocator, sizeof(vesk_classic_render_passes_t));
        if (!backend->classic_render_passes) return;
        memset(backend->classic_render_passes, 0, sizeof(vesk_classic_render_passes_t));
    }
    VkRenderPass render_pass = create_test_render_pass(device, list->rendering);
    // A failed creation caches nothing, so a later call tries again.
    if (!render_pass) return;
    // When the map cannot take the pass it is destroyed, leaving the key absent so that a later
    // call can try again.
    if (!vesk__map_insert(allocator, &backend->classic_render_passes->passes, VESK__TEST_RENDER_PASS_KEY, (void*)render_pass)) {
        vkDestroyRenderPass(backend->device, render_pass, &backend->callbacks);
    }
}

// Must run after vesk__vk_fill_render_pass_operations, which writes the dynamic versions of begin
// and end into the same slots. The functions go together: a pipeline for classic passes is built
// against a render pass, so mixing them with dynamic begins would not match.
void vesk__vk_use_classic_render_pass_operations(vesk_platform_t* table) {
    table->begin_render_pass = begin_render_pass_legacy;
    table->end_render_pass = end_render_pass_legacy;
    table->build_pipeline = vesk__vk_build_pipeline_legacy; // pipelines are built against the cached render passes
    table->flush_legacy_framebuffers = flush_legacy_framebuffers;
}

// Installs the dynamic rendering functions as the default. The pipeline builder and framebuffer
// flush slots are left as they were.
void vesk__vk_fill_render_pass_operations(vesk_platform_t* table) {
    table->create_test_render_pass = vesk__vk_create_test_render_pass;
    table->begin_render_pass = begin_render_pass;
    table->end_render_pass = end_render_pass;
}
