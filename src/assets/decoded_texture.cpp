// Building decoded-texture slots and texture references from descriptors.
#include "assets/decoded_texture.hpp"

namespace tvl {

// The output layout is fixed here whatever d.format says: four bytes per texel, as the R8G8B8A8
// format needs. Only the pointer to owner_directory is kept, so that string must outlive the slot.
DecodedTexture::DecodedTexture(const TextureDescriptor& d, const std::string* owner_directory)
    : handle(d.handle),
      directory(owner_directory),
      name(d.name),
      width(d.width),
      height(d.height),
      small_lod(d.small_lod),
      large_lod(d.large_lod),
      mode(d.mode),
      format(d.format),
      aspect(d.aspect),
      byte3(d.byte3),
      bytes_per_texel(4),
      sampler_flags(d.sampler_flags),
      chroma_key(d.chroma_key),
      ncc(d.ncc),
      s_scale(d.s_scale),
      t_scale(d.t_scale),
      vk_format(decoded_texel_vk_format) {}

// Copies the values, so later changes to t do not reach the reference.
TextureRef::TextureRef(AssetHandle h, const DecodedTexture& t)
    : handle(h), width(float(t.width)), height(float(t.height)), s_scale(t.s_scale), t_scale(t.t_scale) {}

void TextureRef::reset() { *this = TextureRef{}; }

} // namespace tvl
