// Loading effect libraries from package images and package files: a whole small library, the
// conversions of older file versions, shapes (changed files, images the host does not supply, files
// the package lacks), the tree nested in folders and emitters, and texts that are cut short,
// unbalanced or garbage, with the load report that names what each load left out.

#include <stdio.h>

#include <random>

#include "support/vyr/library_text_support.h"

#include "support/vyr/file_support.h"
#include "vyrelight.h"

namespace {

using test_kit::At;
using test_kit::GraphOf;
using test_kit::Lines;
using test_kit::Loaded;
using test_kit::LoadText;
using test_kit::ShapeLoads;


// The class adds nothing of its own. It gives the tests one suite name and takes everything from
// the base fixture, including the library that RegisteringShapesOnlyReadsNoFile loads into.
class LoaderTest : public test_kit::LibraryTextTest {};

// The first eight bytes are the PNG signature, in keeping with the PNG format ExpectSmallLibrary
// looks for. The rest is plain text, so a host callback used with these bytes must not try to
// decode them as a picture.
const std::string shape_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels of a small shape";

// Hashes the whole content with seed 0. The tests rely on the loader deriving a shape's key in the
// same way: after a load with an outdated stored key, the emitters are expected to hold exactly
// this value.
uint64_t KeyOf(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

// The load report's message, checked against the length the describing function gives for it.
std::string Report(const vyr_library_s* library) {
    // A null buffer of size 0 asks for the length alone. That length leaves out the terminator,
    // which is why the next call passes one byte more.
    const uint32_t length = vyr_DescribeLibraryLoad(library, nullptr, 0);
    std::string text(length, '\0');
    // Writing length + 1 bytes puts the terminator on the string's own closing null, so the buffer
    // is not overrun. The second call must report the same length as the first.
    EXPECT_EQ(vyr_DescribeLibraryLoad(library, text.data(), length + 1), length);
    // A message shorter than announced, or one with a null byte inside it, would stop strlen early
    // and fail here.
    EXPECT_EQ(strlen(text.c_str()), (size_t)length);
    return text;
}

// A folder holding an effect with an emitter and a ribbon emitter, and one shape.
std::string SmallLibrary(uint64_t stored_key) {
    // The stored key goes into the shape line and into both emitters' image_hash lines, so the
    // text agrees with itself for any key. Passing KeyOf(shape_bytes) describes an unchanged shape
    // file; passing another number, such as 111, describes a file that changed after the library
    // was saved.
    char shape[128], image[64];
    // The cast matches %llu whatever type uint64_t is on the platform. A 64-bit number has at most
    // 20 digits, so both lines stay well within their buffers.
    snprintf(shape, sizeof(shape), "smoke,0,1,2,2,1,%llu,smoke.png", (unsigned long long)stored_key);
    snprintf(image, sizeof(image), "image_hash=%llu", (unsigned long long)stored_key);
    // Bare numbers are tags that open and close sections; the lines between them are data. Load
    // reports count lines from 1, which makes the shape line number 4, and several tests below
    // expect that number. A line added before it would shift their messages.
    return Lines({
        "library_version=3", "file_version=6",
        "16776966", shape, "16776967",
        "16776973", "name=Folder",
        "16776960", "name=Fire", "loop_length=500.000000", "draw_order_by_age=8",
        "16777003", "bookmark,0,250.000000,1,start", "16777004",
        "16776964", "global_life,0.000000,2.000000,0,0.000000,2.000000,0.000000,2.000000", "16776965",
        "16776987",
        "global_life,easing_type=16,use_bezier_sampling=0,multi_node=0,enable_oscillator=0,oscillator_type=0,"
        "oscillator_frequency=0.000000,oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000",
        "16776988",
        "16776968", "frames=32", "sprite_data_frames=16", "16776969",
        "16776975", "preview_camera_speed=3.000000", "16776976",
        "16776962", "name=Sparks", image, "spawn_amount=25", "image_play_once=512", "path_node_count=3", "path_handle_x=1.000000",
        "16776989", "0.0,0.0,0.0", "1.0,1.0,0.0", "2.0,0.0,0.0", "16776990",
        "16776995", "force3,0,1,0,1,4.000000,0.000000,0.000000,0.000000,-1.000000,3.000000", "16776996",
        "16776997", "force_wave_0,0.000000,0.500000,0,0.000000,0.500000,0.000000,0.500000",
        "force_wave_0,1.000000,0.250000,0,1.000000,0.250000,1.000000,0.250000", "16776998",
        "16776999", "force_wave_0,easing_type=17,use_bezier_sampling=0", "16777000",
        "16776964", "base_life,0.000000,1000.000000,0,0.000000,1000.000000,0.000000,1000.000000", "16776965",
        "16776987", "16776988",
        "16776963",
        "16776985", "name=Trail", image, "ribbon_segment_count=12",
        "16776964", "base_life,0.000000,800.000000,0,0,800,0,800", "16776965",
        "16776987", "16776988", "16776987", "16776988",
        "16776986",
        "16776961",
        "16776974",
        "16776972",
    });
}

// ------------------------------------------------------------------------------------------------
// A whole library
// ------------------------------------------------------------------------------------------------

void ExpectSmallLibrary(vyr_library_s* library, const ShapeLoads& loads) {
    // Both ways of loading are checked by this one function, so they must give the same library. A
    // failed ASSERT here leaves this function but not the test that called it.
    const uint64_t key = KeyOf(shape_bytes);
    EXPECT_EQ(library->library_version, 3u);
    EXPECT_EQ(library->file_version, 6u);
    // Folder, Fire, Sparks and Trail make four descriptors. Fire is the second to begin and
    // carries uid 1 below, which fits numbering from 0 with the library holding the next free
    // number.
    EXPECT_EQ(library->uid, 4u);
    ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(library), 1u);
    vyr_effect_descriptor_s* folder = vyr_GetLibraryRootDescriptor(library, 0);
    EXPECT_EQ(folder->type, (uint32_t)vyr_type_folder);
    vyr_effect_descriptor_s* fire = At(library, "Folder/Fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->uid, 1u);
    EXPECT_FLOAT_EQ(fire->common.loop_length, 500.0f);
    EXPECT_TRUE(fire->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_FLOAT_EQ(fire->bookmarks[0].time, 250.0f);
    EXPECT_STREQ(fire->bookmarks[0].name.text, "start");
    const vyr_graph_s* global_life = GraphOf(fire, vyr_graph_global_life);
    // The single global_life line gives a single node. Its easing comes from a section of its own
    // further down the text and has to find this same graph by name.
    ASSERT_EQ(vyr__graph_node_count(global_life), 1u);
    EXPECT_FLOAT_EQ(vyr__graph_node(global_life, 0)->value, 2.0f);
    EXPECT_EQ(global_life->easing, 16u);
    // The descriptor holds indices into arrays owned by the library, so settings are looked up
    // through the library and not through the effect.
    EXPECT_EQ(library->sprite_sheet_settings.data[fire->sprite_sheet_settings].frames, 32u);
    EXPECT_EQ(library->sprite_data_settings.data[fire->sprite_data_settings].frames, 16u);
    EXPECT_FLOAT_EQ(library->preview_camera_settings.data[fire->preview_camera_settings].preview_camera_speed, 3.0f);
    EXPECT_GT(vyr__graph_node_count(GraphOf(fire, vyr_graph_global_amount)), 0u); // empty graphs get their defaults

    vyr_effect_descriptor_s* sparks = At(library, "Folder/Fire/Sparks");
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->parent, fire);
    EXPECT_EQ(sparks->common.state_flags, VYR_STATE_IMAGE_PLAY_ONCE | VYR_STATE_ENABLED); // flag words start at 0
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(sparks);
    EXPECT_EQ(shared->spawn_amount, 25u);
    EXPECT_EQ(shared->image_hash, key);
    // Holding the key is not enough: the emitter must also point at the loaded shape with that
    // key. The shapes section comes before the emitters in the text.
    ASSERT_NE(sparks->common.image, nullptr);
    EXPECT_EQ(sparks->common.image->image_hash, key);
    vyr_emitter_path_s* path = vyr__get_path(sparks);
    ASSERT_NE(path, nullptr);
    // The stored points and the nodes made from them are separate. The points keep what the text
    // says, while the nodes are what the build step produced.
    EXPECT_EQ(path->points.size, 3u);
    EXPECT_EQ(path->path_node_count, 3u); // built
    // The third point has x 2.0 and path_handle_x is 1.0, so the built node stands at 3.0.
    EXPECT_FLOAT_EQ(path->nodes.x[2], 3.0f); // offset added
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(sparks);
    ASSERT_EQ(particle->force_count, 1u);
    EXPECT_EQ(particle->forces[0].type, (uint32_t)vyr_force_attract);
    // The z origin and the radius are the last two fields of the force3 line, so a reader that
    // stopped early or slipped by one field would fail here.
    EXPECT_FLOAT_EQ(particle->forces[0].origin.z, -1.0f);
    EXPECT_FLOAT_EQ(particle->forces[0].radius, 3.0f);
    // A force refers to its wave graphs by the index of a graph list in the library. The
    // force_wave_0 node lines and the easing line of the same name must both arrive in the first
    // graph of that list.
    const vyr_graph_s* wave = &vyr__get_library_graph_list(library, particle->forces[0].wave_list)->graphs.data[0];
    EXPECT_FLOAT_EQ(vyr__graph_node(wave, 0)->value, 0.5f);
    EXPECT_EQ(wave->easing, 17u);
    EXPECT_FLOAT_EQ(sparks->common.max_life, 2000.0f); // its base life of 1000 under Fire's global life of 2

    vyr_effect_descriptor_s* trail = At(library, "Folder/Fire/Trail");
    ASSERT_NE(trail, nullptr);
    // The comparison is for equality, so the static flag must be set although no line of Trail's
    // text asks for it, and no other ribbon flag may be set with it.
    EXPECT_EQ(trail->ribbon_flags, VYR_RIBBON_STATIC);
    // The 12 comes from the ribbon_segment_count line, which is stored in bucket_id.
    EXPECT_EQ(vyr__get_ribbon_emitter_properties(trail)->bucket_id, 12u);
    // Trail's base life of 800 is doubled by the same global life as for Sparks: 800 * 2 = 1600.
    EXPECT_FLOAT_EQ(trail->common.max_life, 1600.0f);

    // Two emitters draw the shape, yet the host is asked for it once. The call carries the shape's
    // name without the file extension, and the byte count of the file in the package.
    ASSERT_EQ(loads.calls.size(), 1u);
    EXPECT_EQ(loads.calls[0].first, "smoke");
    EXPECT_EQ(loads.calls[0].second, (int)shape_bytes.size());
    ASSERT_EQ(library->particle_shapes.size(), 1u);
    EXPECT_EQ(library->particle_shapes.data[0].format, (uint32_t)vyr_image_format_rgba_png);
    EXPECT_GT(vyr_GetGPUGraphLookupsBufferSizeInBytes(), 0u);
}

// The same package bytes are loaded once from memory and once from disk, so any difference between
// the two results lies in how the bytes were read.
TEST_F(LoaderTest, SmallLibraryFromMemoryAndFromFile) {
    const std::string image = test_kit::PackageImage(SmallLibrary(KeyOf(shape_bytes)), {{"smoke.png", shape_bytes}});
    {
        // Each load gets its own record of host calls, since ExpectSmallLibrary expects exactly
        // one call.
        ShapeLoads loads;
        Loaded loaded(vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), ShapeLoads::Load, nullptr, &loads));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u);
        ExpectSmallLibrary(loaded, loads);
    }
    // Declared before the load so that the folder still exists while the file is read.
    test_kit::temporary_folder folder;
    const std::string path = folder.at("small.vyr");
    ASSERT_TRUE(test_kit::WriteFile(path, image));
    ShapeLoads loads;
    Loaded loaded(vyr_LoadEffectLibrary(path.c_str(), ShapeLoads::Load, nullptr, &loads));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u);
    // A library loaded from a file remembers the path it was given.
    EXPECT_STREQ(loaded->file_path.data, path.c_str());
    ExpectSmallLibrary(loaded, loads);
}

