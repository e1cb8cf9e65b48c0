// Pipeline templates, the per-context pipeline cache and compute objects on a mock device whose
// shaders are compiled for real: template defaults and setters, shader registrations, copies, the
// blend presets, lookups that build once per rendering description, failed builds, flushing, hot
// reload and freeing a template dropping pipelines in every context, and compute objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_list.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"
#include "resources/pipeline_layouts.h"
#include "resources/shaders.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

using test_kit::mock_calls;
using test_kit::mock_count;
using test_kit::mock_fail;
using test_kit::stdout_of;

namespace {

// The shaders go through the real compiler, so each must stay valid GLSL, but what they draw or
// compute does not matter: the mock device never runs them.
const char* const kVertex = "#version 450\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
const char* const kFragment = "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
const char* const kCompute = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n";

// The cache tests rely only on the two colour formats being different, because a pass's format is
// part of what a pipeline is looked up by.
enum : uint32_t { kRgba8 = 37, kBgra8 = 44, kD32 = 126 };

// A mock device with real shaders, a pipeline layout record standing for the default one, and
// contexts on the device's list whose caches the tests fill.
struct pipeline_fixture {
    // Declared first, so the device is destroyed last, after the destructor body has emptied the
    // caches and after the other members are gone. Moving it below them would take the device away
    // while they still exist.
    test_kit::test_device d{test_kit::with_shaders()};
    vesk_pipeline_layout_t layout = {};
    // Owned here as raw pointers; the destructor deletes them once their caches are flushed.
    std::vector<test_kit::mock_context*> contexts;
    vesk_shader_handle vertex, fragment;

    // One context is enough for most tests. Those that check that a reload or a freed template
    // reaches every cache ask for two.
    explicit pipeline_fixture(uint32_t context_count = 1) {
        // A lookup refuses a layout whose header word is missing, as
        // ATemplateWithoutALayoutIsRefused shows, so this hand-made record needs it before any
        // pipeline can be built.
        layout.header = vesk__object_word(vesk_struct_type_pipeline_layout);
        layout.device = device();
        // This has to be set before a template or compute object is created: both pick up the
        // device's default layout at creation, and the tests compare their layout with this
        // address.
        device()->default_pipeline_layout = &layout;
        // The upper bound for view counts: with 6 views the widest mask is 0x3F, which the view
        // count test expects.
        device()->max_multiview_view_count = 6;
        for (uint32_t i = 0; i < context_count; ++i) {
            contexts.push_back(new test_kit::mock_context(d));
            // Freeing a template and reloading a shader find the caches to clean through this
            // device list, so a context missing from it would keep stale pipelines.
            vesk__vec_push(d.allocator(), device()->contexts, contexts.back()->context);
        }
        vertex = vesk_CreateShader(device(), kVertex, vesk_shader_type_vertex, "corner", nullptr, 1);
        fragment = vesk_CreateShader(device(), kFragment, vesk_shader_type_fragment, "white", nullptr, 1);
    }
    // The order matters: a cache is flushed while its context and the device still exist, then the
    // context is deleted, and the device's list, which by then holds dangling pointers, is freed
    // last.
    ~pipeline_fixture() {
        for (test_kit::mock_context* c : contexts) {
            vesk__flush_pipeline_cache(c->context);
            delete c;
        }
        vesk__vec_free(d.allocator(), device()->contexts);
        // The layout member is destroyed before the device member, so the device must not keep
        // pointing at it during its own teardown.
        device()->default_pipeline_layout = nullptr;
    }

