#include "account/rechtsstand_sperre.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace quorvel::account::rechtsstand_sperre {
namespace {

struct Zustand {
  std::mutex lock;
  std::shared_ptr<platform::Clock> uhr;
  // The last refusal; none since the start or the last release. (A virtual
  // clock may well stand at 0.0, so no reading is taken to mean "none".)
  std::optional<double> seit;
  std::vector<std::pair<Marke, Hoerer>> hoerer;
  Marke naechste = 1;
};

Zustand& z() {
  static Zustand zustand;
  return zustand;
}

double jetzt(Zustand& s) { return (s.uhr ? *s.uhr : *platform::system_clock()).seconds(); }

bool zu(Zustand& s, double now) { return s.seit && now - *s.seit < PAUSE_S; }

bool pruefe(std::optional<int> status, const nlohmann::ordered_json& body) noexcept {
  try {
    if (status != 403 && status != 409) return false;
    if (!body.is_object()) return false;
    const auto it = body.find("code");
    if (it == body.end() || !it->is_string() || it->get<std::string>() != CODE) return false;
    melden();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void melden() noexcept {
  std::vector<std::pair<Marke, Hoerer>> zu_rufen;
  try {
    auto& s = z();
    const std::lock_guard lock(s.lock);
    const double now = jetzt(s);
    const bool neu = !zu(s, now);
    s.seit = now;
    if (neu) zu_rufen = s.hoerer;
  } catch (...) {
    return;
  }
  for (auto& [marke, fn] : zu_rufen) {
    try {
      fn();
    } catch (...) {
    }
  }
}

bool aus_antwort(std::optional<int> status, const nlohmann::ordered_json& body) noexcept { return pruefe(status, body); }

bool gesperrt() noexcept {
  try {
    auto& s = z();
    const std::lock_guard lock(s.lock);
    return zu(s, jetzt(s));
  } catch (...) {
    return false;
  }
}

void freigeben() noexcept {
  auto& s = z();
  const std::lock_guard lock(s.lock);
  s.seit.reset();
}

Marke bei_meldung(Hoerer fn) {
  auto& s = z();
  const std::lock_guard lock(s.lock);
  const Marke marke = s.naechste++;
  s.hoerer.emplace_back(marke, std::move(fn));
  return marke;
}

void nicht_mehr_melden(Marke marke) noexcept {
  auto& s = z();
  const std::lock_guard lock(s.lock);
  std::erase_if(s.hoerer, [marke](const auto& h) { return h.first == marke; });
}

void setze_uhr(std::shared_ptr<platform::Clock> uhr) {
  auto& s = z();
  const std::lock_guard lock(s.lock);
  s.uhr = std::move(uhr);
  s.seit.reset();
}

}  // namespace quorvel::account::rechtsstand_sperre
