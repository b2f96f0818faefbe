// Replay checks: race hashes every 500 ticks, compared run against run and against stored files.
#include "support/replay_check.hpp"

#include "support/build_paths.hpp"
#include "support/race_state_hash.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tvl::test {

namespace {

// Only the exact value 1 turns writing on. The null test comes first because a string_view must
// not be built from a null pointer.
bool updating_replays() {
  const char* value = std::getenv("TVL_UPDATE_REPLAYS");
  return value != nullptr && std::string_view(value) == "1";
}

// Sixteen lower-case digits with zeros in front: 255 gives 00000000000000ff. Hashes are compared
// as text, so another format here would no longer match the stored files.
std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << std::hex;
  out.width(16);
  out.fill('0');
  out << value;
  return out.str();
}

// "<tick> <hash>" a line; lines starting with # are comments.
std::string format_hashes(const std::string& script_name, const ReplayHashes& run) {
  std::string text = "# Race hash every " + std::to_string(replay_hash_interval) +
                     " ticks of the replay script " + script_name +
                     ".\n# Regenerate with TVL_UPDATE_REPLAYS=1 (README, \"Game runner and replays\").\n";
  // Index 0 stands for tick 500 and index 3 for tick 2000; there is no line for tick 0.
  for (std::size_t i = 0; i < run.hashes.size(); ++i)
    text += std::to_string((i + 1) * replay_hash_interval) + " " + hex(run.hashes[i]) + "\n";
  return text;
}

} // namespace

ReplayHashes record_replay(GameRunner& runner, std::uint64_t ticks, const InputScript& script) {
  ReplayHashes run;
  // With tick counts from 1 to 1200 this takes hashes at 500 and 1000, and the last 200 ticks go
  // unhashed.
  runner.set_after_tick([&](std::uint64_t ticks_run) {
    if (ticks_run % replay_hash_interval == 0) run.hashes.push_back(race_state_hash());
  });
  runner.run_ticks(ticks, script);
  // The callback refers to the local run, so it must be gone before this function returns.
  runner.set_after_tick({});
  return run;
}

std::filesystem::path stored_replay_path(const std::string& script_name) {
  return std::filesystem::path(test_source_dir()) / "data" / "replays" / (script_name + ".hashes");
}

::testing::AssertionResult matches_stored_replay(const std::string& script_name, const ReplayHashes& run) {
  const std::filesystem::path path = stored_replay_path(script_name);
  const std::string expected_text = format_hashes(script_name, run);
  // Writing replaces the comparison: success here says nothing about whether the race changed.
  if (updating_replays()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << expected_text;
    if (!out) return ::testing::AssertionFailure() << "could not write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure()
           << "no stored hashes at " << path << ": run the test with TVL_UPDATE_REPLAYS=1 to write them";
  std::string line;
  std::size_t index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::uint64_t tick = 0;
    std::string stored;
    // A line without a number leaves tick at 0, which is no expected tick, so it is reported as a
    // difference.
    fields >> tick >> stored;
    // Has to come before run.hashes[index] is read below.
    if (index >= run.hashes.size())
      return ::testing::AssertionFailure()
             << path << " holds more hashes than the run took (" << run.hashes.size() << ")";
    if (tick != (index + 1) * replay_hash_interval || stored != hex(run.hashes[index]))
      return ::testing::AssertionFailure()
             << "the race differs from the stored replay " << path << " first at tick "
             << (index + 1) * replay_hash_interval << ": stored " << tick << " " << stored << ", run "
             << hex(run.hashes[index])
             << ". If the change is meant, regenerate the file with TVL_UPDATE_REPLAYS=1 and commit it.";
    ++index;
  }
  // A longer file was caught in the loop, so here the file holds fewer hashes. A run under 500
  // ticks matches a file without hash lines.
  if (index != run.hashes.size())
    return ::testing::AssertionFailure()
           << path << " holds " << index << " hashes, the run took " << run.hashes.size();
  return ::testing::AssertionSuccess();
}

} // namespace tvl::test
