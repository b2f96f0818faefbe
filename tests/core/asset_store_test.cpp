// Asset store and save-data folder on temporary trees of empty files.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "core/asset_manifest.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace tvl {
namespace {

// Checks how the store detects data sets below the asset folder, moves an old flat layout, judges
// completeness and builds paths, and how the save-data folder moves the best-times file. Tests lay
// out files first and then construct the store, because its constructor does the detection and
// migration and writes the outcome back into the shared Config. Completeness is different: it
// reads the disk on each call, so files added or removed later count at once. The helper here
// writes a single byte and makes parent folders as needed, since the checks mostly ask whether a
// file exists.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path).put('x');
}

class AssetStoreTest : public ::testing::Test {
protected:
  // Only the path is set; the asset folder itself does not exist yet. Tests that need it create
  // it, and the file-system failure test relies on the name being free for its link.
  void SetUp() override {
    config_ = std::make_unique<Config>(dir_ / "tarnvale.toml", false);
    config_->set_asset_folder(assets());
  }
  // The store is a local of the test body and is gone by now, so the process-wide pointer is
  // cleared to keep it from carrying over into the next test. The store was given a raw pointer to
  // the config, so the config goes last.
  void TearDown() override {
    AssetStore::clear_instance();
    config_.reset();
  }

  fs::path assets() const { return dir_ / "assets"; }

  // Every file of the data set of the type, below its variant folder.
  void install(AssetType type, std::string_view skip = {}) {
    // Optional entries are left out on purpose: a set that then passes as complete shows that they
    // are not needed. The folder comes from the type's set name, so AudioRomSet lands in
    // "cragmoor" beside the files of CragmoorDrive.
    for (const auto& e : build_asset_manifest(type))
      if (e.required == 1 && e.path != skip) touch(assets() / asset_type_set_name(type) / e.path);
  }

  std::size_t count(std::string_view text) const { return log_.count(text); }

  // Declared first and so destroyed last: the folder outlives the log capture and the config that
  // refers to it.
  test::TempDir dir_{"tvl-assets"};
  test::LogCapture log_;
  std::unique_ptr<Config> config_;
};

TEST_F(AssetStoreTest, FreshInstallationClearsSetupFlagsAndCreatesNothing) {
  // A data folder that is there but holds no data set (a folder that is away keeps them).
  fs::create_directories(assets());
  // The flags and the variant start out set, so that the expectations below can tell cleared from
  // untouched.
  config_->cgm_setup_complete = 1;
  config_->neov_setup_complete = 1;
  config_->neov_gameplay.variant = GameVariant::neoviste;
  AssetStore store(config_.get());
  EXPECT_EQ(AssetStore::instance(), &store);
  EXPECT_TRUE(fs::is_empty(assets()));
  EXPECT_EQ(store.cgm_variant, GameVariant::none);
  EXPECT_EQ(store.neov_variant, GameVariant::none);
  EXPECT_EQ(config_->cgm_setup_complete, 0);
  EXPECT_EQ(config_->neov_setup_complete, 0);
  EXPECT_EQ(config_->neov_gameplay.variant, GameVariant::none);
  // Raised because detection replaced the configured neoviste with none; NewerGameVariantChoice
  // shows that it stays 0 when the variant is kept.
  EXPECT_EQ(config_->neov_gameplay.changed, 1);
  EXPECT_EQ(store.installed_bits, 0u);
  EXPECT_EQ(count("Migration"), 0u);
  // The store is still alive on the stack here, so this drops the registered pointer and must not
  // be taken as destroying the object.
  AssetStore::clear_instance();
  EXPECT_EQ(AssetStore::instance(), nullptr);
}

