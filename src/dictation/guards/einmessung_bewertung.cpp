#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/perzentil.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::einmessung {

namespace {
constexpr double INF = std::numeric_limits<double>::infinity();

std::vector<double> als_double(std::span<const float> s) { return {s.begin(), s.end()}; }

double median(std::vector<double> werte) { return zahl::perzentil(std::move(werte), 50.0); }

// printf's fixed conversions through to_chars: no locale can turn the point
// into a comma. Infinity prints as "inf".
std::string fest(double x, int stellen) {
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (std::isnan(x)) return "nan";
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, stellen);
  if (fehler != std::errc{}) return "?";
  return std::string(puffer, ende);
}
}  // namespace

const ProbePtr PROBE_LEER = std::make_shared<const Probe>();

bool Ergebnis::operator==(const Ergebnis& o) const {
  const bool probe_gleich = (!probe && !o.probe) || (probe && o.probe && *probe == *o.probe);
  return ok == o.ok && schwelle == o.schwelle && raum == o.raum && stimme == o.stimme && abstand == o.abstand &&
         grund == o.grund && probe_gleich && stufe == o.stufe && vorschlag == o.vorschlag;
}

std::vector<float> mono(std::span<const float> daten, int kanaele) {
  if (kanaele <= 1) return {daten.begin(), daten.end()};
  std::vector<float> aus;
  aus.reserve(daten.size() / static_cast<std::size_t>(kanaele));
  for (std::size_t i = 0; i < daten.size(); i += static_cast<std::size_t>(kanaele)) aus.push_back(daten[i]);
  return aus;
}

std::vector<float> fensterspitzen(std::span<const float> samples, int samplerate, double fenster_s) {
  const double breite_d = std::nearbyint(static_cast<double>(samplerate) * fenster_s);
  const std::size_t breite = breite_d >= 1.0 ? static_cast<std::size_t>(breite_d) : 1;
  const std::size_t anzahl = samples.size() / breite;
  std::vector<float> aus(anzahl);
  for (std::size_t w = 0; w < anzahl; ++w) {
    float m = 0.0f;
    for (std::size_t i = w * breite; i < (w + 1) * breite; ++i) {
      const float a = std::fabs(samples[i]);
      if (std::isnan(a)) {
        m = a;
        break;
      }
      if (a > m) m = a;
    }
    aus[w] = m;
  }
  return aus;
}

double schwelle_aus_pegeln(double raum, double stimme) {
  return std::min(SCHWELLE_MAX, std::max(SCHWELLE_MIN, std::sqrt(std::max(0.0, raum) * std::max(0.0, stimme))));
}

Ergebnis fehler(const std::string& grund, double raum, double stimme, double abstand) {
  Ergebnis e;
  e.ok = false;
  e.grund = grund;
  e.raum = raum;
  e.stimme = stimme;
  e.abstand = abstand;
  return e;
}

