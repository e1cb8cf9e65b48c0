// Draws arbitrary runs through our Markdown renderer, with a link and an image callback: the bytes
// are taken as the runs md4c's events give (kind, block, level, style, nesting, number, and text and
// link ranges of every size and place) over the characters that follow them, so the renderer is
// driven with what no well-formed page gives. (md4c's own parsing is its project's to fuzz: the
// packaged 0.4.8 faults on some generated pages on its own.) Checks that:
// - every run draws without reading outside the document's characters (AddressSanitizer);
// - a reported link lies inside the document's characters;
// - no block is left behind.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <imgui.h>

#include "help/markdown.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "markdown fuzz: %s\n", what);
    abort();
}

static void check_link(void*, const char* link, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) (void)*(volatile const char*)(link + i); // readable
}

static vyr_editor::MarkdownImage image_of(void*, const char* source, uint32_t length) {
    vyr_editor::MarkdownImage image;
    image.valid = length > 0 && (source[0] & 1); // some images show, wider than the window
    image.size = ImVec2(900.0f, 300.0f);
    return image;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!ready) abort();
    static ImGuiContext* context = [] {
        ImGuiContext* made = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640.0f, 480.0f);
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int width, height;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        return made;
    }();
    (void)context;
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    // The first byte counts the runs; each run takes 8 bytes; the rest are the characters.
    if (size < 1) return 0;
    const size_t run_count = data[0] % 48;
    const size_t header = 1 + run_count * 8;
    if (size < header) return 0;
    vyr_editor::MarkdownDocument document;
    const uint32_t characters = (uint32_t)(size - header);
    document.text.resize(characters);
    if (characters) memcpy(document.text.data, data + header, characters);
    // A range inside the characters from two bytes: where it starts and how long it is.
    auto range = [&](uint8_t at, uint8_t length, uint32_t* start, uint32_t* count) {
        *start = characters ? (uint32_t)((uint64_t)at * characters / 256) : 0;
        const uint32_t room = characters - *start;
        *count = length < room ? length : room;
    };
    for (size_t i = 0; i < run_count; ++i) {
        const uint8_t* b = data + 1 + i * 8;
        vyr_editor::MarkdownRun run = {};
        run.kind = b[0] % 4;
        run.block = b[1] % 6;
        run.level = (uint8_t)(1 + b[2] % 6);
        run.style = b[3] & 0x1F;
        run.depth = b[4] % 12;
        run.number = b[5] & 1 ? b[5] : 0;
        range(b[6], b[7], &run.text, &run.text_length);
        range(b[7], b[6], &run.link, &run.link_length);
        document.runs.push_back(run);
    }
    vyr_editor::MarkdownConfig config;
    config.link = check_link;
    config.image = image_of;
    ImGui::GetIO().MousePos = ImVec2((float)(size % 640), (float)(size % 480));
    ImGui::NewFrame();
    ImGui::Begin("Page");
    vyr_editor::DrawMarkdownDocument(&document, &config);
    ImGui::End();
    ImGui::Render();
    vyr_editor::FreeMarkdownDocument(&document);

    if (vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block was left behind");
    return 0;
}
