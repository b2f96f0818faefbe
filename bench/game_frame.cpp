// Each game's real frame: the program's own Application and frame loop on the generated data set,
// reached step by step on the game runner's test clock and then run free in wall time, as the
// program runs: the simulation thread ticks on its own, the clock follows the wall, and every
// frame is drawn and presented at 1280x720. Measured: frames per second, the longest frame, and
// the CPU each thread of the process spent per frame (from /proc/self/task), the main thread's,
// the program's (every thread but the driver's) and the driver's. Each row is paired with vkcube
// run just before it on the same driver and window size, so a loaded machine weighs on both.
//
// Run it in the test environment without validation, from a build without sanitizers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_UNITY_BUILD=ON
//   cmake --build build-bench --target tvl_benchmarks tarnvale
//   bash scripts/with-test-env.sh env TARNVALE_VALIDATION=0 build-bench/bench/tvl_benchmarks
//     --benchmark_filter='BM_GameFrame|BM_TickCadence|BM_MainMenu|BM_Launch'
// TVL_BENCH_PER_THREAD=1 adds a counter for every thread name.
// BM_TickCadence runs each game's race with frames paced to 60 Hz and measures the simulation
// ticks beside them: their rate and the gaps between their starts.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/game_entry.hpp"
#include "game/simulation_thread.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/particles.hpp"
#include "neov/select_requests.hpp"
#include "platform/launch_timeline.hpp"
#include "support/game_data.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/older_game_race.hpp"
#include "support/ring_drive.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Named, as the benchmarks compile in batches of files whose own anonymous namespaces meet.
namespace game_frame_bench {
namespace {

using namespace tvl;
using Clock = std::chrono::steady_clock;

constexpr int width = 1280;
constexpr int height = 720;
// Seconds of frames measured per row (TVL_BENCH_SECONDS sets another), after a second not counted.
const double measure_s = [] {
  const char* given = std::getenv("TVL_BENCH_SECONDS");
  const double s = given != nullptr ? std::atof(given) : 0.0;
  return s > 0 ? s : 8.0;
}();
constexpr double warm_up_s = 1.0;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- CPU per thread --------------------------------------------------------------------------

struct ThreadTimes {
  // tid -> (name, CPU nanoseconds)
  std::map<int, std::pair<std::string, std::int64_t>> threads;
};

std::string read_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::int64_t thread_cpu_ns(const std::filesystem::path& task) {
  // schedstat's run time is in nanoseconds; stat's user and system times only in clock ticks.
  std::istringstream sched(read_line(task / "schedstat"));
  std::int64_t ns = -1;
  if (sched >> ns) return ns;
  const std::string stat = read_line(task / "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  std::int64_t utime = 0, stime = 0;
  // Fields 3..13, then utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) rest >> field;
  rest >> utime >> stime;
  return (utime + stime) * 1'000'000'000 / sysconf(_SC_CLK_TCK);
}

// The threads of this process, or of the child process `pid`.
ThreadTimes sample_threads(int pid = getpid()) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  const std::string process_name = read_line(process / "comm");
  ThreadTimes t;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(process / "task", ec)) {
    const int tid = std::atoi(entry.path().filename().c_str());
    std::string name = tid == pid ? "main" : read_line(entry.path() / "comm");
    if (name == process_name) name = "unnamed";
    t.threads[tid] = {std::move(name), thread_cpu_ns(entry.path())};
  }
  return t;
}

// The software driver's threads: its rasterizers, its window-system threads, its shader cache's
// (named after the process) and its queue's, which keeps the process's name.
bool driver_thread(const std::string& name) {
  for (const char* prefix : {"llvmpipe", "lp:", "lvp", "WSI ", "unnamed"})
    if (name.rfind(prefix, 0) == 0) return true;
  return name.find(":disk$") != std::string::npos;
}

// Threads of one name are summed: "llvmpipe-3" and "llvmpipe-5" count as "llvmpipe-*".
std::string group_name(std::string name) {
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  if (!name.empty() && name.back() == '-') name += '*';
  return name;
}

struct CpuReport {
  std::map<std::string, double> ms_per_frame;
  double main_ms = 0, program_ms = 0, driver_ms = 0, busiest_other_ms = 0;
  std::string busiest_other;
};

CpuReport cpu_per_frame(const ThreadTimes& before, const ThreadTimes& after, double frames) {
  CpuReport r;
  for (const auto& [tid, entry] : after.threads) {
    const auto& [name, ns] = entry;
    const auto was = before.threads.find(tid);
    const std::int64_t start = was != before.threads.end() ? was->second.second : 0;
    const double ms = double(ns - start) / 1e6 / frames;
    r.ms_per_frame[group_name(name)] += ms;
    if (name == "main")
      r.main_ms += ms;
    else if (driver_thread(name))
      r.driver_ms += ms;
    if (!driver_thread(name)) r.program_ms += ms;
  }
  for (const auto& [name, ms] : r.ms_per_frame)
    if (name != "main" && !driver_thread(name) && ms > r.busiest_other_ms) {
      r.busiest_other_ms = ms;
      r.busiest_other = name;
    }
  return r;
}

double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// ---- vkcube on the same driver ---------------------------------------------------------------

struct ProcessRun {
  double wall_s = 0;
  double cpu_s = 0;
  bool ok = false;
};

// The null-ended array of pointers an exec takes, into strings.
std::vector<char*> exec_array(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (auto& s : strings) array.push_back(s.data());
  array.push_back(nullptr);
  return array;
}

// env, when given, replaces this process's environment.
ProcessRun run_process(std::vector<std::string> args, std::vector<std::string> env = {}) {
  std::vector<char*> argv = exec_array(args);
  std::vector<char*> envp = exec_array(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProcessRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall_s = seconds_since(start);
  run.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::vector<std::string> vkcube_command(int frames) {
  return {"vkcube",
          "--width",
          std::to_string(width),
          "--height",
          std::to_string(height),
          "--c",
          std::to_string(frames)};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// vkcube's launch to its first frame is its whole run of one frame (its exit included): the
// median of a few; 0 without vkcube.
double vkcube_launch_ms(int samples) {
  std::vector<double> launches;
  for (int i = 0; i < samples; ++i) {
    const ProcessRun one = run_process(vkcube_command(1));
    if (!one.ok) return 0.0;
    launches.push_back(one.wall_s * 1000.0);
  }
  return median(launches);
}

struct VkcubeFigures {
  double fps = 0;
  double cpu_ms_per_frame = 0;
  bool ok = false;
};

// vkcube's frame rate: what a long run adds over a run of one frame.
VkcubeFigures measure_vkcube(int frames) {
  VkcubeFigures f;
  const ProcessRun one = run_process(vkcube_command(1));
  const ProcessRun many = run_process(vkcube_command(frames));
  if (!one.ok || !many.ok || many.wall_s <= one.wall_s) return f;
  f.fps = double(frames - 1) / (many.wall_s - one.wall_s);
  f.cpu_ms_per_frame = (many.cpu_s - one.cpu_s) * 1000.0 / double(frames - 1);
  f.ok = true;
  return f;
}

// The row's time is the mean frame time of the measured stretch, which ran before the loop.
void report_frames(benchmark::State& state, int frames, double wall_s) {
  for (auto _ : state) state.SetIterationTime(wall_s / std::max(1, frames));
  state.counters["frames"] = frames;
}

void add_vkcube(benchmark::State& state, const VkcubeFigures& cube, double fps) {
  if (!cube.ok) return;
  state.counters["vkcube_fps"] = cube.fps;
  state.counters["vkcube_cpu_ms"] = cube.cpu_ms_per_frame;
  state.counters["of_vkcube_fps"] = fps / cube.fps;
}

// ---- the games --------------------------------------------------------------------------------

// The generated data of both games, written once for every row.
const std::filesystem::path& game_data() {
  static test::TempDir dir{"tvl-bench-game-frame"};
  static const bool written = [] {
    test::write_game_data(dir.path(), test::GameDataGames::both);
    return true;
  }();
  (void)written;
  return dir.path();
}

template <class F>
auto under_simulation_lock(test::GameRunner& runner, F&& f) {
  const std::lock_guard lock(runner.app().simulation_mutex);
  return f();
}

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("The game did not reach ") + what);
}

void run_to_older_race(test::GameRunner& runner) {
  if (const char* missed = test::reach_older_race(runner)) require(false, missed);
}

void reach_newer_race(test::GameRunner& runner) {
  require(test::run_until_cabinet_numbered(runner), "the cabinet's number");
  neov::request_player_start();
  runner.run_ticks(8);
  neov::request_track(0);
  neov::request_transmission(true);
  require(runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                  [] { return game::game_mode == neov::mode_pre_race; }, 40000),
          "the grid");
  require(runner.run_until([] { return game::game_mode == neov::mode_race; }, 3000), "the race");
}

// Round the first track at a steady pace: the player's car among the computer's.
test::TickInput drive(std::uint8_t game_id) {
  const test::game_data::TrackShape ring = test::game_data::track_shape(game_id, 0);
  const float pace = game_id == 1 ? 60.0f : 90.0f;
  const game::CarSimRecord& car = game::car_sim_records[0];
  test::TickInput input;
  input.steering = test::steering_round_the_ring(car, ring);
  input.accelerator = car.speedometer < pace ? 1.0f : 0.3f;
  return input;
}

// As a player drives the newer game's race: round the first track with the gas held down from the
// grid on. The wheels spin at the start and slide in the bends, and the smoke and dust they raise
// behind the player's own car (the chase view shows it) are in the picture, as in the program.
test::TickInput drive_as_a_player(std::uint8_t game_id) {
  test::TickInput input = drive(game_id);
  input.accelerator = 1.0f;
  return input;
}

// The attract's screens, a player's race, or the attract's demo race (a race the program reaches
// on its own, which the program itself is measured in beside the runner: BM_ProgramFrame).
enum Scene { attract = 0, race = 1, demo = 2 };

const char* scene_name(Scene scene) {
  switch (scene) {
    case race: return "race";
    case demo: return "demo race";
    default: return "attract";
  }
}

bool in_demo_race() { return game::demo_race != 0; }

// The newer game's race row is a player's race from the grid (drive_as_a_player); the older
// game's is measured at a steady pace once the field has strung out.
bool newer_player_race(std::uint8_t game_id, Scene scene) { return scene == race && game_id == 2; }

// What a stretch of frames measured: rate, longest frame, CPU per frame and the machine's load.
struct FrameFigures {
  int frames = 0;
  double wall_s = 0, fps = 0, longest_ms = 0, load = 0;
  CpuReport cpu;
  int cars = 0;
  // The newer game's live particles (smoke, dust, sparks) per frame, on average.
  double particles = 0;
  // Why the stretch could not be measured; empty when it was.
  std::string error;
};

// The runner's part of BM_GameFrame: the scene reached step by step, then frames in wall time.
FrameFigures measure_runner_frames(std::uint8_t game_id, Scene scene, std::int32_t msaa) {
  FrameFigures figures;
  test::GameRunner runner(
      {.game = game_id, .data_root = game_data(), .width = width, .height = height, .msaa_samples = msaa});
  const bool player = newer_player_race(game_id, scene);
  if (player) {
    // Measured from the start, the player's wheelspin in it.
    reach_newer_race(runner);
  } else if (scene == race) {
    run_to_older_race(runner);
    // Into the race, the field strung out behind the player's car.
    runner.run_ticks(600, [&](std::uint64_t) { return drive(game_id); });
  } else if (scene == demo) {
    require(runner.run_until(in_demo_race, 20000), "the attract's demo race");
    // As the program's log is read: from the demo race's second second.
    runner.run_ticks(game_id == 1 ? 200 : 250);
  } else {
    runner.run_ticks(game_id == 1 ? 400 : 600);
  }
  const std::uint16_t mode = game::game_mode;
  runner.release_to_wall_time();
  const auto frame = [&] {
    const test::TickInput input =
        player          ? under_simulation_lock(runner, [&] { return drive_as_a_player(game_id); })
        : scene == race ? under_simulation_lock(runner, [&] { return drive(game_id); })
                        : test::TickInput{};
    return runner.wall_frame(input);
  };
  for (const auto start = Clock::now(); seconds_since(start) < warm_up_s;) frame();

  figures.load = load_average();
  const ThreadTimes before = sample_threads();
  const auto start = Clock::now();
  // Measured for a stretch of wall time, not a count of frames: a race must not run out of time
  // on a loaded machine.
  for (auto last = start; seconds_since(start) < measure_s;) {
    if (!frame()) {
      figures.error = "the program ended";
      return figures;
    }
    const auto now = Clock::now();
    figures.longest_ms =
        std::max(figures.longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    ++figures.frames;
    // The particles live on the main thread, between its frames.
    if (game_id == 2) figures.particles += double(neov::live_particle_count());
  }
  if (figures.frames > 0) figures.particles /= figures.frames;
  figures.wall_s = seconds_since(start);
  figures.cpu = cpu_per_frame(before, sample_threads(), figures.frames);
  figures.fps = figures.frames / figures.wall_s;

  const auto [cars, now_mode, demo_on] = under_simulation_lock(runner, [] {
    int n = 0;
    for (std::size_t i = 0; i < game::race_car_count; ++i) n += game::car_sim_records[i].active == 1;
    return std::tuple{n, game::game_mode, in_demo_race()};
  });
  if (scene != attract) figures.cars = cars;
  if (scene == race && now_mode != mode)
    figures.error = fmt::format("the race ended while measured: mode {} became {}", mode, now_mode);
  if (scene == demo && !demo_on) figures.error = "the demo race ended while measured";
  return figures;
}

void report_cpu(benchmark::State& state, const FrameFigures& f) {
  state.counters["main_cpu_ms"] = f.cpu.main_ms;
  state.counters["program_cpu_ms"] = f.cpu.program_ms;
  state.counters["driver_cpu_ms"] = f.cpu.driver_ms;
  if (std::getenv("TVL_BENCH_PER_THREAD") != nullptr)
    for (const auto& [name, ms] : f.cpu.ms_per_frame) state.counters["ms:" + name] = ms;
}

void BM_GameFrame(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  const auto scene = Scene(state.range(1));
  const auto msaa = std::int32_t(state.range(2));
  const VkcubeFigures cube = measure_vkcube(1500);
  const FrameFigures f = measure_runner_frames(game_id, scene, msaa);
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  if (scene != attract) state.counters["cars"] = f.cars;
  if (game_id == 2) state.counters["particles"] = f.particles;
  report_frames(state, f.frames, f.wall_s);
  state.counters["fps"] = f.fps;
  state.counters["longest_frame_ms"] = f.longest_ms;
  report_cpu(state, f);
  // The busiest program thread other than the main one, as a share of a core.
  state.counters["busiest_other_core"] = f.cpu.busiest_other_ms * f.fps / 1000.0;
  state.counters["load1"] = f.load;
  add_vkcube(state, cube, f.fps);
  state.SetLabel(std::string(game_id == 1 ? "older " : "newer ") + scene_name(scene) + " MSAA " +
                 std::to_string(msaa) + "; busiest other: " + f.cpu.busiest_other);
}

// ---- the tick's cadence beside the frames ----------------------------------------------------

// When each simulation tick started, in steady-clock nanoseconds, while a row records. The tick
// writes an entry and then publishes the count; the main thread reads up to the count.
struct TickStarts {
  std::vector<std::int64_t> at = std::vector<std::int64_t>(1 << 16);
  std::atomic<std::size_t> count{0};
  std::atomic<bool> recording{false};

  void record() {
    if (!recording.load(std::memory_order_acquire)) return;
    const std::size_t n = count.load(std::memory_order_relaxed);
    if (n >= at.size()) return;
    at[n] = Clock::now().time_since_epoch().count();
    count.store(n + 1, std::memory_order_release);
  }
};

// Percentile p (0..1) of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const auto i = std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5));
  return sorted[i];
}

// A race of each game in wall time with frames drawn at 60 Hz (or as fast as the driver draws,
// when that is slower), as the program runs: how many simulation ticks start per second against
// the game's rate, and how evenly they start. A tick that falls due while the frame holds the
// simulation mutex waits for it, and the next tick is counted from the late one: both show as
// long gaps between tick starts and as ticks lost from the second's count.
void BM_TickCadence(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  const auto msaa = std::int32_t(state.range(1));
  static TickStarts starts;
  starts.recording = false;
  starts.count = 0;
  test::GameRunner runner({.game = game_id,
                           .data_root = game_data(),
                           .width = width,
                           .height = height,
                           .msaa_samples = msaa,
                           // The game's own tick, its start noted.
                           .simulation_tick = [](game::Runtime& app) {
                             starts.record();
                             game::game_entry(active_game.load()).simulation_tick(app);
                           }});
  if (game_id == 1)
    run_to_older_race(runner);
  else
    reach_newer_race(runner);
  runner.run_ticks(600, [&](std::uint64_t) { return drive(game_id); });
  const std::uint16_t mode = game::game_mode;
  runner.release_to_wall_time();

  constexpr auto frame_period = std::chrono::nanoseconds(1'000'000'000 / 60);
  auto next_frame = Clock::now();
  const auto frame = [&] {
    const test::TickInput input = under_simulation_lock(runner, [&] { return drive(game_id); });
    const bool running = runner.wall_frame(input);
    // Paced to 60 Hz; a frame that took longer is not made up for by a burst.
    next_frame = std::max(next_frame + frame_period, Clock::now());
    std::this_thread::sleep_until(next_frame);
    return running;
  };
  for (const auto start = Clock::now(); seconds_since(start) < warm_up_s;) frame();

  const double load = load_average();
  const game::SimulationThread::LockWaits waits_before = runner.app().simulation_thread.lock_waits();
  starts.recording.store(true, std::memory_order_release);
  const auto start = Clock::now();
  int frames = 0;
  for (; seconds_since(start) < measure_s; ++frames) {
    if (!frame()) {
      state.SkipWithError("the program ended");
      return;
    }
  }
  starts.recording.store(false, std::memory_order_release);
  const double wall = seconds_since(start);
  const game::SimulationThread::LockWaits waits = runner.app().simulation_thread.lock_waits();
  const std::size_t count = starts.count.load(std::memory_order_acquire);
  const std::uint16_t now_mode = under_simulation_lock(runner, [] { return game::game_mode; });
  if (now_mode != mode) {
    state.SkipWithError(
        fmt::format("the race ended while measured: mode {} became {}", mode, now_mode).c_str());
    return;
  }
  if (count < 2) {
    state.SkipWithError("no ticks ran");
    return;
  }

  const double period_us = double(game::SimulationThread::tick_period_us(game_id));
  std::vector<double> gaps;
  gaps.reserve(count - 1);
  double late_us = 0;
  std::size_t late = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const double gap = double(starts.at[i] - starts.at[i - 1]) / 1000.0;
    gaps.push_back(gap);
    // Beyond what the wait's own precision explains.
    if (gap > period_us + 250.0) {
      ++late;
      late_us += gap - period_us;
    }
  }
  const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / double(gaps.size());
  double var = 0;
  for (const double g : gaps) var += (g - mean) * (g - mean);
  std::sort(gaps.begin(), gaps.end());
  const double seconds = double(starts.at[count - 1] - starts.at[0]) / 1e9;
  const double rate = double(count - 1) / seconds;

  report_frames(state, frames, wall);
  state.counters["ticks_per_second"] = rate;
  state.counters["target"] = 1e6 / period_us;
  // Ticks the game's rate would have started in the measured stretch that did not start.
  state.counters["lost_per_second"] = 1e6 / period_us - rate;
  state.counters["gap_mean_us"] = mean;
  state.counters["gap_sd_us"] = std::sqrt(var / double(gaps.size()));
  state.counters["gap_p50_us"] = percentile(gaps, 0.5);
  state.counters["gap_p99_us"] = percentile(gaps, 0.99);
  state.counters["gap_max_us"] = gaps.back();
  // Gaps more than 250 µs beyond the period, and by how much on average.
  state.counters["late_share"] = double(late) / double(gaps.size());
  state.counters["late_by_us"] = late > 0 ? late_us / double(late) : 0.0;
  // The ticks' waits for the simulation mutex: the share of ticks that waited more than 50 µs,
  // their mean wait, the wait per second of play, and the longest since the race ran in wall time.
  const double waited_ticks = double(waits.ticks - waits_before.ticks);
  const double held_up = double(waits.held_up - waits_before.held_up);
  const double waited_us = double((waits.total - waits_before.total).count()) / 1000.0;
  state.counters["held_up_share"] = waited_ticks > 0 ? held_up / waited_ticks : 0.0;
  state.counters["held_up_wait_us"] = held_up > 0 ? waited_us / held_up : 0.0;
  state.counters["lock_wait_ms_per_s"] = waited_us / 1000.0 / wall;
  state.counters["lock_wait_max_us"] = double(waits.longest.count()) / 1000.0;
  state.counters["fps"] = frames / wall;
  state.counters["load1"] = load;
  state.SetLabel(std::string(game_id == 1 ? "older" : "newer") + " race, frames at 60 Hz, MSAA " +
                 std::to_string(msaa));
}

// The shell's main menu, drawn in wall time.
void BM_MainMenu(benchmark::State& state) {
  const auto msaa = std::int32_t(state.range(0));
  const VkcubeFigures cube = measure_vkcube(1500);
  test::GameRunner runner({.game = 1,
                           .data_root = game_data(),
                           .width = width,
                           .height = height,
                           .msaa_samples = msaa,
                           .start_in_shell = true});
  runner.release_to_wall_time();
  for (const auto start = Clock::now(); seconds_since(start) < warm_up_s;) runner.wall_frame();
  const ThreadTimes before = sample_threads();
  const std::uint64_t copied_before = runner.loop().frames_copied();
  const auto start = Clock::now();
  int frames = 0;
  for (; seconds_since(start) < measure_s; ++frames) runner.wall_frame();
  const double wall = seconds_since(start);
  report_frames(state, frames, wall);
  const double fps = frames / wall;
  const CpuReport cpu = cpu_per_frame(before, sample_threads(), frames);
  state.counters["fps"] = fps;
  // Frames of the still menu shown again from a copy instead of drawn.
  state.counters["copied_share"] =
      frames > 0 ? double(runner.loop().frames_copied() - copied_before) / frames : 0.0;
  state.counters["main_cpu_ms"] = cpu.main_ms;
  state.counters["program_cpu_ms"] = cpu.program_ms;
  state.counters["driver_cpu_ms"] = cpu.driver_ms;
  state.counters["load1"] = load_average();
  add_vkcube(state, cube, fps);
  state.SetLabel("MSAA " + std::to_string(msaa));
  if (std::getenv("TVL_BENCH_PER_THREAD") != nullptr)
    for (const auto& [name, ms] : cpu.ms_per_frame) state.counters["ms:" + name] = ms;
}

// From the start (SDL, the window, Vulkan) to the window's first frame, and on (the pipeline
// warm-up and the game's boot behind that frame) to the game's first frame. A process start comes
// on top of both: the program's own (`tarnvale --help`, which ends before SDL starts) is measured
// and added, as vkcube's launch is its whole process.
void BM_LaunchToFirstFrame(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  const auto msaa = std::int32_t(state.range(1));
  const std::filesystem::path& data = game_data();
  std::vector<double> launches, game_launches, process_starts, cube_launches, boots, first_frames;
  // Each step of the launch by name, in the order of the first launch.
  std::vector<std::string> step_order;
  std::map<std::string, std::vector<double>> step_ms, step_cpu_ms;
  for (auto _ : state) {
    cube_launches.push_back(vkcube_launch_ms(1));
    const ProcessRun help = run_process({TVL_PROGRAM_PATH, "--help"});
    process_starts.push_back(help.ok ? help.wall_s * 1000.0 : 0.0);
    platform::begin_launch();
    const auto start = Clock::now();
    test::GameRunner runner(
        {.game = game_id, .data_root = data, .width = width, .height = height, .msaa_samples = msaa});
    const double built = seconds_since(start);
    platform::launch_step("test clock handover");
    runner.release_to_wall_time();
    runner.wall_frame();
    const double seconds = seconds_since(start);
    boots.push_back(built * 1000.0);
    first_frames.push_back((seconds - built) * 1000.0);
    game_launches.push_back(seconds * 1000.0);
    launches.push_back(platform::launch_first_frame_ms());
    state.SetIterationTime(seconds);
    for (const platform::LaunchStep& step : platform::launch_steps()) {
      // Work of other threads goes on beside the main thread's; its name says so.
      const std::string name = step.background ? "[" + step.name + "]" : step.name;
      if (!step_ms.contains(name)) step_order.push_back(name);
      step_ms[name].push_back(step.end_ms >= 0 ? step.end_ms - step.start_ms : 0.0);
      step_cpu_ms[name].push_back(step.cpu_ms);
    }
  }
  const double launch = median(launches) + median(process_starts);
  const double game_launch = median(game_launches) + median(process_starts);
  // To the window's first frame.
  state.counters["launch_ms"] = launch;
  // To the game's first frame.
  state.counters["game_frame_launch_ms"] = game_launch;
  state.counters["process_start_ms"] = median(process_starts);
  // What the launch to the game's first frame is made of beside the process start: SDL, the
  // window, Vulkan, the renderers' pipelines, the window's first frame, the warm-up and the game's
  // boot; then the game's first frame drawn and presented.
  state.counters["boot_ms"] = median(boots);
  state.counters["first_frame_ms"] = median(first_frames);
  if (const double cube = median(cube_launches); cube > 0) {
    state.counters["vkcube_launch_ms"] = cube;
    state.counters["of_vkcube_launch"] = launch / cube;
    state.counters["game_frame_of_vkcube_launch"] = game_launch / cube;
  }
  state.counters["load1"] = load_average();
  // The steps of the boot and the first frame, each a median of the launches, in their order:
  // wall time, and the CPU time of the thread that ran the step ("cpu"), which load does not
  // stretch. Steps in brackets ran on another thread beside the main thread's.
  for (std::size_t i = 0; i < step_order.size(); ++i) {
    const std::string& name = step_order[i];
    state.counters[fmt::format("{:02d} {}", i, name)] = median(step_ms[name]);
    state.counters[fmt::format("{:02d} {} cpu", i, name)] = median(step_cpu_ms[name]);
  }
  state.SetLabel(std::string(game_id == 1 ? "older" : "newer") + " MSAA " + std::to_string(msaa));
}

// ---- a launch as a new process with cold caches -------------------------------------------------

// The user's folders of a launched program: settings that start the chosen game straight away on
// the generated data, in a window of the rows' size.
struct LaunchHome {
  test::TempDir home{"tvl-bench-launch"};

