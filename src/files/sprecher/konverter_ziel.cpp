#include "files/sprecher/konverter_ziel.h"

#include <atomic>
#include <cmath>
#include <fstream>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/ausgabe.h"
#include "files/sprecher/angebot.h"
#include "files/sprecher/bearbeiten.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/modelle.h"
#include "files/sprecher/ton.h"

namespace quorvel::sprecher::konverter_ziel {

namespace fs = std::filesystem;
using kv::fehler::KonverterFehler;
using kv::fehler::T;

namespace {

std::atomic<std::shared_ptr<const SaetzeQuelle>> saetze_quelle_haken;
std::atomic<std::shared_ptr<const TrennungFabrik>> fabrik_haken;
std::atomic<std::shared_ptr<const trennung::DiktatAktiv>> diktat_haken;
std::atomic<std::shared_ptr<const Uebersetzer>> uebersetzer_haken;

template <class F>
std::shared_ptr<const F> als_haken(F f) {
  return f ? std::make_shared<const F>(std::move(f)) : nullptr;
}

T satz(const char* key, const char* deutsch) { return T(key, deutsch); }
T ohne_text() { return satz("sprecher_ziel_ohne_text", "Ohne Abschrift: nur wer wann spricht."); }

// A fraction of a sub-task on its stretch of the converter's bar.
kv::ausfuehrung::Fortschritt abschnitt(const kv::ausfuehrung::Fortschritt& melde, double ab, double bis) {
  kv::ausfuehrung::Fortschritt f;
  f.wert = [melde, ab, bis](double w) {
    if (melde.wert) melde.wert(ab + std::max(0.0, std::min(1.0, w)) * (bis - ab));
  };
  if (melde.phase) f.phase = melde.phase;
  return f;
}

void phase(const kv::ausfuehrung::Fortschritt& melde, const char* key, const char* deutsch) {
  if (melde.phase) melde.phase(satz(key, deutsch));
}

std::optional<int> anzahl_aus(const Json& extra) {
  if (!extra.is_object() || !extra.contains("anzahl")) return std::nullopt;
  const Json& a = extra["anzahl"];
  if (!a.is_number_integer()) return std::nullopt;
  const long long n = a.get<long long>();
  if (n < 1 || n > trennung::MAX_SPRECHER) return std::nullopt;
  return static_cast<int>(n);
}

Trenne lokale_trennung() {
  trennung::EngineOptionen o;
  o.stimme = modelle::app_stimme();
  auto engine = std::make_shared<trennung::Sprechertrennung>(std::move(o));
  return [engine](std::span<const float> audio, const trennung::LaufOptionen& lo) { return engine->trenne(audio, lo); };
}

}  // namespace

void setze_saetze_quelle(SaetzeQuelle q) { saetze_quelle_haken.store(als_haken(std::move(q))); }
void setze_trennung_fabrik(TrennungFabrik f) { fabrik_haken.store(als_haken(std::move(f))); }
void setze_diktat_aktiv(trennung::DiktatAktiv d) { diktat_haken.store(als_haken(std::move(d))); }
void setze_uebersetzer(Uebersetzer u) { uebersetzer_haken.store(als_haken(std::move(u))); }
std::shared_ptr<const SaetzeQuelle> _saetze_quelle() { return saetze_quelle_haken.load(); }

std::string vorlage_ui() {
  try {
    if (const auto u = uebersetzer_haken.load())
      if (const auto text = (*u)("sprecher_label"); text && text->find("{n}") != std::string::npos) return *text;
  } catch (...) {
    // A failing catalogue gives the built-in template.
  }
  return std::string(STANDARD_VORLAGE);
}

std::string _zeit(double s) {
  double r = std::isfinite(s) ? std::nearbyint(s) : 0.0;
  if (r < 0) r = 0;
  const auto ganz = static_cast<long long>(r);
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%02lld:%02lld:%02lld", ganz / 3600, ganz / 60 % 60, ganz % 60);
  return puffer;
}

std::string text_aus(const std::vector<trennung::Segment>& segmente, const std::optional<Json>& saetze,
                     std::string_view vorlage_arg) {
  const std::string vorlage = vorlage_arg.empty() ? vorlage_ui() : std::string(vorlage_arg);
  Json segs = Json::array();
  for (const auto& s : segmente) segs.push_back(Json::array({s.start, s.ende, s.sprecher}));
  const Json block = bearbeiten::neuer_block(segs, "lokal", "", std::nullopt, vorlage);
  if (saetze && saetze->is_array() && !saetze->empty()) {
    Json aufnahme = Json::object();
    aufnahme["saetze"] = *saetze;
    return bearbeiten::als_text(bearbeiten::anwenden(aufnahme, block));
  }
  std::string aus;
  for (const auto& s : segmente) {
    const Json& e = block["liste"].contains(s.sprecher) ? block["liste"][s.sprecher] : Json();
    const std::string name = e.is_object() ? e["name"].get<std::string>() : bearbeiten::standard_name(s.sprecher, vorlage);
    aus += name + ": [" + _zeit(s.start) + " \u2192 " + _zeit(s.ende) + "]\n";
  }
  return aus;
}

KonverterFehler als_konverter_fehler(const fehler::SprecherFehler& f, const kv::fehler::Abbruch& abbruch) {
  if (f.code == "abgebrochen") abbruch.pruefen();
  bool eigen = f.code != "rechnen" && f.code != "abgebrochen";
  const fehler::Fehlertext& t = fehler::text_fuer(f.code);
  if (t.code != f.code) eigen = false;
  const T meldung = eigen ? T(std::string(t.schluessel), std::string(t.text))
                          : satz("sprecher_ziel_fehler",
                                 "Die Sprechertrennung hat nicht geklappt. Die Originaldatei ist unverändert.");
  std::string gross = f.code;
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return KonverterFehler(meldung, f.code, "K-SPRECHER-" + gross);
}

kv::ziele_verstehen::Pruefung pruefe(const kv::erkennung::Erkannt&) {
  kv::ziele_verstehen::Pruefung p;
  if (!modelle::fehlende(modelle::app_stimme()).empty()) {
    p.ok = false;
    p.grund = satz("sprecher_ziel_modell_fehlt", "Die Sprechermodelle sind noch nicht geladen.");
    return p;
  }
  p.ok = true;
  if (!_saetze_quelle()) p.hinweis = ohne_text();
  return p;
}

std::optional<kv::ziele_verstehen::VerstehenErgebnis> ausfuehren(const kv::ziele_verstehen::VerstehenAuftrag& auftrag,
                                                                const kv::ausfuehrung::Fortschritt& melde,
                                                                const kv::fehler::Abbruch& abbruch) {
  // The token's own waitable event is the run's cancel event: a cancel is
  // seen at the engine's and the loader's next look, during a rest at once.
  const core::CancelEvent* stopp = &abbruch.ereignis();
  std::optional<Json> saetze;
  T grund;
  std::string text;
  try {
    phase(melde, "sprecher_phase_laden", "Ton wird vorbereitet");
    std::optional<ton::Ton> samples = ton::lade_16k(auftrag.quelle, stopp);
    abbruch.pruefen();
    phase(melde, "sprecher_phase_trennen", "Stimmen werden getrennt");
    const auto fabrik = fabrik_haken.load();
    const Trenne trenne = fabrik ? (*fabrik)() : lokale_trennung();
    trennung::LaufOptionen lo;
    if (const auto a = anzahl_aus(auftrag.extra)) lo.anzahl = *a;
    lo.abbrechen = stopp;
    lo.fortschritt = [&](double anteil, std::string_view) {
      if (melde.wert) melde.wert(0.1 + 0.6 * anteil);
    };
    if (const auto d = diktat_haken.load()) lo.diktat_aktiv = *d;
    trennung::Ergebnis erg = trenne(samples->werte(), lo);
    // The samples of a long file are large: gone before the sentences.
    samples.reset();
    abbruch.pruefen();
    if (const auto quelle = _saetze_quelle()) {
      phase(melde, "sprecher_phase_text", "Text wird erkannt");
      try {
        saetze = (*quelle)(auftrag.quelle, abschnitt(melde, 0.7, 0.98), abbruch);
      } catch (const KonverterFehler& f) {
        grund = f.meldung;
        saetze.reset();
      }
    }
    abbruch.pruefen();
    if (saetze && (!saetze->is_array() || saetze->empty())) saetze.reset();
    text = text_aus(erg.segmente, saetze);
  } catch (const fehler::SprecherFehler& f) {
    throw als_konverter_fehler(f, abbruch);
  }
  kv::ausgabe::Ausgabe ausgabe(auftrag.quelle, ".txt", auftrag.ausgabe_ordner.value_or(fs::path()));
  ausgabe.mit([&] {
    std::ofstream f(*ausgabe.teil(), std::ios::binary | std::ios::trunc);
    f << (text.empty() ? std::string("\n") : text);
    f.close();
    if (!f) throw std::system_error(std::make_error_code(std::errc::io_error), "sprecher-text");
  });
  if (melde.wert) melde.wert(1.0);
  kv::ziele_verstehen::VerstehenErgebnis r;
  r.ausgaben.push_back(*ausgabe.endgueltig());
  if (!saetze) {
    r.hinweise.push_back(ohne_text());
    if (!grund.empty()) r.hinweise.push_back(grund);
  }
  return r;
}

bool registriere() {
  if (!angebot::stimmen_trennen_angeboten()) return false;
  try {
    kv::ziele_verstehen::VerstehenZiel z;
    z.id = std::string(ZIEL_ID);
    z.name = satz("sprecher_ziel_name", "Text mit Sprechern");
    z.endung = ".txt";
    z.typen = {kv::erkennung::Typ::AUDIO, kv::erkennung::Typ::VIDEO};
    z.ausfuehren = &ausfuehren;
    z.pruefe = &pruefe;
    z.ordnung = ORDNUNG;
    kv::ziele_verstehen::registriere(std::move(z));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::sprecher::konverter_ziel
