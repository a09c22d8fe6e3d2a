#include "files/tonwerk/stille.h"

#include "dictation/audio/stimmerkenner.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/audio.h"
#include "files/tonwerk/schnitt.h"

#include <algorithm>
#include <cmath>

namespace quorvel::tonwerk::stille {

namespace {

namespace zt = konverter::ziele_tonwerk;

class MonoStrom final : public Strom {
 public:
  MonoStrom(const std::filesystem::path& pfad, int rate, audio::StromLeser::Optionen opt)
      : leser_(pfad, rate, 1, std::move(opt)) {}
  std::optional<std::vector<float>> naechstes() override {
    auto p = leser_.naechstes();
    if (!p) return std::nullopt;
    return std::move(p->zeile(0));
  }

 private:
  audio::StromLeser leser_;
};

constexpr double W = static_cast<double>(FENSTER) / RATE;

}  // namespace

double Analyse::sprechzeit() const { return schnitt::entfernte_summe(sprache); }

std::unique_ptr<Strom> strom_mono(const std::filesystem::path& pfad, int rate,
                                  const konverter::fehler::Abbruch* abbruch, std::size_t chunk,
                                  std::function<void(double)> fortschritt, std::optional<double> dauer) {
  audio::StromLeser::Optionen opt;
  opt.abbruch = abbruch;
  opt.fortschritt = std::move(fortschritt);
  opt.dauer = dauer;
  opt.chunk_s = rate > 0 ? static_cast<double>(chunk) / rate : 0.0;
  return std::make_unique<MonoStrom>(pfad, rate, std::move(opt));
}

std::vector<float> silero_wahrscheinlichkeiten(Strom& strom, const konverter::fehler::Abbruch* abbruch,
                                               const SitzungLaden& laden) {
  std::shared_ptr<const stimmerkenner::Stimmmodell> modell;
  try {
    modell = laden ? laden() : stimmerkenner::_sitzung_laden();
  } catch (const konverter::fehler::KonverterAbbruch&) {
    throw;
  } catch (...) {
    modell = nullptr;
  }
  if (!modell) throw zt::StilleNichtBereit("modell_fehlt");

  // The session's runs take its lock one window at a time, so live detection
  // gets its turn between two windows of a long file.
  std::vector<float> zustand(modell->zustand_groesse(), 0.0F);
  std::vector<float> eingabe(KONTEXT + FENSTER, 0.0F);  // context, then window
  std::vector<float> rest;
  std::vector<float> aus;
  const auto lauf = [&] {
    aus.push_back(static_cast<float>(modell->wahrscheinlichkeit(eingabe, zustand)));
    std::copy(eingabe.end() - KONTEXT, eingabe.end(), eingabe.begin());
  };
  while (auto stueck = strom.naechstes()) {
    if (abbruch) abbruch->pruefen();
    std::vector<float> puffer;
    if (rest.empty()) {
      puffer = std::move(*stueck);
    } else {
      puffer = std::move(rest);
      puffer.insert(puffer.end(), stueck->begin(), stueck->end());
    }
    std::size_t pos = 0;
    for (; pos + FENSTER <= puffer.size(); pos += FENSTER) {
      std::copy_n(puffer.begin() + static_cast<std::ptrdiff_t>(pos), FENSTER, eingabe.begin() + KONTEXT);
      lauf();
    }
    rest.assign(puffer.begin() + static_cast<std::ptrdiff_t>(pos), puffer.end());
  }
  if (!rest.empty()) {
    std::fill(eingabe.begin() + KONTEXT, eingabe.end(), 0.0F);
    std::copy(rest.begin(), rest.end(), eingabe.begin() + KONTEXT);
    lauf();
  }
  return aus;
}

Stuecke sprachstuecke(const std::vector<float>& wahrsch, double dauer, const Schwellen& s) {
  Stuecke roh;
  bool drin = false;
  double start = 0.0;
  for (std::size_t i = 0; i < wahrsch.size(); ++i) {
    const double p = static_cast<double>(wahrsch[i]);
    const double t = static_cast<double>(i) * W;
    if (!drin && p >= s.ein) {
      drin = true;
      start = t;
    } else if (drin && p < s.aus) {
      drin = false;
      roh.emplace_back(start, t);
    }
  }
  if (drin) roh.emplace_back(start, static_cast<double>(wahrsch.size()) * W);

  Stuecke gebrueckt;
  for (const auto& st : roh) {
    if (!gebrueckt.empty() && st.first - gebrueckt.back().second < s.min_luecke_s) {
      gebrueckt.back().second = st.second;
    } else {
      gebrueckt.push_back(st);
    }
  }

  Stuecke fertig;
  for (const auto& [a, e] : gebrueckt) {
    if (e - a < s.min_sprache_s) continue;
    const double von = std::max(0.0, a - s.rand_s);
    const double bis = std::min(dauer, e + s.rand_s);
    if (!fertig.empty() && von <= fertig.back().second) {
      fertig.back().second = std::max(fertig.back().second, bis);
    } else {
      fertig.emplace_back(von, bis);
    }
  }
  return fertig;
}

Analyse analysiere(const std::filesystem::path& pfad, double dauer, const konverter::fehler::Abbruch* abbruch,
                   std::function<void(double)> fortschritt, const WahrschFn& wahrsch_fn) {
  auto strom = strom_mono(pfad, RATE, abbruch, CHUNK, std::move(fortschritt),
                          dauer != 0.0 ? std::optional<double>(dauer) : std::nullopt);
  Analyse a;
  a.wahrsch = wahrsch_fn ? wahrsch_fn(*strom, abbruch) : silero_wahrscheinlichkeiten(*strom, abbruch);
  const double analysiert = static_cast<double>(a.wahrsch.size()) * W;
  a.dauer = dauer != 0.0 ? std::max(dauer, analysiert) : analysiert;
  // The ends are clamped to the larger of the two durations: a container
  // that states too short a length (common with VBR files) would otherwise
  // give pieces that end before they start, and the pause cut would then
  // take speech with it.
  a.sprache = sprachstuecke(a.wahrsch, a.dauer);
  return a;
}

std::vector<std::pair<double, double>> pausen_kuerzen(const Stuecke& sprache, double dauer, double ab_s,
                                                      double behalten_s) {
  if (sprache.empty() || !(dauer > 0.0)) return {};
  const double schwelle = std::max(ab_s, behalten_s);
  const double halb = behalten_s / 2.0;
  struct Pause {
    double von, bis;
    bool anfang, ende;
  };
  std::vector<Pause> pausen;
  if (sprache.front().first > 0.0) pausen.push_back({0.0, sprache.front().first, true, false});
  for (std::size_t i = 1; i < sprache.size(); ++i)
    if (sprache[i].first > sprache[i - 1].second) pausen.push_back({sprache[i - 1].second, sprache[i].first, false, false});
  if (sprache.back().second < dauer) pausen.push_back({sprache.back().second, dauer, false, true});

  schnitt::Bereiche weg;
  for (const Pause& p : pausen) {
    if (p.bis - p.von <= schwelle) continue;
    const double von = p.anfang ? p.von : p.von + halb;
    const double bis = p.ende ? p.bis : p.bis - halb;
    if (bis - von > schnitt::MIN_BEREICH_S) weg.emplace_back(von, bis);
  }
  return schnitt::normalisieren(weg, dauer);
}

}  // namespace quorvel::tonwerk::stille
