// Loading and numbering Neovista's sound banks; the open music stream.
#include "audio/neov/sound_bank_manager.hpp"

#include "app/asset_store.hpp"
#include "app/settings_codecs.hpp"
#include "audio/neov/sound_globals.hpp"

#include <atomic>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace tvl::neov {

namespace {

std::atomic<SoundBankManager*> manager_instance{nullptr};

constexpr std::string_view engine_banks[] = {"engine1", "engine2", "engine3", "engine4",
                                             "engine5", "engine6", "engine7"};
constexpr std::string_view drone_banks[] = {"drone1", "drone2", "drone3"};

std::string_view language_bank_name(std::uint8_t language) {
  const std::string_view name = language_key_name(static_cast<Language>(language));
  if (name.empty()) throw std::runtime_error(fmt::format("Unknown audio language {}", language));
  return name;
}

// Numbers a list of banks from the start: bank 0 starts at sound 1, each next one where the
// previous ends.
void number_banks(std::vector<std::shared_ptr<SoundBank>>& banks) {
  std::uint16_t first = 1;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    banks[i]->set_numbering(std::int16_t(i), first);
    first = banks[i]->end_sound;
  }
}

} // namespace

SoundBankManager::SoundBankManager(AssetStore* assets) : assets_(assets) { manager_instance.store(this); }

SoundBankManager::~SoundBankManager() {
  SoundBankManager* self = this;
  manager_instance.compare_exchange_strong(self, nullptr);
}

SoundBankManager* SoundBankManager::instance() { return manager_instance.load(); }

std::shared_ptr<SoundBank> SoundBankManager::load_bank(std::string_view name, SoundBankKind kind,
                                                       EngineDescriptor* engine,
                                                       DroneDescriptor* drone) const {
  const std::string file_name = fmt::format("AUDIO/{}.bnk", name);
  std::ifstream in;
  if (assets_) assets_->open_asset(in, file_name, std::ios::binary | std::ios::ate, 2);
  if (!in.is_open()) throw std::ios_base::failure(fmt::format("Cannot open the sound bank {}", file_name));
  const auto file_size = std::uint64_t(in.tellg());
  auto bank = std::make_shared<SoundBank>();
  bank->kind = kind;
  bank->name = name;
  bank->parse(in, file_size);
  if (engine) engine->read(in, file_size, file_name);
  if (drone) drone->read(in, file_size, file_name);
  return bank;
}

void SoundBankManager::load_all() {
  // Built aside and swapped in whole: a repeated start replaces the set instead of appending a
  // second one, and a damaged file leaves the loaded set as it was.
  const std::uint8_t language = audio_language.load();
  std::vector<std::shared_ptr<SoundBank>> banks;
  std::vector<EngineDescriptor> engines;
  std::vector<DroneDescriptor> drones;
  banks.push_back(load_bank("common", SoundBankKind::sound));
  banks.push_back(load_bank(language_bank_name(language), SoundBankKind::sound));
  for (std::string_view name : engine_banks) {
    EngineDescriptor engine;
    banks.push_back(load_bank(name, SoundBankKind::engine, &engine));
    engines.push_back(engine);
  }
  for (std::string_view name : drone_banks) {
    DroneDescriptor drone;
    banks.push_back(load_bank(name, SoundBankKind::drone, nullptr, &drone));
    drones.push_back(drone);
  }
  number_banks(banks);
  const std::size_t first_engine = 2, first_drone = first_engine + std::size(engine_banks);
  for (std::size_t i = 0; i < engines.size(); ++i)
    engines[i].first_sound = std::int16_t(banks[first_engine + i]->first_sound);
  for (std::size_t i = 0; i < drones.size(); ++i)
    drones[i].first_sound = std::int16_t(banks[first_drone + i]->first_sound);
  {
    std::unique_lock lock(lock_);
    banks_.assign(banks.begin(), banks.end());
  }
  engines_ = std::move(engines);
  drones_ = std::move(drones);
  language_ = language;
  select_language_attributes(language);
}

void SoundBankManager::set_language(std::uint8_t language) {
  if (language == language_) return;
  std::shared_ptr<SoundBank> replacement;
  if (bank_count() > language_bank_slot)
    replacement = load_bank(language_bank_name(language), SoundBankKind::sound);
  if (replacement) {
    std::unique_lock lock(lock_);
    if (banks_.size() > language_bank_slot) {
      replacement->set_numbering(std::int16_t(banks_[0]->number + 1), banks_[0]->end_sound);
      // Voices that play the old bank's sounds hold their own reference to it.
      banks_[language_bank_slot] = std::move(replacement);
    }
  }
  language_ = language;
  select_language_attributes(language);
}

void SoundBankManager::clear() {
  engines_.clear();
  drones_.clear();
  std::unique_lock lock(lock_);
  banks_.clear();
}

std::size_t SoundBankManager::bank_count() const {
  std::shared_lock lock(lock_);
  return banks_.size();
}

std::shared_ptr<const SoundBank> SoundBankManager::bank(std::size_t n) const {
  std::shared_lock lock(lock_);
  return n < banks_.size() ? banks_[n] : nullptr;
}

std::shared_ptr<const SoundRecord> SoundBankManager::find_sound(std::uint32_t number) const {
  std::shared_lock lock(lock_);
  for (const auto& bank : banks_)
    if (bank->first_sound <= number && number < bank->end_sound)
      return std::shared_ptr<const SoundRecord>(bank, &bank->sounds[number - bank->first_sound]);
  throw std::runtime_error("Sound bank not found for sound call");
}

void SoundBankManager::open_stream(const MusicTrack& row) {
  std::unique_lock lock(lock_);
  stream_.reset();
  if (!assets_) throw std::ios_base::failure("No asset store for music streams");
  stream_ = StreamFile::open(*assets_, row);
}

void SoundBankManager::close_stream() {
  std::unique_lock lock(lock_);
  stream_.reset();
}

bool SoundBankManager::has_stream() const {
  std::shared_lock lock(lock_);
  return stream_ != nullptr;
}

bool SoundBankManager::read_stream_block(std::int16_t* out, bool& finished) {
  // Exclusive: reading moves the stream's file position.
  std::unique_lock lock(lock_);
  if (!stream_) return false;
  stream_->read_block(out);
  finished = stream_->finished();
  return true;
}

} // namespace tvl::neov
