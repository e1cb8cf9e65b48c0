// Shaders on a mock device with the real compiler: cache names, the disk cache and damaged cache
// files, compile errors, macros, SPIR-V from memory and files, hot reload and registrations.

#include <gtest/gtest.h>

#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/object_cleanup.h"
#include "memory/vector.h"
#include "resources/shaders.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

using test_kit::test_device;

namespace {

// The ANSI escape for bold yellow. A compile failure printed to stdout is expected to begin with
// exactly these bytes, so this must match what the library prints.
#define YELLOW "\033[1;33m"

// A valid shader that needs no macros. It differs from kOtherFragment in its colour constants
// alone, which is enough to give different SPIR-V and a different digest.
const char* const kFragment =
    "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n";
const char* const kOtherFragment =
    "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(0.0, 0.5, 1.0, 1.0); }\n";
// Needs BRIGHTNESS defined; compiles as a vertex or a fragment shader.
const char* const kMacroShader =
    "#version 450\n// shade a\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(BRIGHTNESS); }\n";
// The mistake sits on the second line, and the compile error test expects "broken:2:" in the
// message, so the version directive has to keep a line to itself.
const char* const kBroken = "#version 450\nvoid main() { undeclared_thing = 1; }\n";

// Name and value pairs. Their order counts, because the expected digest appends them one after
// another.
typedef std::vector<std::pair<std::string, std::string>> macro_list;

// Binary mode keeps SPIR-V bytes exact for comparison. A file that cannot be opened gives an empty
// string, so a search in a missing log finds nothing.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a file and gives it a modification time of its own (seconds), so a reload sees a change
// however quickly the writes follow each other.
void write_file(const std::string& path, const std::string& bytes, long seconds = 1000000000) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. That must come before the time is set, or the late write would replace the chosen time
    // with the current one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The first entry is the access time and the second the modification time, each with zero
    // nanoseconds.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Lists entry names without their folder, in whatever order the system returns them. A folder that
// does not exist reports through the error code and gives an empty list, so "nothing cached" holds
// whether the cache folder is empty or was never created.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

// Runs a callable and returns what it printed. It also keeps expected compile errors out of the
// test output. GoogleTest allows one stdout capture at a time, so calls must not be nested.
template <typename F>
std::string stdout_of(F run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

// The caller owns the result and frees it with vesk_FreeShaderOptions. Macros are added in list
// order, the same order expected_digest uses.
vesk_shader_options_t* make_options(vesk_device_t* device, const macro_list& macros) {
    vesk_shader_options_t* options = vesk_CreateShaderOptions(device);
    for (const auto& [name, value] : macros) vesk_AddMacroDefinition(options, name.c_str(), value.c_str());
    return options;
}

// Returns a copy, so the bytes can still be compared after the shader is compiled again or freed.
// An empty string means either a dead handle or a shader that holds no SPIR-V.
std::string spirv_of(vesk_shader_handle handle) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (!shader || !vesk_GetCompiledShader(shader)) return "";
    return std::string((const char*)vesk_GetCompiledShader(shader), vesk_GetCompiledShaderSize(shader));
}

// Passes null options when there are no macros. The options are freed as soon as the shader is
// made, so tests that later compile with the shader's own macros also show that it does not lean
// on the caller's object.
vesk_shader_handle create(test_device& d, const char* source, uint32_t type, const char* name, const macro_list& macros = {},
                          int disable_cache = 0) {
    vesk_shader_options_t* options = macros.empty() ? nullptr : make_options(d.device, macros);
    vesk_shader_handle handle = vesk_CreateShader(d.device, source, type, name, options, disable_cache);
    vesk_FreeShaderOptions(options);
    return handle;
}

uint32_t live_shaders(test_device& d) { return vesk_GetDeviceResourceCount(d.device, vesk_device_store_shaders); }

// ------------------------------------------------------------------------------------------------
// Cache names
// ------------------------------------------------------------------------------------------------

// The digest built independently: u32 1, u32 type, "main", the source, then "name=value;" per macro.
uint64_t expected_digest(const std::string& source, uint32_t type, const macro_list& macros) {
    std::string bytes;
    uint32_t version = 1;
    // Both integers go in as four raw bytes in the machine's own byte order, with no separators or
    // terminators between the parts.
    bytes.append((const char*)&version, 4);
    bytes.append((const char*)&type, 4);
    bytes += "main";
    bytes += source;
    // For example, the macros BRIGHTNESS=0.5 and X=1 add "BRIGHTNESS=0.5;X=1;". An empty value
    // still leaves "FLAG=;".
    for (const auto& [name, value] : macros) bytes += name + "=" + value + ";";
    return vesk_Hash(bytes.data(), bytes.size(), VESK_HASH_SEED);
}

std::string hex16(uint64_t value) {
    // Sixteen hex digits and the terminator. Zero padding keeps the width fixed, so 0x2a becomes
    // "000000000000002a".
    char text[17];
    snprintf(text, sizeof(text), "%016llx", (unsigned long long)value);
    return text;
}

// Makes one shader per row and checks its digest and cache name against values worked out here.
// Each row after the second changes one input of the first row, so an input left out of the digest
// would show up as a repeated name.
TEST(ShaderCache, CacheNamesFollowEverythingTheCompileDependsOn) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    std::string source = kMacroShader;
    std::string other_source = source;
    // "shade " is six characters long, so this lands on the letter after it. The letter is inside
    // a GLSL comment, so the name has to follow the source text and not the meaning of the code.
    other_source[other_source.find("shade a") + 6] = 'b'; // one character

