// The debug overlay's queue and panels without a GPU: the quads text and rectangles make (vertex
// and index counts, positions, texture coordinates, the 8-pixel advance, the line feed, the question
// mark for bytes outside the font), the overlay switch, the per-frame quad limit, the font texels,
// and the profiler panels' quads for synthetic smoothed results.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "profiling/debug_overlay.h"
#include "profiling/profilers.h"
#include "support/vesk/test_device.h"

namespace {

using test_kit::mock_context;
using test_kit::test_device;

// A drawn item rebuilt from the queue: a rectangle, or a run of adjacent glyphs of one colour.
struct item {
    bool text;
    float x, y, width, height;
    uint32_t colour;
    std::string string;
    bool operator==(const item& other) const {
        return text == other.text && x == other.x && y == other.y && colour == other.colour && string == other.string &&
               (text || (width == other.width && height == other.height));
    }
};
std::ostream& operator<<(std::ostream& out, const item& i) {
    out << (i.text ? "text" : "rect") << " (" << i.x << ", " << i.y << ")";
    if (!i.text) out << " " << i.width << " x " << i.height;
    return out << " colour " << std::hex << i.colour << std::dec << " \"" << i.string << "\"";
}
item text(float x, float y, uint32_t colour, std::string string) { return {true, x, y, 0, 0, colour, string}; }
item rect(float x, float y, float width, float height, uint32_t colour) { return {false, x, y, width, height, colour, ""}; }

struct overlay_fixture {
    test_device device{test_kit::mock(0, 64ull << 20)};
    mock_context owner{device, 16ull << 20};
    vesk_context_t* context = owner.context;
    vesk_debug_overlay_t* overlay = &context->debug_overlay;

    overlay_fixture() { vesk_EnableDebugOverlay(context, 1); }
    ~overlay_fixture() {
        vesk__vec_free(owner.allocator(), overlay->vertices);
        vesk__vec_free(owner.allocator(), overlay->indexes);
    }

    // Text quads start with texture coordinate u = 1 (the font is stored mirrored), rectangles with 0.
    std::vector<item> items() const {
        std::vector<item> out;
        for (uint32_t q = 0; q < overlay->vertex_count / 4; ++q) {
            const vesk_debug_vertex_t* v = &overlay->vertices[q * 4];
            bool is_text = v[0].u == 1.0f;
            if (!is_text) {
                out.push_back(rect(v[0].x, v[0].y, v[2].x - v[0].x, v[2].y - v[0].y, v[0].colour));
                continue;
            }
            char c = (char)(v[0].glyph + VESK_DEBUG_FONT_FIRST_CHARACTER);
            item* last = out.empty() ? nullptr : &out.back();
            if (last && last->text && last->y == v[0].y && last->colour == v[0].colour &&
                last->x + 8.0f * last->string.size() == v[0].x) {
                last->string += c;
            } else {
                out.push_back(text(v[0].x, v[0].y, v[0].colour, std::string(1, c)));
            }
        }
        return out;
    }
    void clear() {
        overlay->vertex_count = overlay->index_count = 0;
        if (overlay->vertices) vesk__vec_set_count(overlay->vertices, 0);
        if (overlay->indexes) vesk__vec_set_count(overlay->indexes, 0);
    }
};

TEST(DebugOverlay, TextGeometry) {
    overlay_fixture f;
    // "AB" at (10, 20): two quads, 8 vertices, 12 indexes; the pen ends at 26.
    EXPECT_EQ(vesk_DrawDebugText(f.context, 10, 20, 0xFF102030u, "AB"), 26.0f);
    ASSERT_EQ(f.overlay->vertex_count, 8u);
    ASSERT_EQ(f.overlay->index_count, 12u);
    const vesk_debug_vertex_t* v = f.overlay->vertices;
    struct Corner {
        float x, y, u, w;
    } corners[4] = {{10, 20, 1, 0}, {18, 20, 0, 0}, {18, 28, 0, 1}, {10, 28, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i].x);
        EXPECT_EQ(v[i].y, corners[i].y);
        EXPECT_EQ(v[i].u, corners[i].u);
        EXPECT_EQ(v[i].v, corners[i].w);
        EXPECT_EQ(v[i].colour, 0xFF102030u);
        EXPECT_EQ(v[i].glyph, (uint32_t)('A' - 32));
    }
    EXPECT_EQ(v[4].x, 18.0f);
    EXPECT_EQ(v[4].glyph, (uint32_t)('B' - 32));
    // The k-th quad's indexes are 4k, 4k+1, 4k+2, 4k+2, 4k+3, 4k.
    const uint32_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.overlay->indexes[i], expected[i]);

    // A, line feed, B: B goes to (10, 28) and the call returns 18.
    f.clear();
    EXPECT_EQ(vesk_DrawDebugText(f.context, 10, 20, 1, "A\nB"), 18.0f);
    EXPECT_EQ(f.items(), (std::vector<item>{text(10, 20, 1, "A"), text(10, 28, 1, "B")}));

    // Per byte: what it shows and how far it moves the pen.
    struct Case {
        const char* text;
        const char* shown;
        float pen;
    } cases[] = {
        {"", "", 0}, {"\t", "?", 8}, {"\x01", "?", 8}, {"\x80", "?", 8}, {"\xFF", "?", 8}, {"\x7F", "\x7F", 8}, {"a b", "a b", 24},
    };
    for (const Case& c : cases) {
        f.clear();
        EXPECT_EQ(vesk_DrawDebugText(f.context, 0, 0, 1, "%s", c.text), c.pen) << c.text;
        std::string shown;
        for (uint32_t q = 0; q < f.overlay->vertex_count / 4; ++q) shown += (char)(f.overlay->vertices[q * 4].glyph + 32);
        EXPECT_EQ(shown, c.shown);
    }
    // Formatted text is cut at 1,023 characters.
    f.clear();
    std::string long_text(2000, 'x');
    vesk_DrawDebugText(f.context, 0, 0, 1, "%s", long_text.c_str());
    EXPECT_EQ(f.overlay->vertex_count, 1023u * 4);
}

