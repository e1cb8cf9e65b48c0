// The line readers of the library text: property values typed by the dictionary, graph node and
// setting lines, force lines, force graph lines, bookmark lines, path points and shape lines, with
// the values a file must not be able to put into a library.

#include <locale.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <random>

#include "support/comma_locale.h"
#include "support/vyr/library_text_support.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTextTest;

// An effect with one emitter and one ribbon emitter whose graphs are reset without nodes, as the
// loader opens them.
class ReaderTest : public LibraryTextTest {
protected:
    // The base fixture comes first because AddRoot and AddChild are its helpers. The three
    // descriptors cover the kinds the readers tell apart: a graph name such as base_life exists
    // for emitter and ribbon alike and must land in the graph of the descriptor it was read for.
    void SetUp() override {
        LibraryTextTest::SetUp();
        effect = AddRoot(vyr_type_effect, "Effect");
        emitter = AddChild(effect, vyr_type_emitter, "Emitter");
        ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Ribbon");
        // With false the graphs start without nodes, so a test can compare node counts with the
        // number of lines it read: one good line gives 1, a refused one gives 0.
        vyr__reset_effect_graphs(effect, false);
        vyr__reset_emitter_graphs(emitter, false);
        vyr__reset_ribbon_graphs(ribbon, false);
        // The transform graphs have a reset of their own, needed by all three kinds. Without it
        // the pitch test could not expect exactly one node after one line.
        for (vyr_effect_descriptor_s* d : {effect, emitter, ribbon}) vyr__reset_transform_graphs(d, false);
    }

    // Looks the properties up on each call instead of keeping a pointer, so a test sees the
    // current record. It needs the emitter made in SetUp.
    vyr_particle_emitter_properties_s* Particle() { return vyr__get_particle_emitter_properties(emitter); }
    // Does not compare the index with force_count. A test reads a slot after a line has filled it,
    // or checks the count as well.
    vyr_force_s* Force(uint32_t i) { return &Particle()->forces[i]; }

