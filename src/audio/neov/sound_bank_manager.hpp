// Neovista's sound banks and its one open music stream: loads the banks when the game starts,
// numbers their sounds for the command interpreter and keeps the engine and drone descriptors.
#pragma once

#include "audio/neov/music_track.hpp"
#include "audio/neov/sound_bank.hpp"
#include "audio/neov/stream_file.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

inline constexpr std::uint8_t no_language = 255;
inline constexpr std::size_t language_bank_slot = 1;

class SoundBankManager {
public:
  explicit SoundBankManager(AssetStore* assets);
  ~SoundBankManager();
  SoundBankManager(const SoundBankManager&) = delete;
  SoundBankManager& operator=(const SoundBankManager&) = delete;

  static SoundBankManager* instance();

  // Loads "common", the audio language's bank, "engine1".."engine7" and "drone1".."drone3" in
  // place of whatever was loaded. On an error the banks loaded before stay as they were.
  void load_all();
  // Loads another language's bank into slot 1; banks after it keep their numbers.
  void set_language(std::uint8_t language);
  // Drops every bank and descriptor; voices still playing keep their sounds until they stop.
  void clear();

  using BankList = std::vector<std::shared_ptr<const SoundBank>>;

  std::size_t bank_count() const;
  // Bank n of the list, null past its end.
  std::shared_ptr<const SoundBank> bank(std::size_t n) const;
  // The sound with that global number; shares ownership of its bank, so a replaced bank stays
  // readable while a voice plays it. Raises "Sound bank not found for sound call".
  std::shared_ptr<const SoundRecord> find_sound(std::uint32_t number) const;
  // The bank list as it stands, shared: it stays as it is while its holder reads it, whatever
  // the loaders change meanwhile. version() changes whenever the list does.
  std::shared_ptr<const BankList> snapshot() const;
  std::uint64_t version() const { return version_.load(); }
  // The sound in a snapshot, null when no bank holds it.
  static std::shared_ptr<const SoundRecord> find_in(const std::shared_ptr<const BankList>& banks,
                                                    std::uint32_t number);

  const std::vector<EngineDescriptor>& engines() const { return engines_; }
  const std::vector<DroneDescriptor>& drones() const { return drones_; }
  std::uint8_t language() const { return language_; }

  // The music stream belongs to the audio thread, which selects, reads and closes it; no lock.
  // Closes the current stream, then opens the row's stream file and makes it current.
  void open_stream(const MusicTrack& row);
  void close_stream();
  bool has_stream() const { return stream_ != nullptr; }
  const std::shared_ptr<StreamFile>& current_stream() const { return stream_; }
  // Makes stream current and returns the one it replaces, for the caller to free.
  std::shared_ptr<StreamFile> install_stream(std::shared_ptr<StreamFile> stream);
  // Fills a block from the current stream: from the blocks read ahead when it is read ahead,
  // else from its file. None (and nothing written) without a stream; finished tells whether the
  // stream has ended. A file read here raises its errors.
  std::optional<StreamTake> read_stream_block(std::int16_t* out, bool& finished);
  const AssetStore* assets() const { return assets_; }

  // One bank file of the newer game's "AUDIO" folder, parsed but not numbered yet; engine and
  // drone banks also fill the descriptor given.
  std::shared_ptr<SoundBank> load_bank(std::string_view name, SoundBankKind kind,
                                       EngineDescriptor* engine = nullptr,
                                       DroneDescriptor* drone = nullptr) const;

private:
  // Swaps the bank list in and bumps the version.
  void publish(std::shared_ptr<const BankList> banks);

  AssetStore* assets_;
  // Written on the game or main thread by the loaders; read there.
  std::uint8_t language_ = no_language;
  // Guards banks_: held only to swap or copy the pointer.
  mutable std::shared_mutex lock_;
  std::shared_ptr<const BankList> banks_;
  // Bumped after every change of banks_.
  std::atomic<std::uint64_t> version_{0};
  // Changed by load_all and clear only while the audio thread mixes none of their data.
  std::vector<EngineDescriptor> engines_;
  std::vector<DroneDescriptor> drones_;
  // Audio thread.
  std::shared_ptr<StreamFile> stream_;
};

} // namespace tvl::neov
