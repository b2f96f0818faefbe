// Reading and decoding one asset group's textures from textures.rom.
#include "assets/texture_loader.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "core/asset_store.hpp"
#include "assets/bounded_read.hpp"

namespace tvl {

// Keeps a descriptor table for one asset group and turns byte ranges of its textures.rom into
// decoded texels on demand. resize has to run before set_texture, because check_index compares
// against the count it stores, and set_mode too, because a descriptor copies mode_ when it is
// filled in. Names resolve through names_ to an index; get_texture and read_all_textures then open
// the file and go through read_texture, which decodes into slots_ and marks loaded_. The public
// decode_texture shares the decoding but writes to the caller's texture and leaves both alone.
TextureLoader::TextureLoader(int index, std::string_view directory, std::uint8_t texture_fixup)
    : index_(index),
      texture_fixup_(texture_fixup),
      directory_(directory),
      path_(std::string(directory) + "/textures.rom") {}

void TextureLoader::resize(int count) {
  if (count < 0)
    throw std::length_error(fmt::format("Negative texture count {:d} of \"{}\"", count, directory_));
  // loaded_ has exactly max_textures bits, so a larger count would admit indices on which its test
  // and set throw std::out_of_range.
  if (count > max_textures)
    throw std::runtime_error(
        fmt::format("Texture count {:d} of \"{}\" is outside 0 to {:d}", count, directory_, max_textures));
  texture_count_ = count;
  descriptors_.resize(std::size_t(count));
  slots_.resize(std::size_t(count));
  names_.reserve(std::size_t(count));
}

// The count starts at 0, so every index is rejected until resize has run.
void TextureLoader::check_index(int index) const {
  if (index < 0 || index >= texture_count_)
    throw std::runtime_error(fmt::format("Texture index {:d} is outside the {:d} textures of \"{}\"", index,
                                         texture_count_, directory_));
}

void TextureLoader::set_texture(int index, const std::string& name, const TextureNameEntry& e,
                                const TextureFileRecord& r) {
  check_index(index);
  TextureDescriptor d;
  d.handle = make_asset_handle(index_, index);
  d.name = name;
  d.width = e.width;
  d.height = e.height;
  d.small_lod = r.small_lod;
  d.large_lod = r.large_lod;
  d.format = r.format;
  d.byte3 = r.byte3;
  d.texel_offset = r.texel_offset;
  d.sampler_flags = r.sampler_flags;
  d.chroma_key = r.chroma_key;
  d.ncc = r.ncc;
  d.mode = mode_;
  const TextureAspectInfo a = texture_aspect(d.width, d.height, mode_);
  d.aspect = a.aspect;
  d.s_scale = a.s_scale;
  d.t_scale = a.t_scale;
  // The newer game's thinnest textures list a last level under one texel wide; it is never read.
  if (mode_ == 2) {
    const int n = d.level_count();
    // Only aspects 0 and 6 pick a side; any other gives 0, which matches none of the sizes below.
    // For example, the seventh level of a 256 by 32 texture would be 4 by one half, so a count of
    // 7 drops the last level while a count of 6 keeps them all.
    const std::uint16_t side = a.aspect == 0 ? d.width : a.aspect == 6 ? d.height : 0;
    if ((side == 256 && n == 7) || (side == 128 && n == 6) || (side == 64 && n == 5))
      d.large_lod = std::uint8_t(d.large_lod - 1);
  }
  // A reversed range would give a negative level count, a longer one overrun the level table.
  if (d.large_lod < d.small_lod || d.level_count() > max_texture_levels)
    throw std::runtime_error(
        fmt::format("Texture \"{}\" of \"{}\" has an invalid level range (small LOD {:d}, large LOD {:d})",
                    name, directory_, d.small_lod, d.large_lod));
  // Stored only after the checks, so a rejected record leaves both the table and the name map as
  // they were.
  descriptors_[std::size_t(index)] = std::move(d);
  // With duplicate names the first index stays mapped; later ones can be reached by index only.
  names_.try_emplace(name, index);
}

int TextureLoader::find_texture_index(std::string_view name) const {
  const auto it = names_.find(std::string(asset_lookup_name(name)));
  return it == names_.end() ? -1 : it->second;
}

bool TextureLoader::has_texture(std::string_view name) const { return find_texture_index(name) >= 0; }

DecodedTexture* TextureLoader::get_texture_by_name(std::string_view name) {
  const int i = find_texture_index(name);
  if (i < 0)
    throw std::runtime_error(
        fmt::format("Unable to find texture \"{}\" in loader \"{}\"", asset_lookup_name(name), directory_));
  return get_texture(i);
}

// The pointer leads into slots_, so a resize that reallocates the vector invalidates it, and
// unloading empties the texels behind it.
DecodedTexture* TextureLoader::get_texture(int index) {
  check_index(index);
  if (loaded_.test(std::size_t(index))) return &slots_[std::size_t(index)];
  return noting_file(AssetStore::instance(), path_, [&] {
    std::ifstream in;
    open_file(in);
    return read_texture(index, in);
  });
}

DecodedTexture* TextureLoader::describe_texture(int index) {
  check_index(index);
  DecodedTexture& slot = slots_[std::size_t(index)];
  // The loaded mark stays clear, so a later get_texture still reads the texels.
  if (!loaded_.test(std::size_t(index))) slot = DecodedTexture(descriptors_[std::size_t(index)], &directory_);
  return &slot;
}

DecodedTexture* TextureLoader::describe_texture_by_name(std::string_view name) {
  const int i = find_texture_index(name);
  if (i < 0)
    throw std::runtime_error(
        fmt::format("Unable to find texture \"{}\" in loader \"{}\"", asset_lookup_name(name), directory_));
  return describe_texture(i);
}

void TextureLoader::open_file(std::ifstream& in) const {
  if (AssetStore* store = AssetStore::instance())
    store->open_required_asset(in, path_, std::ios::binary, mode_);
  else
    in.setstate(std::ios::failbit);
  // Turning exceptions on throws at once if a failure bit is already set, which is how a missing
  // store is reported. From here on a short read throws too.
  in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
}

void TextureLoader::read_all_textures() {
  noting_file(AssetStore::instance(), path_, [&] {
    std::ifstream in;
    open_file(in);
    for (int i = 0; i < texture_count_; ++i) read_texture(i, in);
  });
}

DecodedTexture* TextureLoader::read_texture(int index, std::ifstream& in) {
  check_index(index);
  DecodedTexture& slot = slots_[std::size_t(index)];
  if (loaded_.test(std::size_t(index))) return &slot;
  decode_texture(index, in, slot);
  // Marked only after decoding succeeded: if it throws, the next request tries again instead of
  // returning a half-filled slot.
  loaded_.set(std::size_t(index));
  return &slot;
}

DecodedTexture TextureLoader::decode_texture(int index) const {
  check_index(index);
  return noting_file(AssetStore::instance(), path_, [&] {
    std::ifstream in;
    open_file(in);
    DecodedTexture out;
    decode_texture(index, in, out);
    return out;
  });
}

void TextureLoader::decode_texture(int index, std::ifstream& in, DecodedTexture& slot) const {
  const TextureDescriptor& d = descriptors_[std::size_t(index)];
  slot = DecodedTexture(d, &directory_);

  const std::vector<TextureLevelRun> runs = d.level_runs();
  // Guards the writes to slot.levels below; set_texture checked the range, but
  // texture_descriptor_at lets callers alter a descriptor afterwards.
  if (runs.size() > std::size_t(max_texture_levels))
    throw std::runtime_error(fmt::format("Texture \"{}\" of \"{}\" has more than {:d} levels", d.name,
                                         directory_, max_texture_levels));
  // Converts file byte counts to decoded ones: one byte becomes four for formats below 8,
  // otherwise two. After a first level of 4096 file bytes, the second starts at decoded byte 16384
  // or 8192.
  const unsigned shift = d.format < 8 ? 2 : 1;
  std::uint64_t file_bytes = 0, texels = 0;
  bool contiguous = true;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    const TextureLevelRun& r = runs[j];
    slot.levels[j] = {std::uint32_t(file_bytes << shift), r.lod, std::uint16_t(r.width),
                      std::uint16_t(r.height)};
    file_bytes += r.size;
    texels += std::uint64_t(r.width) * std::uint64_t(r.height);
    // A run at offset 1000 with 4096 bytes must be followed by one at 5096 for a single read to
    // cover both.
    if (j + 1 < runs.size() && r.offset + std::int64_t(r.size) != runs[j + 1].offset) contiguous = false;
  }
  // Level offsets into the decoded texels are 32-bit.
  if ((file_bytes << shift) > UINT32_MAX)
    throw std::runtime_error(
        fmt::format("{}: texture \"{}\" is too large to decode ({} bytes)", path_, d.name, file_bytes));

