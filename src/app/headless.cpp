/*
 * Runs the game for a set span of game time in frames of fixed length and turns the outcome into
 * an exit code. The input script is loaded first, then the world gets its engine, cloud, rooms and
 * game, and only then is the scene number checked and the trace opened. A failure up to there, or
 * in the script during the run, returns 2; a trace that cannot be committed returns 1.
 */
#include "app/headless.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/engine_setup.h"
#include "app/script_option.h"
#include "app/trace.h"
#include "base/files.h"
#include "platform/cloud/embedded_cloud.h"
#include "platform/core/world.h"
#include "platform/input/scripted_input.h"
#include "platform/ui/ui_system.h"
#include "scenes/game.h"

namespace velkaro {

int RunHeadless(const HeadlessOptions& options) {
  std::optional<ScriptedInput> script;
  if (!LoadScriptOption(options.input, script)) return 2;

  World world(WorldOptions{
      .seed = options.seed, .headless = true, .echoLog = false, .profileFolder = options.profile});
  if (!InstallHeadlessEngine(world, {.record = options.audioOut})) {
    std::fprintf(stderr, "velkaro: cannot record the sound into %s\n", options.audioOut.c_str());
    return 2;
  }
  if (auto error =
          InstallCloud(world, CloudSetup{options.cloud, options.profile, DefaultCloudSettingsFile()})) {
    std::fprintf(stderr, "velkaro: %s\n", error->c_str());
    return 2;
  }
  if (auto error = InstallRooms(world, DefaultGameSettingsFile(), true)) {
    std::fprintf(stderr, "velkaro: %s\n", error->c_str());
    return 2;
  }
  InstallGame(world);
  if (!world.scenes().Get(options.scene)) {
    std::fprintf(stderr, "velkaro: no scene %d (scenes are 0 to %d)\n", options.scene,
                 world.scenes().all().rbegin()->first);
    return 2;
  }

  // The trace replaces the file only when the run succeeds; a failed run leaves it as it was.
  std::optional<AtomicFileWriter> traceFile;
  // Declared after traceFile, so an early return destroys the writer before the stream it was
  // given.
  std::unique_ptr<TraceWriter> trace;
  if (options.trace) {
    auto begun = AtomicFileWriter::Begin(*options.trace);
    if (auto* error = std::get_if<std::string>(&begun)) {
      std::fprintf(stderr, "velkaro: --trace: %s\n", error->c_str());
      return 2;
    }
    traceFile.emplace(std::move(std::get<AtomicFileWriter>(begun)));
    trace = std::make_unique<TraceWriter>(world, traceFile->stream());
  }

  UiScriptActions ui(world);
  world.LoadScene(options.scene);
  // Rounded, not truncated: 10 s at 1/60 s is 600 frames even if the quotient lands just below.
  const long long frames = std::llround(options.seconds / options.frameDt);
  for (long long f = 0; f < frames; ++f) {
    if (script) {
      // Input due by now goes in before the frame runs, so that frame already sees it.
      if (auto error = script->ApplyDue(world.time().unscaledTime(), world.input(), ui)) {
        std::fprintf(stderr, "velkaro: %s\n", error->c_str());
        return 2;
      }
    }
    WaitForCloud(world);
    WaitForRooms(world);
    world.Frame(options.frameDt);
  }
  if (traceFile) {
    // The writer must be gone before the commit, as it holds the file's stream.
    trace.reset();
    if (auto error = traceFile->Commit()) {
      std::fprintf(stderr, "velkaro: the trace was not written: %s\n", error->c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace velkaro
