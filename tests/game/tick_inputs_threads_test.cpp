// The controls on the two threads that share them, as the program runs them: the simulation
// thread latches them every tick under the simulation mutex while the frame merges the devices
// (moving the steering to another wheel), reads the menus' pedals and brake latch, and sets and
// extends the countdown the ticks' link records read. Built under ThreadSanitizer too, which
// reports any of these values one thread writes while the other reads it unguarded.
#include "core/config.hpp"
#include "game/game_clock.hpp"
#include "game/tick_inputs.hpp"
#include "input/input_device.hpp"
#include "input/input_manager.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace tvl::game {
namespace {

class StandInWheel : public InputDevice {
public:
  StandInWheel(Config& config, float value)
      : InputDevice(config, "Stand-in wheel", 1, InputDeviceType::wheel_and_pedals, 0), value_(value) {}
  void open() override {}
  void close(bool) override {}
  void identify() override {}
  void refresh_mapping() override {}
  float read_steering() override { return value_; }

private:
  const float value_;
};

TEST(TickInputsThreads, TheTickLatchesWhileTheFrameMergesReadsAndSetsTheCountdown) {
  ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), 0) << SDL_GetError();
  test::TempDir dir{"tick-input-threads"};
  Config config(dir / "tarnvale.toml", false);
  InputManager manager(config);
  // Two wheels at two places: whichever the merge picks, the tick reads a value one of them gives.
  manager.devices.push_back(std::make_shared<StandInWheel>(config, -0.5f));
  manager.devices.push_back(std::make_shared<StandInWheel>(config, 0.5f));
  game_input = &manager;
  manager.brake = 0.5f;

  std::mutex simulation_mutex;
  std::atomic<bool> stop{false};
  std::atomic<int> odd_steering{0};
  std::atomic<int> ticks{0};
  std::thread tick([&] {
    while (!stop.load()) {
      const std::lock_guard lock(simulation_mutex);
      latch_tick_inputs(manager);
      if (steering_input != -0.5f && steering_input != 0.5f) ++odd_steering;
      // What the link layers' status records read of the countdown.
      static_cast<void>(countdown_duration() + countdown_start_time() + countdown_skipped());
      ++ticks;
    }
  });

  // The frame starts once the first tick has latched the controls.
  while (ticks.load() == 0) std::this_thread::yield();
  std::int32_t brakes_seen = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    manager.devices[static_cast<std::size_t>(frame % 2)]->axes_updated = axis_bit_steering;
    manager.merge_device_states();
    manager.devices[static_cast<std::size_t>(frame % 2)]->axes_updated = 0;
    static_cast<void>(accelerator_pressed());
    brakes_seen += latch_brake_fixed() == 2048 ? 1 : 0;
    set_countdown(30000);
    add_countdown_time(1000);
    increment_countdown_skipped();
  }
  stop.store(true);
  tick.join();
  game_input = nullptr;
  SDL_Quit();

  EXPECT_EQ(odd_steering.load(), 0);
  EXPECT_EQ(brakes_seen, 2000) << "the frame's brake latch reads the tick's brake";
}

} // namespace
} // namespace tvl::game
