#include "account/daten_besitz.h"

#include <fnmatch.h>

#include <nlohmann/json.hpp>

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "core/schreibsperre.h"
#include "core/text/utf8_text.h"

namespace quorvel::daten_besitz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Marken = Json;  // kind or "*" to owner, in file order

constexpr const char* ALLE_ARTEN = "*";

// The kinds that can be inherited and how their account files are named.
constexpr std::array<std::pair<std::string_view, const char*>, 2> KONTO_MUSTER = {{
    {"stats", "stats-*.json"},
    {"history", "history-*.json"},
}};

// Re-entrant: a rebuild while reading writes under the same hold.
std::recursive_mutex& sperre() {
  static std::recursive_mutex m;
  return m;
}

const char* muster_fuer(std::string_view art) {
  for (const auto& [sorte, muster] : KONTO_MUSTER) {
    if (sorte == art) return muster;
  }
  return nullptr;
}

// Whether account files of the pattern lie in the folder; none when the
// folder cannot be listed.
std::optional<bool> kontodateien_da(const fs::path& ordner, const char* muster) {
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
    if (::fnmatch(muster, it->path().filename().c_str(), 0) == 0) return true;
  }
  if (ec) return std::nullopt;
  return false;
}

Marken alle_unbekannt() { return Json{{ALLE_ARTEN, UNBEKANNT}}; }

bool schreiben(const fs::path& datei, const Marken& marken) {
  try {
    if (file_ops::create_directories(datei.parent_path())) return false;
    return !atomic_file::replace(datei, json_text::dump(marken, {.indent = 2, .ensure_ascii = false}));
  } catch (const schreibsperre::SperreVerletzt&) {
    return false;
  }
}

// Rebuilt only once the damaged bytes are kept: every kind with account
// files counts as given away, one without is still to be had, since an heir
// always writes its account file.
Marken heilen(const fs::path& datei, const std::optional<Json>& meldung) {
  const bool kopiert = meldung && meldung->is_object() && meldung->value("kopie", Json("")).is_string() &&
                       !meldung->value("kopie", std::string()).empty();
  if (!kopiert) return alle_unbekannt();
  Marken neu = Json::object();
  for (const auto& [sorte, muster] : KONTO_MUSTER) {
    if (kontodateien_da(datei.parent_path(), muster).value_or(true)) neu[std::string(sorte)] = UNBEKANNT;
  }
  return schreiben(datei, neu) ? neu : alle_unbekannt();
}

Marken lesen(const fs::path& datei) {
  std::string inhalt;
  const std::error_code ec = file_ops::read(datei, inhalt);
  if (ec == std::errc::no_such_file_or_directory) return Json::object();
  if (!ec) {
    try {
      const Json gelesen = json_text::parse(inhalt);
      if (gelesen.is_object()) {
        Marken marken = Json::object();
        for (const auto& [name, wert] : gelesen.items()) {
          if (wert.is_string() && !wert.get<std::string>().empty()) marken[name] = wert;
        }
        return marken;
      }
    } catch (const json_text::ParseError&) {
    }
  }
  return heilen(datei, kaputt_sicherung::beiseite(datei, "Besitzer-Marke nicht lesbar"));
}

std::string eintrag(const Marken& marken, std::string_view art) {
  if (const auto m = marken.find(std::string(art)); m != marken.end()) return m->get<std::string>();
  if (const auto m = marken.find(ALLE_ARTEN); m != marken.end()) return m->get<std::string>();
  return "";
}

fs::path datei_in(const std::optional<fs::path>& ordner) {
  return (ordner ? *ordner : config::appdata_dir()) / DATEI_NAME;
}

}  // namespace

bool darf_erben(std::string_view art, std::string_view key, const std::optional<fs::path>& ordner) {
  try {
    const std::string konto = text::lower_utf8(text::strip_utf8(key));
    const char* muster = muster_fuer(art);
    if (konto.empty() || !muster) return false;
    const std::lock_guard lock(sperre());
    const fs::path datei = datei_in(ordner);
    Marken marken = lesen(datei);
    if (const std::string besitz = eintrag(marken, art); !besitz.empty()) return besitz == konto;
    const std::string neu = kontodateien_da(datei.parent_path(), muster).value_or(false) ? UNBEKANNT : konto;
    marken[std::string(art)] = neu;
    return schreiben(datei, marken) && neu == konto;
  } catch (...) {
    return false;
  }
}

std::string besitzer(std::string_view art, const std::optional<fs::path>& ordner) {
  try {
    const std::lock_guard lock(sperre());
    return eintrag(lesen(datei_in(ordner)), art);
  } catch (...) {
    return UNBEKANNT;
  }
}

}  // namespace quorvel::daten_besitz
