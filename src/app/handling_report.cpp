#include "app/handling_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

constexpr float kHundred = 100;    // km/h
constexpr float kSteadySlip = 15;  // degrees of body slip below which cornering counts as steady

// A pedal held at a value (or released) through the analog axis, as a gamepad trigger would.
void Pedal(ProvingSession& s, std::optional<float> value) { s.input().SetAnalogAxis("Vertical", value); }
void Wheel(ProvingSession& s, std::optional<float> value) { s.input().SetAnalogAxis("Horizontal", value); }

// Full throttle until the speed is reached; false when it is not within `seconds`.
bool AccelerateTo(ProvingSession& s, float kmh, double seconds = 40) {
  Pedal(s, 1);
  const double until = s.row().t + seconds;
  while (s.row().kmh < kmh) {
    if (s.row().t > until) return false;
    s.Frame();
  }
  return true;
}

// The throttle that makes the wheel-speed ceiling a little above the wheels' rolling speed at
// `kmh`: a cruise control, since the throttle sets a ceiling, not a torque.
float CruiseThrottle(float kmh, float radius) {
  const float rpm = kmh / 3.6f / radius * 60 / (2 * kPi);
  return Clamp(rpm * 1.05f / 5500 + 0.002f, 0.002f, 1.0f);
}

std::string Fixed(float v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
  return text;
}

float Flat(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// A test driver's steering for a right-hand circle about `centre`: pure pursuit of a point ahead
// on it, as an analog wheel.
float CircleSteer(ProvingSession& s, const CarDefinition& car, Vec3 centre, float circleRadius) {
  const ProvingRow& r = s.row();
  const Vec3 d = r.position - centre;
  const float phi = std::atan2(d.z, -d.x);
  const float ahead = std::max(8.0f, 0.6f * r.kmh / 3.6f);
  const float phiTarget = phi + ahead / circleRadius;
  const Vec3 aim = centre + circleRadius * Vec3(-std::cos(phiTarget), 0, std::sin(phiTarget));
  const Vec3 forward = s.car().transform().forward();
  float alpha = std::atan2(aim.x - r.position.x, aim.z - r.position.z) - std::atan2(forward.x, forward.z);
  alpha = std::remainder(alpha, 2 * kPi);
  const float wheelAngle = std::atan(2 * car.wheelbase * std::sin(alpha) / ahead) * kRad2Deg;
  const float lock = car.setting.maxSteerAngle / Clamp(r.speed / car.setting.maxSteerAngle, 1.0f, 10.0f);
  return Clamp(wheelAngle / lock, -1.0f, 1.0f);
}

// The skid pad: a test driver holds the car on a circle (pure pursuit of a point ahead on it,
// analog steering) while a cruise throttle creeps the speed up by 1 km/h a second. The figure is
// the highest v²/R held for a second on the line (within 2.5 m of the circle, body slip under 15°
// and steady): past it the car runs wide or spins.
float SkidPad(int carId, const std::string& surface, float circleRadius) {
  ProvingSession s(carId, surface);
  if (!s.ok()) return 0;
  const CarDefinition& car = CarCatalogue()[static_cast<size_t>(carId)];
  const Vec3 start = s.row().position;
  const Vec3 centre = start + Vec3(circleRadius, 0, 0);  // a right-hand circle from the start
  s.Advance(0.5);
  struct Sample {
    float g, beta;
    bool onLine;
  };
  std::deque<Sample> window;
  constexpr size_t kWindow = 50;
  float best = 0, target = 25;
  int offLine = 0;
  for (int frame = 0; frame < 150 * 50 && offLine < 150; ++frame) {
    target += 1.0f * kProvingFrameSeconds;
    const ProvingRow& r = s.row();
    Wheel(s, CircleSteer(s, car, centre, circleRadius));
    // Just enough throttle: the ceiling a little above the speed the car does now.
    Pedal(s, CruiseThrottle(std::min(target, r.kmh + 3), car.wheel.Radius));
    s.Frame();
    const ProvingRow& now = s.row();
    if (std::abs(now.beta) > 60) break;  // spun
    const float radius = Flat(now.position - centre);
    const float v = s.car().myRigidbody->speed();
    const bool onLine = std::abs(radius - circleRadius) < 2.5f;
    offLine = onLine ? 0 : offLine + 1;
    window.push_back({v * v / radius / kGravity, now.beta, onLine});
    if (window.size() > kWindow) window.pop_front();
    if (window.size() < kWindow) continue;
    float sum = 0, lowBeta = 1e9f, highBeta = -1e9f;
    bool allOnLine = true;
    for (const Sample& w : window) {
      sum += w.g;
      lowBeta = std::min(lowBeta, w.beta);
      highBeta = std::max(highBeta, w.beta);
      allOnLine = allOnLine && w.onLine;
    }
    const bool steady =
        allOnLine && std::max(std::abs(lowBeta), std::abs(highBeta)) < kSteadySlip && highBeta - lowBeta < 3;
    if (steady) best = std::max(best, sum / kWindow);
  }
  return best;
}

}  // namespace

