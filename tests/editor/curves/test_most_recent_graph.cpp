// Opening the graph last opened for a descriptor when it is selected: its owner (an emitter's global
// graphs are its root effect's), its uniform-size flag, and the open kind of graph kept when nothing
// is remembered.
#include "curves/curve_context.h"
#include "editor.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class MostRecentGraphTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

// The graph last opened for a descriptor opens again, with its owner and uniform-size flag; with
// none remembered an emitter keeps the open kind of graph when it has it.
TEST_F(MostRecentGraphTest, TheMostRecentGraphOpensWithItsOwnerAndUniformFlag) {
    SetGraphTypeToIndexes(&editor->graph_tables);
    SetupGraphs(&editor->curves.graph_slots);
    vyr_effect_descriptor_s* ribbon = effect->children.data[2];
    Curves* curves = &editor->curves;
    const struct Row {
        const char* what;
        vyr_effect_descriptor_s* descriptor;
        uint32_t remembered;
        uint32_t open;           // the graph open before, kNoGraphType for none
        uint32_t property_flags; // set on the descriptor
        uint32_t effect_flags;   // set on the effect
        uint32_t opened;         // kNoGraphType when the graph is closed
        vyr_effect_descriptor_s* owner;
        bool uniform;
    } rows[] = {
        {"overtime width, lifetime uniform", emitter, vyr_graph_overtime_width, kNoGraphType, VYR_PROPERTY_LIFETIME_UNIFORM_SIZE, 0, vyr_graph_overtime_width, emitter, true},
        {"overtime width, not uniform", emitter, vyr_graph_overtime_width, kNoGraphType, VYR_PROPERTY_BASE_UNIFORM_SIZE, 0, vyr_graph_overtime_width, emitter, false},
        {"base width, base uniform", emitter, vyr_graph_base_width, kNoGraphType, VYR_PROPERTY_BASE_UNIFORM_SIZE, 0, vyr_graph_base_width, emitter, true},
        {"global width of an emitter: its root effect's", emitter, vyr_graph_global_width, kNoGraphType, 0, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, vyr_graph_global_width, effect, true},
        {"a global graph of an emitter", emitter, vyr_graph_global_life, kNoGraphType, 0, 0, vyr_graph_global_life, effect, false},
        {"global width of the effect", effect, vyr_graph_global_width, kNoGraphType, 0, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, vyr_graph_global_width, effect, true},
        {"nothing remembered, nothing open", emitter, vyr_graph_none, kNoGraphType, 0, 0, kNoGraphType, nullptr, false},
        {"nothing remembered, an effect", effect, vyr_graph_none, vyr_graph_global_life, 0, 0, kNoGraphType, nullptr, false},
        {"nothing remembered: the open kind", emitter, vyr_graph_none, vyr_graph_overtime_width, 0, 0, vyr_graph_overtime_width, emitter, false},
        {"nothing remembered: a kind the ribbon lacks", ribbon, vyr_graph_none, vyr_graph_overtime_velocity, 0, 0, kNoGraphType, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UnSetCurrentGraph(curves);
        if (row.open != kNoGraphType) {
            OpenGraph* open = &editor->curves.graph_slots.data[row.open];
            open->graph_type = row.open;
            curves->current_graph = open;
        }
        row.descriptor->common.property_flags = row.property_flags;
        effect->effect_flags = row.effect_flags;
        EmitterData* data = GetEmitterData(&editor->history, row.descriptor);
        data->recent_graph_type = row.remembered;
        SetMostRecentGraph(&editor->curves, &editor->graph_tables, &editor->history, row.descriptor);
        if (row.opened == kNoGraphType) {
            EXPECT_EQ(curves->current_graph, nullptr);
            continue;
        }
        ASSERT_NE(curves->current_graph, nullptr);
        const OpenGraph* open = curves->current_graph;
        EXPECT_EQ(open->graph_type, row.opened);
        EXPECT_EQ(open->descriptor, row.owner);
        EXPECT_EQ(open->uniform != 0, row.uniform);
        EXPECT_EQ(open->graph_ids[0].list_slot, vyr__get_effect_graph_index_by_type(row.owner, row.opened));
        EXPECT_NE(open->graph_ids[0].graph_index, VYR_NONE);
        EXPECT_EQ(data->recent_graph_type, row.opened) << "remembered for the descriptor";
    }
}

} // namespace
