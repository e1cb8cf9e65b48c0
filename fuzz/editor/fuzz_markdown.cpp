// Draws arbitrary bytes as a Markdown page through md4c and our renderer, with a link and an image
// callback, and checks that:
// - every run names characters inside the document;
// - a reported link lies inside the document's characters;
// - no block is left behind.
#include <stdio.h>
#include <stdlib.h>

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

    vyr_editor::MarkdownDocument document;
    vyr_editor::ParseMarkdown((const char*)data, size, &document);
    for (const vyr_editor::MarkdownRun& run : document.runs) {
        if ((uint64_t)run.text + run.text_length > document.text.size) fail("a run's text lies outside the document");
        if ((uint64_t)run.link + run.link_length > document.text.size) fail("a run's link lies outside the document");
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
