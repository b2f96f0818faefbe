// Assembles both games' generated data sets from the tracks, models and sounds, writes them as
// the extraction would and packs them into drive images and ROM files.
#include "support/game_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include "core/asset_manifest.hpp"
#include "core/asset_manifest_tables.hpp"
#include "neov/ghost_files.hpp"
#include "neov/score_tables.hpp"
#include "support/afs_image_writer.hpp"
#include "support/build_paths.hpp"
#include "support/game_data/cgm_screens.hpp"
#include "support/game_data/model_data.hpp"
#include "support/game_data/race_objects.hpp"
#include "support/game_data/screen_data.hpp"
#include "support/game_data/sound_data.hpp"
#include "support/game_data/track_data.hpp"
#include "support/process.hpp"
#include "support/road_file_writer.hpp"
#include "support/save_data_writers.hpp"

namespace fs = std::filesystem;

namespace tvl::test {

namespace {

void add_group(GameFiles& files, const std::string& folder, RomGroup group) {
  // The older layout draws an object only within the draw distance of its record, which the newer
  // layout derives from the farthest level when the record has none: each generated object
  // reaches as far as its farthest level.
  if (group.mode == 1)
    for (RomObject& object : group.objects)
      if (object.draw_distance <= 0.0f && !object.parts.empty())
        object.draw_distance = object.parts.back().switch_distance;
  files[folder + "/textures.rom"] = build_textures_rom(group);
  files[folder + "/objects.rom"] = build_objects_rom(group);
}

// Files whose layout no reader of the program describes: present, so the set is complete, and
// marked for what they are.
std::vector<std::uint8_t> placeholder(std::string_view what) {
  const std::string text = fmt::format("TVLGEN {}\n", what);
  return {text.begin(), text.end()};
}

// The paths of a track are the same in all its folders (the older game mirrors them itself).
const std::vector<std::uint8_t>& drone_path_file(int game, int track) {
  static std::map<std::pair<int, int>, std::vector<std::uint8_t>> cache;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& bytes = cache[{game, track}];
  if (bytes.empty()) {
    const auto paths = std::make_unique<game::DronePathTable>(
        game_data::loop_drone_paths(game_data::track_shape(game, track)));
    bytes = drone_path_bytes(*paths);
  }
  return bytes;
}

void add_track(GameFiles& files, const std::string& folder, int game, int track, bool mirrored) {
  const game_data::TrackShape shape = game_data::track_shape(game, track);
  const game_data::TrackWorld world = game_data::loop_world(shape, mirrored, game, track);
  add_group(files, folder, game_data::track_group(shape, mirrored, game, world.model_names));
  files[folder + "/roaddat.rom"] = road_block_bytes(
      game_data::loop_road_block(shape, mirrored, fmt::format("LOOP{:d}", track + 1).c_str()));
  files[folder + "/dpath.rom"] = drone_path_file(game, track);
  files[folder + "/worlds.rom"] = world.worlds_rom;
  if (game == 2) {
    files[folder + "/dobs.rom"] = game_data::loop_dobs_rom(shape, track);
    files[folder + "/vl_zpath.rom"] = placeholder("vl_zpath");
    files[folder + "/vlut.rom"] = placeholder("vlut");
    files[folder + "/progress.rom"] = game_data::loop_progress_rom(shape);
  }
}

// Every track folder of a game and its twin folder (the older game's mirror track, the newer
// game's development track).
GameFiles track_files(int game, int count, std::string_view twin, bool twin_mirrored) {
  GameFiles out;
  for (int track = 0; track < count; ++track) {
    add_track(out, fmt::format("TRACKS/TRACK{:d}", track + 1), game, track, false);
    add_track(out, fmt::format("TRACKS/{}{:d}", twin, track + 1), game, track, twin_mirrored);
  }
  return out;
}

// Every manifest entry the set must hold is there; a missing one is a fault of this generator.
void check_complete(const GameFiles& files, const AssetManifest& manifest) {
  for (const ManifestEntry& entry : manifest)
    if (entry.required != 0 && !files.contains(entry.path))
      throw std::logic_error("generated data set lacks " + entry.path);
}

std::vector<std::uint8_t> empty_ghost_file() {
  neov::GhostRecord ghost;
  std::vector<std::uint8_t> out;
  neov::write_ghost_record(&ghost, out);
  return out;
}

void write_files(const fs::path& folder, const GameFiles& files) {
  for (const auto& [path, bytes] : files) write_file(folder / path, bytes);
}

std::vector<std::uint8_t> text_file(std::string_view text) { return {text.begin(), text.end()}; }

// A drive holding the files, with room to spare for the file system's own blocks.
std::vector<std::uint8_t> drive_image(const GameFiles& files) {
  std::uint64_t blocks = 4096, largest = 0;
  for (const auto& [path, bytes] : files) {
    blocks += 12 + (bytes.size() + 511) / 512;
    largest = std::max<std::uint64_t>(largest, (bytes.size() + 511) / 512);
  }
  // A file whose extent would cover one of the two home-block backups starts after it.
  blocks += 2 * largest;
  AfsImageWriter writer(static_cast<std::uint32_t>(blocks));
  for (const auto& [path, bytes] : files) writer.add_file(path, bytes);
  return writer.build();
}

fs::path find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  throw std::runtime_error(fmt::format("{} is not installed", name));
}

void run_tool(std::string_view name, const std::vector<std::string>& args, const fs::path& folder = {}) {
  const ProcessResult result = run_process(find_program(name).string(), args, {}, folder.string());
  if (result.exit_code != 0)
    throw std::runtime_error(
        fmt::format("{} failed ({}): {}{}", name, result.exit_code, result.out, result.err));
}

// The raw image and a CHD made from it by chdman.
void write_drive(const GameFiles& files, const fs::path& raw, const fs::path& chd) {
  write_file(raw, drive_image(files));
  fs::remove(chd);
  // zlib alone: a real compressed CHD, made far quicker than with chdman's slower codecs.
  run_tool("chdman", {"createhd", "-c", "zlib", "-i", raw.string(), "-o", chd.string()});
}

} // namespace