TEST_F(AssetStoreTest, FlatLayoutIsMovedIntoTheOlderGamesFolder) {
  touch(assets() / "TRACKS/TRACK1/roaddat.rom");
  touch(assets() / "STATIC/objects.rom");
  touch(assets() / "audio.u62");
  touch(assets() / "audio.u49");
  touch(assets() / "CARS/CAR1/COL1/objects.rom");
  // Not part of the old layout, so it has to stay at the top level while its neighbours move.
  touch(assets() / "notes.txt");
  config_->cgm_setup_complete = 1;
  AssetStore store(config_.get());

  const fs::path cgm = assets() / "cragmoor";
  for (auto moved : {"TRACKS/TRACK1/roaddat.rom", "STATIC/objects.rom", "audio.u62", "audio.u49",
                     "CARS/CAR1/COL1/objects.rom"}) {
    EXPECT_TRUE(fs::exists(cgm / moved)) << moved;
    EXPECT_FALSE(fs::exists(assets() / moved)) << moved;
  }
  // Names of the old layout that were not on the disk must not be created at the destination.
  EXPECT_FALSE(fs::exists(cgm / "HUD"));
  EXPECT_TRUE(fs::exists(assets() / "notes.txt"));
  EXPECT_EQ(count("Assets: Starting migration..."), 1u);
  EXPECT_EQ(count("Assets: Migration complete!"), 1u);
  // Five entries of the old layout are present at the top level: TRACKS, STATIC, CARS and two
  // ROMs. Absent ones and notes.txt log nothing.
  EXPECT_EQ(count("Assets: Moved "), 5u);
  EXPECT_NE(log_.text().find((assets() / "audio.u62").string() + " to " + (cgm / "audio.u62").string()),
            std::string::npos);
  // The folder exists now, so the older game counts as installed (files are not checked).
  EXPECT_EQ(store.cgm_variant, GameVariant::cragmoor);
  EXPECT_EQ(config_->cgm_setup_complete, 1);
  // Masked, so that only the CragmoorDrive bit is judged here; the drone test below checks the
  // full value.
  EXPECT_EQ(store.installed_bits & 0x1, 0x1u);
}

// The layout is looked at during construction, so each of the two situations gets its own
// short-lived store in a block.
TEST_F(AssetStoreTest, NoMigrationWithoutTheOldLayoutOrWithAVariantFolder) {
  // Entries that merely share a name with the old layout are not the game's data.
  touch(assets() / "CARS/my-car.jpg");
  touch(assets() / "MOVIES/holiday.mp4");
  { AssetStore store(config_.get()); }
  EXPECT_FALSE(fs::exists(assets() / "cragmoor"));
  EXPECT_TRUE(fs::exists(assets() / "CARS/my-car.jpg"));

  // With "cragmoor" present, leftovers at the top level stay where they are.
  touch(assets() / "cragmoor/STATIC/objects.rom");
  touch(assets() / "audio.u62");
  { AssetStore store(config_.get()); }
  EXPECT_TRUE(fs::exists(assets() / "audio.u62"));
  EXPECT_FALSE(fs::exists(assets() / "cragmoor/audio.u62"));
  // The capture spans the whole test, so this covers both constructions.
  EXPECT_EQ(count("Migration"), 0u);
}

TEST_F(AssetStoreTest, CompletenessFollowsTheManifests) {
  fs::create_directories(assets());
  AssetStore store(config_.get());
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::CragmoorDrive));

  install(AssetType::CragmoorDrive);
  // The 291 manifest entries alone are not enough: the set also needs the four ROMs, which come
  // from the separate AudioRomSet list.
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::CragmoorDrive)) << "audio ROMs are part of the set";
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::AudioRomSet));
  install(AssetType::AudioRomSet);
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::CragmoorDrive));
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::AudioRomSet));
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::AudioU53));
  fs::remove(assets() / "cragmoor/audio.u53");
  // Each single ROM type looks at its own file only. Without u53, AudioU53 and the whole set fail
  // while AudioU61 still passes.
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::AudioU53));
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::AudioU61));
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::CragmoorDrive));
  // Puts the ROM back first, so that the missing texture is the sole reason for the next failure.
  touch(assets() / "cragmoor/audio.u53");
  fs::remove(assets() / "cragmoor/CARS/CAR12/COL8/textures.rom");
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::CragmoorDrive));

  // Drones live in the older game's folder; every drone needs both files.
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::Unknown));
  // Placed by hand, because install() goes by the type: AssetType::Unknown has an empty manifest
  // and the set name "unknown", while its files are looked up in "cragmoor".
  for (const auto& e : build_hillrn_drone_manifest()) touch(assets() / "cragmoor" / e.path);
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::Unknown));
  fs::remove(assets() / "cragmoor/CARS/DRONES/DRONE8/textures.rom");
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::Unknown));

  // The base newer-game set has no manifest: its folder is enough.
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::NeovisDrive));
  install(AssetType::NeovisteDrive);
  EXPECT_TRUE(store.is_asset_set_complete(AssetType::NeovisteDrive));
  // The editions have separate folders, so a complete neoviste says nothing about neovisse,
  // although most of their paths are the same.
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::NeovisseDrive));
  // Leaves out one required file of 489, which is enough to make the set incomplete.
  install(AssetType::NeovisseDrive, "XPATH/dev_xpath8.rwm");
  EXPECT_FALSE(store.is_asset_set_complete(AssetType::NeovisseDrive));

  // NeovisteDelta stays incomplete even though the drive set with the identical manifest is fully
  // installed, so delta types are not answered from the drive's folder.
  for (AssetType t : {AssetType::HillrnDrive, AssetType::NeovisDelta, AssetType::NeovisteDelta,
                      AssetType::NeovisseDelta, AssetType::None, static_cast<AssetType>(14)})
    EXPECT_FALSE(store.is_asset_set_complete(t)) << static_cast<int>(t);
}

