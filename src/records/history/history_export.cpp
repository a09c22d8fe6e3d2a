#include <array>
#include <chrono>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "records/history/history_intern.h"
#include "records/stats.h"

namespace quorvel::history {
namespace {

using Json = nlohmann::ordered_json;

struct Status {
  std::string_view code;
  std::string_view label;
};

constexpr std::array<Status, 5> _CORRECTION_STATUS_LABELS = {{
    {"inserted", "KI-Korrektur eingefügt"},
    {"original_requested", "Original eingefügt"},
    {"original_fallback", "Original eingefügt, ohne KI-Änderung"},
    {"partial", "Nur teilweise eingefügt"},
    {"preview", "Nur Vorschau, nichts eingefügt"},
}};

std::string_view label_fuer(std::string_view code) {
  for (const auto& s : _CORRECTION_STATUS_LABELS) {
    if (s.code == code) return s.label;
  }
  return {};
}

// A stored value as the export writes it: numbers in their shortest exact
// form (a float keeps ".0"), nothing as the empty text.
std::string als_text(const Json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "False";
  if (wert.is_number_float()) return json_text::format_double(wert.get<double>());
  if (wert.is_number()) return json_text::dump(wert);
  return json_text::dump(wert, {.ensure_ascii = false});
}

std::string feld(const Json& row, const char* key, const Json& standard = "") {
  const auto it = row.find(key);
  return als_text(it == row.end() ? standard : *it);
}

std::string _fmt_ts(const Json& ts) {
  if (!ts.is_number()) return {};
  const double t = ts.get<double>();
  // The clock's range (some centuries either side of 1970) bounds what shows.
  if (!std::isfinite(t) || std::fabs(t) > 9.0e9) return {};
  const auto wann = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(std::floor(t))));
  return local_time::format(wann, "%Y-%m-%d %H:%M");
}

std::string datum(const Json& row) { return _fmt_ts(row.value("ts", Json(0))); }

std::string _correction_status(const Json& row) {
  const auto it = row.find("correction");
  if (it == row.end() || !it->is_object()) return {};
  const auto status = it->find("status");
  if (status == it->end() || !status->is_string()) return {};
  const std::string code = status->get<std::string>();
  return label_fuer(code).empty() ? std::string() : code;
}

std::string _recognized_original(const Json& row) {
  const Json original = row.value("original_text", Json());
  const Json text = row.value("text", Json());
  const std::string o = wahr(original) ? als_text(original) : std::string();
  const std::string t = wahr(text) ? als_text(text) : std::string();
  return !o.empty() && o != t ? o : std::string();
}

std::string _to_txt(const Liste& rows) {
  std::string out;
  for (const auto& r : rows) {
    const std::string status = _correction_status(r);
    out += "[" + datum(r) + "]";
    if (!status.empty()) out += " [" + std::string(label_fuer(status)) + "]";
    out += " " + feld(r, "text") + "\n";
    const std::string original = _recognized_original(r);
    if (!status.empty() && !original.empty()) out += "  Erkanntes Original: " + original + "\n";
  }
  return out;
}

std::string csv_feld(const std::string& wert) {
  if (wert.find_first_of(",\"\r\n") == std::string::npos) return wert;
  std::string out = "\"";
  for (const char c : wert) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_satz(const std::vector<std::string>& felder) {
  std::string out;
  for (std::size_t i = 0; i < felder.size(); ++i) out += (i ? "," : "") + csv_feld(felder[i]);
  return out + "\r\n";
}

std::string _to_csv(const Liste& rows) {
  const bool mit_status =
      std::any_of(rows.begin(), rows.end(), [](const Json& r) { return !_correction_status(r).empty(); });
  std::vector<std::string> kopf = {"datetime", "language", "duration_s", "words", "text"};
  if (mit_status) kopf.insert(kopf.end(), {"correction_status", "original_text"});
  std::string out = csv_satz(kopf);
  for (const auto& r : rows) {
    std::vector<std::string> satz = {datum(r), feld(r, "language"), feld(r, "duration", 0), feld(r, "words", 0),
                                     feld(r, "text")};
    if (mit_status) {
      const std::string status = _correction_status(r);
      satz.push_back(status);
      satz.push_back(status.empty() ? std::string() : _recognized_original(r));
    }
    out += csv_satz(satz);
  }
  return out;
}

std::string _to_md(const Liste& rows) {
  std::vector<std::string> zeilen = {"# Quorvel Verlauf", ""};
  for (const auto& r : rows) {
    const std::string sprache = feld(r, "language");
    zeilen.push_back("### " + datum(r) + (sprache.empty() ? "" : "  (" + sprache + ")"));
    zeilen.emplace_back();
    const std::string status = _correction_status(r);
    if (!status.empty()) zeilen.insert(zeilen.end(), {"Status: " + std::string(label_fuer(status)), ""});
    zeilen.insert(zeilen.end(), {feld(r, "text"), ""});
    const std::string original = _recognized_original(r);
    if (!status.empty() && !original.empty()) zeilen.insert(zeilen.end(), {"Erkanntes Original: " + original, ""});
  }
  std::string out;
  for (std::size_t i = 0; i < zeilen.size(); ++i) out += (i ? "\n" : "") + zeilen[i];
  return out;
}

std::string normales_format(std::string_view format) {
  std::string f = text::lower_utf8(format);
  f.erase(0, f.find_first_not_of('.'));
  return f;
}

}  // namespace

std::string History::export_text(std::string_view format) const {
  const std::string f = normales_format(format);
  const Liste rows = items();
  try {
    (void)stats::get()->merker_setzen(stats::MERKER_EXPORT);
  } catch (...) {
  }
  if (f == "csv") return _to_csv(rows);
  if (f == "md" || f == "markdown") return _to_md(rows);
  return _to_txt(rows);
}

fs::path History::export_to(const fs::path& path, std::optional<std::string> format) const {
  const std::string f = format && !format->empty() ? *format : path.extension().string();
  // Replaced as a whole: a failed export leaves the earlier file, not half a new one.
  atomic_file::replace_or_throw(path, export_text(f));
  return path;
}

}  // namespace quorvel::history
