#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <regex>

#include <fmt/format.h>

#include "core/local_time.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

using intern::Json;

// A side-file value that holds no number where one belongs.
struct KeineZahl {};

std::chrono::system_clock::time_point zeitpunkt(double sekunden) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(std::floor(sekunden))));
}

// Whole seconds, halves upward, a negative duration as 0 (and no duration
// beyond what a whole number holds).
long long ganze_sekunden(double dauer) { return static_cast<long long>(std::min(std::max(0.0, dauer), 9e15) + 0.5); }

std::optional<double> zahl_aus_text(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  double wert = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc() || ende != text.data() + text.size() || text.empty()) return std::nullopt;
  return wert;
}

// The value of `key` as a number: absent, null, false, 0 and empty values
// are 0; a text must hold a number.
double zahl(const Json& d, const char* key) {
  if (!d.contains(key)) return 0;
  const Json& w = d[key];
  if (w.is_number() || w.is_boolean()) return w.get<double>();
  if (w.is_null() || (w.is_structured() && w.empty()) || w == "") return 0;
  if (w.is_string()) {
    if (auto z = zahl_aus_text(w.get<std::string>())) return *z;
  }
  throw KeineZahl{};
}

// The time the entry name gives in local time, or 0 when it is no valid date.
double zeit_aus_namen(const std::string& datum, const std::string& uhr) {
  std::tm t{};
  if (std::sscanf(datum.c_str(), "%4d-%2d-%2d", &t.tm_year, &t.tm_mon, &t.tm_mday) != 3 ||
      std::sscanf(uhr.c_str(), "%2d-%2d-%2d", &t.tm_hour, &t.tm_min, &t.tm_sec) != 3) {
    return 0;
  }
  static constexpr int TAGE[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int jahr = t.tm_year;
  const bool schalt = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
  if (jahr < 1 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 ||
      t.tm_mday > TAGE[t.tm_mon - 1] + (t.tm_mon == 2 && schalt) || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 61) {
    return 0;
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  const std::time_t s = std::mktime(&t);
  return s == static_cast<std::time_t>(-1) ? 0 : static_cast<double>(s);
}

std::uintmax_t baum_groesse(const fs::path& ordner) {
  std::uintmax_t summe = 0;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    if (e.is_regular_file()) summe += e.file_size();
  }
  return summe;
}

}  // namespace

Eintrag::Eintrag(fs::path pfad_, double zeit_, double dauer_s_, std::uintmax_t bytes_, std::string grund_,
                 std::string owner_key_, bool retry_unsafe_, std::optional<double> speech_started_at_)
    : pfad(std::move(pfad_)),
      zeit(zeit_),
      dauer_s(dauer_s_),
      bytes(bytes_),
      grund(std::move(grund_)),
      owner_key(std::move(owner_key_)),
      retry_unsafe(retry_unsafe_),
      speech_started_at(_speech_started_at(speech_started_at_)) {}

std::string Eintrag::name() const { return pfad.filename().string(); }

std::string Eintrag::beschriftung() const {
  return local_time::format(zeitpunkt(zeit), "%d.%m.%Y %H:%M") + "  (" + dauer_text(dauer_s) + ")";
}

std::string dauer_text(double sekunden) {
  const long long s = ganze_sekunden(sekunden);
  if (s < 60) return fmt::format("{} s", s);
  return fmt::format("{}:{:02} min", s / 60, s % 60);
}

std::string _dateiname(double zeit, double dauer_s) {
  const long long s = ganze_sekunden(dauer_s);
  return local_time::format(zeitpunkt(zeit), "%Y-%m-%d_%H-%M-%S") + fmt::format("_{}m{:02}s.wav", s / 60, s % 60);
}

std::optional<double> _speech_started_at(std::optional<double> value) noexcept {
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

std::optional<double> _speech_started_at(const Json& value) noexcept {
  try {
    if (value.is_number()) return _speech_started_at(value.get<double>());
    if (value.is_string()) return _speech_started_at(zahl_aus_text(value.get<std::string>()));
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<Eintrag> _eintrag(const fs::path& pfad, bool ungefiltert) noexcept {
  static const std::regex MUSTER(R"(^(\d{4}-\d{2}-\d{2})_(\d{2}-\d{2}-\d{2})_(\d+)m(\d{2})s\.wav$)");
  try {
    if (!intern::im_ordner(pfad)) return std::nullopt;
    if (!ungefiltert && !_gehoert_aktivem_konto(pfad)) return std::nullopt;
    std::error_code ec;
    const auto status = fs::status(pfad, ec);
    if (ec) return std::nullopt;
    const auto geaendert = fs::last_write_time(pfad, ec);
    if (ec) return std::nullopt;
    std::uintmax_t groesse = fs::is_regular_file(status) ? fs::file_size(pfad, ec) : 0;
    if (ec) return std::nullopt;

    const Json d = intern::lies_neben(pfad);
    double zeit = zahl(d, "t");
    double dauer = zahl(d, "dauer_s");
    const std::string name = pfad.filename().string();
    std::smatch m;
    if (std::regex_match(name, m, MUSTER)) {
      if (zeit == 0) zeit = zeit_aus_namen(m[1], m[2]);
      if (dauer == 0) dauer = std::stod(m[3]) * 60 + std::stod(m[4]);
    }
    if (zeit == 0) {
      const auto system = std::chrono::file_clock::to_sys(geaendert);
      zeit = std::chrono::duration<double>(system.time_since_epoch()).count();
    }
    std::string owner = d.contains("owner_key") && d["owner_key"].is_string() ? d["owner_key"].get<std::string>() : "";

    if (name.ends_with(".qva")) {
      const std::string archiv_owner = _archiv_owner(pfad);
      if (archiv_owner.empty() || (!owner.empty() && owner != archiv_owner)) return std::nullopt;
      owner = archiv_owner;
      if (dauer == 0) dauer = _archiv_dauer(pfad, archiv_owner);
      if (dauer == 0) return std::nullopt;
      groesse = baum_groesse(pfad);
    }
    if (dauer == 0) {
      double sr = zahl(d, "sample_rate");
      sr = sr == 0 ? 16000 : std::trunc(sr);
      if (sr == 0) sr = 16000;
      dauer = std::max(0.0, static_cast<double>(groesse) - 44) / 2 / sr;
    }
    return Eintrag(pfad, zeit, dauer, groesse, intern::als_text(d, "grund"), owner,
                   d.contains("retry_unsafe") && d["retry_unsafe"] == true,
                   d.contains("speech_started_at") ? _speech_started_at(d["speech_started_at"]) : std::nullopt);
  } catch (...) {
    // A side file without a number where one belongs costs this entry only.
    return std::nullopt;
  }
}

}  // namespace quorvel::rettung
