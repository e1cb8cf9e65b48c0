// The insight report's framework (buffered sections whose heading is written only when they have
// text) and the effect report: draw order, looping, warm-up, user spawn locations, hue, the notes on
// spawn locations and the GPU, the changed global graphs, the emitters and the transform graphs.
#include "insights/insights.h"

#include "document/history.h"
#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

// One row of the global graph table. The row order is the order in which the report's bullets
// appear, because the loop in create_effect_insights walks the table from front to back.
struct GraphText {
    uint32_t type;
    // Null is a marker rather than a missing text: it tells the loop to pick the wording itself
    // from the effect's uniform-size flag.
    const char* text;
};

// Each row pairs a graph type with the markdown bullet for it, where the part in round brackets is
// the id of a help page. The width row sits between noise and weight only to fix where the size
// bullets come out, and the height graph has no row of its own because the width row covers both.
const GraphText kGlobalGraphTexts[] = {
    {vyr_graph_global_life, "[The global life](global_life) graph has been changed so the lifetime of all particles in the effect will be scaled by the "
                            "values in this graph."},
    {vyr_graph_global_amount, "[The global amount](global_amount) graph has been changed so the spawn rate of all particles in the effect (other then "
                              "emitters with single spawn particles) will be scaled by the values in this graph."},
    {vyr_graph_global_velocity, "[The global velocity](global_velocity) graph has been changed so the velocity of all particles in the effect will be "
                                "scaled by the values in this graph."},
    {vyr_graph_global_noise, "[The global noise](global_noise) graph has been changed so the strength of every force, and the random movement from noise "
                             "and motion randomness, of all particles in the effect will be scaled by the values in this graph."},
    {vyr_graph_global_width, nullptr}, // the size graphs: below, by the uniform-size flag
    {vyr_graph_global_weight, "[The global weight](global_weight) graph has been changed so the weight of all particles in the effect will be scaled by "
                              "the values in this graph."},
    {vyr_graph_global_roll_spin, "[The global roll spin](global_spin) graph has been changed so the rate of spin for all particles in the effect will be "
                                 "scaled by the values in this graph."},
    {vyr_graph_global_pitch_spin, "[The global pitch spin](global_spin) graph has been changed so the rate of spin for all particles in the effect will "
                                  "be scaled by the values in this graph."},
    {vyr_graph_global_yaw_spin, "[The global yaw spin](global_spin) graph has been changed so the rate of spin for all particles in the effect will be "
                                "scaled by the values in this graph."},
    {vyr_graph_global_stretch, "[The global stretch](global_stretch) graph has been changed so the amount that particles in the effect stretch based on "
                               "their speed will be scaled by the values in this graph."},
    {vyr_graph_global_overall_scale, "[The overall scale](global_overall_scale) graph has been changed so the size of the effect overall will be adjusted."},
    {vyr_graph_global_intensity, "[The global intensity](global_intensity) graph has been changed so the intensity/transparency of all particles in the "
                                 "effect will be scaled by the values in this graph."},
    {vyr_graph_global_splatter, "[The global splatter](global_splatter) graph has been changed so the amount of positional variance when particles spawn "
                                "will be scaled by this amount."},
    {vyr_graph_global_emitter_width, "[The global emitter width](global_emitter_width) graph has been changed so any emitters that have an area size in "
                                     "the effect, the width of that area size will be scaled by the values in this graph."},
    {vyr_graph_global_emitter_height, "[The global emitter height](global_emitter_height) graph has been changed so any emitters that have an area size "
                                      "in the effect, the height of that area size will be scaled by the values in this graph."},
    {vyr_graph_global_emitter_depth, "[The global emitter depth](global_emitter_depth) graph has been changed so any emitters that have an area size in "
                                     "the effect, the depth of that area size will be scaled by the values in this graph."},
};

// Used when one graph drives both dimensions, so the text speaks of size and the height graph
// isn't reported. All three size texts link to the same help page.
const char* const kUniformSizeText = "[The global size](global_particle_size) graph has been changed so the size of all particles in the effect will be "
                                     "scaled by the values in this graph.";
const char* const kWidthText = "[The global width](global_particle_size) graph has been changed so the width of all particles in the effect will be "
                               "scaled by the values in this graph.";
const char* const kHeightText = "[The global height](global_particle_size) graph has been changed so the height of all particles in the effect will be "
                                "scaled by the values in this graph.";

