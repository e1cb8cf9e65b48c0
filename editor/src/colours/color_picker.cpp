// The colour picker: Dear ImGui's picker layout (a hue wheel with a triangle, or a hue bar with a
// square, the text inputs, the options popup) written for the editor, whose working triple is hue,
// saturation and lightness in the HSL interpolation mode and hue, saturation and value otherwise;
// below the inputs a combo picks the gradient's interpolation mode and, in OKLCH mode, a slider
// changes the chroma at constant OKLab lightness and hue within the sRGB gamut.
#include "colours/colours.h"
#include "interface/widgets.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// The working triple of a colour and back, in the mode's space.
void to_triple(bool hsl, float r, float g, float b, float& h, float& s, float& x) {
    // The last component is lightness or value depending on the mode: pure red gives 0.5 in HSL
    // and 1 in HSV.
    if (hsl) {
        ImGui::ColorConvertRGBtoHSL(r, g, b, h, s, x);
    } else {
        ImGui::ColorConvertRGBtoHSV(r, g, b, h, s, x);
    }
}

void from_triple(bool hsl, float h, float s, float x, float& r, float& g, float& b) {
    // A triple must go back with the same `hsl` it was made with: 0.5 in `x` at full saturation is
    // the pure hue in HSL, but a half dark one in HSV.
    if (hsl) {
        ImGui::ColorConvertHSLtoRGB(h, s, x, r, g, b);
    } else {
        ImGui::ColorConvertHSVtoRGB(h, s, x, r, g, b);
    }
}

ImU32 packed_without_alpha(const float* col) {
    // Alpha is fixed at 0 so that an alpha change does not break the match with the remembered
    // colour. Packing to 8 bits also makes colours equal that differ by less than one step of a
    // channel.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(col[0], col[1], col[2], 0.0f));
}

// A grey or black loses its hue (and black its saturation) in the round trip through RGB: while the
// colour is still the one edited last, the hue and saturation it was edited with come back.
void restore_hue_saturation(bool hsl, const float* col, float* h, float* s, float* x) {
    ImGuiContext& g = *GImGui;
    if (g.ColorEditLastColor != packed_without_alpha(col)) return;
    // HSL loses the saturation at both ends of lightness, black and white. In HSV only black does,
    // as white there truly has saturation 0.
    const bool no_saturation = hsl ? (*x <= 0.0f || *x >= 1.0f) : *x <= 0.0f;
    if (*s <= 0.0f || no_saturation) *h = g.ColorEditLastHue;
    if (no_saturation) *s = g.ColorEditLastSat;
}

void remember_edit(const float* col, float h, float s) {
    ImGuiContext& g = *GImGui;
    // Call this after the edited colour was written to `col`: the packed colour is the key under
    // which restore_hue_saturation finds this hue and saturation again.
    g.ColorEditLastHue = h;
    g.ColorEditLastSat = s;
    g.ColorEditLastColor = packed_without_alpha(col);
}

