#pragma once

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The one error of speaker separation: a fixed code the callers decide on,
// and a short technical detail no interface shows.
namespace quorvel::sprecher::fehler {

inline constexpr std::array<std::string_view, 13> CODES = {
    "abgebrochen", "rechnen",  "netz",          "eigenes_fehlt", "paket_fehlt", "datei",   "kein_schluessel",
    "keine_zustimmung", "modell_fehlt", "cloud_antwort", "speicher", "zu_kurz", "zu_gross"};
// Longest detail kept, in code points.
inline constexpr std::size_t DETAIL_MAX = 300;

struct Fehlertext {
  std::string_view code;
  std::string_view schluessel;
  std::string_view text;  // German, the fallback of the translation
};
// The codes of CODES and the two the interface reports by itself
// ("aufnahme", "laeuft"), in this order.
extern const std::array<Fehlertext, 15> FEHLERTEXTE;

class SprecherFehler : public std::runtime_error {
 public:
  // A code outside CODES becomes "rechnen"; the message is the code.
  explicit SprecherFehler(std::string_view code, std::string_view detail = {});
  std::string code;
  std::string detail;
};

bool ist_code(std::string_view code);
// The key and German text of a code; a code the table lacks takes those
// of "rechnen".
const Fehlertext& text_fuer(std::string_view code);

// Whether a caught failure means that memory ran out: std::bad_alloc, or
// a message (with its type's name) in which ONNX Runtime and others report
// one. Never raises.
bool ist_speichermangel(const std::exception& e) noexcept;
bool ist_speichermangel(const std::exception_ptr& e) noexcept;

// The guarded stretch's rule: a SprecherFehler passes unchanged, memory
// lack becomes "speicher", anything else `ersatz` with its description.
SprecherFehler aus_ausnahme(const std::exception_ptr& e, std::string_view ersatz);

}  // namespace quorvel::sprecher::fehler