    // GoogleTest builds a new fixture object for each test, so these start null and are filled by
    // SetUp before a test body runs.
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

// ------------------------------------------------------------------------------------------------
// Splitting and property values
// ------------------------------------------------------------------------------------------------

TEST_F(ReaderTest, SplitterKeepsAtMostTheAskedPiecesAndCountsAll) {
    // The first comma ends "a", the second becomes the first character of the next piece, and the
    // last comma ends ",b" without opening an empty third piece. That gives two pieces from five
    // characters.
    EXPECT_EQ(vyr__split_line_pieces("a,,b,", 5, &pieces, ',', 64), 2u); // a doubled comma starts the next piece
    EXPECT_STREQ(pieces.data[1].text, ",b");
    std::string many;
    // Two thousand characters hold 1000 pieces, as the trailing comma adds none. The return value
    // is the full 1000 while the stored list stops at the limit, so a caller can tell that a line
    // had more pieces than were kept.
    for (int i = 0; i < 1000; i++) many += "x,";
    EXPECT_EQ(vyr__split_line_pieces(many.c_str(), many.size(), &pieces, ',', VYR_MAX_LINE_PIECES), 1000u);
    EXPECT_EQ(pieces.size, (uint32_t)VYR_MAX_LINE_PIECES);
    // One piece of 1000 characters is cut to 255 but still counts as one piece; the rest of it
    // does not spill into a second.
    std::string long_piece(1000, 'y');
    EXPECT_EQ(vyr__split_line_pieces(long_piece.c_str(), long_piece.size(), &pieces, ',', 4), 1u);
    EXPECT_EQ(pieces.data[0].characters(), 255u);

    // The same pieces as the general splitter, NULs and long pieces included.
    vyr_line_pieces_t reference = {};
    // The fixed seed gives the same texts on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    // The comma is listed twice to make doubled commas frequent. The NUL stands last so that
    // picking from the first five characters leaves it out.
    const char alphabet[] = {'a', 'b', ',', ',', '=', 0};
    for (int round = 0; round < 2000; round++) {
        std::string text;
        // Each tenth round may reach 599 characters, the others stay below 12. A size of 0 can
        // come up too, so empty text is compared as well.
        const size_t size = random() % (round % 10 == 0 ? 600 : 12);
        // In the rounds divisible by three the pick is from all six characters, which lets NULs
        // into the text; the other rounds draw from the first five.
        for (size_t i = 0; i < size; i++) text += round % 3 ? alphabet[random() % 5] : alphabet[random() % 6];
        for (char delimiter : {',', '='}) {
            // One list serves all rounds, so it is emptied before each split; the size compared
            // below then belongs to this text alone.
            reference.clear();
            vyr__split_string_stack(text.data(), text.size(), &reference, delimiter);
            // The text has at most 599 characters, so a limit of 1000 never cuts the list. This
            // has to be an ASSERT: the loop after it indexes both lists up to the reference size.
            ASSERT_EQ(vyr__split_line_pieces(text.data(), text.size(), &pieces, delimiter, 1000), reference.size);
            for (uint32_t i = 0; i < reference.size; i++) ASSERT_STREQ(pieces.data[i].text, reference.data[i].text);
            ASSERT_EQ(vyr__count_line_pieces(text.data(), text.size(), delimiter, 1000), reference.size) << "counted without copying";
            // The counter stops at its limit, unlike the splitter, which returns the full number.
            // A text of ten pieces gives 3 here, a text of two gives 2.
            ASSERT_EQ(vyr__count_line_pieces(text.data(), text.size(), delimiter, 3), std::min(reference.size, 3u)) << "counted up to 3";
        }
    }
    reference.free();
}

TEST_F(ReaderTest, PropertyValuesAreUsedOnlyWhenTheWholeTextIsAValidNumber) {
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    // The key decides the range. spawn_amount refuses 4294967296 and -5, end_behaviour takes -5
    // but not 2147483648, and image_hash takes the largest 64-bit number but not the next one. A
    // leading space is accepted, while trailing characters, empty text and floats that are not
    // finite are refused.
    struct Case {
        const char* key;
        const char* value;
        // True when the value has to reach a field, false when all watched fields must keep what
        // the loop put in them.
        bool stored;
    } cases[] = {
        {"spawn_amount", "7", true},          {"spawn_amount", "12abc", false},     {"spawn_amount", "", false},
        {"spawn_amount", "4294967296", false}, {"spawn_amount", "-5", false},       {"spawn_amount", " 9", true},
        {"end_behaviour", "-5", true},        {"end_behaviour", "2147483648", false},
        {"drag_half_life", "2.5", true},      {"drag_half_life", "1e999", false},   {"drag_half_life", "nan", false},
        {"drag_half_life", "inf", false},     {"drag_half_life", "-inf", false},    {"drag_half_life", "2.5x", false},
        {"random_color", "512", true},        {"random_color", "1.0", false},
        {"image_hash", "18446744073709551615", true}, {"image_hash", "18446744073709551616", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // 99 is not among the case values, so a field that no longer holds 99 was written. The
        // flags start at 0 instead, because random_color shows up as a bit being set.
        Particle()->end_behaviour = 99;
        Particle()->drag_half_life = 99.0f;
        shared->spawn_amount = 99;
        shared->image_hash = 99;
        emitter->common.state_flags = 0;
        vyr__assign_property_from_string(emitter, vyr_str_t<256>(c.key), c.value);
        // All watched fields are compared whatever the key is, so a refused value that ended up in
        // a different watched field would be noticed too.
        bool changed = Particle()->end_behaviour != 99 || Particle()->drag_half_life != 99.0f || shared->spawn_amount != 99 ||
                       shared->image_hash != 99 || emitter->common.state_flags != 0;
        EXPECT_EQ(changed, c.stored);
    }
    // The loop only shows that something changed. Here the stored number is read back as signed to
    // show that the minus sign survived.
    vyr__assign_property_from_string(emitter, vyr_str_t<256>("end_behaviour"), "-5");
    EXPECT_EQ((int32_t)Particle()->end_behaviour, -5);
    // 512 has its low eight bits clear, so a reader that narrowed the number to a byte before
    // testing it would see zero. A value other than zero has to turn the flag on.
    vyr__assign_property_from_string(emitter, vyr_str_t<256>("random_color"), "512");
    EXPECT_TRUE(emitter->common.state_flags & VYR_STATE_RANDOM_COLOR);
}

TEST_F(ReaderTest, NameLinesKeepSixtyThreeCharactersAndTheirCommas) {
    std::string name(63, 'n');
    vyr__assign_property_line(effect, Split(("name=" + name).c_str(), '='), 0);
    EXPECT_EQ(std::string(effect->name.text), name);
    // 63 letters and "tail" make 67 characters; the last four are dropped and the line is still
    // accepted.
    vyr__assign_property_line(effect, Split(("name=" + name + "tail").c_str(), '='), 0);
    EXPECT_EQ(std::string(effect->name.text), name); // cut, never past the name's storage
    // The value is handed over directly here, without a split at '=', and its comma has to stay
    // because names may contain them.
    vyr__assign_property_from_string(effect, vyr_str_t<256>("name"), "a,b");
    EXPECT_STREQ(effect->name.text, "a,b");
    // A name with a line feed is refused whole, not trimmed at the line feed, so the earlier "a,b"
    // remains.
    vyr__assign_property_from_string(effect, vyr_str_t<256>("name"), "bad\nname");
    EXPECT_STREQ(effect->name.text, "a,b"); // a line feed would break the text it is saved into
}

TEST_F(ReaderTest, NumbersAreReadTheSameInEveryLocale) {
    // An ASSERT, because without a comma locale the rest would run under a point locale and prove
    // nothing. Under a comma locale the C library's strtof stops at the point and reads "2.5" as
    // 2.
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_ALL)) << COMMA_LOCALE_MISSING;
    vyr__assign_property_from_string(emitter, vyr_str_t<256>("drag_half_life"), "2.5");
    vyr__assign_graph_node_data(emitter, Split("base_life,0.000000,1500.500000,0,0,0,0,0"));
    // The locale belongs to the whole process, so it is put back before the checks, where a failed
    // expectation could not leave it changed for later tests.
    setlocale(LC_ALL, "C");
    EXPECT_FLOAT_EQ(Particle()->drag_half_life, 2.5f);
    EXPECT_FLOAT_EQ(vyr__graph_node(test_kit::GraphOf(emitter, vyr_graph_base_life), 0)->value, 1500.5f);
}

