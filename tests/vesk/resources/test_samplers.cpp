// Samplers on the mock backend: the three info constructors, creation in the sampler store (one
// sampler per creation, equal descriptions included), failure, lookup, deferred and immediate
// destruction, and the binding-0 index a sampler gives back when it goes.

#include <gtest/gtest.h>

#include <string.h>

#include "device/device.h"
#include "resources/samplers.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

using test_kit::mock_count;

namespace {

constexpr uint32_t kNoSamplerIndex = VESK_NO_BINDLESS_INDEX;

// A mock device for the length of one test. The mock is reset before the device is built, so call
// counts and forced failures from an earlier test cannot leak in.
struct sampler_device {
    vesk_device_t* device = nullptr;
    sampler_device() {
        test_kit::mock_reset();
        device = vesk_EndDeviceBuilder(test_kit::mock_device_builder());
        EXPECT_NE(device, nullptr);
    }
    // The output must be exactly the shutdown line, so anything else printed while the device goes
    // down fails the test. That holds with samplers still live, as several tests leave them.
    ~sampler_device() {
        testing::internal::CaptureStdout();
        vesk_DestroyDevice(device);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vesk Device.\n");
    }
    uint32_t live() const { return vesk_GetDeviceResourceCount(device, vesk_device_store_samplers); }
};

TEST(Samplers, InfoConstructorsFillTheirDefaults) {
    struct {
        vesk_sampler_info_t* (*make)(vesk_sampler_info_t*);
        uint32_t address_mode;
    } const cases[] = {{vesk_CreateSamplerInfo, 2}, {vesk_CreateSamplerInfoRepeat, 0}, {vesk_CreateSamplerInfoMirrorRepeat, 1}};
    for (const auto& c : cases) {
        vesk_sampler_info_t info;
        // Fills the struct with a nonzero pattern first, so a field the constructor forgets cannot
        // pass as a zero default.
        memset(&info, 0xAB, sizeof(info));
        // Returning the argument is what lets a constructor be nested inside a vesk_CreateSampler
        // call, as a later test does.
        EXPECT_EQ(c.make(&info), &info);
        EXPECT_EQ(info.mag_filter, 1u);
        EXPECT_EQ(info.min_filter, 1u);
        EXPECT_EQ(info.mipmap_mode, 1u);
        EXPECT_EQ(info.address_mode_u, c.address_mode);
        EXPECT_EQ(info.address_mode_v, c.address_mode);
        EXPECT_EQ(info.address_mode_w, c.address_mode);
        EXPECT_EQ(info.border_color, 0u);
        EXPECT_EQ(info.mip_lod_bias, 0.0f);
        EXPECT_EQ(info.anisotropy_enable, 0u);
        EXPECT_EQ(info.max_anisotropy, 1.0f);
        EXPECT_EQ(info.compare_enable, 0u);
        EXPECT_EQ(info.compare_op, 7u);
        EXPECT_EQ(info.min_lod, 0.0f);
        EXPECT_EQ(info.max_lod, 14.0f);
    }
}

TEST(Samplers, EachCreationMakesASamplerAndAFailureLeavesNoTrace) {
    sampler_device d;
    vesk_sampler_info_t info;
    vesk_CreateSamplerInfoRepeat(&info);
    vesk_sampler_handle first = vesk_CreateSampler(d.device, &info);
    vesk_sampler_handle second = vesk_CreateSampler(d.device, &info);
    ASSERT_TRUE(vesk_IsValidHandle(first));
    ASSERT_TRUE(vesk_IsValidHandle(second));
    EXPECT_NE(first.value, second.value) << "equal descriptions are not merged";
    EXPECT_EQ(d.live(), 2u);
    vesk_sampler_t* sampler = vesk_GetSampler(first);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->header, 0x054E57u);
    EXPECT_EQ(memcmp(&sampler->info, &info, sizeof(info)), 0);
    // Creation alone takes no index; vesk_AcquireSamplerIndex does that.
    EXPECT_EQ(sampler->bindless_index, kNoSamplerIndex);
    EXPECT_NE(sampler->backend, nullptr);

    // The forced failure stays on until it is switched off below.
    test_kit::mock_fail(vesk_platform_slot_create_sampler);
    vesk_sampler_handle failed = vesk_CreateSampler(d.device, &info);
    EXPECT_EQ(failed.value, 0u);
    EXPECT_EQ(failed.store, nullptr);
    EXPECT_EQ(d.live(), 2u);
    // The failed creation still runs the backend cleanup once, while the two live samplers add
    // nothing to the count.
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_sampler_backend), 1u);
    test_kit::mock_fail(vesk_platform_slot_create_sampler, false);
    EXPECT_TRUE(vesk_IsValidHandle(vesk_CreateSampler(d.device, &info))) << "the slot is taken again";
}

