// The JSON-lines trace of a headless run: scene loads, log lines, text changes, objects shown or
// hidden, profile writes and advert events, each stamped with game time, level time and frame number.
#pragma once

#include <ostream>
#include <string_view>

#include "platform/core/world.h"

namespace velkaro {

class TraceWriter : public WorldListener {
 public:
  // Hooks itself into the world's listener, log and profile store until destroyed.
  TraceWriter(World& world, std::ostream& out);
  ~TraceWriter() override;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void OnSceneLoaded(int buildIndex, std::string_view name) override;
  void OnTextChanged(const GameObject& object, std::string_view text) override;
  void OnActiveChanged(const GameObject& object, bool active) override;

 private:
  template <class Fill>
  void Emit(std::string_view kind, Fill&& fill);

  World& world_;
  std::ostream& out_;
  int logSink_;
};

}  // namespace velkaro
