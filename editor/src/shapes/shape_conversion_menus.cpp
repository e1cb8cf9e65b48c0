// The shape conversion menus, modals and busy indicators (see shape_conversion_menus.h).
#include "shapes/shape_conversion_menus.h"

#include <stdio.h>

#include <string>

#include <imgui.h>

#include "interface/interface.h"
#include "settings/settings.h"
#include "shapes/shape_context.h"
#include "interface/modal_look.h"
#include "shapes/shape_conversions.h"
#include "shapes/shape_encoder.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_names.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr float kSpinnerTurn = 4.712389f;  // three quarters of a turn
constexpr float kSpinnerSpeed = 6.0f;      // radians per second
constexpr int kSpinnerSegments = 24;
constexpr float kWrapFontSizes = 30.0f;    // long texts wrap at this many font sizes
constexpr ImU32 kBusyOverlayColour = 0x96000000u; // black at alpha 150
static const ImVec4 kConversionWarningColour(1.0f, 0.6f, 0.2f, 1.0f);
constexpr const char* kLossyBlockWarning =
    "Block compression is lossy: small errors show most at hard edges and wherever the alpha threshold dissolves the shape.";
constexpr const char* kNoUndoText = "A conversion can't be undone.";
constexpr const char* kCheckingImageText = "Checking the image...";
constexpr const char* kNotConvertibleTip = "The default shape and shapes from the preset library can't be converted.";
constexpr const char* kMinimumPngTip =
    "Stores every shape as a PNG with only the channels it needs: Alpha for white shapes, Luminance for opaque grey shapes, "
    "Luminance + Alpha for grey shapes with transparency and RGBA for the rest. Nothing visible is lost.";
constexpr const char* kMinimumBlockTip =
    "Block compresses every shape with only the channels it needs: Alpha (BC4) for white shapes, Luminance (BC4) for opaque grey "
    "shapes, Luminance + Alpha (BC5) for grey shapes with transparency and RGBA (BC7) for the rest. Block compression is lossy.";
constexpr const char* kSupercompressTip =
    "Applies to shapes converted or imported from now on. Hosts need zstd to load supercompressed KTX2 files. An existing shape can "
    "be re-encoded from its Convert Format menu.";
constexpr uint64_t kBytesPerMegabyte = 1048576;

// Units are binary: 16384 bytes read "16.0 KB" and 1572864 bytes read "1.5 MB".
std::string ShapeGpuMemoryText(uint64_t bytes) {
    char text[64];
    if (bytes < kBytesPerMegabyte) snprintf(text, sizeof(text), "%.1f KB", (double)bytes / 1024.0);
    else snprintf(text, sizeof(text), "%.1f MB", (double)bytes / (double)kBytesPerMegabyte);
    return text;
}

const char* ShapePlural(uint32_t count) { return count == 1 ? "" : "s"; }

// The percentage is left out for the current format itself and when the current size is 0, which
// would otherwise be divided by.
std::string ShapeFormatRowShortcut(uint64_t bytes, uint64_t current_bytes, bool is_current) {
    std::string text = ShapeGpuMemoryText(bytes);
    if (current_bytes == 0 || is_current) return text;
    // Adding 0.5 before the cast rounds to the nearest percent. A format needing a quarter of the
    // current memory gives 25 and shows "-75%"; one needing twice as much shows "+100%".
    const int percent = (int)(100.0 * (double)bytes / (double)current_bytes + 0.5);
    char change[32];
    // Sizes that differ by less than half a percent also round to 100 and read "same".
    if (percent == 100) snprintf(change, sizeof(change), "  same");
    else snprintf(change, sizeof(change), "  %+d%%", percent - 100);
    return text + change;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Busy indicators
// ------------------------------------------------------------------------------------------------

// Three quarters of a circle turning at six radians a second, in the text colour.
static void draw_conversion_spinner(ImVec2 centre, float radius, float thickness) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The angle comes from ImGui's clock alone, so no spinner keeps state and those drawn in one
    // frame turn together.
    const float start = (float)ImGui::GetTime() * kSpinnerSpeed;
    list->PathClear();
    list->PathArcTo(centre, radius, start, start + kSpinnerTurn, kSpinnerSegments);
    ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // Drops the text colour's own alpha. GetColorU32 still applies the style's global alpha, so
    // the spinner fades inside a disabled block.
    colour.w = 1.0f;
    // Flags of 0 leave the line open, which keeps the missing quarter of the circle visible.
    list->AddPolyline(list->_Path.Data, list->_Path.Size, ImGui::GetColorU32(colour), 0, thickness);
    // AddPolyline does not reset the path the way PathStroke does, so the points are cleared here
    // before anything else builds a path on this list.
    list->PathClear();
}