    struct name_case {
        const char* label;
        // A reference, so the strings named in the table must outlive it. Both are locals declared
        // before it.
        const std::string& source;
        uint32_t type;
        macro_list macros;
        int same_as; // the case whose name this one repeats; -1: a name unlike every one before
    };
    const name_case cases[] = {
        {"first", source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}}, -1},
        {"the same inputs again", source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}}, 0},
        {"a macro's value", source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.75"}}, -1},
        {"one more macro", source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}, {"X", "1"}}, -1},
        {"a macro's name", source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}, {"Y", "1"}}, -1},
        {"the shader kind", source, vesk_shader_type_vertex, {{"BRIGHTNESS", "0.5"}}, -1},
        {"one character of source", other_source, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}}, -1},
    };
    std::vector<std::string> names;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last argument turns the disk cache off, yet the digest and the name are still
        // expected to be filled in.
        vesk_shader_handle handle = create(d, c.source.c_str(), c.type, "tint", c.macros, 1);
        vesk_shader_t* shader = vesk_GetShader(handle);
        ASSERT_NE(shader, nullptr) << vesk_GetShaderLastError(handle);
        uint64_t digest = expected_digest(c.source, c.type, c.macros);
        EXPECT_EQ(shader->cache_digest, digest);
        std::string name = shader->cache_name;
        EXPECT_EQ(name, d.cache_folder + "tint." + hex16(digest));
        // Compares with every earlier name. Row 1 has same_as 0, so it must equal name 0. A row
        // with -1 matches no index, so it must differ from all of them. The new name is added
        // afterwards, which keeps a row from being compared with itself.
        for (size_t earlier = 0; earlier < names.size(); ++earlier) EXPECT_EQ(name == names[earlier], (int)earlier == c.same_as);
        names.push_back(name);
        vesk_FreeShader(handle);
    }
    EXPECT_TRUE(files_in(d.cache_folder).empty()); // every compile above asked for no cache
}

// A null macro value must hash like an empty one: the digest input ends in
// "BRIGHTNESS=0.5;FLAG=;". The options are built by hand here because make_options passes a string
// for each value and never null.
TEST(ShaderCache, AMacroWithoutAValueStillAddsBothSeparators) {
    test_device d{test_kit::with_shaders()};
    vesk_shader_options_t* options = vesk_CreateShaderOptions(d.device);
    vesk_AddMacroDefinition(options, "BRIGHTNESS", "0.5");
    vesk_AddMacroDefinition(options, "FLAG", nullptr);
    vesk_shader_handle handle = vesk_CreateShader(d.device, kMacroShader, vesk_shader_type_fragment, "tint", options, 1);
    vesk_FreeShaderOptions(options);
    ASSERT_NE(vesk_GetShader(handle), nullptr);
    EXPECT_EQ(vesk_GetShader(handle)->cache_digest,
              expected_digest(kMacroShader, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.5"}, {"FLAG", ""}}));
}

// Creates the same shader three times: first a miss that compiles and writes the file, then a hit
// that leaves the compile count at 1, then a call with the cache disabled that raises it to 2. The
// SPIR-V must be identical each time.
TEST(ShaderCache, ACacheHitLoadsTheFileWithoutCompiling) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    vesk_shader_handle first = create(d, kFragment, vesk_shader_type_fragment, "tint");
    ASSERT_NE(vesk_GetShader(first), nullptr);
    EXPECT_EQ(d.compiles(), 1u);
    // The name and the SPIR-V are copied out now because the shader is freed before the second one
    // is made. The cache file has to outlast the shader.
    std::string cache_name = vesk_GetShader(first)->cache_name;
    std::string compiled = spirv_of(first);
    EXPECT_EQ(read_file(cache_name), compiled);
    EXPECT_EQ(files_in(d.cache_folder).size(), 1u); // no temporary file left beside it
    EXPECT_EQ(read_file(d.log_path()).find("from cache"), std::string::npos);
    vesk_FreeShader(first);

    vesk_shader_handle second = create(d, kFragment, vesk_shader_type_fragment, "tint");
    EXPECT_EQ(d.compiles(), 1u);
    EXPECT_EQ(spirv_of(second), compiled);
    EXPECT_NE(read_file(d.log_path()).find("Loaded shader tint from cache (" + cache_name + ").\n"), std::string::npos);

    vesk_shader_handle uncached = create(d, kFragment, vesk_shader_type_fragment, "tint", {}, 1);
    EXPECT_EQ(d.compiles(), 2u); // disable_cache compiles whatever is on disk
    EXPECT_EQ(spirv_of(uncached), compiled);
}

// Overwrites a good cache file with several kinds of damage. Each time the loader must notice,
// compile once, return the right SPIR-V and put a good file back.
TEST(ShaderCache, ADamagedCacheFileIsCompiledAgainAndReplaced) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    vesk_shader_handle made = create(d, kFragment, vesk_shader_type_fragment, "tint");
    std::string good = spirv_of(made);
    std::string cache_name = vesk_GetShader(made)->cache_name;
    vesk_FreeShader(made);
    // Guarantees that the fixed cuts at 7 and 20 bytes fall inside the module and that
    // instructions follow the header.
    ASSERT_GT(good.size(), 40u);

    // The byte offset of the second word of the first instruction longer than one word.
    size_t inside_an_instruction = 0;
    // A SPIR-V header is five words, so instructions start at byte 20. The upper 16 bits of an
    // instruction's first word give its length in words. A module opening with a capability has
    // 0x00020011 there: length 2, so the result is 20 + 4 = 24. The walk needs a valid module,
    // since a length of zero would never advance.
    for (size_t at = 20; at < good.size();) {
        uint32_t word;
        // Copied out with memcpy because a char buffer may not be read directly as a uint32_t.
        memcpy(&word, good.data() + at, 4);
        if ((word >> 16) > 1) {
            inside_an_instruction = at + 4;
            break;
        }
        at += 4 * (word >> 16);
    }
    ASSERT_NE(inside_an_instruction, 0u);

    std::string wrong_magic = good;
    // Flips one bit of the first byte, which belongs to the magic number. Length and instructions
    // stay good, so the magic check alone can reject this case.
    wrong_magic[0] ^= 0x01;
    struct damage_case {
        const char* label;
        std::string bytes;
    };
    const damage_case cases[] = {
        {"empty", ""},
        {"not whole words", good.substr(0, 7)},
        {"wrong magic", wrong_magic},
        {"the header alone", good.substr(0, 20)},
        {"cut inside an instruction", good.substr(0, inside_an_instruction)},
        {"cut between instructions", good.substr(0, good.size() - 4)}, // the final OpFunctionEnd is one word
        {"a zero word after the end", good + std::string(4, '\0')},
    };
    // Starts from the compile that made the good file. Each pass raises the expected count by one,
    // so both accepting the damaged file and compiling twice would fail.
    uint32_t compiles = d.compiles();
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(cache_name, c.bytes);
        vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, "tint");
        EXPECT_EQ(d.compiles(), ++compiles);
        EXPECT_EQ(spirv_of(handle), good);
        // The file must be whole again, not merely bypassed, or the next run would compile once
        // more.
        EXPECT_EQ(read_file(cache_name), good);
        vesk_FreeShader(handle);
    }
    EXPECT_NE(read_file(d.log_path()).find("Cached shader file " + cache_name + " is not whole SPIR-V, so shader tint is compiled again.\n"),
              std::string::npos);
}