// ------------------------------------------------------------------------------------------------
// Graph lines
// ------------------------------------------------------------------------------------------------

TEST_F(ReaderTest, NodeLinesFindTheirGraphByTheDescriptorsKind) {
    vyr_graph_s* base_life = test_kit::GraphOf(emitter, vyr_graph_base_life);
    // The eight pieces are graph name, frame, value, curve flag and four handle coordinates. The
    // same line is read twice to show that a second node at frame 0 is not added.
    vyr__assign_graph_node_data(emitter, Split("base_life,0.000000,2000.000000,0,0,0,0,0"));
    vyr__assign_graph_node_data(emitter, Split("base_life,0.000000,2000.000000,0,0,0,0,0"));
    ASSERT_EQ(vyr__graph_node_count(base_life), 1u); // an equal frame adds nothing
    EXPECT_FLOAT_EQ(vyr__graph_node(base_life, 0)->value, 2000.0f);

    vyr__assign_graph_node_data(effect, Split("global_life,0.000000,1.500000,0,0,0,0,0"));
    EXPECT_EQ(vyr__graph_node_count(test_kit::GraphOf(effect, vyr_graph_global_life)), 1u);
    vyr__assign_graph_node_data(ribbon, Split("base_life,0.000000,300.000000,0,0,0,0,0"));
    EXPECT_EQ(vyr__graph_node_count(test_kit::GraphOf(ribbon, vyr_graph_base_life)), 1u);
    // Transform names are found beside the emitter's own graphs. The 1 in the fourth piece marks
    // the node as curved and 90,40,110,50 are its handles, which is why both node flags are
    // expected and no others.
    vyr__assign_graph_node_data(emitter, Split("transform_pitch,100.000000,45.000000,1,90,40,110,50"));
    const vyr_graph_s* pitch = vyr__get_effect_transform_graph_by_index(emitter, 1);
    ASSERT_EQ(vyr__graph_node_count(pitch), 1u);
    EXPECT_EQ(vyr__graph_node(pitch, 0)->flags, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED);
}