void ShapeBusyText(const char* text, float scale) {
    const float height = ImGui::GetTextLineHeight();
    // The position must be read before Dummy, which moves the cursor on. Dummy reserves a square
    // one text line high, and the spinner is then drawn into it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(height, height));
    draw_conversion_spinner(ImVec2(at.x + height * 0.5f, at.y + height * 0.5f), 0.35f * height, 2.0f * scale);
    ImGui::SameLine();
    ImGui::TextDisabled("%s", text);
}

// Draws into the current window's list, so it has to be called after the image it is meant to
// cover. The radius follows the width: an area 100 wide gets a radius of 20.
void DrawShapeBusyOverlay(ImVec2 min, ImVec2 max, float scale) {
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, kBusyOverlayColour, 0.0f);
    draw_conversion_spinner(ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), 0.2f * (max.x - min.x), 3.0f * scale);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Menus
// ------------------------------------------------------------------------------------------------

static float conversion_ui_scale(const ShapeContext& context) { return context.ui->ui_scale > 0.0f ? context.ui->ui_scale : 1.0f; }

// A tooltip of one wrapped text.
static void wrapped_conversion_tooltip(const char* text, const char* second = nullptr) {
    // The second text, when given, follows in the disabled colour; the menus use it for the reason
    // an item can't be chosen.
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kWrapFontSizes);
    ImGui::TextUnformatted(text);
    if (second) ImGui::TextDisabled("%s", second);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A menu item bound to a boolean setting.
static bool setting_menu_item(ShapeContext& context, const char* label, const char* key) {
    // The check mark is read from the settings on each draw and a click stores the opposite, so no
    // separate copy can drift from the setting. Returns true only on the frame of the click.
    const bool value = SettingBool(*context.settings, key);
    if (!ImGui::MenuItem(label, nullptr, value)) return false;
    vyr_AddDataBool(&context.settings->config, key, !value);
    return true;
}

