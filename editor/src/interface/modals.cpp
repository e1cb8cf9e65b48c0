// The please-wait and error modals (the unsaved-changes question is app/confirm_save.cpp). Each is
// raised by its request flag, opened in the first frame that sees the flag, centred on the screen,
// and drawn every interface frame.
#include "interface/interface.h"

#include <imgui.h>

#include "interface/modal_look.h"
#include "platform/wake.h"
#include "interface/screen.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kErrorTitle = "Error";
constexpr const char* kPleaseWaitTitle = "Please wait...";
constexpr float kModalTextScreenShare = 0.6f; // a modal's text wraps before it runs wider than this share of the screen

void ModalText(const std::string& text) {
    // The wrap position is a window coordinate, hence the cursor's x is added: on a 1920-pixel
    // screen lines break 1152 pixels right of it.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ScreenWidth() * kModalTextScreenShare);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
}

// The request flag stays set while the modal is up, so OpenPopup is called only when the popup is
// not open yet. Whoever closes the modal must clear its flag too, or the next frame opens it
// again.
bool BeginCentredModal(const char* title, bool requested) {
    if (requested && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImVec2(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void PushModalButtonLook() {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 10));
}

// The counts must match the two style variables and two colours that PushModalButtonLook pushes.
void PopModalButtonLook() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

void AlignForWidth(float width, float fraction) {
    // With 300 pixels available, a width of 100 and a fraction of 0.5, the cursor moves 100 to the
    // right; an item wider than the space gives a negative offset and stays put.
    float offset = (ImGui::GetContentRegionAvail().x - width) * fraction;
    if (offset > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
}

// CloseCurrentPopup acts on the popup being built, so this belongs between a popup's begin and its
// EndPopup.
void CancelPopups(Interface* ui) {
    ui->confirm_save_requested = false;
    ui->error_modal_requested.store(false, std::memory_order_release);
    ui->please_wait_requested = false;
    ui->close_popups_requested = false;
    ImGui::CloseCurrentPopup();
}

void CloseMenuOnEscape(Interface* ui) {
    if (ui->close_popups_requested) CancelPopups(ui);
}

void RaiseError(Interface* ui, const char* text) {
    ui->error_message = text;
    // The release store pairs with the acquire load in DrawErrorHappenedModal: a frame that sees
    // the flag also sees the text written before it.
    ui->error_modal_requested.store(true, std::memory_order_release);
    WakeMainLoop();
}

void DrawPleaseWaitModal(Interface* ui) {
    if (!BeginCentredModal(kPleaseWaitTitle, ui->please_wait_requested)) return;
    ImGui::Text("%s", ui->please_wait_message.c_str());
    // Work that finishes before the modal first opens is still noticed here. Resetting
    // please_wait_done matters, since a leftover true would close the next wait in its first
    // frame.
    if (ui->please_wait_done) {
        ui->please_wait_requested = false;
        ui->please_wait_done = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawErrorHappenedModal(Interface* ui) {
    if (!BeginCentredModal(kErrorTitle, ui->error_modal_requested.load(std::memory_order_acquire))) return;
    ModalText(ui->error_message);
    PushModalButtonLook();
    // Measured after PushModalButtonLook, so that the width counts the modal's own padding of 14
    // on each side.
    AlignForWidth(ImGui::CalcTextSize("OK").x + ImGui::GetStyle().FramePadding.x * 2.0f, 0.5f);
    if (ImGui::Button("OK")) {
        ui->error_modal_requested.store(false, std::memory_order_release);
        ImGui::CloseCurrentPopup();
    }
    PopModalButtonLook();
    if (ui->close_popups_requested) CancelPopups(ui);
    ImGui::EndPopup();
}

} // namespace vyr_editor