    vesk_device_t* device() const { return d.device; }
    vesk_context_t* context(uint32_t i = 0) const { return contexts[i]->context; }
    // The template ends up registered with both fixture shaders, so a reload of either one affects
    // its pipelines. The caller frees it with vesk_FreePipelineTemplate.
    vesk_pipeline_template_t* make_template(const char* name) {
        vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(device(), name);
        vesk_SetPipelineShaders(t, vertex, fragment);
        return t;
    }
    // Counts calls to the build slot, failed ones included: after a single failed build the result
    // is 1. A lookup answered from the cache leaves it unchanged.
    uint32_t builds() const { return mock_count(vesk_platform_slot_build_pipeline); }
};

// What a pass records into: one colour attachment of a format, or only a depth attachment.
vesk_command_list_t pass_list(vesk_context_t* context, uint32_t color_format, uint32_t depth_format = 0) {
    // Starting from zero makes two lists with the same arguments carry the same rendering
    // description. The tests rely on this when they make a fresh list for a second lookup and
    // expect the pipeline from the first.
    vesk_command_list_t list = {};
    list.context = context;
    list.device = context->device;
    // A colour format of 0 means no colour attachment at all, so the count has to follow it
    // instead of staying at 1.
    list.rendering.color_attachment_count = color_format ? 1 : 0;
    list.rendering.color_formats[0] = color_format;
    list.rendering.depth_format = depth_format;
    list.rendering.sample_count = 1;
    return list;
}

// Returns a copy of the shader's list in registration order, which lets a test compare the order
// as well as the members. A handle that resolves to no shader gives an empty list.
std::vector<vesk_pipeline_template_t*> templates_of(vesk_shader_handle handle) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    return shader ? std::vector<vesk_pipeline_template_t*>(shader->templates, shader->templates + vesk__vec_count(shader->templates))
                  : std::vector<vesk_pipeline_template_t*>{};
}

// Counts the key pairs, not the pipelines array: that array keeps its length when pipelines are
// dropped and their indexes become free, so only the pairs tell how many pipelines can be found.
uint32_t cached_pipelines(vesk_context_t* context) { return vesk__vec_count(context->pipeline_cache.pairs); }

// ------------------------------------------------------------------------------------------------
// Templates
// ------------------------------------------------------------------------------------------------

TEST(PipelineTemplates, ANewTemplateHasTheDefaults) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(f.device(), "plain");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header, 0x094E57u);
    EXPECT_STREQ(t->name, "plain");
    EXPECT_EQ(t->topology, 3u);
    EXPECT_EQ(t->polygon_mode, 0u);
    EXPECT_EQ(t->cull_mode, 0u);
    EXPECT_EQ(t->front_face, 1u);
    EXPECT_EQ(t->line_width, 1.0f);
    EXPECT_EQ(t->depth_compare_op, 3u);
    EXPECT_STREQ(t->vertex_entry_point, "main");
    EXPECT_STREQ(t->fragment_entry_point, "main");
    EXPECT_EQ(t->layout, &f.layout);
    // The preset returns by value, so the cast to a const reference gives the temporary an
    // address; it lives until the end of the full expression, long enough for memcmp. The 32 bytes
    // are the eight 32-bit fields of one blend state.
    EXPECT_EQ(memcmp(&t->blend, &(const vesk_color_blend_attachment_t&)vesk_PreMultiplyBlendState(), 32), 0);
    EXPECT_EQ(t->vertex_shader.value, 0u);
    // Valid means here that no build has failed. A template without shaders still counts as valid.
    EXPECT_TRUE(vesk_PipelineIsValid(t));
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineTemplates, ViewCountsAreClampedToOneAndTheDeviceMaximum) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(f.device(), "views");
    // Each expected mask has one low bit per view, after the count is brought into the range 1 to
    // 6. A count of 2 gives binary 11, or 0x3; both 7 and 1000 become 6 and give 0x3F; 0 becomes 1
    // and gives 0x1.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0x1}, {1, 0x1}, {2, 0x3}, {6, 0x3F}, {7, 0x3F}, {1000, 0x3F}};
    for (auto [count, mask] : cases) {
        vesk_SetPipelineViewCount(t, count);
        EXPECT_EQ(t->view_mask, mask) << count;
    }
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineTemplates, DepthTestSwitchesDepthBoundsAndStencilOff) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = vesk_CreatePipelineTemplate(f.device(), "depth");
    // Both start switched on, so the zeros below can come only from the depth test setter and not
    // from the template's defaults.
    t->stencil_test_enable = 1;
    t->depth_bounds_test_enable = 1;
    // The two arguments differ, so a setter that mixed up test and write would be noticed.
    vesk_SetPipelineDepthTest(t, 1, 0);
    EXPECT_EQ(t->depth_test_enable, 1u);
    EXPECT_EQ(t->depth_write_enable, 0u);
    EXPECT_EQ(t->stencil_test_enable, 0u);
    EXPECT_EQ(t->depth_bounds_test_enable, 0u);
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineTemplates, ShaderSettersKeepEachShadersListOfTemplates) {
    pipeline_fixture f;
    vesk_pipeline_template_t* a = vesk_CreatePipelineTemplate(f.device(), "a");
    vesk_pipeline_template_t* b = vesk_CreatePipelineTemplate(f.device(), "b");
    vesk_SetPipelineVertShader(a, f.vertex);
    vesk_SetPipelineVertShader(a, f.vertex); // the same shader twice: listed once
    vesk_SetPipelineShader(b, f.vertex);
    EXPECT_EQ(templates_of(f.vertex), (std::vector<vesk_pipeline_template_t*>{a, b}));

    vesk_SetPipelineVertShader(a, vesk_shader_handle{}); // the null handle is stored, registered nowhere
    EXPECT_EQ(a->vertex_shader.value, 0u);
    EXPECT_EQ(templates_of(f.vertex), (std::vector<vesk_pipeline_template_t*>{b}));

    // Template a left the vertex list when it took the null handle, so registering again puts it
    // behind b. The list holds the order of registration, not of creation.
    vesk_SetPipelineShaders(a, f.vertex, f.fragment);
    EXPECT_EQ(templates_of(f.vertex), (std::vector<vesk_pipeline_template_t*>{b, a}));
    EXPECT_EQ(templates_of(f.fragment), (std::vector<vesk_pipeline_template_t*>{a}));
    // The setter takes the handle whatever stage its shader was made for. Template a now holds
    // f.vertex in both slots, so the free below must leave no entry of a in that one list.
    vesk_SetPipelineFragShader(a, f.vertex); // replacing the fragment shader leaves its old list
    EXPECT_TRUE(templates_of(f.fragment).empty());

    vesk_FreePipelineTemplate(a); // freeing unregisters from both shaders
    EXPECT_EQ(templates_of(f.vertex), (std::vector<vesk_pipeline_template_t*>{b}));
    vesk_FreePipelineTemplate(b);
    EXPECT_TRUE(templates_of(f.vertex).empty());
}

