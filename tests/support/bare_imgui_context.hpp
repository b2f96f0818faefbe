// An ImGui context of its own for a test that draws widgets without the program's interface: a
// display of the given size, no settings file, the default font built; gone with the object.
#pragma once

#include <imgui.h>

namespace tvl::test {

class BareImGuiContext {
public:
  explicit BareImGuiContext(ImVec2 display) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~BareImGuiContext() { ImGui::DestroyContext(context_); }
  BareImGuiContext(const BareImGuiContext&) = delete;
  BareImGuiContext& operator=(const BareImGuiContext&) = delete;

private:
  ImGuiContext* context_;
};

} // namespace tvl::test
