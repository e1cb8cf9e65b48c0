// The widgets of the Properties panel's rows: the draw callback of each row that edits a number, a
// switch or a small group of settings, and the pieces they share (labels for the search results,
// widths, tooltips, rectangles) with the pure rules some rows apply (grid counts, ribbon segment
// rounding, animation length, path centring).
#pragma once

#include <stdint.h>

#include "properties/property_rows.h"

namespace vyr_editor {

struct Editor;

// ---- Shared pieces (row_widgets.cpp) -----------------------------------------------------------------------
constexpr float kComboWidth = 200.0f;  // every combo of a row, before the interface scale
constexpr float kDragWidth = 150.0f;   // every numeric drag of a row, before the interface scale

// A row's label: the plain label, or in the search results the label with "##search" appended
// ("##base" becomes "##basesearch").
struct RowLabel {
    char text[192];
    const char* c_str() const { return text; }
};
RowLabel MakeRowLabel(const vyr_property_t* row, const char* label);
// Sets the width of the next widget to `width` times the interface scale.
void SetRowItemWidth(const Editor* editor, float width);
// The screen rectangle of the widget drawn last.
ImRect LastItemRect();
// A rectangle from the top-left of `first` to the bottom-right of `last`.
ImRect SpanRects(const ImRect& first, const ImRect& last);
// The text of a tooltip member the rows show; empty for one whose text the table does not hold.
const char* RowToolTipText(uint32_t id);
// Shows tooltip `id` while the last widget is hovered (also while it is disabled when `force`).
void RowToolTip(uint32_t id, bool force = false);
// Shows tooltip `id` over a disabled widget when `show`.
void ShowToolTipIfDisabled(uint32_t id, bool show);
// The display name of `value` in a name table; null when it holds none.
const char* NameOf(const vyr_storage_map_t<const char*>& names, uint64_t value);
// An angle kept in radians, shown and dragged in degrees between `min_degrees` and `max_degrees`;
// true when it changed.
bool DragAngleDegrees(const char* label, float* radians, float speed, float min_degrees, float max_degrees, const char* format);
// The path a path row edits: `path` when given, else the descriptor's first path (null when none).
vyr_emitter_path_s* RowPath(vyr_effect_descriptor_s* descriptor, vyr_emitter_path_s* path);
// Begins a button drawn as its label alone (no fill, border or spacing); EndBareButton ends it.
void BeginBareButton();
void EndBareButton();
// Records three coordinate keys of a descriptor as one revision described "<name> changed to x, y, z".
void RecordCoordinates(Editor* editor, vyr_effect_descriptor_s* descriptor, const char* const keys[3], const char* name, const float* values);
// Waits for the preview stage, then re-uploads the library's particle-property rows.
void UploadRowParticleProperties(Editor* editor);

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
    ImRect name(vyr_property_t* row, Editor* editor, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter,            \
                vyr_vector_t<GraphChange>* changes, vyr_emitter_path_s* path)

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

// ---- Colour, hue, layer, drag and draw-order rows (color_layer_rows.cpp) -------------------------------------------
VYR_PROPERTY_DRAW_FN(ParticleColorInterpolationMode);
VYR_PROPERTY_DRAW_FN(ParticleHue);
VYR_PROPERTY_DRAW_FN(EffectGlobalHue);
VYR_PROPERTY_DRAW_FN(EmitterLayer);
VYR_PROPERTY_DRAW_FN(EffectDrawOrder);
VYR_PROPERTY_DRAW_FN(ParticleDragHalfLife);
VYR_PROPERTY_DRAW_FN(ParticleDragVariation);

// ---- Path option rows (path_rows.cpp) --------------------------------------------------------------------------
// Moves a path's offset so that its built nodes are centred on the origin, and rebuilds it; false
// when it has no built nodes.
bool CenterPathOnOrigin(vyr_emitter_path_s* path);
VYR_PROPERTY_DRAW_FN(PathDictatesLife);
VYR_PROPERTY_DRAW_FN(PathMorph);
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

} // namespace vyr_editor
