// Shared pieces of the UI tests: a world with one canvas, and a listener that keeps the trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "support/world_with.h"

namespace velkaro::test {

// What a headless trace would record of text changes.
class TextTrace : public WorldListener {
 public:
  struct Entry {
    std::string path;
    std::string text;
  };
  void OnSceneLoaded(int, std::string_view) override {}
  void OnTextChanged(const GameObject& object, std::string_view text) override {
    entries.push_back({object.Path(), std::string(text)});
  }
  void OnActiveChanged(const GameObject&, bool) override {}

  bool Mentions(std::string_view needle) const {
    for (const Entry& e : entries)
      if (e.text.find(needle) != std::string::npos) return true;
    return false;
  }
  std::vector<Entry> entries;
};

// A 1280x720 canvas named "Canvas" in a fresh headless world.
class UiWorldTest : public ::testing::Test {
 protected:
  UiWorldTest() : canvas_(CreateCanvas(world_).gameObject()) { world_.CompleteCreation(); }

  WorldWith<UiSystem> world_;
  GameObject& canvas_;
};

}  // namespace velkaro::test
