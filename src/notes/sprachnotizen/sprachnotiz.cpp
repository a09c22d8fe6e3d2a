#include "notes/sprachnotizen/auswerten.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>

namespace quorvel::sprachnotizen::auswerten {
namespace {

constexpr double NEUTRAL = 0.6;
// Phrases the recogniser invents over silence, mostly from subtitle credits;
// the last is the community subtitling site those credits name.
constexpr std::array<std::string_view, 7> HALLUZINATIONEN{
    "untertitel", "fürs zuschauen", "für's zuschauen", "thanks for watching", "copyright", "abonniert", "amara.org"};

double klemmen(double x) { return std::min(std::max(x, 0.05), 1.0); }

double gerundet(double s) { return std::nearbyint(s * 100.0) / 100.0; }

double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double punkte(const erkennung::Erkennung& k, std::size_t anzahl, std::size_t meiste) {
  if (anzahl == 0) return 0.0;
  const double s = std::clamp(k.sicherheit.value_or(NEUTRAL), 0.0, 1.0);
  return s * plausibilitaet(k.text) * std::sqrt(static_cast<double>(anzahl) / static_cast<double>(meiste));
}

}  // namespace

double plausibilitaet(std::string_view text) {
  const auto w = woerter(text);
  if (w.empty()) return 0.0;
  if (w.size() < 14) {
    const std::string klein = text::to_utf8(text::lower(text::from_utf8(text)));
    for (std::string_view h : HALLUZINATIONEN) {
      if (klein.find(h) != std::string::npos) return 0.1;
    }
  }
  double p = 1.0;
  if (w.size() >= 6) {
    const std::set<std::string> verschieden(w.begin(), w.end());
    p *= klemmen((static_cast<double>(verschieden.size()) / static_cast<double>(w.size())) / 0.5);
  }
  std::size_t sichtbar = 0;
  std::size_t buchstaben = 0;
  for (char32_t c : text::from_utf8(text)) {
    if (text::is_space(c)) continue;
    ++sichtbar;
    if (text::is_letter(c)) ++buchstaben;
  }
  sichtbar = std::max<std::size_t>(sichtbar, 1);
  p *= klemmen((static_cast<double>(buchstaben) / static_cast<double>(sichtbar)) / 0.6);
  return p;
}

bool sicher_genug(const erkennung::Erkennung& k) {
  if (!k.sicherheit || *k.sicherheit < SICHER_AB) return false;
  if (woerter(k.text).size() < SICHER_MIN_WOERTER) return false;
  return plausibilitaet(k.text) >= 0.9;
}

std::optional<std::size_t> waehle(const std::vector<erkennung::Erkennung>& kandidaten) {
  std::vector<std::size_t> anzahl;
  std::size_t meiste = 0;
  for (const auto& k : kandidaten) {
    anzahl.push_back(woerter(k.text).size());
    meiste = std::max(meiste, anzahl.back());
  }
  if (meiste == 0) return std::nullopt;
  std::optional<std::size_t> bester;
  double bester_p = 0.0;
  for (std::size_t i = 0; i < kandidaten.size(); ++i) {
    if (anzahl[i] == 0) continue;
    const double p = punkte(kandidaten[i], anzahl[i], meiste);
    if (!bester) {
      bester = i;
      bester_p = p;
      continue;
    }
    const double abstand = p - bester_p;
    const bool gleich = std::abs(abstand) <= 0.01 * std::max(p, bester_p);
    if ((abstand > 0 && !gleich) || (gleich && anzahl[i] > anzahl[*bester])) {
      bester = i;
      bester_p = p;
    }
  }
  return bester;
}

std::optional<erkennung::Erkennung> beste(const std::vector<erkennung::Erkennung>& kandidaten) {
  if (const auto i = waehle(kandidaten)) return kandidaten[*i];
  return std::nullopt;
}

Ausgang sprachnotiz(const std::vector<Spur>& spuren, erkennung::Transkribierer& erkenner, Kontext& k,
                    const SprachnotizOptionen& o) {
  std::vector<erkennung::Erkennung> erkannt;
  std::vector<std::string> fehler;
  if (o.zeiten) *o.zeiten = Zeiten{};
  for (const Spur& spur : spuren) {
    const double start = jetzt_s();
    try {
      erkannt.push_back(erkenner.transkribieren(spur.audio, o.sprache));
    } catch (const Abbruch&) {
      throw;
    } catch (const erkennung::ErkennungFehler& e) {
      fehler.push_back(spur.name + ": " + e.what());
    } catch (const std::exception& e) {
      fehler.push_back(spur.name + ": interner Fehler (" + e.what() + ")");
    }
    if (o.zeiten) o.zeiten->erkennung_s.push_back(gerundet(jetzt_s() - start));
    if (!erkannt.empty() && sicher_genug(erkannt.back())) {
      if (o.zeiten) o.zeiten->uebersprungen = spuren.size() - o.zeiten->erkennung_s.size();
      break;
    }
  }
  if (erkannt.empty()) {
    if (fehler.empty()) throw AuswertungFehler("keine Aufnahme");
    std::string text = "Erkennung fehlgeschlagen (";
    for (std::size_t i = 0; i < fehler.size(); ++i) text += (i ? "; " : "") + fehler[i];
    throw AuswertungFehler(text + ")");
  }
  const erkennung::Erkennung gewaehlt = beste(erkannt).value_or(erkennung::Erkennung{});
  const double start = jetzt_s();
  Optionen weiter;
  weiter.erstellt = o.erstellt;
  weiter.drei_hoechste = o.drei_hoechste;
  try {
    Ausgang a = wortlaut_auswerten(gewaehlt.text, typen::Quelle::SPRACHE, k, weiter);
    if (o.zeiten) o.zeiten->ablegen_s = gerundet(jetzt_s() - start);
    return a;
  } catch (...) {
    if (o.zeiten) o.zeiten->ablegen_s = gerundet(jetzt_s() - start);
    throw;
  }
}

}  // namespace quorvel::sprachnotizen::auswerten