GameFiles cgm_drive_files() {
  using namespace manifest_tables;
  // The tracks are made beside the rest.
  auto tracks = std::async(std::launch::async, track_files, 1, 7, "MIRROR", true);
  GameFiles files;
  for (std::string_view folder : cgm_screen_folders)
    add_group(files, std::string(folder), game_data::cgm_screen_group(folder));
  // Half the cars beside the rest too.
  auto cars = std::async(std::launch::async, [] {
    GameFiles out;
    for (int car = 6; car < 12; ++car)
      for (int colour = 0; colour < 8; ++colour)
        add_group(out, car_color_folder(car, colour), game_data::car_group(1, car, colour));
    return out;
  });
  for (int car = 0; car < 6; ++car)
    for (int colour = 0; colour < 8; ++colour)
      add_group(files, car_color_folder(car, colour), game_data::car_group(1, car, colour));
  files.merge(cars.get());
  files["DRONETEST/temp0.rom"] = placeholder("temp0");
  files.merge(tracks.get());
  check_complete(files, build_cgm_manifest());
  return files;
}

GameFiles cgm_audio_rom_files() {
  GameFiles files;
  std::vector<std::vector<std::uint8_t>> roms = game_data::cgm_audio_roms();
  const AssetManifest names = audio_rom_manifest();
  for (std::size_t k = 0; k < names.size(); ++k) files[names[k].path] = std::move(roms[k]);
  return files;
}

