#include "dictation/guards/einmessung_proben.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/perzentil.h"

namespace quorvel::einmessung {

namespace {

struct Schluessel {
  const char* urteil;
  const char* satz;
  const char* rat;
};
constexpr Schluessel SCHLUESSEL[] = {
    {U_PASST, "mikro.urteil.passt", ""},
    {U_ZU_LEISE, "mikro.urteil.zu_leise", "mikro.rat.naeher"},
    {U_ZU_LAUT, "mikro.urteil.zu_laut", "mikro.rat.weiter"},
    {U_STUMM, "mikro.urteil.stumm", "mikro.rat.windows"},
    {U_KEIN_GERAET, "mikro.urteil.kein_geraet", "mikro.rat.geraet"},
    {U_FALSCHES_GERAET, "mikro.urteil.falsches_geraet", "mikro.rat.falsches_geraet"},
};

const char* urteil_fuer(double spitze) {
  if (spitze >= ZU_LAUT_SPITZE || spitze > ZIEL_OBEN) return U_ZU_LAUT;
  if (spitze < ZIEL_UNTEN) return U_ZU_LEISE;
  return U_PASST;
}

bool hand_gilt(const EintragOptionen& o) { return !o.automatisch && o.hand > 0.0; }

Json eintrag(double spitze, double ruhe, double schwelle, const std::string& geraet, const EintragOptionen& o) {
  const double jetzt = o.jetzt.value_or(jetzt_s());
  Json e = Json::object();
  e["schwelle"] = hand_gilt(o) ? o.hand : schwelle;
  e["raum"] = ruhe;
  e["stimme"] = spitze;
  e["abstand"] = ruhe > 0.0 ? spitze / ruhe : 0.0;
  e["geraet"] = geraet;
  e["stand"] = jetzt;
  e["fassung"] = FASSUNG;
  e["stufe"] = 0;
  e["vorschlag"] = schwelle;
  e["auto"] = o.automatisch;
  e["hand"] = std::isfinite(o.hand) ? o.hand : 0.0;
  e["geprueft"] = jetzt;
  return e;
}

bool schreibe(config::Einstellungen& cfg, const std::string& geraet, Json neu) {
  const std::string schluessel = geraete_schluessel(geraet);
  if (schluessel.empty()) return false;
  Json kopie = bestand(cfg);
  kopie[schluessel] = std::move(neu);
  kappen(kopie);
  cfg.set(K_EINMESSUNG, kopie);
  return true;
}

std::vector<double> endliche(std::span<const double> werte) {
  std::vector<double> aus;
  for (double w : werte)
    if (std::isfinite(w)) aus.push_back(w);
  return aus;
}

}  // namespace

std::string urteil_schluessel(const std::string& urteil) {
  for (const Schluessel& s : SCHLUESSEL)
    if (urteil == s.urteil) return s.satz;
  return {};
}

std::string rat_schluessel(const std::string& urteil) {
  for (const Schluessel& s : SCHLUESSEL)
    if (urteil == s.urteil) return s.rat;
  return {};
}

double Sprechprobe::anteil() const { return std::max(0.0, std::min(1.0, spitze)); }

Json Sprechprobe::als_eintrag() const {
  return Json{{"urteil", urteil}, {"gut", gut()},     {"schluessel", schluessel()}, {"rat", rat()},
              {"spitze", spitze}, {"ruhe", ruhe},     {"schwelle", schwelle},       {"anteil", anteil()},
              {"fenster", fenster}, {"geraet", geraet}};
}

Sprechprobe probe_ohne_geraet(const std::string& geraet) {
  Sprechprobe p;
  p.urteil = U_KEIN_GERAET;
  p.geraet = geraet;
  return p;
}

double schwelle_aus_probe(double ruhe, double spitze) {
  ruhe = std::max(0.0, ruhe);
  spitze = std::max(0.0, spitze);
  double s = std::max(ruhe * SCHWELLE_LUFT, std::sqrt(ruhe * spitze));
  if (spitze > 0.0) s = std::min(s, spitze * SCHWELLE_HOECHST_ANTEIL);
  return std::min(SCHWELLE_MAX, std::max(SCHWELLE_MIN, s));
}

Sprechprobe bewerte_sprechprobe(std::span<const float> samples, int samplerate, const SprechOptionen& o) {
  if (!o.geraet_da) return probe_ohne_geraet(o.geraet);
  const std::vector<float> spitzen = fensterspitzen(samples, samplerate);
  const auto mindest = std::max<long long>(1, static_cast<long long>(std::max(0.0, o.dauer_s) * 0.5 / FENSTER_S));
  Sprechprobe p;
  p.geraet = o.geraet;
  p.fenster = static_cast<long long>(spitzen.size());
  const bool endlich = std::all_of(spitzen.begin(), spitzen.end(), [](float x) { return std::isfinite(x); });
  if (p.fenster < mindest || !endlich) {
    p.urteil = U_STUMM;
    return p;
  }
  std::vector<double> w(spitzen.begin(), spitzen.end());
  std::sort(w.begin(), w.end());
  p.spitze = zahl::perzentil_sortiert(w, SPRECH_PERZENTIL);
  p.ruhe = zahl::perzentil_sortiert(w, RUHE_PERZENTIL);
  if (p.spitze < STUMM_GRENZE) {
    p.urteil = U_STUMM;
    return p;
  }
  p.urteil = urteil_fuer(p.spitze);
  p.schwelle = schwelle_aus_probe(p.ruhe, p.spitze);
  return p;
}

Json probe_eintrag(const Sprechprobe& probe, const std::string& geraet, const EintragOptionen& o) {
  return eintrag(probe.spitze, probe.ruhe, probe.schwelle, geraet, o);
}

bool speichere_probe(config::Einstellungen& cfg, const std::string& geraet, const Sprechprobe* probe,
                     const EintragOptionen& o) {
  if (!probe || probe->urteil == U_STUMM || probe->urteil == U_KEIN_GERAET) return false;
  if (probe->schwelle == 0.0 && !hand_gilt(o)) return false;
  return schreibe(cfg, geraet, probe_eintrag(*probe, geraet, o));
}

FuenfSchritteProbe bewerte_fuenf_schritte(std::span<const double> ruhe, std::span<const double> normal,
                                          std::span<const double> leise) {
  FuenfSchritteProbe p;
  p.fenster = static_cast<long long>(normal.size());
  if (normal.empty() || !std::all_of(normal.begin(), normal.end(), [](double x) { return std::isfinite(x); })) {
    p.urteil = U_STUMM;
    return p;
  }
  p.spitze = zahl::perzentil({normal.begin(), normal.end()}, SPRECH_PERZENTIL);
  p.ruhe = zahl::perzentil({normal.begin(), normal.end()}, RUHE_PERZENTIL);
  // A damaged value in the other steps is left out rather than carried on.
  const std::vector<double> r = endliche(ruhe), l = endliche(leise);
  p.raum = r.empty() ? 0.0 : zahl::perzentil(r, 50.0);
  p.leise = l.empty() ? 0.0 : zahl::perzentil(l, SPRECH_PERZENTIL);
  if (p.spitze < STUMM_GRENZE) {
    p.urteil = U_STUMM;
    return p;
  }
  p.urteil = urteil_fuer(p.spitze);
  const double basis = p.raum > 0.0 ? p.raum : p.ruhe;
  double s = 0.0;
  if (p.leise > 0.0) {
    s = std::max(basis * SCHWELLE_LUFT, std::sqrt(std::max(0.0, basis * p.leise)));
    s = std::min(s, p.leise * SCHWELLE_HOECHST_ANTEIL);
  } else {
    s = basis * SCHWELLE_LUFT;
  }
  p.schwelle = std::min(SCHWELLE_MAX, std::max(SCHWELLE_MIN, s));
  return p;
}

Json fuenf_schritte_eintrag(const FuenfSchritteProbe& probe, const std::string& geraet, const EintragOptionen& o) {
  Json e = eintrag(probe.spitze, probe.ruhe, probe.schwelle, geraet, o);
  e["raum_probe"] = probe.raum;
  e["leise_spitze"] = probe.leise;
  return e;
}

bool speichere_fuenf_schritte(config::Einstellungen& cfg, const std::string& geraet, const FuenfSchritteProbe* probe,
                              const EintragOptionen& o) {
  if (!probe || probe->urteil == U_STUMM || probe->urteil == U_KEIN_GERAET) return false;
  if (probe->schwelle == 0.0 && !hand_gilt(o)) return false;
  return schreibe(cfg, geraet, fuenf_schritte_eintrag(*probe, geraet, o));
}

}  // namespace quorvel::einmessung