TEST_F(ReaderTest, NodeLinesThatCannotBeUsedChangeNothing) {
    // Each line breaks one requirement and is otherwise well formed, so a line that got through
    // points to the check that let it pass.
    const char* lines[] = {
        "base_life,0.000000,2000.000000,0,0,0,0",       // seven pieces
        "base_life,nan,2000.000000,0,0,0,0,0",          // frame not a number
        "base_life,10.000000,inf,0,0,0,0,0",            // value not finite
        "base_life,10.000000,1.0,1,0,1e39,0,0",         // a handle beyond the float range
        "not_a_graph,0.000000,1.000000,0,0,0,0,0",      // unknown name
        "factor_intensity,0.000000,1.000000,0,0,0,0,0", // an emitter graph resolves past the effect's list
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // Both descriptors get each line. For factor_intensity the check that matters is on the
        // effect: the name belongs to emitters, so none of the effect's graphs may receive the
        // node.
        vyr__assign_graph_node_data(emitter, Split(line));
        vyr__assign_graph_node_data(effect, Split(line));
    }
    EXPECT_EQ(vyr__graph_node_count(test_kit::GraphOf(emitter, vyr_graph_base_life)), 0u);
    for (uint32_t i = 0; i < VYR_EFFECT_GRAPH_COUNT; i++) EXPECT_EQ(vyr__graph_node_count(vyr__get_effect_graph_by_index(effect, i)), 0u);
    // A key of kind graph on a property line reaches the node reader with two pieces: ignored.
    vyr__assign_property_line(emitter, Split("base_life=5", '='), 0);
    EXPECT_EQ(vyr__graph_node_count(test_kit::GraphOf(emitter, vyr_graph_base_life)), 0u);
}

TEST_F(ReaderTest, NodeFramesStayInTheirGraphsRangeAndGraphsHaveABound) {
    vyr_graph_s* base_life = test_kit::GraphOf(emitter, vyr_graph_base_life);
    vyr__assign_graph_node_data(effect, Split("global_life,0.0,1.0,0,0,0,0,0"));
    // A frame out of range is moved to the nearest end instead of being refused: 1000000000
    // becomes the largest frame and -50 becomes 0. The node read second ends up first, as the
    // nodes are kept in frame order.
    vyr__assign_graph_node_data(emitter, Split("base_life,1000000000.0,5.0,0,0,0,0,0"));
    vyr__assign_graph_node_data(emitter, Split("base_life,-50.0,6.0,0,0,0,0,0"));
    ASSERT_EQ(vyr__graph_node_count(base_life), 2u);
    EXPECT_FLOAT_EQ(vyr__graph_node(base_life, 0)->frame, 0.0f);
    // The upper end depends on the graph's preset, so it is looked up and not written as a number.
    EXPECT_FLOAT_EQ(vyr__graph_node(base_life, 1)->frame, vyr__get_max_graph_values(base_life->preset).x);
    // The life estimate walks the graph's frames; it ends.
    EXPECT_GE(vyr__get_max_life(emitter), 5.0f);

    vyr_graph_s* velocity = test_kit::GraphOf(emitter, vyr_graph_base_velocity);
    char line[128];
    for (int i = 0; i < VYR_MAX_READ_GRAPH_NODES + 10; i++) {
        // Ten lines more than the bound, at evenly rising frames below 20000. The frames have to
        // differ, because a repeated frame adds nothing and the count would then stop for another
        // reason than the bound.
        snprintf(line, sizeof(line), "base_velocity,%f,1.0,0,0,0,0,0", 20000.0 * i / (VYR_MAX_READ_GRAPH_NODES + 10));
        vyr__assign_graph_node_data(emitter, Split(line));
    }
    EXPECT_EQ(vyr__graph_node_count(velocity), (uint32_t)VYR_MAX_READ_GRAPH_NODES);
}

