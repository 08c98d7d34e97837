/*
 * Turns the events of a running World into one JSON object per line on an output stream. The
 * constructor registers callbacks with the world and its services, and each callback hands Emit a
 * kind and a lambda that adds the fields for that kind. The callbacks hold a pointer to the
 * writer, so the destructor takes them back before the object goes away.
 */
#include "app/trace.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/ads/house_ad_network.h"

namespace velkaro {

namespace {

// Microsecond resolution keeps lines short and free of binary-fraction noise.
double Stamp(double seconds) { return std::round(seconds * 1e6) / 1e6; }

}  // namespace

TraceWriter::TraceWriter(World& world, std::ostream& out) : world_(world), out_(out) {
  world_.SetListener(this);
  logSink_ = world_.log().AddSink(
      [this](std::string_view line) { Emit("log", [&](nlohmann::ordered_json& j) { j["line"] = line; }); });
  world_.prefs().SetWriteObserver([this](std::string_view key, const PrefsValue& value) {
    Emit("prefs", [&](nlohmann::ordered_json& j) {
      j["key"] = key;
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // Chosen at compile time for the type held; a type other than these three would be
            // written without a "type" key.
            if constexpr (std::is_same_v<V, std::int32_t>) j["type"] = "int";
            if constexpr (std::is_same_v<V, float>) j["type"] = "float";
            if constexpr (std::is_same_v<V, std::string>) j["type"] = "string";
            j["value"] = v;
          },
          value);
    });
  });
  // Looked up once, here, so an ad network installed after the writer is built goes untraced.
  if (auto* ads = world_.FindSystem<HouseAdNetwork>())
    ads->SetEventObserver([this](const AdEventRecord& r) {
      Emit("ad", [&](nlohmann::ordered_json& j) {
        j["format"] = r.format;
        j["unit"] = r.unit;
        j["event"] = r.event;
        if (!r.message.empty()) j["message"] = r.message;
        if (r.event == "reward") j["amount"] = r.amount;
      });
    });
}

// The world must still be alive here, because every hook is removed through it.
TraceWriter::~TraceWriter() {
  world_.SetListener(nullptr);
  world_.log().RemoveSink(logSink_);
  world_.prefs().SetWriteObserver(nullptr);
  if (auto* ads = world_.FindSystem<HouseAdNetwork>()) ads->SetEventObserver(nullptr);
  out_.flush();
}

template <class Fill>
void TraceWriter::Emit(std::string_view kind, Fill&& fill) {
  // The ordered variant keeps insertion order, so a line opens with the stamps and the kind, then
  // the fields from fill.
  nlohmann::ordered_json j;
  // Stamp turns 12.3456789 into 12.345679.
  j["t"] = Stamp(world_.time().time());
  j["lt"] = Stamp(world_.time().timeSinceLevelLoad());
  j["frame"] = world_.time().frameCount();
  j["kind"] = kind;
  fill(j);
  // Replace rather than throw on text that is not valid UTF-8: a trace must never stop a run.
  out_ << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void TraceWriter::OnSceneLoaded(int buildIndex, std::string_view name) {
  Emit("scene", [&](nlohmann::ordered_json& j) {
    j["index"] = buildIndex;
    j["name"] = name;
  });
}

void TraceWriter::OnTextChanged(const GameObject& object, std::string_view text) {
  Emit("text", [&](nlohmann::ordered_json& j) {
    j["object"] = object.Path();
    j["text"] = text;
  });
}

void TraceWriter::OnActiveChanged(const GameObject& object, bool active) {
  Emit("active", [&](nlohmann::ordered_json& j) {
    j["object"] = object.Path();
    j["active"] = active;
  });
}

}  // namespace velkaro
