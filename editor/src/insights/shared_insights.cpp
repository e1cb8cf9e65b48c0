// What the particle emitter's and the ribbon emitter's reports say alike: the lifetime bullets, a
// single spawn's burst and how it ends, how the path is generated and rotated, and the image
// paragraph. Each takes the key prefix of its report ("" or "r_") and the noun it speaks of.
#include "insights/insights.h"

#include <string.h>

namespace vyr_editor {

// Writes one paragraph: an opening sentence, an optional variation sentence and exactly one of
// four endings. A decay tail wins over a loop limit, and a limit of 0 is worded for ribbons or for
// particles. Nothing is written when the descriptor has no shared properties. With 10 to spawn,
// the noun "particle" and the prefix "r_", it reads "spawn 10 particle(s)" and links to
// r_base_amount.
void AddSingleSpawnInsight(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const char* noun, const char* key_prefix) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    if (!shared) return;
    const char* k = key_prefix;
    // The noun also selects the wording. The match is exact, so anything but "ribbon", even
    // "ribbons", gets the particle text.
    const bool ribbon = strcmp(noun, "ribbon") == 0;
    // The text ends in a space because the next sentence is appended straight after it. The noun
    // and the prefix each appear twice, so the arguments must stay in the order of the format.
    stream->Appendf("%s spawn %ss every frame continuously according to the [spawn rate](%sbase_amount), this emitter will spawn %i %s(s) immediately "
                    "in the first frame only. The [amount to spawn](%sspawn_amount) is set here. ",
                    ribbon ? "Rather than" : "Rather then", noun, k, (int)shared->spawn_amount, noun, k);
    if (shared->spawn_amount_variation != 0)
        stream->AddLine("This spawn amount will also vary each instance of the effect by %i set using [spawn amount variation](%sspawn_amount_variation).",
                        (int)shared->spawn_amount_variation, k);
    // Tested before the loop limit because a tail makes the emitted items loop just once. With a
    // decay amount of 50 and a limit of 3, only the tail is described and the 3 is not mentioned.
    if (shared->single_decay_amount != 0)
        stream->AddLine("After the burst a further %u %s(s) spawn over %.0f milliseconds, tapering off to nothing, as set with [decay amount](%ssingle_decay_amount), "
                        "[decay time](%ssingle_decay_time) and [decay shape](%ssingle_decay_shape). While there's a decay tail the %ss loop over their graphs "
                        "once and then expire.",
                        shared->single_decay_amount, noun, (double)shared->single_decay_time, k, k, k, noun);
    else if (shared->single_shot_limit != 0)
        stream->AddLine("The %ss will loop over their graphs %i time(s) as set using [single loop amount](%ssingle_shot_limit), after which they will expire.",
                        noun, (int)shared->single_shot_limit, k);
    else if (ribbon)
        stream->AddLine("Because the [single loop amount](%ssingle_shot_limit) is set to 0, the ribbons will not expire and will loop over their graphs forever "
                        "until you restart or remove the effect.",
                        k);
    else
        stream->AddLine("Because the [single loop amount](%ssingle_shot_limit) is set to 0, the particle will not expire and will loop over its graphs forever "
                        "until you restart or remove the effect. If you are using this effect to create a looped animation sprite sheet or bake the sprite "
                        "data with the sprite data tab, you can also check [wrap sprite in animation](wrap_single_sprite) which is useful for glow emitters "
                        "that need to wrap around to the start of the animation.",
                        k);
}

// Writes up to two independent bullets, one for each graph. A constant life of 2000 gives "will
// expire after 2000 milliseconds", while a constant 1000 or a graph without nodes gives no life
// bullet. The text in spawned opens a sentence, so it must read as its start; noun is used in
// mid-sentence.
void AddLifetimeInsights(vyr_stream_s* stream, const vyr_graph_s* life, const vyr_graph_s* variation, const char* spawned, const char* noun,
                         const char* key_prefix) {
    const char* k = key_prefix;
    // The test for change comes first because the constant branch quotes the first value alone,
    // which would misstate a graph that moves.
    if (GraphChangesOvertime(life))
        stream->AddLine("  * The [base lifetime](%sbase_lifetime) of the %s spawned by this emitter changes over the lifetime of the effect.", k, noun);
    else if (vyr_GraphNodeCount(life) && !(GraphFirstValue(life) == 1000.0f))
        stream->AddLine("  * %s by this emitter will expire after %.0f milliseconds as set on the [base life](%sbase_lifetime) graph.", spawned,
                        (double)GraphFirstValue(life), k);
    // A constant variation of 0 writes nothing, and 250 gives "varies by up to 250 milliseconds".
    // The comparison is exact while the text rounds, so 0.4 still writes a bullet, one that says
    // 0.
    if (GraphChangesOvertime(variation))
        stream->AddLine("  * The lifetime of the %s also varies by an amount that changes over the lifetime of the emitter, set on the [variation "
                        "life](%svariation_life) graph.",
                        noun, k);
    else if (!(GraphFirstValue(variation) == 0.0f))
        stream->AddLine("  * The lifetime of the %s varies by up to %.0f milliseconds as set on the [variation life](%svariation_life) graph.", noun,
                        (double)GraphFirstValue(variation), k);
}

