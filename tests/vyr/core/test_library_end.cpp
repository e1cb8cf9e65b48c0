// The end of the library: registered libraries freed with their templates, leftover streams, GPU
// shapes lists and templates swept up silently, buffers that merely begin with a tag left alone,
// the leak report, and switching to another context.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

// The release prints this line when no used block is left, so comparing the whole output with it
// proves both that everything was freed and that nothing else was printed.
const char* const kSuccess = "Successful shutdown of Vyrelight.\n";
// The start of every leak report. The tests compare it as a prefix, since the listing after it
// contains addresses.
const char* const kLeakHeader =
    "There are still used memory blocks in Vyrelight, this indicates a memory leak and a possible bug!\n"
    "Current used blocks in vyrelight memory\n";

std::string EndCapturingOutput() {
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // The library's text may still sit in the C stream's buffer, so it is flushed before the
    // capture is read.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string AllocationLine(const void* pointer) {
    char line[64];
    // The comma ends the address, so one pointer cannot match a longer one that begins with the
    // same digits.
    snprintf(line, sizeof(line), "Allocation: %p,", pointer);
    return line;
}

// Reads the header in front of the block, so the pointer must come from the context's allocator
// and the pools must still exist. It can be asked after a sweep, but not after the end of the
// library.
bool InUse(const void* pointer) {
    return !vyr__block_is_free((vyr_header*)((char*)pointer - VYR_BLOCK_HEADER_SIZE));
}

// A descriptor of `type` named `name`; with a library it takes its slots there, and with a parent it
// becomes its last child. Roots of a library are attached to it.
vyr_effect_descriptor_s* AddDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* parent, uint32_t type, const char* name,
                                      bool attach_root) {
    vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
    vyr__set_effect_name(descriptor, name);
    // Without a library the descriptor takes no slots, which is how the templates that belong to
    // no library are built.
    if (library) test_kit::TakeDescriptorSlots(library, descriptor);
    // A parent takes precedence over attach_root, so a child does not land in the library's root
    // list. Attaching a root requires a library.
    if (parent) {
        descriptor->parent = parent;
        parent->children.push_back(descriptor);
    } else if (attach_root) {
        library->effects.push_back(descriptor);
    }
    // Index and paths are rebuilt only for calls with attach_root. A child added afterwards with
    // false is in the tree but not yet in either of them.
    if (library && attach_root) {
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
    }
    return descriptor;
}

// Does nothing: the tests look only at whether its address is still stored.
void UpdateCallback(vyr_stage_s*, uint32_t) {}

// A template made by hand as the template creation leaves it: a copy (an effect with one emitter,
// their slots in `library` when there is one), both maps filled, and an update-callback override
// next to a user-data one. With `listed` it is in the library's template list.
vyr_effect_template_s* MakeTemplate(vyr_library_s* library, bool listed) {
    vyr_effect_template_s* effect_template = (vyr_effect_template_s*)vyrAllocate(sizeof(vyr_effect_template_s));
    // The memory comes from the allocator and no constructor runs, so zeroing is what makes the
    // two maps start out empty.
    memset((void*)effect_template, 0, sizeof(*effect_template));
    effect_template->tag = VYR_EFFECT_TEMPLATE_TAG;
    effect_template->library = library;
    // Passing false keeps the copy out of the library's list of effects, so it is reached through
    // the template alone.
    vyr_effect_descriptor_s* copy = AddDescriptor(library, nullptr, vyr_type_effect, "Copy", false);
    vyr_effect_descriptor_s* emitter = AddDescriptor(library, copy, vyr_type_emitter, "Sparks", false);
    copy->update_callback = UpdateCallback;
    emitter->update_callback = UpdateCallback;
    effect_template->effect = copy;
    // The keys are arbitrary but distinct. They only have to put the copy and its emitter in the
    // map as two entries.
    effect_template->descriptors.SetIndex(1, copy);
    effect_template->descriptors.SetIndex(2, emitter);
    vyr_template_override_s override_record;
    memset(&override_record, 0, sizeof(override_record));
    override_record.kind = VYR_TEMPLATE_OVERRIDE_UPDATE_CALLBACK;
    override_record.value.pointer = (void*)UpdateCallback;
    effect_template->overrides.SetIndex(10, override_record);
    // The second record has another kind and points at the template itself. Clearing the callbacks
    // must skip it, and the SetContext test checks that this pointer survives.
    override_record.kind = 0;
    override_record.value.pointer = effect_template;
    effect_template->overrides.SetIndex(11, override_record);
    // An unlisted template is not freed with its library, so it is left to the sweep for leftover
    // objects.
    if (library && listed) library->effect_templates.push_back(effect_template);
    return effect_template;
}

