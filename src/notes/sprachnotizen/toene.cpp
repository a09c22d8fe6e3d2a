#include "notes/sprachnotizen/toene.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "platform/audio_device.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <numbers>
#include <stdexcept>
#include <typeinfo>

namespace quorvel::sprachnotizen::toene {
namespace {

constexpr double E5 = 659.255;
constexpr double H5 = 987.767;
constexpr double ANSTIEG_S = 0.008;
constexpr double GLEIT_S = 0.03;
constexpr double AUSKLANG_S = 0.04;

struct Stimme {
  double start_s, dauer_s, frequenz, gleiten, lautstaerke;
};
constexpr std::array<Stimme, 2> AN_STIMMEN{{{0.0, 0.15, E5, 0.97, 0.85}, {0.095, 0.17, H5, 0.97, 1.0}}};
constexpr std::array<Stimme, 2> AUS_STIMMEN{{{0.0, 0.15, H5, 1.02, 0.9}, {0.095, 0.185, E5, 1.02, 1.0}}};
constexpr std::array<std::pair<double, double>, 4> OBERTOENE{{{1.0, 1.0}, {1.0035, 0.45}, {2.0, 0.1}, {3.0, 0.03}}};

}  // namespace

std::vector<double> huellkurve(std::span<const double> t, double dauer) {
  std::vector<double> aus(t.size(), 0.0);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!(t[i] >= 0.0 && t[i] < dauer)) continue;
    const double anstieg = t[i] < ANSTIEG_S ? 0.5 - 0.5 * std::cos(std::numbers::pi * t[i] / ANSTIEG_S) : 1.0;
    const double abfall = std::exp(-std::max(t[i] - ANSTIEG_S, 0.0) / (dauer * 0.42));
    const double rest = dauer - t[i];
    const double ausklang = rest < AUSKLANG_S ? 0.5 - 0.5 * std::cos(std::numbers::pi * rest / AUSKLANG_S) : 1.0;
    aus[i] = (anstieg * abfall) * ausklang;
  }
  return aus;
}

std::vector<float> abtastwerte(std::string_view ton, double rate) {
  const double r = std::max(std::trunc(rate), 8000.0);
  std::span<const Stimme> stimmen;
  double spitze = 0.0;
  if (ton == AN) {
    stimmen = AN_STIMMEN;
    spitze = 0.6309573444801932;
  } else if (ton == AUS) {
    stimmen = AUS_STIMMEN;
    spitze = 0.5308844442309884;
  } else {
    throw std::invalid_argument("kein Ton namens " + std::string(ton));
  }
  double ende = 0.0;
  for (const Stimme& s : stimmen) ende = std::max(ende, s.start_s + s.dauer_s);
  const auto n = static_cast<std::size_t>(std::ceil(ende * r)) + 1;
  std::vector<double> puffer(n, 0.0);
  for (const Stimme& s : stimmen) {
    const auto start = static_cast<long long>(std::nearbyint(s.start_s * r));
    const long long laenge =
        std::min(static_cast<long long>(std::nearbyint(s.dauer_s * r)), static_cast<long long>(n) - start);
    if (laenge <= 0) continue;
    std::vector<double> t(static_cast<std::size_t>(laenge));
    std::vector<double> f(t.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
      t[k] = static_cast<double>(k) / r;
      const double g = std::min(t[k] / GLEIT_S, 1.0);
      f[k] = s.frequenz * (s.gleiten + (1.0 - s.gleiten) * (1.0 - (1.0 - g) * (1.0 - g)));
    }
    std::vector<double> wert(t.size(), 0.0);
    for (const auto& [vielfach, anteil] : OBERTOENE) {
      double phase = 0.0;
      for (std::size_t k = 0; k < t.size(); ++k) {
        phase += ((2.0 * std::numbers::pi * f[k]) * vielfach) / r;
        wert[k] += anteil * std::sin(phase);
      }
    }
    const std::vector<double> h = huellkurve(t, s.dauer_s);
    for (std::size_t k = 0; k < t.size(); ++k) {
      puffer[static_cast<std::size_t>(start) + k] += (wert[k] * s.lautstaerke) * h[k];
    }
  }
  double hoechst = 0.0;
  for (double v : puffer) hoechst = std::max(hoechst, std::abs(v));
  if (hoechst > 0) {
    const double faktor = spitze / hoechst;
    for (double& v : puffer) v *= faktor;
  }
  return std::vector<float>(puffer.begin(), puffer.end());
}

std::vector<float> ton_an() { return abtastwerte(AN); }
std::vector<float> ton_aus() { return abtastwerte(AUS); }

std::vector<float> mit_stille(std::span<const float> werte, int rate) {
  const auto vorn = static_cast<std::size_t>(std::nearbyint(STILLE_VORN_S * rate));
  const auto hinten = static_cast<std::size_t>(std::nearbyint(STILLE_HINTEN_S * rate));
  std::vector<float> aus(vorn, 0.0f);
  aus.insert(aus.end(), werte.begin(), werte.end());
  aus.insert(aus.end(), hinten, 0.0f);
  return aus;
}

