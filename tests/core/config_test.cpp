// The configuration file: location, first start, bad files, key survival, safe saving.
#include "core/config.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "core/user_folders.hpp"
#include "core/toml_value.hpp"
#include <cstdlib>
#include "support/log_capture.hpp"
#include "support/bad_copy_names.hpp"
#include "support/temp_dir.hpp"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, so that files can be compared exactly. A file that cannot be opened
// gives an empty string, so a missing file and an empty one look alike here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes on return, so the text is on disk before a Config
// opens it, and binary mode keeps bytes such as 0xff as they are.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Parses the file anew on each call, so the tests see what was saved and not what a Config holds
// in memory. The table is returned by value and outlives the parsed document.
TomlTable read_toml(const fs::path& path) { return parse_toml_file(path.string()).as_table(); }

// Each test gets a fixture, and so a folder, of its own. dir must stay declared before file, whose
// initialiser uses it. Many tests put a Config in an inner block because its destructor saves too:
// the file is in its final state only after the block.
class ConfigTest : public ::testing::Test {
protected:
  test::TempDir dir{"tvl-config"};
  fs::path file = dir / "tarnvale.toml";
};

TEST_F(ConfigTest, FirstStartWritesAFreshFileWithTheVersionTable) {
  {
    Config config(file, false);
    // instance() points to the live Config and must be null again once it is destroyed, as checked
    // after the block.
    EXPECT_EQ(Config::instance(), &config);
    EXPECT_EQ(config.display, DisplaySettings{});
    // The Config is still alive here, so the constructor itself must have written the file. The
    // reads below need it, hence ASSERT.
    ASSERT_TRUE(fs::exists(file));
    TomlTable root = read_toml(file);
    EXPECT_EQ(root.at("version").as_table().at("semantic").as_string().str, "0.7.0");
    EXPECT_EQ(root.at("version").as_table().at("hash").as_string().str, "5c0e7a19");
    EXPECT_TRUE(root.at("input").as_table().at("joysticks").as_table().empty());
    EXPECT_TRUE(root.at("input").as_table().at("gamepads").as_table().empty());
    EXPECT_EQ(root.at("assets").as_table().at("setup_complete").as_table().at("cgm").as_boolean(), false);
    // With no data folder chosen the key is left out, not written as an empty string.
    EXPECT_FALSE(root.at("assets").as_table().contains("path"));
    EXPECT_EQ(root.at("display").as_table().at("mode").as_string().str, "full_screen_borderless");
  }
  EXPECT_EQ(Config::instance(), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. What remains must be read and write for the
  // owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, FileLocation) {
  // The working directory belongs to the whole process, so it is put back at the end; otherwise
  // later tests would run inside this test's folder.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  // Without a local file the per-user folder holds it. Checked in a child process, as the
  // per-user folder is fixed at its first use.
  EXPECT_FALSE(has_local_config());
  const fs::path data_home = dir / "data";
  // The environment change and the per-user folder fixed by it stay in the child. The child
  // reports through its exit code: 0 when the path is the expected one, 3 when not. _Exit ends it
  // at once, without exit handlers or static destructors.
  EXPECT_EXIT(std::_Exit(([&] {
                ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
                return config_file_path() == data_home / "Tarnvale" / "tarnvale.toml";
              }())
                             ? 0
                             : 3),
              ::testing::ExitedWithCode(0), "");
  // A file in the working directory is a local (portable) file.
  write_file(dir / "tarnvale.toml", "");
  EXPECT_TRUE(has_local_config());
  EXPECT_EQ(config_file_path(), dir.path() / "tarnvale.toml");
  // A file beside the executable wins over the working directory's.
  const fs::path beside = executable_folder() / "tarnvale.toml";
  // A settings file that already stands beside the test program is left alone and the check is
  // skipped. One made here is removed again, since it would win over the working directory in
  // later lookups.
  if (!fs::exists(beside)) {
    write_file(beside, "");
    EXPECT_EQ(find_local_config_file(), beside);
    fs::remove(beside);
  }
  fs::current_path(old_cwd);
}

// One unusable settings file; the name only labels a failure in the trace.
struct BadFileCase {
  const char* name;
  std::string text;
};

TEST_F(ConfigTest, BadFilesAreMovedAsideAndReplaced) {
  const BadFileCase cases[] = {
      {"TOML syntax error", "[display\nmode = 'windowed'\n"},
      {"unknown window mode", "[display]\nmode = 'fullscreen'\n"},
      // Nested past what the parser can take without overflowing its stack.
      {"arrays nested thousands deep", "a = " + std::string(5000, '[') + std::string(5000, ']') + "\n"},
      {"inline tables nested thousands deep",
       [] {
         // Opens 5000 tables and closes as many, giving a = { b = { b = 1 } } at great depth. The
         // text is well formed, so only its depth can be the reason for refusing it.
         std::string text = "a = ";
         for (int i = 0; i < 5000; ++i) text += "{ b = ";
         text += "1";
         for (int i = 0; i < 5000; ++i) text += " }";
         return text + "\n";
       }()},
      // Invalid UTF-8 inside a literal string, which the parser itself would read past its buffer on.
      {"invalid UTF-8 in a literal string", "'\xff'"},
      {"overlong UTF-8 in a comment", "# \xc0\xaf\n[display]\n"},
  };
  // Each bad file is kept under a name of its own: a copy kept earlier is never replaced.
  int n = 0;
  // Every round overwrites the fresh file left by the round before, while the copies pile up in
  // the same folder.
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.text);
    // The first copy has no number and later ones count from 1: n = 0 gives tarnvale.bad.toml, n =
    // 1 gives tarnvale.bad.1.toml, and the sixth case ends at tarnvale.bad.5.toml.
    const fs::path copy =
        dir / (n == 0 ? std::string("tarnvale.bad.toml") : "tarnvale.bad." + std::to_string(n) + ".toml");
    ++n;
    std::vector<ConfigNotice> notices;
    {
      Config config(file, false);
      // Taking the notices empties the list, so a second call returns nothing and the player is
      // not told twice.
      notices = config.take_notices();
      EXPECT_TRUE(config.take_notices().empty()) << "told once";
    }
    // Comparing inside EXPECT_TRUE prints only the path on failure, not the thousands of brackets
    // some cases hold.
    EXPECT_TRUE(read_file(copy) == c.text) << copy;
    TomlTable root = read_toml(file);
    // None of the bad texts has a version table, so finding one shows that a fresh file took their
    // place.
    EXPECT_TRUE(root.contains("version"));
    // The player is told which file was set aside, why, and where the copy is.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Settings File Set Aside");
    EXPECT_NE(notices[0].text.find(file.string()), std::string::npos) << notices[0].text;
    EXPECT_NE(notices[0].text.find(copy.string()), std::string::npos) << notices[0].text;
  }
  // Looked at again after all rounds, to show that no later copy was written over the first.
  EXPECT_TRUE(read_file(dir / "tarnvale.bad.toml") == cases[0].text);
}