void DrawShapeOptionsMenu(ShapeContext& context) {
    setting_menu_item(context, "Confirm Shape Conversions", kConfirmShapeConversion);
    setting_menu_item(context, "Supercompress Block Compressed Shapes (zstd)", kSupercompressBlockShapes);
    if (ImGui::IsItemHovered()) wrapped_conversion_tooltip(kSupercompressTip);
    ImGui::Separator();
    // With null for the request list, the plan is used just for its counts. The number of
    // unchecked shapes is taken once here and governs both rows of the sub-menu.
    const uint32_t checking = PlanShapeBulkConversion(context, false, nullptr).checking;
    if (ImGui::BeginMenu("Convert All Shapes")) {
        if (checking > 0) {
            char text[64];
            snprintf(text, sizeof(text), "Checking %u shape%s...", checking, ShapePlural(checking));
            ShapeBusyText(text, conversion_ui_scale(context));
        }
        // Pass 0 is the PNG row and pass 1 the block-compressed row; each has its own plan,
        // because a shape may need converting for one and not for the other.
        for (int block = 0; block < 2; ++block) {
            const ShapeConversionPlan plan = PlanShapeBulkConversion(context, block != 0, nullptr);
            char shortcut[32] = "";
            if (plan.count > 0) snprintf(shortcut, sizeof(shortcut), "%u shape%s", plan.count, ShapePlural(plan.count));
            const char* label = block ? "Minimum Channels (Block Compressed)" : "Minimum Channels (PNG)";
            // The row waits until no shape is left to check, since the channels a shape needs, and
            // so the count, depend on its analysis.
            if (ImGui::MenuItem(label, shortcut, false, plan.count > 0 && checking == 0)) {
                // A click only records the choice; DrawConvertAllShapesModal reads these two
                // fields and does the asking.
                context.shapes->conversion.convert_all_modal_open = 1;
                context.shapes->conversion.convert_all_block_compressed = (uint8_t)block;
            }
            // ImGui reports a disabled item as not hovered by default, and a disabled row is where
            // the reason matters.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                // Pending checks are named first, because a count of 0 says nothing final while
                // shapes are still unchecked.
                const char* reason = checking > 0 ? "Waiting for every shape to be checked."
                                     : plan.count == 0 ? "Every shape is already in this format." : nullptr;
                wrapped_conversion_tooltip(block ? kMinimumBlockTip : kMinimumPngTip, reason);
            }
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    const bool unused = CountUnusedShapes(context) > 0;
    if (ImGui::MenuItem("Clear Unused Shapes", nullptr, false, unused)) ClearUnusedShapes(context);
    if (!unused && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", "There are no unused shapes to clear.");
}

// Lists the target formats with their GPU memory and passes a chosen one to
// RequestShapeConversion. The caller must have the parent menu or popup open, as this adds a
// sub-menu to it.
void DrawShapeFormatMenu(ShapeContext& context, const ParticleShape& shape) {
    Shapes& shapes = *context.shapes;
    // The default shape has a fixed file and key, so it is excluded. The image is tested for null
    // before its store is compared; images of another store, such as the preset library's, make
    // the shape read-only here.
    const bool convertible = shape.key != context.edit.document->default_shape_key && shape.image && shape.image->store == &shapes.library_shape_images;
    const bool converting = ShapeIsConverting(shape.key);
    const bool analysed = shape.analysed != 0;
    // Asked for as soon as the entry is drawn, before the sub-menu opens, so the loss texts have a
    // head start. It is repeated on each draw until the analysis is there.
    if (convertible && !converting && !analysed) RequestShapeAnalysis(context, shape);
    const char* label = converting ? kConvertFormatBusyMenu : kConvertFormatMenu;
    // EndMenu may be called only when BeginMenu returned true, so the closed or disabled case
    // leaves here.
    if (!ImGui::BeginMenu(label, convertible && !converting)) {
        if (!convertible && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) wrapped_conversion_tooltip(kNotConvertibleTip);
        return;
    }
    // A frame count of 0 is treated as one frame, so the memory figures don't drop to zero.
    const uint32_t frames = shape.frame_count > 1 ? shape.frame_count : 1;
    const uint32_t width = (uint32_t)shape.size[0], height = (uint32_t)shape.size[1];
    const uint64_t current = ShapeFormatGpuBytes(shape.format, frames, width, height);
    const bool supercompress = SettingBool(*context.settings, kSupercompressBlockShapes);
    // Read from the file itself, because the setting may have changed since the shape was encoded.
    const bool file_supercompressed = ShapeKtx2IsSupercompressed((const uint8_t*)shape.file_bytes.data, shape.file_bytes.size);
    for (uint32_t format : kShapeConversionTargets) {
        // Format 9 is the first block format in kShapeConversionTargets, so the separator depends
        // on that order; a reordered list needs another test here.
        if (format == 9) ImGui::Separator(); // the block-compressed formats follow
        const bool is_current = format == shape.format;
        // The current format is normally disabled, but a block format stays selectable when its
        // file and the setting disagree. A BC7 shape stored without zstd can be chosen again once
        // supercompression is on; a PNG shape can't.
        const bool reencode = is_current && ShapeFormatIsBlockCompressed(format) && file_supercompressed != supercompress;
        const std::string shortcut = ShapeFormatRowShortcut(ShapeFormatGpuBytes(format, frames, width, height), current, is_current);
        if (ImGui::MenuItem(ShapeFormatName(format), shortcut.c_str(), is_current, !is_current || reencode)) {
            RequestShapeConversion(context, shape, format);
        }
        // The plain hover test skips disabled items, so the current format shows no tooltip unless
        // it can be re-encoded.
        if (!ImGui::IsItemHovered()) continue;
        if (reencode) {
            wrapped_conversion_tooltip(supercompress ? "Re-encode with zstd supercompression to match the current setting."
                                                     : "Re-encode without zstd supercompression to match the current setting.");
        } else if (!is_current && analysed) {
            ShapeFormatTooltip(shape.analysis, format);
        } else if (!is_current) {
            ImGui::BeginTooltip();
            ShapeBusyText(kCheckingImageText, conversion_ui_scale(context));
            ImGui::EndTooltip();
        }
    }
    ImGui::EndMenu();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Modals
// ------------------------------------------------------------------------------------------------

static void conversion_warning(const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kWrapFontSizes);
    ImGui::TextColored(kConversionWarningColour, "%s", text);
    ImGui::PopTextWrapPos();
}

// Confirms the single conversion held in state.pending. It converts nothing itself: Convert moves
// the pending request to the queue and Cancel only closes the modal.
void DrawConvertShapeModal(ShapeContext& context) {
    ShapeConversionState& state = context.shapes->conversion;
    if (!BeginCentredModal(kConvertShapeModal, state.modal_open)) return;
    ImGui::Text("Convert '%s' to %s?", state.pending_name.c_str(), ShapeFormatName(state.pending.format));
    bool checking = false;
    if (const ParticleShape* shape = FindLibraryShape(*context.shapes, state.pending.key)) {
        // Until the analysis arrives the loss is unknown, so a busy line takes the warning's place
        // and Convert stays disabled. The test runs again on each draw, so the warning appears
        // without reopening the modal.
        if (!shape->analysed) {
            RequestShapeAnalysis(context, *shape);
            ShapeBusyText(kCheckingImageText, conversion_ui_scale(context));
            checking = true;
        } else if (const char* loss = ShapeConversionLoss(shape->analysis, state.pending.format)) {
            conversion_warning(loss);
        }
    }
    if (const char* note = ShapeFormatUsageNote(state.pending.format)) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kWrapFontSizes);
        ImGui::TextUnformatted(note);
        ImGui::PopTextWrapPos();
    }
    ImGui::TextDisabled("%s", kNoUndoText);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool dont_ask = state.dont_ask != 0;
    // The tick is held in the state between frames and reaches the settings only through Convert,
    // so cancelling doesn't turn the confirmation off.
    if (ImGui::Checkbox("Don't show me this again", &dont_ask)) state.dont_ask = dont_ask;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    PushModalButtonLook();
    // Only Convert is disabled while checking; Cancel is drawn after EndDisabled and stays usable.
    ImGui::BeginDisabled(checking);
    if (ImGui::Button("Convert##convertshape")) {
        // The setting means "ask before converting", so ticking the box stores false.
        if (state.dont_ask) vyr_AddDataBool(&context.settings->config, kConfirmShapeConversion, false);
        state.requests.push_back(state.pending);
        state.modal_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel##convertshape")) {
        state.modal_open = 0;
        ImGui::CloseCurrentPopup();
    }
    PopModalButtonLook();
    ImGui::EndPopup();
}

