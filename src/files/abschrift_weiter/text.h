#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

// A recording's transcript for the text follow-up: outside input checked
// into sentences, sentences grouped into speaker paragraphs with time marks,
// subtitles read and written, and plain text given estimated times. Pure
// text work: no files, no network. Errors are sitzung_ki::KiFehler with a
// code and never with a text of the input.
namespace quorvel::abschrift_weiter::text {

using Json = nlohmann::ordered_json;

inline constexpr double PAUSE_ABSATZ_S = 8.0;
inline constexpr std::size_t MAX_ABSATZ_ZEICHEN = 900;

struct Satz {
  double start_s = 0.0;
  double ende_s = 0.0;
  std::string text;
  std::string sprecher;
  std::string spur;
  Json als_dict() const;
  bool operator==(const Satz&) const = default;
};

struct Absatz {
  std::string wer;
  double start_s = 0.0;
  double ende_s = 0.0;
  std::string text;
  std::string zeile(bool mit_spuren) const;
  bool operator==(const Absatz&) const = default;
};

struct Aufbereitet {
  std::vector<Absatz> absaetze;
  double dauer_s = 0.0;
  bool mit_spuren = false;
  // One "[hh:mm:ss] name: text" line per paragraph, of `teil` or all.
  std::string text(const std::vector<Absatz>* teil = nullptr) const;
  std::string klartext() const;
};

struct Beschriftung {
  std::string du = "Du";
  std::string andere = "Andere";
  std::string wort = "Sprecher";
};

// Raises KiFehler "invalid_input" (not a list, an entry no map, a text no
// text, a time missing, no number, a bool, negative or not finite; checked
// before emptiness) and "empty_session" (no text left). Stable by start, end.
std::vector<Satz> normalisiere(const Json& saetze);
// Raises KiFehler "empty_session" for no sentences.
Aufbereitet bereite_auf(const std::vector<Satz>& saetze, const Json& namen = nullptr, const Json& dauer_s = nullptr,
                        const Beschriftung& b = {});
std::string sprecher_name(const Satz& s, const Json& namen, bool mit_spuren, const Beschriftung& b = {});
double dauer_von(const std::vector<Satz>& saetze, const Json& dauer_s = nullptr);
// "mm:ss" or "h:mm:ss"; empty for anything but a finite number.
std::string kurze_marke(const Json& sekunden);
std::string einzeilig(const std::string& text);
// A finite number of at least 0; bools and texts are no numbers.
std::optional<double> zahl(const Json& wert);

// SRT or WebVTT cues as {start_s, ende_s, text}, in block order.
std::vector<Json> lies_untertitel(const std::string& text);
// One sentence per paragraph, times estimated from `sek_je_zeichen` and
// marked "nachgerechnet".
std::vector<Json> saetze_aus_text(const std::string& text, double sek_je_zeichen = 0.06);
bool ist_nachgerechnet(const std::vector<Json>& saetze);

struct Eintrag {
  double start = 0.0;
  double ende = 0.0;
  std::string wer;
  std::string text;
};
// Numbered SRT blocks with LF line ends; ends stretched to 0.5 s, cut at the
// next start but never below 0.2 s.
std::string untertitel_text(const std::vector<Eintrag>& eintraege);
std::string srt_zeit(double sek);
std::string umbrechen(const std::string& text, std::size_t breite = 42);

}  // namespace quorvel::abschrift_weiter::text