// An effect whose text holds no global life takes its default global life when it closes, after its
// emitters: their maximum lives are taken with it, not from the empty graph they met.
TEST_F(LoaderTest, EmittersOfAnEffectWithoutGlobalLifeLinesTakeTheirLivesWithItsDefault) {
    Loaded loaded(LoadText(Lines({"library_version=3", "file_version=6", "16776966", "16776967",
                                  "16776960", "name=Fire",
                                  "16776962", "name=Sparks",
                                  "16776964", "base_life,0.000000,1000.000000,0,0.000000,1000.000000,0.000000,1000.000000", "16776965",
                                  "16776963",
                                  "16776985", "name=Trail",
                                  "16776964", "base_life,0.000000,800.000000,0,0,800,0,800", "16776965",
                                  "16776986",
                                  "16776961", "16776972"})));
    // Checked first because the lines below look descriptors up in the library and use the results
    // at once.
    ASSERT_NE(loaded.library, nullptr);
    // The expected maxima equal the base lives, 1000 and 800, so the default global life acts as a
    // factor of 1.
    EXPECT_FLOAT_EQ(At(loaded, "Fire/Sparks")->common.max_life, 1000.0f);
    EXPECT_FLOAT_EQ(At(loaded, "Fire/Trail")->common.max_life, 800.0f);
}

