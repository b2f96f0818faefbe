// The application object: owns every long-lived part and runs the frame loop.
#include "app/application.hpp"

namespace tvl {

Application::Application() : simulation_thread(*this, simulation_mutex) {}

Application::~Application() = default;

void Application::start_game_clock() { clock_thread.start(); }

} // namespace tvl
