// A scrolling window showing one of the documents that come with the program: the read-me or
// the licence and attribution text.
#pragma once

#include "ui/ui_window.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace tvl {

class TextViewerWindow final : public UiWindow {
public:
  // The most text a viewer shows.
  static constexpr std::size_t max_text = 262144;

  // kind LicenseAndAttribution shows LICENSE.txt, any other README.txt.
  TextViewerWindow(UiContext* ctx, std::uint8_t kind);
  void draw(bool* open) override;

  // The document's text (line ends as LF, zero bytes at its end dropped, at most max_text
  // characters); a document that cannot be read gives a message saying why instead.
  static std::string load_text(const std::filesystem::path& path);

  std::string title;
  std::string text;
};

} // namespace tvl
