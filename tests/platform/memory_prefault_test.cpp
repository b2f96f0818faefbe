// Prefaulting fresh memory: every page the range touches becomes resident, and nothing outside it.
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

} // namespace
} // namespace tvl::platform
