// The error reports of a crash of the previous run.
#include <algorithm>
#include <cctype>

#include "core/file_ops.h"
#include "core/text/utf8_text.h"
#include "watch/fehlermelder.h"
#include "watch/fehlermelder_crashlog.h"

namespace quorvel::fehlermelder {
namespace {

using namespace crashlog;

const std::string DUMP_KOPF = "Windows fatal exception";

// The own places of a section's frame lines after its header, innermost first.
std::vector<std::string> orte(const std::vector<std::string>& abschnitt) {
  std::vector<std::string> out;
  for (std::size_t k = 1; k < abschnitt.size(); ++k) {
    if (auto ort = rahmen_stelle(abschnitt[k]); ort && !ort->empty()) out.push_back(*ort);
  }
  return out;
}

bool hat_main(const std::vector<std::string>& o) {
  return std::any_of(o.begin(), o.end(), [](const std::string& s) { return s.starts_with("main.main:"); });
}

std::string text_von(const nlohmann::ordered_json& e, const char* key) {
  if (!e.contains(key) || e[key].is_null()) return {};
  return e[key].is_string() ? e[key].get<std::string>() : e[key].dump();
}

}  // namespace

AbsturzFund absturz_stelle(const std::filesystem::path& crash_log, double seit_ts) noexcept {
  try {
    std::string roh;
    if (file_ops::read(crash_log, roh)) return {};
    std::vector<std::string> zeilen = zeilen_von(text::repair_utf8(roh));
    // The dump's first line is a line of its own: find it from the end.
    std::size_t p = zeilen.size();
    std::size_t spalte = 0;
    for (std::size_t i = zeilen.size(); i-- > 0;) {
      std::size_t pos = zeilen[i].rfind(DUMP_KOPF);
      if (pos != std::string::npos) {
        p = i;
        spalte = pos;
        break;
      }
    }
    if (p == zeilen.size()) return {};
    if (seit_ts != 0) {
      std::optional<std::string> letzter;
      for (std::size_t i = 0; i < p; ++i)
        if (stempel_vorn(zeilen[i])) letzter = zeilen[i];
      if (spalte > 0 && stempel_vorn(zeilen[p])) letzter = zeilen[p];
      if (letzter) {
        auto zeit = ortszeit(*letzter);
        if (zeit && *zeit + 5 < seit_ts) return {};
      }
    }
    AbsturzFund fund;
    std::vector<std::string> abschnitt;
    auto abschliessen = [&] {
      while (!abschnitt.empty() && leer(abschnitt.front())) abschnitt.erase(abschnitt.begin());
      if (abschnitt.empty()) return;
      auto o = orte(abschnitt);
      if (abschnitt.front().find_first_not_of(" \t") != std::string::npos &&
          abschnitt.front().substr(abschnitt.front().find_first_not_of(" \t")).starts_with("Current thread")) {
        bool gc = std::any_of(abschnitt.begin(), abschnitt.end(),
                              [](const std::string& z) { return z.find("Garbage-collecting") != std::string::npos; });
        fund.gc = gc ? 1 : 0;
        if (!o.empty()) fund.stelle = o.front();
      } else if (!o.empty() && hat_main(o)) {
        fund.gui_stelle = o.front();
      }
      abschnitt.clear();
    };
    for (std::size_t i = p; i < zeilen.size(); ++i) {
      std::string zeile = i == p ? zeilen[i].substr(spalte) : zeilen[i];
      if (zeile.starts_with("Current thread's C stack")) break;
      if (leer(zeile)) {
        abschliessen();
        continue;
      }
      abschnitt.push_back(zeile);
    }
    abschliessen();
    return fund;
  } catch (...) {
    return {};
  }
}

void melden_absturz(const nlohmann::ordered_json& ergebnis, const std::optional<std::filesystem::path>& crash_log) noexcept {
  try {
    if (!ergebnis.is_object() || ergebnis.empty()) return;
    std::string code = text_von(ergebnis, "code");
    if (code.empty()) code = "A-100";
    std::string modul = text_von(ergebnis, "modul");
    std::replace(modul.begin(), modul.end(), '/', '\\');
    modul = modul.substr(modul.find_last_of('\\') == std::string::npos ? 0 : modul.find_last_of('\\') + 1);
    if (auto punkt = modul.rfind('.'); punkt != std::string::npos) modul.resize(punkt);
    modul = teil(modul, 30);
    std::string offset = text_von(ergebnis, "offset");
    std::transform(offset.begin(), offset.end(), offset.begin(), [](unsigned char c) { return std::tolower(c); });
    if (offset.starts_with("0x")) {
      offset.erase(0, 2);
      offset.erase(0, offset.find_first_not_of('0') == std::string::npos ? offset.size() : offset.find_first_not_of('0'));
    }
    offset = teil(offset, 16);
    std::string kennung = "absturz:" + code + (modul.empty() ? "" : ":" + modul) + (offset.empty() ? "" : ":" + offset);
    std::map<std::string, double> zahlen;
    if (ergebnis.contains("laufzeit_s") && ergebnis["laufzeit_s"].is_number()) {
      zahlen["laufzeit_s"] = ergebnis["laufzeit_s"].get<double>();
    }
    zahlen["beim_loslassen"] = ergebnis.value("beim_loslassen", nlohmann::ordered_json(false)) == true ? 1 : 0;
    double start = 0;
    if (ergebnis.contains("start_ts") && !ergebnis["start_ts"].is_null()) {
      const auto& s = ergebnis["start_ts"];
      if (s.is_number()) {
        start = s.get<double>();
      } else if (!(s.is_string() && s.get<std::string>().empty())) {
        start = std::stod(s.get<std::string>());
      }
    }
    AbsturzFund fund;
    if (code == "A-110" && crash_log) {
      auto h = haenger_stelle(*crash_log, start);
      if (h.haenger_s) zahlen["haenger_s"] = static_cast<double>(*h.haenger_s);
      if (h.haenger_anzahl) zahlen["haenger_anzahl"] = static_cast<double>(*h.haenger_anzahl);
      fund.gui_stelle = h.gui_stelle;
    } else if (crash_log) {
      fund = absturz_stelle(*crash_log, start);
    }
    if (fund.gc) zahlen["gc"] = *fund.gc;
    melden(kennung, zahlen);
    if (fund.stelle && !fund.stelle->empty()) melden("absturzprog:" + *fund.stelle, {{"gc", fund.gc.value_or(0)}});
    if (fund.gui_stelle && !fund.gui_stelle->empty()) melden("absturzgui:" + *fund.gui_stelle);
    jetzt_senden();
  } catch (...) {
  }
}

}  // namespace quorvel::fehlermelder
