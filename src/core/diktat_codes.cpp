#include "core/diktat_codes.h"

#include "core/local_time.h"
#include "core/text/utf8_text.h"

#include <fmt/format.h>

#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

namespace quorvel::diktat_codes {

const std::array<Code, 31> CODES{{
    {"D-000", "zugestellt", "Text ist am Cursor angekommen und steht im Verlauf."},
    {"D-100", "kurz", "Kurzer Tipper ohne Stimme: Aufnahme unter KURZ_TIPP_S, das Stille-Tor fand keine Stimme, der Mitlauf hat keinen Text. Neutraler Hinweis an der Pille, der Ton wird verworfen."},
    {"D-101", "stille", "Das Stille-Tor hat keine Stimme erkannt. Der Ton ist gesichert und laesst sich ueber die Pille noch einmal erkennen."},
    {"D-102", "stille_teiltext", "Das Stille-Tor hat verworfen, der Mitlauf hatte aber schon Text. Der Text liegt im Verlauf (Letztes Diktat)."},
    {"D-107", "ausgabe_unbestaetigt", "Text ausgegeben und im Verlauf erhalten; das Zielfeld war lesbar, enthielt den Text aber nicht (nicht lesbare Felder wie Browser zählen als zugestellt)."},
    {"D-108", "stimmgrenzfall", "Kurze/leise Stimme erkannt. Ergebnis nur im Verlauf, keine automatische Ausgabe, kein Dialog."},
    {"D-201", "ton_verloren", "Der Ton liess sich nach dem Loslassen nicht einsammeln (Mikrofon abgezogen, Treiberfehler)."},
    {"D-301", "passwortfeld", "Zielfeld ist ein Passwortfeld, nichts eingefuegt."},
    {"D-302", "zwischenablage", "Text liegt nur in der Zwischenablage."},
    {"D-303", "einfuegen_gescheitert", "Einfuegen ins Zielfenster ist gescheitert."},
    {"D-304", "gefiltert", "Der erkannte Text fiel ganz durch Filter oder Blockwoerter."},
    {"D-305", "nichts_erkannt", "Die Erkennung lieferte keinen Text."},
    {"D-306", "rechte", "Das Zielfenster laeuft mit hoeheren Rechten als Quorvel."},
    {"D-307", "streng", "Der Zwangsmodus hat das Ausweichen auf einen anderen Weg verboten."},
    {"D-401", "erkennung_fehler", "Die Erkennung ist mit einem Fehler abgebrochen (Server, Modell, Zeitueberlauf). Der Ton ist gesichert."},
    {"D-402", "erkennung_zeit", "Die Erkennung hat ihre Zeitgrenze ueberschritten. Der Ton ist gesichert."},
    {"D-403", "erkennung_dienst", "Der Erkennungsdienst war nicht erreichbar (Verbindung abgelehnt oder abgebrochen). Der Ton ist gesichert."},
    {"D-404", "erkennung_speicher", "Der Arbeitsspeicher reichte fuer die Erkennung nicht. Der Ton ist gesichert."},
    {"D-405", "erkennung_datei_fehlt", "Eine Programmdatei der Erkennung fehlt (Windows-Fehler 2, Datei nicht gefunden). Der Ton ist gesichert."},
    {"D-601", "ki_korrektur_unsicher", "Die gewählte KI gab keine sicher vollständige Korrektur zurück. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-602", "ki_korrektur_zeit", "Die gewählte KI überschritt ihre Zeitgrenze. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-603", "ki_korrektur_wechsel", "Konto, KI-Wahl oder Zielfenster wechselte vor der Ausgabe. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-604", "ki_korrektur_zustellung", "Der korrigierte Text wurde nicht vollständig eingefügt. Ein bereits zugestelltes Präfix darf nicht blind wiederholt werden."},
    {"D-606", "ki_erkennung_abbruch", "Die Erkennung im KI-Diktat brach vor der vollständigen Korrektur ab. Die besitzergebundene Aufnahme bleibt für eine bewusste Vorschau."},
    {"D-701", "unterbrochen", "Beim letzten Programmlauf endete ein Diktat nie (Absturz, Update-Neustart, Abmelden, Strom weg). Die beim Loslassen gesicherte Aufnahme wurde beim Start gefunden und gerettet."},
    {"D-901", "stiller_ausgang", "Der Diktatweg endete ohne Text und ohne eigene Meldung. Der Richter hat es aufgefangen, der Ton ist gesichert."},
    {"D-902", "absturz", "Der Arbeitsthread ist ausserhalb der Erkennung abgestuerzt. Der Ton ist gesichert."},
    {"D-903", "fangzaun_absturz", "Der Fangzaun selbst (Richter oder Endzustand) ist abgestuerzt. Die Meldung wurde auf dem Notweg erzwungen."},
    {"D-904", "frist", "Das Diktat hat seine Frist (2 min plus das Vierfache der Tonlaenge) ohne Endzustand ueberschritten. Der Ton ist gesichert."},
    {"D-905", "faden_weg", "Der Arbeitsthread ist ohne Endzustand verschwunden, die Aufsicht hat es von aussen bemerkt. Der Ton ist gesichert."},
    {"D-906", "start_fehler", "Nach dem Loslassen warf der Start der Erkennung (Ton, Anzeige oder Fadenstart), bevor der Arbeitsthread lief. Die Sperre ist wieder frei, der Ton ist gesichert."},
}};

std::string mit_code(std::string_view text, std::string_view code) {
  std::string_view trimmed = text::strip_utf8(text);
  std::string tag = "[" + std::string(code) + "]";
  if (trimmed.find(tag) != std::string_view::npos) return std::string(trimmed);
  std::string result(trimmed);
  result += " " + tag;
  return std::string(text::strip_utf8(result));
}

namespace {

constexpr std::string_view OHNE_TONSICHERUNG[] = {"D-000", "D-100", "D-107", "D-201", "D-301",
                                                  "D-302", "D-303", "D-306", "D-307"};
constexpr std::string_view TEXT_IM_VERLAUF[] = {"D-108", "D-601", "D-602", "D-603", "D-604"};
constexpr std::string_view OHNE_DIREKTEN_NEUVERSUCH[] = {"D-107", "D-108", "D-601", "D-602", "D-603",
                                                         "D-604", "D-606", "D-701", "D-904", "D-905"};
constexpr std::string_view STILL[] = {"D-302", "D-303", "D-603"};

struct Leer {
  std::string_view grund, code;
};
constexpr Leer LEER_CODES[] = {
    {"passwortfeld", "D-301"}, {"zwischenablage", "D-302"}, {"gescheitert", "D-303"},
    {"gefiltert", "D-304"},    {"nichts_erkannt", "D-305"}, {"rechte", "D-306"},
    {"streng", "D-307"},
};

template <std::size_t N>
bool in(const std::string_view (&menge)[N], std::string_view code) {
  return std::find(std::begin(menge), std::end(menge), code) != std::end(menge);
}

// Codes of errors by exact type, and the reporter of unknown ones.
struct Ausnahmen {
  std::mutex mutex;
  std::map<std::type_index, std::string_view> codes{{typeid(std::bad_alloc), "D-404"}};
  Melder melder;
};

Ausnahmen& ausnahmen() {
  static Ausnahmen a;
  return a;
}

const Code* zeile(std::string_view code) {
  auto row = std::find_if(CODES.begin(), CODES.end(), [&](const Code& c) { return c.code == code; });
  return row == CODES.end() ? nullptr : &*row;
}

bool ist_system_kategorie(const std::error_code& e) {
  return e.category() == std::system_category() || e.category() == std::generic_category();
}

// A plain operating-system error is the time-out, refused, reset or
// out-of-memory error its number names; its subclasses are other errors.
std::string_view code_nach_fehlernummer(const std::system_error& e) {
  if (typeid(e) != typeid(std::system_error) || !ist_system_kategorie(e.code())) return {};
  switch (e.code().value()) {
    case ETIMEDOUT:
      return "D-402";
    case ECONNREFUSED:
    case ECONNRESET:
      return "D-403";
    case ENOMEM:
      return "D-404";
    default:
      return {};
  }
}

std::string_view bekannter_code(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::system_error& e) {
    if (auto code = code_nach_fehlernummer(e); !code.empty()) return code;
  } catch (...) {
  }
  return registrierter_code(fehler);
}

bool datei_fehlt(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::system_error& e) {
    return e.code().value() == ENOENT && ist_system_kategorie(e.code());
  } catch (...) {
    return false;
  }
}

