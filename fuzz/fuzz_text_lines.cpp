// Text as it comes from files: reads the input as lines, splits it at a delimiter taken from its
// first byte, and passes it through the file-name helpers, checking each result against a plain
// model (line count and contents, piece count and contents, safe-name rules, stem + extension
// giving the name back) and that nothing is read or written out of bounds.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "vyrelight.h"

static void check(bool condition) {
    if (!condition) abort();
}

static void check_lines(const uint8_t* data, size_t size) {
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    check(vyr__copy_data_to_stream(&stream, data, size));

    // The model: the text ends before a final NUL; lines end at feeds; one CR before a feed goes.
    size_t text_end = (size && data[size - 1] == 0) ? size - 1 : size;
    std::vector<std::string> expected;
    size_t start = 0;
    while (start < text_end) {
        size_t end = start;
        while (end < text_end && data[end] != '\n') end++;
        size_t line_end = end;
        if (end < text_end && line_end > start && data[line_end - 1] == '\r') line_end--;
        expected.emplace_back((const char*)data + start, line_end - start);
        start = end + 1;
    }
    for (const std::string& line_text : expected) {
        vyr_line_t line = stream.ReadLine();
        check(line.start != nullptr && line.start >= stream.data && line.end <= stream.data + size);
        check(line.length == (uint32_t)(line.end - line.start));
        check(std::string(line.start, line.length) == line_text);
    }
    check(stream.ReadLine().start == nullptr);
    stream.Free();
}

static void check_split(const uint8_t* data, size_t size) {
    if (size == 0) return;
    char delimiter = (char)data[0];
    const char* text = (const char*)data + 1;
    size_t length = size - 1;

    std::vector<std::string> expected;
    std::string piece;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == delimiter && delimiter != 0 && !piece.empty()) {
            expected.push_back(piece);
            piece.clear();
        } else if (text[i] != 0) {
            piece.push_back(text[i]);
        }
    }
    if (!piece.empty()) expected.push_back(piece);

    vyr_vector_t<vyr_str_t<256>> pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    vyr__split_string_stack(text, length, &pieces, delimiter);
    check(pieces.size == expected.size());
    for (uint32_t i = 0; i < pieces.size; i++) {
        std::string cut = expected[i].substr(0, 255);
        check(pieces[i].length == cut.size() + 1 && memcmp(pieces[i].text, cut.data(), cut.size()) == 0);
        check(pieces[i].text[cut.size()] == 0);
    }
    pieces.free();

    // Split where it lies (a text without NUL and a delimiter that is not NUL): the same fields.
    if (delimiter == 0 || memchr(text, 0, length)) return;
    std::vector<char> copy(text, text + length);
    copy.push_back(0);
    vyr_line_fields_s fields;
    check(vyr__split_line_in_place(copy.data(), length, delimiter, &fields, VYR_MAX_LINE_PIECES) == expected.size());
    check(fields.size == (expected.size() < VYR_MAX_LINE_PIECES ? expected.size() : VYR_MAX_LINE_PIECES));
    for (uint32_t i = 0; i < fields.size; i++) {
        std::string cut = expected[i].substr(0, 255);
        check(fields.length[i] == cut.size() && memcmp(fields.text[i], cut.data(), cut.size()) == 0 && fields.text[i][cut.size()] == 0);
    }
}

static void check_names(const uint8_t* data, size_t size) {
    std::string name((const char*)data, strnlen((const char*)data, size));

    vyr_str_t<256> safe;
    SanitizeFileName(name.c_str(), &safe);
    size_t n = strnlen(safe.text, 256);
    check(n > 0 && n <= 251 && safe.length == n + 1);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)safe.text[i];
        check(c >= 0x20 && c != 0x7F && !strchr("<>:\"/\\|?*", c));
    }
    check(safe.text[n - 1] != '.' && safe.text[n - 1] != ' ');
    check(strcmp(safe.text, ".") != 0 && strcmp(safe.text, "..") != 0);

    vyr_str_t<256> stem, extension;
    SplitFileExtension(name.c_str(), &stem, &extension);
    if (name.size() <= 255) check(std::string(stem.c_str()) + extension.c_str() == name);
    check(extension.text[0] == 0 || extension.text[0] == '.');

    vyr_str_t<64> last = vyr__get_name_from_path(name.c_str());
    check(last.length <= 64 && strchr(last.text, '/') == nullptr);

    vyr_vector_t<vyr_str_t<256>> used;
    memset((void*)&used, 0, sizeof(used));
    vyr_str_t<256> unique;
    for (int i = 0; i < 4; i++) {
        MakeUniqueFileName(name.c_str(), ".png", size, (data[0] & 1) != 0, &used, &unique);
        check(CountMatchingNames(&used, unique.text) == 1);
    }
    used.free();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!started || size > (1 << 16)) return 0;
    check_lines(data, size);
    check_split(data, size);
    check_names(data, size);

    // The same bytes written back as lines come out the same.
    std::string text((const char*)data, strnlen((const char*)data, size));
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    check(stream.AddLine("%s", text.c_str()));
    check(stream.size == text.size() + 2 && stream.data[text.size()] == '\n' && stream.data[text.size() + 1] == 0);
    check(memcmp(stream.data, text.data(), text.size()) == 0);
    stream.Free();
    return 0;
}
