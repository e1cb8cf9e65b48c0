// DejaVu Sans (package fonts-dejavu-core) read once and opened with stb_truetype, for the font tests
// and benchmarks.
#pragma once

#include <stdio.h>

#include <vector>

#include <stb/stb_truetype.h>

namespace test_kit {

constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct loaded_font {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info = {};
    bool loaded = false;  // false when the file is missing or stb_truetype refuses it
};

// The font, read on first use and kept for the whole program.
inline const loaded_font& dejavu_sans() {
    static const loaded_font* font = [] {
        loaded_font* f = new loaded_font();
        if (FILE* file = fopen(kDejaVuSansPath, "rb")) {
            unsigned char chunk[65536];
            for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;)
                f->bytes.insert(f->bytes.end(), chunk, chunk + n);
            fclose(file);
            f->loaded = stbtt_InitFont(&f->info, f->bytes.data(), 0) != 0;
        }
        return f;
    }();
    return *font;
}

}  // namespace test_kit
