// The second half of the particle emitter's report: the emitter's own graphs over time (area, arc,
// splatter, emission direction, rotation, translation) and how its particles move: acceleration,
// drag and impulse, noise or motion randomness, and each force in words.
#include "insights/insights.h"

#include <math.h>

#include "interface/name_tables.h"
#include "properties/property_rows.h"

namespace vyr_editor {

namespace {

// Turns an emitter's settings into report text: sentences and bullets whose bracketed links name
// the property they describe. Four entry points cover the emitter's own graphs, particle movement,
// noise and the force list; each appends to the caller's stream and keeps no state between calls,
// so none needs another to have run first. Settings resting at a neutral value are mostly passed
// over, which is why so many lines sit behind a comparison with a default. Forces go through two
// stages: a slot that can do nothing gets one line saying why, and the rest are described by type,
// with the update interval used to spot motion too fast to be seen.
constexpr float kFullTurnRadians = 6.28318530717958647692f;
constexpr float kPiRadians = 3.14159265358979323846f;
// The value the noise resolution graph is compared with before a steady resolution is reported. A
// graph that matches it gets no bullet, so this has to agree with the default the graph is really
// created with, or untouched emitters would be reported as edited.
constexpr float kDefaultNoiseResolution = 300.0f;
// Plays the same part for the overtime velocity turbulence graph: a steady graph at 30 is left out
// of the noise bullets, while a steady 45 is reported as 45.00.
constexpr float kDefaultVelocityTurbulence = 30.0f;

// True as soon as one of the three graphs changes. The parameter is a reference to an array of
// exactly three, so passing a shorter or longer array fails to compile rather than reading out of
// bounds.
bool any_changes(const vyr_graph_s* const graphs[3]) {
    return GraphChangesOvertime(graphs[0]) || GraphChangesOvertime(graphs[1]) || GraphChangesOvertime(graphs[2]);
}

// The layout phrase of stepped emission directions, from the layout bits of their flags.
const char* emission_layout_phrase(uint32_t flags) {
    // The bit worth 2 is tested first and wins when both bits are set. Flags of 4 give index 2,
    // the spiral; flags of 6 give index 1, the ring; with neither bit set the result is 0, the
    // fan. Other bits have no effect here.
    const uint32_t layout = (flags & 2u) ? 1u : (flags & 4u) ? 2u : 0u;
    // The order of these phrases is tied to the indices worked out above, so a new layout needs a
    // change in both places. The array is static and holds literals, so the returned pointer stays
    // valid for the caller.
    static const char* const kLayouts[] = {"a fan spread across the emission range", "a ring around the edge of the emission range",
                                           "a spiral spread evenly over the whole emission cone"};
    return kLayouts[layout];
}

// "in world space", "relative to the effect" or "relative to the emitter".
const char* force_space_phrase(uint32_t space) {
    // The emitter phrase is also the fallback for a value that is neither world nor effect, so the
    // result is never null and can go straight into a %s.
    return space == vyr_force_space_world ? "in world space" : space == vyr_force_space_effect ? "relative to the effect" : "relative to the emitter";
}

// An exact test on each component, with no tolerance: a vector of tiny values still counts as
// having a direction. Negative zero compares equal to zero, so it counts as zero too.
bool vector_is_zero(vyr_vec3_t v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The bullets of a noise force's speed bias: steering rather than surging, or the other way round.
void add_speed_bias(vyr_stream_s* section, float bias, uint32_t slot) {
    // The sign chooses the sentence and the amount is printed as a positive number, so a bias of
    // -0.25 reads as "only affect direction" by 0.25. A bias of exactly 0 favours neither side and
    // writes nothing.
    if (bias < 0.0f)
        section->AddLine("  * The noise is set to [only affect direction](emitter_forces:%u:force_noise_speed_bias) by %.2f, so it steers the particles rather "
                         "than making their speed flicker. At the full -1 the particles read as being carried on a current rather than shaken by it.",
                         slot, (double)-bias);
    else if (bias > 0.0f)
        section->AddLine("  * The noise is set to [only affect speed](emitter_forces:%u:force_noise_speed_bias) by %.2f, so it surges the particles along the "
                         "heading they already have instead of deflecting them off it. At the full 1 the direction is left completely alone.",
                         slot, (double)bias);
}

// A force slot that does nothing: muted, without strength, or missing what its type needs. Writes
// why and returns true.
bool add_idle_force(vyr_stream_s* section, const vyr_force_s* f, const char* name, uint32_t s) {
    // The reasons are tried from general to specific and the first that fits ends the call, so a
    // slot gets at most one of these lines. A muted force with no strength is reported as muted,
    // because that is the first thing the user has to undo.
    if (!f->enabled) {
        section->AddLine("  * **%s** is muted, so it does nothing until you switch it back on.", name);
        return true;
    }
    // Applies to each force type before its own settings are looked at. Callers that get false
    // back can therefore count on a nonzero strength, though it may be negative.
    if (f->strength == 0.0f) {
        section->AddLine("  * **%s** has a [strength](emitter_forces:%u:force_strength) of 0, so there's no flow for it to describe yet.", name, s);
        return true;
    }
    // Each case returns false once the type has what it needs, and otherwise writes the reason and
    // returns true. The cases name their force with a literal instead of the name passed in, since
    // the type is already known here.
    switch (f->type) {
    case vyr_force_attract:
        if (f->radius > 0.0f) return false;
        section->AddLine("  * **%s** has a [radius](emitter_forces:%u:force_radius) of 0, so it has no area to pull within and is skipped.", "Attract", s);
        return true;
    case vyr_force_vortex:
        // Both parts are needed: a radius above zero and an axis with at least one nonzero
        // component. One sentence covers either of them being absent, so it says "or" rather than
        // singling one out.
        if (f->radius > 0.0f && !vector_is_zero(f->axis)) return false;
        section->AddLine("  * **%s** has a [radius](emitter_forces:%u:force_radius) or [axis](emitter_forces:%u:force_axis) of 0, so it has no area or no "
                         "axis to spin around and is skipped.",
                         "Vortex", s, s);
        return true;
    case vyr_force_shockwave:
        if (f->shockwave_thickness > 0.0f && f->radius > 0.0f) return false;
        section->AddLine("  * **%s** has a [thickness](emitter_forces:%u:force_shockwave_thickness) or [radius](emitter_forces:%u:force_radius) of 0, so its "
                         "wave has no depth or nowhere to travel and it's skipped.",
                         "Shockwave", s, s);
        return true;
    case vyr_force_wind:
        if (!vector_is_zero(f->direction)) return false;
        section->AddLine("  * **%s** has a [direction](emitter_forces:%u:force_direction) of 0, 0, 0, so it has no flow to describe and is skipped.", "Wind", s);
        return true;
    // Noise lands here and stays active even with a radius of 0, because for noise that means it
    // isn't confined to a ball. add_active_force words the two cases differently.
    default: return false;
    }
}

// Writes the main sentence first, then adds bullets for the radial lean, the travel along the axis
// and the fluctuation. The function returns early once there is no fluctuation or the pattern
// stands still, so anything new that applies to every vortex has to go above those returns.
void add_vortex(vyr_stream_s* section, const vyr_force_s* f, const char* name, uint32_t s, float update_ms) {
    section->AddLine("  * **%s** [spins particles](emitter_forces:%u:force_strength) at %.2f %s per second around its [axis](emitter_forces:%u:force_axis) "
                     "[%.2f, %.2f, %.2f] through [%.2f, %.2f, %.2f](emitter_forces:%u:force_origin), [%s](emitter_forces:%u:force_space). It reaches a "
                     "[radius](emitter_forces:%u:force_radius) of %.2f out from the axis, with the [Force Profile](emitter_forces:%u:force_profile) shaping "
                     "the spin from the axis to that edge.",
                     name, s, (double)f->strength, "units", s, (double)f->axis.x, (double)f->axis.y, (double)f->axis.z, (double)f->origin.x,
                     (double)f->origin.y, (double)f->origin.z, s, force_space_phrase(f->space), s, s, (double)f->radius, s);
    // The sign becomes the wording and the size is printed without it. A ratio of -0.5 reads as
    // leaning inward at 0.50 times the spin, spiralling particles in towards the axis; 0.5 gives
    // "outward" and "away from".
    const float r = f->radial_ratio;
    if (!(r == 0.0f))
        section->AddLine("  * The flow also leans [%s](emitter_forces:%u:force_radial_ratio) at %.2f times the spin, spiralling particles %s the axis.",
                         r > 0.0f ? "outward" : "inward", s, (double)fabsf(r), r > 0.0f ? "away from" : "in towards");
    // Unlike the radial lean, this ratio is printed with its sign and no words for which way it
    // goes, so a negative value shows up as a negative number.
    if (!(f->axial_ratio == 0.0f))
        section->AddLine("  * The flow also [travels along the axis](emitter_forces:%u:force_axial_ratio) at %.2f times the spin, lifting the circle into a "
                         "helix.",
                         s, (double)f->axial_ratio);
    const float fluctuation = f->fluctuation;
    // Everything below describes the fluctuation, so a value of 0 or less ends the description
    // here.
    if (!(fluctuation > 0.0f)) return;
    // Brings the lobe count into 1 to 8 before it is printed or used in the blur estimate. A
    // stored 0 is treated as 1 and a stored 12 as 8. The finer layers are counted from the clamped
    // value, so 8 lobes are reported with layers of 9 and 10.
    const uint32_t lobes = f->lobes == 0 ? 1u : (f->lobes > 8 ? 8u : f->lobes);
    vyr_str_t<128> phrase;
    // Three wordings by strength: 0.25 reads as "up to 25% stronger or weaker", values from 0.999
    // to 1.001 count as exactly 1, where the weakest places drop to nothing, and above that the
    // weakest places reverse. The narrow band keeps a float that is a hair off 1 from getting the
    // wrong sentence.
    if (fluctuation < 0.999f) phrase.Setf("makes the spin up to %.0f%% stronger or weaker", (double)(fluctuation * 100.0f));
    else if (fluctuation <= 1.001f) phrase.Setf("makes the spin stronger in some places and drop to nothing in the weakest");
    else phrase.Setf("varies the spin so strongly that its weakest places push back against it");
    section->AddLine("  * Its [fluctuation](emitter_forces:%u:force_vortex_fluctuation) %s depending on where a particle sits around the axis, in [%u "
                     "lobes](emitter_forces:%u:force_vortex_fluctuation_lobes) layered with finer patterns of %u and %u lobes.",
                     s, phrase.c_str(), lobes, s, lobes + 1, lobes + 2);
    const float p = f->fluctuation_speed;
    // A speed of exactly 0 has its own explanation and returns, because the turning sentence and
    // the blur check below make no sense for a pattern that doesn't move.
    if (p == 0.0f) {
        section->AddLine("  * The fluctuation pattern [stands still](emitter_forces:%u:force_vortex_fluctuation_speed), so particles bunch up where it is weak "
                         "and race through where it is strong. The finer layers stand still with it, so the [seed](emitter_forces:%u:force_vortex_fluctuation_seed) "
                         "only changes the pattern's shape.",
                         s, s);
        return;
    }
    // The speed is printed without its sign and the sign picks "with" or "against", so -0.5 reads
    // as 0.50 revolutions per second against the spin. Zero has already been dealt with, so the
    // choice is between two real directions.
    section->AddLine("  * The fluctuation pattern [turns at %.2f revolutions per second](emitter_forces:%u:force_vortex_fluctuation_speed) %s the spin, and its "
                     "finer layers turn at their own [seeded](emitter_forces:%u:force_vortex_fluctuation_seed) speeds, so the bunching keeps shifting without "
                     "ever repeating.",
                     (double)fabsf(p), s, p > 0.0f ? "with" : "against", s);
    // Half the angle, in radians, that the main lobe pattern moves past a fixed point in one
    // update; 0.001 turns milliseconds into seconds. Averaging a sine wave over that movement
    // leaves sin(x) / x of its height. With 4 lobes and 16 ms updates, 5 revolutions per second
    // give x of about 1.01 and 0.84 remaining, so nothing is written; 10 give about 2.01 and 0.45,
    // so the bullet appears.
    const float x = (float)lobes * kPiRadians * fabsf(p) * update_ms * 0.001f;
    // The lower bound on x comes first so the division is never reached with x at zero, for
    // instance when the update interval is 0. The absolute value is needed because sin(x) goes
    // negative once x passes pi. Less than half the pattern's height remaining counts as blurred.
    if (x > 0.0001f && fabsf(sinf(x) / x) < 0.5f)
        section->AddLine("  * The pattern turns so fast that between updates it mostly blurs into an even spin. Slow the [fluctuation "
                         "speed](emitter_forces:%u:force_vortex_fluctuation_speed) or use fewer [lobes](emitter_forces:%u:force_vortex_fluctuation_lobes) to "
                         "see the bunching.",
                         s, s);
}

// Describes the wave in one long sentence and then checks whether it can miss particles at the
// current update rate. The arguments have to stay in the order of the text, with the slot number
// repeated once for each link; a swapped pair would still compile in a printf-style call and
// produce wrong links or numbers.
void add_shockwave(vyr_stream_s* section, const vyr_force_s* f, const char* name, uint32_t s, float update_ms) {
    section->AddLine("  * **%s** sends a wave out from [%.2f, %.2f, %.2f](emitter_forces:%u:force_origin) at [%.2f %s per "
                     "second](emitter_forces:%u:force_shockwave_speed), pushing particles outward at up to [%.2f %s per second](emitter_forces:%u:force_strength) "
                     "as its front passes. The pulse is [%.2f deep](emitter_forces:%u:force_shockwave_thickness), shaped by the [Force "
                     "Profile](emitter_forces:%u:force_profile), and the wave dies once its front reaches a [radius](emitter_forces:%u:force_radius) of %.2f. "
                     "Its clock is the effect's age, so every emitter in the effect agrees where the front is and a looping effect fires it again each time "
                     "round. At user spawn locations an Effect or Emitter space wave runs on each location's own age instead, so every location fires its "
                     "own wave when it's added.",
                     name, (double)f->origin.x, (double)f->origin.y, (double)f->origin.z, s, (double)f->shockwave_speed, "units", s, (double)f->strength,
                     "units", s, (double)f->shockwave_thickness, s, s, s, (double)f->radius);
    // The distance the front covers in one update. At 200 units per second and 16 ms updates that
    // is 3.2, so a pulse 2 deep gets the bullet, with 3.20 quoted as the thickness to go above. A
    // thickness equal to the step gets no bullet.
    const float step = f->shockwave_speed * update_ms * 0.001f;
    if (f->shockwave_thickness < step)
        section->AddLine("  * The front travels further each update than the pulse is deep, so it can step straight over particles without touching them. "
                         "Raise the [thickness](emitter_forces:%u:force_shockwave_thickness) above %.2f or slow the "
                         "[speed](emitter_forces:%u:force_shockwave_speed).",
                         s, (double)step, s);
}

// Expects a force that add_idle_force has already let through, so strength is nonzero and the
// radius, axis, thickness or direction the type depends on is usable. It doesn't repeat those
// checks.
void add_active_force(vyr_stream_s* section, const vyr_force_s* f, const char* name, uint32_t s, float loop_length, float update_ms) {
    // The delay bullet comes before the description of the force itself. The extra clause is added
    // when the emitter has a loop length above 0, since its age then starts over and the delay
    // applies again on each loop.
    if (f->delay > 0.0f)
        section->AddLine("  * **%s** is [delayed](emitter_forces:%u:force_delay) by %.0f milliseconds of the emitter's age before it switches on%s.", name, s,
                         (double)f->delay, loop_length > 0.0f ? ", and because the emitter loops it switches off and on again each time round" : "");
    switch (f->type) {
    case vyr_force_attract: {
        // A negative strength pulls and a positive one pushes. The sign goes into the words, so -3
        // reads as "pulls particles at 3.00 units per second towards" the origin. Zero can't get
        // this far, so neither wording is ever paired with a speed of 0.
        const bool pulls = f->strength < 0.0f;
        section->AddLine("  * **%s** [%s particles](emitter_forces:%u:force_strength) at %.2f %s per second %s [%.2f, %.2f, %.2f](emitter_forces:%u:force_origin), "
                         "%s. It reaches a [radius](emitter_forces:%u:force_radius) of %.2f, with the [Force Profile](emitter_forces:%u:force_profile) shaping "
                         "the pull from the origin out to that edge.",
                         "Attract", pulls ? "pulls" : "pushes", s, (double)fabsf(f->strength), "units", pulls ? "towards" : "away from", (double)f->origin.x,
                         (double)f->origin.y, (double)f->origin.z, s, force_space_phrase(f->space), s, (double)f->radius, s);
        break;
    }
    case vyr_force_vortex: add_vortex(section, f, name, s, update_ms); break;
    case vyr_force_shockwave: add_shockwave(section, f, name, s, update_ms); break;
    case vyr_force_noise:
        // A radius above zero confines the noise to a ball around the origin, and this is the one
        // case where the origin and the force profile are mentioned. Otherwise the noise has no
        // edge and the short sentence is enough.
        if (f->radius > 0.0f)
            section->AddLine("  * **%s** [stirs the medium](emitter_forces:%u:force_strength) at %.2f %s per second, confined to a [ball of "
                             "radius](emitter_forces:%u:force_radius) %.2f around [%.2f, %.2f, %.2f](emitter_forces:%u:force_origin), with the [Force "
                             "Profile](emitter_forces:%u:force_profile) fading it out towards that edge. Particles outside it are left smooth.",
                             name, s, (double)f->strength, "units", s, (double)f->radius, (double)f->origin.x, (double)f->origin.y, (double)f->origin.z, s, s);
        else
            section->AddLine("  * **%s** [stirs the medium](emitter_forces:%u:force_strength) at %.2f %s per second.", name, s, (double)f->strength, "units");
        break;
    // Wind is described here, along with any type that has no case of its own. A new force type
    // therefore needs its own case, or it will be reported as blowing along a direction.
    default: {
        // The direction link is built once and shared by the three sentences below. It has to stay
        // alive until AddLine has used the pointer from c_str(), and the braces around the case
        // are needed because a variable with a constructor is declared inside the switch.
        vyr_str_t<128> direction;
        direction.Setf("[%.2f, %.2f, %.2f](emitter_forces:%u:force_direction)", (double)f->direction.x, (double)f->direction.y, (double)f->direction.z, s);
        // The space changes what the user should expect when rotating things, so each one has its
        // own sentence rather than using force_space_phrase. The fallback here is world space,
        // while that helper falls back to the emitter, so a new space value has to be handled in
        // both.
        if (f->space == vyr_force_space_effect)
            section->AddLine("  * **%s** [blows](emitter_forces:%u:force_strength) at %.2f %s per second along %s [relative to the "
                             "effect](emitter_forces:%u:force_space), so rotating the effect carries the flow round with it.",
                             name, s, (double)f->strength, "units", direction.c_str(), s);
        else if (f->space == vyr_force_space_emitter)
            section->AddLine("  * **%s** [blows](emitter_forces:%u:force_strength) at %.2f %s per second along %s [relative to the "
                             "emitter](emitter_forces:%u:force_space), so rotating the emitter carries the flow round with it.",
                             name, s, (double)f->strength, "units", direction.c_str(), s);
        else
            section->AddLine("  * **%s** [blows](emitter_forces:%u:force_strength) at %.2f %s per second along %s in [world space](emitter_forces:%u:force_space), "
                             "so it keeps pointing the same way however you rotate the effect or the emitter.",
                             name, s, (double)f->strength, "units", direction.c_str(), s);
        break;
    }
    }
}

} // namespace

// Goes through the emitter's graphs group by group and writes a paragraph for each one in use.
// Many strings end in a line break of their own, which separates the paragraphs; a sentence added
// without one runs into the next group.
void AddEmitterAttributeInsights(vyr_stream_s* section, vyr_effect_descriptor_s* e) {
    const uint32_t type = EmissionTypeOf(e);
    const vyr_graph_s* const area[3] = {InsightGraph(e, vyr_emitter_graph_emitter_width), InsightGraph(e, vyr_emitter_graph_emitter_height),
                                        InsightGraph(e, vyr_emitter_graph_emitter_depth)};
    // A change in any one of the three size graphs is enough. The emission type then picks the
    // wording: a line is described by its length, the listed shapes by width, height and depth,
    // and a type in neither group gets no sentence even though a graph changes.
    if (IsNotPointCondition(nullptr, nullptr, e, nullptr) && any_changes(area)) {
        if (type == vyr_emission_line)
            section->AddLine("The size of the line that that emitter spawns particles on changes over the lifetime of the effect. See the [line "
                             "length](property_emitter_line_length) graph.\n");
        else if (type == vyr_emission_area || type == vyr_emission_ellipse || type == vyr_emission_cylinder || type == vyr_emission_icosphere ||
                 type == vyr_emission_disc)
            section->AddLine("The size of the emitter changes over the lifetime of the effect. See the [emitter width](property_emitter_width), [emitter "
                             "height](property_emitter_height) and [emitter depth](property_emitter_depth) graphs.\n");
    }
    // The arc graph is in radians, so a full turn is the value that restricts nothing. The offset
    // is checked inside this block because turning the start of a complete circle makes no
    // difference to where particles can spawn.
    if (IsCircularCondition(nullptr, nullptr, e, nullptr) && !GraphIsDefault(InsightGraph(e, vyr_emitter_graph_arc_size), kFullTurnRadians)) {
        section->AddLine("Rather then spawn particles across the whole circular area of the emitter the [arc size](property_arc_size) graph is used to "
                         "restrict the spawning of particles to a specific arc of the area.");
        if (!GraphIsDefault(InsightGraph(e, vyr_emitter_graph_arc_offset), 0.0f))
            section->AddLine("The [arc offset](property_arc_offset) graph turns where that arc starts.");
        section->AddLine("");
    }
    if (GraphHasValues(InsightGraph(e, vyr_emitter_graph_splatter)))
        section->AddLine("[Splatter](property_splatter) is used to add an extra random offset to their initial spawn position.\n");
    // Range, pitch, yaw and stepped directions are all reported inside this check, so an emitter
    // whose velocity graph has no values gets none of these sentences.
    if (GraphHasValues(InsightGraph(e, vyr_emitter_graph_overtime_velocity))) {
        if (!GraphIsDefault(InsightGraph(e, vyr_emitter_graph_emission_range), 0.0f))
            section->AddLine("The [emission range](property_emission_range) graph is used to spread the initial direction that the particles travel in over "
                             "a cone.\n");
        // The two graphs are tested differently: pitch counts when it has values, yaw when it
        // differs from 0. Either one brings in the sentence that names both. The rotation and
        // translation checks further down mix the same two tests.
        if (GraphHasValues(InsightGraph(e, vyr_emitter_graph_emission_pitch)) || !GraphIsDefault(InsightGraph(e, vyr_emitter_graph_emission_yaw), 0.0f))
            section->AddLine("The [emission pitch](property_emission_pitch) and [yaw](property_emission_yaw) graphs are used to orient the emission "
                             "direction.\n");
        const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(e);
        // The null check has to come first because the last test reads through the pointer. A
        // distribution of 0 means the directions aren't stepped, so there is no layout to
        // describe. The flags supply the layout phrase, and AddAngleStepsInsight then handles the
        // step settings themselves.
        if (particles && EmissionCanStepCondition(nullptr, nullptr, e, nullptr) && particles->emission_steps.distribution != 0) {
            section->AddLine("The emission directions are [laid out](emission_steps) as %s.", emission_layout_phrase(particles->emission_steps.flags));
            AddAngleStepsInsight(section, &particles->emission_steps, "emission direction", "emission_distribution", "emission_steps");
            section->AddLine("");
        }
    }
    if (GraphHasValues(InsightTransformGraph(e, vyr_transform_graph_pitch)) || GraphHasValues(InsightTransformGraph(e, vyr_transform_graph_roll)) ||
        !GraphIsDefault(InsightTransformGraph(e, vyr_transform_graph_yaw), 0.0f)) {
        // Appendf is used so that the relative position sentence can continue the same paragraph.
        // The AddLine after it closes the paragraph in both cases, so it must stay last and
        // outside the inner condition.
        section->Appendf("The emitter uses the rotation graphs [pitch](emitter_transform_pitch), [yaw](emitter_transform_yaw) and "
                         "[roll](emitter_transform_roll) to rotate the emitter. This means that when particles are spawned their spawn points will be "
                         "rotated in line with the emitter rotation. ");
        if (e->common.state_flags & VYR_STATE_RELATIVE_POSITION)
            section->Appendf("In addition, because the emitter has the [relative position](relative_position) property checked, particles will move and "
                             "rotate with the angle of the emitter.");
        section->AddLine("\n");
    }
    if (GraphHasValues(InsightTransformGraph(e, vyr_transform_graph_translate_x)) || GraphHasValues(InsightTransformGraph(e, vyr_transform_graph_translate_y)) ||
        !GraphIsDefault(InsightTransformGraph(e, vyr_transform_graph_translate_z), 0.0f))
        section->AddLine("The translate graphs [x](emitter_transform_translate_x), [y](emitter_transform_translate_y) and [z](emitter_transform_translate_z) "
                         "are used to move the emitter over time.\n");
}

// The first bullet settles what sets the particles moving, and the function stops there if nothing
// does. Drag, impulse, drag variation and the velocity adjuster follow, and their wording leans on
// that first bullet, as when drag refers to "the acceleration above".
void AddParticleMovementInsights(vyr_stream_s* section, vyr_effect_descriptor_s* e) {
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(e);
    if (!particles) return;
    // Trajectory emitters place particles along the path afresh each frame, so the flag turns off
    // the impulse, drag variation and adjuster bullets and swaps the drag bullet for one
    // explaining that the value is unused.
    const bool trajectory = e->common.control_profile & vyr_profile_path_trajectory;
    // Variation alone is enough to launch particles: an impulse of 0 with a variation of 5 still
    // gives speeds from 0 to 5.
    const bool impulse = !trajectory && (particles->spawn_impulse > 0.0f || particles->spawn_impulse_variation > 0.0f);
    const vyr_graph_s* velocity = InsightGraph(e, vyr_emitter_graph_overtime_velocity);
    // The cases run from most to least specific: a changing graph is described by its shape, a
    // steady nonzero one by its value, and a graph that is empty or steady at 0 falls through to
    // the impulse. With no impulse either, the function returns, so drag and the adjuster are
    // never described for particles that have nothing driving them.
    if (GraphChangesOvertime(velocity))
        section->AddLine("  * The particles are pushed along their emission direction with an [acceleration](overtime_velocity) that %s over their lifetime.",
                         DescribeGraphShape(velocity, " units per second", 1.0f).c_str());
    else if (vyr_GraphNodeCount(velocity) && !(GraphFirstValue(velocity) == 0.0f))
        section->AddLine("  * The particles are pushed along their emission direction with an [acceleration](overtime_velocity) of %.2f %s per second, held "
                         "steady for their whole life.",
                         (double)GraphFirstValue(velocity), "units");
    else if (impulse)
        section->AddLine("  * There's no [acceleration](overtime_velocity), so the particles only move with the speed they're launched at.");
    else
        return;
    const float drag = particles->drag_half_life;
    // Drag slows particles in proportion to their speed, so top speed is acceleration divided by
    // drag, and the time to halve is ln 2, about 0.693, divided by drag. An acceleration of 100
    // with a drag of 4 gives 25.00 units per second and 0.173 seconds. The graph's first value
    // stands for the acceleration, and testing drag above 0 first keeps both divisions valid.
    if (drag > 0.0f && !trajectory)
        section->AddLine("  * The particles have [drag](drag_half_life) of %.3f, which is the friction pushing back against the acceleration above. The two "
                         "balance out at a top speed of %.2f %s per second, and once nothing is pushing any more the particles halve their speed every %.3f "
                         "seconds until they stop. Set drag to 0 and they never stop gaining speed.",
                         (double)drag, (double)(GraphFirstValue(velocity) / drag), "units", (double)(0.693f / drag));
    else if (drag > 0.0f)
        section->AddLine("  * This emitter has a [drag](drag_half_life) value of %.3f saved on it but drag does nothing here, which is why the property is "
                         "hidden. Using the path or line as a trajectory places the particles along it fresh every frame rather than carrying their speed over "
                         "from the last one, so there's no speed for drag to slow down. The value is kept in case you switch back to a movement type that "
                         "uses it.",
                         (double)drag);
    if (impulse) {
        // Variation spreads to both sides of the impulse, with the low end held at 0 so no
        // particle is described as launched backwards. An impulse of 10 with variation 4 reads as
        // 6.00 to 14.00; 3 with variation 5 reads as 0.00 to 8.00.
        const float low = fmaxf(0.0f, particles->spawn_impulse - particles->spawn_impulse_variation);
        section->AddLine("  * Each particle is launched with a [spawn impulse](spawn_impulse) of %.2f to %.2f %s per second along its emission direction, so "
                         "it starts at speed instead of building up to it.",
                         (double)low, (double)(particles->spawn_impulse + particles->spawn_impulse_variation), "units");
    }
    // Drag variation is added on top rather than spread to both sides, so a drag of 1 with a
    // variation of 0.5 gives 1.000 to 1.500. It is checked apart from drag itself, so it's still
    // reported when the base drag is 0.
    if (particles->drag_variation > 0.0f && !trajectory)
        section->AddLine("  * [Drag varies](drag_variation) per particle between %.3f and %.3f, so some particles are heavier through the air than others.",
                         (double)drag, (double)(drag + particles->drag_variation));
    const vyr_graph_s* adjuster = InsightGraph(e, vyr_emitter_graph_overtime_velocity_adjuster);
    // The adjuster is a multiplier, so 1 is its neutral value rather than 0. A steady graph at any
    // other value is reported as a fixed amount without quoting the number.
    if (!trajectory && !GraphIsDefault(adjuster, 1.0f))
        section->AddLine("  * The [velocity adjuster](overtime_velocity_adjuster) multiplies the speed of every particle by %s. Unlike the other overtime "
                         "graphs it's timed by the age of the emitter, not each particle, so it speeds up or slows down every particle in the emitter "
                         "together.",
                         GraphChangesOvertime(adjuster) ? "a value that changes over time" : "a fixed amount");
}

// Writes the bullets into the section and returns the heading that belongs above them, or null
// when there is nothing to report. Each null return comes before the first AddLine, so null also
// means the section was left untouched; a new early exit has to keep to that.
const char* AddParticleNoiseInsights(vyr_stream_s* section, vyr_effect_descriptor_s* e) {
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(e);
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(e);
    if (!particles || !shared) return nullptr;
    // Looks for the first enabled noise force; later ones are ignored. Both limits are tested
    // before the slot is read, so a stored count above VYR_MAX_FORCES can't take the index past
    // the array. Ending on either limit means no such force was found.
    uint32_t s = 0;
    while (s < particles->force_count && s < VYR_MAX_FORCES && !(particles->forces[s].type == vyr_force_noise && particles->forces[s].enabled)) ++s;
    if (s >= particles->force_count || s >= VYR_MAX_FORCES) return nullptr;
    // The force supplies just the algorithm and the slot number for the links. Resolution,
    // randomness, turbulence, offsets and speed bias are read from the emitter's graphs and
    // properties, so they aren't specific to this slot.
    const uint32_t algorithm = particles->forces[s].noise_algorithm;
    const vyr_graph_s* resolution = InsightGraph(e, vyr_emitter_graph_variation_noise_resolution);
    if (algorithm == 1) {
        const vyr_graph_s* overtime = InsightGraph(e, vyr_emitter_graph_overtime_motion_randomness);
        // The overtime graph scales the randomness, so a steady 0 cancels it whatever the other
        // settings are, and the section is dropped.
        if (GraphIsDefault(overtime, 0.0f)) return nullptr;
        section->AddLine("This emitter uses [white noise](emitter_forces:%u:force_noise_algorithm) to generate random particle movement.", s);
        const vyr_graph_s* variation = InsightGraph(e, vyr_emitter_graph_variation_motion_randomness);
        // The pattern used for most graphs below: one that changes is described by its shape, a
        // steady one is quoted by value, and a steady one at the default is left out. Here the
        // default is 1, so a steady 1 gets no bullet and a steady 2.5 reads as 2.50 units per
        // second.
        if (GraphChangesOvertime(variation))
            section->AddLine("  * The particles have a [motion randomness variation](emitter_forces:%u:force_motion_randomness_variation) that %s over the "
                             "lifetime of the emitter.",
                             s, DescribeGraphShape(variation, " units per second", 1.0f).c_str());
        else if (!GraphIsDefault(variation, 1.0f))
            section->AddLine("  * The particles are pushed in a slowly turning random direction with a [motion randomness "
                             "variation](emitter_forces:%u:force_motion_randomness_variation) of %.2f %s per second.",
                             s, (double)GraphFirstValue(variation), "units");
        if (GraphChangesOvertime(overtime))
            section->AddLine("  * The [motion randomness overtime](emitter_forces:%u:force_motion_randomness_overtime) is scaled over the lifetime of the "
                             "particles by a value that %s.",
                             s, DescribeGraphShape(overtime, "", 1.0f).c_str());
        else if (!GraphIsDefault(overtime, 1.0f))
            section->AddLine("  * The [motion randomness overtime](emitter_forces:%u:force_motion_randomness_overtime) is scaled by %.2f for the whole lifetime "
                             "of the particles.",
                             s, (double)GraphFirstValue(overtime));
        // This is the same resolution graph the noise fields use, but the wording differs because
        // for white noise it governs how often particles pick a new direction, not how smooth a
        // field is.
        if (!GraphIsDefault(resolution, kDefaultNoiseResolution))
            section->AddLine("  * The [motion randomness resolution](emitter_forces:%u:force_motion_randomness_resolution) is %.2f. Higher values make the "
                             "particles turn to a new random direction more often.",
                             s, (double)GraphFirstValue(resolution));
        add_speed_bias(section, particles->noise_speed_bias, s);
        return "\n### Particle Motion Randomness";
    }
    // Algorithms outside 2 to 4 have no field noise to describe. This check is also what lets the
    // final else below assume algorithm 2, simplex, so widening the range means adding a branch
    // there.
    if (algorithm < 2 || algorithm > 4 || !EmitterHasNoise(e)) return nullptr;
    if (algorithm == 3)
        section->AddLine("This emitter uses [curl noise](emitter_forces:%u:force_noise_algorithm) to generate fluid particle movement. Curl noise is more "
                         "computationally expensive but can be better aesthetically over other algorithms.",
                         s);
    else if (algorithm == 4)
        section->AddLine("This emitter uses [value noise](emitter_forces:%u:force_noise_algorithm), the cheapest of the noise fields. It looks similar to "
                         "simplex noise but is a little blockier, because the field is built by blending between the corners of a grid rather than from "
                         "gradients. Worth reaching for when you have a lot of particles and simplex is costing more than the difference is worth.",
                         s);
    else
        section->AddLine("This emitter uses [simplex noise](emitter_forces:%u:force_noise_algorithm) to generate random particle movement that is reasonably "
                         "organic.",
                         s);
    // One nonzero component is enough for the offset to travel, and all three are then printed, so
    // an offset moving along one axis shows zeros for the other two.
    if (!(shared->base_noise_step_x == 0.0f) || !(shared->base_noise_step_y == 0.0f) || !(shared->base_noise_step_z == 0.0f))
        section->AddLine("  * The noise offset [travels through the field](emitter_forces:%u:force_noise_offset_step) at %.3f, %.3f, %.3f per second, so "
                         "particles spawned later in the emitter's life sample a different part of the noise and the pattern doesn't repeat.",
                         s, (double)shared->base_noise_step_x, (double)shared->base_noise_step_y, (double)shared->base_noise_step_z);
    if (shared->noise_offset_variation > 0.0f)
        section->AddLine("  * The particles [vary their noise offset](emitter_forces:%u:force_noise_offset_variation) by %.2f which helps make the movement of "
                         "particles less uniform.",
                         s, (double)shared->noise_offset_variation);
    // The base resolution, which runs over the emitter's life. A steady 300 is the default and
    // gets no bullet, while a steady 150 reads as 150.00.
    if (GraphChangesOvertime(resolution))
        section->AddLine("  * The particles have a [noise resolution](emitter_forces:%u:force_noise_resolution) that %s over the lifetime of the emitter. "
                         "Lower resolution results in more erratic movement, higher is more uniform.",
                         s, DescribeGraphShape(resolution, "", 1.0f).c_str());
    else if (!GraphIsDefault(resolution, kDefaultNoiseResolution))
        section->AddLine("  * The particles [have a noise resolution](emitter_forces:%u:force_noise_resolution) of %.2f. Lower resolution results in more "
                         "erratic movement, higher is more uniform.",
                         s, (double)GraphFirstValue(resolution));
    const vyr_graph_s* turbulence = InsightGraph(e, vyr_emitter_graph_overtime_velocity_turbulance);
    if (GraphChangesOvertime(turbulence))
        section->AddLine("  * The [velocity turbulance](emitter_forces:%u:force_velocity_turbulance) %s over the lifetime of the particles.", s,
                         DescribeGraphShape(turbulence, "", 1.0f).c_str());
    else if (!GraphIsDefault(turbulence, kDefaultVelocityTurbulence))
        section->AddLine("  * The [velocity turbulance](emitter_forces:%u:force_velocity_turbulance) is %.2f for the whole lifetime of the particles.", s,
                         (double)GraphFirstValue(turbulence));
    // A multiplier on the base resolution, timed by each particle's life instead of the emitter's.
    // That is why its neutral value is 1 and it has a bullet separate from the one above.
    const vyr_graph_s* overtime_resolution = InsightGraph(e, vyr_emitter_graph_overtime_noise_resolution);
    if (GraphChangesOvertime(overtime_resolution))
        section->AddLine("  * The [noise resolution](emitter_forces:%u:force_noise_resolution_overtime) is scaled over the lifetime of the particles by a value "
                         "that %s.",
                         s, DescribeGraphShape(overtime_resolution, "", 1.0f).c_str());
    else if (!GraphIsDefault(overtime_resolution, 1.0f))
        section->AddLine("  * The [noise resolution](emitter_forces:%u:force_noise_resolution_overtime) is scaled by %.2f for the whole lifetime of the "
                         "particles.",
                         s, (double)GraphFirstValue(overtime_resolution));
    add_speed_bias(section, particles->noise_speed_bias, s);
    return "\n### Particle Noise";
}

// Describes the slots in order, then adds notes on how the active ones combine. The inputs pointer
// is read without a null check once there is at least one force, so the caller must supply it.
void AddForceInsights(vyr_stream_s* section, vyr_effect_descriptor_s* e, const InsightInputs* inputs) {
    const vyr_particle_emitter_properties_s* particles = vyr_GetParticleEmitterProperties(e);
    if (!particles || particles->force_count == 0) return;
    // Limits the loop to the slots the array can hold, whatever count is stored. The opening
    // sentence prints this same number, which includes muted and otherwise idle forces.
    const uint32_t count = particles->force_count < VYR_MAX_FORCES ? particles->force_count : VYR_MAX_FORCES;
    section->AddLine("The emitter has %i [force(s)](emitter_forces) on it. A force describes the medium the particles are suspended in rather than a push on "
                     "the particle itself, so its strength is a speed in %s per second: it's how fast a particle would travel if it were weightless. Drag "
                     "decides how quickly a particle takes up the flow, not whether it does.",
                     (int)count, "units");
    int active = 0;
    for (uint32_t s = 0; s < count; ++s) {
        const vyr_force_s* f = &particles->forces[s];
        const char* name = ForceTypeToString(f->type);
        // Has to run before the active description, which relies on these checks having passed.
        // Skipping here also keeps idle slots out of the active count used by the closing bullets.
        if (add_idle_force(section, f, name, s)) continue;
        ++active;
        add_active_force(section, f, name, s, e->common.loop_length, inputs->update_interval_ms);
    }
    // Adding into a single flow means something only with two or more working forces. With three
    // slots, one of them muted, this reports 2 although the opening sentence says 3.
    if (active > 1)
        section->AddLine("  * The %i active forces are added together into a single flow before the particles ever see them, so stacking more of them costs no "
                         "more than having one.",
                         active);
    // The graph may be null, in which case the bullet is skipped. It is a multiplier, so a steady
    // 1 changes nothing, and with no active force there would be no strengths for "these
    // strengths" to refer to.
    const vyr_graph_s* global_noise = inputs->open_effect_global_noise;
    if (active > 0 && global_noise && !GraphIsDefault(global_noise, 1.0f))
        section->AddLine("  * The effect's [global noise](global_noise) graph has been changed, and it scales every force in the effect along with the noise, so "
                         "these strengths are %s.",
                         GraphChangesOvertime(global_noise) ? "scaled by an amount that changes over time" : "scaled by it as well");
}

} // namespace vyr_editor