GameFiles neov_drive_files() {
  using namespace manifest_tables;
  // The tracks and the sounds are made beside the rest.
  auto tracks = std::async(std::launch::async, track_files, 2, 8, "DEV/TRACK", false);
  auto sounds = std::async(std::launch::async, [] {
    GameFiles out;
    for (std::string_view name : neov_stream_names)
      out[fmt::format("AUDIO/{}.str", name)] = game_data::neov_stream(name);
    for (std::string_view name : neov_bank_names)
      out[fmt::format("AUDIO/{}.bnk", name)] = game_data::neov_bank(name);
    for (std::string_view name : neov_language_bank_names)
      out[fmt::format("AUDIO/{}.bnk", name)] = game_data::neov_bank(name);
    return out;
  });
  GameFiles files;
  for (std::string_view folder : neov_screen_folders)
    add_group(files, std::string(folder), game_data::screen_group(2, folder));
  for (std::string_view folder : neov_language_folders)
    for (int language = 0; language < 6; ++language) {
      const std::string name = fmt::format("{}/LANG{:d}", folder, language + 1);
      add_group(files, name, game_data::screen_group(2, name));
    }
  for (const manifest_tables::MovieClip& clip : neov_movie_clips) {
    if (clip.arenaline_only) continue;
    const std::string name = fmt::format("MOVIES/MOVIE{:d}", clip.number);
    add_group(files, name, game_data::movie_group(2, clip.number));
  }
  for (int n = 1; n <= 8; ++n)
    add_group(files, fmt::format("REFLECT{:d}", n), game_data::screen_group(2, "REFLECT"));
  for (std::size_t car = 0; car < neov_car_color_counts.size(); ++car)
    for (int colour = 0; colour < neov_car_color_counts[car]; ++colour) {
      const std::string folder = car_color_folder(static_cast<int>(car), colour);
      add_group(files, folder, game_data::car_group(2, static_cast<int>(car), colour));
      files[folder + "/dobs.rom"] = game_data::car_dobs_rom();
    }
  for (int n = 1; n <= 7; ++n) files[fmt::format("PHAN/clamp{:d}.rom", n)] = empty_ghost_file();
  for (int n = 1; n <= 8; ++n) {
    const std::vector<std::uint8_t> path =
        game_data::loop_reference_path_file(game_data::track_shape(2, n - 1));
    for (std::string_view prefix : {"", "dev_"})
      files[fmt::format("XPATH/{}xpath{:d}.rwm", prefix, n)] = path;
  }
  files["DRONETEST/temp0.rom"] = placeholder("temp0");
  files.merge(tracks.get());
  files.merge(sounds.get());
  check_complete(files, build_neov_manifest(false));
  return files;
}

GameFiles neov_save_files() {
  GameFiles files;
  const std::vector<neov::PlayerProfile> players = {neov::test::make_profile("TESTER", "5550100000"),
                                                    neov::test::make_profile("DRIVER", "5550100001")};
  files["PLAYERS/players.rwm"] = neov::test::players_file(25, players);
  const auto scores = std::make_unique<neov::ScoreTables>();
  // The second track's solo tables and the mileage table hold a few results of the two players,
  // the latest of them one of the race times.
  const auto descriptor = [](std::uint32_t level, std::uint32_t laps, std::uint32_t kind, bool mirror) {
    return level | (1u << 4) | (mirror ? 0x100u : 0u) | laps << 16 | kind << 30;
  };
  neov::ScoreColumnTables& second = scores->tracks[1][0];
  const std::int32_t race_times[] = {151230, 154870, 158020, 163400, 171990};
  for (std::size_t i = 0; i < 5; ++i) {
    second.race[i] = {descriptor(static_cast<std::uint32_t>(i % 3), i == 3 ? 5 : 3, neov::race_kind, i == 1),
                      race_times[i], static_cast<std::int32_t>(i % 2)};
    second.split[i] = {descriptor(static_cast<std::uint32_t>(i % 3), 3, neov::split_kind, false),
                       race_times[i] / 3 - 900, static_cast<std::int32_t>((i + 1) % 2)};
  }
  second.race[100] = second.race[2];
  second.items[0] = {descriptor(0, 3, neov::items_kind, false), 12, 0};
  second.items[1] = {descriptor(0, 3, neov::items_kind, false), 7, 1};
  scores->mileage[0] = {descriptor(0, 0, neov::mileage_kind, false), 1250, 1};
  scores->mileage[1] = {descriptor(0, 0, neov::mileage_kind, false), 380, 0};
  files["PLAYERS/scores.rwm"] = neov::test::scores_file(*scores);
  const auto teams = std::make_unique<neov::RecentTimesTable>();
  files["PLAYERS/teams.rwm"] = neov::test::teams_file(*teams, 0);
  return files;
}

