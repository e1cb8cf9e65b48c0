// The widgets of the Properties panel's rows: the draw callback of each row that edits a number, a
// switch or a small group of settings, and the pieces they share (labels for the search results,
// widths, tooltips, rectangles) with the pure rules some rows apply (grid counts, ribbon segment
// rounding, animation length, path centring).
#pragma once

#include <stdint.h>

#include "interface/widgets.h"
#include "properties/properties.h"
#include "properties/property_rows.h"

namespace vyr_editor {


// ---- Shared pieces (row_widgets.cpp) -----------------------------------------------------------------------
constexpr float kComboWidth = 200.0f;  // every combo of a row, before the interface scale
inline const ImVec4 kRestrictionColor(1.0f, 0.6f, 0.2f, 1.0f); // the panel's notes of what an emitter cannot do

// A row's label: the plain label, or in the search results the label with "##search" appended
// ("##base" becomes "##basesearch").
struct RowLabel {
    char text[192];
    const char* c_str() const { return text; }
};
RowLabel MakeRowLabel(const vyr_property_t* row, const char* label);
constexpr float kNarrowestRowWidget = 80.0f; // a row widget is never made narrower than this (interface scale 1): a number with its step buttons still shows
constexpr float kNarrowestRowValue = 60.0f;  // nor one value of several side by side narrower than this: "-999.99" still shows
// Sets the width of the next widget to `width` times the interface scale, less the panel's row
// width cut (the labels right of the widgets then fit a narrow panel), but never so narrow that its
// value is cut.
void SetRowItemWidth(const Properties* properties, float width);
// The same for a widget of `values` values side by side (a drag of two or three numbers).
void SetRowValuesWidth(const Properties* properties, float width, uint32_t values);
// The same for a combo showing `preview`: never narrower than the text and the combo's arrow.
void SetRowComboWidth(const Properties* properties, float width, const char* preview);
// The screen rectangle of the widget drawn last.
ImRect LastItemRect();
// A rectangle from the top-left of `first` to the bottom-right of `last`.
ImRect SpanRects(const ImRect& first, const ImRect& last);
// The text of a tooltip member the rows show; empty for one whose text the table does not hold.
const char* RowToolTipText(EditorToolTip tip);
// Shows tooltip `id` while the last widget is hovered (also while it is disabled when `force`).
void RowToolTip(EditorToolTip tip, bool force = false);
// Shows tooltip `id` over a disabled widget when `show`.
void ShowToolTipIfDisabled(EditorToolTip tip, bool show);
// The display name of `value` in a name table; null when it holds none.
const char* NameOf(const vyr_storage_map_t<const char*>& names, uint64_t value);
// An angle kept in radians, shown and dragged in degrees between `min_degrees` and `max_degrees`;
// true when it changed.
bool DragAngleDegrees(const char* label, float* radians, float speed, float min_degrees, float max_degrees, const char* format);
// The path a path row edits: `path` when given, else the descriptor's first path (null when none).
vyr_emitter_path_s* RowPath(vyr_effect_descriptor_s* descriptor, vyr_emitter_path_s* path);
// Begins buttons drawn as their labels alone (no fill, even hovered or held, no border, no spacing
// between them); EndBareButton ends them.
void BeginBareButton();
void EndBareButton();
// A finished edit of three coordinate keys of a descriptor, recorded as one revision described
// "<name> changed to x, y, z" (the values written into `text`).
Edit CoordinatesEditOf(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const keys[3], const char* name, const float values[3],
                       char (&text)[256]);
// A drag of three coordinate keys of a descriptor drawn on a copy, `values`: one entry a frame, the
// door writing the copy's text through the keys while the drag is held (the preview runs on as it is)
// and recording the keys as one revision described "<name> changed to x, y, z" when it is let go.
void HandCoordinates(PropertyContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const keys[3], const char* name,
                     const float values[3]);
// The cached lifetime of the edited effect, after an edit that moves its end (scalar_rows.cpp).
void UpdateEffectLifetime(PropertyContext& context, vyr_effect_descriptor_s* effect);

// ---- Pure rules of the rows --------------------------------------------------------------------------------
// The spawn amount that "Match Amount to Grid Points" shows: what the simulation spawns for the
// emitter's grid (the emitter's own amount for a type without a grid).
uint32_t MatchedGridAmount(vyr_effect_descriptor_s* emitter);
// A typed or dragged ribbon segment count brought to a multiple of 32 at or below it, within 32 to 1024.
uint32_t RoundRibbonSegmentCount(uint32_t count);
// The length in milliseconds of one play of frames `start` to `end` at `fps`; 0 when fps is not above 0.
float AnimationLengthMs(float start_frame, float end_frame, float fps);
// The midpoint of the bounding box of a path's built nodes; false when it has none.
bool PathNodeCentre(const vyr_emitter_path_s* path, vyr_vec3_t* centre);
// The 32 samples of the single-shot decay curve, (1 - i / 31) ^ shape.
void DecayShapeSamples(float shape, float out[32]);

#define VYR_PROPERTY_DRAW_FN(name)                                                                                                \
    ImRect name(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter,            \
                vyr_emitter_path_s* path)

// ---- Scalar and checkbox rows (scalar_rows.cpp) ----------------------------------------------------------------
VYR_PROPERTY_DRAW_FN(EffectLoopLength);
VYR_PROPERTY_DRAW_FN(EffectWarmUp);
VYR_PROPERTY_DRAW_FN(EffectBaseNoiseOffset);
VYR_PROPERTY_DRAW_FN(EmitterLoopLength);
VYR_PROPERTY_DRAW_FN(EmitterIcoSphereSubDivisions);
VYR_PROPERTY_DRAW_FN(RibbonLagTime);
VYR_PROPERTY_DRAW_FN(RibbonNoiseFrequency);
VYR_PROPERTY_DRAW_FN(RibbonNoiseSpeed);
VYR_PROPERTY_DRAW_FN(RibbonNoisePhaseRange);
VYR_PROPERTY_DRAW_FN(RibbonNoiseLockRate);
VYR_PROPERTY_DRAW_FN(RibbonNoiseOctaves);
VYR_PROPERTY_DRAW_FN(PathRotationCycleLength);
VYR_PROPERTY_DRAW_FN(PathRotationStagger);
VYR_PROPERTY_DRAW_FN(EmitterDelaySpawning);
VYR_PROPERTY_DRAW_FN(EmitterSingleDecayTime);
VYR_PROPERTY_DRAW_FN(EmitterSingleDecayShape);
VYR_PROPERTY_DRAW_FN(EmitterFillArea);
VYR_PROPERTY_DRAW_FN(EmitterIcoSphereSpawnRandomly);
VYR_PROPERTY_DRAW_FN(EmitterUniformDistribution);
VYR_PROPERTY_DRAW_FN(EmitterOpenEndedArea);
VYR_PROPERTY_DRAW_FN(EmitterRelativeAngle);
VYR_PROPERTY_DRAW_FN(EmitterOrientToCamera);
VYR_PROPERTY_DRAW_FN(EmitterWrapSpriteInAnimation);
VYR_PROPERTY_DRAW_FN(RibbonOrientToSurfaceNormal);
VYR_PROPERTY_DRAW_FN(RibbonNoiseEnable);
VYR_PROPERTY_DRAW_FN(ParticleRandomColor);
VYR_PROPERTY_DRAW_FN(ParticleGlobalHueExclude);
VYR_PROPERTY_DRAW_FN(PathRotationRangeType);
VYR_PROPERTY_DRAW_FN(EmitterGridSpawnTypeEmission);
VYR_PROPERTY_DRAW_FN(RibbonRelativePosition);
VYR_PROPERTY_DRAW_FN(RibbonLagEnable);
VYR_PROPERTY_DRAW_FN(EmitterRelativePosition);
VYR_PROPERTY_DRAW_FN(EmitterBaseSpawnRateOnAreaSize);

// ---- Emission and spawn rows (emission_rows.cpp) -------------------------------------------------------------
VYR_PROPERTY_DRAW_FN(EmitterEmissionType);
VYR_PROPERTY_DRAW_FN(PairedEmitter);
VYR_PROPERTY_DRAW_FN(EmitterGridEmission);
VYR_PROPERTY_DRAW_FN(EmitterEmissionDirection);
VYR_PROPERTY_DRAW_FN(EmitterSingleSpawn);
VYR_PROPERTY_DRAW_FN(EmitterSpawnAmount);
VYR_PROPERTY_DRAW_FN(EmitterSpawnAmountVariation);
VYR_PROPERTY_DRAW_FN(EmitterSingleDecayAmount);
VYR_PROPERTY_DRAW_FN(EmitterSingleLoopAmount);
VYR_PROPERTY_DRAW_FN(EmitterSpawnDistanceSpacing);
VYR_PROPERTY_DRAW_FN(EmitterSpawnDistanceMaxRate);
VYR_PROPERTY_DRAW_FN(ParticleSpawnImpulse);
VYR_PROPERTY_DRAW_FN(ParticleSpawnImpulseVariation);
VYR_PROPERTY_DRAW_FN(EffectUserSpawnLocations);

// ---- Emission area and shape rows (emission_area_rows.cpp) --------------------------------------------------
// Where a GPU emitter's particles are spawned: on the GPU, or on the CPU for its emission type or
// because another emitter spawns from its particles.
enum GpuSpawnPath : uint32_t { GpuSpawnPath_Gpu = 0, GpuSpawnPath_EmissionType = 1, GpuSpawnPath_SpawnSource = 2 };
// The spawn path of an emitter simulated on the GPU (the editor's own answer until the GPU spawner
// reports its own).
uint32_t EmitterGpuSpawnPath(const vyr_effect_descriptor_s* emitter);
VYR_PROPERTY_DRAW_FN(EmitterAreaSize);
VYR_PROPERTY_DRAW_FN(EmitterGridPoints);
VYR_PROPERTY_DRAW_FN(EmitterFreeAlignedShapeAngle);
VYR_PROPERTY_DRAW_FN(EmitterRunOnGPU);

// ---- Colour, hue, layer, drag and draw-order rows (color_layer_rows.cpp) -------------------------------------------
VYR_PROPERTY_DRAW_FN(ParticleColorInterpolationMode);
VYR_PROPERTY_DRAW_FN(ParticleHue);
VYR_PROPERTY_DRAW_FN(EffectGlobalHue);
VYR_PROPERTY_DRAW_FN(EmitterLayer);
VYR_PROPERTY_DRAW_FN(EffectDrawOrder);
VYR_PROPERTY_DRAW_FN(ParticleDragHalfLife);
VYR_PROPERTY_DRAW_FN(ParticleDragVariation);

// ---- Path option rows (path_rows.cpp) --------------------------------------------------------------------------
// The offset that centres a path's built nodes on the origin; false when it has no built nodes.
bool CentredPathOffset(const vyr_emitter_path_s* path, vyr_vec3_t* offset);
VYR_PROPERTY_DRAW_FN(PathDictatesLife);
VYR_PROPERTY_DRAW_FN(PathMorph);
// A static ribbon's switch; a morphing ribbon without a morph path gets one made from its path.
VYR_PROPERTY_DRAW_FN(RibbonPathStaticToggle);
VYR_PROPERTY_DRAW_FN(PathReverseDirection);
VYR_PROPERTY_DRAW_FN(PathRotationRange);
VYR_PROPERTY_DRAW_FN(PathRotationPitchYaw);
VYR_PROPERTY_DRAW_FN(PathRotationMaximumActivePaths);
VYR_PROPERTY_DRAW_FN(PathRotationMaximumCycles);
VYR_PROPERTY_DRAW_FN(EmitterUseAsTrajectory);
VYR_PROPERTY_DRAW_FN(EmitterEdgeTraversal);
VYR_PROPERTY_DRAW_FN(PathExtrusionType);
VYR_PROPERTY_DRAW_FN(PathOffset);

// ---- Ribbon option rows (ribbon_rows.cpp; the paired ribbon emitter in emission_rows.cpp) ------------------------
VYR_PROPERTY_DRAW_FN(RibbonEmissionType);
VYR_PROPERTY_DRAW_FN(RibbonSegmentCount);
VYR_PROPERTY_DRAW_FN(RibbonGeneration);
VYR_PROPERTY_DRAW_FN(RibbonNoiseAlgorithm);
VYR_PROPERTY_DRAW_FN(PairedRibbonEmitter);
VYR_PROPERTY_DRAW_FN(RibbonGridEmission);

// ---- Image, animation, alignment and offset rows (image_rows.cpp) --------------------------------------------
VYR_PROPERTY_DRAW_FN(EmitterImage);
VYR_PROPERTY_DRAW_FN(EmitterImageHandle);
VYR_PROPERTY_DRAW_FN(EmitterAnimationOptions);
VYR_PROPERTY_DRAW_FN(EmitterBillboarding);
VYR_PROPERTY_DRAW_FN(EmitterVectorAlignment);
VYR_PROPERTY_DRAW_FN(EmitterCameraAlignedShapeAngle);
VYR_PROPERTY_DRAW_FN(EffectOffset);
VYR_PROPERTY_DRAW_FN(EmitterOffset);

// ---- Graph rows (graph_drag_rows.cpp) ---------------------------------------------------------------------
constexpr uint32_t kRowGraphType = 102; // a graph line that edits the row's own graph type

// The parameters of one graph line: a button that opens the graph and a drag of its first node.
struct vyr_graph_drag_t {
    const char* label;        // the drag's label with its own id part, e.g. "Base Life##base"
    const char* id;           // the button's id text, e.g. "baselife"
    EditorToolTip tooltip;    // shown for the button and the drag
    uint32_t trigger;         // a vyr_change_trigger: live (while dragging) or when the drag ends
    float speed;              // value units (degrees on angle graphs) per pixel
    float minimum, maximum;   // the drag's range; equal values leave it unclamped
    const char* format;
    int indicator;            // an angle graph's DragAngleIndicator
    float indicator_offset;   // radians turning the arc indicator
    float* spin_phase;        // the spinner's phase; null except on spinner lines
    bool uniform;             // the size graph opens titled as one uniform size
    uint32_t graph_type;      // kRowGraphType for the row's own
    vyr_change_tier change_tier; // vyr_change_tier_of_graph_type: the edited graph's own
    bool neighbour_curves;    // each step re-places the automatic handles beside the first node (a graph the colour ramp bakes)
    uint32_t derive;          // EditDerive bits the door derives after each step the preview shows, beside the graph's own
    uint32_t gpu;             // EditGpu bits the preview takes to the GPU again after each step it shows
};
// The number that, with the line's id, makes a graph button's identity: the descriptor's own, so it
// stays the same from frame to frame whatever else the interface draws.
uint32_t GraphButtonNumber(const vyr_effect_descriptor_s* descriptor);
// Draws one graph line for `descriptor`; `processed` receives whether the edit reached the preview
// this frame and `hovered` whether the button or drag is hovered or held (both may be null). Returns
// the rectangle from the button to the drag.
ImRect DrawGraphDrag(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const vyr_graph_drag_t& drag,
                     bool* processed, bool* hovered);
// The padlock beside a size line that switches bit `mask` of `flags` between one uniform size and
// separate width and height: the door writes the size's uniform `key` of `descriptor` (the switch of
// that bit) and records it when `node_graph` has a node.
void DrawUniformPadlock(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const uint32_t* flags, uint32_t mask,
                        const char* key, vyr_graph_s* node_graph, const char* name, const char* tooltip_text,
                        vyr_change_tier tier, vyr_graph_s* process_graph);
VYR_PROPERTY_DRAW_FN(EffectGlobalAmount);
VYR_PROPERTY_DRAW_FN(EffectGlobalEmitterDepth);
VYR_PROPERTY_DRAW_FN(EffectGlobalEmitterHeight);
VYR_PROPERTY_DRAW_FN(EffectGlobalEmitterWidth);
VYR_PROPERTY_DRAW_FN(EffectGlobalIntensity);
VYR_PROPERTY_DRAW_FN(EffectGlobalLife);
VYR_PROPERTY_DRAW_FN(EffectGlobalNoise);
VYR_PROPERTY_DRAW_FN(EffectGlobalOveralScale);
VYR_PROPERTY_DRAW_FN(EffectGlobalParticleSize);
VYR_PROPERTY_DRAW_FN(EffectGlobalSpin);
VYR_PROPERTY_DRAW_FN(EffectGlobalSplatter);
VYR_PROPERTY_DRAW_FN(EffectGlobalStretch);
VYR_PROPERTY_DRAW_FN(EffectGlobalVelocity);
VYR_PROPERTY_DRAW_FN(EffectGlobalWeight);
VYR_PROPERTY_DRAW_FN(EffectTransformPitch);
VYR_PROPERTY_DRAW_FN(EffectTransformRoll);
VYR_PROPERTY_DRAW_FN(EffectTransformYaw);
VYR_PROPERTY_DRAW_FN(EffectTranslateX);
VYR_PROPERTY_DRAW_FN(EffectTranslateY);
VYR_PROPERTY_DRAW_FN(EffectTranslateZ);
VYR_PROPERTY_DRAW_FN(EmissionPitchCallback);
VYR_PROPERTY_DRAW_FN(EmissionRangeCallback);
VYR_PROPERTY_DRAW_FN(EmissionYawCallback);
VYR_PROPERTY_DRAW_FN(EmitterArcOffset);
VYR_PROPERTY_DRAW_FN(EmitterArcSize);
VYR_PROPERTY_DRAW_FN(EmitterDepth);
VYR_PROPERTY_DRAW_FN(EmitterHeight);
VYR_PROPERTY_DRAW_FN(EmitterLineLength);
VYR_PROPERTY_DRAW_FN(EmitterSpawnRate);
VYR_PROPERTY_DRAW_FN(EmitterSpawnRateVariation);
VYR_PROPERTY_DRAW_FN(EmitterSplatter);
VYR_PROPERTY_DRAW_FN(EmitterTransformPitch);
VYR_PROPERTY_DRAW_FN(EmitterTransformRoll);
VYR_PROPERTY_DRAW_FN(EmitterTransformYaw);
VYR_PROPERTY_DRAW_FN(EmitterTranslateX);
VYR_PROPERTY_DRAW_FN(EmitterTranslateY);
VYR_PROPERTY_DRAW_FN(EmitterTranslateZ);
VYR_PROPERTY_DRAW_FN(EmitterWidth);
VYR_PROPERTY_DRAW_FN(ParticleAlphaSharpnessOvertime);
VYR_PROPERTY_DRAW_FN(ParticleBlendFactorOvertime);
VYR_PROPERTY_DRAW_FN(ParticleCurvedAlphaOvertime);
VYR_PROPERTY_DRAW_FN(ParticleGradientMapperOvertime);
VYR_PROPERTY_DRAW_FN(ParticleHeatResponseOvertime);
VYR_PROPERTY_DRAW_FN(ParticleIntensityFactor);
VYR_PROPERTY_DRAW_FN(ParticleIntensityOvertime);
VYR_PROPERTY_DRAW_FN(ParticleLife);
VYR_PROPERTY_DRAW_FN(ParticleLifeFactor);
VYR_PROPERTY_DRAW_FN(ParticleLifeVariation);
VYR_PROPERTY_DRAW_FN(ParticlePathPositionOvertime);
VYR_PROPERTY_DRAW_FN(ParticleSize);
VYR_PROPERTY_DRAW_FN(ParticleSizeFactor);
VYR_PROPERTY_DRAW_FN(ParticleSizeOvertime);
VYR_PROPERTY_DRAW_FN(ParticleSizeVariation);
VYR_PROPERTY_DRAW_FN(ParticleSpin);
VYR_PROPERTY_DRAW_FN(ParticleSpinOvertime);
VYR_PROPERTY_DRAW_FN(ParticleSpinVariation);
VYR_PROPERTY_DRAW_FN(ParticleStretchOvertime);
VYR_PROPERTY_DRAW_FN(ParticleVelocityFactor);
VYR_PROPERTY_DRAW_FN(ParticleVelocityGlobalAdjust);
VYR_PROPERTY_DRAW_FN(ParticleVelocityOvertime);
VYR_PROPERTY_DRAW_FN(ParticleWeight);
VYR_PROPERTY_DRAW_FN(ParticleWeightOvertime);
VYR_PROPERTY_DRAW_FN(ParticleWeightVariation);
VYR_PROPERTY_DRAW_FN(PathArcOffset);
VYR_PROPERTY_DRAW_FN(PathArcSize);
VYR_PROPERTY_DRAW_FN(PathExtrusion);
VYR_PROPERTY_DRAW_FN(PathScaleVariation);
VYR_PROPERTY_DRAW_FN(RibbonAlphaSharpnessOverlength);
VYR_PROPERTY_DRAW_FN(RibbonClipOffsetOvertime);
VYR_PROPERTY_DRAW_FN(RibbonClipSizeOvertime);
VYR_PROPERTY_DRAW_FN(RibbonCurvedAlphaOverlength);
VYR_PROPERTY_DRAW_FN(RibbonFixedAngle);
VYR_PROPERTY_DRAW_FN(RibbonGradientMapOverlength);
VYR_PROPERTY_DRAW_FN(RibbonIntensityOverlength);
VYR_PROPERTY_DRAW_FN(RibbonLagAmountOvertime);
VYR_PROPERTY_DRAW_FN(RibbonLagProfileOverlength);
VYR_PROPERTY_DRAW_FN(RibbonMorphAmountOvertime);
VYR_PROPERTY_DRAW_FN(RibbonMorphBiasOverlength);
VYR_PROPERTY_DRAW_FN(RibbonNoiseAmountOvertime);
VYR_PROPERTY_DRAW_FN(RibbonNoiseEnvelopeOverlength);
VYR_PROPERTY_DRAW_FN(RibbonNoiseScrollOvertime);
VYR_PROPERTY_DRAW_FN(RibbonScaleOvertime);
VYR_PROPERTY_DRAW_FN(RibbonUVOffsetY);
VYR_PROPERTY_DRAW_FN(RibbonUVScaleY);
VYR_PROPERTY_DRAW_FN(RibbonWidth);
VYR_PROPERTY_DRAW_FN(RibbonWidthOverlength);
VYR_PROPERTY_DRAW_FN(RibbonWidthOvertime);
VYR_PROPERTY_DRAW_FN(RibbonWidthVariation);

// ---- Angle steps and the ribbon's fixed-angle normal (angle_step_rows.cpp) ----------------------------------
// The distribution combo of a set of angle steps, recorded under `key`; `hovered` (may be null) is
// set while the combo is hovered or open.
void AngleStepsDistributionCombo(PropertyContext& context, vyr_effect_descriptor_s* descriptor, bool search_form, const char* label, const char* key,
                                 vyr_angle_steps_s* steps, bool* hovered);
// The divisions, jitter and restart controls of a set of angle steps, recorded under
// "<key_prefix>_divisions", "_jitter" and "_steps_restart"; `hovered` as above.
void AngleStepsOptions(PropertyContext& context, vyr_effect_descriptor_s* descriptor, bool search_form, const char* word, const char* key_prefix,
                       vyr_angle_steps_s* steps, bool* hovered);
// `v` with component `index` (0 x, 1 y, 2 z) kept, bounded to -1 to 1, and the other two scaled so
// the vector has unit length (shared equally when both are near zero).
vyr_vec3_t NormalizeOtherComponents(vyr_vec3_t v, int index);
VYR_PROPERTY_DRAW_FN(EmissionStepDistribution);
VYR_PROPERTY_DRAW_FN(RollStepDistribution);
VYR_PROPERTY_DRAW_FN(PathRotationDistribution);
VYR_PROPERTY_DRAW_FN(EmissionSteps);
VYR_PROPERTY_DRAW_FN(RollSteps);
VYR_PROPERTY_DRAW_FN(PathRotationSteps);
VYR_PROPERTY_DRAW_FN(RibbonFixedAngleNormal);

// ---- Forces (force_rows.cpp) ---------------------------------------------------------------------------------
// Adds a force field to the index, replacing one with the same key.
void AddForceField(Properties* properties, const char* key, const char* keywords, uint32_t force_types);
// Fills the force-field index with the 26 settings of the force types.
void AddForceFields(Properties* properties);
// 1 when any force field's keywords hold `text` (any letter case), else 0.
int ForceFieldsMatchFilter(Properties* properties, const char* text);
// Handles an "emitter_forces:N:key" link: opens force N of the emitter and flashes that field's
// control. False for a link of another form, a force number of 8 or more, or an unknown key.
bool HighlightForceFieldLink(const PropertyContext& context, const char* link);
// Copies a force (its wave graph, and a noise force's noise settings) to the force clipboard.
void CopyForceToClipboard(Properties* properties, vyr_effect_descriptor_s* emitter, const vyr_force_s& force);
// Gives back the clipboard's graphs.
void ReleaseForceRows(ForceRows* rows);
// The button that opens a force's wave graph and the drag of its first value.
void DrawForceProfileGraphWidget(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_force_s* force, uint32_t index, vyr_property_t* row);
VYR_PROPERTY_DRAW_FN(EmitterForces);

// The algorithms of a noise force (its noise_algorithm); the names are the name tables'.
enum NoiseAlgorithm : uint32_t { vyr_noise_none = 0, vyr_noise_white = 1, vyr_noise_simplex = 2, vyr_noise_curl = 3, vyr_noise_value = 4 };
// What "Noise Affects" says of a speed bias: "Direction only", "Direction", "Both", "Speed" or "Speed only".
const char* NoiseAffectsText(float bias);
// The settings of an open noise force: algorithm, radius, origin and profile, what the noise
// affects, and by algorithm the motion-randomness or the offset and resolution controls.
void DrawNoiseForce(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_force_s* force, uint32_t index, vyr_property_t* row);

} // namespace vyr_editor
