#include "core/kaputt_sicherung.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/sha256.h"

namespace quorvel::kaputt_sicherung {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::size_t MELDUNGEN_MAX = 200;

std::recursive_mutex& LOCK() {
  static std::recursive_mutex lock;
  return lock;
}

fs::path basis(const std::optional<fs::path>& ordner) {
  return ordner ? *ordner : config::appdata_dir() / ORDNER_NAME;
}

fs::path meldungen_pfad(const std::optional<fs::path>& ordner) {
  return basis(ordner).parent_path() / MELDUNGEN_NAME;
}

std::string hash(std::string_view daten) {
  std::string out = sha256::hex(daten);
  if (out.empty()) throw std::runtime_error("SHA-256 failed");
  return out;
}

void protokoll(const fs::path& ordner, const std::string& zeile) {
  if (file_ops::create_directories(ordner)) return;
  (void)file_ops::append(ordner / PROTOKOLL_NAME,
                             local_time::now("%Y-%m-%d %H:%M:%S ") + zeile + "\n", false);
}

Json meldungen_lesen(const std::optional<fs::path>& ordner) {
  fs::path pfad = meldungen_pfad(ordner);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(pfad, ec)) && !ec) return Json::array();
  try {
    std::string text;
    if (auto fehler = file_ops::read(pfad, text)) throw fs::filesystem_error("read", pfad, fehler);
    Json liste = json_text::parse(text);
    if (liste.is_array()) {
      Json objekte = Json::array();
      for (auto& eintrag : liste) {
        if (eintrag.is_object()) objekte.push_back(std::move(eintrag));
      }
      return objekte;
    }
  } catch (const fs::filesystem_error&) {
  } catch (const json_text::ParseError&) {
  }
  fs::path beiseite_name = pfad;
  beiseite_name += ".defekt-" + local_time::now("%Y%m%d-%H%M%S");
  (void)file_ops::rename_no_replace(pfad, beiseite_name);
  return Json::array();
}

bool meldungen_schreiben(const std::optional<fs::path>& ordner, const Json& liste) {
  fs::path pfad = meldungen_pfad(ordner);
  if (file_ops::create_directories(pfad.parent_path())) return false;
  Json letzte = Json::array();
  std::size_t anfang = liste.size() > MELDUNGEN_MAX ? liste.size() - MELDUNGEN_MAX : 0;
  for (std::size_t i = anfang; i < liste.size(); ++i) letzte.push_back(liste[i]);
  return !atomic_file::replace(pfad, json_text::dump(letzte, {.indent = 2, .ensure_ascii = false}));
}

// Where the bytes went: a copy, a move in place, or nowhere.
struct Verbleib {
  std::string inhaltsschluessel = "ungelesen";
  std::string kopie;
  std::string kopie_fehler;
  bool umbenannt = false;
  fs::path ordner;
};

void kopieren(const fs::path& pfad, Verbleib& v) {
  std::string inhalt;
  if (auto ec = file_ops::read(pfad, inhalt)) {
    v.kopie_fehler = fehler_beschreibung(ec);
    return;
  }
  v.inhaltsschluessel = hash(inhalt).substr(0, 12);
  v.kopie = pfad.filename().string() + "." + v.inhaltsschluessel + SUFFIX;
  fs::path ziel = v.ordner / v.kopie;
  std::error_code ec;
  if (fs::exists(ziel, ec)) return;  // these bytes are kept already
  ec = file_ops::create_directories(v.ordner);
  if (!ec) ec = atomic_file::replace(ziel, inhalt);
  if (ec) {
    v.kopie_fehler = fehler_beschreibung(ec);
    v.kopie.clear();
  }
}

