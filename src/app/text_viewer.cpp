// A scrolling window showing one of the documents that come with the program: the read-me or
// the licence and attribution text.
#include "app/text_viewer.hpp"

#include "core/user_folders.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>

namespace tvl {

// Loads one document into memory when the window is made, then draws that stored text each frame
// in a centred, scrolling window. A failed look-up or read leaves its message in the text, so the
// window opens either way and shows the reason. The Close button only queues an action; the window
// goes once the queue is drained.
TextViewerWindow::TextViewerWindow(UiContext* ctx, std::uint8_t kind)
    : UiWindow(ctx, kind), title(kind == LicenseAndAttribution ? "License and Attribution" : "Read Me") {
  try {
    std::filesystem::path path;
    find_doc_file(path, kind == LicenseAndAttribution ? 1u : 0u);
    text = load_text(path);
  } catch (const std::filesystem::filesystem_error& error) {
    text = error.what();
  }
}

std::string TextViewerWindow::load_text(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fmt::format("Could not open \"{}\": {}", path.string(), std::strerror(errno));
  std::string out;
  // Line ends become LF as a text-mode read gives them; a lone CR stays.
  char previous = '\0';
  // An int, so that EOF stays distinct from a byte of value 255.
  int c = 0;
  // The limit counts characters kept, after line ends are joined, and is tested before another
  // byte is read.
  while (out.size() < max_text && (c = std::fgetc(file.get())) != EOF) {
    // The CR is already stored, so the LF overwrites it: "a\r\nb" becomes "a\nb", and "\r\r\n"
    // keeps its first CR.
    if (c == '\n' && previous == '\r')
      out.back() = '\n';
    else
      out.push_back(static_cast<char>(c));
    previous = static_cast<char>(c);
  }
  // fgetc gives EOF for a failure as well as for the end; after a failure the part already read is
  // dropped for the message.
  if (std::ferror(file.get()) != 0)
    return fmt::format("Could not read \"{}\": {}", path.string(), std::strerror(errno));
  // For "ab" and two zero bytes, last is 1 and the size becomes 2; empty or all-zero text gives
  // npos and ends up empty.
  const std::size_t last = out.find_last_not_of('\0');
  out.resize(last == std::string::npos ? 0 : last + 1);
  return out;
}

void TextViewerWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  const float s = ctx->interface_scale;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 v = viewport->Size;
  ImGui::SetNextWindowPos(ImVec2(v.x / 2.0f, v.y / 2.0f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // At scale 1.5 in a 1920 x 1080 viewport this gives 1800 x 1080: the width fits, the height is
  // cut to the viewport.
  ImGui::SetNextWindowSize(ImVec2(std::min(1200.0f * s, v.x), std::min(1000.0f * s, v.y)), ImGuiCond_Always);
  if (!ui::begin_window(title.c_str(), ctx->fonts.semibold, open,
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                            ImGuiWindowFlags_NoSavedSettings))
    return;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Height kept free below the text for the separator and the button row; the negative child
  // height leaves exactly this much.
  const float reserve =
      2.0f * style.ItemSpacing.y + ui::separator_text_padding_y(s) + ImGui::GetFrameHeightWithSpacing();
  if (ImGui::BeginChild("Text", ImVec2(0.0f, -reserve), false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings |
                            ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    ImGui::PushFont(ctx->fonts.mono);
    // Measured from the full 1200-unit width, not the clamped one, so in a narrower viewport lines
    // can run past the edge and need the horizontal scroll bar.
    ImGui::PushTextWrapPos(1200.0f * s - 2.0f * style.ScrollbarSize - 2.0f * style.ItemSpacing.x);
    ui::text(text);
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
  }
  // ImGui requires EndChild even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::Separator();
  if (ImGui::BeginTable("Actions", 3)) {
    // Two stretch columns of equal weight keep the fixed button column in the middle.
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, ui::button_size.x);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_Tab]);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_TabHovered]);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
    if (ui::font_button("Close", ctx->fonts.regular, ui::button_size))
      ctx->actions->push(UiAction::close_window(kind));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::EndTable();
  }
  ImGui::End();
}

} // namespace tvl