TEST(PipelineTemplates, ACopyHasItsOwnVertexListsAndIsNotReloaded) {
    pipeline_fixture f;
    vesk_pipeline_template_t* source = f.make_template("source");
    // The settings from here to the attributes are of two kinds: those a copy takes over, such as
    // cull mode, depth test and blend, and those it starts afresh, the view mask and the flags.
    // The source gets non-zero values for both, so a zero in the copy shows a reset.
    vesk_SetPipelineCullMode(source, 2);
    vesk_SetPipelineDepthTest(source, 1, 1);
    vesk_SetPipelineDisableVertexInput(source);
    vesk_SetPipelineBlend(source, vesk_AdditiveBlendState());
    vesk_SetPipelineViewCount(source, 2);
    source->flags = vesk_pipeline_template_flag_build_failed;
    vesk_AddVertexInputBindingDescription(source, 0, 20, 0);
    // Gives locations 0, 1 and 2 at offsets 0, 4 and 8, all in binding 0. The checks on element 2
    // of the copy then show that the contents were copied, not just the count.
    for (uint32_t i = 0; i < 3; ++i) vesk_AddVertexAttribute(source, 0, i, 103, i * 4);

    vesk_pipeline_template_t* copy = vesk_CopyPipelineTemplate("copy", source);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "copy");
    EXPECT_EQ(copy->cull_mode, 2u);
    EXPECT_EQ(copy->depth_test_enable, 1u);
    EXPECT_EQ(copy->no_vertex_input, 1u);
    EXPECT_EQ(copy->blend.source_alpha_factor, 1u);
    EXPECT_EQ(copy->view_mask, 0u);
    EXPECT_EQ(copy->flags, 0u);
    EXPECT_EQ(copy->vertex_shader.value, f.vertex.value);
    ASSERT_EQ(vesk__vec_count(copy->vertex_attributes), 3u);
    // Sharing the array would let either template change the other's vertex input and would free
    // it twice. The attribute added to the copy below must therefore leave the source at three.
    EXPECT_NE(copy->vertex_attributes, source->vertex_attributes);
    EXPECT_EQ(copy->vertex_attributes[2].location, 2u);
    EXPECT_EQ(copy->vertex_attributes[2].format, 103u);
    EXPECT_EQ(vesk__vec_count(copy->vertex_bindings), 1u);
    vesk_AddVertexAttribute(copy, 0, 3, 103, 12);
    EXPECT_EQ(vesk__vec_count(source->vertex_attributes), 3u);
    // The copy uses the same vertex shader handle without being on the shader's list, so a reload
    // of that shader does not reach pipelines built from the copy.
    EXPECT_EQ(templates_of(f.vertex), (std::vector<vesk_pipeline_template_t*>{source})); // the copy is not registered

    vesk_ClearVertexAttributeDescriptions(copy);
    EXPECT_EQ(vesk__vec_count(copy->vertex_attributes), 0u);
    // Four attributes had been stored before the clear, so a capacity of at least four means that
    // only the count went back to zero and the block can be filled again.
    EXPECT_GE(vesk__vec_capacity(copy->vertex_attributes), 4u); // room kept
    vesk_FreePipelineTemplate(copy);
    vesk_FreePipelineTemplate(source);
}

