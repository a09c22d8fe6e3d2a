#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::konverter::fehler {
class Abbruch;
}
namespace quorvel::konverter::ziele_tonwerk {
struct Teil;
class Sprecher;
class Uebersetzer;
class Sprachstrom;
}  // namespace quorvel::konverter::ziele_tonwerk

// Reading documents aloud: documents into chapter and paragraph parts, a
// rough language guess, translation part by part and the speaking loop with
// its pauses. The voice and the translator are the interpreter's and come in
// through the converter's interfaces. Not-ready states are raised as
// VorlesenNichtBereit with a code; the converter's cancel passes unchanged.
namespace quorvel::tonwerk::vorlesen {

using Teil = konverter::ziele_tonwerk::Teil;
using konverter::fehler::Abbruch;

inline constexpr double PAUSE_ABSATZ_S = 0.55;
inline constexpr double PAUSE_NACH_UEBERSCHRIFT_S = 0.6;
inline constexpr double KAPITELPAUSE_S = 1.2;
inline constexpr double PAUSE_STUECK_S = 0.12;
inline constexpr int RATE = 44100;

// Paragraphs of raw text: blank lines separate them, the lines of one are
// joined by blanks (a word divided at a line end joined again), soft hyphens
// dropped, white space collapsed.
std::vector<std::string> absaetze(std::string_view text);
// The parts holding at least one letter or digit, in order.
std::vector<Teil> sprechbar(const std::vector<Teil>& teile);

// By the converter's format name ("pdf", "txt", "md", "docx", "html");
// another gives "format_unbekannt". The readers' errors pass unchanged.
std::vector<Teil> dokument_teile(const std::filesystem::path& pfad, const std::string& format,
                                 const Abbruch* abbruch = nullptr);
// The paragraphs of a PDF's text layer, page by page; "pdf_geschuetzt" for a
// user password, "pdf_defekt" for a file that does not open; a page that
// fails reads as empty; the token is asked before each page.
std::vector<Teil> _pdf_text(const std::filesystem::path& pfad, const Abbruch* abbruch = nullptr);
// The same with the check before each page (its index from 0) as a function.
std::vector<Teil> _pdf_text(const std::filesystem::path& pfad, const std::function<void(int)>& vor_seite);

// "de", "en", "fr", "es", "it", "pt", "nl" from function words and special
// letters, else `standard`.
std::string sprache_erkennen(std::string_view text, const std::string& standard = "de");

// The sentences of a text, each with its punctuation.
using SatzFn = std::function<std::vector<std::string>(const std::string& text, const std::string& sprache)>;
std::vector<std::string> saetze(const std::string& text, const std::string& sprache);

// Each speakable part translated sentence by sentence, keeping its kind;
// "paar_fehlt" (detail "von-nach") before anything else when the translator
// lacks the pair.
std::vector<Teil> uebersetze_teile(const std::vector<Teil>& teile, const std::string& von, const std::string& nach,
                                   konverter::ziele_tonwerk::Uebersetzer& uebersetzer, const Abbruch* abbruch = nullptr,
                                   const std::function<void(double)>& fortschritt = {}, const SatzFn& satz_fn = saetze);

// Paragraphs, then whole sentences packed greedily up to `hoechstens`
// characters; a longer sentence stands alone.
std::vector<std::string> _zerlegen(const std::string& text, std::size_t hoechstens);
// The pieces the voice speaks in one call: 120 characters for "ko" and "ja", else 300.
std::vector<std::string> _stuecke(const std::string& text, const std::string& sprache);

// Whether the translator's model for the pair lies in the interpreter's
// folder ("sprache/<von>-<nach>"); only de-en and en-de can be. Looks only,
// loads nothing, never fails.
bool uebersetzer_da(const std::string& von = "de", const std::string& nach = "en") noexcept;

// Threads for the voice when the caller names none: half the logical
// processors (2 when unknown), at least one.
int sprecher_faeden(unsigned logische_prozessoren);

// Speech and silence blocks, pulled one by one; nothing is spoken before
// the first pull. `rate` sizes the silences (0: RATE).
std::unique_ptr<konverter::ziele_tonwerk::Sprachstrom> sprich_teile(
    std::vector<Teil> teile, std::shared_ptr<konverter::ziele_tonwerk::Sprecher> sprecher, std::string stimme,
    std::string sprache, double kapitelpause_s = KAPITELPAUSE_S, const Abbruch* abbruch = nullptr,
    std::function<void(double)> fortschritt = {}, int rate = 0);

}  // namespace quorvel::tonwerk::vorlesen
