// ObjectLoader: the reader of one asset group's objects.rom (index, models, handler records) and
// owner of the group's texture loader.
#pragma once

#include <bitset>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/object_file_record.hpp"
#include "assets/object_model.hpp"
#include "assets/object_record.hpp"
#include "assets/texture_loader.hpp"

namespace tvl {

// The one older-game group whose textures.rom holds a stray texture: true only for mode 1 and
// exactly "CARS/CAR4/COL7".
bool needs_texture_fixup(std::uint8_t mode, std::string_view directory);
// File index to loader index in that group; -1 for the dropped file texture 14.
int remap_fixup_texture(int file_index);
// The same for triangles, whose references to the dropped texture draw with loader texture 9.
std::uint16_t remap_fixup_triangle_texture(std::uint16_t texture);
// The only texture count the fix-up table fits.
inline constexpr int fixup_file_texture_count = 27;

class ObjectLoader {
public:
  // A group holds at most this many objects.
  static constexpr int max_objects = 4096;

  // Reads the files of the running game (active_game when built).
  ObjectLoader(int index, std::string_view directory);
  // Reads the files of game's asset folder, whichever game runs when they are opened.
  ObjectLoader(int index, std::string_view directory, std::uint8_t game);
  // Models and textures point at the loader's directory, so a loader never moves.
  ObjectLoader(const ObjectLoader&) = delete;
  ObjectLoader& operator=(const ObjectLoader&) = delete;

  void open_file(std::ifstream& in) const;
  void read_index();
  void read_all_models();
  // Throws std::runtime_error for an index outside the object table.
  ObjectModel& get_model(int object_index);

  bool has_object(std::string_view name) const;
  ObjectRecord* find_object(std::string_view name);
  // Throws std::runtime_error "Unable to find object \"{}\" in loader \"{}\"".
  ObjectModel& get_model_by_name(std::string_view name);

  void set_index(int index);

  // By position, without checks.
  ObjectRecord& object_record_at(int i) { return records_[std::size_t(i)]; }
  ObjectModel& object_model_at(int i) { return models_[std::size_t(i)]; }
  ObjectHandlerRecord& object_handler_record_at(int i) { return handler_records_[std::size_t(i)]; }

  // Group upload to the GPU managers through the process-wide instances.
  void upload_textures();
  void upload_models();

  void read_header(std::ifstream& in);
  void read_objects(std::ifstream& in);
  void read_textures(std::ifstream& in);
  void read_handler_records(std::ifstream& in);
  ObjectModel& read_model(int object_index, std::ifstream& in);

  int index() const { return index_; }
  std::uint8_t mode() const { return mode_; }
  bool header_read() const { return header_read_ != 0; }
  std::uint8_t texture_fixup() const { return texture_fixup_; }
  // The objects the loader holds: 0 until the index is read and after it was refused, whatever
  // the header announced.
  int object_count() const { return int(records_.size()); }
  int texture_count() const { return texture_count_; }
  int handler_count() const { return handler_count_; }
  const std::string& directory() const { return directory_; }
  const std::string& path() const { return path_; }
  bool has_records() const { return !records_.empty(); }
  bool is_model_loaded(int i) const { return i >= 0 && i < object_count() && loaded_.test(std::size_t(i)); }
  TextureLoader& texture_loader() { return textures_; }
  const TextureLoader& texture_loader() const { return textures_; }
  const std::vector<ObjectHandlerRecord>& handler_records() const { return handler_records_; }

private:
  int find_object_index(std::string_view name) const;
  void check_object_index(int object_index) const;
  void check_handler_ranges(const std::vector<ObjectRecord>& records) const;
  ObjectModel& read_model_mode2(int object_index, std::ifstream& in);
  ObjectModel model_header(const ObjectRecord& r, std::uint8_t mode) const;

  std::int32_t index_;
  std::uint8_t game_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t header_read_ = 0;
  std::uint8_t texture_fixup_ = 0;
  std::int32_t handler_table_offset_ = 0;
  std::int32_t handler_count_ = 0;
  std::int32_t object_name_table_offset_ = 0;
  // As the header gives it; the records are read by it.
  std::int32_t object_count_ = 0;
  std::int32_t texture_name_table_offset_ = 0;
  std::int32_t texture_count_ = 0;
  std::string directory_;
  std::string path_;
  std::vector<ObjectRecord> records_;
  std::unordered_map<std::string, int> names_;
  std::vector<ObjectModel> models_;
  std::bitset<max_objects> loaded_;
  std::vector<ObjectHandlerRecord> handler_records_;
  TextureLoader textures_;
};

} // namespace tvl