// The chroma row of the OKLCH mode, `width` wide; true when it changed the colour.
bool draw_chroma_row(float* col, float width) {
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    float L, a, b;
    // The conversion gives OKLab's a and b, not chroma and hue, so the polar form is worked out
    // here: chroma is the length of (a, b) and hue its angle. Near grey the length is almost 0 and
    // the angle says little.
    ImGui::ColorConvertRGBtoOKLCH(col[0], col[1], col[2], L, a, b);
    float chroma = sqrtf(a * a + b * b);
    const float hue = atan2f(b, a);
    const float cos_h = cosf(hue), sin_h = sinf(hue);
    // Black and white have no chroma that keeps every channel off its ends, so the search returns
    // 0 for them and the slider has no travel.
    const float max_chroma = vyr_editor::MaxInGamutChroma(L, cos_h, sin_h);

    char text[32];
    // Written before the slider runs, because its width decides how much room the slider gets;
    // during a drag it therefore shows the chroma from the start of the frame.
    snprintf(text, sizeof(text), "Chroma: %.3f", chroma);
    ImGui::PushItemWidth(width - (ImGui::CalcTextSize(text).x + style.ItemInnerSpacing.x));
    bool changed = false;
    // The empty format leaves the slider without a number of its own; the text to its right shows
    // it.
    if (ImGui::SliderFloat("##oklch_chroma", &chroma, 0.0f, max_chroma, "", 0)) {
        ImGui::ColorConvertOKLCHtoRGB(L, chroma * cos_h, chroma * sin_h, col[0], col[1], col[2]);
        changed = true;
    }
    ImGui::KeepCursorVisibleForItem(); // the grab is watched while dragged: the cursor is not locked away
    // The state and the rectangle belong to the last item, so both are read before the text
    // becomes that item.
    const bool active = ImGui::IsItemActive();
    const ImRect slider(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

    // The slider's frame shows the chroma it reaches: grey on the left, the most saturated colour of
    // this lightness and hue on the right; the grab is drawn again over it.
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    float grey[3], vivid[3];
    ImGui::ColorConvertOKLCHtoRGB(L, 0.0f, 0.0f, grey[0], grey[1], grey[2]);
    ImGui::ColorConvertOKLCHtoRGB(L, max_chroma * cos_h, max_chroma * sin_h, vivid[0], vivid[1], vivid[2]);
    // These colours go straight to the draw list, which knows nothing of the style's alpha, so it
    // is put in by hand.
    const ImU32 left = ImGui::ColorConvertFloat4ToU32(ImVec4(grey[0], grey[1], grey[2], style.Alpha));
    const ImU32 right = ImGui::ColorConvertFloat4ToU32(ImVec4(vivid[0], vivid[1], vivid[2], style.Alpha));
    // The corners run clockwise from the top left, so left, right, right, left makes a purely
    // horizontal blend.
    draw_list->AddRectFilledMultiColor(slider.Min, slider.Max, left, right, right, left);
    const float grab_width = ImMax(ImGui::GetFrameHeight() * 0.5f, style.GrabMinSize);
    // Avoids dividing by 0 for black and white; their grab rests at the left end.
    const float t = max_chroma > 0.0001f ? chroma / max_chroma : 0.0f;
    float grab_left = slider.Min.x + t * slider.GetWidth() - grab_width * 0.5f;
    // A colour on the edge of the gamut can have slightly more chroma than the slider's end, which
    // makes `t` exceed 1; the clamp keeps the grab inside. The inner ImMax keeps the range valid
    // when the slider is narrower than the grab.
    grab_left = ImClamp(grab_left, slider.Min.x + 2.0f, ImMax(slider.Min.x + 2.0f, slider.Max.x - grab_width - 2.0f));
    draw_list->AddRectFilled(ImVec2(grab_left, slider.Min.y + 2.0f), ImVec2(grab_left + grab_width, slider.Max.y - 2.0f),
                             ImGui::GetColorU32(active ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab), style.GrabRounding);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::TextUnformatted(text);
    return changed;
}

} // namespace

namespace ImGui {

// Mouse edits change a working triple, which is written back to `col` before the text inputs and
// the chroma row edit `col` directly; then the triple is read again and everything is drawn from
// it. The result tells only whether `col` changed: a new interpolation mode alone returns false.
// `interpolation_mode` and `ref_col` may be null, and `col[3]` is not touched when NoAlpha is set.
bool vyr_ColorPicker4(const char* label, float col[4], ImGuiColorEditFlags flags, uint32_t* interpolation_mode, const float* ref_col) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    ImDrawList* draw_list = window->DrawList;
    const ImGuiStyle& style = g.Style;
    const ImGuiIO& io = g.IO;
    // Without a mode from the caller the picker works in HSV, and what the combo picks is gone
    // when the call ends.
    uint32_t unused_mode = vyr_color_linear_srgb;
    if (!interpolation_mode) interpolation_mode = &unused_mode;
    // Read once, before the combo: a switch to or from HSL reaches the triangle and the cursors in
    // the next frame, so that one frame never mixes two kinds of triple.
    const bool hsl = *interpolation_mode == vyr_color_hsl;

    const float width = CalcItemWidth();
    // The width set for the next item has been used by now; left in place, it would also reach the
    // first item inside the picker.
    g.NextItemData.ClearFlags();
    // Keeps the fixed inner names, such as "hue" and "alpha", apart between pickers with different
    // labels. The early return above comes before this push, so push and pop stay paired.
    PushID(label);
    BeginGroup();

