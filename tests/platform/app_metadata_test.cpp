// The application's identity handed to SDL2: the id becomes the window class SDL2's video reads
// from the environment, the name the hint sound mixers show; a hint wins over the metadata.
#include "platform/app_metadata.hpp"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace tvl::platform;

// An unset variable reads as an empty string, since a std::string must not be built from a null
// pointer.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class AppIdentity : public testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Environment, hints and metadata belong to the whole process. SetUp runs once per test, so the
  // tests also call this between their own cases.
  static void clear() {
    ::unsetenv(x11_window_class_variable);
    ::unsetenv(wayland_app_id_variable);
    SDL_ClearHints();
    set_app_metadata_property(app_metadata_identifier, "");
    set_app_metadata_property(app_metadata_name, "");
  }
};

TEST_F(AppIdentity, TheIdBecomesTheWindowClassAndAHintOrTheUsersOwnWinsOverTheMetadata) {
  struct Case {
    const char* users_class; // already in the environment, or null
    const char* hint;        // "SDL_APP_ID" set first, or null
    const char* expected;
  };
  // The rows give the precedence: a hint beats the user's variable, which beats the metadata. In
  // the last row all three are set and the hint's value ends up in both variables.
  const Case cases[] = {
      {nullptr, nullptr, "org.example.Metadata"},
      {nullptr, "org.example.Hint", "org.example.Hint"},
      {"users.Class", nullptr, "users.Class"},
      {"users.Class", "org.example.Hint", "org.example.Hint"},
  };
  for (const Case& c : cases) {
    clear();
    if (c.users_class) {
      ::setenv(x11_window_class_variable, c.users_class, 1);
      ::setenv(wayland_app_id_variable, c.users_class, 1);
    }
    if (c.hint) set_app_hint(app_id_hint, c.hint);
    set_app_metadata_property(app_metadata_identifier, "org.example.Metadata");
    SCOPED_TRACE(std::string(c.users_class ? c.users_class : "-") + " / " + (c.hint ? c.hint : "-"));
    EXPECT_EQ(env(x11_window_class_variable), c.expected);
    EXPECT_EQ(env(wayland_app_id_variable), c.expected);
    // Losing to a hint or to the user's class does not change the stored property; it still reads
    // back as it was set.
    EXPECT_EQ(get_app_metadata_property(app_metadata_identifier), "org.example.Metadata");
  }
}

TEST_F(AppIdentity, TheNameReachesSdlUnlessTheHintNamedItFirst) {
  set_app_metadata_property(app_metadata_name, "From Metadata");
  // SDL_GetHint returns null for an unset hint, which EXPECT_STREQ reports as a mismatch instead
  // of reading through it.
  EXPECT_STREQ(SDL_GetHint(app_name_hint), "From Metadata");

  // Without this the name hint left by the first half would still be set.
  clear();
  set_app_hint(app_name_hint, "From Hint");
  set_app_metadata_property(app_metadata_name, "From Metadata");
  EXPECT_STREQ(SDL_GetHint(app_name_hint), "From Hint");
  EXPECT_EQ(get_app_metadata_property(app_metadata_name), "From Metadata");
}

} // namespace
