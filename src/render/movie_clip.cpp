// Movie clips: definitions, loading, frame timing on the game clock and frame streaming.
#include "render/movie_clip.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/streaming_texture.hpp"
#include "assets/texture_loader.hpp"
#include "assets/texture_manager.hpp"
#include "render/movie_frame_reader.hpp"
#include "render/screen_quad.hpp"

namespace tvl {

namespace {

constexpr MovieClipDef episode{1080, 30, 0, movie_looping};

constexpr MovieClipDef with_movie(MovieClipDef d, std::uint8_t movie) {
  d.movie = movie;
  return d;
}

ObjectLoader& group_loader(AssetHandle handle) { return *get_object_loader(asset_handle_loader(handle)); }

} // namespace

const std::array<MovieClipDef, movie_clip_def_count> movie_clip_defs = {
    MovieClipDef{120, 20, 1, 0x80},   MovieClipDef{176, 30, 2, 0x180}, MovieClipDef{180, 30, 3, 0x180},
    MovieClipDef{60, 15, 4, 0x80},    MovieClipDef{125, 15, 5, 0x80},  MovieClipDef{230, 30, 9, 0x80},
    MovieClipDef{406, 99, 10, 0x100}, with_movie(episode, 11),         with_movie(episode, 12),
    with_movie(episode, 13),          with_movie(episode, 14),         with_movie(episode, 15),
    with_movie(episode, 16),          with_movie(episode, 17),         with_movie(episode, 18),
    with_movie(episode, 19),          with_movie(episode, 20),         with_movie(episode, 21),
    MovieClipDef{200, 30, 30, 0x180}, MovieClipDef{394, 30, 29, 0x80}, MovieClipDef{200, 1, 31, 0x480},
    MovieClipDef{195, 30, 35, 0x80},  MovieClipDef{365, 30, 32, 0x80}, MovieClipDef{30, 30, 33, 0x180},
    MovieClipDef{533, 30, 34, 0x80},  MovieClipDef{661, 30, 36, 0x80}, MovieClipDef{810, 30, 37, 0x80},
};

const std::array<std::int16_t, movie_clip_def_count> movie_clip_rows = {
    0, 1, 2, 3, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

std::string make_movie_group_name(std::uint8_t movie) { return fmt::format("MOVIES/MOVIE{}", movie); }

MovieClip::MovieClip(TextureManager& textures, int movie_id) : textures(&textures) {
  select_row(movie_id);
  streaming = textures.create_streaming_texture();
  load();
}

MovieClip::~MovieClip() {
  // Stops reading before the textures go.
  reader.reset();
  // The manager hands the frames to the deletion queue of the frame not in flight.
  if (streaming && streaming.use_count() > 1) textures->release_streaming_texture(streaming.get());
  streaming.reset();
}

void MovieClip::select_row(int movie_id) {
  if (movie_id < 0 || std::size_t(movie_id) >= movie_clip_rows.size()) {
    throw std::out_of_range(fmt::format("No movie clip with id {}", movie_id));
  }
  row = movie_clip_rows[std::size_t(movie_id)];
}

void MovieClip::load() {
  def = &movie_clip_defs[std::size_t(row)];
  visible = 0;
  paused = 0;
  shown_frame = -2;
  current_frame = -1;
  last_switch = 0;
  start_time = 0;
  color = 0xFFFFFFFFu;
  handle = no_asset;
  const int bank = load_asset_group(make_movie_group_name(def->movie), false);
  const int count = get_object_loader(bank)->texture_loader().texture_count();
  if (def->flags & movie_full_screen || def->flags & movie_streamed) {
    x0 = 0.0f;
    y0 = 0.0f;
    x1 = virtual_screen_width;
    y1 = virtual_screen_height;
  }
  textures->reserve_bank(bank, count);
  staged.reset();
  std::shared_ptr<ObjectLoader> group = get_object_loader(bank);
  if (!reader || reader->group() != group) {
    reader.reset();
    reader = std::make_unique<MovieFrameReader>(std::move(group));
  }
  if (def->flags & movie_streamed) {
    handle = make_asset_handle(bank, 0);
    reader->read_ahead(0, read_ahead, def->frame_count);
    return;
  }
  handle = make_asset_handle(bank, 1);
  // Drawn from the next frame on, so it must be resident now: the one picture read here, as the
  // clip starts; the reader reads the ones after it.
  reader->read_ahead(0, read_ahead, def->frame_count);
  if (count > 1)
    upload_picture(group_loader(handle).texture_loader().decode_texture(1), StreamingUpload::wait);
}

bool MovieClip::upload_picture(const DecodedTexture& picture, StreamingUpload when_busy) {
  return textures->upload_streaming_texture(picture, *streaming, when_busy);
}

bool MovieClip::upload_frame(int index, StreamingUpload when_busy) {
  const TextureLoader& loader = group_loader(handle).texture_loader();
  // A group with fewer pictures than its definition's frame count keeps showing its last one.
  if (index < 0 || index >= loader.texture_count()) return false;
  reader->read_ahead(index, read_ahead, def->frame_count);
  if (frame_resident(make_asset_handle(asset_handle_loader(handle), index))) return true;
  if (!staged || asset_handle_index(staged->handle) != index) {
    staged = reader->take(index);
    if (!staged) return false;
  }
  if (!upload_picture(*staged, when_busy)) return false;
  staged.reset();
  reader->read_ahead(index + 1, read_ahead, def->frame_count);
  return true;
}

bool MovieClip::frame_resident(AssetHandle h) const {
  return streaming && h != no_asset && (h == streaming->handles[0] || h == streaming->handles[1]);
}

void MovieClip::unload_frame(int index) { group_loader(handle).texture_loader().unload_texture(index); }

bool MovieClip::advance(std::int32_t now_ms) {
  if (!visible) return true;
  bool finished = false;
  if (!paused) {
    const std::int32_t now = now_ms;
    if (start_time == 0) {
      start_time = now;
      current_frame = 0;
      last_switch = now;
    } else {
      const std::int32_t d = 1000 / std::max<int>(1, def->fps);
      std::int32_t f = current_frame;
      if (now - start_time > f * d - 8) {
        ++f;
        last_switch = now;
      }
      if (f >= def->frame_count) {
        if (def->flags & movie_looping) {
          f %= std::max<int>(1, def->frame_count);
          start_time = now;
        } else {
          f = def->frame_count - 1;
          finished = true;
        }
      }
      current_frame = f;
    }
  }
  const std::int32_t previous = shown_frame;
  shown_frame = current_frame;
  if (def->flags & movie_streamed || current_frame == previous) return finished;
  if (!upload_frame(current_frame)) {
    // Still showing the previous picture: the next call tries again.
    shown_frame = previous;
    return finished;
  }
  unload_frame(asset_handle_index(handle));
  handle = make_asset_handle(asset_handle_loader(handle), current_frame);
  return finished;
}

void set_movie_clip(TextureManager& textures, int movie_id, std::unique_ptr<MovieClip>& slot) {
  if (slot) {
    slot->select_row(movie_id);
    slot->load();
  } else {
    slot = std::make_unique<MovieClip>(textures, movie_id);
  }
}

void destroy_movie_clip(std::unique_ptr<MovieClip>& slot) { slot.reset(); }

} // namespace tvl
