// The text viewer: what it shows of a document (line ends, zero bytes, the size limit) and what
// it says when the document cannot be found or read.
#include "app/text_viewer.hpp"
#include "ui/ui_action.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tvl {
namespace {

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TextViewer, ShowsTheDocumentAsATextModeReadWould) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"line one\r\nline two\r\n", "line one\nline two\n"},
      {"lone\rcarriage", "lone\rcarriage"},
      {std::string("text\0\0\0", 7), "text"},
      {std::string("\0\0\0", 3), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    write_bytes(dir / "README.txt", c.bytes);
    EXPECT_EQ(TextViewerWindow::load_text(dir / "README.txt"), c.shown);
  }
}

TEST(TextViewer, ShowsAtMostTheFirst262144Characters) {
  test::TempDir dir;
  std::string big(300 * 1024, 'a');
  big[262143] = 'z';
  write_bytes(dir / "LICENSE.txt", big);
  const std::string text = TextViewerWindow::load_text(dir / "LICENSE.txt");
  ASSERT_EQ(text.size(), 262144u);
  EXPECT_EQ(text.back(), 'z');
}

TEST(TextViewer, ADocumentThatCannotBeReadSaysWhy) {
  test::TempDir dir;
  // A folder where the document should be: it exists but holds no text.
  std::filesystem::create_directories(dir / "README.txt");
  const std::string text = TextViewerWindow::load_text(dir / "README.txt");
  EXPECT_NE(text.find("README.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
  const std::string missing = TextViewerWindow::load_text(dir / "nothing.txt");
  EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;
}

TEST(TextViewer, FindsTheDocumentsThatComeWithTheBuild) {
  // Beside the build: share/doc above the test program's folder holds both documents.
  UiActionQueue actions;
  UiContext ctx;
  ctx.actions = &actions;
  const TextViewerWindow readme(&ctx, ReadMe);
  EXPECT_EQ(readme.title, "Read Me");
  EXPECT_NE(readme.text.find("Tarnvale"), std::string::npos);
  const TextViewerWindow licence(&ctx, LicenseAndAttribution);
  EXPECT_EQ(licence.title, "License and Attribution");
  EXPECT_NE(licence.text.find("Dear ImGui"), std::string::npos);
}

} // namespace
} // namespace tvl
