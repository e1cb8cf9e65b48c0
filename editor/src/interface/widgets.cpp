// The editor's own widgets on Dear ImGui's item API.
//
// Sections
//   [SECTION] Angle drag
//   [SECTION] Group panels
//   [SECTION] Headers
//   [SECTION] Small helpers
#include "interface/widgets.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <imgui_internal.h>

namespace ImGui {

// Implements immediate-mode widgets that measure a label, reserve space with ItemSize and ItemAdd,
// run one of ImGui's behaviours on the item and then draw it, stopping early when the window skips
// items or the item is clipped. The angle drag converts radians to degrees, edits those and draws
// an indicator over its frame. The panel functions work in pairs: the opening half starts nested
// groups and narrows the window's work area, and the closing half must undo both in reverse order.
// The collapsing header is a thin caller of the tree-node behaviour. The remaining helpers adjust
// the layout cursor, the recorded click position, colours or a draw list.
static constexpr float kTwoPi = 6.2831855f; // 2 pi as a 32-bit float

// Keeps the last id after its drag ends; nothing here resets it to 0, so a reader should compare
// it with the item that is active now.
static ImGuiID cursor_visible_item_id = 0;

//-------------------------------------------------------------------------------------------------
// [SECTION] Angle drag
//-------------------------------------------------------------------------------------------------

static void draw_angle_indicator(ImDrawList* draw, const ImRect& frame, float angle, int indicator, float offset, float spin_rate, float* phase) {
    // The indicator lives in a square as wide as the frame is high, flush with the frame's right
    // end, so every radius scales with the frame height.
    const float h = frame.GetHeight();
    const ImVec2 c(frame.Max.x - h * 0.5f, frame.Max.y - h * 0.5f);
    switch (indicator) {
    case DragAngleIndicator_Dial:
        draw->AddCircle(c, 0.3f * h, IM_COL32(255, 255, 255, 128), 0, 1.0f);
        // Screen y grows downward, so sine for x and minus cosine for y put 0 at the top: a
        // quarter turn gives (1, 0), a hand pointing right.
        draw->AddLine(c, ImVec2(c.x + sinf(angle) * 0.3f * h, c.y - cosf(angle) * 0.3f * h), IM_COL32_WHITE, 1.0f);
        break;
    case DragAngleIndicator_Spread: {
        // Five degrees are added on each side so that a zero angle still shows a 10 degree arc.
        // PathArcTo measures from the right, and the quarter turn subtracted below centres the arc
        // at the top: an angle of 90 degrees with no offset runs from -140 to -40 degrees.
        const float half = angle * 0.5f + 5.0f * kTwoPi / 360.0f;
        // The radius is 2 pixels short of the dial's because the stroke is 4 pixels thick and half
        // of it falls outside the path.
        draw->PathArcTo(c, 0.3f * h - 2.0f, -half - 1.5708f + offset, half - 1.5708f + offset, 10);
        draw->PathStroke(IM_COL32(255, 255, 255, 200), 0, 4.0f);
        break;
    }
    case DragAngleIndicator_Spinner: {
        // The turn accumulates in the caller's variable, one step per drawn frame and not scaled
        // by elapsed time. Without that variable there is nothing to advance, so nothing is drawn.
        if (!phase) break;
        *phase = spin_rate * angle + *phase;
        draw->AddCircle(c, 0.3f * h, IM_COL32(255, 255, 255, 128), 0, 1.0f);
        draw->AddLine(c, ImVec2(c.x + sinf(*phase) * 0.2f * h, c.y - cosf(*phase) * 0.2f * h),
                      ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 0.7843f, 1.0f)), 1.0f);
        break;
    }
    default: break;
    }
}

