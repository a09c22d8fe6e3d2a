#include "files/sprecher/fehler.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "core/text/utf8_text.h"

namespace quorvel::sprecher::fehler {

const std::array<Fehlertext, 15> FEHLERTEXTE = {{
    {"modell_fehlt", "sprecher_fehler_modell", "Die Sprechermodelle fehlen noch."},
    {"eigenes_fehlt", "sprecher_fehler_eigenes",
     "Für die Sprechertrennung fehlt ein Stimmmodell. Wähle es unter Einstellungen, Dateien und Modelle, Erweitert."},
    {"paket_fehlt", "sprecher_fehler_paket", "Die Rechenlaufzeit fehlt. Bitte Quorvel neu installieren."},
    {"zu_kurz", "sprecher_fehler_kurz", "Die Aufnahme ist zu kurz für eine Sprechertrennung."},
    {"abgebrochen", "sprecher_fehler_abbruch", "Abgebrochen."},
    {"rechnen", "sprecher_fehler_rechnen", "Die Sprechertrennung ist fehlgeschlagen."},
    {"datei", "sprecher_fehler_datei", "Die Tondatei lässt sich nicht lesen."},
    {"keine_zustimmung", "sprecher_fehler_zustimmung", "Für die Cloud fehlt noch deine Zustimmung."},
    {"kein_schluessel", "sprecher_fehler_schluessel",
     "Für die Cloud fehlt ein eigener OpenAI-Schlüssel (Einstellungen, Meine KI)."},
    {"netz", "sprecher_fehler_netz", "Keine Verbindung zu OpenAI."},
    {"cloud_antwort", "sprecher_fehler_cloud", "OpenAI hat keine brauchbare Antwort geliefert."},
    {"zu_gross", "sprecher_fehler_gross", "Die Datei ist zu lang für diesen Weg."},
    {"speicher", "sprecher_fehler_speicher",
     "Gerade ist nicht genug Arbeitsspeicher frei. Schließe andere Programme und versuche es noch einmal."},
    {"aufnahme", "sprecher_fehler_aufnahme", "Die Aufnahme wurde nicht gefunden."},
    {"laeuft", "sprecher_fehler_laeuft", "Es läuft schon eine Sprechertrennung."},
}};

namespace {

std::string typname(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> n(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                           std::free);
  return status == 0 && n ? std::string(n.get()) : std::string(typeid(e).name());
}

std::string beschreibung(const std::exception& e) { return typname(e) + ": " + e.what(); }

}  // namespace

bool ist_code(std::string_view code) { return std::find(CODES.begin(), CODES.end(), code) != CODES.end(); }

SprecherFehler::SprecherFehler(std::string_view c, std::string_view d)
    : std::runtime_error(std::string(ist_code(c) ? c : "rechnen")),
      code(ist_code(c) ? c : "rechnen"),
      detail(text::utf8_prefix(d, DETAIL_MAX)) {}

const Fehlertext& text_fuer(std::string_view code) {
  for (const auto& t : FEHLERTEXTE)
    if (t.code == code) return t;
  return text_fuer("rechnen");
}

bool ist_speichermangel(const std::exception& e) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
  try {
    const std::string s = text::lower_utf8(beschreibung(e));
    for (const char* w : {"bad_alloc", "bad allocation", "failed to allocate"})
      if (s.find(w) != std::string::npos) return true;
  } catch (...) {
    // Describing the failure needs memory too: without it, memory ran out.
    return true;
  }
  return false;
}

bool ist_speichermangel(const std::exception_ptr& e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return ist_speichermangel(x);
  } catch (...) {
    return false;
  }
}

SprecherFehler aus_ausnahme(const std::exception_ptr& e, std::string_view ersatz) {
  try {
    std::rethrow_exception(e);
  } catch (const SprecherFehler& f) {
    return f;
  } catch (const std::exception& x) {
    return SprecherFehler(ist_speichermangel(x) ? "speicher" : ersatz, beschreibung(x));
  } catch (...) {
    return SprecherFehler(ersatz, "unbekannt");
  }
}

}  // namespace quorvel::sprecher::fehler
