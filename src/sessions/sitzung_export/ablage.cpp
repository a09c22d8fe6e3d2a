#include "sessions/sitzung_export/ablage.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "platform/known_folders.h"

namespace quorvel::sitzung_export {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t TITEL_MAX = 80;   // the longest title part of a file name
constexpr std::size_t STAMM_MAX = 100;  // the longest file name stem
constexpr std::u32string_view RAND_ALLES = U" .-";
constexpr std::u32string_view RAND_STAMM = U" .";

bool reserviert(std::u32string_view wort) {
  static const std::array<std::u32string_view, 4> fest{U"CON", U"PRN", U"AUX", U"NUL"};
  if (std::find(fest.begin(), fest.end(), wort) != fest.end()) return true;
  if (wort.size() != 4) return false;
  const auto kopf = wort.substr(0, 3);
  return (kopf == U"COM" || kopf == U"LPT") && wort[3] >= U'1' && wort[3] <= U'9';
}

std::u32string rstrip_chars(std::u32string s, std::u32string_view set) {
  while (!s.empty() && set.find(s.back()) != std::u32string_view::npos) s.pop_back();
  return s;
}

std::u32string leer_zu_blank(std::u32string_view s) {
  std::u32string aus;
  aus.reserve(s.size());
  bool in_lauf = false;
  for (char32_t c : s) {
    if (text::is_space(c)) {
      if (!in_lauf) aus.push_back(U' ');
      in_lauf = true;
    } else {
      aus.push_back(c);
      in_lauf = false;
    }
  }
  return aus;
}

// Steps shared by both names: clean, drop what no format holds, forbidden
// characters to hyphens, white space runs to one blank, ends trimmed.
std::u32string roh_titel(std::string_view titel) {
  std::u32string t;
  for (char32_t c : text::from_utf8(_bereinige(titel))) {
    if (c == text::REPLACEMENT) continue;
    t.push_back(verboten(c) ? U'-' : c);
  }
  t = leer_zu_blank(t);
  return std::u32string(text::strip_chars(t, RAND_ALLES));
}

std::u32string mit_reserviert(std::u32string t) {
  const auto punkt = t.find(U'.');
  const auto vor = text::strip(std::u32string_view(t).substr(0, punkt));
  if (reserviert(text::upper(vor))) t.insert(t.begin(), U'_');
  return t;
}

std::u32string kuerze(std::u32string t, std::size_t n) {
  if (t.size() > n) t.resize(n);
  return t;
}

// "stamm endung", then "stamm (2) endung", "stamm (3) endung", ...
fs::path kandidat(const fs::path& ordner, std::string_view stamm, std::string_view endung, int nr) {
  std::string n(stamm);
  if (nr > 1) n += " (" + std::to_string(nr) + ")";
  return ordner / (n + std::string(endung));
}

fs::path basis_ordner() {
  if (auto d = platform::downloads_folder()) {
    std::error_code ec;
    if (fs::is_directory(*d, ec)) return *d;
  }
  const fs::path home = platform::home_folder();
  std::error_code ec;
  if (!home.empty() && fs::is_directory(home / "Downloads", ec)) return home / "Downloads";
  if (!home.empty()) return home;
  return fs::current_path(ec);
}

}  // namespace

bool verboten(char32_t c) {
  return c < 0x20 || c == 0x7F || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

bool xml_ungueltig(char32_t c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0xD800 && c <= 0xDFFF) ||
         c == 0xFFFE || c == 0xFFFF;
}

std::string zeitform(const std::tm& t, const char* form) { return fmt::format(fmt::runtime(fmt::format("{{:{}}}", form)), t); }

fs::path standard_ordner() {
  const std::string name = branding::APP_NAME[0] ? branding::APP_NAME : "Quorvel";
  const fs::path basis = basis_ordner();
  const fs::path ziel = basis / name;
  if (file_ops::create_directories(ziel)) return basis;
  return ziel;
}

std::string dateiname(std::string_view titel, const std::tm& beginn, std::string_view endung) {
  const std::string datum = zeitform(beginn, "%Y-%m-%d");
  std::u32string t = rstrip_chars(kuerze(roh_titel(titel), TITEL_MAX), RAND_ALLES);
  t = mit_reserviert(std::move(t));
  std::u32string stamm = t.empty() ? text::from_utf8(zeitform(beginn, "%Y-%m-%d %H-%M"))
                                   : t + U" " + text::from_utf8(datum);
  stamm = rstrip_chars(kuerze(std::move(stamm), STAMM_MAX), RAND_STAMM);
  std::u32string e(text::strip(text::from_utf8(endung)));
  if (!e.empty() && e.front() != U'.') e.insert(e.begin(), U'.');
  return text::to_utf8(stamm + e);
}

