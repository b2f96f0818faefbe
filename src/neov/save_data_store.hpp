// The newer game's imported save data: players, scores, teams and phantom files.
// Only construction exists so far; the stores come with the game's records.
#pragma once

namespace tvl {
class SaveDataFolder;
}

namespace tvl::neov {

class SaveDataStore {
public:
  explicit SaveDataStore(SaveDataFolder* folder) : folder_(folder) {}
  SaveDataStore(const SaveDataStore&) = delete;
  SaveDataStore& operator=(const SaveDataStore&) = delete;

private:
  SaveDataFolder* folder_;
};

} // namespace tvl::neov