// Path separators of either kind and control characters rule a name out as a file name. The shader
// is still compiled and usable; it just has an empty cache name and a line in the log.
TEST(ShaderCache, NamesThatCannotNameAFileAreNeverCached) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    for (const char* name : {"../escape", "sub/dir", "back\\slash", "tab\there"}) {
        SCOPED_TRACE(name);
        vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, name);
        vesk_shader_t* shader = vesk_GetShader(handle);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(vesk_TextLength(shader->cache_name), 0u);
        EXPECT_NE(read_file(d.log_path()).find(std::string("Shader ") + name + " cannot name a cache file"), std::string::npos);
    }
    EXPECT_TRUE(files_in(d.cache_folder).empty());
    // The folder holding the log must contain nothing else, so a file that a name such as
    // "../escape" placed there would be caught.
    for (const std::string& file : files_in(d.folder.path)) EXPECT_TRUE(file == "vesk_log.txt") << file;
    // One compile for each of the four names, although the source is the same throughout.
    EXPECT_EQ(d.compiles(), 4u);
}

TEST(ShaderCache, ACacheFileThatCannotBeWrittenIsLoggedAndTheShaderKept) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    // Points the device at a folder that does not exist after it has been set up, so compiling
    // works and only the write to the cache fails.
    vesk_SetText(d.allocator(), &d.device->shader_cache_path, "/nonexistent/vesk/spv/");
    vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, "tint");
    ASSERT_NE(vesk_GetShader(handle), nullptr);
    EXPECT_NE(read_file(d.log_path()).find(std::string("Failed to open file for writing: /nonexistent/vesk/spv/tint.")),
              std::string::npos);
}

// Two sources under one shader name must give two files, because the digest is part of the file
// name. The folder is made once, for the first of them.
TEST(ShaderCache, TheCacheFolderIsCreatedAndItsCreationLogged) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    create(d, kFragment, vesk_shader_type_fragment, "tint");
    create(d, kOtherFragment, vesk_shader_type_fragment, "tint");
    EXPECT_EQ(files_in(d.cache_folder).size(), 2u);
    std::string log = read_file(d.log_path());
    std::string created = "Folder created successfully: " + d.cache_folder + "\n";
    EXPECT_NE(log.find(created), std::string::npos);
    // The first and last occurrence being at the same position proves that the line appears
    // exactly once.
    EXPECT_EQ(log.find(created), log.rfind(created)); // an existing folder is not reported
}

// ------------------------------------------------------------------------------------------------
// Compiling
// ------------------------------------------------------------------------------------------------