Ergebnis bewerte(std::span<const float> raum_samples, std::span<const float> sprech_samples, int samplerate,
                 double raum_s, double sprech_s) {
  const std::vector<float> raum_sp = fensterspitzen(raum_samples, samplerate);
  const std::vector<float> sprech_sp = fensterspitzen(sprech_samples, samplerate);
  const auto noetig_raum = static_cast<long long>(raum_s * 0.5 / FENSTER_S);
  const auto noetig_sprech = static_cast<long long>(sprech_s * 0.5 / FENSTER_S);
  if (static_cast<long long>(raum_sp.size()) < noetig_raum || static_cast<long long>(sprech_sp.size()) < noetig_sprech)
    return fehler(ZU_KURZ);
  const auto endlich = [](float x) { return std::isfinite(x); };
  if (!std::all_of(raum_sp.begin(), raum_sp.end(), endlich) || !std::all_of(sprech_sp.begin(), sprech_sp.end(), endlich))
    return fehler(ZU_KURZ);
  // Too short phases cannot be judged: nothing was heard.
  if (raum_sp.empty() && sprech_sp.empty()) return fehler(STUMM);
  double lautest = 0.0;
  for (float x : raum_sp) lautest = std::max<double>(lautest, x);
  for (float x : sprech_sp) lautest = std::max<double>(lautest, x);
  if (lautest < STUMM_GRENZE) return fehler(STUMM);

  if (!sprech_samples.empty()) {
    std::size_t geclippt = 0;
    for (float x : sprech_samples)
      if (std::fabs(x) >= CLIP_GRENZE) ++geclippt;
    if (static_cast<double>(geclippt) / static_cast<double>(sprech_samples.size()) > CLIP_ANTEIL)
      return fehler(UEBERSTEUERT);
  }

  std::vector<double> raum_w = als_double(raum_sp);
  std::sort(raum_w.begin(), raum_w.end());
  const double raum = zahl::perzentil_sortiert(raum_w, 95.0);
  const double raum_median = zahl::perzentil_sortiert(raum_w, 50.0);
  if (raum > RAUM_SPITZE_MIN && raum > raum_median * RAUM_SPITZEN_FAKTOR) return fehler(RAUM_UNRUHIG, raum);

  const double grenze = std::max(raum * AKTIV_FAKTOR, STUMM_GRENZE);
  std::vector<double> aktiv;
  for (float x : sprech_sp)
    if (x > grenze) aktiv.push_back(x);
  const auto mindest = std::max<long long>(3, static_cast<long long>(sprech_sp.size()) / 20);
  if (static_cast<long long>(aktiv.size()) < mindest) {
    const double alle = median(als_double(sprech_sp));
    return fehler(KEIN_ABSTAND, raum, alle, raum > 0.0 ? alle / raum : 0.0);
  }
  const double stimme = median(aktiv);
  const double abstand = raum > 0.0 ? stimme / raum : INF;
  if (abstand < MIN_ABSTAND) return fehler(KEIN_ABSTAND, raum, stimme, abstand);

  Ergebnis e;
  e.ok = true;
  e.schwelle = schwelle_aus_pegeln(raum, stimme);
  e.raum = raum;
  e.stimme = stimme;
  e.abstand = abstand;
  e.vorschlag = *e.schwelle;
  return e;
}

double Ergebnis::wie_gemessen() const {
  if (vorschlag != 0.0) return vorschlag;
  if (schwelle && *schwelle != 0.0) return *schwelle;
  return 0.0;
}

double Ergebnis::faktor_ueber_raum() const {
  if (!schwelle || *schwelle == 0.0 || raum <= 0.0) return 0.0;
  return *schwelle / raum;
}

double Ergebnis::anteil_der_stimme() const {
  if (!schwelle || *schwelle == 0.0 || stimme <= 0.0) return 0.0;
  return *schwelle / stimme;
}

std::string Ergebnis::urteil() const {
  if (!ok || !schwelle || *schwelle == 0.0 || !probe || probe->teile <= 0) return OHNE_PROBE;
  const double s = *schwelle;
  if (s > probe->leiseste_stimme) return ZU_STRENG;
  if (s <= probe->lauteste_ruhe) return ZU_EMPFINDLICH;
  return SITZT;
}

double Ergebnis::luft_zur_stimme() const {
  if (!probe || probe->teile <= 0 || !schwelle || *schwelle == 0.0) return 0.0;
  return probe->leiseste_stimme / *schwelle;
}

double Ergebnis::luft_zum_raum() const {
  if (!probe || !schwelle || *schwelle == 0.0) return 0.0;
  if (probe->lauteste_ruhe <= 0.0) return INF;
  return *schwelle / probe->lauteste_ruhe;
}

