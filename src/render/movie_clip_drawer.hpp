// MovieClipDrawer: turns a visible movie clip into a screen quad of the quad batcher, streaming
// the frame in first for streamed clips.
#pragma once

namespace tvl {

class MovieClip;
class QuadBatcher;
class TextureManager;

class MovieClipDrawer {
public:
  MovieClipDrawer(TextureManager& textures, QuadBatcher& quads) : textures_(&textures), quads_(&quads) {}
  MovieClipDrawer(const MovieClipDrawer&) = delete;
  MovieClipDrawer& operator=(const MovieClipDrawer&) = delete;

  // Nothing for a hidden clip; the game decides in which of its modes clips are drawn.
  void draw(MovieClip& clip);
  void draw_streamed_clip(MovieClip& clip);

private:
  TextureManager* textures_;
  QuadBatcher* quads_;
};

} // namespace tvl