TEST(ShaderCompile, ACompileErrorGivesTheNullHandleTheMessageAndNoCacheFile) {
    test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders));
    // Declared outside the lambda so the handle survives the capture and can be checked
    // afterwards.
    vesk_shader_handle handle{};
    std::string output = stdout_of([&] { handle = create(d, kBroken, vesk_shader_type_vertex, "broken"); });
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(handle.store, nullptr);
    std::string message = "Shader compilation failed: broken, broken:2: error: 'undeclared_thing' : undeclared identifier";
    EXPECT_NE(read_file(d.log_path()).find(message), std::string::npos);
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the colour code and the message. Whatever follows is left open.
    EXPECT_EQ(output.rfind(YELLOW + message, 0), 0u) << output;
    EXPECT_TRUE(files_in(d.cache_folder).empty());
    EXPECT_EQ(live_shaders(d), 0u);

    vesk_shader_handle next = create(d, kFragment, vesk_shader_type_fragment, "tint");
    // The generation is in the upper 32 bits of the value and the slot index in the lower 32.
    // Expecting generation 2 shows that the failed attempt used up the first one.
    EXPECT_EQ(next.value, 2ull << 32 | 0); // the slot the failure took is free again: slot 0, generation 2
}

// Follows one shader through compiles with new macros, with null options, with an empty options
// object and with null again. Null means "use the macros you have", while an empty object means
// "use none".
TEST(ShaderCompile, MacrosReachTheCompilerAndCompileShaderReplacesThem) {
    test_device d{test_kit::with_shaders()};
    stdout_of([&] { EXPECT_EQ(create(d, kMacroShader, vesk_shader_type_fragment, "tint").value, 0u); });
    vesk_shader_handle handle = create(d, kMacroShader, vesk_shader_type_fragment, "tint", {{"BRIGHTNESS", "0.5"}}, 1);
    vesk_shader_t* shader = vesk_GetShader(handle);
    ASSERT_NE(shader, nullptr);
    // Copies of the first result, kept because the next compile changes the same shader in place.
    std::string half = spirv_of(handle);
    uint64_t half_digest = shader->cache_digest;

    vesk_shader_options_t* brighter = make_options(d.device, {{"BRIGHTNESS", "0.75"}});
    EXPECT_TRUE(vesk_CompileShader(handle, brighter));
    vesk_FreeShaderOptions(brighter);
    EXPECT_NE(spirv_of(handle), half);
    // A count of one shows that the new macros replace the old ones and are not added to them. The
    // caller's options are already freed here, so the value read below belongs to the shader.
    ASSERT_EQ(vesk__vec_count(shader->options.definitions), 1u);
    EXPECT_STREQ(shader->options.definitions[0].value, "0.75");
    EXPECT_EQ(shader->cache_digest, expected_digest(kMacroShader, vesk_shader_type_fragment, {{"BRIGHTNESS", "0.75"}}));
    EXPECT_NE(shader->cache_digest, half_digest);
    EXPECT_NE(read_file(d.log_path()).find("Successfully compiled shader: tint.\n"), std::string::npos);

    EXPECT_TRUE(vesk_CompileShader(handle, nullptr)); // its own macros
    EXPECT_STREQ(shader->options.definitions[0].value, "0.75");

    // Options without macros leave BRIGHTNESS undefined, so this compile has to fail. The next
    // checks show that the failure sets the last error but does not touch the stored macros.
    vesk_shader_options_t* none = vesk_CreateShaderOptions(d.device);
    stdout_of([&] { EXPECT_FALSE(vesk_CompileShader(handle, none)); });
    vesk_FreeShaderOptions(none);
    EXPECT_NE(std::string(vesk_GetShaderLastError(handle)).find("'BRIGHTNESS' : undeclared identifier"), std::string::npos);
    EXPECT_STREQ(shader->options.definitions[0].value, "0.75"); // a failed compile keeps the macros
    // Succeeds because 0.75 is still stored, and success clears the error left by the failure.
    EXPECT_TRUE(vesk_CompileShader(handle, nullptr));
    EXPECT_STREQ(vesk_GetShaderLastError(handle), "");
}

// Validation reports a failure on stdout and in the log just as creation does, but takes no shader
// from the device in either outcome.
TEST(ShaderCompile, ValidationReportsWithoutMakingAShader) {
    test_device d{test_kit::with_shaders()};
    EXPECT_TRUE(vesk_ValidateShader(d.device, kFragment, vesk_shader_type_fragment, "tint"));
    std::string output = stdout_of([&] { EXPECT_FALSE(vesk_ValidateShader(d.device, kBroken, vesk_shader_type_vertex, "broken")); });
    EXPECT_NE(output.find("Shader compilation failed: broken, "), std::string::npos);
    EXPECT_NE(read_file(d.log_path()).find("Shader compilation failed: broken, "), std::string::npos);
    EXPECT_EQ(live_shaders(d), 0u);
}