TEST(PipelineTemplates, BlendPresetsHoldTheirTable) {
    struct preset_case {
        const char* name;
        vesk_color_blend_attachment_t (*preset)();
        vesk_color_blend_attachment_t expected;
    };
    // The eight values follow the field order of the blend struct, which the Vulkan backend hands
    // over byte for byte as a VkPipelineColorBlendAttachmentState. Reordering the fields would
    // break that copy as well as this table.
    const preset_case cases[] = {
        {"additive", vesk_AdditiveBlendState, {1, 1, 1, 0, 1, 1, 0, 15}},
        {"additive 2", vesk_AdditiveBlendState2, {1, 1, 1, 0, 6, 8, 0, 15}},
        {"alpha only", vesk_AlphaOnlyBlendState, {1, 1, 1, 0, 1, 7, 0, 8}},
        {"none", vesk_BlendStateNone, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"opaque", vesk_BlendStateOpaque, {0, 0, 0, 0, 0, 0, 0, 15}},
        {"alpha", vesk_AlphaBlendState, {1, 1, 7, 0, 1, 7, 0, 15}},
        {"premultiplied", vesk_PreMultiplyBlendState, {1, 1, 7, 0, 1, 7, 0, 15}},
        {"premultiplied for swap", vesk_PreMultiplyBlendStateForSwap, {1, 1, 7, 0, 1, 0, 0, 15}},
        {"max alpha", vesk_MaxAlphaBlendState, {1, 6, 9, 0, 1, 7, 0, 15}},
        {"imgui", vesk_ImGuiBlendState, {1, 6, 7, 0, 7, 0, 0, 15}},
    };
    for (const preset_case& c : cases) {
        vesk_color_blend_attachment_t got = c.preset();
        // A byte comparison covers every field at once. It works because the struct is made of
        // eight equally sized integers with no padding between them.
        EXPECT_EQ(memcmp(&got, &c.expected, sizeof(got)), 0) << c.name;
    }
}

// ------------------------------------------------------------------------------------------------
// The pipeline cache
// ------------------------------------------------------------------------------------------------