  const std::uint64_t file_size = stream_size(in);
  // Checked before the buffer grows, so a bad size cannot cause a huge allocation.
  if (file_bytes > file_size)
    throw std::ios_base::failure(fmt::format("{}: texture \"{}\" needs {} bytes, more than the {}-byte file",
                                             path_, d.name, file_bytes, file_size));
  // The file's texels go through one buffer per thread, grown to the largest texture read:
  // a fresh one for each texture would cost its allocation, its clearing and its first touch of
  // every page again.
  thread_local std::vector<std::uint8_t> file_texels;
  if (file_texels.size() < file_bytes) file_texels.resize(file_bytes);
  // The buffer never shrinks, so the span is cut to this texture's bytes and excludes leftovers of
  // a larger one.
  const std::span<const std::uint8_t> buffer(file_texels.data(), file_bytes);
  if (contiguous && !runs.empty()) {
    read_bounded(in, runs[0].offset, file_bytes, file_size, file_texels.data(), "texture texels", path_);
  } else {
    // Shifting byte_offset back gives the level's packed position, so scattered levels end up laid
    // out as one contiguous read would leave them. With no runs the loop does nothing.
    for (std::size_t j = 0; j < runs.size(); ++j)
      read_bounded(in, runs[j].offset, runs[j].size, file_size,
                   file_texels.data() + (slot.levels[j].byte_offset >> shift), "texture level", path_);
  }
  slot.texels = convert_texels(d.format, d.mode, d.ncc, d.chroma_key, buffer, texels);
}

void TextureLoader::unload_texture(int index) {
  if (index < 0 || index >= texture_count_ || !loaded_.test(std::size_t(index))) return;
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<std::uint8_t>().swap(slots_[std::size_t(index)].texels);
  loaded_.reset(std::size_t(index));
}

void TextureLoader::unload_all_textures() {
  for (DecodedTexture& t : slots_) std::vector<std::uint8_t>().swap(t.texels);
  loaded_.reset();
}

void TextureLoader::set_index(int index) {
  index_ = index;
  // Handles carry the loader number, so those already built must follow the new one.
  for (TextureDescriptor& d : descriptors_) d.handle = with_asset_loader(d.handle, index);
  // Default slots keep "no asset" until their texture is read.
  for (DecodedTexture& t : slots_)
    if (t.handle != no_asset) t.handle = with_asset_loader(t.handle, index);
}

} // namespace tvl