    if (!(flags & ImGuiColorEditFlags_NoSidePreview)) flags |= ImGuiColorEditFlags_NoSmallPreview;
    // Runs before the stored options are read, so a choice made in the popup counts in this same
    // frame.
    if (!(flags & ImGuiColorEditFlags_NoOptions)) ColorPickerOptionsPopup(col, flags);
    // Options the user chose in the options popup fill what the caller left open.
    const ImGuiColorEditFlags stored = g.ColorEditOptions;
    // The choice is made for the group as a whole: a caller that names a picker keeps it,
    // otherwise the stored one is used, and the library's default when none is stored.
    if (!(flags & ImGuiColorEditFlags_PickerMask_))
        flags |= ((stored & ImGuiColorEditFlags_PickerMask_) ? stored : ImGuiColorEditFlags_DefaultOptions_) & ImGuiColorEditFlags_PickerMask_;
    if (!(flags & ImGuiColorEditFlags_InputMask_))
        flags |= ((stored & ImGuiColorEditFlags_InputMask_) ? stored : ImGuiColorEditFlags_DefaultOptions_) & ImGuiColorEditFlags_InputMask_;
    if (!(flags & ImGuiColorEditFlags_NoOptions)) flags |= (stored & ImGuiColorEditFlags_AlphaBar);
    // False means that `col` itself holds the triple, so it is used and written without
    // conversion.
    const bool rgb_input = (flags & ImGuiColorEditFlags_InputRGB) != 0;

    const int components = (flags & ImGuiColorEditFlags_NoAlpha) ? 3 : 4;
    const bool alpha_bar = (flags & ImGuiColorEditFlags_AlphaBar) && !(flags & ImGuiColorEditFlags_NoAlpha);
    const ImVec2 picker_pos = window->DC.CursorPos;
    const float square_size = GetFrameHeight();
    const float bars_width = square_size;
    // With width 200, bars of 20, spacing 4 and an alpha bar the square gets 200 - 2 * 24 = 152;
    // the bars then start at 156 and 180 and the last ends at 200. ImMax keeps the square at least
    // as wide as a bar when there is little room.
    const float sv_picker_size = ImMax(bars_width, width - (alpha_bar ? 2 : 1) * (bars_width + style.ItemInnerSpacing.x));
    const float bar0_pos_x = picker_pos.x + sv_picker_size + style.ItemInnerSpacing.x;
    const float bar1_pos_x = bar0_pos_x + bars_width + style.ItemInnerSpacing.x;
    const float bars_triangles_half_size = IM_FLOOR(bars_width * 0.20f);

    float initial_col[4];
    // Kept for the comparison at the end, which drops edits that left the colour as it was.
    memcpy(initial_col, col, components * sizeof(float));

    const float wheel_thickness = sv_picker_size * 0.08f;
    const float wheel_r_outer = sv_picker_size * 0.50f;
    const float wheel_r_inner = wheel_r_outer - wheel_thickness;
    // The wheel has no hue bar beside it, so it is centred over the square and the first bar
    // together: at (152 + 20) / 2 = 86 in the example above.
    const ImVec2 wheel_center(picker_pos.x + (sv_picker_size + bars_width) * 0.5f, picker_pos.y + sv_picker_size * 0.5f);
    // The triangle is drawn turned so that its hue corner points at the hue; the logic works unturned.
    const float triangle_r = wheel_r_inner - (int)(sv_picker_size * 0.027f);
    // The corners lie on a circle at 0, 240 and 120 degrees. Their order fixes the meaning of the
    // weights u, v and w below: hue, black and white.
    const ImVec2 triangle_pa(triangle_r, 0.0f);                         // hue corner
    const ImVec2 triangle_pb(triangle_r * -0.5f, triangle_r * -0.866025f); // black corner
    const ImVec2 triangle_pc(triangle_r * -0.5f, triangle_r * +0.866025f); // white corner

    // H, S and X: hue, saturation, and value (lightness in HSL mode).
    float H = col[0], S = col[1], X = col[2];
    float R = col[0], G = col[1], B = col[2];
    if (rgb_input) {
        to_triple(hsl, R, G, B, H, S, X);
        // Has to follow the conversion, which has just overwritten all three values.
        restore_hue_saturation(hsl, col, &H, &S, &X);
    } else {
        from_triple(hsl, H, S, X, R, G, B);
    }

