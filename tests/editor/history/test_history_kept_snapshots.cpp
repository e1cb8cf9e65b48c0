// Kept snapshots change how undo, redo and a History jump reach a revision, not what they reach:
// over seeded random sessions on an effect of emitters with forces, paths, a ribbon and a sub-effect
// (value and graph edits, effect and emitter hues, gradient colours, emitters cloned, deleted, moved
// and renamed, undo, redo, jumps, commits after an undo, the history deleted), with a snapshot kept
// every one to three revisions, a move to a revision gives the state a replay from revision 0 gives:
// every shown descriptor with its graphs, settings, paths, name and visible children, which ones are
// hidden, the effect's library text, and what the hue rows start from. (A kept snapshot holds the
// state as it was committed: what no revision records, because it changed only hidden descriptors or
// nothing a state hash holds, such as the place of a hidden emitter another one moved past or a hue
// row moved on a grey gradient, is given back as it was then.) The move's path map is what a rebuild
// makes, its colour ramps plot the effect's colours, and another effect is left as it was.
// The kept snapshots stay within their count and memory bounds.
// A failure names its seed; VYR_KEPT_SEED=s runs seed s in place of the first.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/composition.h"
#include "colours/colours.h"
#include "curves/curves.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "interface/widget_edits.h"
#include "library/library.h"
#include "library/library_context.h"
#include "support/editor/edit_driver.h"
#include "support/editor/graph_hash.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// Whether a record's colour copies give some hue with the other two at one of their nodes' times: a
// grey gradient looks the same at every hue, so a hue row moved on it made no revision.
bool has_hue(const vyr_graph_s copies[3]) {
    for (uint32_t c = 0; c < 3; c++) {
        for (uint32_t i = 0; i < vyr__graph_node_count(&copies[c]); i++) {
            const float t = vyr__graph_node(&copies[c], i)->frame;
            float v[3];
            for (uint32_t k = 0; k < 3; k++) v[k] = vyr__get_linear_graph_value_by_percent_of_life(&copies[k], t);
            if (fabsf(v[0] - v[1]) > 1e-4f || fabsf(v[1] - v[2]) > 1e-4f) return true;
        }
    }
    return false;
}

// Everything a move writes of one shown descriptor, a line: its state hash, its graphs bit for bit,
// its maximum life, its path slots, its visible children in order, and what the hue rows start from
// (the colour copies, and the hue and colour factor of a record whose copies have a hue).
std::string describe(History* history, vyr_effect_descriptor_s* d) {
    vyr_hasher_s graphs, copies;
    vyr__hasher_reset(&graphs, 0);
    vyr__hasher_reset(&copies, 0);
    test_kit::FeedGraphList(&graphs, d->library, d->common.graph_list);
    test_kit::FeedGraphList(&graphs, d->library, d->common.transform_graph_list);
    const EmitterData* data = GetEmitterData(history, d);
    if (data)
        for (const vyr_graph_s& copy : data->color_copies) test_kit::FeedGraph(&copies, &copy);
    const bool coloured = data && has_hue(data->color_copies);
    std::string children;
    for (const vyr_effect_descriptor_s* child : d->children)
        if (!vyr__is_descriptor_hidden(child)) children += std::string(" ") + child->name.c_str();
    char line[512];
    snprintf(line, sizeof line, "%s%s: state %016llx, graphs %016llx, life %.9g, paths %u %u, copies %016llx, hue %.9g factor %.9g, children%s\n",
             d->name.c_str(), vyr__is_descriptor_hidden(d) ? " (hidden)" : "", (unsigned long long)HashEffectState(d),
             (unsigned long long)vyr__get_hash(&graphs), d->common.max_life, d->common.path, d->common.second_path,
             (unsigned long long)vyr__get_hash(&copies), coloured ? fmodf(data->hue, 360.0f) : 0.0f, coloured ? data->color_factor : 1.0f,
             children.c_str());
    return line;
}

// The tree under `d`, parents first: the visible children in order, then the hidden ones by key,
// which (with all below them) are their names alone.
void describe_tree(History* history, vyr_effect_descriptor_s* d, bool hidden_above, std::string* text) {
    const bool hidden = hidden_above || vyr__is_descriptor_hidden(d);
    *text += hidden ? std::string(d->name.c_str()) + " (hidden)\n" : describe(history, d);
    std::vector<vyr_effect_descriptor_s*> later;
    for (vyr_effect_descriptor_s* child : d->children) {
        if (vyr__is_descriptor_hidden(child)) later.push_back(child);
        else describe_tree(history, child, hidden, text);
    }
    std::sort(later.begin(), later.end(), [](const vyr_effect_descriptor_s* a, const vyr_effect_descriptor_s* b) { return DescriptorKey(a) < DescriptorKey(b); });
    for (vyr_effect_descriptor_s* child : later) describe_tree(history, child, true, text);
}

