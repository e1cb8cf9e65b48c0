// The package container: golden bytes of a saved package (to memory and to disk), round trips,
// malformed packages and the result each one gives, duplicate and case-differing names, fetching
// (served from the bytes read at open, retryable after a failure), the single-entry file reader,
// the library-version reader, and saves that fail without touching the old file. Every test runs
// in a fresh library context and must give back every block it took.

#include <gtest/gtest.h>

#include "support/vyr/file_support.h"
#include "support/vyr/test_support.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------------------------------------
// Golden files, written out byte by byte.
// ------------------------------------------------------------------------------------------------

// A package with no entries: the header with inventory offset 64, then "INV!" and a count of 0.
const uint8_t kEmptyPackage[72] = {
    'V', 'Y', 'R', '!', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // magic, format version, reserved, library version
    64, 0, 0, 0, 0, 0, 0, 0,                                // inventory offset
    0, 0, 0, 0, 0, 0, 0, 0,                                 // user word
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // reserved
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    'I', 'N', 'V', '!', 0, 0, 0, 0,                         // inventory magic, count
};

// "data.txt" holding "0123456789" and the empty "abc"; library version 7, user word 48.
const uint8_t kTwoEntries[135] = {
    'V', 'Y', 'R', '!', 6, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,
    74, 0, 0, 0, 0, 0, 0, 0,                                // inventory offset: 64 + 10 + 0
    48, 0, 0, 0, 0, 0, 0, 0,                                // user word
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',       // bytes of "data.txt" at 64
    'I', 'N', 'V', '!', 2, 0, 0, 0,                         // inventory at 74: magic, count
    9, 0, 0, 0, 'd', 'a', 't', 'a', '.', 't', 'x', 't', 0,  // name length, name
    10, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0,      // size, then offset
    4, 0, 0, 0, 'a', 'b', 'c', 0,
    0, 0, 0, 0, 0, 0, 0, 0, 74, 0, 0, 0, 0, 0, 0, 0,
};

// ------------------------------------------------------------------------------------------------
// Helpers
// ------------------------------------------------------------------------------------------------