vyr_gpu_shapes_s* MakeShapesList(uint32_t rows) {
    vyr_gpu_shapes_s* list = (vyr_gpu_shapes_s*)vyrAllocate(sizeof(vyr_gpu_shapes_s));
    memset((void*)list, 0, sizeof(*list));
    list->tag = VYR_GPU_SHAPES_TAG;
    // Set before the first push_back, so that the row block is allocated with this alignment.
    list->rows.alignment = 16;
    vyr_gpu_image_data_s row;
    memset((void*)&row, 0, sizeof(row));
    // With no rows the list owns no second block, a case the sweep has to accept as well.
    for (uint32_t i = 0; i < rows; i++) list->rows.push_back(row);
    return list;
}

// A block of `size` bytes beginning with `tag`, the rest zero.
void* TaggedBuffer(size_t size, uint32_t tag) {
    void* buffer = vyrAllocate(size);
    memset(buffer, 0, size);
    // Copied bytewise, so the buffer needs no type. The size must be at least the four bytes of
    // the tag.
    memcpy(buffer, &tag, sizeof(tag));
    return buffer;
}

class LibraryEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(vyr_GetContext(), nullptr);
        // The first pool is 16 MiB, large enough that the tests here need no second one unless
        // they restart the library with less.
        ASSERT_NE(vyr_BeginVyrelight(1, 16u << 20, nullptr), nullptr);
    }
    void TearDown() override {
        // Most tests have ended the library themselves. After an early failure this ends it for
        // them, and the captured text is dropped so it does not mix with the test output.
        if (vyr_GetContext()) EndCapturingOutput();
    }
};

// ------------------------------------------------------------------------------------------------

TEST_F(LibraryEndTest, RegisteredLibrariesAndTheirTemplatesAreFreedAndNothingIsReported) {
    vyr_library_s* with_template = vyr_CreateLibrary();
    vyr_library_s* plain = vyr_CreateLibrary();
    ASSERT_NE(with_template, nullptr);
    ASSERT_NE(plain, nullptr);
    vyr_effect_descriptor_s* fire = AddDescriptor(with_template, nullptr, vyr_type_effect, "Fire", true);
    AddDescriptor(with_template, fire, vyr_type_emitter, "Flames", false);
    AddDescriptor(plain, nullptr, vyr_type_folder, "Empty", true);
    // Listed, so it has to go together with its library and must not be freed again by the sweep.
    MakeTemplate(with_template, true);
    ASSERT_EQ(vyr_GetContext()->libraries.size(), 2u);

    // The exact success text means that no block was left: not the libraries, their descriptors,
    // the template with its maps, nor the registry's own array.
    EXPECT_EQ(EndCapturingOutput(), kSuccess);
    EXPECT_EQ(vyr_GetContext(), nullptr);
}