DriftSweep FullDriftSweep() { return {{70, 80, 90, 100, 110}, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}, {1, -1}}; }
DriftSweep QuickDriftSweep() { return {{70, 90, 110}, {0.3f, 0.7f}, {1}}; }

std::optional<float> MeasureZeroToHundred(int carId) {
  ProvingSession s(carId, kStreetTag);
  if (!s.ok()) return std::nullopt;
  s.Advance(1);
  const double start = s.row().t;
  if (!AccelerateTo(s, kHundred, 30)) return std::nullopt;
  return static_cast<float>(s.row().t - start);
}

std::optional<float> MeasureBraking(int carId, const std::string& surface) {
  ProvingSession s(carId, surface);
  if (!s.ok()) return std::nullopt;
  s.Advance(0.5);
  if (!AccelerateTo(s, kHundred)) return std::nullopt;
  Pedal(s, -1);
  const Vec3 from = s.row().position;
  const Vec3 heading = s.car().transform().forward();
  for (int frame = 0; frame < 30 * 50; ++frame) {
    s.Frame();
    const bool backwards = Dot(s.car().myRigidbody->velocity(), heading) < 0;
    if (s.row().kmh < 1 || backwards) return Flat(s.row().position - from);
  }
  return std::nullopt;
}

float MeasureCornering(int carId, const std::string& surface) {
  float best = 0;
  for (float radius : {30.0f, 60.0f}) best = std::max(best, SkidPad(carId, surface, radius));
  return best;
}

float MeasureHandbrakeStraight(int carId) {
  float worst = 0;
  // With the throttle held and with it released: a player does either.
  for (bool throttle : {true, false}) {
    ProvingSession s(carId, kStreetTag);
    if (!s.ok()) return 180;
    s.Advance(0.5);
    if (!AccelerateTo(s, kHundred)) return 180;
    const float heading = s.row().heading;
    Pedal(s, throttle ? std::optional<float>(1) : std::nullopt);
    s.input().SetKey("space", true);
    for (int frame = 0; frame < 4 * 50 && s.row().kmh > 5; ++frame) {
      s.Frame();
      float off = std::fmod(std::abs(s.row().heading - heading), 360.0f);
      if (off > 180) off = 360 - off;
      worst = std::max(worst, off);
    }
  }
  return worst;
}

PowerOversteer MeasurePowerOversteer(int carId) {
  PowerOversteer out;
  ProvingSession s(carId, kStreetTag);
  if (!s.ok()) return out;
  const CarDefinition& car = CarCatalogue()[static_cast<size_t>(carId)];
  const float radius = car.wheel.Radius;
  s.Advance(0.5);
  // A corner the car holds: a 30 m circle on a cruise creeping up to 50 km/h (about 0.65 g), the
  // steering found by the pursuit driver and averaged over the last two seconds. (Steering held at
  // 0.6 of the lock, as this run did, asks a 6 m circle at 50 km/h: every car slid round and round
  // at under 30 km/h, and the figures were read somewhere in that.)
  constexpr float kCornerRadius = 30;
  constexpr float kCornerKmh = 50;
  const Vec3 centre = s.row().position + Vec3(kCornerRadius, 0, 0);
  float held = 0;
  int heldFrames = 0;
  for (int frame = 0; frame < 8 * 50; ++frame) {
    const float steer = CircleSteer(s, car, centre, kCornerRadius);
    Wheel(s, steer);
    Pedal(s, CruiseThrottle(std::min(kCornerKmh, s.row().kmh + 5), radius));
    s.Frame();
    if (frame >= 6 * 50) {
      held += steer;
      ++heldFrames;
    }
  }
  out.steadySlip = s.row().beta;
  // The throttle floored for a second and a half with the steering held, then lifted to a cruise.
  Wheel(s, held / static_cast<float>(heldFrames));
  Pedal(s, 1);
  for (int frame = 0; frame < 75; ++frame) {
    s.Frame();
    out.slip = std::max(out.slip, s.row().beta);
    out.spun = out.spun || std::abs(s.row().beta) > kSpinSlip;
  }
  Pedal(s, CruiseThrottle(40, radius));
  for (int frame = 0; frame < 100; ++frame) {
    s.Frame();
    out.spun = out.spun || std::abs(s.row().beta) > kSpinSlip;
  }
  out.recovered = !out.spun && std::abs(s.row().beta) < 8;
  return out;
}