    bool value_changed = false, value_changed_h = false, value_changed_sv = false;
    // Keyboard and gamepad navigation skips the picker's areas, which react to the mouse position
    // only.
    PushItemFlag(ImGuiItemFlags_NoNav, true);
    if (flags & ImGuiColorEditFlags_PickerHueWheel) {
        InvisibleButton("hsv", ImVec2(sv_picker_size + style.ItemInnerSpacing.x + bars_width, sv_picker_size));
        if (IsItemActive()) {
            const ImVec2 initial_off = io.MouseClickedPos[0] - wheel_center;
            const ImVec2 current_off = io.MousePos - wheel_center;
            const float initial_dist2 = ImLengthSqr(initial_off);
            // The place where the button went down decides between ring and triangle, so a drag
            // that leaves the ring still turns the hue. The ring accepts one extra pixel on either
            // side, and squared distances spare the root.
            if (initial_dist2 >= (wheel_r_inner - 1) * (wheel_r_inner - 1) && initial_dist2 <= (wheel_r_outer + 1) * (wheel_r_outer + 1)) {
                // The angle becomes a part of a full turn from -0.5 to 0.5, and negative ones move
                // up by 1: the mouse straight above the centre gives -0.25, so hue 0.75, as screen
                // y grows downwards.
                H = ImAtan2(current_off.y, current_off.x) / IM_PI * 0.5f;
                if (H < 0.0f) H += 1.0f;
                value_changed = value_changed_h = true;
            }
            // The negative angle turns the mouse back into the unturned triangle, undoing the
            // rotation used for drawing.
            const float cos_hue_angle = ImCos(-H * 2.0f * IM_PI);
            const float sin_hue_angle = ImSin(-H * 2.0f * IM_PI);
            if (ImTriangleContainsPoint(triangle_pa, triangle_pb, triangle_pc, ImRotate(initial_off, cos_hue_angle, sin_hue_angle))) {
                ImVec2 point = ImRotate(current_off, cos_hue_angle, sin_hue_angle);
                // Outside the triangle a weight would be negative; the closest point lets the drag
                // slide along the edge instead.
                if (!ImTriangleContainsPoint(triangle_pa, triangle_pb, triangle_pc, point))
                    point = ImTriangleClosestPoint(triangle_pa, triangle_pb, triangle_pc, point);
                float u, v, w;
                ImTriangleBarycentricCoords(triangle_pa, triangle_pb, triangle_pc, point, u, v, w);
                // Weights 0.5 hue, 0.25 black and 0.25 white give value 0.75 and saturation 0.667
                // in HSV, or lightness 0.5 and saturation 0.5 in HSL.
                vyr_editor::PickerTriangleToTriple(hsl, u, v, w, &S, &X);
                value_changed = value_changed_sv = true;
            }
        }
        // Opens the popup that ColorPickerOptionsPopup draws at the top of the next frame; the two
        // find each other because both run under the label's ID.
        if (!(flags & ImGuiColorEditFlags_NoOptions)) OpenPopupOnItemClick("context");
    } else if (flags & ImGuiColorEditFlags_PickerHueBar) {
        InvisibleButton("sv", ImVec2(sv_picker_size, sv_picker_size));
        if (IsItemActive()) {
            // Divided by the size less 1 so that the last pixel reaches exactly 1: in a square of
            // 152 that is offset 151.
            S = ImSaturate((io.MousePos.x - picker_pos.x) / (sv_picker_size - 1));
            X = 1.0f - ImSaturate((io.MousePos.y - picker_pos.y) / (sv_picker_size - 1));
            // Keeps the hue steady while the square is dragged through greys.
            if (g.ColorEditLastColor == packed_without_alpha(col)) H = g.ColorEditLastHue;
            value_changed = value_changed_sv = true;
        }
        if (!(flags & ImGuiColorEditFlags_NoOptions)) OpenPopupOnItemClick("context");
        SetCursorScreenPos(ImVec2(bar0_pos_x, picker_pos.y));
        InvisibleButton("hue", ImVec2(bars_width, sv_picker_size));
        if (IsItemActive()) {
            H = ImSaturate((io.MousePos.y - picker_pos.y) / (sv_picker_size - 1));
            value_changed = value_changed_h = true;
        }
    }
    if (alpha_bar) {
        SetCursorScreenPos(ImVec2(bar1_pos_x, picker_pos.y));
        InvisibleButton("alpha", ImVec2(bars_width, sv_picker_size));
        if (IsItemActive()) {
            // Alpha goes directly to the colour, full at the top and 0 at the bottom. Neither the
            // hue nor the saturation flag is set, so the other channels are not recomputed.
            col[3] = 1.0f - ImSaturate((io.MousePos.y - picker_pos.y) / (sv_picker_size - 1));
            value_changed = true;
        }
    }
    PopItemFlag();

