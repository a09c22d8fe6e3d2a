#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/file_ops.h"
#include "core/text/utf8_text.h"
#include "watch/fehlermelder.h"

namespace quorvel::fehlermelder {
namespace {

const std::string KOPF = "  Haenger: Oberflaeche seit ";
const std::string KOPF_ENDE = " s ohne Herzschlag";

bool ziffern(std::string_view s, std::size_t von, std::size_t n) {
  if (s.size() < von + n) return false;
  for (std::size_t i = von; i < von + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "YYYY-MM-DD HH:MM:SS" at the start of `zeile`.
bool stempel_vorn(std::string_view z) {
  return ziffern(z, 0, 4) && z.size() >= 19 && z[4] == '-' && ziffern(z, 5, 2) && z[7] == '-' && ziffern(z, 8, 2) &&
         z[10] == ' ' && ziffern(z, 11, 2) && z[13] == ':' && ziffern(z, 14, 2) && z[16] == ':' && ziffern(z, 17, 2);
}

std::optional<double> ortszeit(std::string_view z) {
  std::tm t{};
  std::istringstream in{std::string(z.substr(0, 19))};
  in >> std::get_time(&t, "%Y-%m-%d %H:%M:%S");
  if (in.fail()) return std::nullopt;
  t.tm_isdst = -1;
  std::time_t s = std::mktime(&t);
  if (s == -1) return std::nullopt;
  return static_cast<double>(s);
}

// The seconds of a hang header line, or none for any other line.
std::optional<long long> kopf_sekunden(std::string_view z) {
  if (!stempel_vorn(z) || z.substr(19, KOPF.size()) != KOPF || !z.ends_with(KOPF_ENDE)) return std::nullopt;
  std::string_view zahl = z.substr(19 + KOPF.size(), z.size() - 19 - KOPF.size() - KOPF_ENDE.size());
  if (zahl.empty() || zahl.size() > 12 || !ziffern(zahl, 0, zahl.size())) return std::nullopt;
  return std::stoll(std::string(zahl));
}

// `  File "<path>", line <n> in <name>`; a comma before "in", as an
// ordinary traceback writes it, is not this form.
std::optional<std::string> rahmen_stelle(std::string_view z) {
  std::size_t a = z.find_first_not_of(" \t");
  if (a == std::string_view::npos || z.substr(a, 6) != "File \"") return std::nullopt;
  std::size_t pfad_anfang = a + 6;
  std::size_t pfad_ende = z.find('"', pfad_anfang);
  if (pfad_ende == std::string_view::npos || pfad_ende == pfad_anfang) return std::nullopt;
  std::string_view rest = z.substr(pfad_ende + 1);
  if (!rest.starts_with(", line ")) return std::nullopt;
  rest.remove_prefix(7);
  std::size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  if (n == 0 || n > 9 || rest.substr(n, 4) != " in ") return std::nullopt;
  int zeile = std::stoi(std::string(rest.substr(0, n)));
  std::string_view funk = rest.substr(n + 4);
  funk = funk.substr(0, funk.find_first_of(" \t"));
  if (funk.empty()) return std::nullopt;
  return stelle(z.substr(pfad_anfang, pfad_ende - pfad_anfang), funk, zeile);
}

std::vector<std::string> zeilen_von(const std::string& text) {
  std::vector<std::string> zeilen;
  std::string zeile;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      zeilen.push_back(std::move(zeile));
      zeile.clear();
    } else {
      zeile += c;
    }
  }
  zeilen.push_back(std::move(zeile));
  return zeilen;
}

bool leer(const std::string& z) { return z.find_first_not_of(" \t\f\v") == std::string::npos; }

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
