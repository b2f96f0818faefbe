// AssetLoader: background loading of whole asset groups. The main thread queues requests and
// polls for results; the upload worker reads, converts and uploads them on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_upload_worker.hpp"

namespace tvl {

class GpuImage;
class GpuModel;
class ObjectLoader;
class SamplerCache;
class VulkanContext;

// Bits of a request's flags word.
enum AssetLoadFlags : std::int32_t {
  // Read every texture of each group and upload it as a GpuImage.
  asset_load_textures = 1,
  // Read every model of each group and upload it as a GpuModel.
  asset_load_models = 2,
  // Keep the decoded texels in each group's texture loader after the upload.
  asset_load_keep_texels = 4,
  // Reserve the staging list for the expected count before recording.
  asset_load_reserve_staging = 8,
};

// Command pools and queues by kind: bit 0 graphics; 4 transfer.
inline constexpr int graphics_queue_kind = 1;
inline constexpr int transfer_queue_kind = 4;

// A whole data file read beside a request's groups, so that the frame that takes the result
// parses bytes already in memory.
struct AssetFileRead {
  // Relative to the game's asset folder, such as "TRACKS/TRACK1/roaddat.rom".
  std::string name;
  // What is kept of a longer file: every read from outside bounds what it allocates.
  std::uint64_t max_bytes = 0;
};

struct LoadedAssetFile {
  std::string name;
  // False when the file could not be opened (missing, or a name outside the asset folder).
  bool found = false;
  // The whole file's size, also when only max_bytes of it were kept.
  std::uint64_t size = 0;
  // The first min(size, max_bytes) bytes.
  std::string bytes;
};

class AssetStore;

// The file's bytes as a stream for a reader of streams. A file the upload thread could not open
// reads as a failed stream (noted missing in the store), as one opened here would; a file longer
// than what was kept of it is refused ("\"<name>\" is longer than <n> bytes"). The bytes move
// into the stream.
std::istringstream loaded_file_stream(const AssetStore& store, LoadedAssetFile& file);

struct AssetLoadRequest {
  std::int32_t id = 0;
  std::int32_t flags = 0;
  // Asset-group folders relative to the game's asset folder, such as "SELECT" or "CARS/CAR4/COL7".
  std::vector<std::string> group_names;
  // Read before the groups, in this order.
  std::vector<AssetFileRead> files;
  // The game whose asset folder the groups are read from: the one running when the request was
  // queued, also when another runs by the time the files are opened.
  std::uint8_t game = 0;
};

struct LoadedAssetGroup {
  LoadedAssetGroup();
  LoadedAssetGroup(LoadedAssetGroup&&) noexcept;
  LoadedAssetGroup& operator=(LoadedAssetGroup&&) noexcept;
  // Images, then models, then the loader, each at once: nothing of an uninstalled group was ever
  // used by a frame.
  ~LoadedAssetGroup();

  // Index, textures and models as requested; loader index 0 until registered.
  std::unique_ptr<ObjectLoader> loader;
  // Slot i: model of object i; null where the object has no uploadable model.
  std::vector<std::unique_ptr<GpuModel>> models;
  // Slot i: texture i, ready for sampling.
  std::vector<std::unique_ptr<GpuImage>> images;
};

struct AssetLoadResult {
  std::int32_t id = 0;
  // One per requested group name, in request order; empty when the request failed.
  std::vector<LoadedAssetGroup> groups;
  // One per requested file, in request order; empty when the request failed. A file that could
  // not be opened does not fail the request: its reader decides.
  std::vector<LoadedAssetFile> files;
  // Why the request failed (empty when it succeeded): a failed request still posts a result so
  // that its requester stops polling.
  std::string error;

  bool failed() const { return !error.empty(); }
};

void delete_asset_load_result(std::unique_ptr<AssetLoadResult> result);
void delete_asset_load_request(std::unique_ptr<AssetLoadRequest> request);

// Registers every group's loader, sets its models' loader index and installs its models and images
// into the process-wide managers' banks of that index; returns the new loader indices in group
// order. The result's groups are left empty.
std::vector<int> install_loaded_asset_groups(AssetLoadResult& result);

class AssetLoader {
public:
  // Creates both command pools and starts the upload thread.
  AssetLoader(VulkanContext& context, SamplerCache& samplers);
  // Stops the thread, destroys the pools, the worker, results never taken and queued requests.
  ~AssetLoader();
  AssetLoader(const AssetLoader&) = delete;
  AssetLoader& operator=(const AssetLoader&) = delete;