TEST_F(ConfigTest, ATruncatedLineIsToldWithTheParsersLineAndMessage) {
  write_file(file, "[display]\nmode = 'windowed'\n[audio]\ngame_volume = 0.\n");
  Config config(file, false);
  const std::vector<ConfigNotice> notices = config.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].text.find(" 4 | game_volume = 0."), std::string::npos) << notices[0].text;
  EXPECT_NE(notices[0].text.find("tarnvale.bad.toml"), std::string::npos) << notices[0].text;
  EXPECT_EQ(config.display.mode, WindowMode::full_screen_borderless)
      << "the defaults, as the fresh file holds";
}

// A value of the wrong type costs only its own key. Unlike an unknown window mode, it does not
// make the file bad, so no copy is set aside.
TEST_F(ConfigTest, WronglyTypedValuesKeepTheirDefaultsAndAreLoggedByKey) {
  write_file(file, "[display]\nmsaa_samples = 'four'\nhud_position_bias = true\nscreen_pixel_density = 2\n"
                   "[gameplay]\nmetric = 'yes'\naudio_language = 3\n"
                   "[audio]\ngame_volume = '0.5'\nmatch_attract_to_game_volume = 1\n");
  // The capture has to exist before the Config, which logs these lines while it loads.
  test::LogCapture log;
  Config config(file, false);
  EXPECT_EQ(config.display.msaa_samples, 4);
  EXPECT_EQ(config.general.metric, 0);
  EXPECT_EQ(config.audio.game_volume, 1.0f);
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.toml"));
  // The wording shows how strict each key is: screen_pixel_density wants a float and refuses the
  // integer 2, while hud_position_bias and game_volume ask for a number. Each line must appear
  // exactly once.
  for (const char* line : {"\"msaa_samples\" holds a string where an integer is expected",
                           "\"hud_position_bias\" holds a boolean where a number is expected",
                           "\"screen_pixel_density\" holds an integer where a float is expected",
                           "\"metric\" holds a string where a boolean is expected",
                           "\"audio_language\" holds an integer where a string is expected",
                           "\"game_volume\" holds a string where a number is expected",
                           "\"match_attract_to_game_volume\" holds an integer where a boolean is expected"})
    EXPECT_EQ(log.count(line), 1u) << line;
}

