// Voice allocation and the changed-voice list.
#include "audio/cgm/voice_bank.hpp"

namespace tvl::cgm {

// Hands out voices by lowest free index and gathers the changed ones for a control step.
// collect_changed() comes first, then the list is read, then clear_changed() empties it.
VoiceBank::VoiceBank() { reset(); }

Voice* VoiceBank::allocate() {
  const int i = find_free();
  if (i < 0) return nullptr;
  Voice& v = voices_[static_cast<std::size_t>(i)];
  v.init();
  v.allocated = 1;
  return &v;
}

int VoiceBank::find_free() const {
  for (int i = 0; i < voice_count; ++i)
    if (voices_[static_cast<std::size_t>(i)].allocated == 0) return i;
  return -1;
}

void VoiceBank::collect_changed() {
  changed_.fill(nullptr);
  std::size_t n = 0;
  for (Voice& v : voices_)
    if (v.change_bits != 0 && v.owner != -1) changed_[n++] = &v;
}

void VoiceBank::clear_changed() {
  for (Voice*& v : changed_) {
    if (v) v->change_bits = 0;
    v = nullptr;
  }
}

void VoiceBank::reset() {
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    // Set before init(), which keeps the index.
    voices_[i].index = static_cast<std::int64_t>(i);
    voices_[i].init();
  }
  changed_.fill(nullptr);
}

} // namespace tvl::cgm
