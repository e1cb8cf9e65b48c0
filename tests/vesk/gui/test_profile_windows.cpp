// The GUI profiler and memory windows with Dear ImGui alone (no renderer): the size strings, time
// strings, verdict thresholds and bit names as tables; bars at their minimum width in their steady
// colour; and the four windows drawn in a GUI frame for synthetic results, their text captured with
// the library's logging (what a reader sees, row by row).

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "context/context.h"
#include "gui/profile_windows.h"
#include "support/vesk/test_device.h"

namespace {

using test_kit::mock_context;
using test_kit::test_device;

// Pins the exact text of both formatters. The size unit is picked from the byte count before
// rounding, so 1048575 bytes, one short of a megabyte, still reads 1024.0 KB, while 1048576 reads
// 1.00 MB. Bytes have no decimals, kilobytes one, megabytes and gigabytes two.
TEST(ProfileWindows, SizeAndTimeStrings) {
    struct Size {
        uint64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},         {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"}, {1048576, "1.00 MB"},   {1ull << 30, "1.00 GB"}, {5ull << 30, "5.00 GB"}};
    for (const Size& s : sizes) {
        // The size formatter is given no length, so its buffer has to be declared with this
        // constant; the time formatter below takes sizeof(text) instead.
        char text[VESK_IMGUI_SIZE_STRING_SIZE];
        vesk__imgui_memory_size_string(text, s.bytes);
        EXPECT_STREQ(text, s.text) << s.bytes;
    }
    struct Time {
        double microseconds;
        // Each expected string is ten characters wide, padded on the left, so times line up in a
        // column whichever unit they use. The unit changes at 1000 microseconds: 999.9 stays in
        // us, 1000 becomes 1.00 ms.
        const char* text;
    } times[] = {{999.9, "  999.9 us"}, {1000, "   1.00 ms"}, {0.0005, "    0.0 us"}, {123456, " 123.46 ms"}};
    for (const Time& t : times) {
        char text[32];
        vesk__imgui_profile_time_string(text, sizeof(text), t.microseconds);
        EXPECT_STREQ(text, t.text) << t.microseconds;
    }
}

// The verdict depends on the ratio of the two times: 12000 against 10000 (1.2) is still balanced
// and 12100 (1.21) is not, the same in both directions. Two zero times count as balanced.
TEST(ProfileWindows, VerdictsAndNames) {
    struct Case {
        double cpu, gpu;
        const char* word;
    } cases[] = {{10000, 12000, "Balanced"}, {10000, 12100, "GPU bound"}, {12100, 10000, "CPU bound"}, {0, 0, "Balanced"}};
    for (const Case& c : cases) EXPECT_STREQ(vesk__imgui_profile_verdict(c.cpu, c.gpu).word, c.word) << c.cpu << " " << c.gpu;
    EXPECT_FLOAT_EQ(vesk__imgui_profile_verdict(10000, 12100).colour.x, 0.8f);
    EXPECT_FLOAT_EQ(vesk__imgui_profile_verdict(12100, 10000).colour.y, 0.67f);

    char names[256];
    vesk__imgui_memory_property_names(names, sizeof(names), 0);
    EXPECT_STREQ(names, "None");
    vesk__imgui_memory_property_names(names, sizeof(names), 0x7);
    EXPECT_STREQ(names, "Device Local, Host Visible, Host Coherent");
    // Names follow ascending bit order. 0x400024 is 0x4 (sampled), 0x20 (depth/stencil attachment)
    // and 0x400000 (host transfer); likewise 0x200C0 below is 0x40, 0x80 and 0x20000.
    vesk__imgui_image_usage_names(names, sizeof(names), 0x400024);
    EXPECT_STREQ(names, "Sampled, Depth/Stencil Attachment, Host Transfer");
    vesk__imgui_buffer_usage_names(names, sizeof(names), 0x200C0);
    EXPECT_STREQ(names, "Index, Vertex, Device Address");
    // A buffer too small for every name is cut, never overrun.
    char small[12];
    vesk__imgui_buffer_usage_names(small, sizeof(small), 0x3FF);
    // The text fills all 11 usable characters and the twelfth byte is the terminator, without
    // which strlen would read past the array.
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
}

// A bar is its share of the largest time, scaled to 120 pixels, with a floor of 2. So 50 of 100
// gives 60, while 0.0005 of 100 would give 0.0006 and is raised to 2.
TEST(ProfileWindows, BarWidthsAndColours) {
    EXPECT_FLOAT_EQ(vesk__imgui_profile_bar_width(0.0005, 100), 2.0f);
    EXPECT_FLOAT_EQ(vesk__imgui_profile_bar_width(50, 100), 60.0f);
    EXPECT_FLOAT_EQ(vesk__imgui_profile_bar_width(100, 100), 120.0f);
    // A tiny time draws its steady colour; a deviation as large as the time the unsteady one.
    ImVec4 steady = vesk__imgui_gpu_steady_colour(vesk_queue_kind_compute);
    // The deviation here is 2000 times the time, yet the steady colour is expected: for a time
    // this small the ratio is not used. The last argument selects the alpha, 0.85 for true and 0.6
    // for false.
    ImVec4 tiny = vesk__imgui_profile_bar_colour(steady, 0.0005, 1.0, true);
    EXPECT_FLOAT_EQ(tiny.x, 0.27f);
    EXPECT_FLOAT_EQ(tiny.y, 0.8f);
    EXPECT_FLOAT_EQ(tiny.w, 0.85f);
    ImVec4 wild = vesk__imgui_profile_bar_colour(vesk_imgui_cpu_steady_colour, 10, 400, false);
    EXPECT_FLOAT_EQ(wild.x, 1.0f);
    EXPECT_FLOAT_EQ(wild.y, 0.27f);
    EXPECT_FLOAT_EQ(wild.z, 0.13f);
    EXPECT_FLOAT_EQ(wild.w, 0.6f);
    EXPECT_FLOAT_EQ(vesk__imgui_gpu_steady_colour(vesk_queue_kind_transfer).z, 0.8f);
    EXPECT_FLOAT_EQ(vesk__imgui_gpu_steady_colour(0).x, 0.8f);
}

// ------------------------------------------------------------------------------------------------
// The windows in a GUI frame
// ------------------------------------------------------------------------------------------------

std::string g_clipboard;
// The library calls this with the logged text. Assigning copies it, and replaces the text of the
// frame before, so captures do not run together.
void capture_clipboard(void*, const char* text) { g_clipboard = text; }

// Holds a device, a context on it, a GUI context and synthetic profiler results. Member order
// matters: owner is built from device, and context is taken from owner, so neither may be moved
// below its user.
struct gui_fixture {
    test_device device{test_kit::mock(0, 32ull << 20)};
    mock_context owner{device, 8ull << 20};
    vesk_context_t* context = owner.context;
    vesk_gpu_profile_smoothed_s gpu[3] = {};
    vesk_cpu_profile_smoothed_s cpu[2] = {};
    ImGuiContext* gui = nullptr;

    gui_fixture() {
        gui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 1200);
        io.IniFilename = nullptr;
        io.SetClipboardTextFn = capture_clipboard;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels builds the font atlas, which NewFrame needs when no renderer does
        // it; the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        const char* gpu_names[] = {"Scene", "Tiny", "Post"};
        uint32_t depths[] = {0, 1, 0};
        double times[] = {12100, 0.0005, 300};
        for (int i = 0; i < 3; ++i) {
            snprintf(gpu[i].name, sizeof(gpu[i].name), "%s", gpu_names[i]);
            gpu[i].depth = depths[i];
            gpu[i].time = times[i];
            // An interval of 2 means the zone turns up every second frame, which the GPU window
            // shows as 100 / 2 = 50%.
            gpu[i].interval = i == 2 ? 2.0 : 1.0;
            gpu[i].queue_kind = vesk_queue_kind_compute;
        }
        snprintf(cpu[0].name, sizeof(cpu[0].name), "Run Frame");
        cpu[0].depth = 1;
        cpu[0].time = 999.9;
        cpu[1].depth = 2; // nameless
        cpu[1].time = 100;
    }
    // The profilers were pointed at arrays inside this fixture. Members go in reverse order, so
    // those arrays end before owner does, and the context must not keep pointing at them.
    ~gui_fixture() {
        context->gpu_profiler.smoothed = nullptr;
        context->cpu_profiler.smoothed = nullptr;
        ImGui::DestroyContext(gui);
    }
    // Lends the fixture's zones to the context. The pointers are set even when a side is switched
    // off, so only the count of 0 marks it as having no data. Totals are passed in separately and
    // need not match the sum of the zones.
    void results(bool with_gpu, bool with_cpu, double gpu_total, double cpu_total) {
        context->gpu_profiler.smoothed = gpu;
        context->gpu_profiler.smoothed_count = with_gpu ? 3 : 0;
        context->gpu_profiler.smoothed_total = gpu_total;
        context->cpu_profiler.smoothed = cpu;
        context->cpu_profiler.smoothed_count = with_cpu ? 2 : 0;
        context->cpu_profiler.smoothed_total = cpu_total;
    }
    // One GUI frame drawing the window; returns its text as the library logs it.
    template <typename Draw>
    std::string frame(Draw draw) {
        ImGui::NewFrame();
        ImGui::Begin("Capture");
        ImGui::LogToClipboard();
        draw(context);
        ImGui::LogFinish();
        ImGui::End();
        // Render closes the frame, which the library requires before the next NewFrame. The
        // windows' draw lists stay readable until then.
        ImGui::Render();
        return g_clipboard;
    }
};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST(ProfileWindows, GpuCpuAndCombinedWindowsShowTheirRows) {
    gui_fixture f;
    f.results(true, true, 12100, 10000);
    std::string gpu = f.frame(vesk_imgui_DrawGPUProfileWindow);
    EXPECT_TRUE(has(gpu, "Total: 12.10 ms")) << gpu;
    EXPECT_TRUE(has(gpu, " [GPU bound]")) << gpu;
    EXPECT_TRUE(has(gpu, "Scene")) << gpu;
    // The two leading spaces matter: the total line has a single space before 12.10 ms, so only
    // the padded text of the zone's row can match.
    EXPECT_TRUE(has(gpu, "  12.10 ms")) << gpu;
    EXPECT_TRUE(has(gpu, "Tiny")) << gpu;
    EXPECT_TRUE(has(gpu, "    0.0 us")) << gpu;
    EXPECT_TRUE(has(gpu, " 50%")) << "a zone seen every second frame: " << gpu;
    ImGuiWindow* window = ImGui::FindWindowByName("GPU Profile");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_AlwaysAutoResize);
    // The tiny zone's bar: a filled rectangle 2 pixels wide in the compute steady colour, nested alpha.
    ImU32 tiny = ImGui::ColorConvertFloat4ToU32(vesk__imgui_profile_bar_colour(vesk__imgui_gpu_steady_colour(2), 0.0005, 0, false));
    ImDrawList* list = window->DrawList;
    bool found = false;
    // Steps by one vertex, not four, since other shapes in the list need not keep quads aligned to
    // multiples of four. A filled rectangle starts with its top left and top right corners, so
    // their x distance is the bar's width. Colours are compared packed, as vertices store them.
    for (int v = 0; v + 3 < list->VtxBuffer.Size && !found; ++v) {
        const ImDrawVert* q = &list->VtxBuffer[v];
        found = q[0].col == tiny && q[1].col == tiny && fabsf(q[1].pos.x - q[0].pos.x) == 2.0f;
    }
    EXPECT_TRUE(found) << "no 2-pixel bar in the steady colour";