// Each kind of unusable file has its own flag, and the load still returns a library, only an empty
// one. Callers therefore have to ask for the error status and cannot rely on a null result.
TEST_F(LoaderTest, FilesThatAreNoPackageGiveTheirFlag) {
    test_kit::temporary_folder folder;
    ASSERT_TRUE(test_kit::WriteFile(folder.at("empty"), ""));
    // Ten bytes get a different flag from the 64 bytes of the next file, which are long enough to
    // have their magic number looked at.
    ASSERT_TRUE(test_kit::WriteFile(folder.at("short"), "0123456789"));
    ASSERT_TRUE(test_kit::WriteFile(folder.at("magic"), std::string(64, 'x')));
    // A package that is sound as a container and holds an entry, but no library text. It must be
    // told apart from a damaged one.
    std::string no_text = test_kit::PackageImage("", {{"other", "x"}}, 6, false);
    ASSERT_TRUE(test_kit::WriteFile(folder.at("no_text"), no_text));
    std::string broken = test_kit::PackageImage("16776972\n");
    broken[16] = (char)0xFF; // inventory offset past the end
    ASSERT_TRUE(test_kit::WriteFile(folder.at("broken"), broken));
    // Opening a named pipe for reading normally waits until someone opens it for writing, and
    // nobody does so here. A loader that opened it like a regular file would hang the test instead
    // of failing it.
    ASSERT_EQ(mkfifo(folder.at("pipe").c_str(), 0600), 0);
    // The flags are written as plain numbers, so the test also holds the bit values themselves in
    // place. Missing, empty and pipe share 64: from none of them is there anything to read.
    struct Case {
        const char* name;
        uint32_t flags;
    } cases[] = {{"missing", 64}, {"empty", 64}, {"short", 128}, {"magic", 256}, {"no_text", 2}, {"broken", 512}, {"pipe", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(vyr_LoadEffectLibrary(folder.at(c.name).c_str(), nullptr, nullptr, nullptr));
        ASSERT_NE(loaded.library, nullptr);
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), c.flags);
        EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), 0u);
        // The separate validation call must come to the same verdict as a full load of the same
        // path.
        EXPECT_EQ(vyr_ValidateEffectPackage(folder.at(c.name).c_str()), c.flags);
    }
    // No data at all counts like a file that could not be read, and it too yields a library whose
    // status can be asked.
    Loaded none(vyr_LoadEffectLibraryFromMemory(nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(none), 64u);
}

// ------------------------------------------------------------------------------------------------
// Older files
// ------------------------------------------------------------------------------------------------

TEST_F(LoaderTest, OlderFileVersionsAreConverted) {
    // Offsets are 0.3 at both nodes, and sizes are 0.8 and 0.2. These values make the conversion
    // of versions up to 3 visible, including the case where the result would fall below zero.
    const std::string text = Lines({
        "library_version=1", "file_version=3",
        "16776960", "name=E",
        "16776985", "name=R",
        "16776964",
        "overtime_clip_offset,0.000000,0.300000,0,0,0.3,0,0.3", "overtime_clip_offset,1.000000,0.300000,0,1,0.3,1,0.3",
        "overtime_clip_size,0.000000,0.800000,0,0,0.8,0,0.8", "overtime_clip_size,1.000000,0.200000,0,1,0.2,1,0.2",
        "16776965",
        "16776986", "16776961", "16776972",
    });
    // Where the version is 3 or 0, the offset is taken from the size: 0.8 - 0.3 gives 0.5, while
    // 0.2 - 0.3 would be negative and is held at 0. Versions 4 and 5 raise the same flag but leave
    // these values alone, and version 6 raises none.
    struct Case {
        uint32_t version;
        uint32_t flags;
        float first, second;
    } cases[] = {{6, 0, 0.8f, 0.2f}, {5, 0x800, 0.8f, 0.2f}, {4, 0x800, 0.8f, 0.2f}, {3, 0x800, 0.5f, 0.0f}, {0, 0x800, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Loaded loaded(LoadText(text, c.version));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), c.flags);
        // The text says file_version=3 in each case. The version given to the package is the one
        // that counts, both for the conversion and for what the library reports.
        EXPECT_EQ(loaded->file_version, c.version);
        vyr_effect_descriptor_s* ribbon = At(loaded, "E/R");
        ASSERT_NE(ribbon, nullptr);
        const vyr_graph_s* size = GraphOf(ribbon, vyr_graph_overtime_clip_size);
        ASSERT_EQ(vyr__graph_node_count(size), 2u);
        // The converted values come from float arithmetic, so they are compared within a tolerance
        // and not for equality.
        EXPECT_NEAR(vyr__graph_node(size, 0)->value, c.first, 1e-6);
        EXPECT_NEAR(vyr__graph_node(size, 1)->value, c.second, 1e-6);
    }
}

