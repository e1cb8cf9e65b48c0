// The help index: 13 sections of pages read from the resource package ("docs/<file>"), each page
// stored under the key of its id; the open flags of sections and pages; the back and forward
// history of opened pages; and the keyword search.
#include "help/help.h"

#include <ctype.h>
#include <string.h>

#include "preview/preview.h"

namespace vyr_editor {

namespace {

// Turns two constant tables into the loaded help index and tracks which pages are open and in what
// order they were opened. Loading appends the sections first, then reads each page's text and
// stores it in a map under the hash of its id, while its section keeps only that key. Opening by
// id goes from hash to lookup to open flags and then into the history; moving through the history
// takes the same lookup but records nothing. The page map owns the text streams, so replacing a
// page or releasing the index frees them explicitly.
struct HelpPageEntry {
    // Zero-based position in kHelpSections; AddHelpFile drops the page if no such section has been
    // added yet.
    uint32_t section;
    const char* title;
    // Hashed into the page's key, so links by id depend on its exact spelling; changing it breaks
    // those links, while changing the title does not.
    const char* id;
    // File name only; AddHelpFile puts kHelpEntryFolder in front, so "forces.md" is read as
    // "docs/forces.md".
    const char* file;
    // The only text HelpPageMatches searches; a word that appears just in the title or the page
    // body is not found.
    const char* keywords;
};

// The order is significant: each row of kHelpPages refers to a section by its position here, so
// inserting or moving a name means renumbering the rows that follow it.
const char* const kHelpSections[] = {"Getting Started", "Editor Settings", "Preview and Camera Settings", "Effect Globals", "Emitter Properties", "Path Settings", "Particle Behaviour Overtime", "Ribbon Behaviour", "Editing Graphs", "Particle Shapes", "History and Undo", "Exporting Sprite Sheets", "Baking Sprite Data"};
// Rows of one section are listed in the order they stand here. Ids must be unique across the whole
// table because they form the map key, but titles may repeat: "Spawn Rate" appears in sections 6
// and 7 under two different ids.
const HelpPageEntry kHelpPages[] = {
    {0, "Introduction", "help_introduction", "getting_started.md", "getting started introduction"},
    {0, "Orienting From Previous Version", "help_orientation", "orientation.md", "old version new features"},
    {0, "Overview of Effects", "help_overview_of_effects", "overview_of_effects.md", "effects emitters particles"},
    {0, "Where VYR fits in your Game", "help_where_vyr_fits", "where_vyr_fits_in_your_game.md", "game pipeline shaders"},
    {0, "The Library Window", "help_library_window", "library_window.md", "effects emitters library window"},
    {0, "Library Files and Folders", "help_library_formats", "library_formats.md", "library format folder vyr package convert export save version control reload shape from disk"},
    {1, "Background Settings", "help_background_settings", "settings_background.md", "background"},
    {1, "General Settings", "help_general_settings", "settings_general.md", "settings font scale font size"},
    {2, "Preview Window", "help_preview_window", "preview_window.md", "preview window previewing effects"},
    {2, "Camera Settings", "help_3d_camera_settings", "camera_settings_3d.md", "camera settings"},
    {3, "Effect Properties", "help_effect_properties", "effect_properties.md", "effect properties"},
    {3, "Effect Attributes Overtime", "help_effect_attributes_overtime", "effect_attributes_overtime.md", "effect attributes overtime globals"},
    {4, "Emitter Emission Type", "help_emitter_emission_type", "emitter_emission_type.md", "emission type"},
    {4, "Particle Rotation", "help_particle_rotation", "particle_rotation.md", "particle rotation particle angle"},
    {4, "Stepped Angle Distributions", "help_angle_distributions", "angle_distributions.md", "angle distribution steps divisions jitter sequential ping pong shuffled fan ring cap emission layout"},
    {4, "Emitter Options", "help_emitter_options", "emitter_options.md", "emitter options layer loop length relative orient to camera run on gpu compute capacity"},
    {4, "Running Emitters on the GPU", "help_gpu_simulation", "gpu_simulation.md", "run on gpu compute shader simulation capacity spawn on gpu user emission type performance"},
    {4, "Spawn Options", "help_spawn_options", "spawn_options.md", "emitting particles spawn options spawning delay single decay area size"},
    {4, "Particle Image", "help_particle_image", "particle_image.md", "particle image particle shape"},
    {4, "Emitter Attributes Overtime", "help_emitter_attributes_overtime", "emitter_attributes_overtime.md", "emitter properties emitter rotation emitter translation emission range"},
    {5, "Creating a Path", "path_generation_help", "path_generation.md", "path generation path creation presets path tools"},
    {5, "Editing Path Nodes", "path_editing_help", "path_editing.md", "path nodes selection trim straighten subdivide decimate space evenly relax smoothing close loop"},
    {5, "Transforming Path Nodes", "path_transform_help", "path_transform.md", "path transform translate rotate scale gizmo pivot flatten"},
    {5, "Path Generators", "path_generators_help", "path_generators.md", "path spiral bend wave generator"},
    {5, "Free Draw", "path_free_draw_help", "path_free_draw.md", "path free draw drawing mouse plane"},
    {5, "Importing and Exporting Paths", "path_export_help", "path_export.md", "path export import json c++ rust python clipboard"},
    {5, "Path Extrusion", "path_extrusion_help", "path_extrusion.md", "path extrusion"},
    {5, "Path Rotation", "path_rotation_range_help", "path_rotation_range.md", "path rotation range"},
    {5, "Path Lifetime Sampling", "path_position_dictates_life_help", "path_lifetime_sampling.md", "path lifetime sampling"},
    {6, "Particle Behaviour Overview", "help_particle_behaviour_overtime", "particle_behaviour_overtime.md", "particle behaviour overtime"},
    {6, "Spawn Rate", "help_spawn_rate", "spawn_rate.md", "spawn rate spawn amount over distance trail"},
    {6, "Particle Lifetime", "help_particle_lifetime", "particle_lifetime.md", "lifetime expire"},
    {6, "Particle Size", "help_particle_size", "particle_size.md", "size width height"},
    {6, "Particle Movement", "help_particle_velocity", "particle_velocity.md", "velocity speed acceleration drag spawn impulse movement"},
    {6, "Particle Weight", "help_particle_weight", "particle_weight.md", "weight force"},
    {6, "Particle Spin", "help_particle_spin", "particle_spin.md", "spin rotation rotate"},
    {6, "Forces", "help_forces", "forces.md", "forces wind vortex attract repel shockwave noise turbulence medium drag"},
    {6, "Particle Noise", "help_particle_noise", "particle_noise.md", "noise randomness random movement simplex perlin"},
    {6, "Color and Blending", "help_particle_color", "particle_color.md", "color hue alpha blending intensity additive"},
    {7, "Ribbon Behaviour Overview", "help_ribbon_behaviour", "ribbon_behaviour.md", "ribbon behaviour overtime over length"},
    {7, "Ribbon Options", "help_ribbon_options", "ribbon_options.md", "ribbon options emission type segment count compute shader fixed angle frenet serret face camera surface normal"},
    {7, "Spawn Rate", "help_ribbon_spawn_rate", "ribbon_spawn_rate.md", "ribbon spawn rate spawn amount"},
    {7, "Ribbon Lifetime", "help_ribbon_lifetime", "ribbon_lifetime.md", "ribbon lifetime expire age"},
    {7, "Ribbon Size", "help_ribbon_size", "ribbon_size.md", "ribbon size width scale taper"},
    {7, "Color, Blending and UV", "help_ribbon_color", "ribbon_color.md", "ribbon color hue blending intensity uv offset scale scroll"},
    {7, "Changes Over Length", "help_ribbon_over_length", "ribbon_over_length.md", "ribbon over length clip offset clip size taper"},
    {7, "Ribbon Noise", "help_ribbon_noise", "ribbon_noise.md", "ribbon noise lightning energy displacement frequency octaves lock rate envelope scroll"},
    {7, "Ribbon Lag", "help_ribbon_lag", "ribbon_lag.md", "ribbon lag trail whip drag behind"},
    {7, "Path Morphing", "help_ribbon_morph", "ribbon_morph.md", "ribbon path morph blend morph amount morph bias"},
    {8, "Graphs Overview", "help_graphs_overview", "graphs_overview.md", "graph basics"},
    {8, "The Graph Toolbar", "help_graph_toolbar", "graph_toolbar.md", "graph toolbar"},
    {8, "Editing Graph Nodes", "help_graphs_nodes", "graph_nodes.md", "graph editing nodes node editing"},
    {8, "Using the Oscillator", "help_graph_waves", "graph_waves.md", "graph sine waves oscillator"},
    {8, "Multiline Graphs", "help_multiline_graphs", "graphs_multiline.md", "graph multiline"},
    {9, "Managing Particle Shapes", "help_shapes", "shapes.md", "shapes images animation reload from disk rename convert"},
    {9, "Loading a New Shape", "help_shapes_loading", "shapes_loading.md", "loading shapes loading images import animation"},
    {9, "Shape Formats", "help_shapes_formats", "shapes_formats.md", "shape formats png ktx2 bc4 bc5 bc7 block compression convert channels alpha luminance zstd supercompression"},
    {10, "History", "help_history", "history.md", "history undo revisions revert"},
    {11, "Export Window Overview", "help_animation_overview", "animation_overview.md", "spritesheets animations image sequence"},
    {11, "Export Settings", "help_animation_settings", "animation_settings.md", "animation settings sprite sheet settings"},
    {11, "Exporting to Disk", "help_animation_export", "animation_export.md", "export spritesheet export animation strip export image sequence"},
    {12, "Sprite Data Overview", "help_sprite_data_overview", "sprite_data_overview.md", "baking sprite data"},
    {12, "Sprite Data Settings", "help_sprite_data_settings", "sprite_data_settings.md", "sprite data settings"},
    {12, "Exporting Sprite Data", "help_exporting_sprite_data", "sprite_data_exporting.md", "exporting sprite data"},
    {12, "Using Sprite Data", "help_using_sprite_data", "sprite_data_using.md", "using sprite data"},
};

// Frees only the text stream; the page's slot in the map stays, so the caller must overwrite it or
// free the map afterwards.
void release_page(HelpFile* page) { page->text.Free(); }

} // namespace

// Starts a fresh hasher on each call, so equal ids give equal keys whatever was hashed before. The
// history uses 0 to mean no page, so a page is only reachable through it with a nonzero key.
uint64_t HelpPageKey(const char* id) {
    vyr_hasher_s hasher;
    return vyr_HashName(&hasher, id);
}

// Builds the page in a local record and touches the map and the section only once its text has
// been read, so a failed read leaves the index as it was.
void AddHelpFile(Help* help, const char* title, const char* id, uint32_t section_index, const char* keywords, const char* file) {
    // Tested before the read, because the section is indexed without a further check at the end.
    if (section_index >= help->sections.size) return;
    vyr_str_t<256> entry;
    entry.Setf("%s%s", kHelpEntryFolder, file);
    HelpFile page = {};
    // A failed read and an empty entry are handled alike; the stream is freed in both cases since
    // it may already hold memory.
    if (!ReadResourceStream(entry.c_str(), nullptr, &page.text) || page.text.size == 0) {
        page.text.Free();
        return;
    }
    page.title = vyr_str_t<64>(title);
    page.keywords = vyr_str_t<256>(keywords);
    page.section = section_index;
    const uint64_t key = HelpPageKey(id);
    // An id registered before has its old text released while its index is still at hand; SetIndex
    // then puts the new page under the same key.
    const uint32_t old = help->pages.GetIndex(key);
    if (old != VYR_NONE) release_page(&help->pages.data[old]);
    help->pages.SetIndex(key, page);
    help->sections[section_index].pages.push_back(key);
}

// Expects a Help without sections: it appends them, and the page table's indexes count from the
// first one in the list.
void LoadHelpFiles(Help* help) {
    for (const char* name : kHelpSections) {
        HelpSection section = {};
        section.name = vyr_str_t<32>(name);
        help->sections.push_back(section);
    }
    // Has to follow the loop above, since AddHelpFile refuses a section index that is not in the
    // list yet.
    for (const HelpPageEntry& entry : kHelpPages) AddHelpFile(help, entry.title, entry.id, entry.section, entry.keywords, entry.file);
}

// Works like AddHelpFile but sets no title or keywords and adds the key to no section list, so the
// page is reached by its id and HelpPageMatches finds nothing in it.
void LoadAboutPage(Help* help) {
    HelpFile page = {};
    if (!ReadResourceStream(kAboutEntry, nullptr, &page.text) || page.text.size == 0) {
        page.text.Free();
        return;
    }
    const uint64_t key = HelpPageKey(kAboutPage);
    const uint32_t old = help->pages.GetIndex(key);
    if (old != VYR_NONE) release_page(&help->pages.data[old]);
    help->pages.SetIndex(key, page);
}

// Reaches pages through the section lists rather than the map, so a page that no section lists
// keeps its open flag. The history is left alone.
void CloseAllHelpFiles(Help* help) {
    for (HelpSection& section : help->sections) {
        section.open = false;
        for (uint64_t key : section.pages) {
            const uint32_t index = help->pages.GetIndex(key);
            if (index != VYR_NONE) help->pages.data[index].open = false;
        }
    }
}

// Keeps history_position on the newest entry after each call. With the history at {0, A, B} and
// position 1, recording C cuts it to {0, A} and appends, giving {0, A, C} and position 2.
void AddHelpHistory(Help* help, uint64_t key) {
    if (help->history.size == 0) {
        // The leading 0 gives the first opened page something to go back to: the state with
        // everything closed.
        help->history.push_back(0);
    } else if (help->history_position + 1 < help->history.size) {
        // Keeps the entries up to and including the current one, which makes the current entry the
        // last and lets the test below compare against it.
        help->history.resize(help->history_position + 1);
    }
    // Opening the current page again adds no second entry, though the forward entries are already
    // gone by then. Only the last entry is compared, so A, B, A is recorded in full.
    if (help->history[help->history.size - 1] == key) return;
    help->history.push_back(key);
    help->history_position = help->history.size - 1;
}

namespace {

// Opens a page and its section; false when no page has the key.
bool open_page(Help* help, uint64_t key) {
    // The index is looked up afresh from the key on each call, so history entries and links never
    // hold a position in the map that a later insertion could change.
    const uint32_t index = help->pages.GetIndex(key);
    if (index == VYR_NONE) return false;
    HelpFile& page = help->pages.data[index];
    page.open = true;
    page.scroll_to = true;
    // A page can be stored while the section list is still empty, as LoadAboutPage does not look
    // at it, so the index is tested before use.
    if (page.section < help->sections.size) help->sections[page.section].open = true;
    return true;
}

} // namespace

bool OpenHelpLink(Help* help, const char* id) {
    const uint64_t key = HelpPageKey(id);
    // Opening comes before recording, so an unknown id returns with the history, forward entries
    // included, untouched.
    if (!open_page(help, key)) return false;
    AddHelpHistory(help, key);
    return true;
}

// Moves the position without calling AddHelpHistory, which would cut off the forward entries that
// a step back has to preserve.
void OpenHelpHistoryEntry(Help* help, uint32_t position) {
    // Also catches a step back from position 0: the unsigned 0 - 1 wraps to 4294967295, which is
    // past the end. An empty history rejects every position.
    if (position >= help->history.size) return;
    help->history_position = position;
    const uint64_t key = help->history[position];
    // A 0 entry closes everything, while any other entry opens its page and leaves other open
    // pages open. If the key no longer has a page, only the position changes.
    if (key == 0) CloseAllHelpFiles(help);
    else open_page(help, key);
}

// Plain substring search in which spaces count, so "particle size" does not match keywords that
// hold the two words in another order.
bool HelpPageMatches(const HelpFile* page, const char* text) {
    const size_t length = strlen(text);
    if (length < 3) return false;
    const char* keywords = page->keywords.c_str();
    const size_t count = strlen(keywords);
    // Written as a sum because count - length would wrap when the text is longer than the
    // keywords. For "path extrusion" (14 characters) and "EXT", starts 0 to 11 are tried and the
    // match is at 5.
    for (size_t start = 0; start + length <= count; ++start) {
        size_t i = 0;
        while (i < length && tolower((unsigned char)keywords[start + i]) == tolower((unsigned char)text[i])) ++i;
        // Reaching the full length means no character differed; the inner loop stops at the first
        // one that does.
        if (i == length) return true;
    }
    return false;
}

// Frees from the inside out: page texts before the map that holds them, and each section's key
// list before the section list. Window flags and the search text keep their values.
void ReleaseHelp(Help* help) {
    for (HelpFile& page : help->pages.data) release_page(&page);
    help->pages.free();
    for (HelpSection& section : help->sections) section.pages.free();
    help->sections.free();
    help->history.free();
    help->last_links.free();
    ReleaseMarkdownImages(&help->images, false);
    // Without this, recording key 0 into the emptied history would return early with the position
    // still pointing past its single entry.
    help->history_position = 0;
}

} // namespace vyr_editor
