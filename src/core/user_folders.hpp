// The program's well-known folders: the user's home, the per-user application folder with Data
// and Logs below it, the executable's folder, and where the read-me and licence live.
#pragma once

#include <filesystem>

namespace tvl {

// The user's home folder: $HOME, else the account's home from the password database.
// Raises std::runtime_error when neither is known.
const std::filesystem::path& user_profile_folder();

// $XDG_DATA_HOME/Tarnvale (default ~/.local/share/Tarnvale); created on the first call.
const std::filesystem::path& user_app_folder();

// user_app_folder() / "Data"; not created here.
const std::filesystem::path& user_data_folder();

// user_app_folder() / "Logs"; created on the first call.
const std::filesystem::path& user_log_folder();

// The running executable's folder (from /proc/self/exe), else the working directory.
const std::filesystem::path& executable_folder();

// which: 0 README.txt, 1 LICENSE.txt (only bit 0 counts). Looks in the working directory, then
// share/doc below it, then share/doc beside the executable's folder; raises a filesystem error
// "File not found" (ENOENT) when none has it.
std::filesystem::path find_doc_file(std::filesystem::path& out, unsigned which);

// When folder exists: out := folder / name and returns whether that exists; else false and out
// is left as it was.
bool find_file_in_folder(const std::filesystem::path& folder, const std::filesystem::path& name,
                         std::filesystem::path& out);

// Existence test where a missing path is a normal negative answer and any other failure raises
// a filesystem error naming the operation "exists" and the path.
bool path_exists(const std::filesystem::path& path);

} // namespace tvl