TEST_F(LoaderTest, StoredNoiseAlgorithmBecomesANoiseForce) {
    // Builds the same emitter each time, with algorithm 2 stored on the emitter itself. The
    // argument becomes the one line inside the forces section.
    auto text = [](const char* forces) {
        return Lines({"library_version=1", "16776960", "name=E", "16776962", "name=N", "noise_algorithm=2", "16776995", forces, "16776996",
                      "16776964", "overtime_velocity_turbulance,0.0,0.5,0,0,0.5,0,0.5", "overtime_velocity_turbulance,1.0,0.5,0,1,0.5,1,0.5",
                      "overtime_noise_resolution,0.0,10.0,0,0,10,0,10", "overtime_noise_resolution,1.0,10.0,0,1,10,1,10", "16776965",
                      "16776963", "16776961", "16776972"});
    };
    {
        // With an empty forces line, the single force found afterwards can only have come from the
        // conversion. It takes over algorithm 2 with strength 1, and the emitter's own field goes
        // back to 0.
        Loaded loaded(LoadText(text("")));
        vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(At(loaded, "E/N"));
        EXPECT_EQ(particle->noise_algorithm, 0u);
        ASSERT_EQ(particle->force_count, 1u);
        EXPECT_EQ(particle->forces[0].type, (uint32_t)vyr_force_noise);
        EXPECT_EQ(particle->forces[0].noise_algorithm, 2u);
        EXPECT_FLOAT_EQ(particle->forces[0].strength, 1.0f);
    }
    // This force line already carries algorithm 4. The emitter's stored 2 is cleared without
    // replacing the 4 and without adding a second force.
    Loaded loaded(LoadText(text("force3,0,4,0,1,1.000000,0.000000,4")));
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(At(loaded, "E/N"));
    EXPECT_EQ(particle->noise_algorithm, 0u);
    ASSERT_EQ(particle->force_count, 1u);
    EXPECT_EQ(particle->forces[0].noise_algorithm, 4u);
}

TEST_F(LoaderTest, RibbonPathsMorphToACopyOrToTheirSecondPath) {
    // Both ribbon emitters have morphing on. Copy gives one path and no section for a second; Own
    // has a 16777001 to 16777002 section with a handle and points of its own.
    Loaded loaded(LoadText(Lines({
        "library_version=1", "16776960", "name=E",
        "16776985", "name=Copy", "ribbon_path_morph=32", "path_node_count=4",
        "16776989", "0.0,0.0,0.0", "0.0,1.0,0.0", "0.0,2.0,0.0", "0.0,3.0,0.0", "16776990", "16776986",
        "16776985", "name=Own", "ribbon_path_morph=32", "path_node_count=2",
        "16776989", "0.0,0.0,0.0", "1.0,0.0,0.0", "16776990",
        "16777001", "path_handle_y=2.000000", "16776989", "5.0,0.0,0.0", "6.0,0.0,0.0", "7.0,0.0,0.0", "16776990", "16777002",
        "16776964", "base_life,0.0,100.0,0,0,100,0,100", "16776965", "16776986",
        "16776961", "16776972",
    })));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u);
    vyr_effect_descriptor_s* copy = At(loaded, "E/Copy");
    // The text gives Copy no second path, so an index other than VYR_NONE shows that the loader
    // made one.
    ASSERT_NE(copy->common.second_path, VYR_NONE);
    vyr_emitter_path_s* first = vyr__get_library_path(loaded, copy->common.path);
    vyr_emitter_path_s* second = vyr__get_library_path(loaded, copy->common.second_path);
    ASSERT_EQ(second->points.size, 4u);
    // Copy's points differ only in y, so comparing y is enough to show that each point was copied
    // in its place.
    for (uint32_t i = 0; i < 4; i++) EXPECT_FLOAT_EQ(second->points.data[i].y, first->points.data[i].y);

    vyr_effect_descriptor_s* own = At(loaded, "E/Own");
    // The three points of the second section must not be added to the first path, which keeps its
    // two.
    EXPECT_EQ(vyr__get_library_path(loaded, own->common.path)->points.size, 2u);
    vyr_emitter_path_s* morph = vyr__get_library_path(loaded, own->common.second_path);
    ASSERT_EQ(morph->points.size, 3u);
    // Inside the second section, path_handle_y belongs to the second path and not to the emitter's
    // first one.
    EXPECT_FLOAT_EQ(morph->offset.y, 2.0f);
    EXPECT_FLOAT_EQ(vyr__graph_node(GraphOf(own, vyr_graph_base_life), 0)->value, 100.0f); // lines after the morph path
}

// ------------------------------------------------------------------------------------------------
// Lines the reader skips
// ------------------------------------------------------------------------------------------------

TEST_F(LoaderTest, UnknownKeysAndShortLinesSetSomeDataNotLoaded) {
    // An empty value and a second equals sign each make a line unreadable and raise 16, the same
    // as an unknown key. A comma within a name is kept, and a negative spawn_amount raises
    // nothing.
    struct Case {
        const char* line;
        uint32_t flags;
        const char* name;
    } cases[] = {
        {"no_such_key=5", 16, ""}, {"", 16, ""}, {"name=", 16, ""}, {"name=a=b", 16, ""},
        {"name=a,b", 0, "a,b"},    {"spawn_amount=-5", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The tested line stands before loop_length, so a reader that gave up at the bad line
        // would lose the 700 checked below.
        Loaded loaded(LoadText(Lines({"library_version=1", "16776960", c.line, "loop_length=700.0", "16776961", "16776972"})));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), c.flags);
        ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), 1u);
        vyr_effect_descriptor_s* effect = vyr_GetLibraryRootDescriptor(loaded, 0);
        EXPECT_STREQ(effect->name.text, c.name);
        EXPECT_FLOAT_EQ(effect->common.loop_length, 700.0f); // the lines after it still load
    }
}

