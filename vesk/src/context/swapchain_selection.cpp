// The swapchain's choices over what the surface reports. The format choice logs each step, so a
// log shows why a format was taken.

#include "context/swapchain_selection.h"

#include "context/swapchain.h"
#include "core/log.h"

// Turns what a surface reports into swapchain settings through independent functions that keep no
// state between calls, so they can run in any order. The format choice is the longest path: it
// searches the offered list for the preference, then walks two fallback tables, and takes the
// first entry when all of that fails. Both tables go through the same search, which accepts a
// format only when its colour space matches too. The device parameter serves only for logging.
#define VESK__FORMAT_UNDEFINED 0u

// ------------------------------------------------------------------------------------------------
// Surface format
// ------------------------------------------------------------------------------------------------

// The offered entry of a format in the sRGB non-linear colour space, or null.
static const vesk_surface_format_t* find_srgb_space(const vesk_surface_format_t* formats, uint32_t count, uint32_t format) {
    for (uint32_t i = 0; i < count; ++i) {
        // Both fields must match: the same format offered only with another colour space counts as
        // missing. The result points into the caller's array, so it lives no longer than that
        // array.
        if (formats[i].format == format && formats[i].color_space == VESK_COLOR_SPACE_SRGB_NONLINEAR) return &formats[i];
    }
    return nullptr;
}

// A fallback format in the sRGB colour space with its log line, in the order they are tried.
struct format_fallback {
    uint32_t format;
    // Needs its own newline, since vesk__log appends none.
    const char* found_line;
};

static const format_fallback srgb_fallbacks[] = {
    {vesk_format_b8g8r8a8_srgb, "Swapchain: Falling back to available VK_FORMAT_B8G8R8A8_SRGB.\n"},
    {vesk_format_r8g8b8a8_srgb, "Swapchain: Falling back to available VK_FORMAT_R8G8B8A8_SRGB.\n"},
};
static const format_fallback unorm_fallbacks[] = {
    {vesk_format_b8g8r8a8_unorm,
     "Swapchain: Falling back to VK_FORMAT_B8G8R8A8_UNORM with SRGB colorspace (Manual gamma needed).\n"},
    {vesk_format_r8g8b8a8_unorm,
     "Swapchain: Falling back to VK_FORMAT_R8G8B8A8_UNORM with SRGB colorspace (Manual gamma needed).\n"},
};

// N is deduced from the table passed in, so a row added to either table is tried without a count
// to update. Row order is the priority, whatever order the surface lists its formats in.
template <uint32_t N>
static const vesk_surface_format_t* first_fallback(vesk_device_t* device, const vesk_surface_format_t* formats, uint32_t count,
                                                   const format_fallback (&fallbacks)[N]) {
    for (const format_fallback& fallback : fallbacks) {
        const vesk_surface_format_t* found = find_srgb_space(formats, count, fallback.format);
        if (!found) continue;
        // Passed as an argument rather than as the format string, so a percent sign in a table
        // line would be printed literally.
        vesk__log(device, "%s", fallback.found_line);
        return found;
    }
    return nullptr;
}

vesk_surface_format_t vesk__choose_surface_format(vesk_device_t* device, const vesk_surface_format_t* formats, uint32_t count,
                                                  uint32_t preference) {
    // Surfaces may report a single undefined entry to say that they have no preferred format. It
    // has to be caught before the searches: none of them would match it, and the last fallback
    // would return the undefined format itself.
    if (count == 1 && formats[0].format == VESK__FORMAT_UNDEFINED) {
        vesk__log(device, "Swapchain: Surface format is UNDEFINED. Choosing VK_FORMAT_B8G8R8A8_SRGB by default.\n");
        return {vesk_format_b8g8r8a8_srgb, VESK_COLOR_SPACE_SRGB_NONLINEAR};
    }
    if (preference == VESK__FORMAT_UNDEFINED) {
        vesk__log(device, "Swapchain: User preference is UNDEFINED. Defaulting preference to VK_FORMAT_B8G8R8A8_SRGB.\n");
        preference = vesk_format_b8g8r8a8_srgb;
    } else {
        vesk__log(device, "Swapchain: User preference is Format %d.\n", (int)preference);
    }

    const vesk_surface_format_t* found = find_srgb_space(formats, count, preference);
    if (found) {
        vesk__log(device, "Swapchain: Found exact user preference: Format %d, Colorspace %d\n", (int)found->format,
                  (int)found->color_space);
        return *found;
    }
    vesk__log(device, "Swapchain: User preferred format (%d) with SRGB colorspace not available.\n", (int)preference);
    // Example: with preference R8G8B8A8 sRGB and only the two unorm formats offered in the sRGB
    // colour space, the preference and the first table find nothing, and the second table yields
    // B8G8R8A8 unorm.
    if ((found = first_fallback(device, formats, count, srgb_fallbacks))) return *found;
    vesk__log(device, "Swapchain: No SRGB formats with SRGB colorspace available.\n");
    if ((found = first_fallback(device, formats, count, unorm_fallbacks))) return *found;
    vesk__log(device, "Swapchain: No UNORM formats with SRGB colorspace available.\n");
    vesk__log(device, "Swapchain: Critical Fallback! Using first available format: Format %d, Colorspace %d. Check results!\n",
              (int)formats[0].format, (int)formats[0].color_space);
    return formats[0];
}

