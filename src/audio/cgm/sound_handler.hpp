// The sound board's handler protocol and the list that picks which handler runs next.
#pragma once

#include <atomic>
#include <vector>

namespace tvl::cgm {

class CommandBufferRegistry;

class SoundHandler {
public:
  explicit SoundHandler(int handler_id) : id(handler_id) {}
  virtual ~SoundHandler() = default;
  SoundHandler(const SoundHandler&) = delete;
  SoundHandler& operator=(const SoundHandler&) = delete;

  virtual void attach(CommandBufferRegistry& registry) = 0;
  // Board thread.
  virtual void process(SoundHandler& output) = 0;
  virtual void detach() {}

  // Consumes one unit of work: a deferred one first, else a pending one.
  void complete();
  // Keeps this pass's pending unit, so the handler runs once more after the output.
  void defer() { deferred.fetch_add(1); }

  const int id;
  // Bumped by senders, the timer and the output thread; consumed by the board thread.
  std::atomic<int> pending{0};
  // Board thread only, atomic because complete() reads it beside pending.
  std::atomic<int> deferred{0};
};

class HandlerList {
public:
  explicit HandlerList(CommandBufferRegistry& registry) : registry_(registry) {}

  void add(SoundHandler& handler);
  // Throws std::runtime_error for an id with no handler.
  SoundHandler& find(int id) const;
  void attach_all();
  void detach_all();
  bool any_pending() const;
  // Processes the first handler, in registration order, that has pending work.
  void run_next();

private:
  CommandBufferRegistry& registry_;
  std::vector<SoundHandler*> handlers_;
  SoundHandler* output_ = nullptr;
};

} // namespace tvl::cgm