// Edits a local copy in degrees, either through a text field or by dragging, and converts it back
// at the end. The early returns leave the radians and the spinner's phase untouched, so a spinner
// stands still while its item is clipped.
bool DragAngle(const char* label, float* radians, float spin_rate, float speed, float min_degrees, float max_degrees, const char* format,
               int indicator, float indicator_offset, float* phase) {
    ImGuiWindow* window = GetCurrentWindow();
    const float angle = *radians;
    float degrees = 360.0f * angle / kTwoPi;
    if (!format) format = "%.0f deg";
    if (window->SkipItems) return false;

    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const float w = CalcItemWidth();
    const ImVec2 label_size = CalcTextSize(label, nullptr, true);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + ImVec2(w, label_size.y + style.FramePadding.y * 2.0f));
    // The frame alone reacts to the mouse; the total rectangle adds the label to its right for
    // layout and clipping. A label that is empty or all "##" has no width and adds no gap.
    const ImRect total(frame.Min, frame.Max + ImVec2(label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0.0f, 0.0f));
    ItemSize(total, style.FramePadding.y);
    if (!ItemAdd(total, id, &frame, ImGuiItemFlags_Inputable)) return false;

    const bool hovered = ItemHoverable(frame, id);
    bool typing = TempInputIsActive(id);
    if (!typing) {
        const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
        const bool clicked = hovered && g.IO.MouseClicked[0];
        const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
        if (tabbed || clicked || double_clicked || g.NavActivateId == id || g.NavActivateInputId == id) {
            SetActiveID(id, window);
            SetFocusID(id, window);
            FocusWindow(window);
            // Claims left and right so that they do not move the navigation focus while the drag
            // is active. It must follow SetActiveID, which clears such claims.
            g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
            // A plain click starts a drag; tabbing in, Ctrl+click, a double click or navigation
            // input opens the text field in the same frame.
            if (tabbed || (clicked && g.IO.KeyCtrl) || double_clicked || g.NavActivateInputId == id) typing = true;
        }
    }
    bool edited = false;
    // The text field clamps to whatever bounds it is given, so an empty range has to be passed as
    // null: with the default 0 and 0, each typed value would otherwise become 0. DragBehavior
    // makes the same min < max test itself and takes the bounds as they are.
    const bool clamped = min_degrees < max_degrees;
    if (typing) {
        edited = TempInputScalar(frame, id, label, ImGuiDataType_Float, &degrees, format, clamped ? &min_degrees : nullptr,
                                 clamped ? &max_degrees : nullptr);
    } else {
        const ImU32 frame_color = GetColorU32(g.ActiveId == id ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
        RenderNavHighlight(frame, id);
        RenderFrame(frame.Min, frame.Max, frame_color, true, style.FrameRounding);
        // With no flags set, the drag rounds to the precision the format shows, so the default
        // format moves in whole degrees.
        edited = DragBehavior(id, ImGuiDataType_Float, &degrees, speed, &min_degrees, &max_degrees, format, 0);
        if (edited) MarkItemEdited(id);
        char text[64];
        const char* text_end = text + DataTypeFormatString(text, IM_ARRAYSIZE(text), ImGuiDataType_Float, &degrees, format);
        RenderTextClipped(frame.Min, frame.Max, text, text_end, nullptr, ImVec2(0.5f, 0.5f));
        if (label_size.x > 0.0f) RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, frame.Min.y + style.FramePadding.y), label);
    }
    // Drawn last, on top of the text field or the drag frame. It takes the angle read at the
    // start, so the indicator follows an edit one frame later.
    draw_angle_indicator(window->DrawList, frame, angle, indicator, indicator_offset, spin_rate, phase);
    *radians = kTwoPi * degrees / 360.0f;
    return edited;
}

// Must be called straight after the item it concerns, since it reads ImGui's last-item data; it
// does nothing unless that item is active.
void KeepCursorVisibleForItem() {
    ImGuiContext& g = *GImGui;
    if (g.LastItemData.ID != 0 && g.LastItemData.ID == g.ActiveId) cursor_visible_item_id = g.LastItemData.ID;
}

uint32_t CursorVisibleItemId() { return cursor_visible_item_id; }

//-------------------------------------------------------------------------------------------------
// [SECTION] Group panels
//-------------------------------------------------------------------------------------------------

