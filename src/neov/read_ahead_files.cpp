// The files offered to the readers while a race is set up from them.
#include "neov/read_ahead_files.hpp"

#include "assets/asset_loader.hpp"

namespace tvl::neov {

namespace {

// Main thread.
std::vector<LoadedAssetFile>* offered_files = nullptr;

} // namespace

ReadAheadFiles::ReadAheadFiles(std::vector<LoadedAssetFile>& files) : previous_(offered_files) {
  offered_files = &files;
}

ReadAheadFiles::~ReadAheadFiles() { offered_files = previous_; }

LoadedAssetFile* read_ahead_file(std::string_view name) {
  if (offered_files == nullptr) return nullptr;
  for (LoadedAssetFile& file : *offered_files)
    if (file.name == name) return &file;
  return nullptr;
}

} // namespace tvl::neov