    std::string cpu = f.frame(vesk_imgui_DrawCPUProfileWindow);
    EXPECT_TRUE(has(cpu, "Total: 10.00 ms")) << cpu;
    EXPECT_TRUE(has(cpu, " [GPU bound]")) << cpu;
    EXPECT_TRUE(has(cpu, "Run Frame")) << cpu;
    EXPECT_TRUE(has(cpu, "  999.9 us")) << cpu;
    EXPECT_TRUE(has(cpu, "???")) << cpu;

    // 12000 against 10000 sits exactly on the 1.2 limit, so the same zones now read as balanced.
    f.results(true, true, 12000, 10000);
    std::string both = f.frame(vesk_imgui_DrawProfileWindow);
    EXPECT_TRUE(has(both, "Balanced")) << both;
    EXPECT_TRUE(has(both, " - CPU: 10.00 ms  GPU: 12.00 ms")) << both;
    EXPECT_TRUE(has(both, "GPU - Total: 12.00 ms")) << both;
    EXPECT_TRUE(has(both, "CPU - Total: 10.00 ms")) << both;

    // With no GPU zones the combined window leaves out the whole GPU section instead of showing an
    // empty one.
    f.results(false, true, 0, 999.9);
    std::string cpu_only = f.frame(vesk_imgui_DrawProfileWindow);
    EXPECT_FALSE(has(cpu_only, "GPU - Total")) << cpu_only;
    EXPECT_TRUE(has(cpu_only, "CPU - Total: 999.9 us")) << cpu_only;

