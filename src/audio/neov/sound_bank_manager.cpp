// Loading and numbering Neovista's sound banks; the open music stream.
#include "audio/neov/sound_bank_manager.hpp"

#include "core/asset_store.hpp"
#include "core/settings_codecs.hpp"
#include "audio/neov/sound_globals.hpp"

#include <atomic>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace tvl::neov {

namespace {

// Keeps the loaded banks as a list that is never edited once published. Loaders build a new list,
// number its sounds and swap the pointer under a short lock; readers copy the pointer and work on
// their snapshot without holding the lock. A sound found in a snapshot keeps its bank alive, so
// replacing or clearing banks does not pull samples from under a voice. The music stream is
// separate state, used without a lock by one thread. The pointer here lets code without a manager
// at hand reach the one constructed last.
std::atomic<SoundBankManager*> manager_instance{nullptr};

constexpr std::string_view engine_banks[] = {"engine1", "engine2", "engine3", "engine4",
                                             "engine5", "engine6", "engine7"};
constexpr std::string_view drone_banks[] = {"drone1", "drone2", "drone3"};

// An empty name marks a language without a bank, and it throws before a file name is built from
// it.
std::string_view language_bank_name(std::uint8_t language) {
  const std::string_view name = language_key_name(static_cast<Language>(language));
  if (name.empty()) throw std::runtime_error(fmt::format("Unknown audio language {}", language));
  return name;
}

// Numbers a list of banks from the start: bank 0 starts at sound 1, each next one where the
// previous ends.
void number_banks(std::vector<std::shared_ptr<SoundBank>>& banks) {
  // Sound 0 belongs to no bank. If the first bank has 80 sounds it takes 1 to 80, and the second
  // starts at 81.
  std::uint16_t first = 1;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    banks[i]->set_numbering(std::int16_t(i), first);
    first = banks[i]->end_sound;
  }
}

} // namespace

SoundBankManager::SoundBankManager(AssetStore* assets)
    : assets_(assets), banks_(std::make_shared<const BankList>()) {
  manager_instance.store(this);
}

SoundBankManager::~SoundBankManager() {
  SoundBankManager* self = this;
  // Clears the pointer only if it still names this manager, so destroying an older one does not
  // unregister a newer one.
  manager_instance.compare_exchange_strong(self, nullptr);
}

SoundBankManager* SoundBankManager::instance() { return manager_instance.load(); }

std::shared_ptr<SoundBank> SoundBankManager::load_bank(std::string_view name, SoundBankKind kind,
                                                       EngineDescriptor* engine,
                                                       DroneDescriptor* drone) const {
  const std::string file_name = fmt::format("AUDIO/{}.bnk", name);
  std::ifstream in;
  if (assets_) assets_->open_asset(in, file_name, std::ios::binary | std::ios::ate, 2);
  // Also reached when there is no asset store, as the stream was then never opened.
  if (!in.is_open()) throw unreadable_asset_error(file_name);
  return naming_file(file_name, [&] {
    // The file was opened positioned at its end, so the position is its size.
    const auto file_size = std::uint64_t(in.tellg());
    auto bank = std::make_shared<SoundBank>();
    // Kind and name are set before parsing, which checks the magic against the one and quotes the
    // other in its errors. The name is only a view, so its characters must outlive the bank.
    bank->kind = kind;
    bank->name = name;
    bank->parse(in, file_size);
    if (engine) engine->read(in, file_size, file_name);
    if (drone) drone->read(in, file_size, file_name);
    return bank;
  });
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
  // The slots follow the loading order: common 0, language 1, engines 2 to 8, drones 9 to 11. The
  // descriptors copy first_sound, so this has to come after number_banks. A bank added or moved
  // above must be matched here.
  const std::size_t first_engine = 2, first_drone = first_engine + std::size(engine_banks);
  for (std::size_t i = 0; i < engines.size(); ++i)
    engines[i].first_sound = std::int16_t(banks[first_engine + i]->first_sound);
  for (std::size_t i = 0; i < drones.size(); ++i)
    drones[i].first_sound = std::int16_t(banks[first_drone + i]->first_sound);
  publish(std::make_shared<const BankList>(banks.begin(), banks.end()));
  engines_ = std::move(engines);
  drones_ = std::move(drones);
  language_ = language;
  select_language_attributes(language);
}