// An unplugged drive or an unmounted share is no fault of the file: two starts in a row without
// the folder keep every setting, set nothing aside, and the games wait for their data.
TEST_F(ConfigTest, ADataFolderThatIsAwayLosesNothingOverTwoStarts) {
  // Neither this folder nor its parent is created until the end of the test, so the path in the
  // file leads nowhere.
  const fs::path away = dir / "drive" / "Tarnvale";
  const std::string text = "[assets]\npath = '" + away.string() +
                           "'\nsetup_complete = { cgm = true, neovis = true }\n"
                           "[display]\nmode = 'windowed'\nscreen_width = 1280\nscreen_height = 1024\n"
                           "[gameplay]\ndefault_name = 'TVL'\n[gameplay.neovis]\nvariant = 'neovisse'\n"
                           "[audio]\ngame_volume = 0.25\n"
                           "[input.joysticks.J]\nname = 'Wheel'\nbuttons = { 3 = 'gear2' }\n";
  write_file(file, text);
  // The second start reads what the first one saved. A setting dropped on the first save would
  // therefore be gone for good, which a single start would not show.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Config config(file, false);
    AssetStore store(&config);
    EXPECT_TRUE(config.asset_folder_missing());
    // The setup flags in the file stay true, but they do not make a game available: without the
    // folder no installed bit is set.
    EXPECT_EQ(store.installed_bits.load(), 0u) << "both games need their data";
    const std::vector<ConfigNotice> notices = config.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Game Data Folder Missing");
    EXPECT_NE(notices[0].text.find(away.string()), std::string::npos) << notices[0].text;
  }
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.toml"));
  // Read after two loads and the saves that go with them, so these values have made the full trip
  // twice.
  const TomlTable root = read_toml(file);
  const TomlTable& assets = root.at("assets").as_table();
  EXPECT_EQ(assets.at("path").as_string().str, away.string());
  EXPECT_TRUE(assets.at("setup_complete").as_table().at("cgm").as_boolean());
  EXPECT_TRUE(assets.at("setup_complete").as_table().at("neovis").as_boolean());
  EXPECT_EQ(root.at("display").as_table().at("screen_width").as_integer(), 1280);
  EXPECT_EQ(root.at("display").as_table().at("mode").as_string().str, "windowed");
  EXPECT_EQ(root.at("gameplay").as_table().at("default_name").as_string().str, "TVL");
  EXPECT_EQ(root.at("gameplay").as_table().at("neovis").as_table().at("variant").as_string().str, "neovisse");
  EXPECT_DOUBLE_EQ(root.at("audio").as_table().at("game_volume").as_floating(), 0.25);
  EXPECT_EQ(
      root.at("input").as_table().at("joysticks").as_table().at("J").as_table().at("name").as_string().str,
      "Wheel");

  // Back again, the games are there as they were, and nothing is told.
  fs::create_directories(away);
  Config config(file, false);
  EXPECT_FALSE(config.asset_folder_missing());
  EXPECT_TRUE(config.take_notices().empty());
  EXPECT_EQ(config.cgm_setup_complete, 1);
  EXPECT_EQ(config.neov_setup_complete, 1);
}

