// Folders that only their owner may enter, for data such as the players' save files.
#pragma once

#include <filesystem>

namespace tvl::platform {

// Creates the folder and any missing parents, each new one with mode 0700 from the start (where
// the file system keeps modes). Folders that exist are left as they are. Raises
// std::filesystem::filesystem_error ("create_directories") naming the folder that failed.
void create_private_folders(const std::filesystem::path& path);

// Takes every right of the group and of others away from the folder and everything below it
// that the user owns, as a folder made by an earlier version may have kept them. Links are not
// followed. What cannot be changed is logged and left; a missing folder is nothing to do.
void tighten_private_folder(const std::filesystem::path& path);

} // namespace tvl::platform