    if (!(flags & ImGuiColorEditFlags_NoSidePreview)) {
        SameLine(0, style.ItemInnerSpacing.x);
        // Holds the label and the previews beside the picker; the EndGroup below depends on the
        // same flag.
        BeginGroup();
    }
    if (!(flags & ImGuiColorEditFlags_NoLabel)) {
        // The part of a label after "##" is hidden, and a label that is all hidden draws nothing.
        const char* label_end = FindRenderedTextEnd(label);
        if (label != label_end) {
            if (flags & ImGuiColorEditFlags_NoSidePreview) SameLine(0, style.ItemInnerSpacing.x);
            TextEx(label, label_end);
        }
    }
    if (!(flags & ImGuiColorEditFlags_NoSidePreview)) {
        PushItemFlag(ImGuiItemFlags_NoNavDefaultFocus, true);
        // The mouse edit of the triple is not in `col` yet, so this swatch follows a drag one
        // frame late; the alpha bar's change is already there.
        const ImVec4 current(col[0], col[1], col[2], (flags & ImGuiColorEditFlags_NoAlpha) ? 1.0f : col[3]);
        if (flags & ImGuiColorEditFlags_NoLabel) Text("Current");
        const ImGuiColorEditFlags forwarded = ImGuiColorEditFlags_InputMask_ | ImGuiColorEditFlags_HDR | ImGuiColorEditFlags_AlphaPreview |
                                              ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_NoTooltip;
        ColorButton("##current", current, flags & forwarded, ImVec2(square_size * 3, square_size * 2));
        if (ref_col) {
            Text("Original");
            const ImVec4 original(ref_col[0], ref_col[1], ref_col[2], (flags & ImGuiColorEditFlags_NoAlpha) ? 1.0f : ref_col[3]);
            if (ColorButton("##original", original, flags & forwarded, ImVec2(square_size * 3, square_size * 2))) {
                // Copies three values when there is no alpha, so the reference then needs no
                // fourth element.
                memcpy(col, ref_col, components * sizeof(float));
                value_changed = true;
            }
        }
        PopItemFlag();
        EndGroup();
    }

    // The triple back to the colour after a wheel, triangle, square or bar edit.
    if (value_changed_h || value_changed_sv) {
        if (rgb_input) {
            // Slight nudges keep the triple recoverable from RGB. Hue 1 equals hue 0 and would
            // jump to the other end of the bar, so it becomes 0.99999; saturation 0 becomes
            // 0.00001 and value 0 becomes 0.000001, which leaves a trace of the hue.
            from_triple(hsl, H >= 1.0f ? H - 10 * 1e-6f : H, S > 0.0f ? S : 10 * 1e-6f, X > 0.0f ? X : 1e-6f, col[0], col[1], col[2]);
            // Remembers the values without the nudges, now that `col` holds the colour they belong
            // to.
            remember_edit(col, H, S);
        } else {
            col[0] = H;
            col[1] = S;
            col[2] = X;
        }
    }

    // The text inputs, then the interpolation combo and the chroma row.
    bool value_changed_fix_hue_wrap = false;
    // Reaches to the right edge of the last bar, so the rows below line up with the picker.
    const float inputs_width = (alpha_bar ? bar1_pos_x : bar0_pos_x) + bars_width - picker_pos.x;
    if (!(flags & ImGuiColorEditFlags_NoInputs)) {
        PushItemWidth(inputs_width);
        const ImGuiColorEditFlags forwarded = ImGuiColorEditFlags_DataTypeMask_ | ImGuiColorEditFlags_InputMask_ | ImGuiColorEditFlags_HDR |
                                              ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoOptions | ImGuiColorEditFlags_NoSmallPreview |
                                              ImGuiColorEditFlags_AlphaPreview | ImGuiColorEditFlags_AlphaPreviewHalf;
        // Without NoPicker each row's colour button could open a picker of its own inside this
        // one.
        const ImGuiColorEditFlags sub_flags = (flags & forwarded) | ImGuiColorEditFlags_NoPicker;
        // A caller that names no display format gets all three rows.
        const bool none_shown = (flags & ImGuiColorEditFlags_DisplayMask_) == 0;
        if ((flags & ImGuiColorEditFlags_DisplayRGB) || none_shown) {
            if (ColorEdit4("##rgb", col, sub_flags | ImGuiColorEditFlags_DisplayRGB)) {
                // A drag of a channel (not typing, not a drop) may wrap the hue; corrected below.
                value_changed_fix_hue_wrap = g.ActiveId != 0 && !g.ActiveIdAllowOverlap;
                value_changed = true;
            }
        }
        if ((flags & ImGuiColorEditFlags_DisplayHSV) || none_shown)
            value_changed |= ColorEdit4("##hsv", col, sub_flags | ImGuiColorEditFlags_DisplayHSV);
        if ((flags & ImGuiColorEditFlags_DisplayHex) || none_shown)
            value_changed |= ColorEdit4("##hex", col, sub_flags | ImGuiColorEditFlags_DisplayHex);
        PopItemWidth();
    }
    PushItemWidth(inputs_width);
    int mode = (int)*interpolation_mode;
    // The index is stored as the mode, so the order of the names must match the mode values. The
    // check keeps a negative index from turning into a huge unsigned mode.
    if (Combo("##color_interp_mode", &mode, vyr_editor::kColorInterpolationNames, 4) && mode >= 0 && mode < 4) *interpolation_mode = (uint32_t)mode;
    PopItemWidth();
    // Reads the mode as it is after the combo, so the row appears in the same frame in which OKLCH
    // is picked.
    if (*interpolation_mode == vyr_color_oklch && draw_chroma_row(col, inputs_width)) value_changed = true;