TEST(PipelineCache, OnePipelinePerRenderingDescriptionBuiltOnce) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = f.make_template("sprites");
    vesk_command_list_t rgba = pass_list(f.context(), kRgba8);
    vesk_command_list_t bgra = pass_list(f.context(), kBgra8);

    vesk_pipeline_t* first = vesk_GetPipeline(t, &rgba);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vesk_GetPipeline(t, &rgba), first);
    EXPECT_EQ(f.builds(), 1u);
    EXPECT_EQ(first->pipeline_template, t);
    EXPECT_EQ(vesk_GetPipelineLayout(first), &f.layout);

    vesk_pipeline_t* second = vesk_GetPipeline(t, &bgra);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(f.builds(), 2u);
    EXPECT_EQ(vesk_GetPipeline(t, &bgra), second);
    // Asking for the first description again, after the second was inserted, shows that the
    // insertion did not redirect the older pair to another pipeline.
    EXPECT_EQ(vesk_GetPipeline(t, &rgba), first);
    EXPECT_EQ(f.builds(), 2u);

    const vesk_pipeline_cache_t& cache = f.context()->pipeline_cache;
    ASSERT_EQ(vesk__vec_count(cache.pairs), 2u);
    // The keys must be strictly ascending, since equal keys would make one of the two pipelines
    // impossible to reach.
    EXPECT_LT(cache.pairs[0].key, cache.pairs[1].key);
    for (uint32_t i = 0; i < 2; ++i) {
        // Which pipeline sorts first depends on the key values, so the test works out the key to
        // learn which one a pair stands for. The pair's index, not its position, then leads to the
        // pipeline in the separate array.
        bool is_rgba = cache.pairs[i].key == vesk__pipeline_key(t, &rgba.rendering);
        EXPECT_EQ(cache.pipelines[cache.pairs[i].index], is_rgba ? first : second);
    }
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineCache, PairsStaySortedAcrossManyDescriptions) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = f.make_template("many");
    std::vector<vesk_pipeline_t*> built;
    // Every format from 1 to 40 gives its own description and so its own key. The keys need not
    // arrive in ascending order, so pairs get inserted among existing ones as well as at the end.
    for (uint32_t format = 1; format <= 40; ++format) {
        vesk_command_list_t list = pass_list(f.context(), format);
        built.push_back(vesk_GetPipeline(t, &list));
    }
    const vesk_pipeline_cache_t& cache = f.context()->pipeline_cache;
    ASSERT_EQ(vesk__vec_count(cache.pairs), 40u);
    EXPECT_TRUE(std::is_sorted(cache.pairs, cache.pairs + 40, [](auto& x, auto& y) { return x.key < y.key; }));
    // The second round uses new lists with equal contents. Each must return the pointer stored in
    // the first round, and the build count must stay at 40, so every pair still leads to its own
    // pipeline after all the insertions.
    for (uint32_t format = 1; format <= 40; ++format) {
        vesk_command_list_t list = pass_list(f.context(), format);
        EXPECT_EQ(vesk_GetPipeline(t, &list), built[format - 1]) << format;
    }
    EXPECT_EQ(f.builds(), 40u);
    vesk_FreePipelineTemplate(t);
}

// Name, shaders, settings and pass are all equal here, so only the identity of the template can
// separate the keys. Without it in the key, freeing one twin would take away the other's pipeline.
TEST(PipelineCache, TwoTemplatesWithTheSameSettingsGetTwoPipelines) {
    pipeline_fixture f;
    vesk_pipeline_template_t* a = f.make_template("twin");
    vesk_pipeline_template_t* b = f.make_template("twin");
    vesk_command_list_t list = pass_list(f.context(), kRgba8);
    vesk_pipeline_t* pa = vesk_GetPipeline(a, &list);
    vesk_pipeline_t* pb = vesk_GetPipeline(b, &list);
    EXPECT_NE(pa, nullptr);
    EXPECT_NE(pb, nullptr);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(cached_pipelines(f.context()), 2u);
    vesk_FreePipelineTemplate(a);
    vesk_FreePipelineTemplate(b);
}

