#include "update/deinstall/deinstall_wahl.h"

#include <cxxabi.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/branding.h"
#include "core/call_stack.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/nutzerdaten.h"
#include "core/paths.h"
#include "platform/data_protection.h"
#include "platform/known_folders.h"
#include "update/deinstall/anzeige.h"
#include "update/papierkorb/daten_papierkorb.h"

namespace quorvel::deinstall_wahl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string fehler_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    const std::type_info* typ = abi::__cxa_current_exception_type();
    return (typ ? call_stack::demangle(typ->name()) : std::string("unknown")) + ": " + e.what();
  } catch (...) {
    return "unknown: ";
  }
}

std::string getrimmt_klein(std::string s) {
  const auto ws = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
  while (!s.empty() && ws(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && ws(static_cast<unsigned char>(s[a]))) ++a;
  s.erase(0, a);
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool da(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

fs::path unter(fs::path wurzel, const std::string& rel) {
  std::stringstream s(rel);
  for (std::string teil; std::getline(s, teil, '/');) wurzel /= teil;
  return wurzel;
}

void schreibe(const Protokoll& p, const std::string& zeile) {
  try {
    if (p) p(zeile);
  } catch (...) {
  }
}

Json loeschbericht(const fs::path& ordner, const std::string& name) {
  std::string grund = datenordner_sicher(ordner, name);
  if (grund.empty() && !daten_papierkorb::wegwerfen(ordner)) grund = "Papierkorb nicht erreichbar";
  return {{"ok", grund.empty()}, {"grund", grund}};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> nutzerdateien(const fs::path& wurzel) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& ort : nutzerdaten::LOKAL) {
    for (auto& rel : nutzerdaten::dateien(wurzel, ort)) out.emplace_back(std::string(ort.ordner), std::move(rel));
  }
  return out;
}

bool kopiere_ohne_ueberschreiben(const fs::path& quelle, const fs::path& ziel) {
  if (da(ziel)) return false;
  fs::create_directories(ziel.parent_path());
  const fs::path arbeit = ziel.parent_path() / (ziel.filename().string() + ".tmp");
  fs::copy_file(quelle, arbeit, fs::copy_options::overwrite_existing);
  fs::last_write_time(arbeit, fs::last_write_time(quelle));
  // Never over a file that appeared meanwhile.
  std::error_code ec;
  fs::create_hard_link(arbeit, ziel, ec);
  fs::remove(arbeit);
  if (ec) {
    if (ec == std::errc::file_exists) return false;
    throw fs::filesystem_error("copy", arbeit, ziel, ec);
  }
  return true;
}

std::vector<std::string> nutzerwerte_retten(const fs::path& lad, const fs::path& appdata) {
  const fs::path rettung = appdata / RETTUNG_ORDNER;
  std::vector<std::string> out;
  for (const auto& [ordner, rel] : nutzerdateien(lad)) {
    try {
      if (kopiere_ohne_ueberschreiben(unter(lad / ordner, rel), unter(rettung / ordner, rel))) {
        out.push_back(ordner + "/" + rel);
      }
    } catch (const fs::filesystem_error&) {
    }
  }
  return out;
}

std::vector<std::string> rettung_offen(const fs::path& lad, const fs::path& appdata) {
  const fs::path rettung = appdata / RETTUNG_ORDNER;
  std::vector<std::string> out;
  for (const auto& [ordner, rel] : nutzerdateien(lad)) {
    std::error_code ec, ec2;
    const auto gross = fs::file_size(unter(lad / ordner, rel), ec);
    const auto kopie = fs::file_size(unter(rettung / ordner, rel), ec2);
    if (ec || ec2 || gross != kopie) {
      const std::string ort = (lad / ordner).string();
      if (std::find(out.begin(), out.end(), ort) == out.end()) out.push_back(ort);
    }
  }
  return out;
}

std::string fenster_fragen(double hoechstens_s) {
  try {
    auto anzeige = deinstall::Anzeige::aus_umgebung();
    if (!anzeige.aktiv()) return {};
    // The question's own limits (deadline plus the rest) stay within the
    // time the hook still has.
    const double frist = std::min<double>(FRIST_S, std::max(0.0, hoechstens_s - deinstall::FRIST_REST_S));
    deinstall::Anzeige::Frage wie;
    wie.warten_s = std::min(deinstall::FENSTER_WARTEN_S, hoechstens_s);
    return anzeige.frage(frist, wie);
  } catch (...) {
    return {};
  }
}

std::vector<std::string> nach_neuinstallation_zurueck(const fs::path& lad, const fs::path& appdata) {
  std::vector<std::string> out;
  try {
    const fs::path rettung = appdata / RETTUNG_ORDNER;
    std::error_code ec;
    if (!fs::is_directory(rettung, ec)) return out;
    for (const auto& [ordner, rel] : nutzerdateien(rettung)) {
      try {
        const fs::path p = unter(rettung / ordner, rel);
        if (kopiere_ohne_ueberschreiben(p, unter(lad / ordner, rel))) out.push_back(ordner + "/" + rel);
        // The installed file always wins; the rescued copy goes either way.
        fs::remove(p);
      } catch (const fs::filesystem_error&) {
      }
    }
  } catch (...) {
  }
  return out;
}

std::string gespeicherte_wahl(const fs::path& appdata) {
  try {
    std::ifstream in(appdata / "config.json", std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    const Json cfg = json_text::parse(s.str());
    if (!cfg.is_object()) return {};
    const Json w = cfg.value(WAHL_SCHLUESSEL, Json());
    if (!w.is_string()) return {};
    const std::string wahl = getrimmt_klein(w.get<std::string>());
    return wahl == WAHL_BEHALTEN || wahl == WAHL_LOESCHEN ? wahl : std::string();
  } catch (...) {
    return {};
  }
}

std::string datenordner_sicher(const fs::path& ordner, const std::string& name_ein) {
  try {
    const std::string name = name_ein.empty() ? std::string(branding::APP_NAME) : name_ein;
    if (const std::string form = paths::pfad_form(ordner.string()); !form.empty()) return "gestalt: " + form;
    const fs::path absolut = fs::absolute(ordner).lexically_normal();
    const fs::path ohne_ende = absolut.has_filename() ? absolut : absolut.parent_path();
    if (ohne_ende.relative_path().empty()) return "Laufwerks- oder Freigabewurzel";
    // POSIX rules: names compare exactly.
    if (ohne_ende.filename().string() != name) return "der Ordner heisst nicht " + name;
    const auto profil = platform::environment_variable("USERPROFILE");
    if (!profil || profil->empty()) return "Profil dieses Windows-Benutzers unbekannt";
    const fs::path p = fs::absolute(*profil).lexically_normal();
    const std::string basis = (p.has_filename() ? p : p.parent_path()).string() + "/";
    if (!ohne_ende.string().starts_with(basis)) return "liegt nicht im Profil dieses Windows-Benutzers";
    // The user's protection key opens every backup and rescued value: a
    // folder holding it never goes.
    const std::string schluessel = fs::absolute(platform::dpapi::key_file_path()).lexically_normal().string();
    if (schluessel.starts_with(ohne_ende.string() + "/")) return "enthält den Schutzschlüssel dieses Benutzers";
    return {};
  } catch (...) {
    return "nicht pruefbar";
  }
}

Json daten_loeschen(const fs::path& appdata) { return loeschbericht(appdata, ""); }

Json konto_loeschen(const fs::path& konto) { return loeschbericht(konto, branding::KONTO_ORDNER); }

Json beim_deinstallieren(const fs::path& lad, const fs::path& appdata, const Fragen& fragen,
                         const Protokoll& protokoll, bool interaktiv) {
  Json bericht = {{"wahl", WAHL_BEHALTEN}, {"quelle", "standard"}, {"gerettet", Json::array()},
                  {"geloescht", nullptr},  {"konto", nullptr}};
  try {
    bericht["gerettet"] = nutzerwerte_retten(lad, appdata);
    std::string wahl = gespeicherte_wahl(appdata);
    std::string quelle = "gespeichert";
    if (wahl.empty() && interaktiv) {
      quelle = "gefragt";
      try {
        wahl = fragen ? getrimmt_klein(fragen()) : std::string();
      } catch (...) {
        schreibe(protokoll, "Frage nicht moeglich (" + fehler_text() + "), es bleibt beim Behalten");
        wahl.clear();
      }
    }
    if (wahl != WAHL_BEHALTEN && wahl != WAHL_LOESCHEN) {
      wahl = WAHL_BEHALTEN;
      quelle = "standard";
    }
    bericht["wahl"] = wahl;
    bericht["quelle"] = quelle;
    if (wahl == WAHL_LOESCHEN) {
      bericht["geloescht"] = daten_loeschen(appdata);
      if (bericht["geloescht"]["ok"] == true) bericht["gerettet"] = Json::array();
      const fs::path konto = lad.parent_path() / branding::KONTO_ORDNER;
      if (da(konto)) bericht["konto"] = konto_loeschen(konto);
      schreibe(protokoll, "Deinstallation: Wahl " + wahl + " (" + quelle + "), " +
                              json_text::dump(Json::array({bericht["geloescht"], bericht["konto"]})));
    } else {
      schreibe(protokoll, "Deinstallation: Wahl " + wahl + " (" + quelle + "), gerettet: " +
                              std::to_string(bericht["gerettet"].size()));
    }
  } catch (...) {
    schreibe(protokoll, "Deinstallation: Wahl nicht ausfuehrbar (" + fehler_text() + ")");
  }
  bericht["am"] = local_time::now("%Y-%m-%d %H:%M:%S");
  return bericht;
}

}  // namespace quorvel::deinstall_wahl
