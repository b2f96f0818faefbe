// The page protocol every settings page follows: a working copy loaded from the configuration,
// drawn and edited, then committed and applied, or reverted.
#pragma once

#include "ui/ui_window.hpp"

#include <cstdint>

namespace tvl {

class Config;

class PageBase : public UiElement {
public:
  PageBase(UiContext* ctx, const char* name, std::int32_t placeholder_index)
      : UiElement(ctx),
        name(name),
        label(name),
        placeholder_index(placeholder_index),
        disabled(placeholder_index >= 0) {}
  ~PageBase() override = default;

  // Copies the page's configuration records into the working copy.
  virtual void load() {}
  virtual void draw() = 0;
  // Copies the working copy into the configuration records.
  virtual void commit() {}
  // Pushes the committed values into the running program.
  virtual void apply() {}
  // Discards edits: reloads the working copy from the configuration.
  virtual void revert() {}
  // Recomputes `dirty` by comparing the working copy with the configuration.
  virtual void update_dirty() {}
  virtual bool is_dirty() const { return dirty; }

  const char* name;
  const char* label;
  // -1 for an available page; 0, 1, ... for one that is not available yet.
  std::int32_t placeholder_index;
  bool disabled;
  bool visible = true;
  bool dirty = false;
};

class SettingsPage : public PageBase {
public:
  SettingsPage(UiContext* ctx, Config* config, const char* name, std::int32_t placeholder_index)
      : PageBase(ctx, name, placeholder_index), config(config) {}

  Config* config;
};

// The working-copy rule of every page: a reported change stores a differing value and marks the
// working record changed.
template <class Record, class Value>
void store_edit(Record& working, Value& field, const Value& value) {
  if (field != value) {
    field = value;
    working.changed = 1;
  }
}

} // namespace tvl