static void begin_panel(ImVec2 size, const char* format, va_list args) {
    BeginGroup();
    PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    // Read after frame padding is pushed as zero, so this is the bare font size. end_panel
    // measures it the same way, and the two must agree for the margins to cancel; the font size
    // must therefore be the same at both calls.
    const float h = GetFrameHeight();
    const float spacing = GetStyle().ItemSpacing.y;
    BeginGroup();
    const float width = size.x < 0.0f ? GetContentRegionAvail().x : size.x;
    // An invisible item of the full width keeps the border from shrinking to narrow contents.
    Dummy(ImVec2(width, 0.0f));
    Dummy(ImVec2(0.75f * h, 0.0f));
    SameLine(0.0f, 0.0f);
    BeginGroup();
    Dummy(ImVec2(0.1f * h, 0.0f));
    SameLine(0.0f, 0.0f);
    if (format) {
        TextV(format, args);
        SameLine(0.0f, 0.0f);
        Dummy(ImVec2(0.0f, h + spacing));
    } else {
        Dummy(ImVec2(0.0f, 0.5f * h));
    }
    BeginGroup();
    // The caller's own padding and spacing come back before the contents are submitted; only the
    // panel's skeleton is laid out with zeros.
    PopStyleVar(2);
    ImGuiWindow* window = GetCurrentWindow();
    // Narrows the area that contents measure themselves against, leaving a right margin. EndGroup
    // does not restore these rectangles, so end_panel adds the same amount back.
    window->ContentRegionRect.Max.x -= 0.5f * h;
    window->WorkRect.Max.x -= 0.5f * h;
    // Default item width inside the panel: a 200 pixel panel with a 16 pixel font gives 184.
    PushItemWidth(width - h);
}

// Mirrors begin_panel, so an unmatched call would unbalance ImGui's group and item-width stacks.
// `captioned` must match how the panel was opened, because it places the top of the border.
static void end_panel(bool captioned) {
    PopItemWidth();
    PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const float h = GetFrameHeight();
    EndGroup();
    EndGroup();
    SameLine(0.0f, 0.0f);
    Dummy(ImVec2(0.5f * h, 0.0f));
    Dummy(ImVec2(0.0f, h - 0.5f * h));
    EndGroup();
    // The group just ended is now the last item, so its rectangle bounds the caption, contents and
    // margins. This has to be read before another item is submitted.
    const ImVec2 min = GetItemRectMin(), max = GetItemRectMax();
    // With a caption the border starts half a line down, level with the middle of the text: 8
    // pixels for a 16 pixel font.
    const float top = captioned ? min.y + 0.5f * h : min.y;
    GetWindowDrawList()->AddRect(ImVec2(min.x + 0.125f * h, top), ImVec2(max.x - 0.125f * h, max.y), ColorConvertFloat4ToU32(ImVec4(1, 1, 1, 0.1f)),
                                 0.125f * h, 0, 1.0f);
    PopStyleVar(2);
    ImGuiWindow* window = GetCurrentWindow();
    window->ContentRegionRect.Max.x += 0.5f * h;
    window->WorkRect.Max.x += 0.5f * h;
    Dummy(ImVec2(0.0f, 0.0f));
    EndGroup();
}

void BeginGroupPanel(ImVec2 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A null format becomes an empty caption, because begin_panel would take null as having no
    // caption row while EndGroupPanel draws its border for one.
    begin_panel(size, format ? format : "", args);
    va_end(args);
}

void EndGroupPanel() { end_panel(true); }

void BeginGroupPanel2(ImVec2 size) {
    va_list none{};
    begin_panel(size, nullptr, none);
}

void EndGroupPanel2() { end_panel(false); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Headers
//-------------------------------------------------------------------------------------------------

bool CollapsingHeaderNoArrow(const char* label, ImGuiTreeNodeFlags flags, const char* icon) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    // The CollapsingHeader flags include NoTreePushOnOpen, so callers must not call TreePop after
    // an open header.
    return vyrTreeNodeBehavior(window->GetID(label), flags | ImGuiTreeNodeFlags_CollapsingHeader, icon, label, nullptr);
}