TEST(ShaderCompile, TheCompilerIsMadeOnFirstUseAndReleasedWithTheBackend) {
    test_device d{test_kit::with_shaders()};
    struct shaderc_compiler* handed_over = d.backend()->shader_compiler; // kept alive, so the library stays set up
    // With no compiler set, the first validation must create one. The second must reuse it, which
    // the pointer comparison checks.
    d.backend()->shader_compiler = nullptr;
    EXPECT_TRUE(vesk_ValidateShader(d.device, kFragment, vesk_shader_type_fragment, "tint"));
    struct shaderc_compiler* made = d.backend()->shader_compiler;
    EXPECT_NE(made, nullptr);
    EXPECT_TRUE(vesk_ValidateShader(d.device, kOtherFragment, vesk_shader_type_fragment, "tint"));
    EXPECT_EQ(d.backend()->shader_compiler, made);
    vesk__vk_release_shader_compiler(d.device);
    EXPECT_EQ(d.backend()->shader_compiler, nullptr);
    // A second release with nothing left to release must do no harm.
    vesk__vk_release_shader_compiler(d.device);
    // Gives the backend its first compiler back before the device is torn down; until here only
    // this local pointer held it.
    d.backend()->shader_compiler = handed_over;
}

TEST(ShaderCompile, EachShaderTypeCompilesAsItsKind) {
    test_device d{test_kit::with_shaders()};
    const char* compute = "#version 450\nlayout(local_size_x = 8) in;\nvoid main() {}\n";
    const char* vertex = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    EXPECT_NE(create(d, compute, vesk_shader_type_compute, "c").value, 0u);
    EXPECT_NE(create(d, vertex, vesk_shader_type_vertex, "v").value, 0u);
    EXPECT_NE(create(d, vertex, 7, "unknown types compile as vertex shaders").value, 0u);
    // A local_size_x input layout is allowed only in compute shaders, so this fails if the type
    // really reaches the compiler.
    stdout_of([&] { EXPECT_EQ(create(d, compute, vesk_shader_type_fragment, "c").value, 0u); });
}

// ------------------------------------------------------------------------------------------------
// SPIR-V from memory and files
// ------------------------------------------------------------------------------------------------

TEST(ShaderBinary, SpirvFromMemoryIsCheckedAndCopied) {
    test_device d{test_kit::with_shaders()};
    std::string spirv = spirv_of(create(d, kFragment, vesk_shader_type_fragment, "source", {}, 1));
    ASSERT_FALSE(spirv.empty());
    vesk_resource_store_t* store = &d.device->stores[vesk_device_store_shaders];
    // Read after the source shader was made, so its slot is already included and any growth would
    // come from a refused call.
    uint32_t slots = store->slot_count;

    struct refused_case {
        const char* label;
        const void* bytes;
        uint32_t count;
    };
    std::string not_words = spirv.substr(0, spirv.size() - 1);
    std::string text = "#version 450 is not SPIR-V, whatever its length may be";
    // The last OpFunctionEnd claims a second word: the module ends inside an instruction.
    std::string long_end = spirv;
    // An instruction's length is in the upper half of its first word, so in a little-endian module
    // its low byte is the third of four. The last word goes from 38 00 01 00 to 38 00 02 00.
    long_end[long_end.size() - 2] = 2;
    // Supplies the second word the changed instruction now claims. The lengths add up again, so a
    // check that only walks from one instruction to the next would accept this module.
    long_end += std::string(4, '\0');
    const refused_case refused[] = {
        {"an end longer than one word", long_end.data(), (uint32_t)long_end.size()},
        {"no bytes", nullptr, 16},
        {"zero bytes", spirv.data(), 0},
        {"not whole words", not_words.data(), (uint32_t)not_words.size()},
        {"text", text.data(), (uint32_t)text.size() & ~3u},
    };
    for (const refused_case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(vesk_CreateShaderFromBinary(d.device, "precompiled", c.bytes, c.count, vesk_shader_type_fragment).value, 0u);
        EXPECT_EQ(store->slot_count, slots); // no slot was taken
    }
    EXPECT_NE(read_file(d.log_path()).find("Shader precompiled is not SPIR-V and was not added to renderer shaders.\n"),
              std::string::npos);

    std::string unaligned = " " + spirv; // bytes from a package need not be word-aligned
    vesk_shader_handle handle = vesk_CreateShaderFromBinary(d.device, "precompiled", unaligned.data() + 1,
                                                            (uint32_t)spirv.size(), vesk_shader_type_fragment);
    ASSERT_NE(vesk_GetShader(handle), nullptr);
    EXPECT_EQ(spirv_of(handle), spirv);
    EXPECT_EQ(std::string(vesk_GetShader(handle)->cache_name), d.cache_folder + "precompiled");
    EXPECT_EQ(vesk_GetShader(handle)->source, nullptr);
    EXPECT_NE(read_file(d.log_path()).find("Read shader precompiled from memory and added to renderer shaders.\n"),
              std::string::npos);
    // The one compile is that of the source shader; taking SPIR-V from memory adds none.
    EXPECT_EQ(d.compiles(), 1u);
}

