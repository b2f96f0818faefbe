// Prefaulting fresh memory: every page the range touches becomes resident, and nothing outside it;
// the form for memory in use keeps what it holds.
#include "platform/memory_prefault.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace tvl::platform {
namespace {

TEST(MemoryPrefault, EveryPageOfTheRangeBecomesResidentAndNoOther) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = 16;
  void* map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(map);
  const auto resident = [&] {
    std::vector<unsigned char> in_core(pages);
    EXPECT_EQ(mincore(map, pages * page, in_core.data()), 0);
    std::vector<bool> out;
    for (unsigned char c : in_core) out.push_back((c & 1) != 0);
    return out;
  };
  ASSERT_EQ(resident(), std::vector<bool>(pages, false));

  // From the middle of page 2 to the middle of page 9: pages 2 to 9.
  prefault_for_writing(bytes + 2 * page + page / 2, 7 * page);
  std::vector<bool> want(pages, false);
  for (std::size_t i = 2; i <= 9; ++i) want[i] = true;
  EXPECT_EQ(resident(), want);
  // Nothing to do for an empty range.
  prefault_for_writing(bytes + 12 * page, 0);
  prefault_for_writing(nullptr, page);
  EXPECT_EQ(resident(), want);
  munmap(map, pages * page);
}

// A range of several megabytes is populated a part at a time: no page of it is left out at the
// parts' edges, none past its end comes in, and what was written stays.
TEST(MemoryPrefault, ARangeOfSeveralMegabytesBecomesResidentToItsLastPage) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (std::size_t{4} << 20) / page;
  void* map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(map);
  bytes[page + 1] = 0x5A;
  // From the middle of page 1 over two megabytes and three pages.
  const std::size_t last = 1 + (std::size_t{2} << 20) / page + 3;
  ASSERT_TRUE(prefault_keeping_contents(bytes + page + page / 2, (last - 1) * page));
  std::vector<unsigned char> in_core(pages);
  ASSERT_EQ(mincore(map, pages * page, in_core.data()), 0);
  for (std::size_t i = 0; i < pages; ++i)
    EXPECT_EQ((in_core[i] & 1) != 0, i >= 1 && i <= last) << "page " << i;
  EXPECT_EQ(bytes[page + 1], 0x5A);
  munmap(map, pages * page);
}

// For memory another thread may be writing: the pages come in and what was written stays.
TEST(MemoryPrefault, KeepingContentsLeavesWhatWasWritten) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = 4;
  void* map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(map);
  bytes[10] = 0x5A;
  bytes[page + 7] = 0xC3;
  ASSERT_TRUE(prefault_keeping_contents(bytes, pages * page));
  std::vector<unsigned char> in_core(pages);
  ASSERT_EQ(mincore(map, pages * page, in_core.data()), 0);
  for (unsigned char c : in_core) EXPECT_EQ(c & 1, 1);
  EXPECT_EQ(bytes[10], 0x5A);
  EXPECT_EQ(bytes[page + 7], 0xC3);
  EXPECT_EQ(bytes[3 * page], 0);
  EXPECT_TRUE(prefault_keeping_contents(nullptr, page));
  munmap(map, pages * page);
}

} // namespace
} // namespace tvl::platform