// Lays out the row, reads the open state from the window's storage, toggles it on a press and
// draws. When it returns true and NoTreePushOnOpen is not set, it has pushed the id and the caller
// must call TreePop. The icon is used by framed nodes; unframed ones keep ImGui's arrow or bullet.
bool vyrTreeNodeBehavior(ImGuiID id, ImGuiTreeNodeFlags flags, const char* icon, const char* label, const char* label_end) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const bool framed = (flags & ImGuiTreeNodeFlags_Framed) != 0;
    const ImVec2 padding = (framed || (flags & ImGuiTreeNodeFlags_FramePadding)) ? style.FramePadding : ImVec2(style.FramePadding.x, 0.0f);
    // Stops at "##", so the id part of a label is neither measured nor drawn.
    if (!label_end) label_end = FindRenderedTextEnd(label);
    const ImVec2 label_size = CalcTextSize(label, label_end, false);
    const float frame_height = ImMax(ImMin(window->DC.CurrLineSize.y, g.FontSize + style.FramePadding.y * 2), label_size.y + padding.y * 2);
    ImRect frame(window->DC.CursorPos, ImVec2(window->WorkRect.Max.x, window->DC.CursorPos.y + frame_height));
    if (framed) {
        // Framed rows reach out into the window padding on both sides: with a padding of 8, 3
        // pixels on the left and 4 on the right.
        frame.Min.x -= IM_FLOOR(window->WindowPadding.x * 0.5f - 1.0f);
        frame.Max.x += IM_FLOOR(window->WindowPadding.x * 0.5f);
    }
    // Leaves room for the arrow or icon before the label: with a 13 pixel font and a padding of 4,
    // 25 pixels when framed and 21 otherwise.
    const float text_offset_x = g.FontSize + (framed ? padding.x * 3 : padding.x * 2);
    const float text_offset_y = ImMax(padding.y, window->DC.CurrLineTextBaseOffset);
    const ImVec2 text_pos(window->DC.CursorPos.x + text_offset_x, window->DC.CursorPos.y + text_offset_y);
    ItemSize(ImVec2(frame.GetWidth(), frame_height), padding.y);
    bool open = TreeNodeBehaviorIsOpen(id, flags);
    if (!ItemAdd(frame, id)) {
        // A clipped node that is open still pushes its id, because the caller sees true and will
        // submit children and call TreePop as usual.
        if (open && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) TreePushOverrideID(id);
        return open;
    }
    const bool leaf = (flags & ImGuiTreeNodeFlags_Leaf) != 0;
    ImGuiButtonFlags button_flags = ImGuiButtonFlags_PressedOnClickRelease;
    if (flags & ImGuiTreeNodeFlags_OpenOnDoubleClick) button_flags |= ImGuiButtonFlags_PressedOnDoubleClick;
    bool hovered = false, held = false;
    const bool pressed = ButtonBehavior(frame, id, &hovered, &held, button_flags);
    if (pressed && !leaf) {
        // The arrow zone ends one font size plus two paddings after the row's start, 21 pixels
        // with a 13 pixel font and a padding of 4.
        const float arrow_end = text_pos.x - text_offset_x + padding.x + g.FontSize + padding.x;
        const bool on_arrow = g.IO.MousePos.x < arrow_end;
        if (!(flags & ImGuiTreeNodeFlags_OpenOnArrow) || on_arrow || (flags & ImGuiTreeNodeFlags_OpenOnDoubleClick)) {
            open = !open;
            // Stored under the node's id, where TreeNodeBehaviorIsOpen looks it up on the next
            // frame.
            window->DC.StateStorage->SetInt(id, open);
        }
    }
    if (flags & ImGuiTreeNodeFlags_AllowItemOverlap) SetItemAllowOverlap();
    const ImU32 text_color = GetColorU32(ImGuiCol_Text);
    if (framed) {
        const ImU32 bg = GetColorU32((held && hovered) ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header);
        RenderFrame(frame.Min, frame.Max, bg, true, style.FrameRounding);
        RenderNavHighlight(frame, id, ImGuiNavHighlightFlags_TypeThin);
        if (!leaf && !(flags & ImGuiTreeNodeFlags_Bullet) && icon)
            RenderText(ImVec2(text_pos.x - text_offset_x + padding.x, text_pos.y), icon);
        // A label longer than the frame ends in an ellipsis; hovered, the whole label shows.
        const float text_right = frame.Max.x - padding.x;
        if (text_pos.x + label_size.x > text_right) {
            RenderTextEllipsis(window->DrawList, text_pos, ImVec2(text_right, frame.Max.y), text_right, text_right, label, label_end, &label_size);
            // The explicit length ends the tooltip where the rendered label ends, which keeps a
            // "##" suffix out of it.
            if (hovered) SetTooltip("%.*s", (int)(label_end ? label_end - label : (int)strlen(label)), label);
        } else {
            RenderTextClipped(text_pos, frame.Max, label, label_end, &label_size);
        }
    } else {
        if (hovered || (flags & ImGuiTreeNodeFlags_Selected)) {
            const ImU32 bg = GetColorU32((held && hovered) ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header);
            RenderFrame(frame.Min, frame.Max, bg, false);
        }
        if (flags & ImGuiTreeNodeFlags_Bullet)
            RenderBullet(window->DrawList, ImVec2(text_pos.x - text_offset_x * 0.5f, text_pos.y + g.FontSize * 0.5f), text_color);
        else if (!leaf)
            RenderArrow(window->DrawList, ImVec2(text_pos.x - text_offset_x + padding.x, text_pos.y + g.FontSize * 0.15f), text_color,
                        open ? ImGuiDir_Down : ImGuiDir_Right, 0.70f);
        // The label was already cut at its rendered end, so the search for "##" is turned off.
        RenderText(text_pos, label, label_end, false);
    }
    if (open && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) TreePushOverrideID(id);
    return open;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Small helpers