// The whole tree under `effect` and its library text.
std::string fingerprint(History* history, vyr_effect_descriptor_s* effect) {
    std::string text;
    describe_tree(history, effect, false, &text);
    vyr_stream_s stream = {};
    vyr_StreamEffects(effect, effect->library, &stream);
    if (stream.data) text.append(stream.data, strnlen(stream.data, (size_t)stream.size));
    stream.Free();
    return text;
}

// The lines where two texts differ (the first five).
std::string difference(const std::string& a, const std::string& b) {
    std::string out;
    size_t at_a = 0, at_b = 0;
    for (uint32_t shown = 0; shown < 5 && (at_a < a.size() || at_b < b.size());) {
        const size_t end_a = std::min(a.find('\n', at_a), a.size()), end_b = std::min(b.find('\n', at_b), b.size());
        const std::string line_a = a.substr(at_a, end_a - at_a), line_b = b.substr(at_b, end_b - at_b);
        if (line_a != line_b) {
            out += "  kept:   " + line_a + "\n  replay: " + line_b + "\n";
            shown++;
        }
        at_a = end_a + 1;
        at_b = end_b + 1;
    }
    return out;
}

class KeptSnapshots : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        fire = test_kit::RichEffect(library, "Fire", 3); // E0 (with Sub[S0]), E1, E2, R
        smoke = test_kit::RichEffect(library, "Smoke", 1);
        InitPropertyChangeTiers(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        CreatePresetGadients(&editor->colours);
        SettleLibrary();
        Select(smoke);
        Select(fire);
        drive.editor = editor.get();
    }

    EmitterData* Data() { return GetEmitterData(&editor->history, fire); }
    int32_t Current() { return Data()->current_revision; }
    // Fire's visible emitters and ribbons at any depth.
    std::vector<vyr_effect_descriptor_s*> Emitters(bool particles_only) {
        std::vector<vyr_effect_descriptor_s*> out;
        vyr__walk_descriptors(&fire, 1, [&](vyr_effect_descriptor_s* d) {
            bool shown = true;
            for (const vyr_effect_descriptor_s* up = d; up; up = up->parent) shown = shown && !vyr__is_descriptor_hidden(up);
            if (shown && (d->type == vyr_type_emitter || (!particles_only && d->type == vyr_type_ribbon_emitter))) out.push_back(d);
            return false;
        });
        return out;
    }
    void Command(void (*command)(LibraryContext&)) {
        editor->library_pane.menu_command_done = false;
        LibraryContext context = LibraryContextOf(editor.get());
        command(context);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    void SelectNode(vyr_effect_descriptor_s* d) {
        Select(fire);
        if (d != fire) Select(d);
        editor->selection.selected_tree_node = d;
    }
    void Rename(vyr_effect_descriptor_s* emitter, const char* name) {
        SelectNode(emitter);
        RenameBuffer* buffer = &editor->library_pane.rename[Rename_Emitter];
        snprintf(buffer->text, sizeof buffer->text, "%s", name);
        buffer->length = (uint32_t)strlen(buffer->text) + 1;
        LibraryContext context = LibraryContextOf(editor.get());
        RenameTreeNode(context, emitter, Rename_Emitter);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }

    // Fire moved to `target` through the door, as undo, redo and a History jump move it, the selection
    // left as it is: the preview's GPU rows follow the move.
    bool Move(uint32_t target) {
        Edit move;
        move.kind = EditKind_Revision;
        move.descriptor = fire;
        move.revision = target;
        return ApplyEdit(EditContextOf(editor.get()), move).applied;
    }
    // A move to `target` through kept snapshots and through a replay from revision 0 give one state;
    // the path map, the colour ramps and Smoke follow as they must.
    void ExpectMoveAsReplay(uint32_t target, const std::string& step) {
        const std::string smoke_before = fingerprint(&editor->history, smoke);
        std::vector<uint32_t> smoke_rows;
        for (vyr_effect_descriptor_s* child : smoke->children) smoke_rows.push_back(RampOf(child));
        ASSERT_TRUE(Move(target)) << step;
        const std::string kept = fingerprint(&editor->history, fire);
        ExpectPathsAsRebuilt(step);
        ExpectRampsPlotted(step);
        vyr_vector_t<KeptSnapshot> stash = Data()->kept_snapshots;
        Data()->kept_snapshots = {};
        ASSERT_TRUE(Move(target)) << step;
        const std::string replayed = fingerprint(&editor->history, fire);
        Data()->kept_snapshots = stash;
        EXPECT_TRUE(kept == replayed) << step << ", revision " << target << " of " << Data()->revisions.size << ":\n"
                                      << difference(kept, replayed) << History();
        EXPECT_TRUE(fingerprint(&editor->history, smoke) == smoke_before) << step << ": another effect changed";
        for (uint32_t i = 0; i < smoke->children.size && i < smoke_rows.size(); i++)
            EXPECT_EQ(RampOf(smoke->children.data[i]), smoke_rows[i]) << step << ": another effect's colour ramp row moved";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    // The history's revisions and the kept ones, for a failure's message.
    std::string History() {
        std::string text = "revisions:";
        for (const vyr_effect_change_t& change : Data()->revisions) text += std::string("\n  ") + std::to_string(change.revision_index) + " " + change.description.c_str();
        text += "\nkept:";
        for (const KeptSnapshot& kept : Data()->kept_snapshots) text += " " + std::to_string(kept.revision);
        return text;
    }
    uint32_t RampOf(vyr_effect_descriptor_s* d) {
        const vyr_graph_list_s* list = vyr__get_library_graph_list(library, d->common.graph_list);
        return list ? list->color_ramp_location : VYR_NONE;
    }
    // Every descriptor's path as a rebuild of the path map gives it, and the map finds each by it.
    void ExpectPathsAsRebuilt(const std::string& step) {
        std::vector<std::pair<const vyr_effect_descriptor_s*, std::string>> paths;
        vyr__walk_library(library, [&](vyr_effect_descriptor_s* d) {
            paths.push_back({d, std::string(d->path.c_str()) + "#" + std::to_string(d->path_hash)});
            return false;
        });
        const uint32_t registered = library->effect_paths.data.size;
        vyr__update_library_effect_paths(library);
        EXPECT_EQ(library->effect_paths.data.size, registered) << step << ": paths registered";
        for (const auto& [d, path] : paths) {
            EXPECT_EQ(std::string(d->path.c_str()) + "#" + std::to_string(d->path_hash), path) << step << ": " << d->name.c_str();
            bool shown = true;
            for (const vyr_effect_descriptor_s* up = d; up; up = up->parent) shown = shown && !vyr__is_descriptor_hidden(up);
            if (shown) {
                EXPECT_EQ(vyr__get_library_effect_by_key(library, d->path_hash), d) << step << ": " << d->name.c_str();
            }
        }
    }
    // Each emitter's colour ramp row of the effect holds the plot of its colours.
    void ExpectRampsPlotted(const std::string& step) {
        vyr_bitmap_s scratch = {};
        scratch.width = scratch.height = VYR_COLOR_RAMP_SIZE;
        scratch.bytes_per_pixel = VYR_COLOR_RAMP_BYTES_PER_PIXEL;
        scratch.stride = VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL;
        scratch.size = VYR_COLOR_RAMP_BITMAP_BYTES;
        std::vector<uint8_t> pixels(VYR_COLOR_RAMP_BITMAP_BYTES);
        scratch.pixels = pixels.data();
        for (vyr_effect_descriptor_s* d : Emitters(false)) {
            const vyr_graph_list_s* list = vyr__get_library_graph_list(library, d->common.graph_list);
            const uint32_t location = list->color_ramp_location;
            const uint32_t bitmap = (location >> 16) & 0x7FFFu, row = location & 0xFFFFu;
            ASSERT_LT(bitmap, library->color_ramps.color_ramp_bitmaps.size) << step;
            vyr__plot_color_ramp(list, &scratch, row);
            const uint8_t* kept = (const uint8_t*)library->color_ramps.color_ramp_bitmaps.data[bitmap].pixels + (size_t)row * scratch.stride;
            EXPECT_EQ(memcmp(kept, pixels.data() + (size_t)row * scratch.stride, scratch.stride), 0) << step << ": the ramp of " << d->name.c_str();
        }
    }
    // The bounds: at most kMaxKeptSnapshots, rising revisions of the history, and the bytes counted.
    void ExpectBounds(const std::string& step) {
        const EmitterData* data = Data();
        EXPECT_LE(data->kept_snapshots.size, kMaxKeptSnapshots) << step;
        uint64_t bytes = 0;
        for (uint32_t i = 0; i < data->kept_snapshots.size; i++) {
            const KeptSnapshot& kept = data->kept_snapshots.data[i];
            EXPECT_GT(kept.revision, 0u) << step;
            EXPECT_LT(kept.revision, data->revisions.size) << step;
            if (i) {
                EXPECT_GT(kept.revision, data->kept_snapshots.data[i - 1].revision) << step;
            }
            bytes += kept.bytes;
        }
        for (const KeptSnapshot& kept : GetEmitterData(&editor->history, smoke)->kept_snapshots) bytes += kept.bytes;
        EXPECT_EQ(editor->history.kept_snapshot_bytes, bytes) << step;
        EXPECT_LE(editor->history.kept_snapshot_bytes, editor->history.kept_snapshot_budget) << step;
    }

    void RunSeed(uint32_t seed, uint32_t steps);

    vyr_effect_descriptor_s *fire = nullptr, *smoke = nullptr;
    test_kit::EditDriver drive{nullptr};
};

void KeptSnapshots::RunSeed(uint32_t seed, uint32_t steps) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto roll = [&](uint32_t n) { return n ? (uint32_t)(random() % n) : 0u; };
    editor->history.kept_snapshot_interval = 1 + roll(3);
    // A replay from revision 0 applies an effect hue to an emitter cloned after it too (hidden until
    // its clone revision), which the clone's colours already hold: the two give different colours
    // there, so a session either hues the effect or clones.
    const bool clones = seed % 2 == 0;
    uint32_t renames = 0;
    for (uint32_t step = 0; step < steps; step++) {
        const std::vector<vyr_effect_descriptor_s*> emitters = Emitters(false), particles = Emitters(true);
        vyr_effect_descriptor_s* emitter = emitters[roll((uint32_t)emitters.size())];
        vyr_effect_descriptor_s* particle = particles.empty() ? nullptr : particles[roll((uint32_t)particles.size())];
        const uint32_t kind = roll(16);
        std::string what;
        bool moved = false;
        if (kind <= 2 && particle) {
            char value[16];
            snprintf(value, sizeof value, "%u", 1 + roll(400));
            SelectNode(particle);
            ApplyPropertyValue(EditContextOf(editor.get()), particle, "delay_spawning", value, vyr_change_tier_refresh);
            what = std::string("delay of ") + particle->name.c_str();
        } else if (kind == 3 && particle) {
            SelectNode(particle);
            vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, particle, vyr_graph_base_velocity);
            WaitForPreviewStage(&editor->preview);
            vyr__graph_node(graph, 0)->value = (float)roll(100);
            ApplyGraphsEdit(EditContextOf(editor.get()), particle, vyr_change_tier_refresh, &graph, 1, "Velocity", nullptr);
            what = std::string("velocity of ") + particle->name.c_str();
        } else if (kind == 4 && !clones) {
            SelectNode(fire);
            drive.EffectHue(fire, (float)roll(360));
            what = "effect hue";
        } else if (kind == 5) {
            SelectNode(emitter);
            drive.EmitterHue(emitter, (float)roll(360));
            what = std::string("hue of ") + emitter->name.c_str();
        } else if (kind == 6) {
            SelectNode(emitter);
            const float rgb[3] = {(float)roll(100) / 100.0f, (float)roll(100) / 100.0f, (float)roll(100) / 100.0f};
            drive.GradientStopColor(emitter, 0, rgb, roll(2));
            what = std::string("gradient of ") + emitter->name.c_str();
        } else if (kind == 7 && clones) {
            SelectNode(emitter);
            Command(CloneSelected);
            what = std::string("clone of ") + emitter->name.c_str();
        } else if (kind == 8 && emitters.size() > 2) {
            SelectNode(emitter);
            Command(MenuDelete);
            what = std::string("delete of ") + emitter->name.c_str();
        } else if (kind == 9) {
            SelectNode(emitter);
            Command(roll(2) ? MenuMoveUp : MenuMoveDown);
            what = std::string("move of ") + emitter->name.c_str();
        } else if (kind == 10) {
            char name[32];
            snprintf(name, sizeof name, "Named %u", ++renames);
            what = std::string("rename of ") + emitter->name.c_str() + " to " + name;
            Rename(emitter, name);
        } else if (kind <= 12) {
            SelectNode(fire);
            kind == 11 ? Command(MenuUndo) : Command(MenuRedo);
            what = kind == 11 ? "undo" : "redo";
            moved = true;
        } else if (kind <= 14) {
            SelectNode(fire);
            const uint32_t target = roll(Data()->revisions.size);
            RevertChanges(EditContextOf(editor.get()), fire, target);
            DrainEditQueue(PreviewListenerContextOf(editor.get()));
            what = "jump to " + std::to_string(target);
            moved = true;
        } else if (roll(4) == 0) {
            DeleteHistory(&editor->history, fire);
            what = "history deleted";
        } else {
            continue;
        }
        const std::string label = "step " + std::to_string(step) + ", " + what;
        if (getenv("VYR_KEPT_LOG")) fprintf(stderr, "%s -> revision %d of %u\n", label.c_str(), Current(), Data()->revisions.size);
        ExpectBounds(label);
        if (moved || roll(3) == 0) ExpectMoveAsReplay((uint32_t)Current(), label);
        if (HasFatalFailure() || HasFailure()) return;
    }
    // Every revision of what is left, from the newest down.
    for (uint32_t target = Data()->revisions.size; target-- > 0;) {
        ExpectMoveAsReplay(target, "at the end, revision " + std::to_string(target));
        if (HasFailure()) return;
    }
}