// The depth check must skip brackets that are only text. 200 of them stand in a comment, a literal
// string, a basic string and a multi-line string.
TEST_F(ConfigTest, BracketsInsideStringsAndCommentsAreNotNesting) {
  const std::string brackets(200, '[');
  // The basic string starts with an escaped quote. A scan that took that quote for the end of the
  // string would count the brackets after it as nesting.
  write_file(file, "# " + brackets + "\n[gameplay]\nnote = '" + brackets + "'\nother = \"\\\"" + brackets +
                       "\"\nlong = '''\n" + brackets + "'''\n[display]\nmode = 'windowed' # ü\n");
  { Config config(file, false); }
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.toml"));
  EXPECT_EQ(read_toml(file).at("gameplay").as_table().at("note").as_string().str, brackets);
}

// One mistyped control number loses only its own entry: the device's other bindings and every
// other device stay, and the file is not taken as bad.
TEST_F(ConfigTest, MistypedBindingKeysAreSkippedNotFatal) {
  // Button keys must be numbers, so x cannot be used. It stands before the good entry 3 to show
  // that reading goes on after it.
  write_file(file, "[input.joysticks.J]\nbuttons = { x = 'gear1', 3 = 'gear2' }\n"
                   "[input.joysticks.K]\nbuttons = { 4 = 'gear3' }\n");
  test::LogCapture log;
  {
    Config config(file, false);
    EXPECT_EQ(config.joystick_mappings.at("J").buttons.at(3), GameAction::gear2);
    EXPECT_EQ(config.joystick_mappings.at("K").buttons.at(4), GameAction::gear3);
  }
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.toml"));
  // Counted after the Config has ended, so loading and saving together log the entry once.
  EXPECT_EQ(log.count("Skipping \"x\" under J.buttons"), 1u);
  // The entry the program could not read stays in the file as it was typed.
  EXPECT_EQ(read_toml(file)
                .at("input")
                .as_table()
                .at("joysticks")
                .as_table()
                .at("J")
                .as_table()
                .at("buttons")
                .as_table()
                .at("x")
                .as_string()
                .str,
            "gear1");
}

// This text parses, but 'fullscreen' is no known mode, and reading stops there. Values read
// earlier are kept: the folder, both setup flags and the width of 1024. Later ones fall back to
// their defaults: msaa_samples is 4 and not 16, game_volume 1.0 and not 0.5.
TEST_F(ConfigTest, BadFileKeepsWhatWasReadBeforeTheFault) {
  // The folder must exist, or the Config would report it as missing.
  fs::create_directory(dir / "assets");
  write_file(file, "[assets]\npath = '" + (dir / "assets").string() +
                       "'\nsetup_complete = { cgm = true, neovis = true }\n"
                       "[display]\nscreen_width = 1024\nscreen_height = 768\nmode = 'fullscreen'\n"
                       "msaa_samples = 16\n[audio]\ngame_volume = 0.5\n");
  Config config(file, false);
  EXPECT_EQ(config.asset_folder(), dir / "assets");
  EXPECT_EQ(config.cgm_setup_complete, 1);
  EXPECT_EQ(config.neov_setup_complete, 1);
  EXPECT_EQ(config.display.width, 1024);
  EXPECT_EQ(config.display.msaa_samples, 4);
  EXPECT_EQ(config.audio.game_volume, 1.0f);
  // The Config is still alive, so this is the replacement file written by the constructor, and it
  // already holds the values that were kept.
  TomlTable root = read_toml(file);
  EXPECT_EQ(root.at("display").as_table().at("screen_width").as_integer(), 1024);
  EXPECT_EQ(root.at("assets").as_table().at("path").as_string().str, (dir / "assets").string());
}