// Little-endian byte builder for hand-made (and malformed) packages.
struct Builder {
    // The bytes so far. Each method appends and returns the builder, so a package is written as
    // one chain in file order and `b` is taken at the end.
    Bytes b;
    // Shifts out the lowest byte first whatever the host's byte order, so 6 becomes 6, 0, 0, 0 as
    // in the golden arrays.
    Builder& u32(uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    Builder& u64(uint64_t v) {
        for (int i = 0; i < 8; i++) b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    // Appends exactly n bytes with no terminator, which lets a case write a name without its NUL.
    Builder& raw(const void* p, size_t n) {
        b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
        return *this;
    }
    Builder& text(const char* s) { return raw(s, strlen(s) + 1); } // with its NUL
    Builder& fill(size_t n, uint8_t value) {
        b.insert(b.end(), n, value);
        return *this;
    }
    // Four 32-bit fields, the 64-bit offset and 40 zeros make 16 + 8 + 40 = 64 bytes, so the first
    // byte appended afterwards lies at offset 64. The offset is written unchecked, and the caller
    // must make it agree with what follows, unless the case wants it wrong.
    Builder& header(uint64_t inventory_offset, uint32_t magic = VYR_PACKAGE_MAGIC) {
        return u32(magic).u32(6).u32(0).u32(0).u64(inventory_offset).fill(40, 0);
    }
    // One inventory entry whose name is `name` with its NUL.
    Builder& entry(const char* name, uint64_t size, uint64_t offset) {
        // The stored length counts the NUL: "data.txt" is written as 9, and the whole entry takes
        // 4 + 9 + 8 + 8 = 29 bytes.
        return u32((uint32_t)strlen(name) + 1).text(name).u64(size).u64(offset);
    }
};

// An empty stream may have a null data pointer, so the size is tested before any pointer
// arithmetic.
Bytes bytes_of(const vyr_stream_s* s) { return s->size ? Bytes(s->data, s->data + s->size) : Bytes(); }
Bytes bytes_of(const uint8_t* p, size_t n) { return Bytes(p, p + n); }
// Takes `size` bytes rather than stopping at a NUL, so a terminator counted in the size becomes
// part of the string.
std::string text_of(const vyr_stream_s* s) { return std::string(s->data ? s->data : "", s->size); }

// Zeroing gives the entry a valid empty stream, which stays empty with a null pointer when there
// are no bytes. The name is cut to fit its array, and name_length is taken from the stored name,
// counting its NUL. The entry is returned by value with its stream's block, so it should be handed
// to just one package.
vyr_package_entry_info_t make_entry(const char* name, const std::string& bytes) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    snprintf(entry.name, sizeof(entry.name), "%s", name);
    entry.name_length = (uint32_t)strlen(entry.name) + 1;
    if (!bytes.empty()) { EXPECT_TRUE(vyr__copy_data_to_stream(&entry.data, bytes.data(), bytes.size())); }
    return entry;
}

// The stream made for the entry passes to the package, so nothing is freed here.
void add(vyr_package_s* package, const char* name, const std::string& bytes) {
    vyr__add_entry_to_package(package, make_entry(name, bytes));
}

// The package of kTwoEntries, built entry by entry.
vyr_package_s* build_two_entries(const char* path) {
    // An empty path serves packages that are saved to memory only, or whose disk save is meant to
    // fail.
    vyr_package_s* package = vyr__create_package(path);
    package->header.library_version = 7;
    package->header.user_word = 48;
    // The order of the two calls matters: it decides the order of both the stored bytes and the
    // inventory, and puts the empty "abc" at 74, right after the ten digits.
    add(package, "data.txt", "0123456789");
    add(package, "abc", "");
    return package;
}

// Names of the entries in entry order.
std::vector<std::string> names_of(const vyr_package_s* package) {
    std::vector<std::string> names;
    for (const vyr_package_entry_info_t& entry : package->entries.data) names.push_back(entry.name);
    return names;
}

// Loads from a temporary copy and frees it before returning, so any later fetch has to be served
// from bytes the package keeps itself. Empty input is passed on as a zeroed stream.
uint32_t open_bytes(const Bytes& bytes, vyr_package_s* package) {
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    if (!bytes.empty()) { EXPECT_TRUE(vyr__copy_data_to_stream(&stream, bytes.data(), bytes.size())); }
    const uint32_t result = vyr__load_package_stream(&stream, package);
    stream.Free();
    return result;
}

// Gives each test its own temporary folder on top of the fresh context, so file names can repeat
// between tests and a listing shows just what that test left behind.
class PackageTest : public test_kit::ContextTest {
protected:
    // The base set-up runs first. A fatal failure here keeps the test body from running without a
    // folder to write to.
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
    }
    std::string file(const char* name) const { return folder.at(name); }
    void write(const std::string& path, const Bytes& bytes) const {
        ASSERT_TRUE(test_kit::WriteFile(path, std::string(bytes.begin(), bytes.end())));
    }
    // A missing file and an empty one both come back as no bytes, so comparing with non-empty
    // expected bytes also proves that the file exists.
    Bytes read(const std::string& path) const {
        if (!test_kit::Exists(path)) return Bytes();
        const std::string content = test_kit::ReadFile(path);
        return Bytes(content.begin(), content.end());
    }
    std::vector<std::string> listing() const { return test_kit::Listing(folder.path); } // files left in the folder
    test_kit::temporary_folder folder;
};

// ------------------------------------------------------------------------------------------------
// Saving
// ------------------------------------------------------------------------------------------------

TEST_F(PackageTest, GoldenBytesInMemoryAndOnDisk) {
    struct Case {
        const char* name;
        const uint8_t* expected;
        size_t size;
    };
    const Case cases[] = {{"empty.vyr", kEmptyPackage, sizeof(kEmptyPackage)}, {"two.vyr", kTwoEntries, sizeof(kTwoEntries)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        // The size picks the builder: 72 bytes means the package with no entries, anything else
        // the one with two.
        vyr_package_s* package = c.size == sizeof(kEmptyPackage) ? vyr__create_package(path.c_str()) : build_two_entries(path.c_str());
        vyr_stream_s* image = vyr__save_package_memory(package);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->tag, VYR_STREAM_TAG);
        // The image is allocated to its exact length, with no spare room at the end.
        EXPECT_EQ(image->capacity, c.size);
        EXPECT_EQ(bytes_of(image), bytes_of(c.expected, c.size));
        ASSERT_TRUE(vyr__save_package_disk(package));
        EXPECT_EQ(read(path), bytes_of(c.expected, c.size));
        // Adding entries and saving must leave the stored count in step with the entry list.
        EXPECT_EQ(package->entry_count, package->entries.size());
        // Opens the image just saved to show that the writer's output is accepted by the reader.
        // The image stays the test's own and is freed separately below.
        vyr_package_s* opened = vyr__create_package("");
        EXPECT_EQ(vyr__load_package_stream(image, opened), VYR_PACKAGE_OK);
        EXPECT_EQ(opened->entries.size(), package->entries.size());
        vyr__free_package(opened);
        vyr__free_stream(image);
        vyr__free_package(package);
    }
    EXPECT_EQ(listing().size(), 2u) << "no temporary file is left behind";
}

