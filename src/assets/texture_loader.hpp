// TextureLoader: one asset group's texture index and its textures read from textures.rom.
#pragma once

#include <bitset>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/decoded_texture.hpp"
#include "assets/texture_descriptor.hpp"
#include "assets/texture_file_record.hpp"

namespace tvl {

class TextureLoader {
public:
  // A group holds at most this many textures.
  static constexpr int max_textures = 4096;

  TextureLoader(int index, std::string_view directory, std::uint8_t texture_fixup);

  // Throws std::runtime_error for a negative count or more than max_textures.
  void resize(int count);
  // Throws std::runtime_error for an index outside the table, and for a record whose level
  // range is empty, reversed or longer than the level table.
  void set_texture(int index, const std::string& name, const TextureNameEntry& entry,
                   const TextureFileRecord& record);

  bool has_texture(std::string_view name) const;
  // -1 when the name is not mapped.
  int find_texture_index(std::string_view name) const;
  // Throws std::runtime_error "Unable to find texture \"{}\" in loader \"{}\"".
  DecodedTexture* get_texture_by_name(std::string_view name);
  // Reads the texture when it is not loaded. An index outside the table throws.
  DecodedTexture* get_texture(int index);
  // The texture's slot with its size, scales and handle, without reading its texels: what a
  // lookup by name needs. A loaded slot keeps its texels. An index outside the table throws.
  DecodedTexture* describe_texture(int index);
  // describe_texture by name; the error of get_texture_by_name.
  DecodedTexture* describe_texture_by_name(std::string_view name);
  void open_file(std::ifstream& in) const;
  void read_all_textures();
  DecodedTexture* read_texture(int index, std::ifstream& in);
  // Reads and decodes texture index into a texture of the caller's, leaving the loader's own slots
  // and marks alone: a worker thread may call it while the main thread uses the loader, as long as
  // the loader stays registered (its table does not change then). An index outside it throws.
  DecodedTexture decode_texture(int index) const;
  void unload_texture(int index);
  void unload_all_textures();
  void set_index(int index);

  // By position, without checks.
  TextureDescriptor& texture_descriptor_at(int i) { return descriptors_[std::size_t(i)]; }
  const TextureDescriptor& texture_descriptor_at(int i) const { return descriptors_[std::size_t(i)]; }
  DecodedTexture& decoded_texture_at(int i) { return slots_[std::size_t(i)]; }

  int index() const { return index_; }
  std::uint8_t mode() const { return mode_; }
  void set_mode(std::uint8_t mode) { mode_ = mode; }
  std::uint8_t texture_fixup() const { return texture_fixup_; }
  void set_texture_fixup(std::uint8_t fixup) { texture_fixup_ = fixup; }
  int texture_count() const { return texture_count_; }
  const std::string& directory() const { return directory_; }
  const std::string& path() const { return path_; }
  bool has_descriptors() const { return !descriptors_.empty(); }
  bool is_loaded(int i) const { return i >= 0 && i < texture_count_ && loaded_.test(std::size_t(i)); }

private:
  void decode_texture(int index, std::ifstream& in, DecodedTexture& out) const;
  void check_index(int index) const;

  std::int32_t index_;
  std::uint8_t mode_ = 0;
  std::uint8_t texture_fixup_;
  std::int32_t texture_count_ = 0;
  std::string directory_;
  std::string path_;
  std::vector<TextureDescriptor> descriptors_;
  std::unordered_map<std::string, int> names_;
  std::vector<DecodedTexture> slots_;
  std::bitset<max_textures> loaded_;
};

} // namespace tvl