namespace {

// An exclusive lock on a file, held while it lives.
class FileLock {
public:
  explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("Cannot lock " + path.string());
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_;
};

// Making a set costs seconds of CPU under the sanitizers, and nearly every test that boots a game
// needs one: each build of a test executable makes each set once, below the artifact folder,
// and every later call copies it. The folder is named after the executable and its build, so a
// rebuilt generator makes the set anew; a set is renamed into place only once it is whole.
void write_set(const fs::path& target, const char* set_folder,
               const std::function<void(const fs::path&)>& make) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const auto built = error ? fs::file_time_type{} : fs::last_write_time(exe, error);
  const auto size = error ? 0 : fs::file_size(exe, error);
  if (error) return make(target);
  const std::string name = exe.filename().string();
  const fs::path cache = fs::path(TVL_TEST_ARTIFACT_DIR) / "game-data-cache";
  const fs::path build =
      cache /
      fmt::format("{}-{:x}-{:x}", name, static_cast<std::uint64_t>(built.time_since_epoch().count()), size);
  const fs::path set = build / set_folder;
  fs::create_directories(build);
  {
    const FileLock lock(build / fmt::format("{}.lock", set_folder));
    if (!fs::exists(set)) {
      // Earlier builds' sets of this executable are never read again.
      for (const fs::directory_entry& old : fs::directory_iterator(cache, error))
        if (old.path() != build && old.path().filename().string().starts_with(name + "-"))
          fs::remove_all(old.path(), error);
      const fs::path partial = build / fmt::format("{}.partial", set_folder);
      fs::remove_all(partial);
      make(partial);
      fs::rename(partial, set);
    }
  }
  fs::create_directories(target);
  fs::copy(set, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace

void write_game_data(const fs::path& data_root, GameDataGames games) {
  // The two sets are made side by side.
  auto cgm = std::async(std::launch::async, [&] {
    if (!has_game(games, GameDataGames::cgm)) return;
    write_set(data_root / cgm_set_folder, cgm_set_folder, [](const fs::path& folder) {
      auto roms = std::async(std::launch::async, [&] { write_files(folder, cgm_audio_rom_files()); });
      write_files(folder, cgm_drive_files());
      roms.get();
    });
  });
  if (has_game(games, GameDataGames::neov))
    write_set(data_root / neov_set_folder, neov_set_folder,
              [](const fs::path& folder) { write_files(folder, neov_drive_files()); });
  cgm.get();
}

void write_game_save_data(const fs::path& save_root) { write_files(save_root / "neovis", neov_save_files()); }

PackedGameData pack_game_data(const fs::path& out, GameDataGames games) {
  fs::create_directories(out);
  PackedGameData packed;
  // The newer game's drive is made beside the older game's.
  auto neov = std::async(std::launch::async, [&] {
    if (!has_game(games, GameDataGames::neov)) return;
    GameFiles files = neov_drive_files();
    files.merge(neov_save_files());
    // The version files by which the setup tells the editions apart: a game version that does
    // not start with 0 is the Brightline edition.
    files["upd_vers"] = text_file("1.02\r\n");
    files["game_version"] = text_file("1.10\r\n");
    packed.neov_raw = out / "neovisse.img";
    packed.neov_chd = out / "neovisse.chd";
    write_drive(files, packed.neov_raw, packed.neov_chd);
  });
  if (has_game(games, GameDataGames::cgm)) {
    packed.cgm_raw = out / "cragmoor.img";
    packed.cgm_chd = out / "cragmoor.chd";
    write_drive(cgm_drive_files(), packed.cgm_raw, packed.cgm_chd);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : cgm_audio_rom_files()) {
      write_file(out / name, bytes);
      packed.audio_roms.push_back(out / name);
      names.push_back(name);
    }
    packed.audio_zip = out / "cragmoor_audio.zip";
    fs::remove(packed.audio_zip);
    std::vector<std::string> args = {"-q", "-9", "-X", packed.audio_zip.filename().string()};
    args.insert(args.end(), names.begin(), names.end());
    run_tool("zip", args, out);
  }
  neov.get();
  return packed;
}

void write_game_config(const fs::path& config_folder, const fs::path& data_root) {
  fs::create_directories(config_folder);
  std::ofstream out(config_folder / "tarnvale.toml", std::ios::trunc);
  out << "[assets]\n"
      << "path = \"" << fs::absolute(data_root).generic_string() << "\"\n"
      << "setup_complete = { cgm = true, neovis = true }\n\n"
      << "[gameplay.neovis]\n"
      << "variant = \"neovisse\"\n";
  if (!out) throw std::runtime_error("cannot write " + (config_folder / "tarnvale.toml").string());
}

} // namespace tvl::test