TEST_F(LibraryEndTest, LeftoverStreamsShapesListsAndTemplatesAreFreedSilently) {
    vyr_stream_s* text = vyr__create_stream();
    ASSERT_TRUE(text->SetText("effects.txt as it was read"));
    vyr__create_stream(); // never used: no text block
    MakeShapesList(3);
    MakeShapesList(0);

    // A template its library no longer lists: its copy's slots were in a library freed before the
    // sweep, so the sweep must not reach into that library.
    vyr_library_s* library = vyr_CreateLibrary();
    // Not in the template list, so freeing the library passes it over and the sweep finds it
    // later, with a library pointer that is already stale.
    MakeTemplate(library, false);
    MakeTemplate(nullptr, false);
    // Everything after the tag is zero, so the sweep has to cope with a null copy and empty maps.
    vyr_effect_template_s* bare = (vyr_effect_template_s*)TaggedBuffer(sizeof(vyr_effect_template_s), VYR_EFFECT_TEMPLATE_TAG);
    (void)bare; // a template without a copy or overrides

    EXPECT_EQ(EndCapturingOutput(), kSuccess);
}

TEST_F(LibraryEndTest, ARawAllocationAndAPackageAreReportedWithTheExactTexts) {
    // Left uninitialised, so the type printed for it depends on chance, and only its address is
    // checked below.
    void* leaked = vyrAllocate(100);
    vyr_package_s* package = vyr__create_package("");
    ASSERT_NE(package, nullptr);

    std::string out = EndCapturingOutput();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(out.rfind(kLeakHeader, 0), 0u) << out;
    EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
    EXPECT_NE(out.find(AllocationLine(leaked)), std::string::npos) << out;
    size_t package_line = out.find(AllocationLine(package));
    ASSERT_NE(package_line, std::string::npos) << out;
    // The type is the last word on a line, so the seven characters before the line break must be
    // the seven letters of the name.
    EXPECT_EQ(out.substr(out.find('\n', package_line) - 7, 7), "package") << out;
    EXPECT_NE(out.rfind("Free blocks: "), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(LibraryEndTest, ALeakInALaterPoolIsReportedToo) {
    EndCapturingOutput(); // a small first pool instead
    ASSERT_NE(vyr_BeginVyrelight(1, 1u << 20, nullptr), nullptr);
    // Swallows the notice about the new pool, so it cannot get into the output examined below.
    testing::internal::CaptureStdout();
    // 2 MiB cannot fit the first pool of 1 MiB, so the block has to lie in a second one.
    void* big = vyrAllocate(2u << 20);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(vyr_GetContext()->memory_pool_count, 2u);

    std::string out = EndCapturingOutput();
    EXPECT_EQ(out.rfind(kLeakHeader, 0), 0u) << out;
    EXPECT_NE(out.find(AllocationLine(big)), std::string::npos) << out;
    // Each pool gets a listing of its own. By then the library has freed its own blocks, so the
    // first pool is a single merged free block with nothing used, and the leak is counted in the
    // other listing.
    EXPECT_NE(out.find("Free blocks: 1, Used blocks: 0\n"), std::string::npos) << "the first pool's listing\n" << out;
    EXPECT_NE(out.find("Used blocks: 1\n"), std::string::npos) << out;
}

TEST_F(LibraryEndTest, EndFinishesWhenAFreeLeavesItsEntryInTheRegistry) {
    // Entries that are no live object of their kind: their free functions refuse them.
    vyr_storage_s* context = vyr_GetContext();
    void* stage = vyrAllocate(64);
    void* library = vyrAllocate(64);
    // The registries are keyed by address, and so are these entries. Freeing them is refused and
    // leaves them in place, so an end that simply repeated until the registries were empty would
    // not return.
    context->stages.SetIndex((uint64_t)(uintptr_t)stage, (vyr_stage_s*)stage);
    context->libraries.SetIndex((uint64_t)(uintptr_t)library, (vyr_library_s*)library);
    ASSERT_NE(vyr_CreateLibrary(), nullptr);

    std::string out = EndCapturingOutput();
    EXPECT_EQ(vyr_GetContext(), nullptr);
    EXPECT_EQ(out.rfind(kLeakHeader, 0), 0u) << out;
    EXPECT_NE(out.find(AllocationLine(stage)), std::string::npos) << out;
    EXPECT_NE(out.find(AllocationLine(library)), std::string::npos) << out;
    // The two raw blocks are all that is left, so the refused entries did not stop the end from
    // freeing the real library and the registries' arrays.
    EXPECT_NE(out.find("Used blocks: 2\n"), std::string::npos) << "the real library was freed\n" << out;
}

TEST_F(LibraryEndTest, ABufferBeginningWithAStreamTagIsReportedNotFreed) {
    const uint8_t stream_tag_bytes[4] = {0xF8, 0x71, 0x02, 0x00};
    // At 4096 bytes the block has the tag but not the size of a stream, so the sweep must leave
    // it. The report looks at the tag alone and still calls it a stream.
    void* shape_file = vyrAllocate(4096);
    memset(shape_file, 0x5A, 4096);
    memcpy(shape_file, stream_tag_bytes, 4);

    std::string out = EndCapturingOutput();
    EXPECT_EQ(out.rfind(kLeakHeader, 0), 0u) << out;
    size_t line = out.find(AllocationLine(shape_file));
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find('\n', line) - 6, 6), "stream") << out;
    EXPECT_NE(out.find("Used blocks: 1\n"), std::string::npos) << out;
}

