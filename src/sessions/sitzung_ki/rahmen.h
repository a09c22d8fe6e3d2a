#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sessions/sitzung_ki/aufbereitung.h"
#include "sessions/sitzung_ki/ergebnisse.h"
#include "sessions/sitzung_ki/lesen.h"
#include "sessions/sitzung_ki/stuecke.h"

// The frame every question to the user's AI passes through: inputs checked,
// the prompt laid out (English, the session text tagged as data), one call
// of the connection with its failures turned into fixed codes, the answer
// read and asked once more when unusable, progress and cancel around every
// question. Logs carry labels, numbers, lengths and codes only.
namespace quorvel::sitzung_ki {

// Prompt in, whole answer out; fails with ki_types::ProviderError (its code
// is kept), a KiFehler (passed on) or anything else ("internal").
using Frage = std::function<std::string(const std::string&)>;
using Fortschritt = std::function<void(int erledigt, int gesamt)>;
using Abbruch = std::function<bool()>;

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> SPRACHEN = {{
    {"ar", "Arabic"},  {"de", "German"},     {"en", "English"}, {"es", "Spanish"},    {"fr", "French"},
    {"hi", "Hindi"},   {"id", "Indonesian"}, {"it", "Italian"}, {"ja", "Japanese"},   {"ko", "Korean"},
    {"nl", "Dutch"},   {"pl", "Polish"},     {"pt", "Portuguese"}, {"ru", "Russian"}, {"sv", "Swedish"},
    {"th", "Thai"},    {"tr", "Turkish"},    {"uk", "Ukrainian"}, {"vi", "Vietnamese"}, {"zh", "Chinese"}}};

// The English name of a table code; empty for any other text.
std::string_view sprach_name(std::string_view code);
// de_AT, " PT-br " and EN give de, pt and en; none when the code is not in
// the table.
std::optional<std::string> sprach_code(const std::optional<std::string>& sprache);

extern const std::string_view KOPF;
extern const std::string_view REGELN;
extern const std::string_view KLAR;

class Lauf {
 public:
  Lauf(Frage frage, std::string code, std::string sprache, double dauer_s, bool mit_spuren,
       Fortschritt fortschritt, Abbruch abbruch);

  void beginne(int gesamt, int schon = 0);
  void schritt();
  void _melde() const;
  void pruefe_abbruch() const;

  const Frage frage;
  const std::string code;
  const std::string sprache;
  const double dauer_s;
  const bool mit_spuren;
  const Fortschritt fortschritt;
  const Abbruch abbruch;
  int gesamt = 0;
  int erledigt = 0;
};

struct Start {
  Lauf lauf;
  Aufbereitet roh;
};

// Raises KiFehler "invalid_input" or "empty_session"; reports nothing yet.
Start _start(const Json& saetze, std::optional<double> dauer_s, const std::optional<std::string>& sprache,
             const Frage& frage, int stueck_zeichen, const Fortschritt& fortschritt, const Abbruch& abbruch);

std::string _auftrag(const Lauf& lauf, std::string_view aufgabe, std::string_view form, std::string_view material,
                     bool notizen = false);
// The code a failed connection's code stands for: kept when it is 1 to 32
// lower-case ASCII letters or "_", else "internal".
std::string gueltiger_code(std::string_view code);
std::string _rufe(const Lauf& lauf, std::string_view wozu, const std::string& auftrag, int versuch);
void _frage_geprueft_roh(const Lauf& lauf, std::string_view wozu, const std::string& auftrag,
                         const std::function<void(const Json&)>& pruefe);

template <class R>
R _frage_geprueft(const Lauf& lauf, std::string_view wozu, const std::string& auftrag,
                  const std::function<R(const Json&)>& pruefer) {
  std::optional<R> ergebnis;
  _frage_geprueft_roh(lauf, wozu, auftrag, [&](const Json& wert) { ergebnis.emplace(pruefer(wert)); });
  return std::move(*ergebnis);
}

using Bauen = std::function<std::string(const std::string& text, int nr, int n)>;

template <class R>
std::vector<R> _je_stueck(Lauf& lauf, const Aufbereitet& roh, int stueck_zeichen, std::string_view wozu,
                          const Bauen& bauen, const std::function<R(const Json&)>& pruefer) {
  const auto stuecke = teile_in_stuecke(roh.absaetze, stueck_zeichen, roh.mit_spuren);
  const int n = static_cast<int>(stuecke.size());
  lauf.beginne(n);
  std::vector<R> ergebnisse;
  for (int nr = 1; nr <= n; ++nr) {
    const auto auftrag = bauen(roh.text(stuecke[static_cast<std::size_t>(nr - 1)]), nr, n);
    const auto label = std::string(wozu) + " " + std::to_string(nr) + "/" + std::to_string(n);
    ergebnisse.push_back(_frage_geprueft<R>(lauf, label, auftrag, pruefer));
    lauf.schritt();
  }
  return ergebnisse;
}

std::string _notizen(const std::vector<Teil>& teile);
std::string _material_aus(const Zusammenfassung& z);

}  // namespace quorvel::sitzung_ki