    // A channel dragged to 0 loses the hue; the one shown before comes back.
    if (value_changed_fix_hue_wrap && rgb_input) {
        float new_H, new_S, new_X;
        to_triple(hsl, col[0], col[1], col[2], new_H, new_S, new_X);
        // H, S and X still hold the triple from before the text edit, which is what makes the lost
        // hue recoverable here.
        if (new_H <= 0 && H > 0) {
            if (new_X <= 0 && X != new_X) {
                // Black cannot carry a hue, so the edit stops at half the former value: from 0.02
                // it goes to 0.01 and not to 0.
                from_triple(hsl, H, S, new_X <= 0 ? X * 0.5f : new_X, col[0], col[1], col[2]);
            } else if (new_S <= 0) {
                // The same for a colour turned grey: half the former saturation stays, with the
                // new value or lightness.
                from_triple(hsl, H, new_S <= 0 ? S * 0.5f : new_S, new_X, col[0], col[1], col[2]);
            }
        }
    }
    if (value_changed) {
        if (rgb_input) {
            // The inputs and the chroma row changed `col` behind the triple; both forms are
            // refreshed so that the cursors and shades below show this frame's colour.
            R = col[0];
            G = col[1];
            B = col[2];
            to_triple(hsl, R, G, B, H, S, X);
            restore_hue_saturation(hsl, col, &H, &S, &X);
        } else {
            H = col[0];
            S = col[1];
            X = col[2];
            from_triple(hsl, H, S, X, R, G, B);
        }
    }

    const int style_alpha8 = IM_F32_TO_INT8_SAT(style.Alpha);
    const ImU32 col_black = IM_COL32(0, 0, 0, style_alpha8);
    const ImU32 col_white = IM_COL32(255, 255, 255, style_alpha8);
    const ImU32 col_midgrey = IM_COL32(128, 128, 128, style_alpha8);
    // Seven entries for six sections: red stands at both ends, so entry n + 1 always exists and
    // the circle closes.
    const ImU32 col_hues[7] = {IM_COL32(255, 0, 0, style_alpha8), IM_COL32(255, 255, 0, style_alpha8), IM_COL32(0, 255, 0, style_alpha8),
                               IM_COL32(0, 255, 255, style_alpha8), IM_COL32(0, 0, 255, style_alpha8), IM_COL32(255, 0, 255, style_alpha8),
                               IM_COL32(255, 0, 0, style_alpha8)};
    ImVec4 hue_color_f(1, 1, 1, style.Alpha);
    // HSL and HSV share their hue, so full saturation and value give the pure hue in either mode.
    ColorConvertHSVtoRGB(H, 1, 1, hue_color_f.x, hue_color_f.y, hue_color_f.z);
    const ImU32 hue_color32 = ColorConvertFloat4ToU32(hue_color_f);
    const ImU32 user_col32 = ColorConvertFloat4ToU32(ImVec4(R, G, B, style.Alpha));

