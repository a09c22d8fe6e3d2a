#include "core/file_ops.h"
#include "core/text/utf8_text.h"
#include "watch/fehlermelder.h"
#include "watch/fehlermelder_crashlog.h"

namespace quorvel::fehlermelder {
namespace {

using namespace crashlog;

const std::string KOPF = "  Haenger: Oberflaeche seit ";
const std::string KOPF_ENDE = " s ohne Herzschlag";

// The seconds of a hang header line, or none for any other line.
std::optional<long long> kopf_sekunden(std::string_view z) {
  if (!stempel_vorn(z) || z.substr(19, KOPF.size()) != KOPF || !z.ends_with(KOPF_ENDE)) return std::nullopt;
  std::string_view zahl = z.substr(19 + KOPF.size(), z.size() - 19 - KOPF.size() - KOPF_ENDE.size());
  if (zahl.empty() || zahl.size() > 12 || !ziffern(zahl, 0, zahl.size())) return std::nullopt;
  return std::stoll(std::string(zahl));
}

}  // namespace

HaengerFund haenger_stelle(const std::filesystem::path& crash_log, double seit_ts) noexcept {
  try {
    std::string roh;
    if (file_ops::read(crash_log, roh)) return {};
    std::vector<std::string> zeilen = zeilen_von(text::repair_utf8(roh));
    HaengerFund fund;
    std::size_t letzter = 0;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
      auto sekunden = kopf_sekunden(zeilen[i]);
      if (!sekunden) continue;
      auto zeit = ortszeit(zeilen[i]);
      if (!zeit || (seit_ts != 0 && *zeit + 5 < seit_ts)) continue;
      fund.haenger_anzahl = fund.haenger_anzahl.value_or(0) + 1;
      fund.haenger_s = *sekunden;
      letzter = i;
    }
    if (!fund.haenger_anzahl) return {};
    // The block runs to the next time-stamped entry; sections part at empty
    // lines, and the first line of each names its thread.
    std::vector<std::string> abschnitt;
    auto abschnitt_pruefen = [&] {
      std::vector<std::string> orte;
      for (std::size_t k = 1; k < abschnitt.size(); ++k)
        if (auto ort = rahmen_stelle(abschnitt[k]); ort && !ort->empty()) orte.push_back(*ort);
      abschnitt.clear();
      for (const auto& ort : orte)
        if (ort.starts_with("main.main:")) return std::optional<std::string>(orte.front());
      return std::optional<std::string>();
    };
    for (std::size_t i = letzter + 1; i <= zeilen.size(); ++i) {
      bool ende = i == zeilen.size() || (stempel_vorn(zeilen[i]) && zeilen[i].substr(19, 2) == "  ");
      if (ende || leer(zeilen[i])) {
        if (auto ort = abschnitt_pruefen()) {
          fund.gui_stelle = *ort;
          break;
        }
        if (ende) break;
        continue;
      }
      abschnitt.push_back(zeilen[i]);
    }
    return fund;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fehlermelder
