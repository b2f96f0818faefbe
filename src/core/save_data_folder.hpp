// The per-user save-data folder beside the configuration file, with one folder per game.
#pragma once

#include <filesystem>
#include <string_view>

namespace tvl {

class Config;

// Moves the older game's best-times file from root into root/"hillrn" (creating that folder).
void migrate_save_data(const std::filesystem::path& root);

class SaveDataFolder {
public:
  explicit SaveDataFolder(const Config& config);

  // root/"hillrn" for game 1, root/"neovis" otherwise; not created here.
  void game_folder(std::filesystem::path& out, int game) const;
  void game_file_path(std::filesystem::path& out, std::string_view file_name, int game) const;

  std::filesystem::path root;
};

// A save file that could not be read as it was written: logged naming the file with its folder,
// and told to the player (see tell_player), whichever thread found it. `what` says what was wrong
// and what the game did about it ("is damaged; ...").
void report_save_file_problem(const std::filesystem::path& file, std::string_view what);

// A save file found damaged, which the game goes on without: its whole content kept once beside it
// (keep_bad_file_copy, under file.bad or a numbered name) before anything writes over it, and told
// to the player naming the file and its copy; `what` says what was wrong and what the game does
// instead. True when its bytes are safe, so the caller writes the repaired content over it now.
// False when no copy could be kept: the player is told that the file is left as it is and
// `unsaved` ("no best time is saved in this run"), and no save writes over it until a later call
// keeps it.
bool set_aside_damaged_save_file(const std::filesystem::path& file, std::string_view what,
                                 std::string_view unsaved);

// Whether the file is one that set_aside_damaged_save_file could not keep: every writer of save
// files leaves it as it is. Any thread.
bool save_file_left_alone(const std::filesystem::path& file);
// The file was replaced on purpose (an import committed over it, its .bak copy kept), so its saves
// go on.
void stop_leaving_save_file_alone(const std::filesystem::path& file);

} // namespace tvl