// The second constructor argument says whether the file is a local one. Only then is a relative
// data path taken from the file's own folder.
TEST_F(ConfigTest, RelativeAssetFolderBesideALocalFile) {
  fs::create_directory(dir / "Assets");
  const fs::path old_cwd = fs::current_path();
  test::TempDir elsewhere{"tvl-cwd"};
  // The working directory holds no Assets folder, so a match can only come from the folder of the
  // settings file.
  fs::current_path(elsewhere.path());
  write_file(file, "[assets]\npath = 'Assets'\n");
  {
    Config local(file, true);
    EXPECT_EQ(local.asset_folder(), dir / "Assets");
  }
  // Saving a local file writes the resolved, absolute path in place of the relative one.
  EXPECT_EQ(read_toml(file).at("assets").as_table().at("path").as_string().str, (dir / "Assets").string());

  // The same relative path in a per-user file names a folder that is away: the file and its
  // path are kept as they were written.
  write_file(file, "[assets]\npath = 'Assets'\nsetup_complete = { neovis = true }\n");
  {
    Config user(file, false);
    EXPECT_TRUE(user.asset_folder_missing());
    EXPECT_EQ(user.neov_setup_complete, 1);
  }
  // Goes back before elsewhere is destroyed at the end of the test, so the process is not left
  // standing in that folder.
  fs::current_path(old_cwd);
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.toml"));
  TomlTable root = read_toml(file);
  EXPECT_EQ(root.at("assets").as_table().at("path").as_string().str, "Assets");
  EXPECT_TRUE(root.at("assets").as_table().at("setup_complete").as_table().at("neovis").as_boolean());
}

// Saving merges into the file that is there: known keys are updated and unknown ones stay at every
// level. Here that covers a top-level value, a whole plugins table, and single keys inside assets,
// display, gameplay.neovis and version.
TEST_F(ConfigTest, UnknownKeysSurviveAndOldFormsAreReplaced) {
  write_file(file, "# a comment\ntop = 1\n[assets]\nsetup_complete = true\nmine = 'a'\n"
                   "[display]\nmode = 'windowed'\nfuture_option = [1, 2]\n"
                   "[gameplay.neovis]\nnew_thing = { a = 1 }\n"
                   "[audio]\noriginal_reverb = false\n"
                   "[version]\nsemantic = '0.1.0'\nhash = 'old'\nchannel = 'beta'\n"
                   "[plugins.x]\nenabled = true\n");
  {
    Config config(file, false);
    // The old form of setup_complete is a single boolean and counts for cgm alone, so neovis stays
    // 0. The save then writes the table form with both keys.
    EXPECT_EQ(config.cgm_setup_complete, 1);
    EXPECT_EQ(config.neov_setup_complete, 0);
    EXPECT_EQ(config.audio.reverb, 0);
    EXPECT_EQ(config.display.mode, WindowMode::windowed);
  }
  const std::string text = read_file(file);
  // Comments do not survive, because the file is written from parsed values and not edited as
  // text.
  EXPECT_EQ(text.find("a comment"), std::string::npos);
  TomlTable root = read_toml(file);
  EXPECT_EQ(root.at("top").as_integer(), 1);
  EXPECT_EQ(root.at("plugins").as_table().at("x").as_table().at("enabled").as_boolean(), true);
  const TomlTable& assets = root.at("assets").as_table();
  EXPECT_EQ(assets.at("mine").as_string().str, "a");
  EXPECT_EQ(assets.at("setup_complete").as_table().at("cgm").as_boolean(), true);
  EXPECT_EQ(assets.at("setup_complete").as_table().at("neovis").as_boolean(), false);
  EXPECT_EQ(root.at("display").as_table().at("future_option").as_array().size(), 2u);
  EXPECT_TRUE(root.at("gameplay").as_table().at("neovis").as_table().contains("new_thing"));
  const TomlTable& audio = root.at("audio").as_table();
  // The old key is read into reverb and then removed, so the file never holds two answers to one
  // question.
  EXPECT_FALSE(audio.contains("original_reverb"));
  EXPECT_EQ(audio.at("reverb").as_boolean(), false);
  const TomlTable& version = root.at("version").as_table();
  // semantic and hash are overwritten with the running program's values, while the unknown channel
  // beside them is kept.
  EXPECT_EQ(version.at("semantic").as_string().str, "0.7.0");
  EXPECT_EQ(version.at("hash").as_string().str, "5c0e7a19");
  EXPECT_EQ(version.at("channel").as_string().str, "beta");
}