TEST_F(LoaderTest, FirstLineAndEndTag) {
    Loaded loaded(LoadText(Lines({"16776960", "name=A", "16776961", "16776972", "16776960", "name=Late", "16776961"})));
    EXPECT_EQ(loaded->library_version, 1u); // no version line: as created
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), 1u); // nothing after the end tag is read, but it is named
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
    EXPECT_EQ(Report(loaded), "effect \"Late\": it comes after the end of the library (line 5)\n"
                              "3 lines after line 4 of the library text were not read\n");
    Loaded whole(LoadText(Lines({"16776960", "name=A", "16776961", "16776972", ""})));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(whole), 0u) << "an empty line after the end is nothing left out";
    EXPECT_EQ(Report(whole), "");
    // An unknown tag silences the data lines after it; a name among them names the item it began.
    Loaded numbered(LoadText(Lines({"library_version=42", "16776960", "16777100", "name=Skipped", "16776961", "16776972"})));
    // The version number is taken over as it stands, without a check against versions the loader
    // knows.
    EXPECT_EQ(numbered->library_version, 42u);
    // The silence ends at the next known tag: 16776961 still closes the effect, so it is kept,
    // though without a name. The unknown tag itself is not counted among the unread lines; the
    // name line after it is.
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(numbered), 1u);
    EXPECT_STREQ(vyr_GetLibraryRootDescriptor(numbered, 0)->name.text, "");
    EXPECT_EQ(Report(numbered), "item \"Skipped\": its name stands where no item begins (its first line is missing or damaged) (line 4)\n"
                                "1 line of the library text could not be read (line 4)\n");
}

// A number that is no tag ("0", a value past the tags) is a data line: a stray one at the start of
// the shapes section is one line not read, and every shape after it still loads. "-5" was always so.
TEST_F(LoaderTest, AStrayNumberBeforeTheShapesLosesNoShape) {
    const uint64_t key = KeyOf(shape_bytes);
    // The numbers lie on both sides of the tag values. They include the largest 32-bit value and
    // one too long for 64 bits, which a parser that wrapped or cut off digits could mistake for
    // something else.
    for (const char* stray : {"0", "4294967295", "100000000", "99999999999999999999", "-5"}) {
        SCOPED_TRACE(stray);
        std::string text = SmallLibrary(key);
        text.insert(text.find("16776966\n") + 9, std::string(stray) + "\n");
        ShapeLoads loads;
        Loaded loaded(LoadText(text, 6, &loads, {{"smoke.png", shape_bytes}}));
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SOME_DATA_NOT_LOADED);
        ASSERT_EQ(loaded->particle_shapes.size(), 1u);
        EXPECT_EQ(loads.calls.size(), 1u);
        EXPECT_EQ(At(loaded, "Folder/Fire/Sparks")->common.image, &loaded->particle_shapes.data[0]);
        EXPECT_EQ(Report(loaded), "1 line of the library text could not be read (line 4)\n");
    }
}

// An unknown tag at the start of the shapes section hides the shape lines after it: the file they
// named and the emitters that draw it are named.
TEST_F(LoaderTest, ShapesAnUnknownTagHidesAreNamed) {
    std::string text = SmallLibrary(KeyOf(shape_bytes));
    text.insert(text.find("16776966\n") + 9, "16777100\n");
    Loaded loaded(LoadText(text, 6, nullptr, {{"smoke.png", shape_bytes}}));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
    EXPECT_EQ(loaded->particle_shapes.size(), 0u);
    // The report runs from the package's unused file to the emitters that draw it, and ends with
    // the count of unread lines.
    EXPECT_EQ(Report(loaded), "shape file \"smoke.png\": no shape line of the library text names it\n"
                              "emitter \"Sparks\" in \"Fire\": its shape is not in the library\n"
                              "ribbon emitter \"Trail\" in \"Fire\": its shape is not in the library\n"
                              "1 line of the library text could not be read (line 5)\n");
}

// ------------------------------------------------------------------------------------------------
// Shapes
// ------------------------------------------------------------------------------------------------

TEST_F(LoaderTest, ChangedShapeFilesMoveTheirReferences) {
    ShapeLoads loads;
    // The text stores key 111, while the file's bytes hash to something else. The loader goes by
    // the bytes, registers the shape under their key and moves both emitters to it.
    Loaded loaded(LoadText(SmallLibrary(111), 6, &loads, {{"smoke.png", shape_bytes}}));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SHAPES_CHANGED);
    const uint64_t key = KeyOf(shape_bytes);
    EXPECT_EQ(vyr__get_shared_emitter_properties(At(loaded, "Folder/Fire/Sparks"))->image_hash, key);
    EXPECT_EQ(vyr__get_shared_emitter_properties(At(loaded, "Folder/Fire/Trail"))->image_hash, key);
    EXPECT_TRUE(vyr__library_shape_exists(loaded, key));
    // The outdated key must not remain as a second entry beside the new one.
    EXPECT_FALSE(vyr__library_shape_exists(loaded, 111));
}

TEST_F(LoaderTest, ShapesTheHostDoesNotSupplyAreFlagged) {
    const uint64_t key = KeyOf(shape_bytes);
    ShapeLoads refusing;
    // Makes the host callback refuse the shape, so the load runs through with no image supplied.
    refusing.accept = false;
    Loaded refused(LoadText(SmallLibrary(key), 6, &refusing, {{"smoke.png", shape_bytes}}));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(refused), VYR_LOAD_SHAPE_NOT_SUPPLIED);
    EXPECT_TRUE(vyr__library_shape_exists(refused, key)); // registered all the same
    // Having no callback is treated like a callback that refuses, with the same flag.
    Loaded no_loader(LoadText(SmallLibrary(key), 6, nullptr, {{"smoke.png", shape_bytes}}));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(no_loader), VYR_LOAD_SHAPE_NOT_SUPPLIED);
}

