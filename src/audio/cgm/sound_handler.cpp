// Handler work accounting and the handler list.
#include "audio/cgm/sound_handler.hpp"

#include "audio/cgm/sound_call_table.hpp"

#include <stdexcept>

namespace tvl::cgm {

// Counts off one unit of a handler's work per complete() call, and gives each turn to the earliest
// added handler with pending work. The compare-exchange loops retry when another thread changes a
// count meanwhile, and an empty pending count is left at zero.
void SoundHandler::complete() {
  int d = deferred.load();
  while (d != 0)
    if (deferred.compare_exchange_weak(d, d - 1)) return;
  int p = pending.load();
  while (p > 0)
    if (pending.compare_exchange_weak(p, p - 1)) return;
}

void HandlerList::add(SoundHandler& handler) {
  handlers_.push_back(&handler);
  if (handler.id == handler_id::output) output_ = &handler;
}

SoundHandler& HandlerList::find(int id) const {
  for (SoundHandler* h : handlers_)
    if (h->id == id) return *h;
  throw std::runtime_error("Invalid audio command handler requested");
}

void HandlerList::attach_all() {
  for (SoundHandler* h : handlers_) h->attach(registry_);
}

void HandlerList::detach_all() {
  for (SoundHandler* h : handlers_) h->detach();
}

bool HandlerList::any_pending() const {
  for (SoundHandler* h : handlers_)
    if (h->pending.load() != 0) return true;
  return false;
}

void HandlerList::run_next() {
  for (SoundHandler* h : handlers_) {
    if (h->pending.load() == 0) continue;
    // Until an output handler has been added, the handler receives itself as the output.
    h->process(output_ ? *output_ : *h);
    return;
  }
}

} // namespace tvl::cgm