CarHandling MeasureHandling(int carId, const DriftSweep& sweep) {
  CarHandling h;
  const CarDefinition& def = CarCatalogue()[static_cast<size_t>(carId)];
  h.carId = carId;
  h.name = def.name;
  h.drive = def.drive == DriveLayout::front ? "front" : def.drive == DriveLayout::rear ? "rear" : "all";
  h.zeroToHundred = MeasureZeroToHundred(carId);
  h.brakingStreet = MeasureBraking(carId, std::string(kStreetTag));
  h.brakingSand = MeasureBraking(carId, std::string(kSandTag));
  h.corneringStreet = MeasureCornering(carId, std::string(kStreetTag));
  h.corneringSand = MeasureCornering(carId, std::string(kSandTag));
  h.handbrakeYaw = MeasureHandbrakeStraight(carId);
  const PowerOversteer power = MeasurePowerOversteer(carId);
  h.powerOversteer = power.slip;
  h.oversteerRecovered = power.recovered;
  h.oversteerSpun = power.spun;
  for (float entry : sweep.entryKmh)
    for (float hold : sweep.handbrakeSeconds)
      for (int direction : sweep.directions) {
        const DriftAttempt a{entry, hold, direction};
        h.drifts.push_back({a, RunDriftAttempt(carId, a)});
      }
  return h;
}

DriftSummary SummarizeDrifts(const CarHandling& car) {
  DriftSummary s;
  std::vector<float> holds;
  float slipSum = 0;
  std::vector<float> entries;
  for (const CarHandling::Attempt& a : car.drifts) {
    s.attempts += 1;
    s.spins += a.outcome.spun;
    holds.push_back(a.outcome.holdSeconds);
    s.bestHold = std::max(s.bestHold, a.outcome.holdSeconds);
    if (a.outcome.holdSeconds >= 3) {
      s.held += 1;
      slipSum += a.outcome.meanSlip;
    }
    if (std::find(entries.begin(), entries.end(), a.attempt.entryKmh) == entries.end())
      entries.push_back(a.attempt.entryKmh);
  }
  if (!holds.empty()) {
    std::sort(holds.begin(), holds.end());
    const size_t n = holds.size();
    s.medianHold = n % 2 ? holds[n / 2] : 0.5f * (holds[n / 2 - 1] + holds[n / 2]);
  }
  if (s.held > 0) s.meanSlip = slipSum / static_cast<float>(s.held);
  for (float e : entries) {
    const bool any = std::any_of(car.drifts.begin(), car.drifts.end(), [&](const CarHandling::Attempt& a) {
      return a.attempt.entryKmh == e && a.outcome.holdSeconds >= 3;
    });
    if (!any) s.entriesNeverHeld.push_back(e);
  }
  return s;
}

