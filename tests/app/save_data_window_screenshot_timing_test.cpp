// The Save Data window in the running shell under Xvfb, over generated profiles imported from a
// drive's players file; a screenshot of its own X server's screen is kept as an artifact.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "game/game_clock.hpp"
#include "game/record_checksum.hpp"
#include "neov/save_data_store.hpp"
#include "support/eventually.hpp"
#include "support/build_paths.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace tvl {
namespace {

// players.rwm of version 25 holding n generated profiles.
std::vector<std::uint8_t> generated_players_file(int n) {
  static const char* const first[] = {"ANNA", "BRUNO", "CLARA", "DMITRI", "ELENA", "FARID", "GRETA", "HUGO",
                                      "IRIS", "JONAS", "KIRA",  "LEON",   "MAYA",  "NILS",  "OLGA",  "PAVEL"};
  std::vector<std::uint8_t> out(5 + static_cast<std::size_t>(n) * sizeof(neov::PlayerProfile), 0);
  out[0] = 25;
  std::memcpy(out.data() + 1, &n, 4);
  for (int i = 0; i < n; ++i) {
    neov::PlayerProfile p{};
    const std::string name = std::string(first[i % 16]) + (i >= 16 ? std::to_string(i / 16) : "");
    std::strncpy(p.name.data(), name.c_str(), 12);
    const std::string phone = std::to_string(5550100000LL + i * 7919LL);
    std::strncpy(p.phone.data(), phone.c_str(), 10);
    p.last_used = 9000000u + static_cast<std::uint32_t>(i) * 104729u; // 2016 to 2024
    p.mileage = (i * 48271) % 2000000;
    p.races = static_cast<std::uint32_t>((i * 37) % 500);
    p.update_checksum();
    std::memcpy(out.data() + 5 + static_cast<std::size_t>(i) * sizeof p, &p, sizeof p);
  }
  return out;
}

TEST(SaveDataWindowScreenshot, ShowsImportedProfiles) {
  // The whole screen is captured: an X server of its own, where no other test's window shows,
  // of a common window size (the software driver draws every pixel of every frame).
  const test::PrivateDisplay display(1280, 720);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                     SDL_INIT_EVENTS),
            0)
      << SDL_GetError();
  const std::filesystem::path artifacts = TVL_TEST_ARTIFACT_DIR;
  std::filesystem::create_directories(artifacts);
  const std::filesystem::path shot = artifacts / "save_data_window.png";
  std::filesystem::remove(shot);
  {
    test::TempDir dir;
    Application app(std::make_unique<Config>(dir / "tarnvale.toml", true));
    neov::SaveDataStore* store = app.ui->ensure_save_data();
    store->import_from_drive({{"PLAYERS/players.rwm", generated_players_file(40)}});
    ASSERT_EQ(store->players.size(), 40u);
    store->players.set_kept(store->players.records[3].phone, false);
    store->players.set_kept(store->players.records[7].phone, false);
    app.ui->ui_context().actions->push(UiAction::open_window(SaveData));
    // The shot waits for the loop to have drawn and presented the window for some frames (its
    // layout settles over the first ones); a loop that draws no frame in a minute it had to run
    // has hung.
    std::thread shooter([&shot] {
      const std::uint64_t first = game::frame_counter.load();
      const auto frames = [] { return game::frame_counter.load(); };
      if (!test::eventually_while_moving([&] { return frames() >= first + 10; }, frames))
        ADD_FAILURE()
            << "the frame loop drew no frame in a minute it had to run: the window is shot as it is";
      std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str());
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    app.run();
    shooter.join();
    EXPECT_TRUE(app.ui->slot(SaveData).open);
    EXPECT_EQ(store->players.kept_count, 38);
  }
  SDL_Quit();
  EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

} // namespace
} // namespace tvl