// There is no call to save: the destructor at the end of the block writes everything that back
// then reads.
TEST_F(ConfigTest, SaveAndLoadRoundTrip) {
  {
    Config config(file, false);
    config.display.mode = WindowMode::full_screen;
    config.display.refresh_rate_numerator = 60;
    config.display.refresh_rate_denominator = 1;
    config.general.language = Language::german;
    config.cgm_gameplay.default_name = "TVL";
    config.neov_gameplay.variant = GameVariant::neoviste;
    config.neov_gameplay.unlock_cheat(190485);
    config.audio.background_volume = 0.5f;
    config.neov_setup_complete = 1;
    // The lookup creates the entry, so asking for a mapping is enough to have it saved. Its
    // arguments are id, then name, the reverse of make_default's order below.
    config.joystick_mapping("046D-C24F", "Wheel", InputDeviceType::wheel_and_pedals);
    config.gamepad_mapping("045E-028E", "Pad", InputDeviceType::xbox_360);
  }
  Config back(file, false);
  EXPECT_EQ(back.display.mode, WindowMode::full_screen);
  EXPECT_EQ(back.display.refresh_rate_numerator, 60u);
  EXPECT_EQ(back.general.language, Language::german);
  EXPECT_EQ(back.cgm_gameplay.default_name, "TVL");
  EXPECT_EQ(back.neov_gameplay.variant, GameVariant::neoviste);
  EXPECT_TRUE(back.neov_gameplay.is_cheat_unlocked(190485));
  EXPECT_EQ(back.audio.background_volume, 0.5f);
  EXPECT_EQ(back.neov_setup_complete, 1);
  ASSERT_TRUE(back.joystick_mappings.contains("046D-C24F"));
  // The whole record is compared with freshly made defaults, so a field that is not written or not
  // read back shows up here.
  EXPECT_EQ(back.joystick_mappings.at("046D-C24F"),
            JoystickMapping::make_default("Wheel", "046D-C24F", InputDeviceType::wheel_and_pedals));
  ASSERT_TRUE(back.gamepad_mappings.contains("045E-028E"));
  EXPECT_EQ(back.gamepad_mappings.at("045E-028E"),
            GamepadMapping::make_default("Pad", "045E-028E", InputDeviceType::xbox_360));
}

TEST_F(ConfigTest, ASecondInstanceSavesNothing) {
  { Config config(file, false); }
  const std::string before = read_file(file);
  // A global flag, so it must be cleared again for the other tests, and only after the inner
  // Config is gone: its destructor would otherwise save the change to French.
  save_data_read_only = true;
  {
    Config config(file, false);
    config.general.language = Language::french;
    config.save();
  } // nor at its end
  save_data_read_only = false;
  EXPECT_EQ(read_file(file), before);
}