double lautstaerke_geklemmt(double l) {
  if (std::isnan(l)) return 1.0;
  return std::clamp(l, 0.0, 1.0);
}

void GeraeteWiedergabe::abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                                  double lautstaerke) {
  std::optional<int> nummer;
  if (geraet && !geraet->empty()) {
    const int n = system_->device_count();
    for (int i = 0; i < n; ++i) {
      const auto d = system_->device(i);
      if (!d.ok()) throw std::runtime_error(d.error_text);
      if (d.value.max_output_channels > 0 && d.value.name == *geraet) {
        nummer = i;
        break;
      }
    }
  }
  const auto faktor = static_cast<float>(lautstaerke_geklemmt(lautstaerke));
  std::vector<float> leiser(werte.size());
  for (std::size_t i = 0; i < werte.size(); ++i) leiser[i] = std::clamp(werte[i] * faktor, -1.0f, 1.0f);
  const auto r = system_->play_blocking(mit_stille(leiser, rate), rate, nummer);
  if (!r.ok()) throw std::runtime_error(r.error_text);
}

std::vector<std::string> ausgabegeraete(platform::audio::AudioSystem& s) noexcept {
  try {
    std::optional<int> wasapi;
    const auto apis = s.host_apis();
    for (std::size_t i = 0; i < apis.size(); ++i) {
      if (apis[i].name.find("WASAPI") != std::string::npos) {
        wasapi = static_cast<int>(i);
        break;
      }
    }
    std::vector<std::string> namen;
    const int n = s.device_count();
    for (int i = 0; i < n; ++i) {
      const auto d = s.device(i);
      if (!d.ok()) return {};
      if (d.value.max_output_channels <= 0 || (wasapi && d.value.hostapi != *wasapi)) continue;
      std::string name = text::to_utf8(text::strip(text::from_utf8(d.value.name)));
      if (name.empty() || std::find(namen.begin(), namen.end(), name) != namen.end()) continue;
      namen.push_back(std::move(name));
    }
    return namen;
  } catch (...) {
    return {};
  }
}

void PufferWiedergabe::abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                                 double lautstaerke) {
  std::lock_guard lock(lock_);
  gespielt_.push_back({werte.size(), rate, geraet, lautstaerke});
}

std::vector<PufferWiedergabe::Gespielt> PufferWiedergabe::gespielt() const {
  std::lock_guard lock(lock_);
  return gespielt_;
}

struct Glockenspiel::Faden {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool fertig = false;
};

Glockenspiel::~Glockenspiel() { beenden(1.0); }

void Glockenspiel::ton_im_hintergrund(std::shared_ptr<Wiedergabe> w, std::vector<float> werte, int rate,
                                      std::optional<std::string> geraet, double lautstaerke,
                                      std::function<void(const std::string&)> bei_fehler) {
  auto f = std::make_shared<Faden>();
  {
    std::lock_guard lock(mutex_);
    // Chimes that ended are joined here, so the list never grows.
    std::erase_if(faeden_, [](const std::shared_ptr<Faden>& alt) {
      std::lock_guard l(alt->mutex);
      if (!alt->fertig) return false;
      alt->thread.join();
      return true;
    });
    faeden_.push_back(f);
  }
  f->thread = std::thread([f, w = std::move(w), werte = std::move(werte), rate, geraet = std::move(geraet),
                           lautstaerke, bei_fehler = std::move(bei_fehler)] {
    hoeren::faden_benennen("sprachnotizen-ton");
    try {
      w->abspielen(werte, rate, geraet, lautstaerke_geklemmt(lautstaerke));
    } catch (const std::exception& e) {
      try {
        if (bei_fehler) bei_fehler(*e.what() ? std::string(e.what()) : std::string(typeid(e).name()));
      } catch (...) {
      }
    } catch (...) {
    }
    std::lock_guard lock(f->mutex);
    f->fertig = true;
    f->cv.notify_all();
  });
}

bool Glockenspiel::beenden(double frist_s) {
  std::vector<std::shared_ptr<Faden>> faeden;
  {
    std::lock_guard lock(mutex_);
    faeden = std::move(faeden_);
  }
  const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s);
  bool alle = true;
  for (const auto& f : faeden) {
    bool fertig = false;
    {
      std::unique_lock lock(f->mutex);
      fertig = f->cv.wait_until(lock, ende, [&] { return f->fertig; });
    }
    if (fertig) {
      f->thread.join();
    } else {
      // A playback stuck in the library holds only its own shared state.
      f->thread.detach();
      alle = false;
    }
  }
  return alle;
}

}  // namespace quorvel::sprachnotizen::toene