TEST_F(ReaderTest, OlderNoiseOffsetGraphsRaiseTheVariationOnly) {
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(emitter);
    shared->noise_offset_variation = 2.0f;
    // This name feeds a property instead of a graph: 5 is above the present 2, so it replaces it.
    vyr__assign_graph_node_data(emitter, Split("variation_noise_offset,0.0,5.0,0,0,0,0,0"));
    EXPECT_FLOAT_EQ(shared->noise_offset_variation, 5.0f);
    // None of these three may change the 5: 3 is lower, nan is not a number, and base_noise_offset
    // is the other half of the pair and is ignored although its 9 is higher.
    vyr__assign_graph_node_data(emitter, Split("variation_noise_offset,0.0,3.0,0,0,0,0,0"));
    vyr__assign_graph_node_data(emitter, Split("variation_noise_offset,0.0,nan,0,0,0,0,0"));
    vyr__assign_graph_node_data(emitter, Split("base_noise_offset,0.0,9.0,0,0,0,0,0"));
    EXPECT_FLOAT_EQ(shared->noise_offset_variation, 5.0f);
}

TEST_F(ReaderTest, GraphSettingLinesSetEasingFlagsAndOscillator) {
    vyr_graph_s* red = test_kit::GraphOf(emitter, vyr_graph_overtime_red);
    // Both flags are set beforehand so that "multi_node=0" and "enable_oscillator=0" have
    // something to clear. The exact comparison below then leaves the Bezier flag alone.
    red->flags = VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE;
    // The first piece names the graph and the others are key=value pairs.
    vyr__assign_graph_properties(emitter, Split("overtime_red,easing_type=16,use_bezier_sampling=1,multi_node=0,enable_oscillator=0,"
                                                "oscillator_type=0,oscillator_frequency=2.000000,oscillator_amplitude=0.500000,"
                                                "oscillator_offset_x=0.000000,oscillator_offset_y=0.250000"));
    EXPECT_EQ(red->easing, 16u);
    EXPECT_EQ(red->flags, VYR_GRAPH_BEZIER);
    EXPECT_FLOAT_EQ(red->oscillator.frequency, 2.0f);
    // The offset is kept in the cache as a vector of four floats. The last lane is checked because
    // a value written to the first lane alone would not reach it.
    float lanes[4];
    _mm_storeu_ps(lanes, red->cache[vyr_cache_offset_y]);
    EXPECT_FLOAT_EQ(lanes[3], 0.25f);

    // A value that cannot be used leaves its setting as the line before had it; it is not reset to
    // a default.
    vyr__assign_graph_properties(emitter, Split("overtime_red,oscillator_frequency=nan,oscillator_amplitude=1e999,easing_type=-1"));
    EXPECT_FLOAT_EQ(red->oscillator.frequency, 2.0f);
    EXPECT_FLOAT_EQ(red->oscillator.amplitude, 0.5f);
    EXPECT_EQ(red->easing, 16u);
    vyr__assign_graph_properties(effect, Split("global_life,enable_oscillator=2"));
    EXPECT_TRUE(test_kit::GraphOf(effect, vyr_graph_global_life)->flags & VYR_GRAPH_OSCILLATOR);
}

TEST_F(ReaderTest, ForceGraphLinesReachTheWaveOfAForceInUse) {
    // The force has to be made first: its wave graph is reached through the wave_list index of
    // force 0, and node lines are taken for forces in use.
    vyr__assign_force_line(emitter, Split("force3,0,0,1,1.000000,0.000000,1.000000,0.000000,0.000000"));
    vyr_graph_s* wave = &vyr__get_library_graph_list(library, Force(0)->wave_list)->graphs.data[0];
    vyr__assign_force_graph_node_data(emitter, Split("force_wave_0,0.500000,3.000000,0,0,0,0,0"));
    vyr__assign_force_graph_node_data(emitter, Split("force_wave_1,0.500000,3.000000,0,0,0,0,0")); // no second force
    // Its frame is 0.7 and not 0.5, so if this line were accepted the count below would be 2
    // instead of 1.
    vyr__assign_force_graph_node_data(emitter, Split("force_wave_0,0.700000,3.000000,0,0,0"));    // short
    ASSERT_EQ(vyr__graph_node_count(wave), 1u);
    EXPECT_FLOAT_EQ(vyr__graph_node(wave, 0)->value, 3.0f);
    vyr__assign_force_graph_properties(emitter, Split("force_wave_0,easing_type=5,use_bezier_sampling=1"));
    EXPECT_EQ(wave->easing, 5u);
    EXPECT_TRUE(wave->flags & VYR_GRAPH_BEZIER);
}