// Unlike SPIR-V from memory, a file gives a live shader even if it is text or missing. Such a
// shader has size 0 and a null code pointer, so callers must check for the code and not just the
// handle.
TEST(ShaderBinary, SpirvFilesGiveAShaderEvenWhenUnusable) {
    test_device d{test_kit::with_shaders()};
    std::string spirv = spirv_of(create(d, kFragment, vesk_shader_type_fragment, "source", {}, 1));
    ASSERT_FALSE(spirv.empty());
    std::string good = d.folder.at("good.spv");
    std::string text = d.folder.at("text.spv");
    std::string missing = d.folder.at("missing.spv");
    write_file(good, spirv);
    write_file(text, "#version 450\nvoid main() {}\n");

    struct file_case {
        std::string path;
        uint64_t size;
    };
    for (const file_case& c : {file_case{good, spirv.size()}, file_case{text, 0}, file_case{missing, 0}}) {
        SCOPED_TRACE(c.path);
        vesk_shader_handle handle = vesk_CreateShaderFromBinaryFile(d.device, c.path.c_str(), vesk_shader_type_fragment);
        vesk_shader_t* shader = vesk_GetShader(handle);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(vesk_GetCompiledShaderSize(shader), c.size);
        if (c.size != 0) {
            EXPECT_EQ(spirv_of(handle), spirv);
        }
        EXPECT_EQ(vesk_GetCompiledShader(shader) != nullptr, c.size != 0);
        EXPECT_STREQ(shader->name, c.path.c_str());
        // This line is expected for all three files, so it does not prove that the shader holds
        // any SPIR-V.
        EXPECT_NE(read_file(d.log_path()).find("Loaded shader " + c.path + " and added to renderer shaders.\n"), std::string::npos);
    }
    EXPECT_NE(read_file(d.log_path()).find("Shader file " + text + " is not SPIR-V; the shader holds none.\n"), std::string::npos);
}

TEST(ShaderFile, AMissingSourceFileMakesNoShaderAndRecordsNoPath) {
    test_device d{test_kit::with_shaders()};
    std::string path = d.folder.at("tint.frag");
    stdout_of([&] {
        EXPECT_EQ(vesk_CreateShaderFromFile(d.device, path.c_str(), "tint", vesk_shader_type_fragment, nullptr, 1).value, 0u);
    });
    EXPECT_EQ(live_shaders(d), 0u);
    write_file(path, kFragment, 1234);
    vesk_shader_handle handle = vesk_CreateShaderFromFile(d.device, path.c_str(), "tint", vesk_shader_type_fragment, nullptr, 1);
    vesk_shader_t* shader = vesk_GetShader(handle);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->source_path, path.c_str());
    EXPECT_STREQ(shader->source, kFragment);
    // The time is kept in nanoseconds: the 1234 seconds set above times 1,000,000,000.
    EXPECT_EQ(shader->source_modified_time, 1234000000000ull);
}

// ------------------------------------------------------------------------------------------------
// Hot reload
// ------------------------------------------------------------------------------------------------

// A shader made from a file, flagged for hot reload, with two templates registered on it.
struct reloading_shader {
    // Declared first because path is built from its folder. Members are destroyed in reverse
    // order, so the device also outlives the rest of the fixture.
    test_device d{test_kit::with_shaders()};
    std::string path;
    vesk_shader_handle handle;
    vesk_pipeline_template_t* templates[2] = {};

    reloading_shader() : path(d.folder.at("tint.frag")) {
        // Time 100 is the starting point. Tests write with 101 or 102 to make a change visible, or
        // with 100 again to hide it.
        write_file(path, kFragment, 100);
        handle = vesk_CreateShaderFromFile(d.device, path.c_str(), "tint", vesk_shader_type_fragment, nullptr, 1);
        vesk_SetShaderHotReload(handle, 1);
        for (vesk_pipeline_template_t*& t : templates) {
            t = vesk_CreatePipelineTemplate(d.device, "reloaded");
            // Setting the shader on a template also registers the template with that shader, which
            // is why a test later finds two entries.
            vesk_SetPipelineFragShader(t, handle);
        }
    }
    // The body runs before any member is destroyed, so the templates are freed while the device
    // still exists.
    ~reloading_shader() {
        for (vesk_pipeline_template_t* t : templates) vesk_FreePipelineTemplate(t);
    }
    vesk_shader_t* shader() { return vesk_GetShader(handle); }
    // Counts the mock's waits for an idle device. A reload should wait once, and a pass that
    // reloads nothing should not wait.
    uint32_t idle_waits() { return test_kit::mock_count(vesk_platform_slot_wait_for_idle_device); }
};

TEST(ShaderHotReload, TouchingTheFileRecompilesTheShaderOnce) {
    reloading_shader r;
    ASSERT_NE(r.shader(), nullptr);
    std::string first = spirv_of(r.handle);
    uint64_t first_digest = r.shader()->cache_digest;
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u);
    EXPECT_EQ(r.idle_waits(), 0u); // nothing reloaded: no wait for the device

    write_file(r.path, kOtherFragment, 101);
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 1u);
    EXPECT_EQ(r.idle_waits(), 1u);
    EXPECT_NE(spirv_of(r.handle), first);
    EXPECT_EQ(r.shader()->cache_digest, expected_digest(kOtherFragment, vesk_shader_type_fragment, {}));
    EXPECT_NE(r.shader()->cache_digest, first_digest);
    ASSERT_EQ(vesk__vec_count(r.shader()->templates), 2u); // the templates stay registered for the next reload
    // The reload stored the new file time, so an unchanged file is not picked up again and the
    // wait count stays at 1.
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u);
    EXPECT_EQ(r.idle_waits(), 1u);
}