// A package whose inventory names the shape's file otherwise (one bit of its name flipped) loads
// without the shape, and says so by name: the shape and the file its line names, and the entry no
// line names. The emitters that draw the shape are not named again.
TEST_F(LoaderTest, AShapeFileThePackageNamesOtherwiseIsNamed) {
    std::string image = test_kit::PackageImage(SmallLibrary(KeyOf(shape_bytes)), {{"smoke.png", shape_bytes}});
    // The name also stands in the shape line of the library text. Searching from the end finds the
    // inventory's copy, so the text keeps the right name.
    const size_t inventory_name = image.rfind("smoke.png");
    ASSERT_NE(inventory_name, std::string::npos);
    // Index 8 is the last letter of the nine: flipping the lowest bit turns g (0x67) into f
    // (0x66). The name keeps its length, so no offset in the package changes.
    image[inventory_name + 8] ^= 1; // "smoke.pnf"
    test_kit::temporary_folder folder;
    ASSERT_TRUE(test_kit::WriteFile(folder.at("flipped.vyr"), image));
    // Both loads share this record, so the check for no calls after the loop covers the two of
    // them.
    ShapeLoads loads;
    Loaded from_memory(vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), ShapeLoads::Load, nullptr, &loads));
    Loaded from_file(vyr_LoadEffectLibrary(folder.at("flipped.vyr").c_str(), ShapeLoads::Load, nullptr, &loads));
    for (vyr_library_s* library : {from_memory.library, from_file.library}) {
        EXPECT_EQ(vyr_GetLibraryErrorStatus(library), VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
        EXPECT_EQ(library->particle_shapes.size(), 0u);
        EXPECT_EQ(Report(library), "shape \"smoke\" (file \"smoke.png\"): its file is not in the library (line 4)\n"
                                   "shape file \"smoke.pnf\": no shape line of the library text names it\n");
        // The list has one entry for each side of the mismatch: the shape whose file was not
        // found, then the file that no shape line names.
        ASSERT_EQ(vyr_GetLibraryUnloadedCount(library), 2u);
        const vyr_unloaded_item_s* shape = vyr_GetLibraryUnloadedItem(library, 0);
        EXPECT_EQ(shape->kind, (uint32_t)vyr_unloaded_shape);
        EXPECT_EQ(shape->reason, (uint32_t)vyr_unloaded_file_missing);
        EXPECT_STREQ(shape->name.c_str(), "smoke");
        EXPECT_STREQ(shape->place.c_str(), "smoke.png");
        // An index just past the end gives null and not a stale entry.
        EXPECT_EQ(vyr_GetLibraryUnloadedItem(library, 2), nullptr);
    }
    EXPECT_TRUE(loads.calls.empty());
    // The stored key stays with the emitters, so a save keeps the reference to the missing shape.
    EXPECT_EQ(vyr__get_shared_emitter_properties(At(from_memory, "Folder/Fire/Sparks"))->image_hash, KeyOf(shape_bytes));
}

TEST_F(LoaderTest, AFileNamedByManyShapeLinesIsReadOnce) {
    std::string text = "library_version=1\n16776966\n";
    // A thousand lines name one file. If each line were handled by itself, the host would get a
    // thousand copies of the same image.
    for (int i = 0; i < 1000; i++) text += "smoke,0,1,2,2,1,0,smoke.png\n";
    text += "other,0,1,2,2,1,0,other.png\n16776967\n16776972\n";
    ShapeLoads loads;
    Loaded loaded(LoadText(text, 6, &loads, {{"smoke.png", shape_bytes}, {"other.png", "other"}}));
    // The stored key of 0 does not match either file, yet no change is flagged, unlike the key 111
    // in the changed-file test.
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u);
    ASSERT_EQ(loads.calls.size(), 2u); // one host image per file
    EXPECT_EQ(loads.calls[1].first, "other");
    EXPECT_EQ(loaded->particle_shapes.size(), 2u);
}

// Older lines without a file name name the file by the shape, so two shapes can share one file: an
// emitter of the second keeps that file's shape rather than falling back to the first shape loaded.
TEST_F(LoaderTest, ALaterLineNamingAFileReadBeforeMovesItsReferences) {
    // Neither smoke line has an eighth field, so both look for a package entry called smoke. They
    // store different keys, 111 and 222, and the emitter refers to the second. The unrelated shape
    // loaded first is there to show up a fallback to the wrong one.
    const std::string text = Lines({"library_version=1", "16776966", "first,0,1,2,2,1,333,first.png", "smoke,1,1,2,2,1,111",
                                    "smoke,2,1,2,2,1,222", "16776967", "16776960", "name=E", "16776962", "name=M", "image_hash=222",
                                    "16776963", "16776961", "16776972"});
    ShapeLoads loads;
    Loaded loaded(LoadText(text, 6, &loads, {{"first.png", "first"}, {"smoke", shape_bytes}}));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), VYR_LOAD_SHAPES_CHANGED);
    // Three shape lines name two files, so there are two host calls.
    EXPECT_EQ(loads.calls.size(), 2u);
    vyr_effect_descriptor_s* emitter = At(loaded, "E/M");
    ASSERT_NE(emitter, nullptr);
    // The second smoke line reads nothing new, but its key 222 must still be led to the key of the
    // file that the line before it loaded.
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->image_hash, KeyOf(shape_bytes));
}

TEST_F(LoaderTest, RegisteringShapesOnlyReadsNoFile) {
    // The stored key 111 does not match the file on purpose. A loader that looked at the bytes
    // would register the shape under another key.
    std::string image = test_kit::PackageImage(SmallLibrary(111), {{"smoke.png", shape_bytes}});
    // The package is put together by hand, without a file: create it, copy the image into its
    // stream, parse that stream, and then load from it. The inventory has to be parsed before the
    // library can be read.
    vyr_package_s* package = vyr__create_package("");
    vyr__copy_data_to_stream(package->image, image.data(), image.size());
    ASSERT_EQ(vyr__load_package_stream(package->image, package), 0u);
    ShapeLoads loads;
    // The final argument asks for shapes to be registered without reading their files. The
    // callback is passed all the same, to show that it is not called.
    EXPECT_EQ(vyr__load_effect_library_package(package, library, ShapeLoads::Load, nullptr, &loads, true), 0u);
    // The package is freed before the checks, so the library must not depend on its memory.
    vyr__free_package(package);
    EXPECT_TRUE(loads.calls.empty());
    // The shape stands under the key from the text, since no file was hashed to correct it.
    EXPECT_TRUE(vyr__library_shape_exists(library, 111));
    EXPECT_NE(vyr_GetLibraryDescriptor(library, "Folder/Fire/Sparks"), nullptr);
}

