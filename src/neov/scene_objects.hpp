// What a newer-game race does to its dynamic objects each frame: the scene events that fall due,
// the progress triggers the leading car passes, the named volumes the player's car enters, stays
// in and leaves, and the animated objects' motion.
#pragma once

#include <cstdint>
#include <mutex>

namespace tvl::neov {

struct DobInstance;
struct SceneTimer;

// What a volume's item waits at least (0.1 s), unless its instance is a coin: a linked cabinet
// hears of the event before it is due.
inline constexpr std::int32_t volume_event_min_delay = 10000;

// Whether the player's car stands in the dob's trigger volume: within its radius and, for a box,
// with a wheel inside the box; a point takes the car's centre. A car that is not solid never is.
bool car_inside_volume(const DobInstance& dob);
// Tells the linked cabinets of a scene event this cabinet started (nothing in a solo race).
void announce_scene_timer(const SceneTimer& event);
// Once per race frame on the main thread: makes the delays of a fresh scene absolute, fires the
// progress triggers the leading car passed and the named volumes' items, runs the events due,
// moves the animated dobs and, under the mutex, places the moving collision dobs.
void update_scene_objects(std::mutex& simulation_mutex);

} // namespace tvl::neov
