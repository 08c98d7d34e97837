// Sections: options | the attract mode | screenshots | the loop
#include "app/windowed.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include "ai/autopilot.h"
#include "app/ad_posters.h"
#include "app/car_icons.h"
#include "app/engine_setup.h"
#include "app/frame_stats.h"
#include "app/screenshot_folder.h"
#include "app/script_option.h"
#include "platform/audio/audio_system.h"
#include "platform/cloud/embedded_cloud.h"
#include "platform/core/world.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/png_file.h"
#include "platform/gl/scene_renderer.h"
#include "platform/gl/ui_painter.h"
#include "platform/input/scripted_input.h"
#include "platform/render/render_settings.h"
#include "platform/ui/ui_system.h"
#include "platform/window/game_window.h"
#include "platform/window/input_devices.h"
#include "race/game_center.h"
#include "race/pause_menu.h"
#include "race/race_manager.h"
#include "scenes/game.h"

namespace velkaro {

// --- options ---------------------------------------------------------------------------------

std::optional<TimedScreenshot> ParseTimedScreenshot(const std::string& text) {
  // Splits at the first colon, so the file name may hold more of them: "3:a:b.png" gives 3 s and
  // "a:b.png". An empty time or an empty name is refused.
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  try {
    size_t used = 0;
    const double t = std::stod(text.substr(0, colon), &used);
    // stod stops at the first character it cannot use, so "12x:a.png" leaves used at 2 while colon
    // is 3 and is refused. Writing the test as !(t >= 0) refuses NaN along with negative times,
    // and the upper bound refuses infinity.
    if (used != colon || !(t >= 0) || t > 1e6) return std::nullopt;
    return TimedScreenshot{t, text.substr(colon + 1)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::pair<int, int>> ParseWindowSize(const std::string& text) {
  int w = 0, h = 0;
  char x = 0;
  char rest = 0;
  // The last %c matches only if something follows the height. "1280x720" converts three items,
  // "1280x720p" four and "1280x" two, so a count of exactly three means a complete size with
  // nothing after it.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x') return std::nullopt;
  if (w < 64 || h < 64 || w > 8192 || h > 8192) return std::nullopt;
  return std::pair{w, h};
}

namespace {

// The value matters only as a difference between two readings of the same clock. The thread clock
// leaves out the work of other threads; the process clock includes it.
double CpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// --- the attract mode ------------------------------------------------------------------------

// Once per map scene, when the spawner has placed the player's car: the autopilot takes it.
void DriveWithAutopilot(World& world) {
  RaceManager* race = world.FindObjectOfType<RaceManager>();
  GameCenter* spawner = world.FindObjectOfType<GameCenter>();
  // The loop calls this after each simulated frame of a map scene, so returning early just means
  // trying again on the next frame until the race, the spawner, the car and the route all exist.
  if (!race || !spawner || !race->player || !spawner->waypointAI) return;
  GameObject& car = race->player->gameObject();
  // Keeps the repeated calls from adding a second Autopilot to the same car.
  if (car.GetComponent<Autopilot>()) return;
  car.AddComponent<Autopilot>().route = spawner->waypointAI;
  world.CompleteCreation();
}

// --- screenshots -----------------------------------------------------------------------------

bool SaveShot(World& world, glm::ivec2 size, const std::filesystem::path& file) {
  if (file.has_parent_path()) {
    // With an error code, create_directories does not throw for a file system error. The code is
    // not examined: whether the shot counts as saved rests on WritePng alone.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
  }
  // The loop calls this after both draws and before Swap, because OpenGL leaves the back buffer
  // undefined once it has been swapped.
  if (auto error = WritePng(file, ReadWindowPixels(size))) {
    world.log().Write("Screenshot not saved: " + *error);
    return false;
  }
  return true;
}

void SaveKeyScreenshot(World& world, glm::ivec2 size) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path path = ScreenshotPath(ScreenshotFolder(), local);
  if (SaveShot(world, size, path)) {
    world.log().Write("Screenshot saved to " + path.string());
    std::printf("velkaro: screenshot saved to %s\n", path.c_str());
  }
}

// The pause menu of a map scene: Escape (or Start) opens and closes it; losing the focus opens it.
void TogglePause(World& world, bool onlyOpen) {
  // A scene without a pause menu is left alone. With onlyOpen set, a menu that is already open
  // stays open, so losing the focus twice does not resume the race.
  PauseMenu* menu = world.FindObjectOfType<PauseMenu>();
  if (!menu) return;
  if (!menu->paused())
    menu->Pause();
  else if (!onlyOpen)
    menu->Resume();
}

}  // namespace

// --- the loop --------------------------------------------------------------------------------

int RunWindowed(const WindowedOptions& options) {
  // Everything that can be refused as bad input is checked before the window opens, and those
  // paths return 2.
  std::optional<ScriptedInput> script;
  if (!LoadScriptOption(options.input, script)) return 2;

  // The advert settings file; without one, the window's defaults.
  std::string adsError;
  const std::optional<AdSettings> ads =
      LoadAdSettings(DefaultAdSettingsFile(), DefaultAdSettings(false), adsError);
  if (!ads) {
    std::fprintf(stderr, "velkaro: %s\n", adsError.c_str());
    return 2;
  }

  World world(WorldOptions{
      .seed = options.seed, .headless = false, .echoLog = true, .profileFolder = options.profile});
  if (!InstallWindowedEngine(world, *ads, options.audioOut)) {
    std::fprintf(stderr, "velkaro: cannot record the sound into %s\n", options.audioOut.c_str());
    return 2;
  }
  if (auto problem =
          InstallCloud(world, CloudSetup{options.cloud, options.profile, DefaultCloudSettingsFile()})) {
    std::fprintf(stderr, "velkaro: %s\n", problem->c_str());
    return 2;
  }
  if (auto problem = InstallRooms(world, DefaultGameSettingsFile(), false)) {
    std::fprintf(stderr, "velkaro: %s\n", problem->c_str());
    return 2;
  }
  InstallGame(world);
  if (!world.scenes().Get(options.scene)) {
    std::fprintf(stderr, "velkaro: no scene %d (scenes are 0 to %d)\n", options.scene,
                 world.scenes().all().rbegin()->first);
    return 2;
  }

  std::string error;
  // Vsync is dropped when the frame time is fixed, since such a run need not keep pace with the
  // display.
  std::unique_ptr<GameWindow> window = GameWindow::Open({.title = "Velkaro",
                                                         .size = {options.width, options.height},
                                                         .vsync = options.vsync && !options.frameDt,
                                                         .fullscreen = options.fullscreen},
                                                        error);
  if (!window) {
    std::fprintf(stderr, "velkaro: %s\n", error.c_str());
    return 3;
  }
  // Made after the window because they need its OpenGL context, and held by pointer so that they
  // can be released explicitly at the end.
  auto renderer = std::make_unique<SceneRenderer>();
  auto painter = std::make_unique<UiPainter>();
  RenderCarIcons(*renderer, painter->pictures());
  AddAdPosters(painter->pictures());
  InputDevices devices;
  UiScriptActions ui(world);
  RenderSettings& settings = world.System<RenderSettings>();

  world.LoadScene(options.scene);
  // A copy, because the loop erases the shots it has dealt with.
  std::vector<TimedScreenshot> shots = options.screenshots;
  FrameStats stats;
  const AudioSystem* audio = world.FindSystem<AudioSystem>();
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  int exitCode = 0;
  for (long long frame = 0;; ++frame) {
    const Clock::time_point start = Clock::now();
    const double processStart = ProcessCpuMs();
    // Read anew each frame, so a resized window reaches the canvases, the input mapping, the
    // drawing and the screenshots of the same frame.
    const glm::ivec2 size = window->drawableSize();
    const float uiScale = UiScaleFor(size);
    FitCanvases(world, size, uiScale);

    const WindowEvents events = devices.Poll(world, *window, *painter, uiScale);
    // Leaves the loop before this frame is simulated or drawn; the waiting and saving below still
    // happen.
    if (events.quit) break;
    // Scenes from 2 up count as map scenes here, for the focus test below and for the autopilot.
    if (events.pause && world.activeScene() >= 2) TogglePause(world, false);
    if (events.focusLost && options.pauseOnFocusLoss && world.activeScene() >= 2) TogglePause(world, true);
    // Applied before world.Frame, so a step that is due acts on the frame about to be simulated.
    // The time compared is the one the previous frame ended with. A failing step still goes
    // through the normal shutdown, with exit code 2.
    if (script) {
      if (auto problem = script->ApplyDue(world.time().unscaledTime(), world.input(), ui)) {
        std::fprintf(stderr, "velkaro: %s\n", problem->c_str());
        exitCode = 2;
        break;
      }
    }

    // A scripted run on fixed frame times waits for the cloud as a headless run does, so its steps
    // meet the same answers however fast the service is; a player's frames never wait.
    if (script && options.frameDt) WaitForCloud(world);

    // Measured from the start of one frame to the start of the next, so drawing, swapping and the
    // pacing sleep are included.
    const double wallDt = std::chrono::duration<double>(start - last).count();
    last = start;
    // The first frame has no earlier one to measure from and counts as 1/60 s. A stall of 3 s
    // advances the game by 0.25 s, not by one huge step. A fixed frame time bypasses both rules.
    const double dt = options.frameDt ? *options.frameDt : std::min(0.25, frame == 0 ? 1.0 / 60 : wallDt);
    const double simStart = ThreadCpuMs();
    world.Frame(dt);
    const double simMs = ThreadCpuMs() - simStart;
    if (options.autopilot && world.activeScene() >= 2) DriveWithAutopilot(world);
    // Set again on every frame, after the simulation, so that a change made during the frame does
    // not outlast it.
    if (options.quality) settings.SetQualityLevel(*options.quality);

    const double drawStart = ThreadCpuMs();
    // Scaled by timeScale, so at a scale of 0 the renderer is given no elapsed time.
    const DrawStats scene = renderer->Draw(world, size, static_cast<float>(dt * world.time().timeScale));
    // Real time from the steady clock, which runs on while game time is scaled or stopped.
    const double seconds = std::chrono::duration<double>(start.time_since_epoch()).count();
    const DrawStats overlay = painter->Draw(world, size, uiScale, devices.pointer(), seconds);
    const double cpuMs = ThreadCpuMs() - drawStart;

    const double now = world.time().unscaledTime();
    for (auto it = shots.begin(); it != shots.end();) {
      // The tolerance absorbs rounding in summed frame times. Ten steps of 0.1 add up to
      // 0.9999999999999999, and a shot due at 1.0 should still be taken on the tenth frame, not
      // the eleventh.
      if (now + 1e-9 < it->time) {
        ++it;
        continue;
      }
      if (SaveShot(world, size, it->file))
        std::printf("velkaro: screenshot at %.2f s: %s\n", now, it->file.c_str());
      // Erased even when saving failed, so a bad path is reported once and not on every later
      // frame. erase returns the next element, which is why the loop header does not advance.
      it = shots.erase(it);
    }
    if (events.screenshot) SaveKeyScreenshot(world, size);
    window->Swap();
    if (frame == 0) stats.SetFirstFrameSeconds(SecondsSinceProcessStart());
    // Taken after Swap and before the pacing sleep, so it covers the work and any wait for vsync
    // but not the deliberate idling. The process CPU time below sums over threads and can exceed
    // it.
    const double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (now >= options.frameStatsAfter)
      stats.Add({frameMs, cpuMs, simMs, ProcessCpuMs() - processStart, audio ? audio->lastFrameCpuMs() : 0,
                 scene.drawCalls + overlay.drawCalls, scene.triangles + overlay.triangles});

    if (options.quitAfter && now >= *options.quitAfter) break;
    // Frame pacing: no faster than the target frame rate (30 in the menus, the setting in races).
    const int target = settings.targetFrameRate();
    // The deadline counts from the start of the frame, so work already done is part of it: at 30
    // frames per second, a frame that took 12 ms sleeps about 21 ms. A deadline already past
    // returns at once. Fixed frame times run unpaced.
    if (!options.frameDt && target > 0) {
      const auto next =
          start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
      std::this_thread::sleep_until(next);
    }
  }

  // Closing the window keeps what the player did: an upload just made lands (or is kept as owed)
  // before the profile is written.
  WaitForCloud(world);
  // Belongs between the wait and the save, so that work queued for the main thread has run before
  // the profile is written.
  world.mainThread()->Drain();
  // A failed save is reported on stderr but leaves the exit code as it is.
  if (!world.prefs().Save()) std::fprintf(stderr, "velkaro: the profile could not be saved\n");
  if (options.frameStats) {
    const glm::ivec2 size = window->drawableSize();
    if (auto problem =
            stats.Write(*options.frameStats, GlRendererName(), size.x, size.y, settings.qualityLevel())) {
      std::fprintf(stderr, "velkaro: %s\n", problem->c_str());
      if (exitCode == 0) exitCode = 2;
    }
  }
  // Released while the window, and with it the OpenGL context, still exists.
  painter.reset();
  renderer.reset();
  return exitCode;
}

}  // namespace velkaro
