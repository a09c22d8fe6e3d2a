#include "account/besitz.h"

#include <fnmatch.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/text/utf8_text.h"

namespace quorvel::besitz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* UNBEKANNT = "unknown";
constexpr const char* ALLE_ARTEN = "*";

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

// The account files of a kind, as their names run.
const char* muster_fuer(std::string_view art) {
  if (art == "history") return "history-*.json";
  if (art == "stats") return "stats-*.json";
  return nullptr;
}

bool kontodateien_da(const fs::path& ordner, const char* muster) {
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    if (::fnmatch(muster, eintrag.path().filename().c_str(), 0) == 0) return true;
  }
  return false;
}

// The marks; none when a file is there but holds no object of marks: it may
// name an owner we cannot see, so nobody is given the data on its strength.
std::optional<Json> marken_lesen(const fs::path& datei) {
  std::string inhalt;
  const std::error_code ec = file_ops::read(datei, inhalt);
  if (ec == std::errc::no_such_file_or_directory) return Json::object();
  if (ec) return std::nullopt;
  try {
    Json marken = json_text::parse(inhalt);
    if (marken.is_object()) return marken;
  } catch (const json_text::ParseError&) {
  }
  return std::nullopt;
}

bool marken_schreiben(const fs::path& datei, const Json& marken) {
  return !atomic_file::replace(datei, json_text::dump(marken, {.ensure_ascii = false}));
}

}  // namespace

bool darf_erben(std::string_view art, std::string_view key, const std::optional<fs::path>& ordner) {
  try {
    const std::string konto = text::lower_utf8(text::strip_utf8(key));
    const char* muster = muster_fuer(art);
    if (konto.empty() || !muster) return false;
    const std::lock_guard lock(sperre());
    const fs::path folder = ordner ? *ordner : config::appdata_dir();
    const fs::path datei = folder / DATEI_NAME;
    std::optional<Json> marken = marken_lesen(datei);
    if (!marken) return false;
    const std::string sorte(art);
    const auto mark = marken->contains(sorte) ? marken->find(sorte) : marken->find(ALLE_ARTEN);
    if (mark != marken->end()) return mark->is_string() && mark->get<std::string>() == konto;
    if (kontodateien_da(folder, muster)) {
      (*marken)[sorte] = UNBEKANNT;
      (void)marken_schreiben(datei, *marken);
      return false;
    }
    (*marken)[sorte] = konto;
    return marken_schreiben(datei, *marken);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::besitz