// Indexed directly by transform graph number, so the order here has to stay roll, pitch, yaw, then
// translation x, y and z. The array is sized by vyr_transform_graph_count, so a graph added to
// that enum without a text here would leave a null entry that still gets passed on.
const char* const kTransformTexts[vyr_transform_graph_count] = {
    "[The effect roll](effect_transform_roll) graph has been changed so the roll of the effect in 3d will be adjusted. Any emitters in the effect will "
    "roll with the effect including particles if they're set to relative position under Spawn Options of the emitter.",
    "[The effect pitch](effect_transform_pitch) graph has been changed so the pitch of the effect in 3d will be adjusted. Any emitters in the effect will "
    "pitch with the effect including particles if they're set to relative position under Spawn Options of the emitter.",
    "[The effect yaw](effect_transform_yaw) graph has been changed so the yaw of the effect in 3d will be adjusted. Any emitters in the effect will yaw "
    "with the effect including particles if they're set to relative position under Spawn Options of the emitter.",
    "[The effect translation x](effect_transform_translate_x) graph has been changed so the effect will be translated along the x axis.",
    "[The effect translation y](effect_transform_translate_y) graph has been changed so the effect will be translated along the y axis.",
    "[The effect translation z](effect_transform_translate_z) graph has been changed so the effect will be translated along the z axis.",
};

// The help page the user-spawn-location bullets link to: its id holds blanks, so the target is
// written between angle brackets.
#define USER_SPAWN_LOCATIONS_LINK "(<User Spawn Locations>)"

// Each pass clears the lowest set bit, so the loop runs once per set bit and not once per bit
// position. For 6 (binary 110) the value goes to 100 and then 0, giving 2; for 0 the loop doesn't
// run and the result is 0.
uint32_t count_bits(uint32_t bits) {
    uint32_t n = 0;
    for (; bits; bits &= bits - 1) ++n;
    return n;
}

// Hands over 1 as the comparison value, since the global graphs scale what the emitters already
// have and 1 leaves that unchanged. The transform graphs further down are compared with 0, because
// they add a rotation or an offset.
void add_global_graph(vyr_stream_s* buffer, vyr_effect_descriptor_s* effect, uint32_t type, const char* text) {
    AddGraphChangeInsight(buffer, vyr_GetEffectGraph(effect, type), 1.0f, text);
}

