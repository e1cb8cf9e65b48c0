// The rows whose value is a graph: a button that opens the graph in the Graphs window and a drag of
// the graph's first node, one line per graph (width and height, roll, pitch and yaw), the padlock
// that switches a size between one uniform graph and separate width and height graphs, and the
// special cases of the lines that refresh derived data after an edit. A finished drag hands the door
// one node change, recorded as a revision of the whole graph.
#include <math.h>
#include <stdio.h>

#include "curves/curves.h"
#include "gizmos/gizmos.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "platform/update_rate.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

namespace {

// spins_in_3d tests this mask against the flags of the GPU particle properties, and the particle
// spin rows use the answer to choose between a single roll line and separate roll, pitch and yaw
// lines.
constexpr uint32_t kFreeAlignBit = 0x1u; // bit 0 of the billboard option: particles turn in 3D, so spins have three axes

// One line of a graph row, before it is bound to a descriptor.
struct GraphLine {
    // ImGui shows the text before "##" and hashes the whole string into the widget's identity.
    // That is why "Translate X##effect" and "Translate X##emitter" can read the same on screen and
    // still be two separate drags.
    const char* label;
    // Identity of the graph button, placed after "###" by DrawGraphDrag. Lines that edit the same
    // graph may share one, as Base Size and Base Width do with "basewidth", because size_row draws
    // one or the other in a frame.
    const char* id;
    // Serves both as the key that finds the descriptor's graph and as the index into the
    // open-graph slots, so a wrong type here would edit one graph under another one's label.
    uint32_t graph_type;
    EditorToolTip tooltip;
    // Decides when the preview follows a drag, not when the graph is written: with the edited
    // trigger each live step is shown, with the deactivated trigger the preview waits for the
    // release. Recording happens on the release in both cases.
    vyr_change_trigger trigger;
    // For angle graphs the limits are in degrees although the node holds radians; DrawGraphDrag
    // converts them when it clamps. A minimum that is not below the maximum switches the clamp
    // off, as the 0 to 0 range of the clip offset line does.
    float speed, minimum, maximum;
    const char* format;
    // Used for angle graphs alone, since the plain float drag takes no indicator. Lines of other
    // graphs carry the dial value merely to fill the column.
    int indicator;
    // vyr_change_tier_of_graph_type means that the tier is looked up from the graph type when the
    // drag is drawn; another value overrides that lookup for this line.
    vyr_change_tier tier;
    // Passed on when the button opens the graph. It is set on the lines where one graph stands for
    // width and height together, and those lines are drawn while the uniform flag of the size is
    // set.
    bool uniform;
};

// These values are plain indices into kGraphLines, so both lists must keep the same order. An
// entry added to or moved in one list alone shifts the lines after it to the wrong graph, and the
// compiler does not notice because the array takes its length from its initialisers. The number at
// the end of a name marks a variant line that a row picks or adds, and the Line_ prefix is what
// the row macros paste in front of a row's name.
enum GraphLineName : uint32_t {
    Line_EffectGlobalLife,
    Line_ParticleLifeFactor,
    Line_ParticleBlendFactorOvertime,
    Line_ParticleHeatResponseOvertime,
    Line_EffectTransformRoll,
    Line_EffectTransformPitch,
    Line_EffectTransformYaw,
    Line_EffectTranslateX,
    Line_EffectTranslateY,
    Line_EffectTranslateZ,
    Line_EffectGlobalAmount,
    Line_EffectGlobalVelocity,
    Line_EffectGlobalNoise,
    Line_EffectGlobalParticleSize,
    Line_EffectGlobalParticleSize1,
    Line_EffectGlobalParticleSize2,
    Line_EffectGlobalWeight,
    Line_EffectGlobalSpin,
    Line_EffectGlobalSpin1,
    Line_EffectGlobalSpin2,
    Line_EffectGlobalStretch,
    Line_EffectGlobalOveralScale,
    Line_EffectGlobalIntensity,
    Line_EffectGlobalSplatter,
    Line_EffectGlobalEmitterWidth,
    Line_EffectGlobalEmitterHeight,
    Line_EffectGlobalEmitterDepth,
    Line_RibbonWidth,
    Line_RibbonWidthVariation,
    Line_RibbonWidthOvertime,
    Line_RibbonScaleOvertime,
    Line_RibbonWidthOverlength,
    Line_RibbonUVOffsetY,
    Line_RibbonUVScaleY,
    Line_RibbonFixedAngle,
    Line_RibbonIntensityOverlength,
    Line_RibbonAlphaSharpnessOverlength,
    Line_RibbonCurvedAlphaOverlength,
    Line_RibbonGradientMapOverlength,
    Line_RibbonClipOffsetOvertime,
    Line_RibbonClipSizeOvertime,
    Line_RibbonMorphAmountOvertime,
    Line_RibbonMorphBiasOverlength,
    Line_RibbonNoiseAmountOvertime,
    Line_RibbonNoiseScrollOvertime,
    Line_RibbonNoiseEnvelopeOverlength,
    Line_RibbonLagAmountOvertime,
    Line_RibbonLagProfileOverlength,
    Line_EmissionRangeCallback,
    Line_EmissionPitchCallback,
    Line_EmissionYawCallback,
    Line_EmitterTransformRoll,
    Line_EmitterTransformPitch,
    Line_EmitterTransformYaw,
    Line_EmitterTranslateX,
    Line_EmitterTranslateY,
    Line_EmitterTranslateZ,
    Line_EmitterWidth,
    Line_EmitterHeight,
    Line_EmitterDepth,
    Line_EmitterLineLength,
    Line_EmitterArcSize,
    Line_EmitterArcOffset,
    Line_EmitterSplatter,
    Line_ParticleLife,
    Line_ParticleLifeVariation,
    Line_EmitterSpawnRate,
    Line_EmitterSpawnRateVariation,
    Line_ParticleSize,
    Line_ParticleSize1,
    Line_ParticleSize2,
    Line_ParticleSizeVariation,
    Line_ParticleSizeVariation1,
    Line_ParticleSizeVariation2,
    Line_ParticleSizeOvertime,
    Line_ParticleSizeOvertime1,
    Line_ParticleSizeOvertime2,
    Line_ParticleSizeFactor,
    Line_ParticleStretchOvertime,
    Line_ParticleVelocityOvertime,
    Line_ParticlePathPositionOvertime,
    Line_ParticlePathPositionOvertime1,
    Line_ParticleVelocityFactor,
    Line_ParticleVelocityGlobalAdjust,
    Line_ParticleWeight,
    Line_ParticleWeightVariation,
    Line_ParticleWeightOvertime,
    Line_ParticleSpin,
    Line_ParticleSpin1,
    Line_ParticleSpin2,
    Line_ParticleSpinVariation,
    Line_ParticleSpinVariation1,
    Line_ParticleSpinVariation2,
    Line_ParticleSpinVariation3,
    Line_ParticleSpinOvertime,
    Line_ParticleSpinOvertime1,
    Line_ParticleSpinOvertime2,
    Line_ParticleSpinOvertime3,
    Line_ParticleIntensityOvertime,
    Line_ParticleAlphaSharpnessOvertime,
    Line_ParticleCurvedAlphaOvertime,
    Line_ParticleGradientMapperOvertime,
    Line_ParticleIntensityFactor,
    Line_PathScaleVariation,
    Line_PathExtrusion,
    Line_PathArcSize,
    Line_PathArcOffset,
};
// The entries are positional in two ways: their order follows GraphLineName, and the values inside
// an entry follow the fields of GraphLine. The name in the comment at the end of an entry is what
// to compare with the enum after an insertion. The roll spin overtime graph appears twice with
// different triggers and tiers, because the line for three axes refreshes live while the line for
// a single axis waits for the release and uses the restart_when_single tier.
static const GraphLine kGraphLines[] = {
    {"Global Life##global", "globallife", vyr_graph_global_life, ToolTip_GlobalLife, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalLife
    {"Life Factor##factor", "lifefactor", vyr_graph_factor_life, ToolTip_RibbonSpawnedLifeByAge, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleLifeFactor
    {"Blendfactor Overtime##overtime", "opacityovertime", vyr_graph_overtime_blendfactor, ToolTip_OvertimeBlendFactor, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleBlendFactorOvertime
    {"Heat Response##overtime", "heatresponseovertime", vyr_graph_overtime_heat_response, ToolTip_OvertimeColourRampBoost, vyr_change_trigger_edited, 0.01f, 0.0f, 10.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleHeatResponseOvertime
    {"Effect Angle Roll##effect", "globaleffectroll", vyr_graph_transform_roll, ToolTip_GlobalEffectRotation, vyr_change_trigger_edited, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTransformRoll
    {"Effect Angle Pitch##effect", "globaleffectpitch", vyr_graph_transform_pitch, ToolTip_GlobalEffectRotation, vyr_change_trigger_edited, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTransformPitch
    {"Effect Angle Yaw##effect", "globaleffectyaw", vyr_graph_transform_yaw, ToolTip_GlobalEffectRotation, vyr_change_trigger_edited, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTransformYaw
    {"Translate X##effect", "keyframeeffecttranslatex", vyr_graph_transform_translate_x, ToolTip_EmitterTranslationX, vyr_change_trigger_edited, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTranslateX
    {"Translate Y##effect", "keyframeeffecttranslatey", vyr_graph_transform_translate_y, ToolTip_EmitterTranslationY, vyr_change_trigger_edited, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTranslateY
    {"Translate Z##effect", "keyframeeffecttranslatez", vyr_graph_transform_translate_z, ToolTip_EmitterTranslationZ, vyr_change_trigger_edited, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectTranslateZ
    {"Global Amount##global", "globalamount", vyr_graph_global_amount, ToolTip_GlobalAmount, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalAmount
    {"Global Velocity##global", "globalvelocity", vyr_graph_global_velocity, ToolTip_GlobalVelocity, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalVelocity
    {"Global Noise##global", "globalnoise", vyr_graph_global_noise, ToolTip_GlobalNoise, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalNoise
    {"Global Size##global", "globalwidth", vyr_graph_global_width, ToolTip_GlobalSize, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, true}, // EffectGlobalParticleSize — uniform set
    {"Global Width##global", "globalwidth", vyr_graph_global_width, ToolTip_GlobalSize, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalParticleSize1 — uniform clear
    {"Global Height##global", "globalheight", vyr_graph_global_height, ToolTip_GlobalSize, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalParticleSize2 — uniform clear
    {"Global Weight##global", "globalweight", vyr_graph_global_weight, ToolTip_GlobalWeight, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalWeight
    {"Global Roll Spin##global", "globalspin", vyr_graph_global_roll_spin, ToolTip_GlobalSpin, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalSpin
    {"Global Pitch Spin##global", "globalpitchspin", vyr_graph_global_pitch_spin, ToolTip_GlobalPitchSpin, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalSpin1
    {"Global Yaw Spin##global", "globalyawspin", vyr_graph_global_yaw_spin, ToolTip_GlobalYawSpin, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalSpin2
    {"Global Stretch##global", "globalstretch", vyr_graph_global_stretch, ToolTip_GlobalStretch, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalStretch
    {"Overall Scale##global", "globalzoom", vyr_graph_global_overall_scale, ToolTip_GlobalOverallScale, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalOveralScale
    {"Global Intensity##global", "globalopacity", vyr_graph_global_intensity, ToolTip_GlobalIntensity, vyr_change_trigger_edited, 0.01f, 0.0f, 5.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalIntensity
    {"Global Splatter##global", "globalsplatter", vyr_graph_global_splatter, ToolTip_GlobalSplatter, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalSplatter
    {"Global Emitter Width##global", "globalemitter_width", vyr_graph_global_emitter_width, ToolTip_GlobalEmitterWidth, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalEmitterWidth
    {"Global Emitter Height##global", "globalemitter_height", vyr_graph_global_emitter_height, ToolTip_GlobalEmitterHeight, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalEmitterHeight
    {"Global Emitter Depth##global", "globalemitter_depth", vyr_graph_global_emitter_depth, ToolTip_GlobalEmitterDepth, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EffectGlobalEmitterDepth
    {"Base Width##base", "basewidth", vyr_graph_base_width, ToolTip_BaseSize, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonWidth
    {"Width Variation##variation", "varwidth", vyr_graph_variation_width, ToolTip_VariationSize, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonWidthVariation
    {"Width Overtime##overtime", "widthovertime", vyr_graph_overtime_width, ToolTip_OvertimeWidth, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonWidthOvertime
    {"Overall Scale Overtime##overtime", "ribbonscaleovertime", vyr_graph_overtime_overall_scale, ToolTip_OvertimeRibbonSize, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonScaleOvertime
    {"Width Over Length##overlength", "overlength", vyr_graph_overlength_width, ToolTip_RibbonWidthOverLength, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonWidthOverlength
    {"UV Offset##overtime", "uvoffsety", vyr_graph_overtime_uv_offset_y, ToolTip_RibbonTextureOffsetAlongRibbon, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonUVOffsetY
    {"UV Scale##overtime", "uvscaley", vyr_graph_overtime_uv_scale_y, ToolTip_RibbonTextureScaleAlongRibbon, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonUVScaleY
    {"Fixed Angle##overtime", "ribbonfixedangle", vyr_graph_overlength_fixed_angle, ToolTip_RibbonFixedAngleOverLength, vyr_change_trigger_edited, 0.5f, -4320.0f, 4320.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonFixedAngle
    {"Intensity##overlength", "overlengthintensity", vyr_graph_overlength_intensity, ToolTip_RibbonIntensityOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 20.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonIntensityOverlength
    {"Alpha Sharpness##overlength", "overlengthalpha_sharpness", vyr_graph_overlength_alpha_sharpness, ToolTip_RibbonAlphaSharpnessOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonAlphaSharpnessOverlength
    {"Curved Alpha##overlength", "overlengthcurved_alpha", vyr_graph_overlength_curved_alpha, ToolTip_RibbonCurvedAlphaOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonCurvedAlphaOverlength
    {"Gradient Map##overlength", "overlengthgradientmap", vyr_graph_overlength_gradient_map, ToolTip_RibbonGradientMappingOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 10.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonGradientMapOverlength
    {"Clip Offset Overtime##overlength", "overtimeclipoffset", vyr_graph_overtime_clip_offset, ToolTip_RibbonClipOffset, vyr_change_trigger_edited, 0.01f, 0.0f, 0.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonClipOffsetOvertime
    {"Clip Size Overtime##overlength", "overtimeclipsize", vyr_graph_overtime_clip_size, ToolTip_RibbonClipSize, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonClipSizeOvertime
    {"Morph Amount Overtime##overtime", "overtimemorphamount", vyr_graph_overtime_morph_amount, ToolTip_RibbonMorphAmount, vyr_change_trigger_edited, 0.01f, -1.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonMorphAmountOvertime
    {"Morph Bias Overlength##overlength", "overlengthmorphbias", vyr_graph_overlength_morph_bias, ToolTip_RibbonMorphBias, vyr_change_trigger_edited, 0.01f, -1.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonMorphBiasOverlength
    {"Noise Amount Overtime##overtimenoiseamount", "overtimenoiseamount", vyr_graph_overtime_noise_amount, ToolTip_RibbonNoiseAmount, vyr_change_trigger_edited, 0.01f, 0.0f, 20.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonNoiseAmountOvertime
    {"Noise Scroll Overtime##overtimenoisescroll", "overtimenoisescroll", vyr_graph_overtime_noise_scroll, ToolTip_RibbonNoiseScroll, vyr_change_trigger_edited, 0.01f, -1000.0f, 1000.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonNoiseScrollOvertime
    {"Noise Envelope Overlength##overlengthnoiseenvelope", "overlengthnoiseenvelope", vyr_graph_overlength_noise_envelope, ToolTip_RibbonNoiseProfileOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonNoiseEnvelopeOverlength
    {"Lag Amount Overtime##overtimelagamount", "overtimelagamount", vyr_graph_overtime_lag_amount, ToolTip_RibbonLagAmount, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonLagAmountOvertime
    {"Lag Profile Overlength##overlengthlagprofile", "overlengthlagprofile", vyr_graph_overlength_lag_profile, ToolTip_RibbonLagProfileOverLength, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // RibbonLagProfileOverlength
    {"Emission Range##base", "emissionrange", vyr_graph_property_emission_range, ToolTip_EmitterEmissionRange, vyr_change_trigger_deactivated, 0.5f, 0.0f, 360.0f, "%.1f", ImGui::DragAngleIndicator_Spread, vyr_change_tier_of_graph_type, false}, // EmissionRangeCallback — indicator arc
    {"Emission Pitch##base", "emissionpitch", vyr_graph_property_emission_pitch, ToolTip_EmitterEmissionAngle, vyr_change_trigger_deactivated, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmissionPitchCallback
    {"Emission Yaw##base", "emissionyaw", vyr_graph_property_emission_yaw, ToolTip_EmitterEmissionAngle, vyr_change_trigger_deactivated, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmissionYawCallback
    {"Emitter Angle Roll##emitter", "emitterroll", vyr_graph_transform_roll, ToolTip_EmitterRotation, vyr_change_trigger_deactivated, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTransformRoll
    {"Emitter Angle Pitch##emitter", "emitterpitch", vyr_graph_transform_pitch, ToolTip_EmitterRotation, vyr_change_trigger_deactivated, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTransformPitch
    {"Emitter Angle Yaw##emitter", "emitteryaw", vyr_graph_transform_yaw, ToolTip_EmitterRotation, vyr_change_trigger_deactivated, 0.5f, -1080.0f, 1080.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTransformYaw
    {"Translate X##emitter", "keyframeemittertranslatex", vyr_graph_transform_translate_x, ToolTip_EmitterTranslationX, vyr_change_trigger_deactivated, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTranslateX
    {"Translate Y##emitter", "keyframeemittertranslatey", vyr_graph_transform_translate_y, ToolTip_EmitterTranslationY, vyr_change_trigger_deactivated, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTranslateY
    {"Translate Z##emitter", "keyframeemittertranslatez", vyr_graph_transform_translate_z, ToolTip_EmitterTranslationZ, vyr_change_trigger_deactivated, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterTranslateZ
    {"Emitter Width##base", "emitterwidth", vyr_graph_property_emitter_width, ToolTip_EmitterAreaWidth, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterWidth
    {"Emitter Height##base", "emitterheight", vyr_graph_property_emitter_height, ToolTip_EmitterAreaDepth, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterHeight
    {"Emitter Depth##base", "emitterdepth", vyr_graph_property_emitter_depth, ToolTip_EmitterAreaHeight, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterDepth
    {"Line Length##base", "emitterheight", vyr_graph_property_emitter_height, ToolTip_EmitterLineLength, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterLineLength
    {"Arc Size##property", "arcsize", vyr_graph_property_arc_size, ToolTip_EmitterArcSize, vyr_change_trigger_deactivated, 0.1f, 0.0f, 180.0f, "%.1f", ImGui::DragAngleIndicator_Spread, vyr_change_tier_of_graph_type, false}, // EmitterArcSize — indicator arc
    {"Arc Offset##property", "arcoffset", vyr_graph_property_arc_offset, ToolTip_EmitterArcOffset, vyr_change_trigger_deactivated, 0.1f, 0.0f, 180.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterArcOffset
    {"Splatter##base", "propertysplatter", vyr_graph_property_splatter, ToolTip_EmitterSplatter, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterSplatter
    {"Base Life##base", "baselife", vyr_graph_base_life, ToolTip_BaseLife, vyr_change_trigger_deactivated, 1.0f, 0.0f, 99999.0f, "%.0f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleLife
    {"Life Variation##variation", "varlife", vyr_graph_variation_life, ToolTip_VariationLife, vyr_change_trigger_deactivated, 1.0f, 0.0f, 99999.0f, "%.0f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleLifeVariation
    {"Base Spawn Rate##base", "basespawnrate", vyr_graph_base_amount, ToolTip_BaseAmount, vyr_change_trigger_deactivated, 1.0f, 0.0f, 9999999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterSpawnRate
    {"Spawn Rate Variation##variation", "varamount", vyr_graph_variation_amount, ToolTip_VariationAmount, vyr_change_trigger_deactivated, 1.0f, 0.0f, 9999999.0f, "%.0f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // EmitterSpawnRateVariation
    {"Base Size##base", "basewidth", vyr_graph_base_width, ToolTip_BaseSize, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, true}, // ParticleSize — uniform set
    {"Base Width##base", "basewidth", vyr_graph_base_width, ToolTip_BaseWidth, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSize1 — uniform clear
    {"Base Height##base", "baseheight", vyr_graph_base_height, ToolTip_BaseHeight, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSize2 — uniform clear
    {"Size Variation##variation", "varwidth", vyr_graph_variation_width, ToolTip_VariationSize, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, true}, // ParticleSizeVariation — uniform set
    {"Width Variation##variation", "varwidth", vyr_graph_variation_width, ToolTip_VariationWidth, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSizeVariation1 — uniform clear
    {"Height Variation##variation", "varheight", vyr_graph_variation_height, ToolTip_VariationHeight, vyr_change_trigger_deactivated, 0.001f, 0.0f, 99999.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSizeVariation2 — uniform clear
    {"Size Overtime##overtime", "widthovertime", vyr_graph_overtime_width, ToolTip_OvertimeWidth, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, true}, // ParticleSizeOvertime — uniform set
    {"Width Overtime##overtime", "widthovertime", vyr_graph_overtime_width, ToolTip_OvertimeWidth, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSizeOvertime1 — uniform clear
    {"Height Overtime##overtime", "heightovertime", vyr_graph_overtime_height, ToolTip_OvertimeHeight, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSizeOvertime2 — uniform clear
    {"Size Factor##factor", "sizefactor", vyr_graph_factor_size, ToolTip_RibbonSpawnedSizeByAge, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSizeFactor
    {"Stretch##overtime", "stretchovertime", vyr_graph_overtime_stretch, ToolTip_OvertimeStretch, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleStretchOvertime
    {"Acceleration##overtime", "velocityovertime", vyr_graph_overtime_velocity, ToolTip_OvertimeAcceleration, vyr_change_trigger_edited, 0.01f, -100.0f, 100.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleVelocityOvertime
    {"Path Position Overtime##overtime", "velocityovertime", vyr_graph_overtime_velocity, ToolTip_OvertimePositionOnLineOrPath, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticlePathPositionOvertime — emission type Path
    {"Line Position Overtime##overtime", "velocityovertime", vyr_graph_overtime_velocity, ToolTip_OvertimePositionOnLineOrPath, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticlePathPositionOvertime1 — other emission types
    {"Velocity Factor##factor", "velocityfactor", vyr_graph_factor_velocity, ToolTip_RibbonSpawnedVelocityByAge, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleVelocityFactor
    {"Velocity Adjuster##overtime", "velocityadjuster", vyr_graph_overtime_velocity_adjuster, ToolTip_OvertimeVelocityMultiplierOverEffectLife, vyr_change_trigger_edited, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleVelocityGlobalAdjust
    {"Base Weight##base", "baseweight", vyr_graph_base_weight, ToolTip_BaseWeightShort, vyr_change_trigger_deactivated, 0.01f, -99999.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleWeight
    {"Weight Variation##variation", "varweight", vyr_graph_variation_weight, ToolTip_VariationWeight, vyr_change_trigger_deactivated, 0.01f, 0.0f, 99999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleWeightVariation
    {"Weight Overtime##overtime", "weightovertime", vyr_graph_overtime_weight, ToolTip_OvertimeWeight, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleWeightOvertime
    {"Base Roll Spin##base", "basespin", vyr_graph_base_roll_spin, ToolTip_BaseSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpin — always; indicator spinner
    {"Base Pitch Spin##base", "basepitchspin", vyr_graph_base_pitch_spin, ToolTip_BasePitchSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpin1 — 3D spin; indicator spinner
    {"Base Yaw Spin##base", "baseyawspin", vyr_graph_base_yaw_spin, ToolTip_BaseYawSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpin2 — 3D spin; indicator spinner
    {"Roll Spin Variation##variation", "varspin", vyr_graph_variation_roll_spin, ToolTip_VariationSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpinVariation — 3D spin; indicator spinner
    {"Pitch Spin Variation##variation", "varpitchspin", vyr_graph_variation_pitch_spin, ToolTip_VariationPitchSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpinVariation1 — 3D spin; indicator spinner
    {"Yaw Spin Variation##variation", "varyawspin", vyr_graph_variation_yaw_spin, ToolTip_VariationYawSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpinVariation2 — 3D spin; indicator spinner
    {"Spin Variation##variation", "varspin", vyr_graph_variation_roll_spin, ToolTip_VariationSpin, vyr_change_trigger_deactivated, 0.5f, 0.0f, 36000.0f, "%.1f", ImGui::DragAngleIndicator_Spinner, vyr_change_tier_of_graph_type, false}, // ParticleSpinVariation3 — no 3D spin; indicator spinner
    {"Roll Spin Overtime##overtime", "spinovertime", vyr_graph_overtime_roll_spin, ToolTip_OvertimeSpin, vyr_change_trigger_edited, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_refresh_and_redraw, false}, // ParticleSpinOvertime — 3D spin; tier 1
    {"Pitch Spin Overtime##overtime", "spinpitchovertime", vyr_graph_overtime_pitch_spin, ToolTip_OvertimePitchSpin, vyr_change_trigger_edited, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSpinOvertime1 — 3D spin
    {"Yaw Spin Overtime##overtime", "spinyawovertime", vyr_graph_overtime_yaw_spin, ToolTip_OvertimeYawSpin, vyr_change_trigger_edited, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleSpinOvertime2 — 3D spin
    {"Spin Overtime##overtime", "spinovertime", vyr_graph_overtime_roll_spin, ToolTip_OvertimeSpin, vyr_change_trigger_deactivated, 0.01f, -999.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_restart_when_single, false}, // ParticleSpinOvertime3 — no 3D spin; tier 4
    {"Intensity Overtime##overtime", "intensityovertime", vyr_graph_overtime_intensity, ToolTip_OvertimeIntensity, vyr_change_trigger_edited, 0.01f, 0.0f, 20.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleIntensityOvertime
    {"Alpha Sharpness##overtime", "alphasharpnessovertime", vyr_graph_overtime_alpha_sharpness, ToolTip_OvertimeAlphaSharpness, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleAlphaSharpnessOvertime
    {"Curved Alpha##overtime", "curvedalphaovertime", vyr_graph_overtime_curved_alpha, ToolTip_OvertimeCurvedAlpha, vyr_change_trigger_edited, 0.01f, 0.0f, 1.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleCurvedAlphaOvertime
    {"Gradient Mapper##overtime", "gradientmapperovertime", vyr_graph_overtime_gradient_mapper, ToolTip_OvertimeGradientMapper, vyr_change_trigger_edited, 0.01f, 0.0f, 10.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleGradientMapperOvertime
    {"Intensity Factor##factor", "intensityfactor", vyr_graph_factor_intensity, ToolTip_RibbonSpawnedIntensityByAge, vyr_change_trigger_deactivated, 0.01f, 0.0f, 999.0f, "%.2f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // ParticleIntensityFactor
    {"Scale Variation##pathgraphs", "scalevariationpath", vyr_graph_variation_path_trajectory_scale, ToolTip_PathSizeVariation, vyr_change_trigger_deactivated, 0.001f, 0.0f, 100.0f, "%.3f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // PathScaleVariation
    {"Path Extrusion Amount##base", "extrusion", vyr_graph_property_extrusion, ToolTip_PathExtrusionAmount, vyr_change_trigger_deactivated, 0.1f, 0.0f, 99999.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // PathExtrusion
    {"Path Arc Size##base", "arcsize", vyr_graph_property_arc_size, ToolTip_EmitterArcSize, vyr_change_trigger_deactivated, 0.1f, 0.0f, 359.0f, "%.1f", ImGui::DragAngleIndicator_Spread, vyr_change_tier_of_graph_type, false}, // PathArcSize — indicator arc
    {"Path Arc Offset##base", "arcoffset", vyr_graph_property_arc_offset, ToolTip_EmitterArcOffset, vyr_change_trigger_deactivated, 0.1f, 0.0f, 359.0f, "%.1f", ImGui::DragAngleIndicator_Dial, vyr_change_tier_of_graph_type, false}, // PathArcOffset
};

// Turns a table entry into the descriptor that DrawGraphDrag takes. The caller gets its own copy,
// so a row can change the maximum, the indicator or the derive flags for one draw while the shared
// table stays constant.
vyr_graph_drag_t drag_of(const GraphLine& line) {
    // The empty initialiser matters for the fields that have no column in the table, such as
    // derive, gpu, neighbour_curves, spin_phase and indicator_offset. They begin at their
    // defaults, and a row that needs them fills them in afterwards.
    vyr_graph_drag_t drag = {};
    drag.label = line.label;
    drag.id = line.id;
    drag.tooltip = line.tooltip;
    drag.trigger = line.trigger;
    drag.speed = line.speed;
    drag.minimum = line.minimum;
    drag.maximum = line.maximum;
    drag.format = line.format;
    drag.indicator = line.indicator;
    drag.uniform = line.uniform;
    drag.graph_type = line.graph_type;
    drag.change_tier = line.tier;
    return drag;
}

// The descriptor a row edits: the effect for effect rows, else the emitter or ribbon emitter.
vyr_effect_descriptor_s* row_descriptor(const vyr_property_t* row, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    // A missing row counts as not belonging to the effect, so it gets the second descriptor.
    return row && row->target == PropertyTarget_Effect ? effect : second;
}

// Shared path for rows that need nothing beyond their table entry. Both output pointers may be
// null, and when they are given DrawGraphDrag resets them before it does anything else, so the
// caller never reads a stale value.
ImRect line(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, GraphLineName name, bool* processed = nullptr,
            bool* hovered = nullptr) {
    return DrawGraphDrag(row, context, descriptor, drag_of(kGraphLines[name]), processed, hovered);
}

// The first value of a descriptor's graph of `type`; 0 when it has none.
float first_value(PropertyContext& context, vyr_effect_descriptor_s* descriptor, uint32_t type) {
    // Each step falls through to null, so a missing descriptor, graph or first value all end as 0.
    // The emission range row relies on this when it adds two rolls: an effect without a roll graph
    // simply contributes nothing.
    vyr_graph_s* graph = descriptor ? FindDescriptorGraph(context.edit.tables, descriptor, type) : nullptr;
    const float* value = graph ? vyr_GetGraphFirstValuePointer(graph) : nullptr;
    return value ? *value : 0.0f;
}

// Asked again on every draw, so the spin rows change their number of lines as soon as the option
// changes. A descriptor without GPU particle properties counts as spinning around one axis.
bool spins_in_3d(vyr_effect_descriptor_s* emitter) {
    const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(emitter);
    return gpu && (gpu->flags & kFreeAlignBit);
}

} // namespace

// Gives the number that tells apart the same button on different descriptors. It is the
// descriptor's uid and not a counter of drawn rows, so it stays the same when rows above it appear
// or vanish; a null descriptor gets 0.
uint32_t GraphButtonNumber(const vyr_effect_descriptor_s* descriptor) { return descriptor ? descriptor->uid : 0; }

// Draws the graph button and the drag of the first node, then turns this frame's interaction into
// at most one Edit for ApplyEdit. The drag works on a local copy, so the graph changes through
// that edit and not through the widget. `descriptor` must not be null, because its type is read as
// soon as a graph has been found. The result spans the button and the drag.
ImRect DrawGraphDrag(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const vyr_graph_drag_t& drag,
                     bool* processed, bool* hovered) {
    // Cleared before the early return below, so a caller that tests these after drawing sees false
    // when the graph does not exist.
    if (processed) *processed = false;
    if (hovered) *hovered = false;
    // kRowGraphType asks for the type stored in the row itself. Any other type in the drag wins
    // over the row's, which lets a row of several lines edit several graphs.
    const uint32_t type = drag.graph_type == kRowGraphType && row ? row->graph_type : drag.graph_type;
    // Without a graph, or without a first value in it, the function returns an empty rectangle
    // before it submits any widget, so the line takes no room in the panel.
    vyr_graph_s* graph = FindDescriptorGraph(context.edit.tables, descriptor, type);
    float* value = graph ? vyr_GetGraphFirstValuePointer(graph) : nullptr;
    if (!value) return ImRect();
    // Transform graph types are used by effects and by emitters: the roll lines of both name
    // vyr_graph_transform_roll. The slots are indexed by type alone, so for these types the open
    // graph has to be matched by descriptor too.
    const bool transform = vyr_IsTransformGraphType(type);
    const bool is_effect = descriptor->type == vyr_type_effect;
    // Settles three things further down: which drag widget is used, whether the range is converted
    // from degrees before clamping, and how the recorded node change is marked.
    const bool angle = vyr_IsAngleGraph(graph);
    // The same property can be drawn as a search result as well as in its own section. The
    // "search" suffix on the button and the drag keeps the two sets of widgets from sharing an
    // identity.
    const bool search = row && row->drawn_as_search_result;

    // The button's identity is its text id and the descriptor's own number after "###": the icon that
    // marks the open graph and the library tree's per-frame row counters are left out of it, so a
    // press that spans frames is not lost while they change.
    OpenGraph* slot = type < context.curves->graph_slots.size ? &context.curves->graph_slots.data[type] : nullptr;
    // Example: the effect's roll graph is open and the emitter's roll row is drawn. Both reach the
    // same slot, but slot->descriptor is the effect, so the emitter's button keeps the closed
    // icon. For types that are not transforms the slot alone decides.
    const bool open = slot && context.curves->current_graph == slot && (!transform || slot->descriptor == descriptor);
    char suffix[96];
    // ImGui takes the identity from "###" onwards and ignores the text before it. For Base Width
    // the suffix is "###basewidth", and "###basewidthsearch" in the search results, whichever icon
    // stands in front.
    snprintf(suffix, sizeof suffix, "###%s%s", drag.id, search ? "search" : "");
    const std::string button = MakeLabel(open ? kIconGraphOpen : kIconGraph, GraphButtonNumber(descriptor), suffix);
    // A press makes this graph the current one in the Graphs window. It happens before the drag is
    // drawn, so code that runs after this function in the same frame, such as path_graph_line,
    // already sees the new current graph.
    if (ImGui::Button(button.c_str(), ImVec2(0, 0))) SetCurrentGraph(context.curves, context.edit.tables, descriptor, type, 0, drag.uniform);
    // The position and hover state have to be taken here, while the button is still ImGui's last
    // item; once the drag is submitted the same calls answer for the drag.
    const ImVec2 top_left = ImGui::GetItemRectMin();
    const bool button_hovered = ImGui::IsItemHovered();
    RowToolTip(drag.tooltip);

    ImGui::SameLine();
    SetRowItemWidth(context.properties, kDragWidth); // narrowed with the panel's other rows, so the label beside it fits
    char label[192];
    // A second "##" is harmless, because ImGui hides everything from the first one and hashes the
    // full string: "Base Width##base##search" still reads "Base Width" but is a different widget
    // from "Base Width##base".
    snprintf(label, sizeof label, "%s%s", drag.label, search ? "##search" : "");
    // The drag shows a copy of the first node's value; the door writes it, one entry a frame.
    float copy = *value;
    if (angle) {
        // The spinner takes its step in seconds while the update rate is kept in milliseconds: an
        // interval of 20 gives 0.02. An interval of zero or less falls back to a sixtieth of a
        // second, so the indicator still moves.
        const float interval_ms = context.update_rate->update_interval_ms;
        const float spin_rate = interval_ms > 0.0f ? interval_ms / 1000.0f : 1.0f / 60.0f;
        // The copy goes in as radians, as the node stores it, while the speed and range come
        // straight from the line in its display units. indicator_offset and spin_phase affect the
        // indicator and are set by the emission range and spinner rows; on other lines they keep
        // their defaults.
        ImGui::DragAngle(label, &copy, spin_rate, drag.speed, drag.minimum, drag.maximum, drag.format, drag.indicator, drag.indicator_offset,
                  drag.spin_phase);
    } else {
        // With no slider flags ImGui limits the mouse drag to the range but accepts any number
        // typed into the field, which is why the value is clamped again below.
        ImGui::DragFloat(label, &copy, drag.speed, drag.minimum, drag.maximum, drag.format, ImGuiSliderFlags_None);
    }
    // A value typed past the range is brought back into it, as a drag would.
    if (drag.minimum < drag.maximum) {
        // Brings the limits into the unit of the copy. An angle line with a maximum of 360 clamps
        // at about 6.283 radians, while a plain line with a maximum of 999 clamps at 999. Leaving
        // out the factor would let angles run far past their range.
        const float scale = angle ? (float)(M_PI / 180.0) : 1.0f;
        // The clamp touches the local copy alone. A stored value that already lies outside the
        // range is not rewritten by being drawn; it changes once an edit step follows below.
        if (copy < drag.minimum * scale) copy = drag.minimum * scale;
        if (copy > drag.maximum * scale) copy = drag.maximum * scale;
    }
    // The active state is included because the mouse may leave the widget during a drag. Without
    // it the preview widget that a row shows on hover would vanish in the middle of the edit. The
    // item queries refer to the drag, so they must come before another item is drawn.
    if (hovered) *hovered = button_hovered || ImGui::IsItemHovered() || ImGui::IsItemActive();
    // A tier named by the line wins over the one of the graph type. The effect flag takes part in
    // the lookup because one graph type can belong to an effect or to an emitter.
    const vyr_change_tier tier = drag.change_tier == vyr_change_tier_of_graph_type ? vyr_GetGraphChangeTier(type, is_effect) : drag.change_tier;
    // Live steps are shown by the rows that follow the drag; the others show it when it is let go,
    // which records the node as the row names it.
    Edit edit;
    // The held trigger is used whatever the line's own trigger says, so every line writes its
    // graph while the mouse is dragging. The line's trigger then decides whether those live steps
    // are shown.
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) {
        const bool live_shown = drag.trigger == vyr_change_trigger_edited;
        edit.tier = tier;
        edit.descriptor = descriptor;
        edit.graph = graph;
        // Example: dragging Base Life writes the node during the drag with EditShow_None, and the
        // preview takes up the new life on release. Dragging Intensity Overtime leaves the default
        // show in place, so the preview follows each live step.
        if (edit.step == EditStep_Live && !live_shown) edit.show = EditShow_None;
        // What follows the graph beside its own derivations, with every step the preview shows.
        const bool shown = live_shown || edit.step == EditStep_Done;
        // On a live step that is not shown, derive and gpu stay at their defaults, so the extra
        // work a row asks for waits until the preview will use its result.
        if (shown) edit.derive = drag.derive, edit.gpu = drag.gpu;
        // The door writes the first node (clamped, its handles placed) and, for a graph the colour ramp
        // bakes, the handles beside it before it plots the ramp; a release records the node as written.
        edit.graph_write.kind = EditGraphWrite_Node;
        // The edit names the graph twice: edit.graph is the graph the edit concerns, and
        // graph_write.graph is where the node goes. Here both are the same graph.
        edit.graph_write.graph = graph;
        // The whole node is copied first and its value replaced afterwards, so the node's
        // remaining fields reach the door as they are in the graph.
        edit.graph_write.node = *vyr_GraphNode(graph, 0);
        edit.graph_write.node.value = copy;
        // Requested by the ramp rows alone, and only on steps that are shown; for other lines
        // neighbour_curves keeps its default.
        edit.graph_write.adjacent_curves = shown && drag.neighbour_curves;
        // Recording waits for the last step, so a drag over a hundred frames gives a hundred
        // writes at most but a single revision. The change names node 0, since a row never edits
        // another node, and takes its title from the line's label.
        if (edit.step == EditStep_Done) {
            edit.record = EditRecord_Graph;
            edit.graph_change = GraphChange{type, Changes_NodeChanged, *vyr_GraphNode(graph, 0), angle, ShownLabel(drag.label)};
        }
        ApplyEdit(context.edit, edit);
        // Reports an edit the preview has taken up, not merely a write: a line with the
        // deactivated trigger answers true on release only. It is set after ApplyEdit, so a caller
        // that reacts to it reads the graph with the new value.
        if (processed) *processed = live_shown || edit.step == EditStep_Done;
    }
    // Runs from the button's top left corner to the drag's bottom right one, and is taken while
    // the drag is still the last item. Rows with several lines join such rectangles with
    // SpanRects.
    const ImRect rect(top_left, ImGui::GetItemRectMax());
    RowToolTip(drag.tooltip);
    return rect;
}

// Draws the lock beside the line submitted just before it, so it must be called straight after
// that line. `flags` has to point into the descriptor that `key` writes to, because the bit is
// read again through it after the edit. `node_graph` decides whether the switch is recorded, while
// `process_graph` may be null and is the graph handed on with the edit.
void DrawUniformPadlock(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const uint32_t* flags, uint32_t mask,
                        const char* key, vyr_graph_s* node_graph, const char* name, const char* tooltip_text,
                        vyr_change_tier tier, vyr_graph_s* process_graph) {
    // A scale of zero or less is treated as 1. At a scale of 1.5 the offsets of 10 and 15 pixels
    // below become 15 and 22.5.
    const float scale = context.properties->ui_scale > 0.0f ? context.properties->ui_scale : 1.0f;
    const bool search = row && row->drawn_as_search_result;
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10.0f * scale);
    // Read once and kept for the whole call. A press flips the bit inside this function, and the
    // upward move at the end must still match the downward move made here; reading the flag again
    // there would leave the cursor 15 scaled pixels off in the frame of the press.
    const bool uniform = (*flags & mask) != 0;
    // While the size is split, the lock moves down by 15 scaled pixels so that it sits between the
    // width line and the height line that follows. With one uniform line it stays level with it.
    if (!uniform) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 15.0f * scale);
    char label[96];
    // `name` keeps locks with the same icon apart, such as the "base" and "variation" ones, which
    // switch the same flag and therefore show the same state.
    snprintf(label, sizeof label, "%s##%s%s", uniform ? kIconUniformLocked : kIconUniformUnlocked, name, search ? "search" : "");
    if (ImGui::Button(label)) {
        // One entry: the door writes the switch by its key, shows it, and records it as the graph's
        // uniform toggle (the key's line, named "uniform size") when the graph has a node.
        Edit edit = PropertyValueEditOf(descriptor, key, uniform ? "0" : "1", tier, "uniform size");
        // Null for the particle size rows; the effect's global size row passes its own width graph
        // here, so that graph goes along with the switch.
        edit.graph = process_graph;
        // The revision is kept as a change of the graph, so with no graph, or one without nodes,
        // there is nothing to attach it to. The switch itself is still written.
        if (!node_graph || !vyr_GraphNodeCount(node_graph)) edit.record = EditRecord_None;
        ApplyEdit(context.edit, edit);
        // The flag is read again on purpose, since `uniform` still holds the state from before the
        // press. The title of the graph in the Graphs window then follows the new state at once;
        // with no graph open there is no title to change.
        if (OpenGraph* open = context.curves->current_graph) SetGraphTitle(open, nullptr, (*flags & mask) != 0);
    }
    // The text goes through "%s" because SetTooltip takes a format string, and a percent sign in
    // the text would otherwise be read as a conversion.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip_text);
    // Takes back the downward shift, so the height line starts where it would have been without
    // the lock.
    if (!uniform) ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 15.0f * scale);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Rows of one line
//-------------------------------------------------------------------------------------------------

#define VYR_GRAPH_ROW(name)                                                                                                          \
    VYR_PROPERTY_DRAW_FN(name) { return line(row, context, row_descriptor(row, effect, emitter), Line_##name); }
// Each of these expands to a draw function that returns one table line, found by pasting Line_ in
// front of the row's name; a row without a matching GraphLineName does not compile. The row's
// target selects the effect or the emitter as the descriptor. Rows that draw several lines, change
// their drag before drawing or act on its result have functions of their own further down and must
// not be listed here as well.
VYR_GRAPH_ROW(EffectGlobalAmount)
VYR_GRAPH_ROW(EffectGlobalEmitterDepth)
VYR_GRAPH_ROW(EffectGlobalEmitterHeight)
VYR_GRAPH_ROW(EffectGlobalEmitterWidth)
VYR_GRAPH_ROW(EffectGlobalIntensity)
VYR_GRAPH_ROW(EffectGlobalNoise)
VYR_GRAPH_ROW(EffectGlobalOveralScale)
VYR_GRAPH_ROW(EffectGlobalSplatter)
VYR_GRAPH_ROW(EffectGlobalStretch)
VYR_GRAPH_ROW(EffectGlobalVelocity)
VYR_GRAPH_ROW(EffectGlobalWeight)
VYR_GRAPH_ROW(EffectTransformPitch)
VYR_GRAPH_ROW(EffectTransformRoll)
VYR_GRAPH_ROW(EffectTransformYaw)
VYR_GRAPH_ROW(EffectTranslateX)
VYR_GRAPH_ROW(EffectTranslateY)
VYR_GRAPH_ROW(EffectTranslateZ)
VYR_GRAPH_ROW(EmitterLineLength)
VYR_GRAPH_ROW(EmitterSpawnRateVariation)
VYR_GRAPH_ROW(EmitterSplatter)
VYR_GRAPH_ROW(EmitterTransformPitch)
VYR_GRAPH_ROW(EmitterTransformRoll)
VYR_GRAPH_ROW(EmitterTransformYaw)
VYR_GRAPH_ROW(EmitterTranslateX)
VYR_GRAPH_ROW(EmitterTranslateY)
VYR_GRAPH_ROW(EmitterTranslateZ)
VYR_GRAPH_ROW(ParticleAlphaSharpnessOvertime)
VYR_GRAPH_ROW(ParticleCurvedAlphaOvertime)
VYR_GRAPH_ROW(ParticleGradientMapperOvertime)
VYR_GRAPH_ROW(ParticleIntensityFactor)
VYR_GRAPH_ROW(ParticleIntensityOvertime)
VYR_GRAPH_ROW(ParticleLife)
VYR_GRAPH_ROW(ParticleLifeVariation)
VYR_GRAPH_ROW(ParticleSizeFactor)
VYR_GRAPH_ROW(ParticleStretchOvertime)
VYR_GRAPH_ROW(ParticleVelocityFactor)
VYR_GRAPH_ROW(ParticleVelocityGlobalAdjust)
VYR_GRAPH_ROW(ParticleVelocityOvertime)
VYR_GRAPH_ROW(ParticleWeight)
VYR_GRAPH_ROW(ParticleWeightOvertime)
VYR_GRAPH_ROW(ParticleWeightVariation)
VYR_GRAPH_ROW(PathScaleVariation)
VYR_GRAPH_ROW(RibbonAlphaSharpnessOverlength)
VYR_GRAPH_ROW(RibbonClipOffsetOvertime)
VYR_GRAPH_ROW(RibbonClipSizeOvertime)
VYR_GRAPH_ROW(RibbonCurvedAlphaOverlength)
VYR_GRAPH_ROW(RibbonFixedAngle)
VYR_GRAPH_ROW(RibbonGradientMapOverlength)
VYR_GRAPH_ROW(RibbonIntensityOverlength)
VYR_GRAPH_ROW(RibbonLagAmountOvertime)
VYR_GRAPH_ROW(RibbonLagProfileOverlength)
VYR_GRAPH_ROW(RibbonMorphAmountOvertime)
VYR_GRAPH_ROW(RibbonMorphBiasOverlength)
VYR_GRAPH_ROW(RibbonNoiseAmountOvertime)
VYR_GRAPH_ROW(RibbonNoiseEnvelopeOverlength)
VYR_GRAPH_ROW(RibbonNoiseScrollOvertime)
VYR_GRAPH_ROW(RibbonScaleOvertime)
VYR_GRAPH_ROW(RibbonUVOffsetY)
VYR_GRAPH_ROW(RibbonUVScaleY)
VYR_GRAPH_ROW(RibbonWidth)
VYR_GRAPH_ROW(RibbonWidthOverlength)
VYR_GRAPH_ROW(RibbonWidthOvertime)
VYR_GRAPH_ROW(RibbonWidthVariation)
#undef VYR_GRAPH_ROW

// The rows of the "Path Settings" section: the extrusion graphs shape the emitter's path, so while
// the graph a row opened is the one in the Graphs window, that window's edits rebuild the path (the
// argument, else the emitter's first path). Opening a graph unbinds it; the row binds it again.
static ImRect path_graph_line(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path,
                              GraphLineName name) {
    // The line is drawn before the slot is examined, because its button may open the graph in this
    // very call. The path is then bound in the same frame, before the Graphs window could edit the
    // graph without it.
    const ImRect rect = line(row, context, emitter, name);
    OpenGraph* slot = context.curves->current_graph;
    // The match is by descriptor and graph type, not by which button was pressed, so an arc size
    // graph opened from another row of the same emitter is bound too once this row is drawn. A
    // path that is already bound is left alone, and a graph of another emitter does not match, so
    // it never receives this emitter's path.
    if (slot && !slot->emitter_path && emitter && slot->descriptor == emitter && slot->graph_type == kGraphLines[name].graph_type)
        slot->emitter_path = path ? path : vyr_GetEmitterPath(emitter);
    return rect;
}
#define VYR_PATH_GRAPH_ROW(name)                                                                                                     \
    VYR_PROPERTY_DRAW_FN(name) {                                                                                                     \
        (void)effect;                                                                                                                \
        return path_graph_line(row, context, emitter, path, Line_##name);                                                            \
    }
// These rows take the emitter directly and not through the row's target, since a path belongs to
// an emitter. The path passed to the draw function may be null, in which case the emitter's own
// path is used.
VYR_PATH_GRAPH_ROW(PathArcOffset)
VYR_PATH_GRAPH_ROW(PathArcSize)
VYR_PATH_GRAPH_ROW(PathExtrusion)
#undef VYR_PATH_GRAPH_ROW

//-------------------------------------------------------------------------------------------------
// [SECTION] Rows that refresh derived data
//-------------------------------------------------------------------------------------------------

// Change processing brings the maximum lives of the effect's emitters up to date with it.
VYR_PROPERTY_DRAW_FN(EffectGlobalLife) { return line(row, context, effect, Line_EffectGlobalLife); }

// Changing the life factor can change how long the whole effect runs, so the lifetime kept for the
// preview is measured again after the edit.
VYR_PROPERTY_DRAW_FN(ParticleLifeFactor) {
    bool applied = false;
    // The line has the deactivated trigger, so `applied` turns true on release and the lifetime is
    // worked out once per drag, not on every frame of it.
    const ImRect rect = line(row, context, emitter, Line_ParticleLifeFactor, &applied);
    if (applied) {
        // This step stays in milliseconds, unlike the spin rate in DrawGraphDrag, which is in
        // seconds. Without a usable interval it is 1000 / 60, about 16.67.
        const float step = context.update_rate->update_interval_ms > 0.0f ? context.update_rate->update_interval_ms : 1000.0f / 60.0f;
        // Must come after the drag: ApplyEdit has written the new factor by then, so the lifetime
        // is measured from the edited graph.
        context.edit.selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, step);
    }
    return rect;
}

// The blend-factor and heat-response graphs are baked into the colour ramp with the colours: the door
// plots the emitter's ramp row again (restarting the preview when the row had to move) and brings its
// GPU row up to date; the preview uploads the ramps and the particle properties, and a ribbon's graph
// lookups.
static ImRect ramp_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, GraphLineName name) {
    // Starts from the table entry and adds what the table cannot express. Both ramp lines have the
    // edited trigger, so these additions go with every live step and the ramp follows the drag.
    vyr_graph_drag_t drag = drag_of(kGraphLines[name]);
    const bool ribbon = emitter->type == vyr_type_ribbon_emitter;
    drag.neighbour_curves = true;
    // The colour list is derived for every kind of descriptor and the GPU rows for plain emitters.
    // A ribbon emitter gets the colour list here and the graph lookups in the upload flags below.
    drag.derive = EditDerive_ColorList | (emitter->type == vyr_type_emitter ? EditDerive_GpuRows : 0u);
    // A ribbon uploads ramps, properties and graph lookups; a plain emitter uploads the first two.
    drag.gpu = EditGpu_ColorRamps | EditGpu_Properties | (ribbon ? EditGpu_GraphLookups : 0u);
    return DrawGraphDrag(row, context, emitter, drag, nullptr, nullptr);
}

VYR_PROPERTY_DRAW_FN(ParticleBlendFactorOvertime) { return ramp_row(row, context, emitter, Line_ParticleBlendFactorOvertime); }
VYR_PROPERTY_DRAW_FN(ParticleHeatResponseOvertime) { return ramp_row(row, context, emitter, Line_ParticleHeatResponseOvertime); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Size rows with the uniform padlock
//-------------------------------------------------------------------------------------------------

// One line while `uniform` holds (`one`), else width (`width`) and height (`height`) with the
// padlock after the first line.
static ImRect size_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const uint32_t* flags, uint32_t mask,
                       GraphLineName one, GraphLineName width, GraphLineName height, const char* uniform_key, const char* name,
                       const char* tooltip_text, vyr_change_tier tier, bool process_own_graph) {
    // Taken before the lock is drawn, so the whole row keeps one layout for the frame. When the
    // lock is pressed, the width line already drawn still gets its height line or goes without it
    // as before, and the new layout appears on the next draw.
    const bool uniform = (*flags & mask) != 0;
    const ImRect first = line(row, context, descriptor, uniform ? one : width);
    // In every size row the uniform line and the width line name the same graph, so a uniform size
    // is the width graph used for both directions. Unlocking therefore starts the width from the
    // value shown until then.
    vyr_graph_s* node_graph = FindDescriptorGraph(context.edit.tables, descriptor, kGraphLines[uniform ? one : width].graph_type);
    // Has to sit between the two lines: the lock uses SameLine to stand beside the first one and
    // restores the cursor height for the second.
    DrawUniformPadlock(row, context, descriptor, flags, mask, uniform_key, node_graph, name, tooltip_text, tier,
                       process_own_graph ? node_graph : nullptr);
    if (uniform) return first;
    // The padlock is not part of the returned rectangle by itself; the span runs from the first
    // line to the height line.
    return SpanRects(first, line(row, context, descriptor, height));
}

VYR_PROPERTY_DRAW_FN(EffectGlobalParticleSize) {
    // The flag lives in the effect here and not in an emitter's properties. This is the one size
    // row that passes its graph along with the switch, and its tier is restart_when_single where
    // the particle rows use a plain restart.
    return size_row(row, context, effect, &effect->effect_flags, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, Line_EffectGlobalParticleSize,
                    Line_EffectGlobalParticleSize1, Line_EffectGlobalParticleSize2, "global_uniform_size", "global",
                    "Toggle global uniform scaling", vyr_change_tier_restart_when_single, true);
}

VYR_PROPERTY_DRAW_FN(ParticleSize) {
    // Shares its flag and key with the size variation row, so one press on either lock switches
    // both rows between uniform and separate sizes.
    return size_row(row, context, emitter, &emitter->common.property_flags, VYR_PROPERTY_BASE_UNIFORM_SIZE, Line_ParticleSize,
                    Line_ParticleSize1, Line_ParticleSize2, "base_uniform_size", "base", "Toggle uniform scaling", vyr_change_tier_restart, false);
}

VYR_PROPERTY_DRAW_FN(ParticleSizeVariation) {
    // Same flag and key as the base size but its own lock name, "variation", because both locks
    // can be drawn in one panel and would otherwise have the same identity.
    return size_row(row, context, emitter, &emitter->common.property_flags, VYR_PROPERTY_BASE_UNIFORM_SIZE, Line_ParticleSizeVariation,
                    Line_ParticleSizeVariation1, Line_ParticleSizeVariation2, "base_uniform_size", "variation",
                    "Toggle base/variation uniform scaling", vyr_change_tier_restart, false);
}

VYR_PROPERTY_DRAW_FN(ParticleSizeOvertime) {
    // Has a flag of its own, so the size over a particle's life can be split into width and height
    // while the base size stays uniform, and the other way round.
    return size_row(row, context, emitter, &emitter->common.property_flags, VYR_PROPERTY_LIFETIME_UNIFORM_SIZE, Line_ParticleSizeOvertime,
                    Line_ParticleSizeOvertime1, Line_ParticleSizeOvertime2, "lifetime_uniform_size", "overtime",
                    "Toggle lifetime uniform scaling", vyr_change_tier_restart, false);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Spin rows
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EffectGlobalSpin) {
    // The effect shows all three axes whatever its emitters do, since the choice between one axis
    // and three is read from an emitter. The middle line's rectangle is dropped, because the span
    // from the first to the last line covers it.
    const ImRect first = line(row, context, effect, Line_EffectGlobalSpin);
    line(row, context, effect, Line_EffectGlobalSpin1);
    return SpanRects(first, line(row, context, effect, Line_EffectGlobalSpin2));
}

// A spinner line whose phase is kept in the emitter's record at `phase`.
static ImRect spinner(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, GraphLineName name, uint32_t phase) {
    // `phase` indexes spin_display_values and must lie inside it. The rows below use 0 to 2 for
    // the base spins and 3 to 5 for the variations, so the indicators turn independently of one
    // another.
    vyr_graph_drag_t drag = drag_of(kGraphLines[name]);
    EmitterData* data = GetEmitterData(context.edit.history, emitter);
    // The phase has to outlive the frame for the spinner to keep turning, so the drag gets a
    // pointer into the emitter's record instead of a local value.
    drag.spin_phase = data ? &data->spin_display_values[phase] : nullptr;
    // Without a record there is nowhere to keep the phase, so the line falls back to the dial,
    // which does not need one. The value can be edited just the same.
    if (!drag.spin_phase) drag.indicator = ImGui::DragAngleIndicator_Dial;
    return DrawGraphDrag(row, context, emitter, drag, nullptr, nullptr);
}

VYR_PROPERTY_DRAW_FN(ParticleSpin) {
    const ImRect first = spinner(row, context, emitter, Line_ParticleSpin, 0);
    // With a single axis the roll line is the whole row, so its rectangle is returned as it is.
    if (!spins_in_3d(emitter)) return first;
    spinner(row, context, emitter, Line_ParticleSpin1, 1);
    return SpanRects(first, spinner(row, context, emitter, Line_ParticleSpin2, 2));
}

VYR_PROPERTY_DRAW_FN(ParticleSpinVariation) {
    // The single line and the roll line of the three-axis layout edit the same graph and use the
    // same phase, 3, so the indicator carries on where it was when the option is switched. Only
    // the label differs.
    if (!spins_in_3d(emitter)) return spinner(row, context, emitter, Line_ParticleSpinVariation3, 3);
    const ImRect first = spinner(row, context, emitter, Line_ParticleSpinVariation, 3);
    spinner(row, context, emitter, Line_ParticleSpinVariation1, 4);
    return SpanRects(first, spinner(row, context, emitter, Line_ParticleSpinVariation2, 5));
}

VYR_PROPERTY_DRAW_FN(ParticleSpinOvertime) {
    // The single line edits the same roll graph as the first of the three, but its table entry
    // shows the change on release, while the three-axis lines show it during the drag.
    if (!spins_in_3d(emitter)) return line(row, context, emitter, Line_ParticleSpinOvertime3);
    const ImRect first = line(row, context, emitter, Line_ParticleSpinOvertime);
    line(row, context, emitter, Line_ParticleSpinOvertime1);
    return SpanRects(first, line(row, context, emitter, Line_ParticleSpinOvertime2));
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Rows that show a widget in the preview while hovered
//-------------------------------------------------------------------------------------------------

static ImRect direction_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, const vyr_graph_drag_t& drag) {
    bool hovered = false;
    const ImRect rect = DrawGraphDrag(row, context, emitter, drag, nullptr, &hovered);
    // Combined with |= because three rows feed the same hint. A plain assignment would let the yaw
    // row, drawn without the mouse over it, erase what the range row had just set.
    context.gizmos->hints.show_emission_direction_widget |= hovered;
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmissionRangeCallback) {
    vyr_graph_drag_t drag = drag_of(kGraphLines[Line_EmissionRangeCallback]);
    // Turns the indicator to the direction in which the emitter really points: with an emitter
    // roll of 0.5 and an effect roll of 0.25 the offset is 0.75. The edited range is not affected.
    // Only the first node of each roll graph counts, so later nodes do not move the indicator.
    drag.indicator_offset = first_value(context, emitter, vyr_graph_transform_roll) + first_value(context, effect, vyr_graph_transform_roll);
    return direction_row(row, context, emitter, drag);
}
// Pitch and yaw keep the default indicator offset; the roll is added for the range arc alone.
VYR_PROPERTY_DRAW_FN(EmissionPitchCallback) { return direction_row(row, context, emitter,
                                                                   drag_of(kGraphLines[Line_EmissionPitchCallback])); }
VYR_PROPERTY_DRAW_FN(EmissionYawCallback) { return direction_row(row, context, emitter, drag_of(kGraphLines[Line_EmissionYawCallback])); }

static ImRect area_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, const vyr_graph_drag_t& drag) {
    bool hovered = false;
    const ImRect rect = DrawGraphDrag(row, context, emitter, drag, nullptr, &hovered);
    // Set and never cleared here, so any area row under the mouse is enough to keep the emitter
    // area visible, whichever order the rows are drawn in.
    context.gizmos->hints.show_emitter_area_widget |= hovered;
    return rect;
}

// The area rows need nothing but their table entries; what sets them apart from the macro rows is
// the hover report to the preview.
VYR_PROPERTY_DRAW_FN(EmitterWidth) { return area_row(row, context, emitter, drag_of(kGraphLines[Line_EmitterWidth])); }
VYR_PROPERTY_DRAW_FN(EmitterHeight) { return area_row(row, context, emitter, drag_of(kGraphLines[Line_EmitterHeight])); }
VYR_PROPERTY_DRAW_FN(EmitterDepth) { return area_row(row, context, emitter, drag_of(kGraphLines[Line_EmitterDepth])); }

// Arcs of an ellipse reach half a turn; other shapes almost a whole one.
static float arc_maximum(vyr_effect_descriptor_s* emitter) {
    // An emitter without shared properties gets the wider limit. The result is in degrees, as the
    // limits of the table are.
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    return shared && shared->emission_type == vyr_emission_ellipse ? 180.0f : 359.0f;
}

VYR_PROPERTY_DRAW_FN(EmitterArcSize) {
    vyr_graph_drag_t drag = drag_of(kGraphLines[Line_EmitterArcSize]);
    // Replaces the 180 of the table before the drag is drawn. Typing 270 gives 180 on an ellipse
    // and stays 270 on another shape. An arc stored before the emission type changed keeps its
    // value until the row is edited.
    drag.maximum = arc_maximum(emitter);
    return area_row(row, context, emitter, drag);
}

VYR_PROPERTY_DRAW_FN(EmitterArcOffset) {
    vyr_graph_drag_t drag = drag_of(kGraphLines[Line_EmitterArcOffset]);
    // The offset follows the same limit as the size, so on an ellipse both stop at 180.
    drag.maximum = arc_maximum(emitter);
    return area_row(row, context, emitter, drag);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Rows that change with the emission
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(ParticlePathPositionOvertime) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const bool on_path = shared && shared->emission_type == vyr_emission_path;
    // Both lines edit the same velocity graph with the same range and button identity; the
    // emission type changes the label only. A missing set of shared properties counts as not being
    // on a path.
    return line(row, context, emitter, on_path ? Line_ParticlePathPositionOvertime : Line_ParticlePathPositionOvertime1);
}

VYR_PROPERTY_DRAW_FN(EmitterSpawnRate) {
    // The usual case leaves here with the ordinary graph line. The rest of the function lays out a
    // row by hand, with a button and a drag in the same places, so the panel does not jump when
    // the emitter switches to a single spawn.
    if (!(emitter->common.state_flags & VYR_STATE_SINGLE)) return line(row, context, emitter, Line_EmitterSpawnRate);
    // An emitter that spawns once has an amount, not a rate: the graph button stays greyed.
    const bool search = row && row->drawn_as_search_result;
    DisableNext();
    // The result of the button is ignored, as there is no graph to open. Its identity differs from
    // the "basespawnrate" button of the ordinary line, so a press on one cannot carry over to the
    // other.
    ImGui::Button(MakeLabel(kIconGraph, GraphButtonNumber(emitter), search ? "###singleamountsearch" : "###singleamount").c_str());
    EndDisable();
    // Read before the drag is submitted, for the same reason as in DrawGraphDrag: afterwards the
    // last item is the drag.
    const ImVec2 top_left = ImGui::GetItemRectMin();
    RowToolTip(ToolTip_BaseAmountSingleSpawnNote, true);
    ImGui::SameLine();
    SetRowItemWidth(context.properties, kDragWidth);
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    // This edits a plain property through its key and not a graph node, so none of the graph
    // handling in DrawGraphDrag applies. The value may use the full range of an unsigned 32-bit
    // number, including 0.
    DragUIntProperty(context.edit, emitter, "spawn_amount",
                     search ? "Single Spawn Amount##basesearch" : "Single Spawn Amount##base", &shared->spawn_amount, 1.0f, 0, 0xFFFFFFFFu, "");
    RowToolTip(ToolTip_BaseSingleSpawnAmount);
    return ImRect(top_left, ImGui::GetItemRectMax());
}

} // namespace vyr_editor