// ------------------------------------------------------------------------------------------------
// The sweep on its own, in a context whose blocks can be looked at afterwards.

class LeftoverObjectsTest : public test_kit::ContextTest {};

TEST_F(LeftoverObjectsTest, OnlyWholeObjectsAreFreedAndEachBlockOnce) {
    vyr_allocator* allocator = vyrGetAllocator();
    // The context's own blocks are in use already; the counts below are relative to this.
    const int32_t baseline = allocator->blocks_in_use;

    // Whole objects, freed with everything they own.
    vyr_stream_s* text = vyr__create_stream();
    text->SetText("line\n");
    vyr_gpu_shapes_s* list = MakeShapesList(2);
    vyr_effect_template_s* effect_template = MakeTemplate(nullptr, false);
    // A stream whose text block is itself the size of a stream and begins with the stream tag: it is
    // the stream's text, freed once with it and never as a stream of its own.
    vyr_stream_s* holder = vyr__create_stream();
    // The text block passes both the tag and the size test, so it is recognisable as text only
    // because another stream owns it.
    holder->data = (char*)TaggedBuffer(sizeof(vyr_stream_s), VYR_STREAM_TAG);
    holder->size = holder->capacity = sizeof(vyr_stream_s);
    vyr_stream_s* shared = vyr__create_stream(); // copied into an array below, which is no stream
    shared->SetText("shared");

    // Look-alikes, left allocated.
    struct Kept {
        const char* what;
        void* pointer;
    };
    std::vector<Kept> kept;
    kept.push_back({"a file's bytes beginning F8 71 02 00", TaggedBuffer(4096, VYR_STREAM_TAG)});
    vyr_stream_s* wild = (vyr_stream_s*)TaggedBuffer(sizeof(vyr_stream_s), VYR_STREAM_TAG);
    void* other = vyrAllocate(64);
    // Points 8 bytes past the start of a real block. Freeing it would read a header from the
    // middle of that block's contents.
    wild->data = (char*)other + 8;
    wild->size = wild->capacity = 8;
    kept.push_back({"a stream-sized buffer whose data is inside another block", wild});
    kept.push_back({"the block it points into", other});
    vyr_stream_s* overlong = (vyr_stream_s*)TaggedBuffer(sizeof(vyr_stream_s), VYR_STREAM_TAG);
    void* small = vyrAllocate(64);
    overlong->data = (char*)small;
    // The address is a true block start this time, but 4096 bytes cannot fit a block of 64.
    overlong->size = overlong->capacity = 4096;
    kept.push_back({"a stream-sized buffer claiming more than its data block holds", overlong});
    kept.push_back({"that data block", small});
    vyr_stream_s* pair = (vyr_stream_s*)vyrAllocate(2 * sizeof(vyr_stream_s));
    // Both elements begin like streams, but the block is twice the size of one and does not count
    // as an owner. The stream it was copied from is therefore still freed, along with the text,
    // and this copy is left with a stale pointer.
    pair[0] = *shared;
    memset((void*)&pair[1], 0, sizeof(vyr_stream_s));
    kept.push_back({"an array of two streams copied from a real one", pair});
    // Both streams look whole on their own, yet claim one text block. Freeing both would free the
    // text twice, so neither goes, and the text stays with them.
    vyr_stream_s* twin_a = vyr__create_stream();
    twin_a->SetText("twins");
    vyr_stream_s* twin_b = vyr__create_stream();
    *twin_b = *twin_a;
    kept.push_back({"a stream sharing its text block with another", twin_a});
    kept.push_back({"the other", twin_b});
    kept.push_back({"their one text block", twin_a->data});
    vyr_gpu_shapes_s* wide = (vyr_gpu_shapes_s*)TaggedBuffer(sizeof(vyr_gpu_shapes_s), VYR_GPU_SHAPES_TAG);
    // Room for one row of 48 bytes, while the capacity set below would need 4800.
    void* rows = vyrAllocateAligned(48, 16);
    wide->rows.data = (vyr_gpu_image_data_s*)rows;
    wide->rows.capacity = 100;
    kept.push_back({"a shapes list claiming 100 rows in a block of one", wide});
    kept.push_back({"its row block", rows});
    vyr_effect_template_s* broken = (vyr_effect_template_s*)TaggedBuffer(sizeof(vyr_effect_template_s), VYR_EFFECT_TEMPLATE_TAG);
    vyr_effect_descriptor_s* root = vyr_CreateEffectDescriptor(vyr_type_effect);
    // The child is a plain block of 64 bytes. Freeing the copy walks its children, so the whole
    // tree has to be checked before the first block of it is released.
    root->children.push_back((vyr_effect_descriptor_s*)other);
    broken->effect = root;
    kept.push_back({"a template whose copy has a child that is no descriptor", broken});
    kept.push_back({"that copy", root});
    kept.push_back({"the copy's child list", root->children.data});

    vyr__free_leftover_objects();

    for (const Kept& k : kept) EXPECT_TRUE(InUse(k.pointer)) << k.what;
    // Complements the loop above: the loop shows that the 14 listed blocks stayed, and the count
    // shows that no other block did.
    EXPECT_EQ(allocator->blocks_in_use, baseline + (int32_t)kept.size()) << "everything else went";
    vyr_VerifyPool(allocator, vyr_GetPool(allocator));
    (void)text, (void)list, (void)effect_template, (void)holder;

    // Give the rest back by hand for the fixture's leak check.
    for (const Kept& k : kept) vyr__context_free(k.pointer);
    EXPECT_EQ(allocator->blocks_in_use, baseline);
}