// ------------------------------------------------------------------------------------------------
// Forces
// ------------------------------------------------------------------------------------------------

TEST_F(ReaderTest, ForceLinesOfEachForm) {
    // The pieces after the form name are slot, type, space, enabled, strength, delay and
    // direction.
    vyr__assign_force_line(emitter, Split("force3,1,0,0,1,5.000000,0.000000,0.000000,-1.000000,0.000000"));
    ASSERT_EQ(Particle()->force_count, 2u); // slot 0 was made for it
    EXPECT_EQ(Force(1)->type, (uint32_t)vyr_force_wind);
    EXPECT_FLOAT_EQ(Force(1)->strength, 5.0f);
    EXPECT_FLOAT_EQ(Force(1)->direction.y, -1.0f);

    // A second line for slot 1 writes over the same force. It has eight pieces, enough for
    // strength 7 and delay 40, so the earlier direction stays.
    vyr__assign_force_line(emitter, Split("force3,1,0,2,1,7.000000,40.000000,9.0"));
    EXPECT_FLOAT_EQ(Force(1)->strength, 7.0f);
    EXPECT_FLOAT_EQ(Force(1)->delay, 40.0f);
    EXPECT_EQ(Force(1)->space, 2u);
    EXPECT_FLOAT_EQ(Force(1)->direction.y, -1.0f); // too few pieces for the direction

    // A vortex without the fluctuation pieces: 0.5 and three lobes.
    vyr__assign_force_line(emitter, Split("force3,2,2,0,1,5.0,0.0,1.0,2.0,3.0,4.0,0.0,1.0,0.0,0.25,0.75"));
    EXPECT_EQ(Force(2)->type, (uint32_t)vyr_force_vortex);
    EXPECT_FLOAT_EQ(Force(2)->origin.z, 3.0f);
    EXPECT_FLOAT_EQ(Force(2)->radius, 4.0f);
    EXPECT_FLOAT_EQ(Force(2)->axis.y, 1.0f);
    EXPECT_FLOAT_EQ(Force(2)->radial_ratio, 0.25f);
    EXPECT_FLOAT_EQ(Force(2)->axial_ratio, 0.75f);
    EXPECT_FLOAT_EQ(Force(2)->fluctuation_speed, 0.5f);
    EXPECT_EQ(Force(2)->lobes, 3u);
    // Four more pieces give fluctuation 0.3, speed 2.0, five lobes and seed 77, in place of the
    // defaults.
    vyr__assign_force_line(emitter, Split("force3,2,2,0,1,5.0,0.0,1.0,2.0,3.0,4.0,0.0,1.0,0.0,0.25,0.75,0.3,2.0,5,77"));
    EXPECT_FLOAT_EQ(Force(2)->fluctuation, 0.3f);
    EXPECT_EQ(Force(2)->lobes, 5u);
    EXPECT_EQ(Force(2)->seed, 77u);

    // For noise the algorithm number comes right after the delay, before origin and radius.
    vyr__assign_force_line(emitter, Split("force3,3,4,0,1,2.0,0.0,3,1.0,1.0,1.0,6.0")); // noise with origin and radius
    EXPECT_EQ(Force(3)->noise_algorithm, 3u);
    EXPECT_FLOAT_EQ(Force(3)->radius, 6.0f);
    // Without the delay piece, origin, radius, speed and thickness follow the strength directly,
    // one place earlier than force3 would have them.
    vyr__assign_force_line(emitter, Split("force2,4,3,1,1,10.0,0,0,0,5.0,2.0,0.5")); // shockwave without a delay
    EXPECT_FLOAT_EQ(Force(4)->shockwave_speed, 2.0f);
    EXPECT_FLOAT_EQ(Force(4)->shockwave_thickness, 0.5f);
    EXPECT_FLOAT_EQ(Force(4)->radius, 5.0f);
    // Direction is in pieces six to eight and strength in piece fourteen. The nines fill places
    // that must not end up in either.
    vyr__assign_force_line(emitter, Split("force,5,0,1,3,0.0,0.0,2.0,9,9,9,9,9,6.0,9,9")); // the oldest form
    EXPECT_EQ(Force(5)->enabled, 1u); // bit 0 of 3
    EXPECT_FLOAT_EQ(Force(5)->direction.z, 2.0f);
    EXPECT_FLOAT_EQ(Force(5)->strength, 6.0f);
    EXPECT_EQ(Particle()->force_count, 6u);
}