// The heading and the node count are written for every path; the direction and offset bullets
// appear only when they apply. The prefix is used for the offset link alone, as the path tools
// link is the same in both reports.
void AddPathGenerationInsights(vyr_stream_s* stream, const vyr_emitter_path_s* path, const char* key_prefix, const char* reversed_text) {
    stream->AddLine("### Path Generation");
    stream->AddLine("  * There are %i nodes used to create the path. You can use the [path tools](path_tools) in the preview tab to draw the path with "
                    "various options available to get the path that you want.",
                    (int)path->path_node_count);
    // The caller's sentence goes through %s, so a percent sign in it is printed as it stands.
    if (path->flags & VYR_PATH_REVERSE_DIRECTION) stream->AddLine("  * %s", reversed_text);
    // One axis away from zero is enough, and then all three are printed: an offset of 0, 1.5, 0
    // reads "0.00, 1.50, 0.00".
    if (!(path->offset.x == 0.0f) || !(path->offset.y == 0.0f) || !(path->offset.z == 0.0f))
        stream->AddLine("  * The [offset](%spath_offset) of the path is set to %.2f, %.2f, %.2f. You can right click on any node on the path (with [path "
                        "tools](path_tools) active) and set the offset to that node. The offset sets the origin of the path.",
                        key_prefix, (double)path->offset.x, (double)path->offset.y, (double)path->offset.z);
}

// Writes the range, leaves the distribution and its steps to AddAngleStepsInsight, then adds the
// yaw-only bullet if it applies.
void AddPathRotationInsights(vyr_stream_s* stream, const vyr_emitter_path_s* path, const char* key_prefix) {
    const char* k = key_prefix;
    stream->AddLine("\n### Path Rotation");
    // The range is stored in radians and shown in degrees, so about 1.5708 reads 90.0.
    stream->AddLine("  * The path is rotated within a range of %.1f degrees set by the [path rotation range](%spath_rotation_range) value. Paths are rotated "
                    "within a cone around the [pitch and yaw](%spath_rotation_pitch_yaw) values.",
                    (double)vyr_RadiansToDegrees(path->path_rotation_range), k, k);
    // The two keys are built in local buffers and passed as plain pointers, which are valid only
    // until this function returns. The longest, "r_path_rotation_distribution", has 28 characters
    // and fits; a much longer prefix would need larger buffers.
    vyr_str_t<64> distribution_key, steps_key;
    distribution_key.Setf("%spath_rotation_distribution", k);
    steps_key.Setf("%spath_rotation_steps", k);
    AddAngleStepsInsight(stream, &path->rotation_steps, "path rotation", distribution_key.c_str(), steps_key.c_str());
    // The flag is reported only for distribution 0. With another distribution the bullet is left
    // out even when the flag is set.
    if (path->rotation_steps.distribution == 0 && (path->flags & VYR_PATH_ROTATION_RANGE_YAW_ONLY))
        stream->AddLine("  * [Rotation Range on Y Axis Only](%spath_rotation_range_type) is checked so the path will only be rotated around the y-axis only.", k);
}

// Builds one paragraph piece by piece and ends it with a single line break. The intro is itself
// the format string and gets one string argument, the image name, so it may hold at most one %s
// and must double a literal percent sign. Without an image the name is empty and the animation
// text is skipped.
void AddImageInsight(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor, const char* intro, const char* noun, const char* key_prefix) {
    const char* k = key_prefix;
    const vyr_image_data_s* image = descriptor->common.image;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    const uint32_t state = descriptor->common.state_flags;
    stream->Appendf(intro, image ? image->name.c_str() : "");
    // An image with a single frame has nothing to animate, so the paragraph is then just the
    // intro.
    if (image && image->frame_count > 1.0f) {
        stream->Appendf("This image has %.0f frames of animation", (double)image->frame_count);
        // Reverse and play once are mentioned only inside this branch, since they mean nothing for
        // a static frame.
        if (state & VYR_STATE_IMAGE_ANIMATE) {
            // The shared properties may be null here, unlike in the single spawn text, which
            // returns early; the rate then reads 0.
            stream->Appendf(" and is set to [animate](%sanimation_options) over all the frames at %.0f frames per second.", k,
                            (double)(shared ? shared->image_frame_rate : 0.0f));
            if (state & VYR_STATE_IMAGE_REVERSE_ANIMATION) stream->Appendf(" This animation will run in [reverse](%sanimation_options).", k);
            if (state & VYR_STATE_IMAGE_PLAY_ONCE) stream->Appendf(" Once the animation reaches the end of the frames then it will stop animating.");
        } else {
            stream->Appendf(" but does not [animate](%sanimation_options), it will just be a static frame set by the [start frame](%sanimation_options).", k, k);
        }
        // Outside the animate test, so the note follows both the animated and the static wording.
        if (state & VYR_STATE_IMAGE_RANDOM_START_FRAME)
            stream->Appendf(" Note that [random start frame](%sanimation_options) is set so a random image from the animation frames will be picked for each "
                            "%s that is spawned.",
                            k, noun);
    }
    // Reached on every path, so text added next starts on a new line even when there is no image.
    stream->Appendf("\n");
}

} // namespace vyr_editor