TEST(PipelineCache, AFailedBuildMarksTheTemplateAndIsNotRetried) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = f.make_template("broken");
    vesk_command_list_t list = pass_list(f.context(), kRgba8);
    mock_fail(vesk_platform_slot_build_pipeline);
    vesk_pipeline_t* pipeline = nullptr;
    std::string printed = stdout_of([&] { pipeline = vesk_GetPipeline(t, &list); });
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(printed, "\033[1;33mERROR: Unable to build and cache pipeline [broken]. Check the log and validation errors for the "
                       "most recent errors.\n\033[0m");
    // The failure is remembered on the template, not in the cache: no pair is stored for it.
    EXPECT_FALSE(vesk_PipelineIsValid(t));
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_pipeline_backend), 1u); // the half-built pipeline is destroyed
    EXPECT_EQ(cached_pipelines(f.context()), 0u);

    // The build slot would succeed from here on, yet the lookup still returns null, prints nothing
    // and leaves the build count at 1. The flag on the template stops it before the backend is
    // asked, which keeps a broken template from printing an error on every draw.
    mock_fail(vesk_platform_slot_build_pipeline, false);
    printed = stdout_of([&] { pipeline = vesk_GetPipeline(t, &list); });
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(f.builds(), 1u);
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineCache, ATemplateWithoutALayoutIsRefused) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = f.make_template("loose");
    vesk_command_list_t list = pass_list(f.context(), kRgba8);
    vesk_pipeline_layout_t not_a_layout = {}; // no header word
    // A null layout and one without its header word are refused alike. The second round also shows
    // that the first refusal left no mark, because a template flagged as failed would return null
    // without printing.
    for (vesk_pipeline_layout_t* layout : {(vesk_pipeline_layout_t*)nullptr, &not_a_layout}) {
        vesk_SetPipelineLayout(t, layout);
        vesk_pipeline_t* pipeline = nullptr;
        std::string printed = stdout_of([&] { pipeline = vesk_GetPipeline(t, &list); });
        EXPECT_EQ(pipeline, nullptr);
        EXPECT_NE(printed.find("ERROR: You're trying to build a pipeline (loose) that has no pipeline layout configured."),
                  std::string::npos)
            << printed;
    }
    EXPECT_EQ(f.builds(), 0u);
    // Unlike a failed build, a missing layout does not flag the template, so setting a proper
    // layout later is enough to let it build.
    EXPECT_TRUE(vesk_PipelineIsValid(t));
    vesk_FreePipelineTemplate(t);
}

TEST(PipelineCache, AFlushedCacheBuildsAgainAndReusesNothingStale) {
    pipeline_fixture f;
    vesk_pipeline_template_t* t = f.make_template("flushed");
    vesk_command_list_t list = pass_list(f.context(), kRgba8);
    ASSERT_NE(vesk_GetPipeline(t, &list), nullptr);
    vesk__flush_pipeline_cache(f.context());
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_pipeline_backend), 1u);
    // The flush releases the arrays as well as the pipelines, leaving null pointers. The lookup
    // below must therefore be able to fill a cache that starts from nothing.
    EXPECT_EQ(f.context()->pipeline_cache.pairs, nullptr);
    EXPECT_EQ(f.context()->pipeline_cache.pipelines, nullptr);
    EXPECT_NE(vesk_GetPipeline(t, &list), nullptr);
    // The count proves the rebuild. Comparing addresses would not, since a new pipeline may land
    // in the memory of the old one.
    EXPECT_EQ(f.builds(), 2u);
    vesk_FreePipelineTemplate(t);
}

// A reload callback that reports what the test says.
uint32_t answer_reload(vesk_shader_t*, uint32_t, void* answer) { return *(uint32_t*)answer; }