std::string Ergebnis::beschreibung() const {
  if (!ok) return "Einmessung untauglich (" + grund + "): Raum " + fest(raum, 4) + ", Stimme " + fest(stimme, 4);
  std::string z = "Schwelle " + fest(schwelle.value_or(0.0), 4) + " - Raum " + fest(raum, 4) + ", Stimme " +
                  fest(stimme, 4) + " (" + fest(abstand, 1) + "x lauter), " + fest(faktor_ueber_raum(), 1) +
                  "x ueber dem Raum, " + fest(anteil_der_stimme() * 100.0, 0) + "% der Stimme";
  if (stufe != 0) z += ", " + std::string(stufe > 0 ? "+" : "") + std::to_string(stufe) + " Rasten von Hand";
  if (probe && probe->teile > 0)
    z += " - Probe " + urteil() + ": leisester Satzteil " + fest(probe->leiseste_stimme, 4) + ", lauteste Ruhe " +
         fest(probe->lauteste_ruhe, 4);
  return z;
}

double jetzt_s() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

Json Ergebnis::als_eintrag(const std::string& geraet, std::optional<double> jetzt) const {
  Json e = Json::object();
  e["schwelle"] = schwelle.value_or(0.0);
  e["raum"] = raum;
  e["stimme"] = stimme;
  e["abstand"] = abstand;
  e["geraet"] = geraet;
  e["stand"] = jetzt.value_or(jetzt_s());
  e["fassung"] = FASSUNG;
  e["stufe"] = stufe;
  e["vorschlag"] = wie_gemessen();
  return e;
}

// Steps.

std::pair<double, double> Ergebnis::korridor() const {
  double unten = raum, oben = stimme;
  if (probe && probe->teile > 0) {
    unten = std::max(unten, probe->lauteste_ruhe);
    if (probe->leiseste_stimme > 0.0) oben = std::min(oben, probe->leiseste_stimme);
  }
  return {unten, oben};
}

double Ergebnis::rastweite() const {
  const auto [unten, oben] = korridor();
  if (unten <= 0.0 || oben <= 0.0) return RASTE_MIN;
  double weite = oben > unten ? std::pow(oben / unten, 1.0 / (4.0 * RASTEN_JE_RICHTUNG)) : RASTE_MIN;
  const double s = wie_gemessen();
  if (s > 0.0) {
    if (unten > s) weite = std::max(weite, std::sqrt(unten * RASTE_MARGE / s));
    if (oben < s) weite = std::max(weite, std::sqrt(s * RASTE_MARGE / oben));
  }
  return std::min(RASTE_MAX, std::max(RASTE_MIN, weite));
}

bool Ergebnis::kann_justieren(int richtung) const {
  if (!ok || !schwelle || *schwelle == 0.0) return false;
  const int ziel = richtung > 0 ? stufe + 1 : richtung < 0 ? stufe - 1 : stufe;
  return -RASTEN_JE_RICHTUNG <= ziel && ziel <= RASTEN_JE_RICHTUNG;
}

Ergebnis mit_stufe(const Ergebnis& ergebnis, double stufe) {
  if (!ergebnis.ok || !ergebnis.schwelle || *ergebnis.schwelle == 0.0) return ergebnis;
  const double ganz = std::isfinite(stufe) ? std::trunc(stufe) : (stufe > 0 ? RASTEN_JE_RICHTUNG : -RASTEN_JE_RICHTUNG);
  const int ziel = static_cast<int>(std::clamp<double>(ganz, -RASTEN_JE_RICHTUNG, RASTEN_JE_RICHTUNG));
  const double basis = ergebnis.wie_gemessen();
  const double neu = std::clamp(basis * std::pow(ergebnis.rastweite(), ziel), SCHWELLE_MIN, SCHWELLE_MAX);
  Ergebnis aus = ergebnis;
  aus.schwelle = neu;
  aus.stufe = ziel;
  aus.vorschlag = basis;
  return aus;
}

Ergebnis justiere(const Ergebnis& ergebnis, int richtung) {
  if (!ergebnis.ok) return ergebnis;
  const int schritt = richtung > 0 ? 1 : richtung < 0 ? -1 : 0;
  return mit_stufe(ergebnis, ergebnis.stufe + schritt);
}

Ergebnis zurueck_zum_vorschlag(const Ergebnis& ergebnis) { return mit_stufe(ergebnis, 0); }

}  // namespace quorvel::einmessung