//-------------------------------------------------------------------------------------------------

void AlignForWidth(float width, float alignment) {
    // With 200 pixels available, a width of 50 and an alignment of 0.5, the cursor moves 75
    // pixels. An item wider than the space gives a negative offset and stays where it is.
    const float offset = (GetContentRegionAvail().x - width) * alignment;
    if (offset > 0.0f) SetCursorPosX(GetCursorPosX() + offset);
}

void vyr_RenderArrowsForVerticalBar(ImDrawList* draw_list, ImVec2 pos, ImVec2 half_size, float bar_width, float alpha) {
    // Clamped before the cast so that the value fits the colour's 8-bit alpha; 0.5 rounds to 128.
    const ImU32 alpha8 = alpha < 0.0f ? 0 : alpha > 1.0f ? 255 : (ImU32)(alpha * 255.0f + 0.5f);
    const ImVec2 outer(half_size.x + 2.0f, half_size.y + 1.0f);
    // Each black arrow is slightly larger and drawn before its white one, which leaves a dark
    // outline that stays visible on any bar colour.
    RenderArrowPointingAt(draw_list, ImVec2(pos.x + half_size.x + 1, pos.y), outer, ImGuiDir_Right, IM_COL32(0, 0, 0, alpha8));
    RenderArrowPointingAt(draw_list, ImVec2(pos.x + half_size.x, pos.y), half_size, ImGuiDir_Right, IM_COL32(255, 255, 255, alpha8));
    RenderArrowPointingAt(draw_list, ImVec2(pos.x + bar_width - half_size.x - 1, pos.y), outer, ImGuiDir_Left, IM_COL32(0, 0, 0, alpha8));
    RenderArrowPointingAt(draw_list, ImVec2(pos.x + bar_width - half_size.x, pos.y), half_size, ImGuiDir_Left, IM_COL32(255, 255, 255, alpha8));
}

