#pragma once

#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/text.h"
#include "sessions/sitzung_ki/rahmen.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the AI kinds share inside the follow-up core: the run start over the
// follow-up's own transcript preparation, the speaker hint, the checked
// request whose repeat names no answer language, and the line-numbered
// protocol. Built on the session AI toolkit's run record, asking and reading.
namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::Lauf;

inline constexpr const char* SPRECHER_HINWEIS =
    "Each line starts with the time and then the name of the speaker, like [hh:mm:ss] Name: text.";
inline constexpr const char* KLAR_OHNE_SPRACHE =
    "Your previous answer could not be read ({grund}). Answer again. Reply with ONE JSON object and nothing else: no "
    "code fence, no text before or after it, no comments. Use exactly the keys from the shape above, in English. Keep "
    "the language rule from the task.";

struct Start {
  Lauf lauf;
  text::Aufbereitet roh;
  std::vector<text::Satz> saetze;
};

// Raises KiFehler "invalid_input" (no AI, chunk size, language) before the
// sentences' own "invalid_input" / "empty_session".
Start start(const Json& saetze, const KiEingabe& e);
std::string mit_namen(const std::string& aufgabe, const text::Aufbereitet& roh);
// The transcript's pieces for the chunk size; a size beyond int counts as one
// no transcript reaches.
std::vector<std::vector<text::Absatz>> stuecke_von(const text::Aufbereitet& roh, long long stueck_zeichen);
std::string ersetze(std::string text, std::string_view platz, std::string_view wert);

// One request in at most two attempts, the second carrying `klar` with the
// first refusal's reason; `label` goes to the request, `wozu` to the warning.
void zweimal_fragen(const Lauf& lauf, std::string_view label, std::string_view wozu, const std::string& auftrag,
                    std::string_view klar, const std::function<void(const Json&)>& pruefe);
void frage_mit_klar_roh(const Lauf& lauf, std::string_view wozu, const std::string& auftrag,
                        const std::function<void(const Json&)>& pruefe);
template <class R>
R frage_mit_klar(const Lauf& lauf, std::string_view wozu, const std::string& auftrag,
                 const std::function<R(const Json&)>& pruefer) {
  std::optional<R> ergebnis;
  frage_mit_klar_roh(lauf, wozu, auftrag, [&](const Json& wert) { ergebnis.emplace(pruefer(wert)); });
  return std::move(*ergebnis);
}

// The line-numbered protocol: one answer text per position of `texte`,
// asked in groups of at most 40 lines and half the chunk size.
inline constexpr std::size_t MAX_ZEILEN_JE_FRAGE = 40;
inline constexpr std::size_t MAX_ZEILE_ZEICHEN = 1500;

std::vector<std::vector<std::size_t>> in_gruppen(const std::vector<std::string>& texte, std::size_t zeichen);
std::size_t zeilen_grenze(const std::string& text, double faktor);
std::string zeilen_auftrag(const std::string& aufgabe, const std::vector<std::pair<std::size_t, std::string>>& zeilen,
                           double dauer_s);
// Raises sitzung_ki::Unbrauchbar with the reason of the first failed test.
std::function<std::map<std::size_t, std::string>(const Json&)> pruefer_zeilen(
    const std::vector<std::size_t>& ids, bool leer_ok, const std::map<std::size_t, std::size_t>& hoechstens);
std::map<std::size_t, std::string> zeilenweise(Lauf& lauf, const std::vector<std::string>& texte,
                                               const std::string& aufgabe, const std::string& wozu, bool leer_ok,
                                               double faktor, long long stueck_zeichen);

}  // namespace quorvel::abschrift_weiter::daza