    ImVec2 sv_cursor_pos;
    if (flags & ImGuiColorEditFlags_PickerHueWheel) {
        // The hue wheel: six arcs shaded from one primary or secondary to the next.
        const float aeps = 0.5f / wheel_r_outer;
        const int segment_per_arc = ImMax(4, (int)wheel_r_outer / 12);
        for (int n = 0; n < 6; n++) {
            // Each arc reaches half a pixel, measured at the outer edge, beyond both its ends, so
            // no seam shows between neighbours.
            const float a0 = (n) / 6.0f * 2.0f * IM_PI - aeps;
            const float a1 = (n + 1.0f) / 6.0f * 2.0f * IM_PI + aeps;
            // Marks where the arc's vertices begin; the shading below recolours just that range
            // and keeps the alpha the white stroke gave it.
            const int vert_start = draw_list->VtxBuffer.Size;
            draw_list->PathArcTo(wheel_center, (wheel_r_inner + wheel_r_outer) * 0.5f, a0, a1, segment_per_arc);
            draw_list->PathStroke(col_white, 0, wheel_thickness);
            const int vert_end = draw_list->VtxBuffer.Size;
            const ImVec2 p0(wheel_center.x + ImCos(a0) * wheel_r_inner, wheel_center.y + ImSin(a0) * wheel_r_inner);
            const ImVec2 p1(wheel_center.x + ImCos(a1) * wheel_r_inner, wheel_center.y + ImSin(a1) * wheel_r_inner);
            ShadeVertsLinearColorGradientKeepAlpha(draw_list, vert_start, vert_end, p0, p1, col_hues[n], col_hues[n + 1]);
        }
        // Turned by the positive hue angle, the counterpart of the negative one used for the
        // mouse.
        const float cos_hue_angle = ImCos(H * 2.0f * IM_PI);
        const float sin_hue_angle = ImSin(H * 2.0f * IM_PI);
        const ImVec2 hue_cursor_pos(wheel_center.x + cos_hue_angle * (wheel_r_inner + wheel_r_outer) * 0.5f,
                                    wheel_center.y + sin_hue_angle * (wheel_r_inner + wheel_r_outer) * 0.5f);
        const float hue_cursor_rad = value_changed_h ? wheel_thickness * 0.65f : wheel_thickness * 0.55f;
        const int hue_cursor_segments = ImClamp((int)(hue_cursor_rad / 1.4f), 9, 32);
        draw_list->AddCircleFilled(hue_cursor_pos, hue_cursor_rad, hue_color32, hue_cursor_segments);
        draw_list->AddCircle(hue_cursor_pos, hue_cursor_rad + 1, col_midgrey, hue_cursor_segments);
        draw_list->AddCircle(hue_cursor_pos, hue_cursor_rad, col_white, hue_cursor_segments);

        // The triangle, turned to the hue: pure hue, black and white corners.
        const ImVec2 tra = wheel_center + ImRotate(triangle_pa, cos_hue_angle, sin_hue_angle);
        const ImVec2 trb = wheel_center + ImRotate(triangle_pb, cos_hue_angle, sin_hue_angle);
        const ImVec2 trc = wheel_center + ImRotate(triangle_pc, cos_hue_angle, sin_hue_angle);
        const ImVec2 uv_white = GetFontTexUvWhitePixel();
        // Two layers of three vertices each, matching exactly the six PrimVtx calls that follow.
        // The first blends the hue into white, the second lays black over it, opaque at the black
        // corner and clear at the other two.
        draw_list->PrimReserve(6, 6);
        draw_list->PrimVtx(tra, uv_white, hue_color32);
        draw_list->PrimVtx(trb, uv_white, hue_color32);
        draw_list->PrimVtx(trc, uv_white, col_white);
        draw_list->PrimVtx(tra, uv_white, 0);
        draw_list->PrimVtx(trb, uv_white, col_black);
        draw_list->PrimVtx(trc, uv_white, 0);
        draw_list->AddTriangle(tra, trb, trc, col_midgrey, 1.5f);
        if (hsl) {
            // The inverse of PickerTriangleToTriple: `k` is the weight of the hue corner, `m` that
            // of white, and black gets the rest. Lightness 0.5 with saturation 0.5 gives 0.5, 0.25
            // and 0.25, the weights of the example above.
            const float k = (1.0f - fabsf(2.0f * X - 1.0f)) * S;
            const float m = X - k * 0.5f;
            sv_cursor_pos = trb * (1.0f - k - m) + tra * k + trc * m;
        } else {
            // From white towards the hue by the saturation, then towards black by what the value
            // lacks; 0.667 and 0.75 lead back to the same weights.
            sv_cursor_pos = ImLerp(ImLerp(trc, tra, ImSaturate(S)), trb, ImSaturate(1 - X));
        }
    } else if (flags & ImGuiColorEditFlags_PickerHueBar) {
        const ImVec2 square_max = picker_pos + ImVec2(sv_picker_size, sv_picker_size);
        // Two layers again: white to the hue from left to right, then clear to black from top to
        // bottom.
        draw_list->AddRectFilledMultiColor(picker_pos, square_max, col_white, hue_color32, hue_color32, col_white);
        draw_list->AddRectFilledMultiColor(picker_pos, square_max, 0, 0, col_black, col_black);
        RenderFrameBorder(picker_pos, square_max, 0.0f);
        // The cursor's centre stays two pixels inside the square, even at saturation 0 or 1.
        sv_cursor_pos.x = ImClamp(IM_ROUND(picker_pos.x + ImSaturate(S) * sv_picker_size), picker_pos.x + 2, picker_pos.x + sv_picker_size - 2);
        sv_cursor_pos.y = ImClamp(IM_ROUND(picker_pos.y + ImSaturate(1 - X) * sv_picker_size), picker_pos.y + 2, picker_pos.y + sv_picker_size - 2);
        for (int i = 0; i < 6; ++i) {
            draw_list->AddRectFilledMultiColor(ImVec2(bar0_pos_x, picker_pos.y + i * (sv_picker_size / 6)),
                                               ImVec2(bar0_pos_x + bars_width, picker_pos.y + (i + 1) * (sv_picker_size / 6)), col_hues[i], col_hues[i],
                                               col_hues[i + 1], col_hues[i + 1]);
        }
        const float bar0_line_y = IM_ROUND(picker_pos.y + H * sv_picker_size);
        RenderFrameBorder(ImVec2(bar0_pos_x, picker_pos.y), ImVec2(bar0_pos_x + bars_width, picker_pos.y + sv_picker_size), 0.0f);
        vyr_RenderArrowsForVerticalBar(draw_list, ImVec2(bar0_pos_x - 1, bar0_line_y), ImVec2(bars_triangles_half_size + 1, bars_triangles_half_size),
                                       bars_width + 2.0f, style.Alpha);
    }
    const float sv_cursor_rad = value_changed_sv ? 10.0f : 6.0f;
    draw_list->AddCircleFilled(sv_cursor_pos, sv_cursor_rad, user_col32, 12);
    draw_list->AddCircle(sv_cursor_pos, sv_cursor_rad + 1, col_midgrey, 12);
    draw_list->AddCircle(sv_cursor_pos, sv_cursor_rad, col_white, 12);