TEST(DebugOverlay, RectanglesAndTheSwitch) {
    overlay_fixture f;
    vesk_DrawDebugRect(f.context, 5, 6, 30, 10, 0x80FF0000u);
    ASSERT_EQ(f.overlay->vertex_count, 4u);
    const vesk_debug_vertex_t* v = f.overlay->vertices;
    EXPECT_EQ(v[0].glyph, (uint32_t)VESK_DEBUG_FONT_SOLID_GLYPH);
    EXPECT_EQ(v[2].x, 35.0f);
    EXPECT_EQ(v[2].y, 16.0f);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    // Off: text returns x and nothing is queued; on again, the skipped quads do not come back.
    vesk_EnableDebugOverlay(f.context, 0);
    EXPECT_EQ(vesk_DrawDebugText(f.context, 7, 8, 1, "hidden"), 7.0f);
    vesk_DrawDebugRect(f.context, 0, 0, 1, 1, 1);
    vesk_EnableDebugOverlay(f.context, 1);
    EXPECT_EQ(f.overlay->vertex_count, 4u);
    EXPECT_EQ(f.overlay->index_count, 6u);
}

TEST(DebugOverlay, AFrameHoldsAtMostTheQuadsItsBuffersTake) {
    overlay_fixture f;
    for (uint32_t q = 0; q < VESK_DEBUG_OVERLAY_MAX_QUADS + 5; ++q) vesk_DrawDebugRect(f.context, 0, 0, 1, 1, 1);
    EXPECT_EQ(f.overlay->vertex_count, VESK_DEBUG_OVERLAY_MAX_QUADS * 4);
    EXPECT_EQ(f.overlay->index_count, VESK_DEBUG_OVERLAY_MAX_QUADS * 6);
    EXPECT_EQ(vesk_GetDebugOverlayDroppedQuadCount(f.context), 5u);
    // What fits is exactly what the buffers hold.
    EXPECT_LE(f.overlay->vertex_count * sizeof(vesk_debug_vertex_t), (size_t)VESK_DEBUG_OVERLAY_VERTEX_BUFFER_SIZE);
    EXPECT_LE(f.overlay->index_count * sizeof(uint32_t), (size_t)VESK_DEBUG_OVERLAY_INDEX_BUFFER_SIZE);
}

TEST(DebugOverlay, FontTableAndTexels) {
    auto glyph = [](char c) { return &vesk_debug_font[(c - 32) * 8]; };
    const uint8_t a[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    EXPECT_EQ(memcmp(glyph('A'), a, 8), 0);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(glyph(' ')[r], 0u);
        EXPECT_EQ(glyph('_')[r], r == 7 ? 0xFFu : 0u);
        EXPECT_EQ(glyph('\x7F')[r], 0xFFu);
    }
    EXPECT_EQ(VESK_DEBUG_FONT_QUESTION_GLYPH + 32, '?');
    // Texels are mirrored: texel x holds bit 7 - x, so 'A''s top row (bits 2 and 3) inks texels 4 and 5.
    uint8_t texels[8];
    vesk__debug_font_texels('A' - 32, 0, texels);
    const uint8_t expected[8] = {0, 0, 0, 0, 255, 255, 0, 0};
    EXPECT_EQ(memcmp(texels, expected, 8), 0);
    vesk__debug_font_texels(VESK_DEBUG_FONT_SOLID_GLYPH, 3, texels);
    for (uint8_t t : texels) EXPECT_EQ(t, 255u);
}

// ------------------------------------------------------------------------------------------------
// Panels
// ------------------------------------------------------------------------------------------------