TEST_F(PackageTest, OpensTheGoldenPackageFromFileAndFromMemory) {
    const std::string path = file("two.vyr");
    write(path, bytes_of(kTwoEntries, sizeof(kTwoEntries)));
    for (bool from_memory : {false, true}) {
        SCOPED_TRACE(from_memory ? "memory" : "file");
        vyr_package_s* package = vyr__create_package("");
        const uint32_t result = from_memory ? open_bytes(bytes_of(kTwoEntries, sizeof(kTwoEntries)), package)
                                            : vyr__load_package_file(path.c_str(), package);
        ASSERT_EQ(result, VYR_PACKAGE_OK);
        // Comparing with 1 works because the flag is the lowest bit.
        EXPECT_EQ(package->flags & VYR_PACKAGE_FROM_MEMORY, from_memory ? 1u : 0u);
        // std::string("", 1) is a string of one NUL. The path stream counts its terminator in its
        // size, so even the empty path of a memory package has size 1.
        EXPECT_EQ(text_of(&package->path), from_memory ? std::string("", 1) : path + std::string("", 1));
        // 74 bytes come before the inventory. Its magic and count take 8, "data.txt" takes 4 + 9 +
        // 16 = 29 and "abc" takes 4 + 4 + 16 = 24, which makes 135.
        EXPECT_EQ(package->file_size, 135u);
        EXPECT_EQ(package->header.library_version, 7u);
        EXPECT_EQ(package->header.user_word, 48u);
        EXPECT_EQ(package->header.inventory_offset, 74u);
        EXPECT_EQ(package->entry_count, 2u);
        EXPECT_EQ(names_of(package), (std::vector<std::string>{"data.txt", "abc"}));

        vyr_package_entry_info_t* data = vyr__get_package_file(package, "data.txt");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->offset, 64u);
        EXPECT_EQ(text_of(&data->data), "0123456789");
        vyr_package_entry_info_t* empty = vyr__get_package_file(package, "abc");
        ASSERT_NE(empty, nullptr);
        // With no bytes of its own, the entry gets the position after the previous one, which is
        // also where the inventory starts.
        EXPECT_EQ(empty->offset, 74u);
        EXPECT_EQ(empty->data.size, 0u);
        EXPECT_EQ(empty->data.data, nullptr) << "an empty entry is ready without any bytes";
        vyr__free_package(package);
    }
}

TEST_F(PackageTest, SavingAnOpenedPackageGivesTheSameBytes) {
    vyr_package_s* built = vyr__create_package("");
    built->header.library_version = 1234;
    std::string binary;
    // 37 is odd, so its multiples run through all 256 byte values, NUL and the high ones included.
    // Code that treated the contents as text would cut or change them.
    for (int i = 0; i < 3000; i++) binary.push_back((char)(i * 37));
    // With its NUL this fills the 512 bytes that a name may take, the largest length the opener
    // accepts.
    const std::string longest(511, 'n');
    add(built, "data.txt", "library_version=1234\n");
    add(built, "shape.png", binary);
    add(built, "nothing", "");
    add(built, longest.c_str(), "last");
    vyr_stream_s* first = vyr__save_package_memory(built);
    ASSERT_NE(first, nullptr);

    // Fetching none, some or all of the entries before saving again changes nothing: entries not
    // yet fetched are loaded by the save.
    for (int fetched : {0, 2, 4}) {
        SCOPED_TRACE(fetched);
        vyr_package_s* opened = vyr__create_package("");
        ASSERT_EQ(vyr__load_package_stream(first, opened), VYR_PACKAGE_OK);
        // Fetches in entry order: 2 loads the text and the binary but leaves the empty entry and
        // the long name to the save, while 4 leaves nothing.
        for (int i = 0; i < fetched; i++) ASSERT_NE(vyr__get_package_file(opened, opened->entries.data[i].name), nullptr);
        vyr_stream_s* second = vyr__save_package_memory(opened);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(bytes_of(second), bytes_of(first));
        vyr__free_stream(second);
        vyr__free_package(opened);
    }

    // The same through a file, and with the image itself handed to the opener.
    const std::string path = file("round.vyr");
    write(path, bytes_of(first));
    vyr_package_s* from_file = vyr__create_package("");
    ASSERT_EQ(vyr__load_package_file(path.c_str(), from_file), VYR_PACKAGE_OK);
    // Puts the saved bytes into the package's own image and then passes that same stream to the
    // loader. The loader therefore must not release or clear the package's old image before it has
    // read from the stream.
    ASSERT_TRUE(vyr__copy_stream(from_file->image, first));
    EXPECT_EQ(vyr__load_package_stream(from_file->image, from_file), VYR_PACKAGE_OK);
    // Loading into a package that is already open still ends with four entries.
    ASSERT_EQ(from_file->entries.size(), 4u);
    vyr_package_entry_info_t* last = vyr__get_package_file(from_file, longest.c_str());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->name_length, 512u);
    EXPECT_EQ(text_of(&last->data), "last");
    const std::string copy = file("copy.vyr");
    // Changing the path sends the save to a new file and leaves round.vyr alone. Apart from the
    // long-named entry, the contents have not been fetched since the reload, so the save has to
    // load them itself.
    from_file->path.SetText(copy.c_str());
    ASSERT_TRUE(vyr__save_package_disk(from_file));
    EXPECT_EQ(read(copy), bytes_of(first));

    vyr__free_package(from_file);
    vyr__free_stream(first);
    vyr__free_package(built);
}

