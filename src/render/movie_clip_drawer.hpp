// Movie clips drawn as textured quads in the front-end screens.
// Only construction exists so far; clips come later.
#pragma once

namespace tvl {

class TextureManager;
class QuadBatcher;

class MovieClipDrawer {
public:
  MovieClipDrawer(TextureManager& textures, QuadBatcher& quads) : textures_(&textures), quads_(&quads) {}
  MovieClipDrawer(const MovieClipDrawer&) = delete;
  MovieClipDrawer& operator=(const MovieClipDrawer&) = delete;

private:
  TextureManager* textures_;
  QuadBatcher* quads_;
};

} // namespace tvl
