// The whole editor idle on lavapipe (validation off) in a 1280x768 window, kept drawing at its
// update rate (at rest it would draw nothing): the main thread's CPU time per rendered frame,
// the process's (lavapipe renders on its own threads) and the frames per
// second, over a stretch of frames after the start-up has settled. BM_EditorIdleFrameWithLibrary
// opens the sample library's four effects repeated to 4, 40, 400 and 2,000 effects
// (sample_library.h), every row closed, and measures once it is open. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_editor_idle
#include <filesystem>

#include "editor_session.h"
#include "support/vyr/sample_library.h"

namespace {

void BM_EditorIdleFrame(benchmark::State& state) {
    editor_bench::Session session;
    editor_bench::Run(state, &session);
}
BENCHMARK(BM_EditorIdleFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

struct OpenLibrary {
    uint32_t effects = 0;
    bool open = false;
};

// The measured stretch starts only once the library given on the command line is open.
void wait_for_library(editor_bench::Session* session, int frame) {
    OpenLibrary* wanted = (OpenLibrary*)session->user;
    if (wanted->open) return;
    const vyr_library_s* library = vyr_editor::editor.document.library;
    wanted->open = library && library->effects.size == wanted->effects;
    session->settle_frames = frame + editor_bench::kSettleFrames;
}

void BM_EditorIdleFrameWithLibrary(benchmark::State& state) {
    test_kit::temporary_folder folder;
    const std::string library = folder.path + "/Library";
    OpenLibrary wanted;
    wanted.effects = (uint32_t)state.range(0);
    test_kit::WriteSampleLibraryFolder(library, wanted.effects);
    editor_bench::Session session;
    session.user = &wanted;
    session.on_frame = wait_for_library;
    session.library = library;
    editor_bench::Run(state, &session);
    state.counters["roots"] = (double)wanted.effects;
}
BENCHMARK(BM_EditorIdleFrameWithLibrary)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