    if (alpha_bar) {
        const float alpha = ImSaturate(col[3]);
        const ImRect bar1(bar1_pos_x, picker_pos.y, bar1_pos_x + bars_width, picker_pos.y + sv_picker_size);
        // Colour 0 leaves just the checkerboard to be seen, two squares across the bar; the fade
        // is laid over it next.
        RenderColorRectWithAlphaCheckerboard(draw_list, bar1.Min, bar1.Max, 0, bar1.GetWidth() / 2.0f, ImVec2(0.0f, 0.0f));
        // The lower corners keep the colour and lose only its alpha, so the bar fades out without
        // turning dark.
        draw_list->AddRectFilledMultiColor(bar1.Min, bar1.Max, user_col32, user_col32, user_col32 & ~IM_COL32_A_MASK, user_col32 & ~IM_COL32_A_MASK);
        const float bar1_line_y = IM_ROUND(picker_pos.y + (1.0f - alpha) * sv_picker_size);
        RenderFrameBorder(bar1.Min, bar1.Max, 0.0f);
        vyr_RenderArrowsForVerticalBar(draw_list, ImVec2(bar1_pos_x - 1, bar1_line_y), ImVec2(bars_triangles_half_size + 1, bars_triangles_half_size),
                                       bars_width + 2.0f, style.Alpha);
    }

    EndGroup();
    // A held mouse button reports a change every frame, even at rest; only a real difference from
    // the start of the call counts.
    if (value_changed && memcmp(initial_col, col, components * sizeof(float)) == 0) value_changed = false;
    // After EndGroup the last item is the whole picker, so the edit is reported for it and not for
    // one of its parts.
    if (value_changed) MarkItemEdited(g.LastItemData.ID);
    PopID();
    return value_changed;
}

bool vyr_ColorPicker3(const char* label, float col[3], ImGuiColorEditFlags flags, uint32_t* interpolation_mode) {
    // The caller's array has three elements, so the work is done on a copy with a fourth. It is
    // copied back only after a change.
    float col4[4] = {col[0], col[1], col[2], 1.0f};
    if (!vyr_ColorPicker4(label, col4, flags | ImGuiColorEditFlags_NoAlpha, interpolation_mode, nullptr)) return false;
    col[0] = col4[0];
    col[1] = col4[1];
    col[2] = col4[2];
    return true;
}

} // namespace ImGui