TEST_F(PackageTest, FailedSavesReportFalseAndKeepTheOldFile) {
    // Unusable packages write nothing.
    vyr_package_s* unnamed = build_two_entries("");
    // With an empty path there is no file to write to, which is reported as false.
    EXPECT_FALSE(vyr__save_package_disk(unnamed));
    vyr__free_package(unnamed);

    // The folder does not exist and the save must not succeed by some other route.
    const std::string missing_folder = file("no/such/folder.vyr");
    vyr_package_s* nowhere = build_two_entries(missing_folder.c_str());
    EXPECT_FALSE(vyr__save_package_disk(nowhere));
    vyr__free_package(nowhere);

    const std::string path = file("library.vyr");
    // A valid 72-byte package serves as the old file. It differs from what the saves would write,
    // so any overwrite shows in the comparison.
    const Bytes old_bytes = bytes_of(kEmptyPackage, sizeof(kEmptyPackage));
    write(path, old_bytes);
    vyr_package_s* broken = build_two_entries(path.c_str());
    // The two magics are spoiled one at a time, and the first is restored before the second is
    // cleared, so each refusal has a single cause. Both the disk and the memory save must check
    // them.
    broken->inventory_magic = 0;
    EXPECT_FALSE(vyr__save_package_disk(broken));
    EXPECT_EQ(vyr__save_package_memory(broken), nullptr);
    broken->inventory_magic = VYR_PACKAGE_INVENTORY_MAGIC;
    broken->header.magic = 0;
    EXPECT_FALSE(vyr__save_package_disk(broken));
    EXPECT_EQ(vyr__save_package_memory(broken), nullptr);
    vyr__free_package(broken);
    EXPECT_EQ(read(path), old_bytes);

    // A write that fails part of the way (the file-size limit stands in for a full disk).
    vyr_package_s* big = vyr__create_package(path.c_str());
    add(big, "big", std::string(256 * 1024, 'b'));
    // The package holds 256 KiB of data against a limit of 64 KiB, so opening the output works and
    // the failure comes in the middle of writing.
    const bool saved = test_kit::WithFileSizeLimit(64 * 1024, [&] { return vyr__save_package_disk(big); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(read(path), old_bytes) << "the old file is left as it was";
    EXPECT_EQ(listing(), std::vector<std::string>{"library.vyr"}) << "the temporary file is removed";
    vyr__free_package(big);
}

// ------------------------------------------------------------------------------------------------
// Opening
// ------------------------------------------------------------------------------------------------

TEST_F(PackageTest, MalformedPackagesGiveTheirResult) {
    const char* digits = "0123456789";
    // A sound start for the entry cases: the header fills 0 to 63, the ten digits 64 to 73, and
    // the inventory begins at 74. Each case appends its own entries, which need not match `count`.
    auto base = [&](uint32_t count) { return Builder().header(74).raw(digits, 10).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(count); };
    // The long name makes the first entry 4 + 41 + 16 = 61 bytes, and the cut-off second one adds
    // 6. With 67 bytes left a count of 2 is accepted, whereas a count of 2 over the 29 bytes of
    // one "data.txt" entry is refused.
    const std::string long_name(40, 'q');
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t result;
        uint32_t entries; // after a successful open
    };
    // Several cases sit on a limit. An inventory offset of 73 in a 68-byte file is refused, but an
    // offset equal to the file size opens with no entries. An entry of 11 bytes at 64 ends at 75,
    // one past the inventory's start at 74. In the overflow case the offset is 2^64 - 8, and
    // adding 16 wraps to 8, which a plain sum would accept. For an entry of size 0 the offset is
    // not checked.
    const std::vector<Case> cases = {
        {"empty file", {}, VYR_PACKAGE_CANNOT_READ, 0},
        {"63 bytes", Bytes(kTwoEntries, kTwoEntries + 63), VYR_PACKAGE_WRONG_SIZE, 0},
        {"bad magic", Builder().header(64, 0x21525957).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(0).b, VYR_PACKAGE_BAD_MAGIC, 0},
        {"inventory past the end", Builder().header(73).u32(VYR_PACKAGE_INVENTORY_MAGIC).b, VYR_PACKAGE_NO_INVENTORY, 0},
        {"inventory inside the header", Builder().header(24).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"bad inventory magic", Builder().header(64).u32(0x21564E48).u32(0).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"huge count", base(0xFFFFFFFFu).entry("data.txt", 10, 64).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"count above the bytes left", base(2).entry("data.txt", 10, 64).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"name length 0", base(1).u32(0).fill(20, 0).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"name length 513", base(1).u32(513).fill(513, 'x').u64(0).u64(0).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"name without NUL", base(1).u32(4).raw("abcd", 4).u64(0).u64(0).b, VYR_PACKAGE_BAD_INVENTORY, 0},
        {"entry past the inventory", base(1).entry("data.txt", 11, 64).b, VYR_PACKAGE_WRONG_SIZE, 0},
        {"entry inside the header", base(1).entry("data.txt", 10, 63).b, VYR_PACKAGE_WRONG_SIZE, 0},
        {"entry past the end of the file", base(1).entry("data.txt", 1000, 64).b, VYR_PACKAGE_WRONG_SIZE, 0},
        {"offset + size overflows", base(1).entry("data.txt", 16, ~0ull - 7).b, VYR_PACKAGE_WRONG_SIZE, 0},
        {"good entry", base(1).entry("data.txt", 10, 64).b, VYR_PACKAGE_OK, 1},
        {"empty entry anywhere", base(1).entry("none", 0, ~0ull).b, VYR_PACKAGE_OK, 1},
        {"file ends at the inventory", Builder().header(74).raw(digits, 10).b, VYR_PACKAGE_OK, 0},
        {"inventory without a count", Builder().header(64).u32(VYR_PACKAGE_INVENTORY_MAGIC).b, VYR_PACKAGE_OK, 0},
        // Fields missing at the very end are read as 0: the last entry is empty.
        {"short last entry", base(2).entry(long_name.c_str(), 10, 64).u32(2).text("b").b, VYR_PACKAGE_OK, 2},
        {"name of 511 characters", base(1).entry(std::string(511, 'L').c_str(), 10, 64).b, VYR_PACKAGE_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vyr_package_s* from_memory = vyr__create_package("");
        EXPECT_EQ(open_bytes(c.bytes, from_memory), c.result);
        // The number of entries is compared after a successful open only; a failed one promises
        // nothing about the list.
        if (c.result == VYR_PACKAGE_OK) { EXPECT_EQ(from_memory->entries.size(), c.entries); }
        vyr__free_package(from_memory);

        // The same bytes go through the file loader, which must give the same result as the memory
        // loader. The empty case writes a real file of no bytes here; a missing file is tried
        // after the loop.
        const std::string path = file("case.vyr");
        write(path, c.bytes);
        vyr_package_s* from_file = vyr__create_package("");
        EXPECT_EQ(vyr__load_package_file(path.c_str(), from_file), c.result);
        vyr__free_package(from_file);
    }

    vyr_package_s* package = vyr__create_package("");
    EXPECT_EQ(vyr__load_package_file(file("missing.vyr").c_str(), package), VYR_PACKAGE_CANNOT_READ);
    EXPECT_EQ(vyr__load_package_stream(nullptr, package), VYR_PACKAGE_CANNOT_READ);
    vyr__free_package(package);
    // With both arguments null the package is the one reported, so the handle is checked before
    // the stream.
    EXPECT_EQ(vyr__load_package_stream(nullptr, nullptr), VYR_PACKAGE_INVALID_HANDLE);
}

TEST_F(PackageTest, LaterDuplicateNamesWinInTheFirstPlace) {
    // Added twice: one entry, first position, second data; the earlier stream is given back
    // (the fixture's block count would show it otherwise).
    vyr_package_s* package = vyr__create_package("");
    // The second "a" differs in length from the first, so the size has to be replaced along with
    // the bytes.
    add(package, "a", "first bytes of a");
    add(package, "b", "bee");
    add(package, "a", "second");
    EXPECT_EQ(names_of(package), (std::vector<std::string>{"a", "b"}));
    vyr_stream_s* image = vyr__save_package_memory(package);
    ASSERT_NE(image, nullptr);
    // The replaced entry is not counted again: three adds give a count of 2.
    EXPECT_EQ(package->entry_count, 2u);
    EXPECT_EQ(text_of(&vyr__get_package_file(package, "a")->data), "second");
    vyr__free_stream(image);
    vyr__free_package(package);

    // Twice in an inventory: the later entry replaces the earlier one in its place.
    const Bytes bytes = Builder().header(70).raw("xxxyyy", 6).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(3)
                            .entry("dup", 3, 64).entry("other", 0, 0).entry("dup", 3, 67).b;
    vyr_package_s* opened = vyr__create_package("");
    ASSERT_EQ(open_bytes(bytes, opened), VYR_PACKAGE_OK);
    // After opening, entry_count still holds the 3 stated in the file although the list has two
    // entries. Walk the list by its own size, not by this count.
    EXPECT_EQ(opened->entry_count, 3u);
    EXPECT_EQ(names_of(opened), (std::vector<std::string>{"dup", "other"}));
    // The first "dup" covers "xxx" at 64 and the second "yyy" at 67, so the contents show that the
    // offset came from the later entry.
    EXPECT_EQ(text_of(&vyr__get_package_file(opened, "dup")->data), "yyy");
    vyr__free_package(opened);
}

TEST_F(PackageTest, NamesAreCaseSensitive) {
    vyr_package_s* package = vyr__create_package("");
    add(package, "Data.txt", "upper");
    add(package, "data.txt", "lower");
    vyr_stream_s* image = vyr__save_package_memory(package);
    vyr_package_s* opened = vyr__create_package("");
    ASSERT_EQ(vyr__load_package_stream(image, opened), VYR_PACKAGE_OK);
    // Were case ignored when names are matched, the second entry would replace the first and leave
    // one.
    EXPECT_EQ(opened->entries.size(), 2u);
    EXPECT_TRUE(vyr__file_exists_in_package(opened, "Data.txt"));
    EXPECT_TRUE(vyr__file_exists_in_package(opened, "data.txt"));
    // Differs in case from both stored names and must match neither, so there is no fallback to a
    // near match.
    EXPECT_FALSE(vyr__file_exists_in_package(opened, "DATA.TXT"));
    EXPECT_EQ(vyr__get_package_file(opened, "DATA.TXT"), nullptr);
    EXPECT_EQ(text_of(&vyr__get_package_file(opened, "Data.txt")->data), "upper");
    EXPECT_EQ(text_of(&vyr__get_package_file(opened, "data.txt")->data), "lower");
    vyr__free_package(opened);
    vyr__free_stream(image);
    vyr__free_package(package);
}

// ------------------------------------------------------------------------------------------------
// Fetching
// ------------------------------------------------------------------------------------------------

TEST_F(PackageTest, FetchesComeFromTheBytesReadAtOpen) {
    const std::string path = file("two.vyr");
    write(path, bytes_of(kTwoEntries, sizeof(kTwoEntries)));
    vyr_package_s* package = vyr__create_package("");
    ASSERT_EQ(vyr__load_package_file(path.c_str(), package), VYR_PACKAGE_OK);

    // The file changes, then disappears: the package keeps what it opened.
    Bytes changed = bytes_of(kTwoEntries, sizeof(kTwoEntries));
    // Overwrites bytes 64 to 73, exactly the contents of "data.txt". The size and inventory stay
    // valid, so a package that went back to the file would return the letters without any error.
    memcpy(changed.data() + 64, "ABCDEFGHIJ", 10);
    write(path, changed);
    vyr_package_entry_info_t* first = vyr__get_package_file(package, "data.txt");
    ASSERT_NE(first, nullptr);
    // Kept to compare with the second fetch: an equal address shows that the entry's bytes were
    // not loaded into a new block.
    const char* bytes = first->data.data;
    // With the file gone, the second fetch cannot depend on the path any more.
    ASSERT_EQ(unlink(path.c_str()), 0);
    vyr_package_entry_info_t* second = vyr__get_package_file(package, "data.txt");
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->data.data, bytes) << "a second fetch reads nothing again";
    EXPECT_EQ(text_of(&second->data), "0123456789");

    // An unknown name, a null name and a null package each give a null result, so callers can test
    // the returned pointer alone.
    EXPECT_EQ(vyr__get_package_file(package, "absent"), nullptr);
    EXPECT_FALSE(vyr__file_exists_in_package(package, "absent"));
    EXPECT_EQ(vyr__get_package_file(package, nullptr), nullptr);
    EXPECT_EQ(vyr__get_package_file(nullptr, "data.txt"), nullptr);
    vyr__free_package(package);
}

TEST_F(PackageTest, AFailedFetchCanBeRetried) {
    vyr_package_s* package = vyr__create_package("");
    ASSERT_EQ(open_bytes(bytes_of(kTwoEntries, sizeof(kTwoEntries)), package), VYR_PACKAGE_OK);
    // Hide the entry's bytes from the image for a moment.
    package->image->size = 70;
    // The entry covers 64 to 73, and an image cut to 70 bytes no longer holds all of it. The fetch
    // must compare with the image's present size instead of copying the six bytes that remain.
    EXPECT_EQ(vyr__get_package_file(package, "data.txt"), nullptr);
    // Looks at the entry directly, because another fetch would change the state being checked.
    const vyr_package_entry_info_t& entry = package->entries.data[0];
    // The failed fetch leaves the stream empty, with neither a size nor a block, so the entry does
    // not look loaded and the next fetch tries again.
    EXPECT_EQ(entry.data.size, 0u);
    EXPECT_EQ(entry.data.data, nullptr);
    package->image->size = sizeof(kTwoEntries);
    vyr_package_entry_info_t* fetched = vyr__get_package_file(package, "data.txt");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(text_of(&fetched->data), "0123456789");
    vyr__free_package(package);
}

// ------------------------------------------------------------------------------------------------
// Readers that look into a package file
// ------------------------------------------------------------------------------------------------

TEST_F(PackageTest, LoadFileFromPackage) {
    const char* digits = "0123456789";
    auto base = [&](uint32_t count) { return Builder().header(74).raw(digits, 10).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(count); };
    struct Case {
        const char* what;
        Bytes bytes; // empty: no file at all
        const char* name;
        uint32_t result;
        const char* contents; // of the stream afterwards
    };
    // This reader differs from the opener in some results. It needs 8 bytes at the inventory
    // offset, so a file ending after the inventory magic gives NO_INVENTORY where the opener
    // accepts it. It also puts a NUL over a name's last byte: "data.txtX" with length 9 is read as
    // "data.txt" and matches, while the opener refuses such a name. A missing file gives
    // CANNOT_OPEN, not CANNOT_READ.
    const std::vector<Case> cases = {
        {"entry", bytes_of(kTwoEntries, sizeof(kTwoEntries)), "data.txt", VYR_PACKAGE_OK, "0123456789"},
        {"empty entry", bytes_of(kTwoEntries, sizeof(kTwoEntries)), "abc", VYR_PACKAGE_OK, ""},
        {"absent name", bytes_of(kTwoEntries, sizeof(kTwoEntries)), "ABC", VYR_PACKAGE_ENTRY_MISSING, "untouched"},
        {"no file", {}, "data.txt", VYR_PACKAGE_CANNOT_OPEN, "untouched"},
        {"63 bytes", Bytes(63, 'V'), "data.txt", VYR_PACKAGE_WRONG_SIZE, "untouched"},
        {"bad magic", Builder().header(64, 0).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(0).b, "data.txt", VYR_PACKAGE_BAD_MAGIC, "untouched"},
        {"no room for the inventory", Builder().header(64).u32(VYR_PACKAGE_INVENTORY_MAGIC).b, "data.txt", VYR_PACKAGE_NO_INVENTORY, "untouched"},
        {"inventory past the end", Builder().header(1000).fill(8, 0).b, "data.txt", VYR_PACKAGE_NO_INVENTORY, "untouched"},
        {"count 0", base(0).b, "data.txt", VYR_PACKAGE_ENTRY_MISSING, "untouched"},
        {"bad inventory magic", Builder().header(64).u32(0).u32(1).b, "data.txt", VYR_PACKAGE_BAD_INVENTORY, "untouched"},
        {"name length 0", base(1).u32(0).fill(20, 0).b, "data.txt", VYR_PACKAGE_BAD_INVENTORY, "untouched"},
        {"name length 513", base(1).u32(513).fill(529, 'x').b, "data.txt", VYR_PACKAGE_BAD_INVENTORY, "untouched"},
        {"truncated inventory", base(2).entry("other", 0, 0).u32(9).raw("data", 4).b, "data.txt", VYR_PACKAGE_BAD_INVENTORY, "untouched"},
        {"name without NUL is cut", base(1).u32(9).raw("data.txtX", 9).u64(10).u64(64).b, "data.txt", VYR_PACKAGE_OK, "0123456789"},
        {"entry past the end", base(1).entry("data.txt", 1000, 64).b, "data.txt", VYR_PACKAGE_WRONG_SIZE, "untouched"},
        {"offset + size overflows", base(1).entry("data.txt", 16, ~0ull - 7).b, "data.txt", VYR_PACKAGE_WRONG_SIZE, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("single.vyr");
        // The cases share one path, so the previous file is removed first; otherwise the "no file"
        // case would find it.
        unlink(path.c_str());
        if (!c.bytes.empty()) write(path, c.bytes);
        vyr_stream_s stream;
        memset((void*)&stream, 0, sizeof(stream));
        // The stream starts with known text, so a failure that cleared or half filled it would
        // show, and a success must replace it, even with nothing for the empty entry.
        ASSERT_TRUE(stream.SetText("untouched"));
        stream.size--; // without the NUL
        EXPECT_EQ(vyr__load_file_from_package(path.c_str(), c.name, &stream), c.result);
        EXPECT_EQ(text_of(&stream), c.contents);
        // The position is 0 after success and failure alike, so a caller can read the contents
        // from the start without rewinding.
        EXPECT_EQ(stream.position, 0u);
        stream.Free();
    }
}

TEST_F(PackageTest, ListEntriesByPrefixFromTheInventoryOnly) {
    auto base = [&](uint32_t count) { return Builder().header(74).raw("0123456789", 10).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(count); };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* prefix;
        uint32_t result;
        std::vector<std::string> names;
    };
    // The matching names come back in inventory order, and an empty prefix matches every one. In
    // the prefix case the payloads of 2, 8 and 0 bytes lie at 64, 66 and 74. When the inventory
    // breaks off, names found before the break stay in the list beside the error, so callers must
    // look at the result and not just at whether the list is empty.
    const std::vector<Case> cases = {
        {"every name", bytes_of(kTwoEntries, sizeof(kTwoEntries)), "", VYR_PACKAGE_OK, {"data.txt", "abc"}},
        {"by prefix", base(3).entry("notes_1.md", 2, 64).entry("data.txt", 8, 66).entry("notes_22.md", 0, 74).b, "notes_", VYR_PACKAGE_OK,
         {"notes_1.md", "notes_22.md"}},
        {"none match", bytes_of(kTwoEntries, sizeof(kTwoEntries)), "notes_", VYR_PACKAGE_OK, {}},
        {"no entries", base(0).b, "", VYR_PACKAGE_OK, {}},
        {"no file", {}, "", VYR_PACKAGE_CANNOT_OPEN, {}},
        {"truncated inventory", base(2).entry("notes_1.md", 0, 64).u32(9).raw("data", 4).b, "", VYR_PACKAGE_BAD_INVENTORY, {"notes_1.md"}},
        {"bad magic", Builder().header(64, 0).u32(VYR_PACKAGE_INVENTORY_MAGIC).u32(0).b, "", VYR_PACKAGE_BAD_MAGIC, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("listed.vyr");
        // Removes the last case's file, as its names would otherwise turn up in the "no file"
        // case.
        unlink(path.c_str());
        if (!c.bytes.empty()) write(path, c.bytes);
        // The caller owns the list: it is zeroed to a valid empty vector before the call and freed
        // afterwards, also when the call fails.
        vyr_vector_t<vyr_str_t<256>> names;
        memset((void*)&names, 0, sizeof(names));
        EXPECT_EQ(vyr__list_package_entries(path.c_str(), c.prefix, &names), c.result);
        std::vector<std::string> listed;
        for (const vyr_str_t<256>& name : names) listed.push_back(name.c_str());
        EXPECT_EQ(listed, c.names);
        names.free();
    }
}

TEST_F(PackageTest, ReadLibraryVersion) {
    const std::string good = file("good.vyr"), short_file = file("short.vyr"), foreign = file("foreign.vyr");
    write(good, bytes_of(kTwoEntries, sizeof(kTwoEntries)));
    // One byte short of the 64-byte header. The version field at byte 12 is present, yet the
    // reader must refuse the file and not return the 7 stored there.
    write(short_file, Bytes(kTwoEntries, kTwoEntries + 63));
    // Long enough to pass the size check, so the wrong magic is what gets it refused.
    write(foreign, Builder().header(64, 0x464C457F).u32(0).u32(0).b);
    struct Case {
        std::string path;
        uint32_t result;
        uint32_t version;
    };
    const Case cases[] = {{good, VYR_PACKAGE_OK, 7},
                          {file("missing.vyr"), VYR_PACKAGE_CANNOT_OPEN, 0},
                          {short_file, VYR_PACKAGE_WRONG_SIZE, 0},
                          {foreign, VYR_PACKAGE_BAD_MAGIC, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts at a value that no case expects, which shows that the reader writes the version
        // each time and sets it to 0 on failure.
        uint32_t version = 99;
        EXPECT_EQ(vyr__read_package_library_version(c.path.c_str(), &version), c.result);
        EXPECT_EQ(version, c.version);
    }
}

} // namespace