TEST(PipelineCache, AReloadedShaderDropsItsTemplatesPipelinesInEveryContext) {
    pipeline_fixture f(2);
    vesk_pipeline_template_t* reloaded = f.make_template("reloaded");
    vesk_pipeline_template_t* other = vesk_CreatePipelineTemplate(f.device(), "other");
    vesk_shader_handle other_vertex = vesk_CreateShader(f.device(), kVertex, vesk_shader_type_vertex, "other", nullptr, 1);
    // This template has its own vertex shader and no fragment shader, so it shares nothing with
    // the one being reloaded. Its pipelines must survive everything below.
    vesk_SetPipelineShaders(other, other_vertex, vesk_shader_handle{});
    uint32_t answer = vesk_shader_reload_failed;
    // The callback reads the answer through this pointer at each check, so changing the variable
    // later changes the outcome without registering again.
    vesk_SetShaderReloadCallback(f.fragment, answer_reload, nullptr, &answer);
    vesk_SetShaderHotReload(f.fragment, 1);

    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t format : {kRgba8, kBgra8}) {
            vesk_command_list_t list = pass_list(f.context(c), format);
            ASSERT_NE(vesk_GetPipeline(reloaded, &list), nullptr);
            ASSERT_NE(vesk_GetPipeline(other, &list), nullptr);
        }
    }
    reloaded->flags |= vesk_pipeline_template_flag_build_failed; // as after a failed build
    // Two contexts, two formats and two templates make 2 * 2 * 2 = 8 builds, four in each cache.
    EXPECT_EQ(f.builds(), 8u);

    EXPECT_EQ(vesk_CheckShaderHotReload(f.device()), 0u); // a failed reload keeps every pipeline
    EXPECT_EQ(cached_pipelines(f.context(0)) + cached_pipelines(f.context(1)), 8u);
    EXPECT_FALSE(vesk_PipelineIsValid(reloaded));

    answer = vesk_shader_reload_compiled;
    EXPECT_EQ(vesk_CheckShaderHotReload(f.device()), 1u);
    // A successful reload also clears the failed mark, which is what gives a template a new chance
    // after its shader source is corrected.
    EXPECT_TRUE(vesk_PipelineIsValid(reloaded));
    for (uint32_t c = 0; c < 2; ++c) {
        const vesk_pipeline_cache_t& cache = f.context(c)->pipeline_cache;
        ASSERT_EQ(vesk__vec_count(cache.pairs), 2u);
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(cache.pipelines[cache.pairs[i].index]->pipeline_template, other);
        // Each cache held four pipelines and lost the two of the reloaded template. Their places
        // in the pipelines array are kept as free indexes, so the indexes in the surviving pairs
        // stay correct.
        EXPECT_EQ(vesk__vec_count(cache.free_indexes), 2u);
    }
    // Two dropped pipelines in each of two contexts; the untouched template accounts for none.
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_pipeline_backend), 4u);

    // The next lookups build again, reusing the freed indexes.
    for (uint32_t c = 0; c < 2; ++c) {
        vesk_command_list_t list = pass_list(f.context(c), kRgba8);
        EXPECT_NE(vesk_GetPipeline(reloaded, &list), nullptr);
        EXPECT_EQ(vesk__vec_count(f.context(c)->pipeline_cache.free_indexes), 1u);
        // The array stays at four entries because the new pipeline took one of the two free
        // places, leaving one. Growing to five would mean the free list was ignored.
        EXPECT_EQ(vesk__vec_count(f.context(c)->pipeline_cache.pipelines), 4u);
    }
    EXPECT_EQ(f.builds(), 10u);
    vesk_FreePipelineTemplate(reloaded);
    vesk_FreePipelineTemplate(other);
}

TEST(PipelineCache, FreeingATemplateDropsItsPipelinesSoANewTemplateNeverFindsThem) {
    pipeline_fixture f(2);
    vesk_pipeline_template_t* kept = f.make_template("kept");
    vesk_pipeline_template_t* freed = f.make_template("freed");
    for (uint32_t c = 0; c < 2; ++c) {
        vesk_command_list_t list = pass_list(f.context(c), kRgba8);
        vesk_GetPipeline(kept, &list);
        vesk_GetPipeline(freed, &list);
    }
    // Taken as a starting value, because only the waits caused by the free are of interest.
    uint32_t idle_waits = mock_count(vesk_platform_slot_wait_for_idle_device);
    vesk_FreePipelineTemplate(freed);
    // Both contexts lose a pipeline, yet one wait for the whole device covers them. It has to come
    // before the pipelines are destroyed.
    EXPECT_EQ(mock_count(vesk_platform_slot_wait_for_idle_device), idle_waits + 1); // they may still be in use on the GPU
    for (uint32_t c = 0; c < 2; ++c) {
        const vesk_pipeline_cache_t& cache = f.context(c)->pipeline_cache;
        ASSERT_EQ(vesk__vec_count(cache.pairs), 1u);
        EXPECT_EQ(cache.pipelines[cache.pairs[0].index]->pipeline_template, kept);
    }
    // A template made in the freed one's block builds its own pipeline.
    vesk_pipeline_template_t* again = f.make_template("again");
    vesk_command_list_t list = pass_list(f.context(0), kRgba8);
    vesk_pipeline_t* pipeline = vesk_GetPipeline(again, &list);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->pipeline_template, again);
    // Four builds came from two templates in two contexts, and the new template adds the fifth. A
    // count of 4 would mean that the lookup had found a pipeline left behind by the freed
    // template.
    EXPECT_EQ(f.builds(), 5u);

    uint32_t waits_before = mock_count(vesk_platform_slot_wait_for_idle_device);
    vesk_pipeline_template_t* unused = f.make_template("unused");
    vesk_FreePipelineTemplate(unused); // nothing built from it: no wait
    EXPECT_EQ(mock_count(vesk_platform_slot_wait_for_idle_device), waits_before);
    vesk_FreePipelineTemplate(again);
    vesk_FreePipelineTemplate(kept);
}

