// Two questions every dictation answers before it is recognised: in pieces
// or in one pass (robustness, not the user's choice), and typed as it comes
// or delivered once (the user's choice). Settings are only read here: a bad
// value counts as the default for this dictation and is named in the log.
#include <fmt/format.h>

#include "app/verdrahtung/app_log.h"
#include "app/diktat/ausgabeweg.h"
#include "app/controller/controller.h"
#include "core/config_ausgabeweg.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::controller {
namespace {

// From this length on the mode "auto" recognises in pieces and types them.
constexpr double AUTO_AB_S = 2.5;

std::string normalisiert(const Json& wert) {
  return text::lower_ascii(text::strip_utf8(json_wert::text_oder_leer(wert)));
}

std::string gedruckt(const Json& wert) { return wert.is_string() ? "'" + wert.get<std::string>() + "'" : wert.dump(); }

}  // namespace

std::optional<std::string> Controller::_ausgabeweg() {
  const Json roh = config().get("ausgabeweg", nullptr);
  if (roh.is_null()) return std::nullopt;
  if (auto weg = config::normalisiere_ausgabeweg(roh)) return weg;
  try {
    if (ausgabeweg_gemeldet_.get() != roh) {
      verdrahtung::log_zeile("weg", "ausgabeweg=" + gedruckt(roh) + " ist keiner der Wege (" +
                           fmt::format("{}", fmt::join(config::AUSGABEWEGE, ", ")) +
                           ") -> 'einfuegen' fuer dieses Diktat, die Einstellung bleibt unveraendert");
      ausgabeweg_gemeldet_.set(roh);
    }
  } catch (...) {
  }
  return std::string(config::VORGABE_AUSGABEWEG);
}

std::string Controller::_stream_modus() {
  if (const auto weg = _ausgabeweg()) return *weg == "fliessend" ? "on" : "off";
  const std::string vorgabe = diktat::stream_vorgabe();
  const Json roh = config().get("stream_inject", vorgabe);
  const std::string modus = normalisiert(roh);
  if (modus == "on" || modus == "off" || modus == "auto") return modus;
  try {
    const auto lauf = eigener_lauf();
    if (lauf && lauf->stream_modus_gemeldet.get() != roh) {
      verdrahtung::log_zeile("weg", "stream_inject=" + gedruckt(roh) + " ist keiner der Werte (on/off/auto) -> '" + vorgabe +
                           "' fuer dieses Diktat, die Einstellung bleibt unveraendert");
      lauf->stream_modus_gemeldet.set(roh);
    }
  } catch (...) {
  }
  return vorgabe;
}

bool Controller::_fliessend_einfuegen(double dauer) {
  if (const auto weg = _ausgabeweg()) return *weg == "fliessend";
  const std::string modus = _stream_modus();
  return modus == "on" || (modus == "auto" && dauer >= AUTO_AB_S);
}

bool Controller::_stream_enabled(double dauer, int vorgerechnet) {
  const std::string modus = _stream_modus();
  bool stueckweise = false;
  std::string grund;
  if (dauer >= diktat::ABSCHNITTS_PFLICHT_S) {
    stueckweise = true;
    grund = fmt::format("Pflicht ab {:.0f} s", diktat::ABSCHNITTS_PFLICHT_S);
  } else if (vorgerechnet > 0) {
    stueckweise = true;
    grund = std::to_string(vorgerechnet) + " Abschnitte schon waehrend der Aufnahme gerechnet";
  } else if (modus == "off") {
    grund = "stream_inject=off";
  } else if (modus == "on") {
    stueckweise = true;
    grund = "stream_inject=on";
  } else {
    stueckweise = dauer >= AUTO_AB_S;
    grund = std::string("auto, ") + (stueckweise ? "ab" : "unter") + " 2,5 s";
  }
  if (const auto lauf = eigener_lauf()) lauf->weg.set(stueckweise ? "Abschnitten" : "einem Stueck");
  const std::string ausgabe =
      _fliessend_einfuegen(dauer) ? "fliessend" : (diktat::ausgabeweg(config()) == "tippen" ? "tippen" : "einfuegen");
  verdrahtung::log_zeile("weg", fmt::format("{:.1f} s, stream_inject='{}' -> {} ({}); Ausgabe: {}", dauer, modus,
                               stueckweise ? "Abschnitte" : "ein Stueck", grund, ausgabe));
  return stueckweise;
}

}  // namespace quorvel::controller