// ------------------------------------------------------------------------------------------------
// The tree
// ------------------------------------------------------------------------------------------------

TEST_F(LoaderTest, NestedFoldersAndSubEffectsKeepTheirPlace) {
    // Folder A holds folder B with effect X, and effect Y with emitter M. M holds two sub-effects:
    // S, which has transform lines only, and U, which has a global line. Tags nest, so each end
    // tag has to return to the right parent.
    Loaded loaded(LoadText(Lines({
        "library_version=1",
        "16776973", "name=A",
        "16776973", "name=B", "16776960", "name=X", "16776961", "16776974",
        "16776960", "name=Y",
        "16776964", "global_life,0.0,3.0,0,0,3,0,3", "16776965",
        "16776962", "name=M",
        "16776964", "base_life,0.0,500.0,0,0,500,0,500", "16776965",
        "16776960", "name=S", "16776964", "transform_pitch,0.0,15.0,0,0,15,0,15", "16776965",
        "16776962", "name=T", "16776963",
        "16776961",
        "16776960", "name=U", "16776964", "global_life,0.0,7.0,0,0,7,0,7", "16776965", "16776961",
        "16776963",
        "16776961",
        "16776974",
        "16776972",
    })));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u);
    ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), 1u);
    vyr_effect_descriptor_s* a = At(loaded, "A");
    ASSERT_EQ(vyr_GetDescriptorChildCount(a), 2u);
    EXPECT_EQ(At(loaded, "A/B")->parent, a);
    ASSERT_NE(At(loaded, "A/B/X"), nullptr);
    EXPECT_NE(GraphOf(At(loaded, "A/B/X"), vyr_graph_global_life), nullptr); // an effect two folders down has its graphs
    vyr_effect_descriptor_s* y = At(loaded, "A/Y");
    vyr_effect_descriptor_s* m = At(loaded, "A/Y/M");
    vyr_effect_descriptor_s* s = At(loaded, "A/Y/M/S");
    vyr_effect_descriptor_s* t = At(loaded, "A/Y/M/S/T");
    // All four are needed by the lines below, which read through these pointers.
    ASSERT_TRUE(y && m && s && t);
    EXPECT_EQ(s->parent, m);
    EXPECT_EQ(t->parent, s);
    EXPECT_EQ(s->common.graph_list, y->common.graph_list); // without global lines a sub-effect shares its chain's global graphs
    // Sharing stops at the global graphs: S keeps transform graphs of its own, or its pitch line
    // would change Y as well.
    EXPECT_NE(s->common.transform_graph_list, y->common.transform_graph_list);
    // Index 1 of the transform graphs is the pitch graph, which holds the 15 from S's text.
    EXPECT_FLOAT_EQ(vyr__graph_node(vyr__get_effect_transform_graph_by_index(s, 1), 0)->value, 15.0f);
    // A sub-effect with global lines keeps global graphs of its own; its chain's stay as they were.
    vyr_effect_descriptor_s* u = At(loaded, "A/Y/M/U");
    ASSERT_NE(u, nullptr);
    EXPECT_NE(u->common.graph_list, y->common.graph_list);
    EXPECT_FLOAT_EQ(vyr__graph_node(GraphOf(u, vyr_graph_global_life), 0)->value, 7.0f);
    EXPECT_EQ(vyr__graph_node_count(GraphOf(u, vyr_graph_global_amount)), 1u) << "its other global graphs get their defaults";
    // U's global life line must not have been added to Y's graph, which still has its one node
    // with the value 3.
    EXPECT_EQ(vyr__graph_node_count(GraphOf(y, vyr_graph_global_life)), 1u);
    EXPECT_FLOAT_EQ(vyr__graph_node(GraphOf(y, vyr_graph_global_life), 0)->value, 3.0f);
    // Eight descriptors were made: A, B, X, Y, M, S, T and U.
    EXPECT_EQ(loaded->uid, 8u);
    // Freeing the library (the fixture counts blocks) releases the shared list once.
}