TEST_F(ConfigTest, FailedWriteKeepsThePreviousFile) {
  Config config(file, false);
  const std::string before = read_file(file);
  config.general.language = Language::french;

  // Limit the size of files this process may write so that the write fails part-way.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends the process. When it is ignored, the write fails with an error
  // instead, and that error's text becomes the end of the message checked below.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, since a process without privileges cannot raise its hard limit
  // again. 16 bytes is far less than the settings need.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // Catching the error here lets the limit and the handler be put back before anything is checked.
  try {
    config.save();
  } catch (const config_error& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Restored after the limit: in the other order, a write past 16 bytes in between could end the
  // process.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, "Could not save the settings to \"" + file.string() + "\": File too large");

  EXPECT_EQ(read_file(file), before);
  // A failed save must also clean up after itself, so the settings file is the only entry in the
  // folder.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "tarnvale.toml") << "left behind: " << entry.path();
  }
  // The same object can save once the limit is lifted. The text differs because the language was
  // changed before the failed try.
  config.save();
  EXPECT_NE(read_file(file), before);
}

// The file is spoilt while a Config is running, so the fault is met by save() and not at start.
// The settings in memory are still good: the foreign text is set aside and they are written in its
// place.
TEST_F(ConfigTest, AFileThatNoLongerParsesIsKeptAsideAndTheSettingsSaved) {
  const std::string garbage = "this is [not toml\n";
  {
    Config config(file, false);
    write_file(file, garbage);
    config.general.language = Language::french;
    EXPECT_NO_THROW(config.save());
  }
  EXPECT_EQ(read_file(dir / "tarnvale.bad.toml"), garbage);
  // This temporary loads the file just saved and, when it ends, saves it once more.
  EXPECT_EQ(Config(file, false).general.language, Language::french);

  // A second one is kept beside the first.
  const std::string other_garbage = "this = [is not either\n";
  {
    Config config(file, false);
    write_file(file, other_garbage);
    EXPECT_NO_THROW(config.save());
    const std::vector<ConfigNotice> notices = config.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].text.find("tarnvale.bad.1.toml"), std::string::npos) << notices[0].text;
  }
  EXPECT_EQ(read_file(dir / "tarnvale.bad.toml"), garbage);
  EXPECT_EQ(read_file(dir / "tarnvale.bad.1.toml"), other_garbage);

  // The same bad file again is not copied again: the copy kept of it is named.
  {
    Config config(file, false);
    // The same bytes as the first copy, so the notice must name tarnvale.bad.toml and no third
    // copy may appear.
    write_file(file, garbage);
    EXPECT_NO_THROW(config.save());
    const std::vector<ConfigNotice> notices = config.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].text.find((dir / "tarnvale.bad.toml").string()), std::string::npos)
        << notices[0].text;
  }
  EXPECT_FALSE(fs::exists(dir / "tarnvale.bad.2.toml"));

  // When it cannot be kept aside (every name for a copy taken), the save fails with the reason and
  // leaves it as it is.
  const std::string third_garbage = "[nor = this\n";
  test::take_every_bad_copy_name(dir / "tarnvale.bad.toml");
  // Made with new so that its destructor runs at a chosen point, before the last look at the file.
  Config* config = new Config(file, false);
  write_file(file, third_garbage);
  try {
    config->save();
    ADD_FAILURE() << "saved";
  } catch (const config_error& e) {
    EXPECT_NE(std::string(e.what()).find("no longer parses"), std::string::npos) << e.what();
  }
  // An exception leaving the destructor would end the program, so the failure must stay inside it.
  delete config; // its destructor's save fails the same way, and is only logged
  EXPECT_EQ(read_file(file), third_garbage);
}

