// The GUI memory window: the host allocators, the GPU buffer pools with their details, dedicated
// image memory, transient arenas, the device's contexts and the totals, read afresh every call.

#include <stdio.h>
#include <string.h>

#include "context/context.h"
#include "device/device.h"
#include "gui/profile_windows.h"
#include "memory/vector.h"

#define VESK__GIGABYTE (1ull << 30)
#define VESK__MEGABYTE (1ull << 20)
#define VESK__KILOBYTE 1024ull
// Detail rows are formatted into a buffer of this size; longer text is cut at 255 characters.
#define VESK__DETAIL_SIZE 256
// Room for a joined list. The nine image usage names with their separators take 143 characters.
#define VESK__NAMES_SIZE 256
// Sixteen sizes of ten characters with fifteen separators take 190 characters, which fits in
// VESK__NAMES_SIZE.
#define VESK__SHOWN_POOL_SIZES 16

void vesk__imgui_memory_size_string(char* buffer, uint64_t bytes) {
    if (bytes >= VESK__GIGABYTE) snprintf(buffer, VESK_IMGUI_SIZE_STRING_SIZE, "%.2f GB", (double)bytes / VESK__GIGABYTE);
    else if (bytes >= VESK__MEGABYTE) snprintf(buffer, VESK_IMGUI_SIZE_STRING_SIZE, "%.2f MB", (double)bytes / VESK__MEGABYTE);
    else if (bytes < VESK__KILOBYTE) snprintf(buffer, VESK_IMGUI_SIZE_STRING_SIZE, "%llu B", (unsigned long long)bytes);
    else snprintf(buffer, VESK_IMGUI_SIZE_STRING_SIZE, "%.1f KB", (double)bytes / VESK__KILOBYTE);
}

// Pairs one flag bit with its label. The order of entries in a table is the order in which the
// names are listed.
struct bit_name_t {
    uint32_t bit;
    const char* name;
};
// The bit values here and in the two tables below follow Vulkan's flag numbering, so the raw masks
// can be tested directly.
static const bit_name_t kMemoryProperties[] = {{0x1, "Device Local"},  {0x2, "Host Visible"},     {0x4, "Host Coherent"},
                                               {0x8, "Host Cached"},   {0x10, "Lazily Allocated"}, {0x20, "Protected"}};
static const bit_name_t kImageUsages[] = {{0x1, "Transfer Src"},      {0x2, "Transfer Dst"},
                                          {0x4, "Sampled"},           {0x8, "Storage"},
                                          {0x10, "Color Attachment"}, {0x20, "Depth/Stencil Attachment"},
                                          {0x40, "Transient Attachment"}, {0x80, "Input Attachment"},
                                          {0x400000, "Host Transfer"}};
static const bit_name_t kBufferUsages[] = {{0x1, "Transfer Src"}, {0x2, "Transfer Dst"}, {0x4, "Uniform Texel"}, {0x8, "Storage Texel"},
                                           {0x10, "Uniform"},     {0x20, "Storage"},      {0x40, "Index"},         {0x80, "Vertex"},
                                           {0x100, "Indirect"},   {0x20000, "Device Address"}};

// Joins the names of the set bits with commas, so memory bits 0x6 give "Host Visible, Host
// Coherent". Bits that have no table entry are skipped, and "None" is written if nothing matched.
// The size must be at least 1, because the terminator is written first.
template <size_t N>
static void join_names(char* buffer, uint32_t size, uint32_t bits, const bit_name_t (&names)[N]) {
    buffer[0] = 0;
    uint32_t length = 0;
    for (const bit_name_t& entry : names) {
        // snprintf returns the length it wanted to write, so after a cut length can pass size.
        // This test then stops further writes, as size - length would wrap around to a huge
        // unsigned value.
        if (!(bits & entry.bit) || length >= size) continue;
        int written = snprintf(buffer + length, size - length, "%s%s", length ? ", " : "", entry.name);
        if (written > 0) length += (uint32_t)written;
    }
    if (length == 0) snprintf(buffer, size, "None");
}

