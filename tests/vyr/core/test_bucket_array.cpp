// Bucket arrays: a full array gains exactly one bucket of bucket-size elements, element addresses
// never change while it grows, values from the array itself can be pushed, and freeing returns
// every bucket while keeping the bucket size.

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "vyrelight.h"

namespace {

using BucketArrayTest = test_kit::ContextTest;

struct Node {
    float frame;
    float value;
    uint32_t id;
    uint32_t flags;
};

// Zeroes the whole array and then sets the bucket size, which must be in place before the first
// push because it decides how much each new bucket holds.
template <typename T>
vyr_bucket_array_t<T> empty_buckets(uint32_t bucket_size) {
    vyr_bucket_array_t<T> array;
    memset(&array, 0, sizeof(array));
    array.bucket_size = bucket_size;
    return array;
}

TEST_F(BucketArrayTest, NinthPushAddsASecondBucket) {
    vyr_bucket_array_t<Node> nodes = empty_buckets<Node>(8);
    std::vector<Node*> addresses;
    // push_back returns a reference to the stored element, so its address can be noted now and
    // compared after the array has grown.
    for (uint32_t i = 0; i < 8; i++) addresses.push_back(&nodes.push_back(Node{(float)i, 0.5f, i, 0}));
    EXPECT_EQ(nodes.capacity, 8u);
    // A full array does not grow ahead of time: the second bucket appears only with the push that
    // needs it.
    EXPECT_EQ(nodes.buckets.size, 1u);

    Node& ninth = nodes.push_back(Node{8.0f, 1.0f, 8, 1});
    EXPECT_EQ(nodes.size, 9u);
    EXPECT_EQ(nodes.capacity, 16u);
    ASSERT_EQ(nodes.buckets.size, 2u);
    EXPECT_EQ(&ninth, &nodes.buckets[1]->data[0]); // element 8 is the first of bucket 1
    EXPECT_EQ(&nodes[8], &ninth);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(&nodes[i], addresses[i]);
        EXPECT_EQ(nodes[i].id, i);
    }
    for (uint32_t b = 0; b < nodes.buckets.size; b++) {
        EXPECT_EQ(nodes.buckets[b]->capacity, 8u); // reserved to exactly the bucket size
        EXPECT_EQ(nodes.buckets[b]->alignment, 0u);
    }
    nodes.free();
}

TEST_F(BucketArrayTest, AddressesNeverMove) {
    // Includes 1, where every push adds a bucket, and 3, which is not a power of two, so finding
    // an element cannot rely on shifts and masks alone.
    for (uint32_t bucket_size : {1u, 2u, 3u, 8u, 64u}) {
        vyr_bucket_array_t<Node> nodes = empty_buckets<Node>(bucket_size);
        std::vector<const Node*> addresses;
        for (uint32_t i = 0; i < 1000; i++) {
            addresses.push_back(&nodes.push_back(Node{(float)i, -(float)i, i, i * 3}));
            ASSERT_EQ(nodes.capacity % bucket_size, 0u);
            ASSERT_GE(nodes.capacity, nodes.size);
            // The unused room is always less than one bucket, so no bucket is added early.
            ASSERT_LT(nodes.capacity - nodes.size, bucket_size);
        }
        // Rounds up: a bucket size of 3 needs 334 buckets with room for 1002, and 64 needs 16 with
        // room for 1024.
        ASSERT_EQ(nodes.buckets.size, (1000 + bucket_size - 1) / bucket_size);
        for (uint32_t i = 0; i < 1000; i++) {
            ASSERT_EQ(&nodes[i], addresses[i]) << "bucket size " << bucket_size << " element " << i;
            ASSERT_EQ(nodes[i].id, i);
            ASSERT_EQ(nodes[i].flags, i * 3);
        }
        nodes.free();
    }
}

TEST_F(BucketArrayTest, PushingItsOwnElements) {
    vyr_bucket_array_t<Node> nodes = empty_buckets<Node>(4);
    for (uint32_t i = 0; i < 4; i++) nodes.push_back(Node{0, 0, i, 0});
    ASSERT_EQ(nodes.size, nodes.capacity);
    // The argument refers to memory inside the array, which stays valid during growth because
    // existing elements do not move.
    nodes.push_back(nodes[0]); // full: a new bucket, then the copy
    nodes.push_back(nodes[4]);
    EXPECT_EQ(nodes[4].id, 0u);
    EXPECT_EQ(nodes[5].id, 0u);
    nodes.free();
}

TEST_F(BucketArrayTest, FreeReturnsEveryBucketAndKeepsTheBucketSize) {
    vyr_bucket_array_t<uint64_t> values = empty_buckets<uint64_t>(8);
    for (uint64_t i = 0; i < 100; i++) values.push_back(i * i);
    values.free();
    EXPECT_EQ(values.size, 0u);
    EXPECT_EQ(values.capacity, 0u);
    EXPECT_EQ(values.bucket_size, 8u);
    EXPECT_EQ(values.buckets.data, nullptr);
    // blocks_before comes from the fixture; the equal count shows that the buckets and the list of
    // buckets have all gone back to the allocator.
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);

    for (uint64_t i = 0; i < 9; i++) values.push_back(i + 7); // usable again
    // Nine elements need two buckets of 8, which also shows that the bucket size kept by free() is
    // used again.
    EXPECT_EQ(values.capacity, 16u);
    EXPECT_EQ(values[8], 15u);
    values.free();
    values.free(); // a second free is harmless
}

} // namespace
