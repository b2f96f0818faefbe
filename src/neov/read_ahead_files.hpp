// The data files a race reads as it is set up, read ahead on the upload thread beside its asset
// groups: while the race is set up in the frame they came in, each reader of a track or car file
// takes the bytes read ahead instead of opening the file.
#pragma once

#include <string_view>
#include <vector>

namespace tvl {
struct LoadedAssetFile;
}

namespace tvl::neov {

// Offers the files to the readers for the scope's life (main thread).
class ReadAheadFiles {
public:
  explicit ReadAheadFiles(std::vector<LoadedAssetFile>& files);
  ~ReadAheadFiles();
  ReadAheadFiles(const ReadAheadFiles&) = delete;
  ReadAheadFiles& operator=(const ReadAheadFiles&) = delete;

private:
  std::vector<LoadedAssetFile>* previous_;
};

// The file read ahead under this name; null when none is offered under it, and the reader opens
// the file itself.
LoadedAssetFile* read_ahead_file(std::string_view name);

} // namespace tvl::neov
