// Drawing movie clips as screen quads.
#include "render/movie_clip_drawer.hpp"

#include "render/movie_clip.hpp"
#include "render/quad_batcher.hpp"

namespace tvl {

void MovieClipDrawer::draw(MovieClip& clip) {
  if (!clip.visible) return;
  // Until its first picture is on the GPU a clip that has just started draws nothing.
  if (!clip.settle()) return;
  if (clip.def->flags & movie_streamed) {
    draw_streamed_clip(clip);
  } else if (!(clip.def->flags & movie_not_drawn) && clip.picture_shown()) {
    quads_->add_movie_clip_quad(clip);
  }
}

// The quad names the frame just streamed in (its own bank slot), and the handle remembers it so
// that the next frame releases this one's decoded texels. While the upload has to wait for an
// earlier one the quad keeps showing the picture before.
void MovieClipDrawer::draw_streamed_clip(MovieClip& clip) {
  const AssetHandle shown = clip.handle;
  if (clip.upload_frame(clip.current_frame)) {
    if (asset_handle_valid(shown) && asset_handle_index(shown) != clip.current_frame)
      clip.unload_frame(asset_handle_index(shown));
    clip.handle = make_asset_handle(clip.bank, clip.current_frame);
  } else if (!clip.frame_resident(shown)) {
    return;
  }
  quads_->add_movie_clip_quad(clip);
}

} // namespace tvl
