#pragma once

#include <nlohmann/json.hpp>

#include "sessions/sitzung_ki/ergebnisse.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The text follow-up's kinds (summary, tasks, translation, clean-up, reply
// draft, chapters) and what they share: the language-code rule, the
// rule-based clean-up of one line, the check that an AI only removed words,
// and the cheap German/English estimate. The AI is handed in as a function
// and asked through the session AI toolkit; the kinds block and keep no
// state; errors are sitzung_ki::KiFehler with a fixed code.
namespace quorvel::abschrift_weiter::daza {

using Json = nlohmann::ordered_json;

// The bare code of a language text ("pt_BR" -> "pt"); empty for a non-text.
std::string code_von(const Json& sprache);

inline constexpr long long MIN_STUECK_ZEICHEN = 200;
inline constexpr long long STUECK_ZEICHEN = 24000;

// What every AI kind is handed besides the sentences: the recording length
// (the latest sentence end counts when longer), the language the answer is
// asked in, the user's AI (prompt in, whole answer out; fails with a
// ki_types::ProviderError carrying a code), speaker names and labels, the
// chunk size, progress (done, total) and the cancel test.
struct KiEingabe {
  std::optional<double> dauer_s;
  Json sprache = "de";
  std::function<std::string(const std::string& auftrag)> frage;
  Json namen = nullptr;
  long long stueck_zeichen = STUECK_ZEICHEN;
  std::function<void(int, int)> fortschritt;
  std::function<bool()> abbruch;
  Json beschriftung = nullptr;  // du, andere, wort
};

// One transcript line without fillers, doubled words and broken
// punctuation; the empty text when nothing but fillers was left.
std::string sauber_lokal_satz(const Json& text, const Json& sprache = "de");
// The words of a text, case-folded.
std::vector<std::u32string> woerter(const std::u32string& text);
// True when `neu` is `original` with fewer words and nothing else changed
// but punctuation and capitals.
bool nur_entfernt(const std::string& original, const std::string& neu);
// "de", "en" or empty when the first 400 sentences are not clearly one.
std::string schaetze_sprache(const std::vector<Json>& saetze);

struct SauberSatz {
  double start_s = 0.0;
  double ende_s = 0.0;
  std::string sprecher;
  std::string text;
  bool geaendert = false;
  std::string spur;
  Json als_dict() const;
};

struct Sauber {
  std::string stufe;
  std::vector<SauberSatz> saetze;
  long long entfernt = 0;
  long long verworfen = 0;
  Json als_dict() const;
};

inline constexpr const char* SAUBER_AUFGABE =
    "Clean up the lines of this transcript. Remove ONLY: filler words and sounds, false starts, stutters, immediate "
    "repetitions of words or short phrases, and words that were corrected right after. You may fix punctuation and "
    "capital letters. NEVER add, replace, reorder, translate or paraphrase words, never change names, numbers or the "
    "meaning. Keep the language of each line. If nothing needs removing, return the line as it is. Return every id "
    "exactly once.";

// One line-numbered AI request: the lines sent (sentence maps), the task,
// the purpose word, whether an empty answer line is allowed and the length
// factor an answer line may reach.
struct ZeilenAuftrag {
  std::vector<Json> zeilen;
  std::string aufgabe;
  std::string wozu;
  bool leer_erlaubt = false;
  double faktor = 1.0;
};
// The AI side: the answer per position of a sent line. Raises
// sitzung_ki::KiFehler.
using Zeilenweise = std::function<std::map<std::size_t, std::string>(const ZeilenAuftrag& auftrag)>;

struct SauberOptionen {
  std::string stufe = "schnell";
  Json sprache = "de";
  bool mit_ki = false;  // an AI function was handed in
  // Replaces the line protocol over saeubere's `ki`, for callers that ask elsewhere.
  Zeilenweise zeilenweise;
};

// The strict clean-up: the local rules, at "gruendlich" then the AI, whose
// line is taken only when it merely removed words. Raises KiFehler
// "invalid_input", "keine_ki", "empty_session" or what the AI raises.
// `ki` is the AI of "gruendlich"; it is asked in the text's language when
// that is known, else in English.
Sauber saeubere(const Json& saetze, const SauberOptionen& o = {}, const KiEingabe& ki = {});

// The interpreter's offline translator as the translation uses it.
class Uebersetzer {
 public:
  virtual ~Uebersetzer() = default;
  virtual bool vorhanden(const std::string& von, const std::string& nach) = 0;
  // One answer per text, in order; raises an error with a code.
  virtual std::vector<std::string> uebersetze(const std::vector<std::string>& texte, const std::string& von,
                                              const std::string& nach) = 0;
};
// Splits one text into single sentences for the offline model; empty: the
// text itself is its only piece.
using Zerleger = std::function<std::vector<std::string>(const std::string& text, const std::string& sprache)>;

bool lokal_moeglich(Uebersetzer* u, const std::string& von, const std::string& nach);
// Batches of 32 pieces with progress and a cancel test before each; raises
// KiAbgebrochen or KiFehler with the translator's code or "internal".
std::vector<std::string> lokal_uebersetzen(Uebersetzer& u, const std::vector<std::string>& texte, const std::string& von,
                                           const std::string& nach, const std::function<void(int, int)>& fortschritt,
                                           const std::function<bool()>& abbruch, const Zerleger& zerleger = {});

struct UebersetzterSatz {
  double start_s = 0.0;
  double ende_s = 0.0;
  std::string sprecher;
  std::string text;
  std::string spur;
  Json als_dict() const;
};

struct Uebersetzung {
  std::string von;
  std::string nach;
  std::string engine;  // "lokal" or "ki"
  std::vector<UebersetzterSatz> saetze;
  Json als_dict() const;
};

struct UebersetzeOptionen {
  std::string von;
  Uebersetzer* uebersetzer = nullptr;
  bool mit_ki = false;
  // Replaces the line protocol over uebersetze's `ki`, for callers that ask elsewhere.
  Zeilenweise zeilenweise;
  Zerleger zerleger;
  std::function<void(int, int)> fortschritt;
  std::function<bool()> abbruch;
};

// One translated sentence per sentence, engine chosen once. Raises KiFehler
// "sprache_unbekannt", "sprache_gleich", "invalid_input", "empty_session",
// "keine_ki" or what the chosen engine raises.
// `ki` is the AI engine's, asked in the interface language `ki.sprache`.
Uebersetzung uebersetze(const Json& saetze, const std::string& nach, const UebersetzeOptionen& o = {},
                        const KiEingabe& ki = {});

inline constexpr std::size_t MIN_KAPITEL = 3;
inline constexpr std::size_t MAX_KAPITEL = 30;
inline constexpr double MIN_KAPITEL_ABSTAND_S = 10.0;
inline constexpr double MIN_DAUER_KAPITEL_S = MIN_KAPITEL_ABSTAND_S * MIN_KAPITEL;

struct Kap {
  std::string titel;
  double start_s = 0.0;
  Json als_dict() const;
};

struct KapitelListe {
  std::vector<Kap> kapitel;
  double dauer_s = 0.0;
  Json als_dict() const;
};

// The chapter rules over an AI's chapters: first at 0, whole seconds, at
// least 10 s apart and before the end, at most 30 thinned evenly. None
// when fewer than `mindestens` remain (the answer's reason
// "too_few_chapters"); no chapter is ever invented.
std::optional<std::vector<Kap>> erzwinge_kapitel(const std::vector<Kap>& roh, double dauer_s,
                                                 std::size_t mindestens = MIN_KAPITEL);
// One "mm:ss title" line per chapter, all "h:mm:ss" once one starts at an hour.
std::string youtube_text(const std::vector<Kap>& kapitel);

// The chapters of a recording of at least 30 s, titled in the transcript's
// language. Raises KiFehler "zu_kurz" before any request.
KapitelListe kapitel(const Json& saetze, const KiEingabe& e);

inline constexpr std::size_t MAX_ANTWORT_ZEICHEN = 3000;

struct Antwort {
  std::string ton;
  std::string text;
  std::string betreff;
  std::string sprache;
  Json als_dict() const;
};

// A reply draft in the message's language and the tone `ton` (one of TOENE).
// Raises KiFehler "invalid_input" for another tone and "context_limit" when
// the message needs more than one chunk, both before any request.
Antwort antworte(const Json& saetze, const KiEingabe& e, const std::string& ton = "freundlich");
// Several lines kept, at most one empty line in a row, cut to `maximal`
// code points ending in "…"; empty for a non-text.
std::string mehrzeilig(const Json& wert, std::size_t maximal);

// The summary in the language `e.sprache`, chapters when it needed pieces.
sitzung_ki::Zusammenfassung kurzfassung(const Json& saetze, const KiEingabe& e);
// The tasks named, each once, at most 50, in piece and answer order.
std::vector<sitzung_ki::Aufgabe> aufgaben(const Json& saetze, const KiEingabe& e);

}  // namespace quorvel::abschrift_weiter::daza