// Each descriptor a text's structure leaves out is named in the load report, with the line its
// section began on and the descriptor it stood in.
TEST_F(LoaderTest, UnbalancedAndTruncatedTextsLoadWhatTheyCanAndSayso) {
    // The roots field counts the root descriptors that are kept. A root whose own end tag never
    // comes is dropped with everything in it, while a finished one stays, even if the text lacks
    // its last line.
    struct Case {
        const char* what;
        std::string text;
        uint32_t roots;
        const char* report;
    } cases[] = {
        {"end tags with nothing open", Lines({"16776961", "16776963", "16776986", "16776974", "16777002", "16776972"}), 0,
         "4 lines of the library text could not be read (the first is line 1)\n"},
        {"emitter outside an effect", Lines({"16776962", "name=lost", "16776963", "16776972"}), 0, "emitter \"lost\": no effect holds it (line 1)\n"},
        {"emitter inside an emitter", Lines({"16776960", "name=E", "16776962", "name=M", "16776962", "name=inner", "16776963", "16776963",
                                             "16776961", "16776972"}), 1,
         "emitter \"inner\" in \"M\": no effect holds it (line 5)\n"},
        {"effect never ended", Lines({"16776960", "name=open", "16776962", "16776985", "16776972"}), 0,
         "effect \"open\": the library text ends before it does (line 1)\n"
         "emitter without a name in \"open\": the library text ends before it does (line 3)\n"
         "ribbon emitter without a name: the library text ends before it does (line 4)\n"},
        {"sub-effect never ended", Lines({"16776960", "16776962", "16776960", "name=sub", "16776962", "16776972"}), 0, "effect \"sub\""},
        {"no end tag", Lines({"16776960", "name=a", "16776961"}), 1, "the library text is cut short: it ends without its last line\n"},
        {"end tag of another kind", Lines({"16776960", "16776963", "16776961", "16776972"}), 1,
         "1 line of the library text could not be read (line 2)\n"},
        {"folder never ended", Lines({"16776973", "name=f", "16776973", "16776960", "16776961", "16776972"}), 0,
         "folder \"f\": the library text ends before it does (line 1)\n"},
        {"second path twice", Lines({"16776960", "16776985", "path_node_count=2", "16777001", "16777001", "16776989", "1,2,3", "16776986",
                                     "16777002", "16776961", "16776963", "16776972"}), 1, "line 11"},
        {"second path left open", Lines({"16776960", "16776985", "16777001", "16776960", "16776985", "16776972"}), 0, "ribbon emitter"},
        {"cut in the middle of a line", "library_version=1\n16776960\nname=cut\n16776964\nglobal_life,0.0,1.", 0,
         "effect \"cut\": the library text ends before it does (line 2)\n"},
        {"effect end and start lost", Lines({"16776960", "name=A", "16776960", "name=B", "16776961", "16776972"}), 1,
         "effect \"B\": its lines were read into \"A\" (line 4)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded(LoadText(c.text));
        // A single bit is tested because a case that names a lost descriptor may set further
        // flags.
        EXPECT_TRUE(vyr_GetLibraryErrorStatus(loaded) & VYR_LOAD_SOME_DATA_NOT_LOADED);
        EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), c.roots);
        const std::string report = Report(loaded);
        if (strchr(c.report, '\n')) EXPECT_EQ(report.substr(0, strlen(c.report)), c.report);
        else EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
}

TEST_F(LoaderTest, DeepNestingAndTooManyDescriptorsStopTheReading) {
    std::string deep;
    // Ten thousand folders are opened and none is closed. A reader that called itself for each
    // level without a limit could run out of stack.
    for (int i = 0; i < 10000; i++) deep += "16776973\n";
    Loaded nested(LoadText(deep + "16776972\n"));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(nested), VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(nested), 0u);
    // Every folder is counted; the report lists the first ones and counts the rest.
    EXPECT_EQ(nested->load_report.item_count, 10000u);
    EXPECT_EQ(vyr_GetLibraryUnloadedCount(nested), (uint32_t)VYR_MAX_LISTED_UNLOADED);
    // The list stops at 64 items, and 10000 - 64 = 9936 remain to be counted.
    EXPECT_NE(Report(nested).find("and 9936 more\n"), std::string::npos);

    // Descriptors are made one after another until the count is reached; the effect after them is not read.
    std::string wide;
    // An emitter outside an effect has no place to go, so the library stays empty while the count
    // of descriptors made still climbs to the limit. Each pass adds two lines of text.
    for (int i = 0; i < VYR_MAX_READ_DESCRIPTORS; i++) wide += "16776962\n16776963\n"; // each dropped at once
    Loaded many(LoadText(wide + "16776960\nname=late\n16776961\n16776972\n"));
    EXPECT_EQ(vyr_GetLibraryErrorStatus(many), VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_CONTENT_NOT_LOADED);
    // All the dropped emitters are counted, and the effect that was not read is one more.
    EXPECT_EQ(many->load_report.item_count, (uint32_t)VYR_MAX_READ_DESCRIPTORS + 1);
    EXPECT_NE(Report(many).find("3 lines after line 131073 of the library text were not read\n"), std::string::npos);
    // The uid stops at the limit, so no descriptor was made for the late effect before reading
    // stopped.
    EXPECT_EQ(many->uid, (uint32_t)VYR_MAX_READ_DESCRIPTORS);
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(many), 0u);
}

TEST_F(LoaderTest, GarbageNeverCrashes) {
    // Fragments of real lines shuffled with random bytes; the fixture checks that nothing leaks.
    const char* words[] = {"16776960\n", "16776961\n", "16776962\n", "16776963\n", "16776964\n", "16776966\n", "16776973\n",
                           "16776974\n", "16776985\n", "16776986\n", "16776989\n", "16776995\n", "16777001\n", "16777002\n",
                           "16777003\n", "name=x\n", "base_life,0,1,0,0,0,0,0\n", "force3,0,2,0,1,1,0,0,0,0,1,0,1,0,0,0\n",
                           "1,2,3\n", "bookmark,1,1,0,b\n", "ribbon_path_morph=32\n", "path_node_count=2\n", "noise_algorithm=1\n",
                           "s,0,1,1,1,1,5,s\n", ",\n", "=\n", "\r\n", "\n"};
    // The seed is fixed, and the standard defines this generator's sequence, so a failing round
    // comes up again on the next run. Taking remainders directly avoids the distribution classes,
    // whose results may differ between standard libraries.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; round++) {
        std::string text;
        // Between 0 and 59 pieces, so an entirely empty text can occur too.
        const int count = (int)(random() % 60);
        for (int i = 0; i < count; i++) {
            // About one piece in five is a single random byte, which may be a null or a line
            // break. The string carries its own length, so a null byte does not end the text while
            // it is being built.
            if (random() % 5 == 0) text += (char)(random() % 256);
            else text += words[random() % (sizeof(words) / sizeof(words[0]))];
        }
        // Versions run from 0 to 7, so garbage also passes through the conversions for older files
        // and through a version above 6. The package holds an entry called s, the file named by
        // the shape line among the fragments.
        Loaded loaded(LoadText(text, random() % 8, nullptr, {{"s", "bytes"}}));
        // However bad the text is, a library object must come back, since the status and the
        // report are read from it.
        ASSERT_NE(loaded.library, nullptr);
        Report(loaded); // the message's length agrees with what it writes
    }
}

} // namespace