// ------------------------------------------------------------------------------------------------
// Present mode, image count and extent
// ------------------------------------------------------------------------------------------------

uint32_t vesk__choose_present_mode(const uint32_t* modes, uint32_t count, bool vsync) {
    // Vulkan requires every surface that can present to support FIFO, so it is returned without
    // looking at the list, here and as the last resort.
    if (vsync) return vesk_present_mode_fifo;
    for (uint32_t i = 0; i < count; ++i) {
        // The surface's order decides between the two modes: for FIFO, IMMEDIATE, MAILBOX the
        // result is IMMEDIATE.
        if (modes[i] == vesk_present_mode_mailbox || modes[i] == vesk_present_mode_immediate) return modes[i];
    }
    return vesk_present_mode_fifo;
}

uint32_t vesk__choose_image_count(uint32_t minimum, uint32_t maximum) {
    uint32_t count = minimum + 1;
    // A maximum of 0 means no limit in Vulkan, hence the test before comparing. Minimum 2 gives 3
    // with maximum 0 or 8, but 2 with maximum 2.
    return maximum > 0 && count > maximum ? maximum : count;
}

static uint32_t clamp_axis(int32_t size, uint32_t minimum, uint32_t maximum) {
    // Negative sizes become 0 before the cast; cast directly, -1 would turn into a huge unsigned
    // value and come out as the maximum.
    uint32_t value = size > 0 ? (uint32_t)size : 0;
    if (value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    return value;
}

vesk_extent_t vesk__clamp_swap_extent(int32_t framebuffer_width, int32_t framebuffer_height, vesk_extent_t minimum,
                                      vesk_extent_t maximum) {
    return {clamp_axis(framebuffer_width, minimum.width, maximum.width),
            clamp_axis(framebuffer_height, minimum.height, maximum.height)};
}

// ------------------------------------------------------------------------------------------------
// Usage and composite alpha
// ------------------------------------------------------------------------------------------------

bool vesk__choose_swapchain_usage(vesk_device_t* device, uint32_t supported, uint32_t* usage) {
    if ((supported & VESK_SWAPCHAIN_USAGE) == VESK_SWAPCHAIN_USAGE) {
        *usage = VESK_SWAPCHAIN_USAGE;
        return true;
    }
    vesk__log(device, "Swapchain: surface does not support all desired usage flags (wanted 0x%X, got 0x%X).\n",
              VESK_SWAPCHAIN_USAGE, supported & VESK_SWAPCHAIN_USAGE);
    *usage = 0;
    return false;
}

uint32_t vesk__choose_composite_alpha(vesk_device_t* device, uint32_t supported) {
    if (supported & vesk_composite_alpha_opaque) return vesk_composite_alpha_opaque;
    static const uint32_t fallbacks[] = {vesk_composite_alpha_inherit, vesk_composite_alpha_pre_multiplied,
                                         vesk_composite_alpha_post_multiplied};
    for (uint32_t alpha : fallbacks) {
        // Array order sets the priority, not bit value: a supported mask of 0xA (inherit and
        // pre-multiplied) gives inherit, 0x8.
        if (!(supported & alpha)) continue;
        vesk__log(device, "Swapchain: OPAQUE composite alpha unavailable, using 0x%X.\n", alpha);
        return alpha;
    }
    return vesk_composite_alpha_opaque;
}