void vesk__imgui_memory_property_names(char* buffer, uint32_t size, uint32_t bits) { join_names(buffer, size, bits, kMemoryProperties); }
void vesk__imgui_image_usage_names(char* buffer, uint32_t size, uint32_t bits) { join_names(buffer, size, bits, kImageUsages); }
void vesk__imgui_buffer_usage_names(char* buffer, uint32_t size, uint32_t bits) { join_names(buffer, size, bits, kBufferUsages); }

// Adds one bulleted leaf row to the table that is currently open, with the text in the first
// column. The formatted text is both the id and the label, and it is shown through "%s" so that a
// percent sign in it is not read as a format again. The leaf pushes nothing, so callers need no
// TreePop.
void vesk__imgui_memory_detail_row(const char* format, ...) {
    char text[VESK__DETAIL_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // 1.86 has no span-all-columns for tree nodes: the full width of the first column stands in.
    ImGui::TreeNodeEx(text, ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_Bullet | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                ImGuiTreeNodeFlags_SpanFullWidth, "%s", text);
}

// A progress bar of used / capacity labelled with both sizes.
static void usage_bar(uint64_t used, uint64_t capacity, float width) {
    // The label has room for both strings, the " / " between them and the terminator.
    char a[VESK_IMGUI_SIZE_STRING_SIZE], b[VESK_IMGUI_SIZE_STRING_SIZE], label[2 * VESK_IMGUI_SIZE_STRING_SIZE + 4];
    vesk__imgui_memory_size_string(a, used);
    vesk__imgui_memory_size_string(b, capacity);
    snprintf(label, sizeof(label), "%s / %s", a, b);
    // An empty pool set has capacity 0 and shows an empty bar instead of dividing by zero.
    ImGui::ProgressBar(capacity ? (float)((double)used / (double)capacity) : 0.0f, ImVec2(width, 0), label);
}

// 1.86 has no separator text: a line of text over a separator.
static void separator_text(const char* text) {
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// Shows one row each for the device and context allocators. EndTable may be called only if
// BeginTable returned true, hence the early return when the table is not visible.
static void host_table(const vesk_memory_usage_t& usage) {
    separator_text("Host (CPU)");
    if (!ImGui::BeginTable("host_memory", 3)) return;
    ImGui::TableSetupColumn("Allocator", ImGuiTableColumnFlags_WidthFixed, 160.0f);
    ImGui::TableSetupColumn("Pools", ImGuiTableColumnFlags_WidthFixed, 45.0f);
    ImGui::TableSetupColumn("Usage", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    struct row_t {
        const char* name;
        uint64_t pools, used, capacity;
    } rows[] = {{"Device", usage.device_pool_count, usage.device_in_use, usage.device_capacity},
                {"Context", usage.context_pool_count, usage.context_in_use, usage.context_capacity}};
    for (const row_t& row : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.name);
        ImGui::TableNextColumn();
        ImGui::Text("%llu", (unsigned long long)row.pools);
        ImGui::TableNextColumn();
        usage_bar(row.used, row.capacity, 180.0f);
    }
    ImGui::EndTable();
}

static const char* pool_kind_name(uint32_t kind) {
    switch (kind) {
    case 1: return "Images";
    case 2: return "Small buffers";
    case 0: return "Large buffers";
    default: return "Custom";
    }
}

// Emits the rows below an opened pool node, so it must run inside the pool table. The scratch
// buffers are reused freely because each row is formatted and submitted before the next text
// overwrites them.
static void pool_details(const vesk_buffer_pool_usage_t& row) {
    char names[VESK__NAMES_SIZE], a[VESK_IMGUI_SIZE_STRING_SIZE], b[VESK_IMGUI_SIZE_STRING_SIZE];
    vesk__imgui_memory_property_names(names, sizeof(names), row.memory_properties);
    vesk__imgui_memory_detail_row("Memory properties: %s", names);
    // The same usage mask means different things for images and buffers: 0x20 is a depth/stencil
    // attachment in one table and storage in the other. The table must therefore follow
    // image_memory.
    if (row.image_memory) {
        vesk__imgui_image_usage_names(names, sizeof(names), row.usage);
        vesk__imgui_memory_detail_row("Image usage: %s", names);
        vesk__imgui_memory_size_string(a, row.alignment_word);
        vesk__imgui_memory_detail_row("Image alignment: %s, memory type bits: 0x%08x", a, row.memory_type_bits);
    } else {
        vesk__imgui_buffer_usage_names(names, sizeof(names), row.usage);
        vesk__imgui_memory_detail_row("Buffer usage: %s", names);
    }
    vesk__imgui_memory_size_string(a, row.pool_size);
    vesk__imgui_memory_size_string(b, row.minimum_allocation);
    vesk__imgui_memory_detail_row("Sizing: %s (%s per pool, %s minimum allocation)", pool_kind_name(row.pool_kind), a, b);
    vesk__imgui_memory_size_string(a, row.alignment);
    vesk__imgui_memory_detail_row("Offset granularity: %s", a);
    if (row.allocator_key) vesk__imgui_memory_detail_row("Dedicated to frame in flight: %u", row.allocator_key);
    vesk__imgui_memory_detail_row(row.context_owned ? "Owner: Context (frame lifetime buffers)" : "Owner: Device (persistent buffers)");
    char sizes[VESK__NAMES_SIZE] = "";
    uint32_t length = 0;
    // Limits how many entries of first_pool_sizes are read. With 20 pools, 16 sizes are listed and
    // ", ..." follows them.
    uint32_t shown = row.pool_count < VESK__SHOWN_POOL_SIZES ? row.pool_count : VESK__SHOWN_POOL_SIZES;
    // The length test has the same purpose as in join_names: it keeps the remaining size from
    // wrapping after a cut.
    for (uint32_t p = 0; p < shown && length < sizeof(sizes); ++p) {
        vesk__imgui_memory_size_string(a, row.first_pool_sizes[p]);
        int written = snprintf(sizes + length, sizeof(sizes) - length, "%s%s", p ? ", " : "", a);
        if (written > 0) length += (uint32_t)written;
    }
    vesk__imgui_memory_detail_row("Backing pools: %s%s", sizes, row.pool_count > VESK__SHOWN_POOL_SIZES ? ", ..." : "");
}

static void gpu_pools(vesk_context_t* context) {
    separator_text("GPU Pools");
    vesk_buffer_pool_usage_t rows[VESK_IMGUI_MAX_POOL_ROWS] = {};
    uint32_t count = vesk_GetBufferPoolUsages(context, rows, VESK_IMGUI_MAX_POOL_ROWS);
    // The loop below indexes rows by this count, so it is capped at the array's size whatever the
    // call returns.
    if (count > VESK_IMGUI_MAX_POOL_ROWS) count = VESK_IMGUI_MAX_POOL_ROWS;
    if (count == 0) {
        ImGui::TextDisabled("No GPU pools allocated");
        return;
    }
    if (!ImGui::BeginTable("gpu_memory", 5)) return;
    ImGui::TableSetupColumn("Pool", ImGuiTableColumnFlags_WidthFixed, 200.0f);
    ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableSetupColumn("Pools", ImGuiTableColumnFlags_WidthFixed, 45.0f);
    ImGui::TableSetupColumn("Allocs", ImGuiTableColumnFlags_WidthFixed, 45.0f);
    ImGui::TableSetupColumn("Usage", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (uint32_t i = 0; i < count; ++i) {
        const vesk_buffer_pool_usage_t& row = rows[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The nodes all use the id "pool", so the row index is what tells them apart. The open
        // state belongs to the index too: if the order of pools changes, the expanded row stays at
        // its position, not with its pool.
        ImGui::PushID((int)i);
        bool open = ImGui::TreeNodeEx("pool", ImGuiTreeNodeFlags_SpanFullWidth, "%s%s", row.name ? row.name : "???",
                                      row.context_owned ? " (context)" : "");
        ImGui::TableNextColumn();
        ImGui::Text("%s%s", row.image_memory ? "Image" : "Buffer", row.host_visible ? " (host)" : "");
        ImGui::TableNextColumn();
        ImGui::Text("%u", row.pool_count);
        ImGui::TableNextColumn();
        ImGui::Text("%u", row.blocks_in_use);
        ImGui::TableNextColumn();
        usage_bar(row.bytes_in_use, row.total_pool_bytes, -1.0f);
        // Details start new table rows, so they can be added only after this row's five cells are
        // filled. TreePop is due only for an open node and must come before PopID, in reverse
        // order of the pushes.
        if (open) {
            pool_details(row);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

static const char* plural(uint64_t count) { return count == 1 ? "" : "s"; }

// Lists the contexts sharing the shown context's device and marks the shown one. The argument must
// not be null; the window function checks that before calling.
static void context_list(vesk_context_t* shown) {
    vesk_device_t* device = shown->device;
    uint32_t count = device ? vesk__vec_count(device->contexts) : 0;
    // With a single context the list would add nothing, so the section appears from two contexts
    // on.
    if (count <= 1) return;
    separator_text("Contexts");
    for (uint32_t j = 0; j < count; ++j) {
        vesk_context_t* context = device->contexts[j];
        uint32_t arenas = vesk_GetContextTransientArenaCount(context);
        int pending = vesk_GetContextPendingReleaseCount(context);
        ImGui::Text("Context %u%s%s: %u arena%s (%u checked out), %u pending release%s", j,
                    (context->flags & vesk_context_flag_headless) ? " (headless)" : "", context == shown ? " (this)" : "", arenas,
                    plural(arenas), (uint32_t)vesk_GetContextCheckedOutArenaCount(context), (uint32_t)pending, plural((uint64_t)pending));
    }
}

// Builds the whole window from fresh figures on each call, and must run between the GUI's frame
// start and its rendering. A null context leaves an empty window.
void vesk_imgui_DrawMemoryUsageWindow(vesk_context_t* context) {
    if (!ImGui::Begin("Memory Usage", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // End has to match Begin even when Begin returns false for a collapsed or clipped window,
        // so each exit path calls it.
        ImGui::End();
        return;
    }
    if (!context) {
        ImGui::End();
        return;
    }
    // Cleared first, so a figure that the query leaves unset reads as zero.
    vesk_memory_usage_t usage = {};
    vesk_GetMemoryUsage(&usage, context);
    host_table(usage);
    gpu_pools(context);
    // Shared by the lines below; each Text call uses the strings before they are overwritten.
    char a[VESK_IMGUI_SIZE_STRING_SIZE], b[VESK_IMGUI_SIZE_STRING_SIZE];
    if (usage.dedicated_count > 0) {
        vesk__imgui_memory_size_string(a, usage.dedicated_bytes);
        ImGui::Text("Dedicated image memory: %u allocation%s, %s", usage.dedicated_count, plural(usage.dedicated_count), a);
    }
    if (usage.arena_count > 0) {
        vesk__imgui_memory_size_string(a, usage.arena_bytes);
        vesk__imgui_memory_size_string(b, usage.arena_backing_bytes);
        ImGui::Text("Transient arenas: %u, high water %s of %s", usage.arena_count, a, b);
    }
    context_list(context);
    separator_text("Totals");
    vesk__imgui_memory_size_string(a, usage.device_in_use + usage.context_in_use);
    vesk__imgui_memory_size_string(b, usage.device_capacity + usage.context_capacity);
    ImGui::Text("Host: %s used of %s", a, b);
    // Dedicated memory and arena backing count in full on both sides, so only the buffer pools can
    // show free space. With pools at 30 of 100 MB, 50 MB dedicated and 20 MB of arena backing, the
    // line reads 100 MB used of 170 MB. The arenas' high water mark is not part of either sum.
    uint64_t gpu_used = usage.buffer_bytes_in_use + usage.dedicated_bytes + usage.arena_backing_bytes;
    uint64_t gpu_of = usage.buffer_pool_bytes + usage.dedicated_bytes + usage.arena_backing_bytes;
    vesk__imgui_memory_size_string(a, gpu_used);
    vesk__imgui_memory_size_string(b, gpu_of);
    ImGui::Text("GPU: %s used of %s", a, b);
    // These are numbers of allocations, not bytes.
    ImGui::Text("Backend allocations: %u / %u", usage.live_allocations, usage.max_allocations);
    ImGui::End();
}