TEST_F(ReaderTest, ForceEnabledReadsZeroOrOne) {
    vyr__assign_force_line(emitter, Split("force3,0,0,0,2,1.0,0.0,1.0,0.0,0.0"));
    EXPECT_EQ(Force(0)->enabled, 1u);
    // A number other than zero is stored as 1, even a negative one. This differs from the oldest
    // form, where bit 0 decides.
    vyr__assign_force_line(emitter, Split("force3,0,0,0,-7,1.0,0.0,1.0,0.0,0.0"));
    EXPECT_EQ(Force(0)->enabled, 1u);
    vyr__assign_force_line(emitter, Split("force3,0,0,0,0,1.0,0.0,1.0,0.0,0.0"));
    EXPECT_EQ(Force(0)->enabled, 0u);
}

TEST_F(ReaderTest, ForceLinesThatCannotBeUsedAddNoForce) {
    const char* lines[] = {
        "force3,8,0,0,1,5.0,0.0,1.0,0.0,0.0",   // slot past the eighth
        "force3,-1,0,0,1,5.0,0.0,1.0,0.0,0.0",  // negative slot
        "force3,1x,0,0,1,5.0,0.0,1.0,0.0,0.0",  // slot not a number
        "force3,0,7,0,1,5.0,0.0,1.0,0.0,0.0",   // no such force type
        "force3,0,0,0,1,nan,0.0,1.0,0.0,0.0",   // strength not a number
        "force3,0,0,0,1,5.0,0.0,inf,0.0,0.0",   // direction not finite
        "force3,0,0,0,1",                       // too short for its form
        "force,0,0,0,1,1,1,1",                  // oldest form needs sixteen pieces
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        vyr__assign_force_line(emitter, Split(line));
        // Checked after each line: a refused line must be turned down before its slot is made, or
        // the count would already have grown.
        EXPECT_EQ(Particle()->force_count, 0u);
    }
    vyr__assign_force_line(effect, Split("force3,0,0,0,1,5.0,0.0,1.0,0.0,0.0")); // only emitters have forces
    vyr__assign_force_line(ribbon, Split("force3,0,0,0,1,5.0,0.0,1.0,0.0,0.0"));
    EXPECT_EQ(Particle()->force_count, 0u);
}

// ------------------------------------------------------------------------------------------------
// Bookmarks, path points, shape lines
// ------------------------------------------------------------------------------------------------

TEST_F(ReaderTest, BookmarkLinesRebuildNamesSplitAtCommas) {
    // The pieces are slot, time, flags and name. The splitter has cut the name at its commas, so
    // the parts are joined again with spaces.
    vyr__assign_bookmark_line(effect, Split("bookmark,2,1.500000,1,intro,part,one"));
    EXPECT_FLOAT_EQ(effect->bookmarks[2].time, 1.5f);
    EXPECT_EQ(effect->bookmarks[2].flags, 1u);
    EXPECT_STREQ(effect->bookmarks[2].name.text, "intro part one");
    std::string long_name = "bookmark,0,2.0,0," + std::string(300, 'q');
    vyr__assign_bookmark_line(effect, Split(long_name.c_str()));
    EXPECT_EQ(effect->bookmarks[0].name.characters(), (uint32_t)VYR_BOOKMARK_NAME_MAX);
    // Slots 8 and -1 are out of range, times must be finite and above zero, the key has to be
    // "bookmark", and a name piece is required.
    const char* ignored[] = {"bookmark,8,1.0,0,x", "bookmark,-1,1.0,0,x", "bookmark,3,0.0,0,x", "bookmark,3,nan,0,x",
                             "bookmark,3,inf,0,x", "mark,3,1.0,0,x", "bookmark,3,1.0"};
    for (const char* line : ignored) vyr__assign_bookmark_line(effect, Split(line));
    vyr__assign_bookmark_line(emitter, Split("bookmark,3,1.0,0,x"));
    // Slot 3 was the target of the lines with a bad time, key or length and of the emitter's line,
    // so its zero time shows that none was stored.
    EXPECT_EQ(effect->bookmarks[3].time, 0.0f);
}

