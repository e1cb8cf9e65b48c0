// Labels with a numeric identity, and disabled widget spans on a GUI context with no renderer.
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "interface/labels.h"

namespace {

using vyr_editor::MakeFolderLabel;
using vyr_editor::MakeIDLabel;
using vyr_editor::MakeLabel;

TEST(Labels, TextSuffixAndId) {
    struct Case {
        std::string actual;
        const char* expected;
    } cases[] = {
        {MakeIDLabel(0, "###effect_export_checkbox"), "###effect_export_checkbox0"},
        {MakeIDLabel(4294967295u, "###effect_export_checkbox"), "###effect_export_checkbox4294967295"},
        {MakeIDLabel(42, ""), "42"},
        {MakeLabel("Moved 3 nodes###", 17, "snapshot"), "Moved 3 nodes###snapshot17"},
        {MakeLabel("Sparks##", 7, ""), "Sparks##7"},
        {MakeLabel("", 0, ""), "0"},
        {MakeLabel("a", 4294967295u, "###row"), "a###row4294967295"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Labels, FolderLabels) {
    vyr_str_t<64> label = MakeFolderLabel("Fire", 12, "###folder");
    EXPECT_STREQ(label.c_str(), "\xEF\x90\x82  Fire###folder12");
    EXPECT_EQ(label.length, strlen(label.c_str()) + 1);

    label = MakeFolderLabel("Fire", 0, "");
    EXPECT_STREQ(label.c_str(), "\xEF\x90\x82  Fire0"); // the visible part starts with the icon and two blanks

    // The longest name with the longest suffix and id: nothing is written past the 64 bytes, and the
    // identity (suffix and id) is kept whole; the name gives way.
    std::string longest(63, 'n');
    label = MakeFolderLabel(longest.c_str(), 4294967295u, "###import_folder");
    std::string text = label.c_str();
    EXPECT_LE(text.size(), 63u);
    EXPECT_EQ(text.substr(0, 5), "\xEF\x90\x82  ");
    EXPECT_EQ(text.substr(text.size() - 26), "###import_folder4294967295");

    // A name of multi-byte characters is not cut inside a character.
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "\xC3\xA9"; // é
    label = MakeFolderLabel(accented.c_str(), 1, "###folder");
    text = label.c_str();
    std::string name = text.substr(5, text.size() - 5 - strlen("###folder1"));
    EXPECT_EQ(name.size() % 2, 0u);
    EXPECT_EQ(text.substr(text.size() - 10), "###folder1");
}

// A GUI context with its font atlas built and no renderer.
class DisabledSpan : public ::testing::Test {
protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int width, height;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context); }
    // One frame with a button at the top left of a window, clicked when `click` is set; returns
    // whether the button reported the click.
    bool Frame(bool click, bool disabled, float* alpha_inside) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(30, 30);
        io.MouseDown[0] = click;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        if (disabled) vyr_editor::DisableNext();
        bool pressed = ImGui::Button("Press", ImVec2(100, 50));
        if (alpha_inside) *alpha_inside = ImGui::GetStyle().Alpha;
        if (disabled) vyr_editor::EndDisable();
        ImGui::End();
        ImGui::Render();
        return pressed;
    }
    // Presses and releases over the button; whether it reported a press.
    bool Click(bool disabled) {
        Frame(false, disabled, nullptr);
        Frame(true, disabled, nullptr);
        return Frame(false, disabled, nullptr);
    }
    ImGuiContext* context = nullptr;
};

TEST_F(DisabledSpan, WidgetsIgnoreInputAndFade) {
    EXPECT_TRUE(Click(false));
    EXPECT_FALSE(Click(true));

    float alpha = 0.0f;
    Frame(false, true, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.35f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Alpha, 1.0f); // restored after the span
}

TEST_F(DisabledSpan, NestedSpansFadeAgainAndUnwind) {
    ImGui::NewFrame();
    ImGui::Begin("Nested");
    const ImGuiItemFlags flags_before = GImGui->CurrentItemFlags;
    vyr_editor::DisableNext();
    vyr_editor::DisableNext();
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Alpha, 0.35f * 0.35f);
    EXPECT_TRUE(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled);
    vyr_editor::EndDisable();
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Alpha, 0.35f);
    vyr_editor::EndDisable();
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Alpha, 1.0f);
    EXPECT_EQ(GImGui->CurrentItemFlags, flags_before);
    ImGui::End();
    ImGui::Render();
}

} // namespace