class KeptSnapshotSeeds : public KeptSnapshots, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(KeptSnapshotSeeds, AMoveGivesTheStateAReplayFromRevisionZeroGives) {
    const char* chosen = getenv("VYR_KEPT_SEED");
    RunSeed(chosen && GetParam() == 0 ? (uint32_t)strtoul(chosen, nullptr, 0) : 0xc0de0 + GetParam(), 120);
}
INSTANTIATE_TEST_SUITE_P(Seeds, KeptSnapshotSeeds, ::testing::Range(0u, 6u));

// Past kMaxKeptSnapshots the interval doubles and every other one goes; past the history's budget the
// effect holding the most is thinned; a commit after an undo drops those above it, and deleting the
// history drops them all.
TEST_F(KeptSnapshots, KeptSnapshotsStayWithinTheirBounds) {
    editor->history.kept_snapshot_interval = 1;
    vyr_effect_descriptor_s* e1 = fire->children.data[1];
    SelectNode(e1);
    auto edit = [&](uint32_t i) {
        char value[16];
        snprintf(value, sizeof value, "%u", 1 + i % 997);
        return ApplyPropertyValue(EditContextOf(editor.get()), e1, "delay_spawning", value, vyr_change_tier_refresh);
    };
    for (uint32_t i = 1; i <= kMaxKeptSnapshots; i++) ASSERT_TRUE(edit(i));
    EXPECT_EQ(Data()->kept_snapshots.size, kMaxKeptSnapshots);
    EXPECT_EQ(Data()->kept_interval, 1u);
    ASSERT_TRUE(edit(kMaxKeptSnapshots + 1));
    EXPECT_EQ(Data()->kept_snapshots.size, kMaxKeptSnapshots / 2) << "every other one went";
    EXPECT_EQ(Data()->kept_interval, 2u);
    EXPECT_EQ(Data()->kept_snapshots.data[0].revision, 2u);
    EXPECT_EQ(Data()->kept_snapshots.data[kMaxKeptSnapshots / 2 - 1].revision, kMaxKeptSnapshots);
    ExpectBounds("thinned by count");

    // A budget of about ten snapshots: the effect is thinned until it fits.
    editor->history.kept_snapshot_budget = Data()->kept_snapshots.data[0].bytes * 10;
    for (uint32_t i = 0; i < 2; i++) ASSERT_TRUE(edit(kMaxKeptSnapshots + 2 + i));
    EXPECT_LE(Data()->kept_snapshots.size, 10u);
    EXPECT_GE(Data()->kept_interval, 16u);
    ExpectBounds("thinned by budget");
    ExpectMoveAsReplay(70, "after thinning");

    // A commit after an undo: the kept snapshots above the revision it follows go.
    RevertChanges(EditContextOf(editor.get()), fire, 40);
    SelectNode(e1);
    ASSERT_TRUE(edit(5000));
    for (const KeptSnapshot& kept : Data()->kept_snapshots) EXPECT_LE(kept.revision, 41u);
    ExpectBounds("after a commit after an undo");
    DeleteHistory(&editor->history, fire);
    EXPECT_EQ(Data()->kept_snapshots.size, 0u);
    EXPECT_EQ(editor->history.kept_snapshot_bytes, 0u);
}

} // namespace
