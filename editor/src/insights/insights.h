// Insights: Markdown reports that explain in sentences what an effect's, emitter's or ribbon
// emitter's settings do and what will surprise the designer, each sentence linking to the row that
// changes it. Built from graph and emitter tests and from sentence builders that append bullets to a
// report stream; rebuilt lazily by the Insights window. Main thread only; the library is only read.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct History;
struct Selection;

// ---- Graph tests (insight_predicates.cpp) ------------------------------------------------------------
// A NaN counts as non-zero in every comparison with 0 and as different in every equality test.

// The graph's value is not constant over its time axis (never for the constant easing).
bool GraphChangesOvertime(const vyr_graph_s* graph);
// It changes over time, or it has nodes and its first value is not 0.
bool GraphHasValues(const vyr_graph_s* graph);
// It does not change over time and has no nodes or a first value equal to `value`.
bool GraphIsDefault(const vyr_graph_s* graph, float value);
// Exactly two nodes from `start` to `end`, not oscillating (easing and handles not looked at).
bool GraphIsDefaultRamp(const vyr_graph_s* graph, float start, float end);
// The easing is not constant and the oscillator is on (GraphOscillates of the curve editor).
bool GraphEasedOscillates(const vyr_graph_s* graph);
// The first node's value (0 without nodes).
float GraphFirstValue(const vyr_graph_s* graph);
// A graph of the descriptor's property list, or an empty graph (no nodes) when it has no such graph.
const vyr_graph_s* InsightGraph(vyr_effect_descriptor_s* descriptor, uint32_t index);
// A graph of the descriptor's transform list (vyr_transform_graph_index), or an empty graph.
const vyr_graph_s* InsightTransformGraph(vyr_effect_descriptor_s* descriptor, uint32_t index);

// ---- Emitter tests ------------------------------------------------------------------------------------
// A graph of an emitter's or ribbon's list by its place (vyr_emitter_graph_index / vyr_ribbon_graph_index).
vyr_graph_s* DescriptorGraph(vyr_effect_descriptor_s* descriptor, uint32_t index);
// The particles accelerate (`overtime_velocity` has values).
bool EmitterHasVelocity(vyr_effect_descriptor_s* emitter);
// They accelerate and stretch.
bool EmitterHasStretch(vyr_effect_descriptor_s* emitter);
// They carry weight: `overtime_weight` and a base or variation weight have values.
bool EmitterHasWeight(vyr_effect_descriptor_s* emitter);
// They spin on roll, or also on pitch or yaw for the free-align (1) and motion-align (3) options.
bool EmitterHasSpin(vyr_effect_descriptor_s* emitter, uint32_t billboarding_option);
// Their turbulence has values, unless a line or path emitter traverses or follows its path.
bool EmitterHasNoise(vyr_effect_descriptor_s* emitter);
// Their motion randomness has values.
bool EmitterHasMotionRandomness(vyr_effect_descriptor_s* emitter);
// A ribbon emitter, or a particle emitter of emission type path.
bool EmitterHasPath(vyr_effect_descriptor_s* descriptor);
// The emitter's path is extruded: by an arc that is not a plain full turn, or linearly.
bool EmitterPathIsExtruded(vyr_effect_descriptor_s* descriptor);

// ---- Sentence builders (insight_sentences.cpp) ------------------------------------------------------------
// A phrase describing the graph's course ("starts at 1.00, peaks at 2.00 and ends at 0.00"), each value
// times `scale`, the first followed by `suffix`. The graph has at least one node.
vyr_str_t<256> DescribeGraphShape(const vyr_graph_s* graph, const char* suffix, float scale);
// The standard bullet for a changed graph: the longer form pointing at its nodes when it changes over
// time, the plain `text` when its first value differs from `default_value`, else nothing.
void AddGraphChangeInsight(vyr_stream_s* stream, const vyr_graph_s* graph, float default_value, const char* text);
// The blendfactor, heat response, intensity, curved alpha and alpha sharpness bullets of a "particle"
// or "ribbon" (`name`); `key_prefix` goes before every property key ("" or "r_").
void AddAppearanceInsights(vyr_stream_s* stream, const char* name, const vyr_graph_s* blendfactor, const vyr_graph_s* heat_response,
                           const vyr_graph_s* intensity, const vyr_graph_s* alpha_sharpness, const vyr_graph_s* curved_alpha,
                           const char* key_prefix);
// The colour bullets of a "particle" or "ribbon" (`name`): random, changing or steady colour from the
// red, green and blue `channels`, the hue shift, and exclusion from the global hue (said of `subject`,
// "emitter" or "ribbon"); `key_prefix` goes before every property key ("" or "r_"); a changing ramp
// names its `interpolation_mode` when it is not the default.
void AddColorInsights(vyr_stream_s* stream, const char* name, const char* subject, const vyr_graph_s* const channels[3], uint32_t state_flags,
                      float hue, const char* key_prefix, uint32_t interpolation_mode);