// ------------------------------------------------------------------------------------------------

void UvLookup(void*, vyr_gpu_image_data_s*, int) {}
// Gives the same answers as the library's function from a different address, so the allocator
// keeps working while the test can tell whether the pointer was replaced.
uint64_t ForeignBlockSize(vyr_header* block) { return vyr__block_size(block); }
void ForeignSplit(void*, vyr_header*, vyr_header*, uint64_t) {}

// Counts both directions in one number, so a test that expects a single call also rules out any
// further allocation through this host.
struct CountingHost {
    static void* Allocate(void* user, size_t size, size_t) {
        ++((CountingHost*)user)->calls;
        return malloc(size);
    }
    static void Deallocate(void* user, void* pointer, size_t, size_t) {
        ++((CountingHost*)user)->calls;
        // Suits memory from the default host too, which comes from malloc. The test below relies
        // on that, as it changes the host after the first allocation.
        free(pointer);
    }
    int calls = 0;
};

TEST(SetContext, MakesABuiltContextCurrentAndClearsTheHostCallbacks) {
    ASSERT_EQ(vyr_GetContext(), nullptr);
    EXPECT_FALSE(vyr_SetContext(nullptr, nullptr));

    vyr_storage_s* context = vyr_InitialiseVyrelightMemory(16u << 20, nullptr);
    ASSERT_NE(context, nullptr);
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = AddDescriptor(library, nullptr, vyr_type_effect, "Fire", true);
    vyr_effect_descriptor_s* emitter = AddDescriptor(library, effect, vyr_type_emitter, "Flames", false);
    effect->update_callback = UpdateCallback;
    emitter->update_callback = UpdateCallback;
    library->uv_lookup = UvLookup;
    vyr_effect_template_s* listed = MakeTemplate(library, true);
    // No library lists this one, so clearing its callbacks means finding it among the allocator's
    // blocks.
    vyr_effect_template_s* orphan = MakeTemplate(nullptr, false);
    context->allocator->get_block_size = ForeignBlockSize;
    context->allocator->split_callback = ForeignSplit;

    // As another module sees it: the context exists, but it is not current there.
    vyrCurrentContext = nullptr;
    CountingHost counting;
    // The record lacks one function, so the call must refuse it before it changes anything: the
    // current context stays null and the old host stays in the context.
    const vyr_host_allocator_s incomplete = {&counting, CountingHost::Allocate, nullptr};
    EXPECT_FALSE(vyr_SetContext(context, &incomplete));
    EXPECT_EQ(vyr_GetContext(), nullptr);
    EXPECT_EQ(context->host.user_data, nullptr);

    const vyr_host_allocator_s host = {&counting, CountingHost::Allocate, CountingHost::Deallocate};
    ASSERT_TRUE(vyr_SetContext(context, &host));
    EXPECT_EQ(vyr_GetContext(), context);
    EXPECT_EQ(context->host.user_data, &counting);
    EXPECT_EQ(context->host.deallocate, &CountingHost::Deallocate);
    vyr_allocator* allocator = context->allocator;
    // The function pointers in the control block may belong to another module, so they are all set
    // again to the current module's functions, including the two replaced above.
    EXPECT_EQ(allocator->get_block_size, &vyr__block_size);
    EXPECT_EQ(allocator->split_callback, &vyr__null_split_callback);
    EXPECT_EQ(allocator->merge_next_callback, &vyr__null_merge_callback);
    EXPECT_EQ(allocator->merge_prev_callback, &vyr__null_merge_callback);
    EXPECT_EQ(allocator->add_pool_callback, &vyr__null_add_pool_callback);
    EXPECT_EQ(allocator->unable_to_reallocate_callback, &vyr__null_unable_to_reallocate_callback);
    EXPECT_EQ(library->uv_lookup, nullptr);
    EXPECT_EQ(effect->update_callback, nullptr);
    EXPECT_EQ(emitter->update_callback, nullptr);
    // Both templates must be treated alike, whether reached through the library's list or not.
    for (vyr_effect_template_s* effect_template : {listed, orphan}) {
        EXPECT_EQ(effect_template->effect->update_callback, nullptr);
        const vyr_vector_t<vyr_template_override_s>& overrides = effect_template->overrides.data;
        // The entries lie in the order they were set: key 10, the callback override, then key 11,
        // the user data.
        ASSERT_EQ(overrides.size, 2u);
        EXPECT_EQ(overrides.data[0].value.pointer, nullptr) << "the update-callback override";
        EXPECT_EQ(overrides.data[1].value.pointer, effect_template) << "user data stays";
    }

    // Without a record the host stays; the memory goes back through the host now in the context.
    EXPECT_TRUE(vyr_SetContext(context, nullptr));
    EXPECT_EQ(context->host.user_data, &counting);
    // The templates, the library and its descriptors all have to go for this text, so the end
    // works fully on a context that was made current this way.
    EXPECT_EQ(EndCapturingOutput(), kSuccess);
    // The memory was taken through the default host before the switch, so the one call counted is
    // its return.
    EXPECT_EQ(counting.calls, 1) << "the first allocation was given back through the new host";
}

} // namespace