// A PIN typed in clear is accepted on loading, but the save at the end of the block must not write
// it back that way. The second Config then shows that the stored form still matches the same PIN.
TEST_F(ConfigTest, PinNeverReachesTheFileInClear) {
  write_file(file, "[gameplay.neovis]\nlast_player_profile_pin = '5550001111'\n");
  {
    Config config(file, false);
    EXPECT_EQ(config.neov_gameplay.last_pin(), "5550001111");
  }
  EXPECT_EQ(read_file(file).find("5550001111"), std::string::npos);
  Config back(file, false);
  EXPECT_TRUE(back.neov_gameplay.has_last_player_profile_pin());
  EXPECT_TRUE(back.neov_gameplay.match_last_player_profile_pin("5550001111"));
}

TEST_F(ConfigTest, MappingStores) {
  Config config(file, false);
  // A first-seen joystick gets the defaults for its type.
  JoystickMapping& wheel = config.joystick_mapping("046D-C24F", "G29", InputDeviceType::wheel_and_pedals);
  EXPECT_EQ(wheel.name, "G29");
  EXPECT_EQ(wheel.guid, "046D-C24F");
  EXPECT_EQ(wheel.force_feedback.enabled, 1);
  // Two devices with one id share a mapping; a known type is not replaced.
  JoystickMapping& same = config.joystick_mapping("046D-C24F", "Other", InputDeviceType::flight_stick);
  // The same address means that callers get the stored entry itself, so a change made through one
  // reference is seen by both devices.
  EXPECT_EQ(&same, &wheel);
  EXPECT_EQ(same.name, "G29");
  EXPECT_EQ(same.device_type, InputDeviceType::wheel_and_pedals);
  // A stored mapping without a type takes the opened device's.
  config.gamepad_mappings.emplace("PAD", GamepadMapping("Pad", "PAD", InputDeviceType::unknown));
  EXPECT_EQ(config.gamepad_mapping("PAD", "x", InputDeviceType::ps4).device_type, InputDeviceType::ps4);
  // Only an unknown type is filled in. Once it is ps4, opening the device as ps5 does not change
  // it.
  EXPECT_EQ(config.gamepad_mapping("PAD", "x", InputDeviceType::ps5).device_type, InputDeviceType::ps4);
  // Set creates, then replaces everything.
  JoystickMapping edited("Edited", "NEW", InputDeviceType::throttle);
  edited.buttons[3] = GameAction::gear1;
  EXPECT_EQ(config.set_joystick_mapping("NEW", edited), edited);
  edited.name = "Again";
  edited.buttons[3] = GameAction::none;
  EXPECT_EQ(config.set_joystick_mapping("NEW", edited).name, "Again");
  // The stored record is replaced and not merged: a merge that skipped none would have left gear1
  // on button 3.
  EXPECT_EQ(config.joystick_mappings.at("NEW").buttons[3], GameAction::none);
  GamepadMapping pad = GamepadMapping::make_default("P", "G", InputDeviceType::standard);
  EXPECT_EQ(config.set_gamepad_mapping("G", pad), pad);
  // The keyboard gets its defaults on first use only.
  EXPECT_TRUE(config.keyboard_mouse_record.empty());
  KeyboardMouseMapping& keys = config.keyboard_mouse_mapping();
  EXPECT_EQ(keys.key_action(49), GameAction::keypad_1);
  // The change is made through the reference and must still be there on the next call, which would
  // put keypad_1 back if it applied the defaults again.
  keys.bind_key(49, GameAction::gear1);
  EXPECT_EQ(config.keyboard_mouse_mapping().key_action(49), GameAction::gear1);
}

TEST_F(ConfigTest, SaveTakesTheConfigurationLock) {
  Config config(file, false);
  // Held by this thread while another one saves, so save() has to wait inside the call.
  std::unique_lock lock(config.mutex());
  std::atomic<bool> saved{false};
  std::thread saver([&] {
    config.save();
    saved = true;
  });
  // Gives the other thread time to reach the lock; a save that did not take it would normally be
  // finished by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(saved.load());
  // Must come before join(), or each thread would wait for the other for ever.
  lock.unlock();
  saver.join();
  EXPECT_TRUE(saved.load());
}

} // namespace
} // namespace tvl