// The spin bullets of one axis ("" roll, "pitch ", "yaw "); nothing when the spin comes to nothing.
void AddSpinInsight(vyr_stream_s* stream, const vyr_graph_s* base, const vyr_graph_s* variation, const vyr_graph_s* overtime, const char* axis);
// The stepped-angle bullets of `what` ("path rotation" ...), linking to the two keys.
void AddAngleStepsInsight(vyr_stream_s* stream, const vyr_angle_steps_s* steps, const char* what, const char* distribution_key,
                          const char* steps_key);
// One bullet per child of `descriptor` linking to its library path, nested children indented by two
// more blanks per level.
void CreateEmitterListForEffect(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, int depth);
// Appends a Markdown link whose text is `text` and target `target`, both escaped so that any name or
// path (with "[", "]", "(", ")", "<", ">", "*", "_" or blanks) stays one link naming exactly itself.
void AppendMarkdownLink(vyr_stream_s* stream, const char* text, const char* target);
// Appends `text` with every Markdown punctuation character escaped by a backslash.
void AppendMarkdownEscaped(vyr_stream_s* stream, const char* text);

// ---- Reports (effect_insights.cpp, emitter_insights.cpp, ribbon_insights.cpp) ---------------------------------
// What a report reads of the editor besides the descriptor: the hue offsets the colour rows applied.
struct InsightInputs {
    float effect_hue;       // degrees, of the described effect
    float emitter_hue;      // degrees, of the described emitter or ribbon
    bool effect_user_spawn_locations; // the open effect spawns at user locations
    const vyr_graph_s* open_effect_global_noise; // the open effect's global noise graph; null when none is open
    float update_interval_ms; // the length of one simulation update; 0 leaves out the notes that depend on it
};
// Replaces the stream's text with the report of an effect (type 0), particle emitter (1) or ribbon
// emitter (2); does nothing for a folder or any other type. The stream keeps its storage.
void CreateInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const InsightInputs* inputs);
// The inputs of `descriptor` as the editor holds them: its hue in `history`, the open effect of
// `selection`, the update interval `update_interval_ms` (60 a second when not positive).
InsightInputs GatherInsightInputs(History* history, const Selection* selection, float update_interval_ms, vyr_effect_descriptor_s* descriptor);

// Internal to the reports: a buffered section, written under `heading` only when it has text.
bool StreamHasText(const vyr_stream_s* stream);
void EmitSection(vyr_stream_s* destination, vyr_stream_s* buffer, const char* heading);
// The effect report's "Spawn Locations and GPU" notes of one particle or ribbon emitter.
void AddEmitterRestrictionNotes(vyr_stream_s* stream, uint32_t restrictions);
void CreateEmitterInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs);
// The particle emitter's "Emitter Attributes Overtime" paragraphs: its area, arc, splatter, emission
// direction, rotation and translation graphs (emitter_motion_insights.cpp).
void AddEmitterAttributeInsights(vyr_stream_s* section, vyr_effect_descriptor_s* emitter);
// The "Particle Movement" bullets: acceleration, drag, spawn impulse and the velocity adjuster.
void AddParticleMovementInsights(vyr_stream_s* section, vyr_effect_descriptor_s* emitter);
// The bullets of the emitter's first enabled noise force; returns the subsection's heading ("Particle
// Noise" or "Particle Motion Randomness"), or null when there is nothing to say.
const char* AddParticleNoiseInsights(vyr_stream_s* section, vyr_effect_descriptor_s* emitter);
// The "Forces" paragraph and one bullet per force slot, then how the active forces add up.
void AddForceInsights(vyr_stream_s* section, vyr_effect_descriptor_s* emitter, const InsightInputs* inputs);

// What the particle and ribbon reports say alike (shared_insights.cpp). `key_prefix` goes before
// every property key ("" or "r_").
// The lifetime bullets: the base `life` ("%s by this emitter will expire", `spawned` being "Particles
// that are spawned" or "Ribbons spawned") and its `variation`, said of `noun` ("particles", "ribbons").
void AddLifetimeInsights(vyr_stream_s* stream, const vyr_graph_s* life, const vyr_graph_s* variation, const char* spawned, const char* noun,
                         const char* key_prefix);
// How a single-spawn emitter bursts and then expires or loops; `noun` is "particle" or "ribbon".
void AddSingleSpawnInsight(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const char* noun, const char* key_prefix);
// The "Path Generation" bullets: node count, reversed direction (said in `reversed_text`), offset.
void AddPathGenerationInsights(vyr_stream_s* stream, const vyr_emitter_path_s* path, const char* key_prefix, const char* reversed_text);
// The first "Path Rotation" bullets: the range, its stepped angles and the y-axis-only switch.
void AddPathRotationInsights(vyr_stream_s* stream, const vyr_emitter_path_s* path, const char* key_prefix);
// The image paragraph: which shape is drawn (`intro` holds one %s for its name) and how its frames
// animate, a random start frame being picked for each `noun`.
void AddImageInsight(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const char* intro, const char* noun, const char* key_prefix);
void CreateRibbonInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* ribbon, const InsightInputs* inputs);

} // namespace vyr_editor