// A reload that fails to compile counts as 0, keeps the old SPIR-V and records the error without
// waiting for the device. The broken file's time is remembered, so only another write triggers a
// new attempt.
TEST(ShaderHotReload, AFailedReloadKeepsTheShaderUntilTheFileChangesAgain) {
    reloading_shader r;
    std::string first = spirv_of(r.handle);
    write_file(r.path, kBroken, 101);
    stdout_of([&] { EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u); });
    EXPECT_EQ(spirv_of(r.handle), first);
    EXPECT_NE(std::string(vesk_GetShaderLastError(r.handle)).find("undeclared_thing"), std::string::npos);
    EXPECT_EQ(r.idle_waits(), 0u);
    uint32_t compiles = r.d.compiles();
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u);
    EXPECT_EQ(r.d.compiles(), compiles); // the broken file is not compiled again and again

    write_file(r.path, kOtherFragment, 102);
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 1u);
    EXPECT_STREQ(vesk_GetShaderLastError(r.handle), "");

    std::filesystem::remove(r.path);
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u); // a file that is gone changes nothing
    EXPECT_FALSE(vesk_ReloadShader(r.handle));
}

TEST(ShaderHotReload, OnlyFlaggedShadersReload) {
    reloading_shader r;
    vesk_SetShaderHotReload(r.handle, 0);
    std::string first = spirv_of(r.handle);
    write_file(r.path, kOtherFragment, 101);
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 0u);
    EXPECT_EQ(spirv_of(r.handle), first);
    // A nonzero value other than 1 also turns reloading on. The write made while the flag was off
    // is picked up now, because the shader still holds the older file time.
    vesk_SetShaderHotReload(r.handle, 7);
    EXPECT_EQ(vesk_CheckShaderHotReload(r.d.device), 1u);
}

TEST(ShaderHotReload, ReloadShaderReadsTheFileWithoutCompiling) {
    reloading_shader r;
    std::string first = spirv_of(r.handle);
    // Keeps the time at 100, so the explicit reload below must read the file without relying on a
    // newer time.
    write_file(r.path, kOtherFragment, 100);
    uint32_t compiles = r.d.compiles();
    EXPECT_TRUE(vesk_ReloadShader(r.handle));
    EXPECT_STREQ(r.shader()->source, kOtherFragment);
    EXPECT_EQ(r.d.compiles(), compiles);
    EXPECT_EQ(spirv_of(r.handle), first);
    // Reloading replaced only the source text. The SPIR-V stays the old one until this compile.
    EXPECT_TRUE(vesk_CompileShader(r.handle, nullptr));
    EXPECT_NE(spirv_of(r.handle), first);
}

// What a test callback saw, and what it answers in turn.
struct callback_record {
    std::vector<uint32_t> counters;
    std::vector<uint32_t> answers;
    std::vector<void*> released;
    vesk_shader_t* shader = nullptr;
};

uint32_t scripted_reload(vesk_shader_t* shader, uint32_t counter, void* user_data) {
    callback_record* record = (callback_record*)user_data;
    record->shader = shader;
    record->counters.push_back(counter);
    // The counter was pushed first, so size minus one is the index of this call. Answers repeat in
    // a cycle: with three of them, a fourth call gets the first again. The list must not be empty,
    // or the remainder would divide by zero.
    return record->answers[(record->counters.size() - 1) % record->answers.size()];
}

// Stores the pointer in the record it points to, so a test can check both how often release ran
// and with which data.
void record_release(vesk_shader_t* shader, void* user_data) {
    ((callback_record*)user_data)->released.push_back(user_data);
}

// The file never changes here, so the callback's answers alone decide the outcome: unchanged and
// failed count as 0, compiled as 1.
TEST(ShaderHotReload, TheCallbackDecidesAndTheCounterSkipsZero) {
    callback_record record; // outlives the shader, whose release callback it is
    reloading_shader r;
    record.answers = {vesk_shader_reload_unchanged, vesk_shader_reload_failed, vesk_shader_reload_compiled};
    vesk_SetShaderReloadCallback(r.handle, scripted_reload, record_release, &record);
    vesk__set_shader_last_error(r.shader(), "an old error");

    // Two below the wrap. The passes see 0xFFFFFFFF, then 1 because 0 is skipped, then 2.
    r.d.device->shader_hot_reload_counter = 0xFFFFFFFEu;
    std::vector<uint32_t> reloaded;
    for (int pass = 0; pass < 3; ++pass) reloaded.push_back(vesk_CheckShaderHotReload(r.d.device));
    EXPECT_EQ(reloaded, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(record.counters, (std::vector<uint32_t>{0xFFFFFFFFu, 1, 2}));
    EXPECT_EQ(record.shader, r.shader());
    EXPECT_EQ(r.idle_waits(), 1u);                      // only the pass whose callback reloaded waited
    EXPECT_STREQ(vesk_GetShaderLastError(r.handle), ""); // and the reload cleared the error
}

// Release runs when different data replaces the old or when the shader is freed, and not when the
// same pointer is set again. Releasing in that last case would leave the shader holding data
// already let go.
TEST(ShaderHotReload, ReleaseCallbacksLetGoOfUserDataOnce) {
    test_device d{test_kit::with_shaders()};
    vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, "tint", {}, 1);
    callback_record first, second;
    vesk_SetShaderReloadCallback(handle, scripted_reload, record_release, &first);
    vesk_SetShaderReloadCallback(handle, scripted_reload, record_release, &first); // the same data: kept
    EXPECT_TRUE(first.released.empty());
    // Even without a reload callback, the release callback and its data are kept, as the free
    // below shows.
    vesk_SetShaderReloadCallback(handle, nullptr, record_release, &second);
    EXPECT_EQ(first.released, (std::vector<void*>{&first}));
    vesk_FreeShader(handle);
    EXPECT_EQ(second.released, (std::vector<void*>{&second}));
    EXPECT_EQ(vesk_GetShader(handle), nullptr);
    vesk_FreeShader(handle); // stale: nothing
    EXPECT_EQ(second.released.size(), 1u);
}