// A numbered copy beside the file, published only where nothing stands.
void nummeriert_verschieben(const fs::path& pfad, const Benennung& b, Verbleib& v) {
  // The moved file keeps every byte, and its numbered name already tells
  // the notices apart: the key needs only the head, so a file set aside for
  // its size is never read whole.
  std::string kopf;
  if (!file_ops::read_head(pfad, 1 << 20, kopf)) v.inhaltsschluessel = hash(kopf).substr(0, 12);
  const fs::path ordner = pfad.parent_path();
  v.ordner = ordner;
  v.kopie_fehler = fehler_beschreibung(std::make_error_code(std::errc::file_exists));
  for (int n = 1; n <= b.bis; ++n) {
    const std::string name = b.name(n);
    std::error_code status;
    if (fs::exists(fs::symlink_status(ordner / name, status))) continue;
    // One attempt: a refused rename leaves the file where it is.
    if (auto ec = file_ops::rename_no_replace(pfad, ordner / name)) {
      v.kopie_fehler = fehler_beschreibung(ec);
    } else {
      v.kopie = name;
      v.kopie_fehler.clear();
      v.umbenannt = true;
    }
    return;
  }
}

void nummeriert_kopieren(const fs::path& pfad, const Benennung& b, Verbleib& v) {
  if (b.verschieben) {
    nummeriert_verschieben(pfad, b, v);
    return;
  }
  std::string inhalt;
  if (auto ec = file_ops::read(pfad, inhalt)) {
    v.kopie_fehler = fehler_beschreibung(ec);
    return;
  }
  v.inhaltsschluessel = hash(inhalt).substr(0, 12);
  const fs::path ordner = pfad.parent_path();
  std::error_code ec = std::make_error_code(std::errc::file_exists);
  for (int n = 1; n <= b.bis + 1 && ec == std::errc::file_exists; ++n) {
    const std::string name = n <= b.bis ? b.name(n) : b.sonst;
    std::error_code status;
    if (fs::exists(fs::symlink_status(ordner / name, status))) continue;
    atomic_file::Options o;
    o.no_replace = true;
    ec = atomic_file::replace(ordner / name, inhalt, o);
    if (!ec) v.kopie = name;
  }
  if (ec) v.kopie_fehler = fehler_beschreibung(ec);
  v.ordner = ordner;
}

void daneben_legen(const fs::path& pfad, Verbleib& v) {
  const std::string name = pfad.filename().string();
  auto kandidat = [&](int zaehler) {
    std::string zeit = local_time::now("%Y%m%d-%H%M%S");
    std::string nummer = zaehler > 1 ? "-" + std::to_string(zaehler) : "";
    return pfad.parent_path() / (name + "." + zeit + nummer + SUFFIX);
  };
  int zaehler = 1;
  fs::path neu = kandidat(zaehler);
  std::error_code ec;
  while (fs::exists(fs::symlink_status(neu, ec))) neu = kandidat(++zaehler);
  if (file_ops::rename_no_replace(pfad, neu)) return;
  v.kopie = neu.filename().string();
  v.kopie_fehler.clear();
  v.umbenannt = true;
  v.ordner = pfad.parent_path();
}

Json neue_meldung(const std::string& id, const std::string& name, std::string_view grund,
                  const Verbleib& v) {
  return {{"id", id},
          {"datei", name},
          {"grund", std::string(grund)},
          {"kopie", v.kopie},
          {"kopie_fehler", v.kopie_fehler},
          {"umbenannt", v.umbenannt},
          {"ordner", v.ordner.string()},
          {"am", local_time::now("%Y-%m-%d %H:%M:%S")},
          {"gesehen", false}};
}

std::optional<Json> beiseite_unter_lock(const fs::path& pfad, std::string_view grund,
                                        const std::optional<fs::path>& ordner, Verbleib v,
                                        const Benennung* benennung = nullptr) {
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec) || ec) return std::nullopt;
  if (benennung) {
    nummeriert_kopieren(pfad, *benennung, v);
  } else {
    kopieren(pfad, v);
    if (v.kopie.empty()) daneben_legen(pfad, v);
  }
  const std::string name = pfad.filename().string();
  const std::string id = name + "|" + v.inhaltsschluessel + (benennung ? "|" + v.kopie : std::string());
  Json liste = meldungen_lesen(ordner);
  for (const auto& gespeichert : liste) {
    if (gespeichert.value("id", Json()) == id) return gespeichert;
  }
  Json meldung = neue_meldung(id, name, grund, v);
  liste.push_back(meldung);
  (void)meldungen_schreiben(ordner, liste);
  std::string verbleib = v.kopie.empty() ? "NICHT kopiert: " + v.kopie_fehler : "kopiert nach " + v.kopie;
  protokoll(benennung ? basis(ordner) : v.ordner, name + " unlesbar (" + (grund.empty() ? std::string("ohne Angabe") : std::string(grund)) +
                          "); Original " + verbleib);
  return meldung;
}