// ------------------------------------------------------------------------------------------------
// Compute objects
// ------------------------------------------------------------------------------------------------

std::vector<vesk_compute_t*> computes_of(vesk_shader_handle handle) {
    // There is no check for null here, unlike in templates_of, so the handle must belong to a
    // living shader.
    vesk_shader_t* shader = vesk_GetShader(handle);
    return std::vector<vesk_compute_t*>(shader->computes, shader->computes + vesk__vec_count(shader->computes));
}

uint32_t live_computes(vesk_device_t* device) { return vesk_GetDeviceResourceCount(device, vesk_device_store_compute_pipelines); }

TEST(ComputePipelines, AFailedBuildLeavesNothingBehind) {
    pipeline_fixture f;
    vesk_shader_handle shader = vesk_CreateShader(f.device(), kCompute, vesk_shader_type_compute, "fill", nullptr, 1);
    // The failure comes in the last step, after the backend part of the object exists. The
    // creation must therefore undo everything: the backend, the slot in the store and the entry on
    // the shader's list.
    mock_fail(vesk_platform_slot_finish_compute);
    vesk_compute_handle handle = vesk_CreateCompute(f.device(), shader);
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(handle.store, nullptr);
    EXPECT_EQ(live_computes(f.device()), 0u);
    EXPECT_TRUE(computes_of(shader).empty());
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_compute_backend), 1u);

    mock_fail(vesk_platform_slot_finish_compute, false);
    vesk_compute_handle made = vesk_CreateCompute(f.device(), shader);
    // Index 0 is what the failed attempt had used, so getting it again shows that the slot did not
    // leak.
    EXPECT_EQ(vesk__handle_index(made.value), 0u); // the slot was given back
    EXPECT_EQ(live_computes(f.device()), 1u);
}

TEST(ComputePipelines, ComputeObjectsAreListedOnTheirShaderAndRebuiltByAReload) {
    pipeline_fixture f;
    vesk_shader_handle shader = vesk_CreateShader(f.device(), kCompute, vesk_shader_type_compute, "fill", nullptr, 1);
    vesk_compute_handle first = vesk_CreateCompute(f.device(), shader);
    vesk_compute_handle second = vesk_CreateCompute(f.device(), shader);
    vesk_compute_t* a = vesk_GetCompute(first);
    vesk_compute_t* b = vesk_GetCompute(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->layout, &f.layout);
    EXPECT_EQ(a->shader.value, shader.value);
    // Both objects appear in the order of creation. A reload uses this list to find what it has to
    // rebuild.
    EXPECT_EQ(computes_of(shader), (std::vector<vesk_compute_t*>{a, b}));

    uint32_t answer = vesk_shader_reload_compiled;
    vesk_SetShaderReloadCallback(shader, answer_reload, nullptr, &answer);
    vesk_SetShaderHotReload(shader, 1);
    EXPECT_EQ(vesk_CheckShaderHotReload(f.device()), 1u);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_compute_backend), 2u);
    // Two from the creations and two from the reload. The same holds for the finish calls, while
    // the two cleanups belong to the old backends, which the reload replaces inside the existing
    // objects.
    EXPECT_EQ(mock_count(vesk_platform_slot_new_compute_backend), 4u);
    EXPECT_EQ(mock_count(vesk_platform_slot_finish_compute), 4u);
    EXPECT_EQ(vesk_GetCompute(first), a); // same handle, same object

    // The cleanup takes the object, not its handle. Afterwards the old handle resolves to null
    // instead of a dead object, and the shader no longer lists it, so a later reload would rebuild
    // only b.
    vesk__cleanup_compute(a);
    EXPECT_EQ(vesk_GetCompute(first), nullptr);
    EXPECT_EQ(computes_of(shader), (std::vector<vesk_compute_t*>{b}));
    EXPECT_EQ(live_computes(f.device()), 1u);
}

} // namespace