// A deferred free survives the first update and is carried out in the second. Freeing twice before
// that must not queue two releases.
TEST(Samplers, AFreedSamplerLivesUntilTheNextButOneUpdate) {
    sampler_device d;
    vesk_sampler_info_t info;
    vesk_sampler_handle handle = vesk_CreateSampler(d.device, vesk_CreateSamplerInfo(&info));
    vesk_FreeSampler(handle);
    vesk_FreeSampler(handle); // queued once
    vesk_UpdateDevice(d.device);
    EXPECT_NE(vesk_GetSampler(handle), nullptr) << "still usable";
    EXPECT_EQ(vesk_UpdateDevice(d.device), 1u) << "released once";
    EXPECT_EQ(vesk_GetSampler(handle), nullptr);
    EXPECT_EQ(d.live(), 0u);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_sampler_backend), 1u);

    vesk_FreeSamplerNow(vesk_sampler_handle{});
    // The empty and stale handles must do nothing: the count of 2 at the end is one cleanup for
    // each of the two real samplers.
    vesk_FreeSamplerNow(handle); // stale
    vesk_FreeSampler(handle);
    vesk_sampler_handle now = vesk_CreateSampler(d.device, &info);
    vesk_FreeSamplerNow(now);
    EXPECT_EQ(vesk_GetSampler(now), nullptr);
    EXPECT_EQ(mock_count(vesk_platform_slot_cleanup_sampler_backend), 2u);
}

TEST(Samplers, SamplerIndexesAreTakenUntilBindingZeroIsFullAndGivenBackWithTheSampler) {
    sampler_device d;
    vesk_sampler_info_t info;
    vesk_CreateSamplerInfo(&info);
    vesk_sampler_handle handles[64];
    for (uint32_t i = 0; i < 64; ++i) {
        handles[i] = vesk_CreateSampler(d.device, &info);
        // Indexes are handed out in rising order from 0, so the loop counter is also the expected
        // index. The assert stops the test early, since later checks rely on it.
        ASSERT_EQ(vesk_AcquireSamplerIndex(d.device, handles[i]), i);
        EXPECT_EQ(vesk_GetSampler(handles[i])->bindless_index, i);
    }
    auto writes = test_kit::mock_calls(vesk_platform_slot_update_bindless_image_descriptor);
    // One descriptor write for each index taken.
    ASSERT_EQ(writes.size(), 64u);
    EXPECT_EQ(writes[5].u32(1), 0u);
    EXPECT_EQ(writes[5].u32(3), (uint32_t)vesk_descriptor_type_sampler);
    EXPECT_EQ(writes[5].word(4), 0u) << "no image";
    EXPECT_EQ(writes[5].word(5), 0u) << "no view";
    EXPECT_EQ(writes[5].pointer<vesk_sampler_t>(6), vesk_GetSampler(handles[5]));
    EXPECT_EQ(writes[5].u32(7), 0u) << "no image layout";

    vesk_sampler_handle extra = vesk_CreateSampler(d.device, &info);
    // Plants a value that is neither a real index nor the failure value, to show that a failed
    // acquire overwrites the field.
    vesk_GetSampler(extra)->bindless_index = 12345;
    EXPECT_EQ(vesk_AcquireSamplerIndex(d.device, extra), kNoSamplerIndex);
    EXPECT_EQ(vesk_GetSampler(extra)->bindless_index, kNoSamplerIndex) << "the failure is stored too";
    EXPECT_EQ(vesk_AcquireSamplerIndex(d.device, vesk_sampler_handle{}), kNoSamplerIndex);

    // Destroying a sampler gives its index back (at once, or when its deferred free is drained), so
    // the 64 slots are not used up by samplers that are gone.
    vesk_FreeSamplerNow(handles[10]);
    // The arguments are the index and then the binding, 0 for samplers.
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, 10, 0));
    vesk_FreeSampler(handles[20]);
    EXPECT_TRUE(vesk_IsBindlessIndexValid(d.device, 20, 0)) << "not before it is destroyed";
    vesk_UpdateDevice(d.device);
    vesk_UpdateDevice(d.device);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(d.device, 20, 0));
    // Index 20 was given back after 10 and comes out first, so the last one freed is the first
    // reused. It also shows that a sampler refused earlier can get an index once one is free.
    EXPECT_EQ(vesk_AcquireSamplerIndex(d.device, extra), 20u);
    EXPECT_EQ(vesk_AcquireSamplerIndex(d.device, vesk_CreateSampler(d.device, &info)), 10u);
}

} // namespace