void SoundBankManager::set_language(std::uint8_t language) {
  if (language == language_) return;
  const std::shared_ptr<const BankList> current = snapshot();
  // With no banks loaded, only the language and its attribute rows change.
  if (current->size() > language_bank_slot) {
    std::shared_ptr<SoundBank> replacement = load_bank(language_bank_name(language), SoundBankKind::sound);
    replacement->set_numbering(std::int16_t((*current)[0]->number + 1), (*current)[0]->end_sound);
    // Readers may hold the published list, so a copy is changed instead. The copy shares the other
    // banks and duplicates no samples.
    auto banks = std::make_shared<BankList>(*current);
    // Voices that play the old bank's sounds hold their own reference to it.
    (*banks)[language_bank_slot] = std::move(replacement);
    publish(std::move(banks));
  }
  language_ = language;
  select_language_attributes(language);
}

// The language and the music stream are left as they are.
void SoundBankManager::clear() {
  engines_.clear();
  drones_.clear();
  publish(std::make_shared<const BankList>());
}

void SoundBankManager::publish(std::shared_ptr<const BankList> banks) {
  {
    std::unique_lock lock(lock_);
    // The swap leaves the old list in the parameter, which outlives the lock, so freeing a whole
    // set of banks does not hold up readers.
    banks_.swap(banks);
  }
  // Bumped after the swap, so a reader that sees the new version also gets the new list. The other
  // way round, it could store the old list under the new version and not look again.
  version_.fetch_add(1);
  // The old list goes here, on the loading thread, unless a reader still holds it.
}

std::shared_ptr<const SoundBankManager::BankList> SoundBankManager::snapshot() const {
  std::shared_lock lock(lock_);
  return banks_;
}

std::size_t SoundBankManager::bank_count() const { return snapshot()->size(); }

std::shared_ptr<const SoundBank> SoundBankManager::bank(std::size_t n) const {
  // One snapshot serves both the size check and the access; two could differ if a loader published
  // in between.
  const std::shared_ptr<const BankList> banks = snapshot();
  return n < banks->size() ? (*banks)[n] : nullptr;
}

// Takes the first bank whose half-open range holds the number: in a bank running from 81 to 116,
// number 90 is entry 9. The result points at the record but shares ownership of the bank.
std::shared_ptr<const SoundRecord> SoundBankManager::find_in(const std::shared_ptr<const BankList>& banks,
                                                             std::uint32_t number) {
  if (!banks) return nullptr;
  for (const auto& bank : *banks)
    if (bank->first_sound <= number && number < bank->end_sound)
      return std::shared_ptr<const SoundRecord>(bank, &bank->sounds[number - bank->first_sound]);
  return nullptr;
}

std::shared_ptr<const SoundRecord> SoundBankManager::find_sound(std::uint32_t number) const {
  std::shared_ptr<const SoundRecord> record = find_in(snapshot(), number);
  if (!record) throw std::runtime_error("Sound bank not found for sound call");
  return record;
}

void SoundBankManager::open_stream(const MusicTrack& row) {
  // The old stream goes first, so if opening the new one throws, no stream is current.
  close_stream();
  if (!assets_) throw std::ios_base::failure("No asset store for music streams");
  stream_ = StreamFile::open(*assets_, row);
}

void SoundBankManager::close_stream() { stream_.reset(); }

std::shared_ptr<StreamFile> SoundBankManager::install_stream(std::shared_ptr<StreamFile> stream) {
  stream_.swap(stream);
  return stream;
}

// Without a stream, finished keeps the caller's value. On the direct path it is asked after the
// read, so it accounts for the block just filled.
std::optional<StreamTake> SoundBankManager::read_stream_block(std::int16_t* out, bool& finished) {
  if (!stream_) return std::nullopt;
  if (stream_->reads_ahead()) return stream_->take_block(out, finished);
  stream_->read_block(out);
  finished = stream_->finished();
  return StreamTake::ready;
}

} // namespace tvl::neov