bool ist_wahr(const Json& meldung, const char* key) {
  auto it = meldung.find(key);
  return it != meldung.end() && *it == true;
}

std::string text_von(const Json& meldung, const char* key) {
  auto it = meldung.find(key);
  if (it == meldung.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : json_text::dump(*it, {.ensure_ascii = false});
}

}  // namespace

std::optional<Json> beiseite(const fs::path& pfad, std::string_view grund,
                             const std::optional<fs::path>& ordner) {
  try {
    Verbleib v;
    v.ordner = basis(ordner);
    std::lock_guard lock(LOCK());
    return beiseite_unter_lock(pfad, grund, ordner, std::move(v));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Json> beiseite(const fs::path& pfad, std::string_view grund, const std::optional<fs::path>& ordner,
                             const Benennung& benennung) {
  try {
    Verbleib v;
    v.ordner = basis(ordner);
    std::lock_guard lock(LOCK());
    return beiseite_unter_lock(pfad, grund, ordner, std::move(v), &benennung);
  } catch (...) {
    return std::nullopt;
  }
}

Json offene_meldungen(const std::optional<fs::path>& ordner) {
  try {
    std::lock_guard lock(LOCK());
    Json offen = Json::array();
    for (auto& meldung : meldungen_lesen(ordner)) {
      if (!ist_wahr(meldung, "gesehen")) offen.push_back(std::move(meldung));
    }
    return offen;
  } catch (...) {
    return Json::array();
  }
}

bool als_gesehen(std::string_view meldung_id, const std::optional<fs::path>& ordner) {
  try {
    std::lock_guard lock(LOCK());
    Json liste = meldungen_lesen(ordner);
    bool geaendert = false;
    for (auto& meldung : liste) {
      if (meldung.value("id", Json()) == meldung_id && !ist_wahr(meldung, "gesehen")) {
        meldung["gesehen"] = true;
        geaendert = true;
      }
    }
    return geaendert && meldungen_schreiben(ordner, liste);
  } catch (...) {
    return false;
  }
}

std::string text_fuer(const Json& meldung) {
  const bool objekt = meldung.is_object();
  std::string name = objekt ? text_von(meldung, "datei") : std::string();
  if (name.empty()) name = "eine Datei";
  if (objekt && ist_wahr(meldung, "umbenannt")) {
    return name + " war beschädigt. Das Original liegt unverändert daneben, mit der Endung „" +
           SUFFIX + "“.";
  }
  if (objekt && !text_von(meldung, "kopie").empty()) {
    return name + " war beschädigt. Das Original liegt unverändert im Ordner „" + ORDNER_NAME +
           "“.";
  }
  return name +
         " war beschädigt. Eine Kopie des Originals konnte nicht angelegt werden, die Datei "
         "bleibt an ihrem Platz.";
}

std::string fehler_beschreibung(const std::error_code& fehler) {
  const char* art = "OSError";
  if (fehler == std::errc::no_such_file_or_directory) art = "FileNotFoundError";
  if (fehler == std::errc::permission_denied || fehler == std::errc::operation_not_permitted) {
    art = "PermissionError";
  }
  if (fehler == std::errc::file_exists) art = "FileExistsError";
  if (fehler == std::errc::is_a_directory) art = "IsADirectoryError";
  if (fehler == std::errc::not_a_directory) art = "NotADirectoryError";
  return std::string(art) + ": [Errno " + std::to_string(fehler.value()) + "] " + fehler.message();
}

}  // namespace quorvel::kaputt_sicherung