  // Throws std::invalid_argument "Unexpected value when creating command pool" for kinds 0, 2, 3.
  static vk::CommandPool create_command_pool(VulkanContext& context, int queue_kind);

  // Main thread.
  // Returns the request's id (1, 2, 3, ... for the life of the program); names and files are
  // left empty.
  std::int32_t queue_request(std::vector<std::string>&& names, std::int32_t flags,
                             std::vector<AssetFileRead>&& files = {});
  bool is_request_done(std::int32_t id) const;
  // Null for an id never issued, already taken or not finished.
  std::unique_ptr<AssetLoadResult> take_result(std::int32_t id);
  // Returns once the request in progress, if any, has posted its result; later calls do nothing.
  void stop();
  // One request nobody will take: dropped while queued, its result freed now or when it comes.
  // Its id then reads as never done.
  void abandon_request(std::int32_t id);
  // For a game switch: drops the queued requests, frees the results nobody took, and frees the
  // result of the request in progress when it comes. Their ids then read as never done.
  void abandon_requests();

  // Upload thread.
  bool has_requests() const;
  // Whether a request waits or the upload thread works on one (its result not posted yet).
  bool busy() const { return has_requests() || in_progress_.load() != 0; }
  // How many requests have settled (posted or failed to post) since the loader was made: a
  // waiter can tell a slow load from a stuck one.
  std::uint64_t settled_requests() const { return settled_.load(); }
  std::unique_ptr<AssetLoadRequest> pop_request();
  // A result whose id is already posted is dropped; the first stays.
  void post_result(std::unique_ptr<AssetLoadResult> result);
  // Throws std::invalid_argument "Unexpected value when getting a command pool" for kinds 0, 2, 3.
  vk::CommandPool command_pool(int queue_kind) const;
  vk::CommandBuffer begin_commands(int queue_kind);
  vk::CommandBuffer begin_transfer_commands() { return begin_commands(transfer_queue_kind); }
  vk::CommandBuffer begin_graphics_commands() { return begin_commands(graphics_queue_kind); }
  void submit_transfer(vk::CommandBuffer command_buffer, vk::Fence fence, vk::Semaphore signal);
  void free_commands(vk::CommandBuffer command_buffer, int queue_kind);
  void free_transfer_commands(vk::CommandBuffer command_buffer) {
    free_commands(command_buffer, transfer_queue_kind);
  }
  void free_graphics_commands(vk::CommandBuffer command_buffer) {
    free_commands(command_buffer, graphics_queue_kind);
  }

  VulkanContext& context;

private:
  // Main thread only.
  bool stopped_ = false;
  // Guards requests_: exclusive to push and pop, shared to test emptiness.
  mutable std::shared_mutex request_lock_;
  // Guards results_: exclusive to insert and take, shared to look up.
  mutable std::shared_mutex result_lock_;
  // Used by the upload thread only after construction.
  vk::CommandPool transfer_pool_;
  vk::CommandPool graphics_pool_;
  // Handed out under request_lock_.
  std::atomic<std::int32_t> next_request_id_{1};
  // Results of ids below this are freed when posted. Written under request_lock_.
  std::atomic<std::int32_t> abandoned_below_{1};
  // Guarded by request_lock_.
  std::deque<std::unique_ptr<AssetLoadRequest>> requests_;
  // Requests taken by the upload thread whose results are not posted yet.
  std::atomic<std::int32_t> in_progress_{0};
  std::atomic<std::uint64_t> settled_{0};
  // Guarded by result_lock_.
  std::unordered_map<std::int32_t, std::unique_ptr<AssetLoadResult>> results_;
  // Requests abandoned one by one whose results are not posted yet. Guarded by result_lock_.
  std::unordered_set<std::int32_t> abandoned_ids_;
  // Last: built after everything it reaches, destroyed first.
  AssetUploadWorker worker_;
};

} // namespace tvl
