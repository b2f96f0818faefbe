// The application object: owns every long-lived part and runs the frame loop.
#pragma once

#include "game/clock_thread.hpp"
#include "game/simulation_thread.hpp"

#include <cstdint>
#include <mutex>

namespace tvl {

class Application {
public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void start_game_clock();

  // Frames whose large descriptor allocator must still be reset after assets were unloaded.
  int descriptor_reset_frames = 0;
  game::ClockThread clock_thread;
  // Held by the simulation thread for each tick and by frame and menu code touching game state.
  std::mutex simulation_mutex;
  game::SimulationThread simulation_thread;
};

} // namespace tvl