struct panel_fixture : overlay_fixture {
    vesk_gpu_profile_smoothed_s gpu[2] = {};
    panel_fixture() {
        EXPECT_TRUE(vesk__initialise_cpu_profiler(&context->cpu_profiler, owner.allocator()));
        context->flags |= vesk_context_flag_cpu_profiling;
        snprintf(gpu[0].name, sizeof(gpu[0].name), "Scene");
        gpu[0].time = 2000;
        gpu[0].interval = 1;
        gpu[0].queue_kind = 1;
        snprintf(gpu[1].name, sizeof(gpu[1].name), "Shadows");
        gpu[1].time = 500;
        gpu[1].variance = 500.0 * 500.0; // a deviation as large as the time
        gpu[1].interval = 2;
        gpu[1].depth = 1;
        gpu[1].queue_kind = 2;
        context->gpu_profiler.enabled = 1;
        context->gpu_profiler.smoothed = gpu;
        context->gpu_profiler.smoothed_count = 2;
        context->gpu_profiler.smoothed_total = 2500;
        vesk_cpu_profile_smoothed_s& run = context->cpu_profiler.smoothed[0];
        snprintf(run.name, sizeof(run.name), "Run");
        run.time = 800;
        run.depth = 1;
        context->cpu_profiler.smoothed_count = 1;
        context->cpu_profiler.smoothed_total = 800;
    }
    ~panel_fixture() {
        context->gpu_profiler.smoothed = nullptr;
        vesk__free_cpu_profiler(&context->cpu_profiler, owner.allocator());
    }
};

TEST(DebugOverlayPanels, QuadsOfSyntheticResults) {
    panel_fixture f;
    vesk__queue_profile_panels(f.context, true);
    std::vector<item> expected = {
        rect(6, 16, 416, 58, 0xCC000000u),
        text(10, 19, 0xFFAAAAAAu, "GPU Profile - Total: 2.50ms"),
        text(10, 31, 0xFFCC8844u, "CPU: 0.80ms  GPU: 2.50ms  [GPU bound]"),
        text(10, 43, 0xFFFFFFFFu, "Scene"),
        text(174, 43, 0xFFDDDDDDu, "   2.00ms"),
        rect(294, 43, 120, 8, 0xCC4488CCu),                 // graphics base (68, 136, 204), steady
        text(10, 55, 0xFF888888u, "-"),
        text(22, 55, 0xFFBBBBBBu, "Shadows"),
        text(174, 55, 0xFFDDDDDDu, "  500.0us"),
        text(258, 55, 0xFF999999u, " 50%"),                 // seen every second frame
        rect(294, 55, 30, 8, 0x882244FFu),                  // fully unsteady: (34, 68, 255), nested alpha
        rect(6, 82, 496, 34, 0xCC000000u),
        text(10, 85, 0xFFAAAAAAu, "CPU Profile - Total: 800.0us"),
        text(22, 97, 0xFFFFFFFFu, "Run"),
        text(254, 97, 0xFFDDDDDDu, "  800.0us"),
        rect(374, 97, 120, 8, 0xCCCCAA44u),                 // CPU base (204, 170, 68)
    };
    EXPECT_EQ(f.items(), expected);

    // Without GPU timestamps in the group, only the CPU panel is drawn, at the top.
    f.clear();
    vesk__queue_profile_panels(f.context, false);
    std::vector<item> cpu_only = {
        rect(6, 16, 496, 34, 0xCC000000u),
        text(10, 19, 0xFFAAAAAAu, "CPU Profile - Total: 800.0us"),
        text(22, 31, 0xFFFFFFFFu, "Run"),
        text(254, 31, 0xFFDDDDDDu, "  800.0us"),
        rect(374, 31, 120, 8, 0xCCCCAA44u),
    };
    EXPECT_EQ(f.items(), cpu_only);

    // With the overlay off nothing is queued.
    f.clear();
    vesk_EnableDebugOverlay(f.context, 0);
    vesk__queue_profile_panels(f.context, true);
    EXPECT_EQ(f.overlay->vertex_count, 0u);
}

TEST(DebugOverlayPanels, VerdictThresholds) {
    panel_fixture f;
    struct Case {
        double cpu, gpu;
        const char* line;
        uint32_t colour;
    } cases[] = {
        {10000, 12000, "CPU: 10.00ms  GPU: 12.00ms  [Balanced]", 0xFF44CC44u},
        {10000, 12100, "CPU: 10.00ms  GPU: 12.10ms  [GPU bound]", 0xFFCC8844u},
        {12100, 10000, "CPU: 12.10ms  GPU: 10.00ms  [CPU bound]", 0xFFCCAA44u},
    };
    for (const Case& c : cases) {
        f.clear();
        f.context->cpu_profiler.smoothed_total = c.cpu;
        f.context->gpu_profiler.smoothed_total = c.gpu;
        vesk__queue_profile_panels(f.context, true);
        std::vector<item> items = f.items();
        ASSERT_GT(items.size(), 3u);
        EXPECT_EQ(items[2], text(10, 31, c.colour, c.line));
    }
    // A time under 1000 us shows in microseconds with one decimal; 1000 us as 1.00 ms.
    f.clear();
    f.gpu[0].time = 999.9;
    f.gpu[1].time = 1000;
    f.context->gpu_profiler.smoothed_total = 999.9;
    vesk__queue_profile_panels(f.context, true);
    std::vector<item> items = f.items();
    EXPECT_EQ(items[1].string, "GPU Profile - Total: 999.9us");
    EXPECT_EQ(items[4].string, "  999.9us");
    EXPECT_EQ(items[8].string, "   1.00ms");
}

} // namespace
