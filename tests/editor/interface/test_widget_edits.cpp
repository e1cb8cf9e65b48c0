// The widgets' side of the edit door that needs no frame: the name a row's label shows.
#include <gtest/gtest.h>

#include "interface/widget_edits.h"

namespace {

using namespace vyr_editor;

// A graph change is named in History by its row's label as it shows: the text before "##".
TEST(WidgetEdits, GraphChangesAreNamedByTheLabelAsItShows) {
    EXPECT_STREQ(ShownLabel("Base Life##base").c_str(), "Base Life");
    EXPECT_STREQ(ShownLabel("Base Life").c_str(), "Base Life");
    EXPECT_EQ(ShownLabel(nullptr).characters(), 0u);
}

} // namespace