// Builds the whole effect report in reading order. Lines about single settings go straight to the
// stream, while parts that may turn out empty are first collected in the two local buffers and
// moved over by EmitSection. Both buffers are freed at the end, so an early return added in
// between would have to free them too.
void create_effect_insights(vyr_stream_s* stream, vyr_effect_descriptor_s* effect, const InsightInputs* inputs) {
    vyr_stream_s section = {}, group = {};
    stream->AddLine("## %s - Effect Insights", effect->name.c_str());
    const uint32_t flags = effect->effect_flags;
    // Age is tested first, so an effect that has both order flags is reported as ordered by age
    // and the depth text is skipped.
    if (flags & VYR_EFFECT_DRAW_ORDER_BY_AGE) {
        stream->AddLine("  * The effect is [ordered by age](draw_order) so particle sprites will be drawn in the order that they are spawned.");
    } else if (flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) {
        // Appendf leaves the line open on purpose: one of the two branches below finishes the same
        // bullet with AddLine. Each path has to end the line, or the next bullet would run on from
        // this one.
        stream->Appendf("  * The effect is [ordered by depth](draw_order) so particle sprites will be drawn in depth order from the camera position. ");
        if (flags & VYR_EFFECT_GUARANTEED_DRAW_ORDER)
            stream->AddLine("Particles will also be guaranteed to be in order each frame using an insertion sort algorithm.");
        else
            stream->AddLine("For extra performance the order is not guaranteed each frame. Particles are partly sorted as they're updated, plus %u "
                            "[extra sort pass(es)](draw_order) each frame, which is cheaper than a full sort but can leave the odd particle out of order.",
                            effect->sort_passes);
    }
    // Zero means the effect doesn't loop, so nothing is said about it. The values are cast to
    // double here and below because that is what a float becomes when passed to a variadic
    // function.
    if (!(effect->common.loop_length == 0.0f))
        stream->AddLine("  * This effect is set to [loop over](effect_loop_length) its graph data every %.0f milliseconds.", (double)effect->common.loop_length);
    if (effect->warmup_time > 0.0f)
        stream->AddLine("  * The effect is [warmed up](effect_warmup_time) by %.0f milliseconds, so it's simulated that far ahead before the first frame is "
                        "drawn and appears already in full flow rather than starting from nothing.",
                        (double)effect->warmup_time);
    if (flags & VYR_EFFECT_USER_SPAWN_LOCATIONS)
        stream->AddLine("  * [Spawn at user locations]" USER_SPAWN_LOCATIONS_LINK " is on, so particles spawn at the locations your game adds with "
                        "vyr_AddSpawnLocation instead of at the effect's position, letting one effect serve many sources like smoke trails for a whole "
                        "fleet of ships. The spawn amount is timed from each location's own age so bursts fade out per location, while every other "
                        "graph is sampled at the effect's age. Ribbons stay anchored where they spawn, so their relative position and lag are ignored.");
    // The hue isn't read from the descriptor. It comes in through the inputs, which
    // GatherInsightInputs fills from the editor's own record for the effect.
    if (!(inputs->effect_hue == 0.0f))
        stream->AddLine("  * The [effect hue](effect_hue) is shifted by %.1f degrees, rotating the colours of every emitter in the effect except those set "
                        "to exclude themselves from global hue adjustments.",
                        (double)inputs->effect_hue);
    if (!(effect->noise_base_offset_range == 0.0f))
        stream->AddLine("  * The [base noise offset range](noise_base_offset_range) is set to %.1f. This is generally used when updating the effect in your "
                        "games, you can change the base noise offset each frame so that the path that particles take when using a noise algorithm will "
                        "have more variation and not repeat a pattern.",
                        (double)effect->noise_base_offset_range);

    // The restrictions come back as a bit set, and each bit is tested on its own, so several notes
    // can appear together. They go to the group buffer so that the heading is left out when no
    // note applies.
    const uint32_t notes = EffectRestrictions(effect);
    if (notes & EffectNote_GpuSpawnsAtUserLocations)
        group.AddLine("  * [Spawn at user locations]" USER_SPAWN_LOCATIONS_LINK " is forced on because an emitter in this effect runs on the GPU, which "
                      "always spawns at user spawn locations. Turn off Run on GPU on every emitter to change it.");
    if (notes & EffectNote_WarmUpOnlyExistingLocations)
        group.AddLine("  * The [warmup](effect_warmup_time) only simulates the spawn locations that exist on the update the effect is added. Locations "
                      "your game adds after that start from nothing.");
    if (notes & EffectNote_OnlyCpuSorted)
        group.AddLine("  * The effect is [drawn in order](draw_order), but only its CPU emitters are sorted. Emitters that run on the GPU aren't, so sort "
                      "them in your own renderer if you need an order.");
    // The note alone isn't enough here: the text says that the effect is drawn in order, so it's
    // held back unless one of the two order flags is also set.
    if ((notes & EffectNote_NothingSorted) && (flags & (VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_DRAW_ORDER_BY_DEPTH)))
        group.AddLine("  * The effect is [drawn in order](draw_order), but every emitter runs on the GPU, so nothing is sorted. Sort them in your own "
                      "renderer if you need an order.");
    // Adds a pointer to each emitter that has notes of its own, without repeating them. An emitter
    // with two note bits set gives "has 2 spawn location or GPU notes, select it to see them",
    // while one bit gives the singular "note" and "it".
    for (vyr_effect_descriptor_s* child : effect->children) {
        // A null child counts as zero notes and is skipped by the next line, before its name and
        // path are read.
        const uint32_t n = child ? count_bits(EmitterRestrictions(child)) : 0;
        if (!n) continue;
        // The bullet is built in three pieces, so the first two must not end the line; the AddLine
        // below closes it.
        group.Appendf("  * ");
        AppendMarkdownLink(&group, child->name.c_str(), child->path.c_str());
        group.AddLine(" has %u spawn location or GPU note%s, select it to see %s.", n, n == 1 ? "" : "s", n == 1 ? "it" : "them");
    }
    EmitSection(stream, &group, "\n## Spawn Locations and GPU");

    for (const GraphText& entry : kGlobalGraphTexts) {
        // Rows with a text are reported as they stand. The single row without one branches on the
        // uniform-size flag: with the flag set only the width graph is looked at, otherwise width
        // and height each get their own bullet.
        if (entry.text) {
            add_global_graph(&section, effect, entry.type, entry.text);
        } else if (flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) {
            add_global_graph(&section, effect, vyr_graph_global_width, kUniformSizeText);
        } else {
            add_global_graph(&section, effect, vyr_graph_global_width, kWidthText);
            add_global_graph(&section, effect, vyr_graph_global_height, kHeightText);
        }
    }
    EmitSection(stream, &section, "\n## Global Graph Changes");

    // This heading is written directly rather than through EmitSection, because a non-empty child
    // list already guarantees that something follows it.
    if (effect->children.size) {
        stream->AddLine("\n### Emitters In This Effect");
        stream->AddLine("Click the links below to hightlight where the emitter in the effect. To edit any emitter in the effect simply click it in the "
                        "library list.");
        CreateEmitterListForEffect(stream, effect, 0);
    }
    // The section buffer is used again here; EmitSection emptied it after the global graphs, so no
    // text from there leaks into the transform section.
    for (uint32_t i = 0; i < vyr_transform_graph_count; ++i)
        AddGraphChangeInsight(&section, vyr_GetEffectTransformGraph(effect, i), 0.0f, kTransformTexts[i]);
    EmitSection(stream, &section, "\n## Effect Transform Changes");
    section.Free();
    group.Free();
}

} // namespace