void DrawConvertAllShapesModal(ShapeContext& context) {
    ShapeConversionState& state = context.shapes->conversion;
    // A false return means that no popup was begun, so EndPopup must not be reached.
    if (!BeginCentredModal(kConvertAllShapesModal, state.convert_all_modal_open)) return;
    const bool block = state.convert_all_block_compressed != 0;
    // Planned anew on each draw, so the counts and memory figures follow analyses that finish
    // while the modal is open.
    const ShapeConversionPlan plan = PlanShapeBulkConversion(context, block, nullptr);
    ImGui::Text("Convert %u shape%s to the %s format with the fewest channels each one needs?", plan.count, ShapePlural(plan.count),
                block ? "block compressed" : "PNG");
    if (plan.checking > 0) ShapeBusyText("Checking shapes...", conversion_ui_scale(context));
    // The temporary strings live until the end of this statement, which is long enough for ImGui
    // to format them.
    ImGui::Text("GPU memory for these shapes: %s -> %s", ShapeGpuMemoryText(plan.gpu_bytes_before).c_str(),
                ShapeGpuMemoryText(plan.gpu_bytes_after).c_str());
    char text[160];
    if (block) {
        conversion_warning(kLossyBlockWarning);
        if (plan.block_compressed > 0) {
            snprintf(text, sizeof(text), "%u of these are already block compressed and lose a little more quality when re-encoded.", plan.block_compressed);
            conversion_warning(text);
        }
    } else if (plan.block_compressed > 0) {
        // A PNG keeps what the block decoder returns, so errors from the earlier compression carry
        // over even though this step adds none.
        snprintf(text, sizeof(text), "%u of these are block compressed now and keep their compression errors.", plan.block_compressed);
        conversion_warning(text);
    }
    ImGui::TextDisabled("%s", kNoUndoText);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    PushModalButtonLook();
    ImGui::BeginDisabled(plan.count == 0 || plan.checking > 0);
    if (ImGui::Button("Convert##convertallshapes")) {
        // The same plan is run again, this time with the queue as its request list, so what is
        // queued reflects the shapes at the moment of the click.
        PlanShapeBulkConversion(context, block, &state.requests); // started by the next frame's step
        state.convert_all_modal_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel##convertallshapes")) {
        state.convert_all_modal_open = 0;
        ImGui::CloseCurrentPopup();
    }
    // Has to match the PushModalButtonLook above on every path, so both button branches close the
    // popup without returning early.
    PopModalButtonLook();
    ImGui::EndPopup();
}

} // namespace vyr_editor