// ------------------------------------------------------------------------------------------------
// Registrations and clean-up
// ------------------------------------------------------------------------------------------------

TEST(ShaderRegistrations, ListsHoldEachObjectOnceInOrder) {
    test_device d{test_kit::with_shaders()};
    vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, "tint", {}, 1);
    vesk_shader_t* shader = vesk_GetShader(handle);
    // Lends three distinct addresses. The lists are checked by pointer identity, so nothing in
    // this test may read through these pointers as real templates or computes.
    int objects[3];
    vesk_pipeline_template_t* t[3];
    vesk_compute_t* c[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = (vesk_pipeline_template_t*)&objects[i];
        c[i] = (vesk_compute_t*)&objects[i];
        vesk__register_pipeline_template_on_shader(shader, t[i]);
        vesk__register_compute_on_shader(shader, c[i]);
    }
    // Registering an object again must neither add a second entry nor move the first.
    vesk__register_pipeline_template_on_shader(shader, t[1]);
    vesk__register_compute_on_shader(shader, c[1]);
    // Copies the list afresh on each call, since registering and unregistering may change both the
    // array and its count.
    auto templates = [&] { return std::vector<vesk_pipeline_template_t*>(shader->templates, shader->templates + vesk__vec_count(shader->templates)); };
    auto computes = [&] { return std::vector<vesk_compute_t*>(shader->computes, shader->computes + vesk__vec_count(shader->computes)); };
    EXPECT_EQ(templates(), (std::vector<vesk_pipeline_template_t*>{t[0], t[1], t[2]}));

    vesk__unregister_pipeline_template_from_shader_handle(handle, t[1]);
    vesk__unregister_compute_from_shader_handle(handle, c[1]);
    EXPECT_EQ(templates(), (std::vector<vesk_pipeline_template_t*>{t[0], t[2]}));
    EXPECT_EQ(computes(), (std::vector<vesk_compute_t*>{c[0], c[2]}));

    vesk__unregister_pipeline_template_from_shader_handle(vesk_shader_handle{}, t[0]);
    // Adding 1 to the upper half gives the same slot with another generation, so the lookup must
    // reject it as stale although the slot is in use.
    vesk__unregister_pipeline_template_from_shader_handle(vesk_shader_handle{{handle.value + (1ull << 32), handle.store}}, t[0]);
    EXPECT_EQ(templates().size(), 2u); // null and stale handles change nothing

    vesk__unregister_pipeline_template_from_shader_handle(handle, t[2]);
    vesk__unregister_pipeline_template_from_shader_handle(handle, t[0]);
    EXPECT_TRUE(templates().empty());
}

TEST(ShaderCleanup, DeviceShutdownFreesShadersAndLeftoverOptions) {
    // Declared before the device so that it outlives it, since the shader's release callback
    // writes here.
    callback_record record;
    test_device d{test_kit::with_shaders()};
    vesk_shader_handle handle = create(d, kFragment, vesk_shader_type_fragment, "tint", {{"A", "1"}}, 1);
    vesk_SetShaderReloadCallback(handle, nullptr, record_release, &record);
    make_options(d.device, {{"KEPT", "1"}}); // never freed by its owner
    // Only the options made above count as left over. The shader's own macros belong to it and do
    // not appear. The returned vector is the caller's to free.
    void** leftovers = vesk__collect_leftover_objects(&d.device->memory);
    EXPECT_EQ(vesk__vec_count(leftovers), 1u);
    vesk__vec_free(d.allocator(), leftovers);

    vesk__scan_memory_and_free_resources(d.device);
    // With nothing left over the result is null, not an empty vector.
    EXPECT_EQ(vesk__collect_leftover_objects(&d.device->memory), nullptr);
    // Freeing the stores must run the shader's release callback once and leave its old handle
    // resolving to null.
    vesk__free_all_device_resource_stores(d.device);
    EXPECT_EQ(record.released.size(), 1u);
    EXPECT_EQ(vesk_GetShader(handle), nullptr);
}

} // namespace
