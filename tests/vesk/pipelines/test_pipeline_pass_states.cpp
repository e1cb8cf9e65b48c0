// The states of a graphics pipeline that follow the pass it is built for, as the Vulkan backend
// fills them, without a GPU: the pass's sample count, and one blend state per colour attachment,
// the template's with a fragment stage and a silent one without (no colour comes out to blend).

#include <gtest/gtest.h>

#include <string.h>

#include "pipelines/pipelines.h"
#include "vulkan/vk_backend.h"

namespace {

TEST(PipelinePassStates, SampleCountAndBlendStatesFollowThePassAndTheStages) {
    vesk_pipeline_template_t pipeline_template = {};
    pipeline_template.blend = vesk_AdditiveBlendState();
    VkPipelineColorBlendAttachmentState template_blend;
    memcpy(&template_blend, &pipeline_template.blend, sizeof(template_blend));
    const VkPipelineColorBlendAttachmentState silent = {};

    struct pass_case {
        const char* what;
        uint32_t colours, samples;
        bool fragment;
        VkSampleCountFlagBits rasterization_samples;
        const VkPipelineColorBlendAttachmentState* blend;
    };
    const pass_case cases[] = {
        {"one colour, one sample", 1, 1, true, VK_SAMPLE_COUNT_1_BIT, &template_blend},
        {"two colours, four samples", 2, 4, true, VK_SAMPLE_COUNT_4_BIT, &template_blend},
        {"a description of sample count 0 counts as one", 1, 0, true, VK_SAMPLE_COUNT_1_BIT, &template_blend},
        {"no fragment stage, two colours", 2, 1, false, VK_SAMPLE_COUNT_1_BIT, &silent},
        {"no fragment stage, four samples", 1, 4, false, VK_SAMPLE_COUNT_4_BIT, &silent},
        {"depth only", 0, 1, false, VK_SAMPLE_COUNT_1_BIT, nullptr},
    };
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk_rendering_description_t rendering = {};
        rendering.color_attachment_count = c.colours;
        rendering.sample_count = c.samples;
        vesk_vk_pass_states_t states;
        memset(&states, 0xCD, sizeof(states));
        vesk__vk_fill_pass_states(&pipeline_template, &rendering, c.fragment, &states);
        EXPECT_EQ(states.multisample.rasterizationSamples, c.rasterization_samples);
        EXPECT_EQ(states.blend.attachmentCount, c.colours) << "one blend state per colour attachment, whatever the stages";
        EXPECT_EQ(states.blend.logicOpEnable, VK_FALSE);
        if (c.colours == 0) {
            EXPECT_EQ(states.blend.pAttachments, nullptr);
            continue;
        }
        ASSERT_EQ(states.blend.pAttachments, states.blend_attachments);
        for (uint32_t i = 0; i < c.colours; ++i) EXPECT_EQ(memcmp(&states.blend_attachments[i], c.blend, sizeof(*c.blend)), 0) << i;
    }
}

} // namespace
