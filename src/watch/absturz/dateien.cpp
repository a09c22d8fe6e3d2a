// crash.log's blocks, absturz.log's notes, the exception-code table and the
// restart registration.
#include <cstdio>
#include <fstream>
#include <map>

#include "core/json_text.h"
#include "core/local_time.h"
#include "core/paths.h"
#include "core/schreibsperre.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "platform/application_restart.h"
#include "platform/process.h"
#include "platform/process_times.h"
#include "platform/utf16.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"

namespace quorvel::absturz {
namespace {

using namespace intern;

const std::string TRENNER(60, '=');

// The time line that opens a block: optional white space, the time, then
// only blanks or tabs and an optional carriage return up to the line's end.
std::optional<double> block_zeit(std::string_view stueck) {
  std::size_t i = 0;
  while (i < stueck.size() && std::isspace(static_cast<unsigned char>(stueck[i]))) ++i;
  if (stueck.size() < i + 19) return std::nullopt;
  std::string_view zeit = stueck.substr(i, 19);
  for (std::size_t k = 0; k < 19; ++k) {
    char c = zeit[k];
    bool ziffer = std::isdigit(static_cast<unsigned char>(c)) != 0;
    char soll = k == 4 || k == 7 ? '-' : k == 10 ? ' ' : k == 13 || k == 16 ? ':' : '0';
    if (soll == '0' ? !ziffer : c != soll) return std::nullopt;
  }
  std::size_t j = i + 19;
  while (j < stueck.size() && (stueck[j] == ' ' || stueck[j] == '\t')) ++j;
  if (j < stueck.size() && stueck[j] == '\r') ++j;
  if (j < stueck.size() && stueck[j] != '\n') return std::nullopt;
  return lokale_zeit(zeit);
}

const text::Regex& speicher_zeile() {
  static const text::Regex rx(text::perl_pattern(
                                  U"^\\s*(?:MemoryError\\b"
                                  U"|.*\\bbad_alloc\\b"
                                  U"|.*WinError 1455\\b"
                                  U"|.*\\[Errno 12\\]"
                                  U"|.*paging file is too small"
                                  U"|.*Not enough (?:memory|storage)"
                                  U"|.*Insufficient system resources"
                                  U"|.*Unable to allocate [\\d.]+ \\w+"
                                  U"|.*DefaultCPUAllocator: not enough memory)"),
                              text::RegexOptions{.caseless = true, .multiline = true});
  return rx;
}

const text::Regex& windows_pfad() {
  static const text::Regex rx(U"[A-Za-z]:\\\\[^\\s'\"]*");
  return rx;
}

}  // namespace

std::string code_fuer(std::string_view ausnahmecode_hex) {
  static const std::map<std::string, std::string, std::less<>> AUSNAHME_CODES{
      {"0xc0000005", "A-101"}, {"0xc00000fd", "A-102"}, {"0xc0000409", "A-103"}, {"0x40000015", "A-103"},
      {"0xc0000135", "A-104"}, {"0xc0000142", "A-104"}, {"0xc0000017", "A-106"}, {"0xc000041d", "A-101"},
      {"0xc0000374", "A-103"}, {"0xc0000602", "A-103"}, {"0xc0000420", "A-103"}, {"0xe06d7363", "A-103"},
  };
  auto it = AUSNAHME_CODES.find(klein(getrimmt(ausnahmecode_hex)));
  return it == AUSNAHME_CODES.end() ? "A-107" : it->second;
}

std::optional<std::string> _crash_log_block(const fs::path& pfad, double von_ts,
                                            std::optional<double> bis_ts) noexcept {
  try {
    auto inhalt = lesen(pfad);
    if (!inhalt) return std::nullopt;
    std::vector<std::string_view> stuecke;
    std::string_view rest(*inhalt);
    std::size_t pos = rest.find(TRENNER);
    while (pos != std::string_view::npos) {
      rest.remove_prefix(pos + TRENNER.size());
      pos = rest.find(TRENNER);
      stuecke.push_back(rest.substr(0, pos));
    }
    const double von = std::floor(von_ts);
    for (auto it = stuecke.rbegin(); it != stuecke.rend(); ++it) {
      auto zeit = block_zeit(*it);
      if (!zeit) continue;
      if (bis_ts && *zeit >= std::floor(*bis_ts)) continue;
      if (*zeit >= von) return std::string(*it);
      return std::nullopt;
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool _crash_log_neuer_als(const fs::path& pfad, double start_ts, std::optional<double> bis_ts) noexcept {
  return _crash_log_block(pfad, start_ts, bis_ts).has_value();
}

std::string _crash_log_speicher(const fs::path& pfad, double start_ts, std::optional<double> bis_ts) noexcept {
  try {
    auto block = _crash_log_block(pfad, start_ts, bis_ts);
    if (!block) return {};
    std::u32string text = text::from_utf8(*block);
    auto treffer = speicher_zeile().find_all(text);
    if (treffer.empty()) return {};
    std::u32string zeile(treffer.back().str());
    zeile = windows_pfad().substitute(text::from_utf8(getrimmt(text::to_utf8(zeile))), U"<Pfad>");
    if (zeile.size() > 120) zeile.resize(120);
    return text::to_utf8(zeile);
  } catch (...) {
    return {};
  }
}

fs::path _lauf_pfad(const fs::path& appdata) { return appdata / "lauf.json"; }

double _eigener_start_ts() noexcept {
  try {
    auto erstellt = eigene_erstellzeit();
    if (erstellt && *erstellt != 0) {
      return static_cast<double>(*erstellt) / 10000000.0 - static_cast<double>(platform::FILETIME_UNIX_SEKUNDEN);
    }
  } catch (...) {
  }
  return jetzt_s();
}

bool _ist_gepackt() noexcept {
  try {
    return paths::is_frozen();
  } catch (...) {
    return false;
  }
}

void _absturz_log_zeile(const fs::path& appdata, const nlohmann::ordered_json& daten) noexcept {
  try {
    std::string zeile = local_time::now("%Y-%m-%d %H:%M:%S") + "\t" +
                        json_text::dump(daten, json_text::DumpOptions{.ensure_ascii = false}) + "\n";
    fs::path ziel = appdata / "absturz.log";
    schreibsperre::pruefen(ziel, "absturz.log");
    std::error_code ec;
    fs::create_directories(appdata, ec);
    std::FILE* f = std::fopen(ziel.c_str(), "ab");
    if (f == nullptr) return;
    std::fwrite(zeile.data(), 1, zeile.size(), f);
    std::fclose(f);
  } catch (...) {
  }
}

void _absturz_protokollieren(const fs::path& appdata, const nlohmann::ordered_json& ergebnis) noexcept {
  _absturz_log_zeile(appdata, ergebnis);
  try {
    auto text_von = [&](const char* key) -> std::string {
      if (!ergebnis.is_object() || !ergebnis.contains(key) || !ergebnis[key].is_string()) return {};
      return ergebnis[key].get<std::string>();
    };
    std::string zeile = "[absturz] " + text_von("code") + " " + text_von("modul");
    while (!zeile.empty() && std::isspace(static_cast<unsigned char>(zeile.back()))) zeile.pop_back();
    std::fprintf(stderr, "%s\n", zeile.c_str());
  } catch (...) {
  }
}

bool neustart_registrieren(std::string_view befehlszeile) noexcept {
  try {
    if (schalter("QUORVEL_SCHREIBSPERRE") || schalter("QUORVEL_TESTMODUS")) return false;
    if (!_ist_gepackt()) return false;
    if (text::from_utf8(befehlszeile).size() > RESTART_MAX_ZEICHEN) return false;
    return platform::register_application_restart(platform::to_utf16(befehlszeile), RESTART_FLAGS) ==
           platform::S_OK;
  } catch (...) {
    return false;
  }
}

bool nach_absturz_flag(const std::vector<std::string>& argv) noexcept {
  try {
    for (const auto& arg : argv) {
      if (klein(getrimmt(arg)) == NACH_ABSTURZ_FLAG) return true;
    }
  } catch (...) {
  }
  return false;
}

bool eintrag_offen(const std::vector<std::string>& stationen) noexcept {
  for (const auto& station : stationen) {
    for (auto ende : absturz_bericht::ENDZUSTAENDE) {
      if (station == ende) return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> eigene_erstellzeit() noexcept {
  try {
    return platform::process_creation_filetime(platform::current_process_id());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::absturz