std::vector<std::string> HandlingFailures(const CarHandling& car) {
  std::vector<std::string> out;
  auto fail = [&](std::string line) { out.push_back(std::move(line)); };
  if (!car.zeroToHundred)
    fail("0-100 km/h: never reached");
  else if (*car.zeroToHundred < 3.5f || *car.zeroToHundred > 8)
    fail("0-100 km/h in " + Fixed(*car.zeroToHundred, 2) + " s (3.5 to 8 s)");
  if (!car.brakingStreet)
    fail("braking 100-0 on the street: never stopped");
  else if (*car.brakingStreet < 33 || *car.brakingStreet > 42)
    fail("braking 100-0 on the street in " + Fixed(*car.brakingStreet, 1) + " m (33 to 42 m)");
  if (car.corneringStreet < 0.95f || car.corneringStreet > 1.3f)
    fail("cornering on the street " + Fixed(car.corneringStreet, 2) + " g (0.95 to 1.3 g)");
  if (car.corneringSand > 0.85f * car.corneringStreet)
    fail("cornering on sand " + Fixed(car.corneringSand, 2) + " g, " +
         Fixed(car.corneringStreet > 0 ? car.corneringSand / car.corneringStreet : 0, 2) +
         " of the street's (at most 0.85)");
  if (!car.brakingSand)
    fail("braking 100-0 on sand: never stopped");
  else if (car.brakingStreet && *car.brakingStreet / *car.brakingSand > 0.85f)
    fail("braking on sand in " + Fixed(*car.brakingSand, 1) + " m: " +
         Fixed(*car.brakingStreet / *car.brakingSand, 2) + " of the street's deceleration (at most 0.85)");
  if (car.handbrakeYaw > 30)
    fail("a straight handbrake pull at 100 km/h turns the car " + Fixed(car.handbrakeYaw, 0) +
         " deg (at most 30)");
  if (car.drive == "rear" && (car.powerOversteer < 10 || !car.oversteerRecovered))
    fail("power oversteer: " + Fixed(car.powerOversteer, 0) + " deg of slip on the throttle (10 or more), " +
         (car.oversteerRecovered ? "recovered" : "not recovered after lifting"));
  if (car.drive != "rear" && car.oversteerSpun) fail("floored in a steady corner it spins");
  const DriftSummary d = SummarizeDrifts(car);
  if (d.attempts > 0) {
    for (float e : d.entriesNeverHeld) fail("no drift entered at " + Fixed(e, 0) + " km/h held 3 s");
    if (d.spins * 4 > d.attempts)
      fail("the drift driver spun in " + std::to_string(d.spins) + " of " + std::to_string(d.attempts) +
           " attempts (at most a quarter)");
  }
  return out;
}

std::string HandlingTable(const std::vector<CarHandling>& cars) {
  std::string out;
  char line[400];
  std::snprintf(line, sizeof line, "%-9s %-5s %7s %8s %8s %7s %6s %8s %6s %6s | %7s %6s %6s %6s %6s\n", "car",
                "drive", "0-100 s", "brake m", "corner g", "sand g", "sand/s", "sand brk", "hb deg", "pow ov",
                "drift>3s", "best s", "med s", "slip", "spins");
  out += line;
  auto opt = [](const std::optional<float>& v) {
    char b[16];
    if (v)
      std::snprintf(b, sizeof b, "%.2f", *v);
    else
      std::snprintf(b, sizeof b, "-");
    return std::string(b);
  };
  for (const CarHandling& c : cars) {
    const DriftSummary d = SummarizeDrifts(c);
    char held[16], spins[16], pow[16];
    std::snprintf(held, sizeof held, "%d/%d", d.held, d.attempts);
    std::snprintf(spins, sizeof spins, "%d/%d", d.spins, d.attempts);
    std::snprintf(pow, sizeof pow, "%.0f%s", c.powerOversteer, c.oversteerRecovered ? "" : "!");
    std::snprintf(
        line, sizeof line, "%-9s %-5s %7s %8s %8.2f %7.2f %6.2f %8s %6.0f %6s | %7s %6.2f %6.2f %6.1f %6s\n",
        c.name.c_str(), c.drive.c_str(), opt(c.zeroToHundred).c_str(), opt(c.brakingStreet).c_str(),
        c.corneringStreet, c.corneringSand, c.corneringStreet > 0 ? c.corneringSand / c.corneringStreet : 0,
        opt(c.brakingSand).c_str(), c.handbrakeYaw, pow, held, d.bestHold, d.medianHold, d.meanSlip, spins);
    out += line;
  }
  for (const CarHandling& c : cars)
    for (const std::string& f : HandlingFailures(c)) out += c.name + ": " + f + "\n";
  return out;
}

}  // namespace velkaro
