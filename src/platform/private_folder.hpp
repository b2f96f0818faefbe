// Folders that only their owner may enter, for data such as the players' save files.
#pragma once

#include <filesystem>

namespace tvl::platform {

// Creates the folder and any missing parents, each new one with mode 0700 from the start (where
// the file system keeps modes). Folders that exist are left as they are. Raises
// std::filesystem::filesystem_error ("create_directories") naming the folder that failed.
void create_private_folders(const std::filesystem::path& path);

} // namespace tvl::platform
