// Replay checks: a script run through the game runner with the race hashed every 500 ticks, two
// runs compared bit for bit, and the hashes compared with the ones stored for the script in
// tests/data/replays/<script>.hashes, which catch a change nobody meant.
//
// When a change to the simulation is meant, regenerate the stored hashes by running the replay
// tests with TVL_UPDATE_REPLAYS=1 in the environment (see README, "Game runner and replays"),
// and commit the rewritten files with the change.
#pragma once

#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl::test {

inline constexpr std::uint64_t replay_hash_interval = 500;

// The race hash after every 500th tick.
struct ReplayHashes {
  std::vector<std::uint64_t> hashes;
  bool operator==(const ReplayHashes&) const = default;
};

// Runs `ticks` ticks of the script and takes race_state_hash() after every 500th.
ReplayHashes record_replay(GameRunner& runner, std::uint64_t ticks, const InputScript& script);

std::filesystem::path stored_replay_path(const std::string& script_name);
// Compares with the stored hashes of the script; with TVL_UPDATE_REPLAYS=1 writes them instead.
::testing::AssertionResult matches_stored_replay(const std::string& script_name, const ReplayHashes& run);

} // namespace tvl::test