std::mutex zaehler_sperre;
std::uint64_t zaehler = 0;

}  // namespace

std::string_view ergebnis(std::string_view code) {
  const Code* row = zeile(code);
  return row ? row->kurz : std::string_view("unbekannt");
}

std::string_view leer_code(std::string_view grund) {
  for (const auto& l : LEER_CODES) {
    if (l.grund == grund) return l.code;
  }
  return "D-305";
}

bool ton_sichern(std::string_view code) { return !in(OHNE_TONSICHERUNG, code); }
bool direkter_neuversuch(std::string_view code) { return !in(OHNE_DIREKTEN_NEUVERSUCH, code); }
bool text_im_verlauf(std::string_view code) { return in(TEXT_IM_VERLAUF, code); }
bool still(std::string_view code) { return in(STILL, code); }

std::string_view code_fuer_ausnahme(std::exception_ptr fehler) noexcept {
  if (!fehler) return "D-401";
  try {
    if (auto code = bekannter_code(fehler); !code.empty()) return code;
    if (datei_fehlt(fehler)) return "D-405";
    Melder melder;
    {
      std::lock_guard lock(ausnahmen().mutex);
      melder = ausnahmen().melder;
    }
    if (melder) melder("D-401", fehler);
  } catch (...) {
    // The report is best effort; the answer stands in any case.
  }
  return "D-401";
}

std::string_view registrierter_code(std::exception_ptr fehler) noexcept {
  if (!fehler) return {};
  try {
    std::rethrow_exception(fehler);
  } catch (...) {
    const std::type_info* typ = abi::__cxa_current_exception_type();
    Ausnahmen& a = ausnahmen();
    std::lock_guard lock(a.mutex);
    if (typ) {
      if (auto it = a.codes.find(*typ); it != a.codes.end()) return it->second;
    }
  }
  return {};
}

void registriere_ausnahme(std::type_index typ, std::string_view code) {
  const Code* row = zeile(code);
  if (!row) throw std::invalid_argument("kein Diktatcode: " + std::string(code));
  Ausnahmen& a = ausnahmen();
  std::lock_guard lock(a.mutex);
  a.codes.insert_or_assign(typ, row->code);
}

void setze_melder(Melder melder) {
  std::lock_guard lock(ausnahmen().mutex);
  ausnahmen().melder = std::move(melder);
}

std::string neue_kennung() {
  std::uint64_t nummer;
  {
    std::lock_guard lock(zaehler_sperre);
    nummer = ++zaehler;
  }
  return local_time::now("%H%M%S") + fmt::format("-{:03d}", nummer);
}

}  // namespace quorvel::diktat_codes
