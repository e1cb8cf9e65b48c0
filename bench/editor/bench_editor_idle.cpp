// The whole editor idle on lavapipe (validation off) in a 1280x768 window, kept drawing at its
// update rate (at rest it would draw nothing): the main thread's CPU time per rendered frame,
// the process's (lavapipe renders on its own threads) and the frames per
// second, over a stretch of frames after the start-up has settled. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_editor_idle
#include "editor_session.h"

namespace {

void BM_EditorIdleFrame(benchmark::State& state) {
    editor_bench::Session session;
    editor_bench::Run(state, &session);
}
BENCHMARK(BM_EditorIdleFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
