// Movie clips: definitions, loading, frame timing on the game clock and frame streaming.
#include "render/movie_clip.hpp"

#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/streaming_texture.hpp"
#include "assets/texture_loader.hpp"
#include "assets/texture_manager.hpp"
#include "core/app_globals.hpp"
#include "render/movie_frame_reader.hpp"
#include "render/screen_quad.hpp"

namespace tvl {

namespace {

constexpr MovieClipDef episode{1080, 30, 0, movie_looping};

constexpr MovieClipDef with_movie(MovieClipDef d, std::uint8_t movie) {
  d.movie = movie;
  return d;
}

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
  bank = -1;
  first_picture = -1;
  if (def->flags & movie_full_screen || def->flags & movie_streamed) {
    x0 = 0.0f;
    y0 = 0.0f;
    x1 = virtual_screen_width;
    y1 = virtual_screen_height;
  }
  staged.reset();
  // The group's index and first pictures are read on the clip's reader thread: the frame that
  // starts the clip reads no file, and shows its first picture once that is ready.
  const std::string name = make_movie_group_name(def->movie);
  std::shared_ptr<ObjectLoader> group = find_object_loader(name);
  if (group && group->header_read() && group->texture_loader().has_descriptors()) {
    if (!reader || reader->group() != group) {
      reader.reset();
      reader = std::make_unique<MovieFrameReader>(group);
    }
    open(std::move(group));
    return;
  }
  reader.reset();
  reader = std::make_unique<MovieFrameReader>(name, active_game.load());
}

void MovieClip::open(std::shared_ptr<ObjectLoader> group) {
  bank = group->index();
  const int count = group->texture_loader().texture_count();
  textures->reserve_bank(bank, count);
  if (def->flags & movie_streamed) {
    handle = make_asset_handle(bank, 0);
  } else if (count > 1) {
    // Shown from the clip's start until its timing brings the first frame in.
    first_picture = 1;
    reader->read_ahead(first_picture, 1, def->frame_count);
  }
  reader->read_ahead(0, read_ahead, def->frame_count);
}

bool MovieClip::settle() {
  if (!reader) return false;
  if (bank < 0) {
    try {
      std::unique_ptr<ObjectLoader> opened = reader->take_opened();
      if (!opened) return false;
      std::shared_ptr<ObjectLoader> group = find_object_loader(opened->directory());
      // Registered meanwhile by a load of its own, which has read the same index.
      if (!group) group = get_object_loader(register_object_loader(std::move(opened)));
      if (!group->header_read()) group->read_index();
      reader->adopt(group);
      open(std::move(group));
    } catch (const std::exception& e) {
      // The clip shows nothing; its timing still runs, so a clip its owner waits for still ends.
      spdlog::error("Render: the movie {} cannot be played: {}", make_movie_group_name(def->movie), e.what());
      reader.reset();
      return false;
    }
  }
  // A timed frame waiting for its upload replaces the first picture anyway.
  if (first_picture >= 0 && (!staged || asset_handle_index(staged->handle) == first_picture)) {
    if (!staged) staged = reader->take(first_picture);
    if (staged && upload_picture(*staged, StreamingUpload::defer)) {
      staged.reset();
      handle = make_asset_handle(bank, first_picture);
      first_picture = -1;
    }
  }
  return true;
}

bool MovieClip::upload_picture(const DecodedTexture& picture, StreamingUpload when_busy) {
  return textures->upload_streaming_texture(picture, *streaming, when_busy);
}

bool MovieClip::upload_frame(int index, StreamingUpload when_busy) {
  if (bank < 0) return false;
  const TextureLoader& loader = get_object_loader(bank)->texture_loader();
  // A group with fewer pictures than its definition's frame count keeps showing its last one.
  if (index < 0 || index >= loader.texture_count()) return false;
  reader->read_ahead(index, read_ahead, def->frame_count);
  if (frame_resident(make_asset_handle(bank, index))) return true;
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

void MovieClip::unload_frame(int index) {
  if (bank >= 0) get_object_loader(bank)->texture_loader().unload_texture(index);
}

bool MovieClip::advance(std::int32_t now_ms) {
  if (!visible) return true;
  const bool opened = settle();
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
  if (!opened || !upload_frame(current_frame)) {
    // Still showing the previous picture: the next call tries again.
    shown_frame = previous;
    return finished;
  }
  // The frame replaces the picture shown from the start, whether or not that one came.
  first_picture = -1;
  if (asset_handle_valid(handle)) unload_frame(asset_handle_index(handle));
  handle = make_asset_handle(bank, current_frame);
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