TEST_F(ReaderTest, PathPointsNeedAPathAndFiniteCoordinates) {
    EXPECT_FALSE(vyr__assign_path_point_line(emitter, Split("1.0,2.0,3.0"))); // no path yet
    vyr__create_emitter_path_attributes(emitter);
    EXPECT_TRUE(vyr__assign_path_point_line(emitter, Split("1.0,0.25,-3.125")));
    EXPECT_FALSE(vyr__assign_path_point_line(emitter, Split("1.0,nan,0")));
    EXPECT_FALSE(vyr__assign_path_point_line(emitter, Split("1.0,2.0")));
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    // Three lines were read once the path existed and two were refused. A refused line adds no
    // point, not even one with the coordinates that were good.
    ASSERT_EQ(path->points.size, 1u);
    EXPECT_FLOAT_EQ(path->points.data[0].z, -3.125f);
}

TEST_F(ReaderTest, ShapeLinesByFileVersion) {
    vyr_image_data_s shape;
    vyr_str_t<256> file;
    // Four pieces are too few. The outputs are not looked at here, as they are meaningful only
    // after a true result.
    EXPECT_FALSE(vyr__read_shape_line(Split("smoke,0,1,64"), 6, &shape, &file));
    // Version 6 order: name, index, frame count, width, height, format, key and an optional file
    // name.
    ASSERT_TRUE(vyr__read_shape_line(Split("smoke,3,4,64,32,8,12345,smoke_1.ktx2"), 6, &shape, &file));
    EXPECT_STREQ(shape.name.text, "smoke");
    EXPECT_EQ(shape.shape_index, 3u);
    EXPECT_FLOAT_EQ(shape.frame_count, 4.0f);
    EXPECT_FLOAT_EQ(shape.height, 32.0f);
    EXPECT_EQ(shape.format, 8u);
    EXPECT_EQ(shape.image_hash, 12345u);
    EXPECT_STREQ(file.text, "smoke_1.ktx2");
    // The line has no file name, so the shape's own name is used, and the 8 in the format place is
    // not taken over.
    ASSERT_TRUE(vyr__read_shape_line(Split("smoke,3,4,64,32,8,12345"), 5, &shape, &file));
    EXPECT_EQ(shape.format, 0u); // version 5 and older: detected from the file
    EXPECT_STREQ(file.text, "smoke");
    // Numbers out of range are pulled in rather than refused: the frame count and height to their
    // maximum, the width of -4 to 0.
    ASSERT_TRUE(vyr__read_shape_line(Split("big,0,1000000000,-4,99999999,77,1"), 6, &shape, &file));
    EXPECT_FLOAT_EQ(shape.frame_count, (float)VYR_MAX_READ_SHAPE_FRAMES); // no count sizes a huge row list
    EXPECT_FLOAT_EQ(shape.width, 0.0f);
    EXPECT_FLOAT_EQ(shape.height, (float)VYR_MAX_READ_SHAPE_SIZE);
    EXPECT_EQ(shape.format, 0u); // an unknown format is detected again
}

TEST(ShapeFileNames, OnlyPlainNamesAreSafe) {
    // Spaces and a leading dot are allowed, and no extension is needed.
    const char* safe[] = {"smoke.png", "a b.ktx2", "x", ".hidden"};
    // Refused are the empty name, both kinds of slash, two dots in a row even inside a name, a
    // lone dot, and control characters including 0x7f.
    const char* unsafe[] = {"", ".", "..", "../x.png", "a/b.png", "a\\b.png", "/etc/passwd", "x..png", "tab\tname", "line\nfeed", "del\x7f"};
    for (const char* name : safe) EXPECT_TRUE(vyr__shape_file_name_is_safe(name)) << name;
    for (const char* name : unsafe) EXPECT_FALSE(vyr__shape_file_name_is_safe(name)) << name;
}

} // namespace