  explicit LaunchHome(std::int32_t msaa) {
    const std::filesystem::path folder = home / "share" / "Tarnvale";
    std::filesystem::create_directories(folder);
    Config config(folder / "tarnvale.toml", false);
    config.set_asset_folder(game_data());
    config.cgm_setup_complete = 1;
    config.neov_setup_complete = 1;
    config.display.mode = WindowMode::windowed;
    config.display.width = width;
    config.display.height = height;
    config.display.size_set = 1;
    config.display.msaa_samples = msaa;
    config.save();
  }
};

// The environment of a launch: the user's folders in home and the driver's shader cache in a
// folder of its own, empty, so nothing a run before built is found.
std::vector<std::string> launch_environment(const std::filesystem::path& home,
                                            const std::filesystem::path& shader_cache) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("MESA_SHADER_CACHE_DIR=") ||
        entry.starts_with("MESA_SHADER_CACHE_DISABLE=") || entry.starts_with("MESA_DISK_CACHE"))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("XDG_DATA_HOME=" + (home / "share").string());
  env.push_back("MESA_SHADER_CACHE_DIR=" + shader_cache.string());
  return env;
}

struct ColdLaunch {
  // From the spawn to the line the program logs on its game's first frame; 0 if it never came.
  double wall_ms = 0;
  // The program's own figures from its start: its window's first frame and its game's.
  double first_frame_ms = 0;
  double game_frame_ms = 0;
  // The CPU time of all the program's threads (the driver's among them) to its game's first
  // frame, which the machine's load does not stretch.
  double cpu_ms = 0;
};

