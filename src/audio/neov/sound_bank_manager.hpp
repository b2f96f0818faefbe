// Neovista's sound banks and stream file. The bank loader is not part of the program yet.
#pragma once

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

class SoundBankManager {
public:
  explicit SoundBankManager(AssetStore* assets) : assets_(assets) {}

private:
  [[maybe_unused]] AssetStore* assets_;
};

} // namespace tvl::neov
