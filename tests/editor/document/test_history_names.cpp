// Unique names of new, copied and imported descriptors among their siblings.
#include <random>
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

// The name a copy takes, found in one pass over the siblings, is the first candidate that the
// candidate-by-candidate search (a scan of the siblings per candidate) finds: over seeded random
// sibling sets of numbered names, in any case, hidden ones among them.
TEST_F(HistoryTest, NewNamesFoundInOnePassAreTheFirstFreeCandidate) {
    // The search as it reads: the base, then "<base>.1", "<base>.2" ... until no visible sibling has it.
    auto first_free = [](const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const std::string& base) {
        const std::string numbered = base.substr(0, 52);
        std::string candidate = base;
        for (uint32_t n = 1; NameExists(siblings, candidate.c_str()); n++) candidate = numbered + "." + std::to_string(n);
        return candidate;
    };
    const std::string bases[] = {"Fire", "fire", std::string(60, 'f')};
    std::mt19937 random(7);
    for (uint32_t round = 0; round < 200; round++) {
        vyr_effect_descriptor_s* folder = vyr_CreateEffectDescriptor(vyr_type_folder); // detached: only names and hidden marks count
        const std::string& base = bases[random() % 3];
        const uint32_t count = random() % 24;
        for (uint32_t i = 0; i < count; i++) {
            std::string name = random() % 2 ? "FIRE" : base.substr(0, 52);
            const uint32_t form = random() % 6;
            if (form == 1) name = "Smoke";
            if (form >= 2) name += "." + std::to_string(random() % 12);
            if (form == 5) name += "0"; // a number with a trailing zero, never a leading one
            if (random() % 7 == 0) name = base.substr(0, 52) + ".0" + std::to_string(1 + random() % 9); // a leading zero: no candidate
            vyr_effect_descriptor_s* d = vyr_CreateEffectDescriptor(vyr_type_effect);
            vyr__set_effect_name(d, name.c_str());
            if (random() % 5 == 0) d->common.state_flags |= VYR_STATE_HIDDEN;
            d->parent = folder;
            folder->children.push_back(d);
        }
        EXPECT_STREQ(FindNewEffectName(folder->children, vyr_str_t<64>(base.c_str())).c_str(), first_free(folder->children, base).c_str()) << round;
        vyr__free_effect(folder);
    }
}

} // namespace
