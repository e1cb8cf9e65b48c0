// vesk_GetPipeline on a hit, in nanoseconds: one 64-byte hash and one binary search over a context's
// cache holding 50 pipelines (ten templates, five rendering descriptions each). Runs on a mock
// device and context: the builds are the mock's, the lookups are the real ones.

#include <benchmark/benchmark.h>

#include <vector>

#include "commands/command_list.h"
#include "pipelines/pipelines.h"
#include "resources/pipeline_layouts.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

void BM_GetPipelineHit(benchmark::State& state) {
    test_kit::mock_reset();
    test_kit::test_device d{test_kit::mock()};
    test_kit::mock_context c(d);
    vesk_pipeline_layout_t layout = {};
    layout.header = vesk__object_word(vesk_struct_type_pipeline_layout);
    d.device->default_pipeline_layout = &layout;

    std::vector<vesk_pipeline_template_t*> templates;
    std::vector<vesk_command_list_t> lists(5);
    for (uint32_t i = 0; i < lists.size(); ++i) {
        lists[i].context = c.context;
        lists[i].device = d.device;
        lists[i].rendering.color_attachment_count = 1;
        lists[i].rendering.color_formats[0] = 37 + i;
        lists[i].rendering.sample_count = 1;
    }
    for (int t = 0; t < 10; ++t) {
        templates.push_back(vesk_CreatePipelineTemplate(d.device, "bench"));
        for (vesk_command_list_t& list : lists) vesk_GetPipeline(templates.back(), &list);
    }
    size_t i = 0;
    for (auto _ : state) {
        vesk_pipeline_t* pipeline = vesk_GetPipeline(templates[i % templates.size()], &lists[i % lists.size()]);
        benchmark::DoNotOptimize(pipeline);
        ++i;
    }
    state.counters["cached"] = (double)vesk__vec_count(c.context->pipeline_cache.pairs);

    vesk__flush_pipeline_cache(c.context);
    for (vesk_pipeline_template_t* t : templates) vesk_FreePipelineTemplate(t);
    d.device->default_pipeline_layout = nullptr;
}
BENCHMARK(BM_GetPipelineHit);

} // namespace
