// The resets both games' boots begin with, in the order the boots need them, and the lists of
// the games' own state a boot puts back as a new process has it.
#pragma once

#include <atomic>
#include <concepts>
#include <functional>
#include <type_traits>
#include <vector>

namespace tvl {
class InputManager;
}

namespace tvl::game {

// Main thread, simulation thread stopped: steering model, clocks, frame counter 0.
void reset_boot_clocks();
// Main thread, simulation thread stopped: render state, grey clear colour, the wheel centred where
// it stands with no force, and the input manager attached.
void reset_shared_systems(InputManager& input);

// The resets of a game's state that its boot runs. Each area registers its own beside the
// definitions of its globals (BootValues), so a global added there is put back with its
// neighbours. The areas register while the program starts, in no fixed order: a reset puts back
// only its own area's values and calls nothing that reads another area's.
class BootResetList {
public:
  void add(std::function<void()> reset) { resets_.push_back(std::move(reset)); }
  // Main thread, simulation thread stopped.
  void run() const {
    for (const std::function<void()>& reset : resets_) reset();
  }

private:
  std::vector<std::function<void()>> resets_;
};

// Registers a reset that builds an area's state in place where a copy of its start values would
// not do (a pool threaded through its own records): define it beside the area's globals.
class BootReset {
public:
  BootReset(BootResetList& list, void (*reset)()) { list.add(reset); }
};

// The state both games keep in the shared runtime (race lists, car records, race words): run by
// both games' lists.
BootResetList& shared_boot_resets();
// A game's state as a new process has it: the renderer's fog undone, then the shared list and the
// game's own. Main thread, simulation thread stopped.
void run_boot_resets(const BootResetList& game_list);

namespace detail {

template <class T>
struct BootSnapshot {
  static T take(const T& global) { return global; }
  static void put(T& global, const T& value) { global = value; }
};

// A global that owns what it holds (clips, pools of owned records) cannot be copied: it is put
// back as a default-built one, which is how such globals start.
template <class T>
requires(!std::copy_constructible<T> && std::default_initializable<T> &&
         std::is_move_assignable_v<T>) struct BootSnapshot<T> {
  struct Empty {};
  static Empty take(const T&) { return {}; }
  static void put(T& global, Empty) { global = T{}; }
};

template <class T>
struct BootSnapshot<std::atomic<T>> {
  static T take(const std::atomic<T>& global) { return global.load(); }
  static void put(std::atomic<T>& global, const T& value) { global.store(value); }
};

} // namespace detail

// Registers the globals it is given with a boot reset list and puts back, at every boot, the
// values they hold when it is built: define it after the globals in their source file, so those
// are their values at program start. Globals that cannot be copied must start default-built.
class BootValues {
public:
  template <class... T>
  explicit BootValues(BootResetList& list, T&... globals) {
    list.add([&globals..., ... initial = detail::BootSnapshot<T>::take(globals)] {
      (detail::BootSnapshot<T>::put(globals, initial), ...);
    });
  }
};

} // namespace tvl::game
