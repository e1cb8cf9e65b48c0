// Unique names of new, copied and imported descriptors among their siblings.
#include <string>
#include <vector>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

TEST_F(HistoryTest, NewNamesAreUniqueAmongVisibleSiblings) {
    struct Case {
        std::vector<std::string> siblings; // a leading "-" marks a hidden sibling
        const char* name;
        std::string expected;
    };
    const std::string long_name(63, 'a');
    const Case cases[] = {
        {{"Smoke"}, "Fire", "Fire"},
        {{"Fire", "Fire.1"}, "Fire", "Fire.2"},
        {{"-Fire"}, "Fire", "Fire"},
        {{"Fire"}, "Fire.3", "Fire.1"},
        {{}, "Fire.3", "Fire"},
        {{"FIRE"}, "fire", "fire.1"},
        {{"a"}, "a.b.c", "a.1"},               // three pieces: the first piece is the base
        {{long_name, long_name.substr(0, 52) + ".1"}, long_name.c_str(), long_name.substr(0, 52) + ".2"},
    };
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
        for (const std::string& sibling : c.siblings) {
            const bool hidden = sibling[0] == '-';
            vyr_effect_descriptor_s* d = test_kit::NewDescriptor(library, folder, vyr_type_effect, hidden ? sibling.c_str() + 1 : sibling.c_str());
            if (hidden) vyr__hide_descriptor(d);
        }
        EXPECT_STREQ(FindNewEffectName(folder->children, vyr_str_t<64>(c.name)).c_str(), c.expected.c_str()) << c.name;
    }
}

} // namespace