// Emits one textured quad per glyph, with glyph x running up the screen and glyph y running right.
// The texture coordinates point into the font atlas, so the draw list must have the font's texture
// current.
void AddTextVertical(ImDrawList* draw_list, const char* text, const char* text_end, ImVec2 pos, ImU32 color) {
    ImFont* font = GetFont();
    if (!text_end) text_end = text + strlen(text);
    ImVec2 pen(IM_FLOOR(pos.x), IM_FLOOR(pos.y));
    while (text < text_end) {
        // Where char is signed, a byte of a multi-byte character widens to a huge value; that
        // still fails the ASCII test and goes to the UTF-8 decoder, which overwrites it.
        unsigned int c = (unsigned int)*text;
        if (c < 0x80) text += 1;
        else text += ImTextCharFromUtf8(&c, text, text_end);
        const ImFontGlyph* glyph = font->FindGlyphNoFallback((ImWchar)c);
        // A character the font lacks is dropped without moving the pen. The text pointer has
        // already advanced, so the loop still ends.
        if (!glyph) continue;
        const float scale = GetFontSize() / font->FontSize;
        const ImVec2 a(pen.x + glyph->Y0 * scale, pen.y - glyph->X0 * scale);
        const ImVec2 b(pen.x + glyph->Y0 * scale, pen.y - glyph->X1 * scale);
        const ImVec2 c2(pen.x + glyph->Y1 * scale, pen.y - glyph->X1 * scale);
        const ImVec2 d(pen.x + glyph->Y1 * scale, pen.y - glyph->X0 * scale);
        // Six indices and four vertices are exactly what one PrimQuadUV writes; reserving after
        // the glyph check leaves no unfilled space in the buffers.
        draw_list->PrimReserve(6, 4);
        draw_list->PrimQuadUV(a, b, c2, d, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V0), ImVec2(glyph->U1, glyph->V1),
                              ImVec2(glyph->U0, glyph->V1), color);
        pen.y -= glyph->AdvanceX * scale;
    }
}

void ReduceMouseDragDelta(ImGuiMouseButton button) {
    ImGuiContext& g = *GImGui;
    const ImVec2 mouse = g.IO.MousePos;
    ImVec2& clicked = g.IO.MouseClickedPos[button];
    // Drag distance is measured from this position, so it shrinks tenfold: clicked at 50 with the
    // mouse at 100, the click moves to 95 and the distance falls from 50 to 5. Each further call
    // shrinks it again.
    clicked = ImVec2(mouse.x + (clicked.x - mouse.x) * 0.1f, mouse.y + (clicked.y - mouse.y) * 0.1f);
}

bool DragButton(const char* label, ImVec2 size_arg) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 label_size = CalcTextSize(label, nullptr, true);
    const ImVec2 size = CalcItemSize(size_arg, label_size.x + style.FramePadding.x * 2.0f, label_size.y + style.FramePadding.y * 2.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ItemSize(size, style.FramePadding.y);
    if (!ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    // The press result is ignored; the held state is what gets returned, and it stays true when
    // the mouse leaves the button with the mouse button still down.
    ButtonBehavior(bb, id, &hovered, &held, 0);
    if (held) hovered = true;
    const ImU32 color = GetColorU32(held ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    RenderNavHighlight(bb, id);
    RenderFrame(bb.Min, bb.Max, color, true, style.FrameRounding);
    RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, label, nullptr, &label_size, style.ButtonTextAlign, &bb);
    return held;
}

// Alpha passes through unchanged. A power of 2 turns 0.5 into 0.25; channels should not be
// negative, since powf gives NaN for a negative base with a fractional power.
ImVec4 GammaCorrect(ImVec4 color, float power) { return ImVec4(powf(color.x, power), powf(color.y, power), powf(color.z, power), color.w); }

void DarkStyle(ImGuiStyle* style) {
    ImGuiStyle& s = style ? *style : GetStyle();
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.27f, 0.27f, 0.54f, 0.83f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.32f, 0.32f, 0.63f, 0.87f);
}

} // namespace ImGui
