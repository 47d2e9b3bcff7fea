#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "playlist/model/reading/content_group_loader.h"
#include "playlist/model/reading/record_pool.h"
#include "playlist/model/reading/xml_document.h"
#include "support/generated_content_group.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

// Blocks that hold records now (mapped and not waiting in the cache).
std::size_t blocksInUse() { return RecordPool::mappedBlocks() - RecordPool::cachedBlocks(); }

// Enough elements for several blocks even when one thread decodes them all (about 500 bytes each,
// where a block holds 256 KiB): an element kept alone then holds fewer blocks than its tree.
struct GeneratedGroup {
  testing::TempDir dir;
  GeneratedGroup() { testing::writeGeneratedGroup(dir / "g", 3000); }
  std::shared_ptr<GroupType> load() const { return loadContentgroup("g", dir.path()); }
};

std::shared_ptr<ContentType> contentAt(const GroupType& root, int slide, int index) {
  const auto node = root.findGroup("s" + std::to_string(slide));
  return node ? node->contents().at(static_cast<std::size_t>(index)) : nullptr;
}

TEST(RecordPool, AGroupsBlocksComeBackWhenItsTreeIsFreedOnAnyThread) {
  const GeneratedGroup group;
  for (const bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "freed on another thread" : "freed on the decoding thread");
    const std::size_t before = blocksInUse();
    auto root = group.load();
    ASSERT_TRUE(root);
    EXPECT_GT(blocksInUse(), before + 1) << "three thousand elements fill several blocks";
    const std::size_t mapped = RecordPool::mappedBlocks();
    if (otherThread) std::thread([tree = std::move(root)]() mutable { tree.reset(); }).join();
    else root.reset();
    EXPECT_EQ(blocksInUse(), before);
    // The next decode takes the cached blocks: nothing new is mapped but, as the threads that decode
    // the imports share them out differently each time, a partly filled last block per thread.
    root = group.load();
    ASSERT_TRUE(root);
    EXPECT_LE(RecordPool::mappedBlocks(), mapped + static_cast<std::size_t>(usableProcessorCount()));
    root.reset();
    EXPECT_EQ(blocksInUse(), before);
  }
}

TEST(RecordPool, AnElementKeptPastItsTreeReadsWholeAndHoldsOnlyItsOwnBlocks) {
  const GeneratedGroup group;
  const std::size_t before = blocksInUse();
  auto root = group.load();
  ASSERT_TRUE(root);
  const std::size_t whole = blocksInUse() - before;
  auto kept = contentAt(*root, 7, 41);
  ASSERT_TRUE(kept);
  root.reset();
  EXPECT_LE(blocksInUse() - before, 3u);
  EXPECT_LT(blocksInUse() - before, whole);
  // Its records and texts are still there, blocks reused or not.
  const auto again = group.load();
  EXPECT_EQ(kept->id, "c-7-41");
  EXPECT_EQ(kept->params->name, "c-7-41");
  EXPECT_EQ(kept->params->time.durationtype, "absolute");
  EXPECT_EQ(kept->data->type, ComponentType::image);
  EXPECT_EQ(kept->data->mediaFile(), "c-7-41.jpg");
  EXPECT_EQ(kept->data->text(), "Item 41");
  EXPECT_FALSE(kept->parent.lock());
  kept.reset();
}

TEST(RecordPool, WithoutAPoolRecordsComeFromTheHeap) {
  const std::size_t mapped = RecordPool::mappedBlocks();
  const std::size_t inUse = blocksInUse();
  const auto content = decodeXml<std::shared_ptr<ContentType>>(
      "<content id=\"a\"><params name=\"a\"><time durationtype=\"absolute\" childplayback=\"\" duration=\"5\" "
      "start=\"true\" delay=\"0\" loop=\"false\"/><position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" "
      "height=\"1\"/></params><data type=\"text\" text=\"hello\"/></content>");
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(RecordPool::mappedBlocks(), mapped);
  EXPECT_EQ(blocksInUse(), inUse);
  EXPECT_EQ(content.value()->data->text(), "hello");
}

