// Pictures of the interface without a GPU: ImGui's draw data rasterised on the CPU.
#include "support/ui_snapshot.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/build_paths.hpp"

namespace tvl::test {

namespace {

// Four bytes a texel, red first, in memory the struct does not own. Null texels draw as plain
// white, leaving the vertex colour alone.
struct Texture {
  const unsigned char* texels = nullptr;
  int width = 0;
  int height = 0;
};

// Twice the signed area of the triangle a, b, (x, y); the sign tells which side of the line the
// point is on. For a = (0, 0), b = (4, 0) and the point (0, 2) it is 8.
float edge(const ImVec2& a, const ImVec2& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Source over destination with alpha not yet multiplied into the colour: white at alpha 0.5 over
// black gives 127.5, stored as 128. The picture itself stays opaque.
void blend(std::uint8_t* dst, const float src[4]) {
  const float a = std::clamp(src[3], 0.0f, 1.0f);
  for (int c = 0; c < 3; ++c) {
    const float v = src[c] * a + (static_cast<float>(dst[c]) / 255.0f) * (1.0f - a);
    dst[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  dst[3] = 255;
}

void raster_triangle(UiSnapshot& out, const Texture& tex, const ImDrawVert& v0, const ImDrawVert& v1,
                     const ImDrawVert& v2, const ImVec4& clip) {
  const float area = edge(v0.pos, v1.pos, v2.pos.x, v2.pos.y);
  // A triangle with no area covers nothing, and the weights below divide by it.
  if (std::abs(area) < 1e-6f) return;
  // The box is the triangle's bounds cut to the clip rectangle and the image, with x1 and y1
  // exclusive. Rounding goes outwards, so a clip edge at 10.5 on the left still lets column 10 be
  // drawn.
  const int x0 =
      std::max({0, static_cast<int>(std::floor(std::max(clip.x, std::min({v0.pos.x, v1.pos.x, v2.pos.x}))))});
  const int y0 =
      std::max({0, static_cast<int>(std::floor(std::max(clip.y, std::min({v0.pos.y, v1.pos.y, v2.pos.y}))))});
  const int x1 = std::min(
      out.width, static_cast<int>(std::ceil(std::min(clip.z, std::max({v0.pos.x, v1.pos.x, v2.pos.x})))));
  const int y1 = std::min(
      out.height, static_cast<int>(std::ceil(std::min(clip.w, std::max({v0.pos.y, v1.pos.y, v2.pos.y})))));
  const ImVec4 c0 = ImGui::ColorConvertU32ToFloat4(v0.col);
  const ImVec4 c1 = ImGui::ColorConvertU32ToFloat4(v1.col);
  const ImVec4 c2 = ImGui::ColorConvertU32ToFloat4(v2.col);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Coverage is tested at the pixel's centre.
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      // Dividing by the signed area makes the weights positive inside for either winding, and they
      // add up to 1. Each belongs to the vertex opposite its edge, so the same three blend texture
      // coordinates and colours.
      float w0 = edge(v1.pos, v2.pos, px, py) / area;
      float w1 = edge(v2.pos, v0.pos, px, py) / area;
      float w2 = edge(v0.pos, v1.pos, px, py) / area;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const float u = w0 * v0.uv.x + w1 * v1.uv.x + w2 * v2.uv.x;
      const float v = w0 * v0.uv.y + w1 * v1.uv.y + w2 * v2.uv.y;
      float texel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (tex.texels != nullptr) {
        // Takes the nearest texel without filtering. The clamp is needed at the far edge: u = 1 in
        // a texture 512 wide gives 512, one past the last column.
        const int tx = std::clamp(static_cast<int>(u * static_cast<float>(tex.width)), 0, tex.width - 1);
        const int ty = std::clamp(static_cast<int>(v * static_cast<float>(tex.height)), 0, tex.height - 1);
        const unsigned char* t = tex.texels + (static_cast<std::size_t>(ty) * tex.width + tx) * 4;
        for (int c = 0; c < 4; ++c) texel[c] = static_cast<float>(t[c]) / 255.0f;
      }
      const float src[4] = {
          (w0 * c0.x + w1 * c1.x + w2 * c2.x) * texel[0], (w0 * c0.y + w1 * c1.y + w2 * c2.y) * texel[1],
          (w0 * c0.z + w1 * c1.z + w2 * c2.z) * texel[2], (w0 * c0.w + w1 * c1.w + w2 * c2.w) * texel[3]};
      blend(&out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4], src);
    }
  }
}

} // namespace

std::array<std::uint8_t, 4> UiSnapshot::pixel(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Needs the ImGui context the data came from to be current, as the font atlas is read from it.
// Null or invalid data gives an empty snapshot of size zero, so check the size before asking for a
// pixel.
UiSnapshot snapshot_draw_data(const ImDrawData* data, std::array<std::uint8_t, 3> background) {
  UiSnapshot out;
  if (data == nullptr || !data->Valid) return out;
  out.width = static_cast<int>(data->DisplaySize.x);
  out.height = static_cast<int>(data->DisplaySize.y);
  // Filling with 255 sets the alpha; the loop after it writes only the three colour bytes.
  out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
  for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    std::copy(background.begin(), background.end(), &out.rgba[i]);

  // Every texture of this interface is the font atlas.
  Texture atlas;
  unsigned char* texels = nullptr;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&texels, &atlas.width, &atlas.height);
  atlas.texels = texels;

  // Vertices and clip rectangles share ImGui's coordinates, which start at DisplayPos, so both are
  // shifted by it to picture pixels.
  const ImVec2 origin = data->DisplayPos;
  // Lists and commands are drawn in their stored order, as later ones blend over earlier ones.
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Such a command carries a callback in place of triangles.
      if (cmd.UserCallback != nullptr) continue;
      const ImVec4 clip(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                        cmd.ClipRect.w - origin.y);
      for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        ImDrawVert v[3];
        for (int k = 0; k < 3; ++k) {
          // An index counts from the command's own VtxOffset, not from the start of the list's
          // vertices.
          v[k] = list->VtxBuffer[static_cast<int>(cmd.VtxOffset +
                                                  list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
          v[k].pos.x -= origin.x;
          v[k].pos.y -= origin.y;
        }
        raster_triangle(out, atlas, v[0], v[1], v[2], clip);
      }
    }
  }
  return out;
}

void write_snapshot_png(const UiSnapshot& snapshot, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(snapshot.width);
  image.height = static_cast<png_uint_32>(snapshot.height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng the rows are tightly packed, as rgba is. The call returns 0 on
  // failure and leaves the reason in image.message.
  if (png_image_write_to_file(&image, path.string().c_str(), 0, snapshot.rgba.data(), 0, nullptr) == 0)
    throw std::runtime_error("Could not write " + path.string() + ": " + image.message);
}

// Only builds the path; write_snapshot_png creates the folder when the picture is written.
std::filesystem::path ui_artifact_path(const char* folder, const char* name) {
  return std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / folder / name;
}

} // namespace tvl::test