TEST_F(AssetStoreTest, OlderGameDetectionSetsDroneBit) {
  for (const auto& e : build_hillrn_drone_manifest()) touch(assets() / "cragmoor" / e.path);
  config_->cgm_setup_complete = 1;
  AssetStore store(config_.get());
  EXPECT_EQ(store.cgm_variant, GameVariant::cragmoor);
  // 0x1 stands for CragmoorDrive, set because the folder exists, and 0x20 for the complete drone
  // set: 0x1 | 0x20 = 0x21.
  EXPECT_EQ(store.installed_bits, 0x21u);
}

TEST_F(AssetStoreTest, NewerGameVariantChoice) {
  // One situation before construction and the result expected after it: folders are created empty,
  // while complete ones also get every required file. The changed field tells whether the
  // constructor has to alter the configured variant.
  struct Case {
    const char* what;
    GameVariant configured;
    std::vector<AssetType> folders;
    std::vector<AssetType> complete;
    GameVariant expected;
    bool changed;
  };
  // The rows fix the order of choice. A configured variant is kept if its folder exists, even an
  // empty one. If it is missing, another edition that is present takes its place. With nothing
  // configured and both editions present, the complete one wins, and a base folder alone leaves
  // the choice at none.
  const Case cases[] = {
      {"configured Arenaline, only Brightline present",
       GameVariant::neoviste,
       {AssetType::NeovisseDrive},
       {},
       GameVariant::neovisse,
       true},
      {"nothing configured, only Arenaline complete",
       GameVariant::none,
       {AssetType::NeovisteDrive, AssetType::NeovisseDrive},
       {AssetType::NeovisteDrive},
       GameVariant::neoviste,
       true},
      {"configured base set present",
       GameVariant::neovis,
       {AssetType::NeovisDrive},
       {},
       GameVariant::neovis,
       false},
      {"nothing configured, base set only",
       GameVariant::none,
       {AssetType::NeovisDrive},
       {},
       GameVariant::none,
       false},
      {"configured Brightline present",
       GameVariant::neovisse,
       {AssetType::NeovisseDrive, AssetType::NeovisteDrive},
       {},
       GameVariant::neovisse,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one temporary folder and one config, so the disk and the fields below are
    // reset each time; otherwise a row would inherit the previous result.
    fs::remove_all(assets());
    fs::create_directories(assets());
    for (AssetType t : c.folders) fs::create_directories(assets() / asset_type_set_name(t));
    for (AssetType t : c.complete) install(t);
    config_->neov_setup_complete = 1;
    config_->neov_gameplay.variant = c.configured;
    config_->neov_gameplay.changed = 0;
    AssetStore store(config_.get());
    EXPECT_EQ(store.neov_variant, c.expected);
    EXPECT_EQ(config_->neov_gameplay.variant, c.expected);
    EXPECT_EQ(config_->neov_gameplay.changed, c.changed ? 1 : 0);
    // The flag survives when a variant is found and is cleared when the result is none.
    EXPECT_EQ(config_->neov_setup_complete, c.expected == GameVariant::none ? 0 : 1);
  }
}

TEST_F(AssetStoreTest, PathsStayInsideTheAssetFolder) {
  AssetStore store(config_.get());
  // The first argument is the game number: 1 is the older game, 2 the newer. The call with 3 has
  // to be ignored; otherwise neoviste would add 0x100 to the expected 0x200 | 0x1.
  store.set_installed_variant(2, GameVariant::neovisse);
  store.set_installed_variant(1, GameVariant::cragmoor);
  store.set_installed_variant(3, GameVariant::neoviste);
  EXPECT_EQ(store.installed_bits, 0x201u);
  EXPECT_EQ(store.neov_variant, GameVariant::neovisse);

  fs::path out;
  store.asset_path(out, "TRACKS/TRACK1/worlds.rom", 1);
  EXPECT_EQ(out, assets() / "cragmoor" / "TRACKS/TRACK1/worlds.rom");
  store.asset_path(out, "AUDIO/common.bnk", 2);
  EXPECT_EQ(out, assets() / "neovisse" / "AUDIO/common.bnk");
  // Game 0 does not fail but leads to a folder named "unknown".
  store.asset_path(out, "x.rom", 0);
  EXPECT_EQ(out, assets() / "unknown" / "x.rom");

  touch(assets() / "cragmoor/STATIC/objects.rom");
  EXPECT_TRUE(store.asset_exists("STATIC/objects.rom", 1));
  EXPECT_FALSE(store.asset_exists("STATIC/objects.rom", 2));
  std::ifstream in;
  // Opening at the end makes tellg() report the size, here the one byte from touch, which also
  // shows that the caller's mode is passed on.
  store.open_asset(in, "STATIC/objects.rom", std::ios::binary | std::ios::ate, 1);
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.tellg(), 1);
  std::ifstream missing;
  // A missing file shows in the stream's state; nothing is thrown.
  store.open_asset(missing, "STATIC/textures.rom", std::ios::binary, 1);
  EXPECT_TRUE(missing.fail());

  // A real file two levels above "cragmoor", so "../../secret.txt" would open if it were not
  // refused.
  touch(dir_ / "secret.txt");
  using namespace std::string_view_literals;
  // The sv suffix keeps the text after the embedded zero byte. As a plain C string the last sample
  // would end at "STATIC/objects.rom", which exists. An absolute path is listed because joining it
  // with operator/ discards the folder in front.
  for (std::string_view bad : {"/etc/passwd"sv, "../secret.txt"sv, "../../secret.txt"sv,
                               "STATIC/../../secret.txt"sv, ".."sv, "STATIC/objects.rom\0x"sv}) {
    SCOPED_TRACE(std::string(bad));
    // The same bad path is reported in three ways: asset_path throws, asset_exists answers false,
    // and open_asset leaves a failed stream that was never opened.
    EXPECT_THROW(store.asset_path(out, bad, 1), std::invalid_argument);
    EXPECT_FALSE(store.asset_exists(bad, 1));
    std::ifstream refused;
    store.open_asset(refused, bad, std::ios::binary, 1);
    EXPECT_TRUE(refused.fail());
    EXPECT_FALSE(refused.is_open());
  }
  // Dots inside names are ordinary.
  store.asset_path(out, "a..b/.hidden", 1);
  // Only a whole ".." component is refused, not two dots within a name.
  EXPECT_EQ(out, assets() / "cragmoor" / "a..b/.hidden");
}