std::string stammname(std::string_view name, std::string_view ersatz) {
  std::u32string t = rstrip_chars(kuerze(roh_titel(name), STAMM_MAX), RAND_ALLES);
  t = mit_reserviert(std::move(t));
  return t.empty() ? std::string(ersatz) : text::to_utf8(t);
}

fs::path _freier_pfad(const fs::path& ordner, std::string_view stamm, std::string_view endung) {
  auto steht = [](const fs::path& p) {
    // A dangling link counts as taken: the publish would refuse it, and a
    // search that passed it over would find the same name for ever.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  };
  int n = 1;
  while (steht(kandidat(ordner, stamm, endung, n))) ++n;
  return kandidat(ordner, stamm, endung, n);
}

fs::path _schreibe_atomar(const fs::path& ordner, std::string_view titel, const std::tm& beginn,
                          std::string_view endung, const Schreiber& schreiber, const std::optional<std::string>& stamm) {
  if (auto ec = file_ops::create_directories(ordner)) throw fs::filesystem_error("Exportordner", ordner, ec);
  std::string s = stamm && !stamm->empty() ? stammname(*stamm) : std::string();
  if (s.empty()) s = dateiname(titel, beginn);
  const fs::path zwischen = ordner / ("." + zufall::uuid4_hex() + ".tmp");
  struct Aufraeumen {
    const fs::path& p;
    ~Aufraeumen() { (void)file_ops::remove(p); }  // after a publish it has moved: that fails, as it should
  } aufraeumen{zwischen};
  schreiber(zwischen);
  // Forced to disk and published where nothing stands, in one step: the
  // final name is either absent or holds the whole file. A save that took
  // the name meanwhile sends this one on to the next number.
  const auto name = [&](int nr) { return kandidat(ordner, s, endung, nr); };
  fs::path ziel;
  if (auto ec = atomic_file::publish_first_free(zwischen, 1, 1'000'000'000, name, ziel)) {
    throw fs::filesystem_error("Export nicht abgelegt", ordner, ec);
  }
  return ziel;
}

std::string _bereinige(std::string_view text) {
  // Ill-formed bytes are U+FFFD already once decoded.
  std::u32string t = text::from_utf8(text);
  for (char32_t& c : t) {
    if (xml_ungueltig(c)) c = text::REPLACEMENT;
  }
  return text::to_utf8(t);
}

std::string _bereinige(const Json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return _bereinige(std::string_view(wert.get_ref<const std::string&>()));
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "";
  if (wert.is_number_integer()) return wert.get<std::int64_t>() == 0 ? "" : std::to_string(wert.get<std::int64_t>());
  if (wert.is_number_unsigned()) return wert.get<std::uint64_t>() == 0 ? "" : std::to_string(wert.get<std::uint64_t>());
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    return d == 0.0 ? "" : json_text::format_double(d);
  }
  if (wert.empty()) return {};
  return _bereinige(std::string_view(wert.dump()));
}

std::string _bereinigt_einzeilig(const Json& wert) {
  const auto t = leer_zu_blank(text::from_utf8(_bereinige(wert)));
  return text::to_utf8(text::strip(t));
}

const Json& feld(const Json& eintrag, const char* name) {
  static const Json nichts;
  if (!eintrag.is_object()) return nichts;
  const auto it = eintrag.find(name);
  return it == eintrag.end() ? nichts : *it;
}

bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer()) return w.get<std::int64_t>() != 0;
  if (w.is_number_unsigned()) return w.get<std::uint64_t>() != 0;
  if (w.is_number_float()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

std::string ersetze(std::string s, std::string_view von, std::string_view zu) {
  for (std::size_t i = 0; (i = s.find(von, i)) != std::string::npos; i += zu.size()) s.replace(i, von.size(), zu);
  return s;
}

std::string maskiere(const Json& text, std::string_view apostroph) {
  // The ampersand first, so no reference is escaped twice.
  std::string s = ersetze(_bereinige(text), "&", "&amp;");
  s = ersetze(std::move(s), "<", "&lt;");
  s = ersetze(std::move(s), ">", "&gt;");
  s = ersetze(std::move(s), "\"", "&quot;");
  return ersetze(std::move(s), "'", apostroph);
}

void schreibe_bytes(const fs::path& pfad, std::string_view bytes) {
  file_ops::Writer w;
  if (auto ec = w.open(pfad, false, false)) throw fs::filesystem_error("Export nicht schreibbar", pfad, ec);
  if (auto ec = w.write(bytes)) throw fs::filesystem_error("Export nicht schreibbar", pfad, ec);
  if (auto ec = w.close()) throw fs::filesystem_error("Export nicht schreibbar", pfad, ec);
}

}  // namespace quorvel::sitzung_export
