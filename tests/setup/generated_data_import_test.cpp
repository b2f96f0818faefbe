// The generated data set packed as the arcade inputs (drive images raw and CHD, audio ROMs loose
// and zipped) and imported through the setup's own validation and extraction gives exactly the
// folders the generator writes directly, and the newer drive's save files for the save data.
#include "setup/asset_extractor.hpp"

#include "setup_task.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/game_data.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using test::errors_of;
using test::run_setup_task;

std::map<std::string, std::vector<std::uint8_t>> file_bytes_below(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> found;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file())
      found[item.path().lexically_relative(folder).generic_string()] = test::read_file(item.path());
  return found;
}

// The paths that differ between two trees: missing on either side or with other bytes.
std::vector<std::string> differences(const fs::path& a, const fs::path& b) {
  const auto left = file_bytes_below(a), right = file_bytes_below(b);
  std::vector<std::string> out;
  for (const auto& [path, bytes] : left) {
    const auto it = right.find(path);
    if (it == right.end())
      out.push_back("only in " + a.filename().string() + ": " + path);
    else if (it->second != bytes)
      out.push_back("differs: " + path);
  }
  for (const auto& [path, bytes] : right)
    if (!left.contains(path)) out.push_back("only in " + b.filename().string() + ": " + path);
  return out;
}

class GeneratedDataImport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>("tvl-import");
    test::write_game_data(dir_->path() / "direct");
    packed_ = test::pack_game_data(dir_->path() / "packed");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void verify(AssetExtractor& extractor, AssetType type, std::vector<fs::path> paths) {
    TaskStatus status;
    ASSERT_TRUE(run_setup_task(status, [&] { return extractor.validate(status, type, paths); }))
        << ::testing::PrintToString(errors_of(status));
    test::drain_messages(extractor);
  }
  void extract(AssetExtractor& extractor, AssetType key, std::uint32_t mask,
               std::initializer_list<AssetType> types) {
    std::uint64_t total = 0;
    for (const AssetType type : types) total += extractor.find_source(type)->size;
    extractor.set_output_folder(key);
    TaskStatus status;
    ASSERT_TRUE(run_setup_task(status, [&] { return extractor.extract(status, mask, total); }))
        << ::testing::PrintToString(errors_of(status));
    test::drain_messages(extractor);
  }

  static inline std::unique_ptr<test::TempDir> dir_;
  static inline test::PackedGameData packed_;
};

// Raw images with loose ROMs, then CHD images with the zipped ROMs: both imports match the
// directly written folders file for file, byte for byte.
TEST_F(GeneratedDataImport, PackedInputsExtractToTheDirectlyWrittenFolders) {
  struct Case {
    const char* name;
    fs::path cgm_drive, neov_drive;
    bool zipped;
  };
  const Case cases[] = {{"raw", packed_.cgm_raw, packed_.neov_raw, false},
                        {"chd", packed_.cgm_chd, packed_.neov_chd, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_->path() / c.name;
    AssetExtractor extractor(root);
    if (c.zipped) {
      verify(extractor, AssetType::AudioRomSet, {packed_.audio_zip});
    } else {
      verify(extractor, AssetType::AudioRomSet, packed_.audio_roms);
    }
    verify(extractor, AssetType::CragmoorDrive, {c.cgm_drive});
    extract(extractor, AssetType::CragmoorDrive, 0x1F,
            {AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53, AssetType::AudioU49,
             AssetType::CragmoorDrive});
    verify(extractor, AssetType::NeovisseDrive, {c.neov_drive});
    extract(extractor, AssetType::NeovisseDrive, asset_type_bit(AssetType::NeovisseDrive),
            {AssetType::NeovisseDrive});

    EXPECT_EQ(differences(root / test::cgm_set_folder, dir_->path() / "direct" / test::cgm_set_folder),
              std::vector<std::string>{});
    EXPECT_EQ(differences(root / test::neov_set_folder, dir_->path() / "direct" / test::neov_set_folder),
              std::vector<std::string>{});
    // The save files the wizard imports are the ones the generator writes as save data.
    const auto source = extractor.find_source(AssetType::NeovisseDrive);
    ASSERT_TRUE(source.has_value());
    for (const auto& [path, bytes] : test::neov_save_files()) {
      ASSERT_TRUE(source->drive_files);
      const auto it = source->drive_files->find(path);
      ASSERT_NE(it, source->drive_files->end()) << path;
      EXPECT_EQ(it->second, bytes) << path;
    }
  }
}

} // namespace
} // namespace tvl
