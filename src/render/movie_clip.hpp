// MovieClip: a picture sequence of one movie asset group, played on the millisecond clock it is
// handed, through a streaming texture; the clip definitions and the slot functions of the front end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/asset_handle.hpp"
#include "assets/texture_manager.hpp"

namespace tvl {

class MovieFrameReader;
class ObjectLoader;
class StreamingTexture;
class TextureManager;
struct DecodedTexture;

struct MovieClipDef {
  std::int16_t frame_count = 0;
  std::uint8_t fps = 0;
  std::uint8_t movie = 0;
  std::uint16_t flags = 0;
};

// Definition flag bits.
inline constexpr std::uint16_t movie_full_screen = 0x80;
inline constexpr std::uint16_t movie_looping = 0x100;
inline constexpr std::uint16_t movie_not_drawn = 0x200;
inline constexpr std::uint16_t movie_streamed = 0x400;

inline constexpr std::size_t movie_clip_def_count = 27;
extern const std::array<MovieClipDef, movie_clip_def_count> movie_clip_defs;
// Movie id -> definition row.
extern const std::array<std::int16_t, movie_clip_def_count> movie_clip_rows;

// "MOVIES/MOVIE" and the number without leading zeros.
std::string make_movie_group_name(std::uint8_t movie);

class MovieClip {
public:
  // Throws std::out_of_range for an id without a definition.
  MovieClip(TextureManager& textures, int movie_id);
  ~MovieClip();
  MovieClip(const MovieClip&) = delete;
  MovieClip& operator=(const MovieClip&) = delete;

  // Restarts the clip on its row: hidden, timing reset; the group's index and first picture are
  // read ahead on the clip's reader thread (settle takes them in).
  void load();
  // Takes in what the reader has read since: the group's index (the group is registered then)
  // and the picture shown from the start, uploaded once ready. False while the index is read.
  // advance and the drawer call it. A group that cannot be read is logged once and shows nothing,
  // while the clip's timing still runs.
  bool settle();
  void show() { visible = 1; }
  void hide() { visible = 0; }
  // Once per frame, with the game's millisecond clock: true when hidden or when a non-looping clip
  // has reached its last frame.
  bool advance(std::int32_t now_ms);
  // Streams frame texture index of the clip's group in, decoded ahead by the clip's reader thread;
  // false when the group has no such picture, while the reader has not decoded it yet, or (when_busy
  // defer) while the streaming texture is still copying an earlier picture: the shown picture stays
  // and a later call tries again. Either way the pictures after it are queued for reading.
  bool upload_frame(int index, StreamingUpload when_busy = StreamingUpload::defer);
  // Whether handle names a picture the clip's streaming texture holds on the GPU.
  bool frame_resident(AssetHandle handle) const;
  void unload_frame(int index);
  void select_row(int movie_id);
  // Whether the clip has a picture on the GPU to draw.
  bool picture_shown() const { return frame_resident(handle); }

  TextureManager* textures;
  const MovieClipDef* def = nullptr;
  std::int16_t row = 0;
  std::uint8_t visible = 0;
  std::uint8_t paused = 0;
  std::int32_t shown_frame = -2;
  std::int32_t current_frame = -1;
  std::int32_t last_switch = 0;
  std::int32_t start_time = 0;
  std::uint32_t color = 0xFFFFFFFFu;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  // The picture drawn; none until the first one is on the GPU.
  AssetHandle handle = no_asset;
  // The group's loader index; -1 while its index is being read.
  int bank = -1;
  // The picture shown from the start until the timing brings a frame in; -1 once uploaded or
  // replaced, and for streamed clips.
  int first_picture = -1;
  std::shared_ptr<StreamingTexture> streaming;
  // Reads the pictures of the clip's group ahead of the frames that show them.
  std::unique_ptr<MovieFrameReader> reader;
  // A picture taken from the reader whose upload a busy streaming texture deferred.
  std::unique_ptr<DecodedTexture> staged;
  // Decoded pictures the reader keeps ready ahead of the shown one.
  static constexpr int read_ahead = 3;

private:
  // The group's index is known: the bank, and the first pictures queued for reading.
  void open(std::shared_ptr<ObjectLoader> group);
  // Hands frame index's picture to the streaming texture.
  bool upload_picture(const DecodedTexture& picture, StreamingUpload when_busy);
};

void set_movie_clip(TextureManager& textures, int movie_id, std::unique_ptr<MovieClip>& slot);
void destroy_movie_clip(std::unique_ptr<MovieClip>& slot);

} // namespace tvl