TEST(RecordPool, GivesAlignedRoomAndLeavesLargeObjectsToTheHeap) {
  const std::size_t before = blocksInUse();
  {
    const RecordPool pool;
    std::vector<void*> given;
    for (const std::size_t alignment : {1u, 8u, 16u, 64u}) {
      for (const std::size_t bytes : {1u, 24u, 100u, 4096u}) {
        void* memory = RecordPool::allocate(bytes, alignment);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << bytes << " bytes";
        given.push_back(memory);
      }
    }
    EXPECT_EQ(RecordPool::allocate(RecordPool::kLargestRecord + 1, 8), nullptr);
    // More than one block's worth: the pool moves on to fresh blocks.
    for (int i = 0; i < 200; ++i) given.push_back(RecordPool::allocate(4000, 8));
    EXPECT_GE(blocksInUse() - before, 3u);
    for (void* memory : given) RecordPool::release(memory);
  }
  EXPECT_EQ(blocksInUse(), before);
  EXPECT_EQ(RecordPool::allocate(8, 8), nullptr) << "no pool lives on this thread any more";
}

TEST(RecordPool, BlocksFreedBeyondTheCacheAreTakenAgainWithoutBeingMappedAgain) {
  // A tree larger than the cache: the blocks beyond it are given up lazily when it is freed, and
  // the next tree writes into them. Each room is filled whole and read back once all are given,
  // so a block handed out twice, or unmapped while listed, shows.
  constexpr std::size_t kRooms = (RecordPool::kCachedBytes + (std::size_t{32} << 20)) / RecordPool::kLargestRecord;
  const std::size_t before = blocksInUse();
  const auto fill = [](unsigned char pattern) {
    std::vector<unsigned char*> rooms;
    rooms.reserve(kRooms);
    const RecordPool pool;
    for (std::size_t i = 0; i < kRooms; ++i) {
      auto* room = static_cast<unsigned char*>(RecordPool::allocate(RecordPool::kLargestRecord, 8));
      std::memset(room, pattern, RecordPool::kLargestRecord);
      rooms.push_back(room);
    }
    return rooms;
  };
  const auto holdsOnly = [](const std::vector<unsigned char*>& rooms, unsigned char pattern) {
    for (const unsigned char* room : rooms)
      for (std::size_t i = 0; i < RecordPool::kLargestRecord; ++i)
        if (room[i] != pattern) return false;
    return true;
  };
  auto rooms = fill(0x5A);
  EXPECT_TRUE(holdsOnly(rooms, 0x5A));
  const std::size_t mapped = RecordPool::mappedBlocks();
  for (unsigned char* room : rooms) RecordPool::release(room);
  EXPECT_EQ(blocksInUse(), before);
  EXPECT_EQ(RecordPool::mappedBlocks(), mapped) << "the blocks beyond the cache stay mapped";
  rooms = fill(0xA5);
  EXPECT_EQ(RecordPool::mappedBlocks(), mapped) << "the freed blocks are taken again, none is mapped anew";
  EXPECT_TRUE(holdsOnly(rooms, 0xA5));
  for (unsigned char* room : rooms) RecordPool::release(room);
  EXPECT_EQ(blocksInUse(), before);
}

TEST(RecordPool, ExtendsTheLastRoomItGaveWhereItLiesAndNoOther) {
  EXPECT_FALSE(RecordPool::extend(nullptr, 0, 8)) << "no pool lives on this thread";
  const RecordPool pool;
  auto* first = static_cast<std::byte*>(RecordPool::allocate(16, 8));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(RecordPool::extend(first, 16, 16)) << "the last room given";
  EXPECT_TRUE(RecordPool::extend(first, 32, 0));
  EXPECT_FALSE(RecordPool::extend(first, 16, 16)) << "not its size any more: not the room given last";
  auto* second = static_cast<std::byte*>(RecordPool::allocate(8, 8));
  EXPECT_EQ(second, first + 32) << "the next room lies after the extended one";
  EXPECT_FALSE(RecordPool::extend(first, 32, 8)) << "another room was given after it";
  EXPECT_FALSE(RecordPool::extend(second, 8, RecordPool::kBlockBytes)) << "beyond its block";
  void* third = RecordPool::allocate(8, 8);
  EXPECT_EQ(third, second + 8) << "a refused extension leaves the pool as it was";
  for (void* memory : {static_cast<void*>(first), static_cast<void*>(second), third}) RecordPool::release(memory);
}

}  // namespace
}  // namespace oblanto