    f.results(false, false, 0, 0);
    EXPECT_TRUE(has(f.frame(vesk_imgui_DrawGPUProfileWindow), "No profiling data"));
    EXPECT_TRUE(has(f.frame(vesk_imgui_DrawCPUProfileWindow), "No profiling data"));
    EXPECT_TRUE(has(f.frame(vesk_imgui_DrawProfileWindow), "No profiling data"));
}

// Calls no results(), as this window does not depend on profiler zones. No pools exist, so the
// placeholder row is expected; for the host figures only the labels are checked, not the amounts.
TEST(ProfileWindows, MemoryWindowShowsHostRowsAndTotals) {
    gui_fixture f;
    std::string memory = f.frame(vesk_imgui_DrawMemoryUsageWindow);
    EXPECT_TRUE(has(memory, "Host (CPU)")) << memory;
    EXPECT_TRUE(has(memory, "Device")) << memory;
    EXPECT_TRUE(has(memory, "Context")) << memory;
    EXPECT_TRUE(has(memory, "GPU Pools")) << memory;
    EXPECT_TRUE(has(memory, "No GPU pools allocated")) << memory;
    EXPECT_TRUE(has(memory, "Totals")) << memory;
    EXPECT_TRUE(has(memory, "Host: ")) << memory;
    EXPECT_TRUE(has(memory, "Backend allocations: ")) << memory;
}

} // namespace