TEST_F(AssetStoreTest, FileSystemFailuresOtherThanMissingRaise) {
  // A link to itself cannot be resolved: that is an error, not a missing folder.
  fs::create_symlink(assets(), assets());
  try {
    AssetStore store(config_.get());
    FAIL() << "expected a file-system error";
  } catch (const fs::filesystem_error& e) {
    // The message and path1 show that the existence check on the asset folder raised the error,
    // not some later step.
    EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    EXPECT_EQ(e.path1(), assets());
  }
  // The constructor threw, so no pointer to an unfinished store may stay registered.
  EXPECT_EQ(AssetStore::instance(), nullptr);
}

TEST_F(AssetStoreTest, SaveDataFolderMovesBestTimesOnce) {
  touch(dir_ / "highscores.bin");
  SaveDataFolder saves(*config_);
  // The root is the folder that holds the config file, not the asset folder.
  EXPECT_EQ(saves.root, dir_.path());
  EXPECT_TRUE(fs::exists(dir_ / "hillrn/highscores.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "highscores.bin"));
  // Only the destination of the move is created; the other game's folder is not made in advance.
  EXPECT_FALSE(fs::exists(dir_ / "neovis"));
  EXPECT_EQ(count("Save Data: Starting migration..."), 1u);
  EXPECT_EQ(count("Save Data: Migration complete!"), 1u);

  // Both present: nothing moves.
  touch(dir_ / "highscores.bin");
  SaveDataFolder again(*config_);
  EXPECT_TRUE(fs::exists(dir_ / "highscores.bin"));
  // The destination already holds a file, so it is not overwritten, and the count stays at one
  // from the first construction.
  EXPECT_EQ(count("Save Data: Starting migration..."), 1u);

  fs::path out;
  saves.game_folder(out, 1);
  EXPECT_EQ(out, dir_ / "hillrn");
  // Of the numbers tried, only 1 leads to "hillrn"; both 0 and 2 lead to "neovis".
  saves.game_folder(out, 0);
  EXPECT_EQ(out, dir_ / "neovis");
  saves.game_folder(out, 2);
  EXPECT_EQ(out, dir_ / "neovis");
  saves.game_file_path(out, "players.rwm", 2);
  EXPECT_EQ(out, dir_ / "neovis" / "players.rwm");
}

} // namespace
} // namespace tvl