// A child process whose standard output is read line by line; ended (SIGTERM) and waited for
// when this goes.
class ChildProcess {
public:
  ChildProcess(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv = exec_array(args);
    std::vector<char*> envp = exec_array(env);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    start_ = Clock::now();
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    out_ = pipe_fds[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  Clock::time_point start() const { return start_; }
  // The next whole line the child prints; none once it closed its output or printed nothing for
  // `quiet` (a hang).
  std::optional<std::string> next_line(std::chrono::milliseconds quiet = std::chrono::seconds(120)) {
    for (;;) {
      if (const std::size_t end = text_.find('\n'); end != std::string::npos) {
        std::string line = text_.substr(0, end);
        text_.erase(0, end + 1);
        return line;
      }
      if (out_ < 0) return std::nullopt;
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, int(quiet.count())) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      text_.append(buffer, std::size_t(n));
    }
  }

private:
  pid_t pid_ = 0;
  int out_ = -1;
  Clock::time_point start_;
  std::string text_;
};

// Starts args with env, reads what it prints until a line holds marker (or it ends), then ends it.
// Returns the wall milliseconds to that line and the line; 0 and "" if it never came.
std::pair<double, std::string> spawn_until_line(std::vector<std::string> args, std::vector<std::string> env,
                                                std::string_view marker) {
  ChildProcess child(std::move(args), std::move(env));
  if (!child.started()) return {0.0, ""};
  while (const std::optional<std::string> line = child.next_line())
    if (const std::size_t at = line->find(marker); at != std::string::npos)
      return {seconds_since(child.start()) * 1000.0, line->substr(at)};
  return {0.0, ""};
}

// The program launched: this build's, or the one TVL_BENCH_PROGRAM names (to compare two builds).
std::string launched_program() {
  const char* given = std::getenv("TVL_BENCH_PROGRAM");
  return given != nullptr && *given != '\0' ? given : TVL_PROGRAM_PATH;
}

ColdLaunch cold_launch(const LaunchHome& home, std::uint8_t game_id) {
  test::TempDir shader_cache{"tvl-bench-shader-cache"};
  const auto [ms, line] = spawn_until_line({launched_program(), game_id == 1 ? "--cgm" : "--Neov"},
                                           launch_environment(home.home.path(), shader_cache.path()),
                                           "Launch: first frame after ");
  ColdLaunch launch;
  launch.wall_ms = ms;
  // The program's own account of its launch, step by step.
  if (std::getenv("TVL_BENCH_LAUNCH_STEPS") != nullptr) fmt::print(stderr, "{}\n", line);
  if (ms > 0)
    std::sscanf(line.c_str(),
                "Launch: first frame after %lf ms, the game's or menu's first frame after %lf ms, %lf ms of "
                "the process's CPU",
                &launch.first_frame_ms, &launch.game_frame_ms, &launch.cpu_ms);
  return launch;
}

// vkcube's launch with a cold shader cache of its own, as the program's: its whole run of one frame.
ProcessRun cold_vkcube_launch(const LaunchHome& home) {
  test::TempDir shader_cache{"tvl-bench-shader-cache"};
  return run_process(vkcube_command(1), launch_environment(home.home.path(), shader_cache.path()));
}

// The program started as a player starts it, a new process straight into a game, with the
// driver's shader cache empty (the program keeps no pipeline cache of its own), to the game's
// first frame; paired with vkcube's launch, also cold, just before each. Wall time from the spawn.
void BM_ColdLaunch(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  const auto msaa = std::int32_t(state.range(1));
  const LaunchHome home(msaa);
  std::vector<double> walls, programs, windows, cpus, cubes, cube_cpus;
  for (auto _ : state) {
    const ProcessRun cube = cold_vkcube_launch(home);
    cubes.push_back(cube.ok ? cube.wall_s * 1000.0 : 0.0);
    cube_cpus.push_back(cube.ok ? cube.cpu_s * 1000.0 : 0.0);
    const ColdLaunch launch = cold_launch(home, game_id);
    if (launch.wall_ms <= 0) {
      state.SkipWithError("the program never drew its game's first frame");
      return;
    }
    walls.push_back(launch.wall_ms);
    programs.push_back(launch.game_frame_ms);
    windows.push_back(launch.first_frame_ms);
    cpus.push_back(launch.cpu_ms);
    state.SetIterationTime(launch.wall_ms / 1000.0);
  }
  const double wall = median(walls);
  state.counters["game_frame_ms"] = wall;
  state.counters["window_frame_ms"] = median(windows);
  state.counters["program_game_frame_ms"] = median(programs);
  if (const double cube = median(cubes); cube > 0) {
    state.counters["vkcube_launch_ms"] = cube;
    state.counters["of_vkcube_launch"] = wall / cube;
  }
  // CPU time to the first frame, the program's against vkcube's whole run: what each launch costs
  // on a machine others load.
  const double cpu = median(cpus);
  state.counters["program_cpu_ms"] = cpu;
  if (const double cube_cpu = median(cube_cpus); cube_cpu > 0) {
    state.counters["vkcube_cpu_ms"] = cube_cpu;
    state.counters["cpu_of_vkcube"] = cpu / cube_cpu;
  }
  state.counters["load1"] = load_average();
  state.SetLabel(std::string(game_id == 1 ? "older" : "newer") + " MSAA " + std::to_string(msaa) +
                 ", new process, cold shader cache");
}

// ---- the program itself beside the runner -------------------------------------------------------

// One second of the program's --frame-log, as it logs it.
struct LoggedSecond {
  int frames = 0;
  double span_s = 0, longest_ms = 0;
  bool demo_race = false;
};

std::optional<LoggedSecond> parse_frame_log(const std::string& line) {
  const std::size_t at = line.find("Frame rate: ");
  if (at == std::string::npos) return std::nullopt;
  LoggedSecond s;
  double fps = 0;
  int game = 0, mode = 0, demo = 0;
  if (std::sscanf(
          line.c_str() + at,
          "Frame rate: %lf frames a second, %d in %lf s, longest %lf ms; game %d mode %d demo race %d", &fps,
          &s.frames, &s.span_s, &s.longest_ms, &game, &mode, &demo) != 7)
    return std::nullopt;
  s.demo_race = demo != 0;
  return s;
}

// The program started as a player starts it, straight into the game in a window of the rows'
// size, left to run into its attract's demo race: its own count of frames (--frame-log) over
// the demo race's seconds after the first, and the CPU of its threads over the same seconds.
FrameFigures measure_program_demo_race(std::uint8_t game_id, std::int32_t msaa) {
  FrameFigures figures;
  const LaunchHome home(msaa);
  // The driver's shader cache of the benchmark's own runs, as a player's is warm after the first.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) env.emplace_back(*e);
  env.push_back("XDG_DATA_HOME=" + (home.home / "share").string());
  ChildProcess program({launched_program(), game_id == 1 ? "--cgm" : "--Neov", "--frame-log"}, env);
  if (!program.started()) {
    figures.error = "the program did not start";
    return figures;
  }
  int demo_seconds = 0;
  ThreadTimes before;
  double wall = 0, longest = 0;
  while (wall < measure_s) {
    const std::optional<std::string> line = program.next_line();
    if (!line) {
      figures.error = "the program ended or went quiet before its demo race was measured";
      return figures;
    }
    const std::optional<LoggedSecond> second = parse_frame_log(*line);
    if (!second) continue;
    if (!second->demo_race) {
      if (demo_seconds > 0) {
        figures.error = "the demo race ended while measured";
        return figures;
      }
      continue;
    }
    // The demo race's first second holds its start; the runner's row is measured after it too.
    if (++demo_seconds == 1) {
      before = sample_threads(program.pid());
      figures.load = load_average();
      continue;
    }
    figures.frames += second->frames;
    wall += second->span_s;
    longest = std::max(longest, second->longest_ms);
  }
  figures.cpu = cpu_per_frame(before, sample_threads(program.pid()), figures.frames);
  figures.wall_s = wall;
  figures.longest_ms = longest;
  figures.fps = figures.frames / wall;
  return figures;
}

// The attract's demo race in the program itself and in the runner, one after the other: the
// program's frame rate by its own log, the runner's as BM_GameFrame measures it, and the CPU per
// frame of each one's threads, the driver's apart. BM_GameFrame measures what the program does
// where of_program_fps and the driver's CPU agree.
void BM_ProgramFrame(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  const auto msaa = std::int32_t(state.range(1));
  game_data();
  const FrameFigures program = measure_program_demo_race(game_id, msaa);
  if (!program.error.empty()) {
    state.SkipWithError(("The program: " + program.error).c_str());
    return;
  }
  const FrameFigures runner = measure_runner_frames(game_id, demo, msaa);
  if (!runner.error.empty()) {
    state.SkipWithError(("The runner: " + runner.error).c_str());
    return;
  }
  report_frames(state, runner.frames, runner.wall_s);
  state.counters["fps"] = runner.fps;
  state.counters["program_fps"] = program.fps;
  state.counters["of_program_fps"] = runner.fps / program.fps;
  state.counters["longest_frame_ms"] = runner.longest_ms;
  state.counters["program_longest_frame_ms"] = program.longest_ms;
  report_cpu(state, runner);
  state.counters["program_main_cpu_ms"] = program.cpu.main_ms;
  state.counters["program_program_cpu_ms"] = program.cpu.program_ms;
  state.counters["program_driver_cpu_ms"] = program.cpu.driver_ms;
  if (std::getenv("TVL_BENCH_PER_THREAD") != nullptr)
    for (const auto& [name, ms] : program.cpu.ms_per_frame) state.counters["program ms:" + name] = ms;
  state.counters["load1"] = runner.load;
  state.counters["program_load1"] = program.load;
  state.SetLabel(std::string(game_id == 1 ? "older" : "newer") + " demo race, MSAA " + std::to_string(msaa) +
                 ": the runner beside the program");
}

} // namespace
} // namespace game_frame_bench

using namespace game_frame_bench;

BENCHMARK(BM_GameFrame)
    ->ArgsProduct({{1, 2}, {attract, race, demo}, {4, 1}})
    ->ArgNames({"game", "race", "msaa"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_TickCadence)
    ->ArgsProduct({{1, 2}, {4}})
    ->ArgNames({"game", "msaa"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_MainMenu)
    ->Arg(4)
    ->Arg(1)
    ->ArgName("msaa")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ColdLaunch)
    ->ArgsProduct({{1, 2}, {4}})
    ->ArgNames({"game", "msaa"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_LaunchToFirstFrame)
    ->ArgsProduct({{1, 2}, {4, 1}})
    ->ArgNames({"game", "msaa"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ProgramFrame)
    ->ArgsProduct({{1, 2}, {4}})
    ->ArgNames({"game", "msaa"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