// A stream can hold a single zero byte, which is a terminator and not text. That case has to count
// as empty, or EmitSection would write a heading with nothing below it. A stream that was never
// written to has null data and is empty as well.
bool StreamHasText(const vyr_stream_s* stream) {
    return stream->data && stream->size > 0 && !(stream->size == 1 && stream->data[0] == 0);
}

// Moves the buffered text to the destination under the heading, or does nothing when the buffer
// has no text. The text is passed as an argument to "%s" and not as the format, so a percent sign
// in an emitter's name or a bullet is copied literally.
void EmitSection(vyr_stream_s* destination, vyr_stream_s* buffer, const char* heading) {
    if (!StreamHasText(buffer)) return;
    destination->AddLine("%s", heading);
    destination->Appendf("%s", buffer->data);
    // Only the size is reset and the memory is kept, so the caller can fill the same buffer for
    // the next section. Freeing it stays the caller's job.
    buffer->size = 0;
}

// Entry point for a report: it empties the stream and then hands over to the builder for the
// descriptor's type.
void CreateInsights(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const InsightInputs* inputs) {
    // Returns before the stream is touched, so for null, a folder or a type numbered after it the
    // previous report stays in place.
    if (!descriptor || descriptor->type >= vyr_type_folder) return;
    // A stream without data has nothing to clear and no byte to write to. The zero written at the
    // front makes the old text read as an empty string, even if the builder were to add nothing.
    if (stream->data) {
        stream->size = 0;
        stream->data[0] = 0;
    }
    // Passing null for the inputs is allowed; a zeroed set stands in, meaning no hue shift, no
    // open effect's noise graph and an update interval of 0. It's a local that outlives the calls
    // below, so the builders may read it but must not keep its address.
    const InsightInputs none = {};
    if (!inputs) inputs = &none;
    // The last branch takes each remaining type below vyr_type_folder, so a new type placed before
    // it would be reported as a ribbon until it gets a branch here.
    if (descriptor->type == vyr_type_effect) create_effect_insights(stream, descriptor, inputs);
    else if (descriptor->type == vyr_type_emitter) CreateEmitterInsights(stream, descriptor, inputs);
    else CreateRibbonInsights(stream, descriptor, inputs);
}

// Collects what the reports need from outside the descriptor itself, so that the builders don't
// have to know about the history or the selection.
InsightInputs GatherInsightInputs(History* history, const Selection* selection, float update_interval_ms, vyr_effect_descriptor_s* descriptor) {
    InsightInputs inputs = {};
    // Without a record both hues stay 0, which the effect report takes as not shifted. A record's
    // single hue value goes into one of two fields depending on the type, so an emitter's hue is
    // never shown as the effect's.
    if (EmitterData* data = GetEmitterData(history, descriptor)) {
        if (descriptor->type == vyr_type_effect) inputs.effect_hue = data->hue;
        else inputs.emitter_hue = data->hue;
    }
    // This is the effect open in the editor, which needn't be the descriptor the report is about.
    // With none open, the flag stays false and the noise graph stays null.
    vyr_effect_descriptor_s* open = selection->edited_effect;
    inputs.effect_user_spawn_locations = open && (open->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);
    // The graph is looked up only when the effect belongs to a library. The pointer isn't a copy,
    // so the inputs should be gathered again for each report and not stored.
    if (open && open->library)
        inputs.open_effect_global_noise = vyr_GetEffectGraph(open, vyr_graph_global_noise);
    // An interval of zero or less is replaced by that of 60 updates per second, 1000 / 60 or about
    // 16.67 ms, so later code gets a positive number to work with.
    inputs.update_interval_ms = update_interval_ms > 0.0f ? update_interval_ms : 1000.0f / 60.0f;
    return inputs;
}

} // namespace vyr_editor
