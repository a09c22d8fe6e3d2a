#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <system_error>

#include "core/crypto_store.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

bool da_oder_link(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::symlink_status(p, ec).type();
  return !ec && t != fs::file_type::not_found;
}

[[noreturn]] void io_fehler(const std::string& text) { throw intern::Fehler("Dateifehler", text); }

fs::path temp_neben(const fs::path& ziel) {
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  for (int i = 0; i < 100; ++i) {
    const fs::path p = ziel.parent_path() / (ziel.filename().string() + "." + std::to_string(zufall()) + ".tmp");
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), p.string());
  }
  io_fehler("keine freie Zwischendatei");
}

void zeilen_nicht_verlieren(const Eintrag& e, const Json& gelesen, const Ordner& appdata) {
  std::string roh;
  try {
    roh = intern::datei_bytes(e.pfad);
  } catch (...) {
    return;
  }
  std::size_t zeilen = 0;
  std::size_t anfang = 0;
  while (anfang <= roh.size()) {
    auto ende = roh.find('\n', anfang);
    if (ende == std::string::npos) ende = roh.size();
    const std::string_view z(roh.data() + anfang, ende - anfang);
    if (z.find_first_not_of(" \t\r\v\f") != std::string_view::npos) ++zeilen;
    anfang = ende + 1;
  }
  const std::size_t lesbar = gelesen.is_array() ? gelesen.size() : 0;
  if (zeilen > lesbar) original_gesichert(e, std::to_string(zeilen - lesbar) + " unlesbare Zeile(n)", appdata);
}

}  // namespace

bool original_gesichert(const Eintrag& e, const std::string& grund, const Ordner& appdata) {
  try {
    const auto meldung = kaputt_sicherung::beiseite(e.pfad, "vor dem Einspielen: " + grund,
                                                    datenordner(appdata) / kaputt_sicherung::ORDNER_NAME);
    if (!meldung || !meldung->is_object()) return false;
    // The safekeeping notes a failed copy as its error text.
    const Json fehler = meldung->value("kopie_fehler", Json());
    return !(fehler == true || (fehler.is_string() && !fehler.get_ref<const std::string&>().empty()));
  } catch (...) {
    return false;
  }
}

void schreibe_eintrag(const Eintrag& e, const Json& inhalt) {
  if (e.form == "text") {
    atomar(e.pfad, inhalt.get<std::string>());
    return;
  }
  if (e.form == "roh") {
    auto bytes = intern::base64_strikt(inhalt.get<std::string>());
    if (!bytes) throw intern::Fehler("Kodierungsfehler", "kein gültiges Base64");
    // What is written only where it is missing never replaces a file that
    // appeared meanwhile.
    atomar(e.pfad, *bytes, e.merge == "fehlt");
    return;
  }
  if (e.form == "zeilen") {
    fs::create_directories(e.pfad.parent_path());
    const fs::path temp = temp_neben(e.pfad);
    try {
      for (const auto& z : inhalt) {
        if (!crypto_store::zeile_anhaengen(temp, z, e.key)) io_fehler("Zeile nicht geschrieben");
      }
      fs::rename(temp, e.pfad);
    } catch (...) {
      std::error_code ec;
      fs::remove(temp, ec);
      throw;
    }
    return;
  }
  if (e.verschluesselt) {
    fs::create_directories(e.pfad.parent_path());
    if (!crypto_store::write_json_atomic(e.pfad, inhalt, e.key)) io_fehler("verschlüsselt nicht geschrieben");
    return;
  }
  json_text::DumpOptions o;
  o.indent = 2;
  o.ensure_ascii = false;
  atomar(e.pfad, json_text::dump(inhalt, o));
}

Json anwenden(const Json& paket, const Ordner& appdata, const std::string& app_version, bool vorher_sichern,
              const Ordner& lad) {
  Json bericht = {{"geschrieben", Json::array()},
                  {"unveraendert", Json::array()},
                  {"uebersprungen", Json::array()},
                  {"fehler", Json::array()},
                  {"vorher", nullptr}};
  std::vector<std::pair<Eintrag, Json>> plan;
  const Json dateien = paket.is_object() && paket.value("dateien", Json()).is_object() ? paket["dateien"]
                                                                                       : Json::object();
  for (auto it = dateien.begin(); it != dateien.end(); ++it) {
    const std::string& name = it.key();
    const auto e = eintrag_fuer(name, appdata, lad);
    if (!e) {
      bericht["uebersprungen"].push_back({name, "unbekannter Name"});
      continue;
    }
    Json gesichert = ohne_geraet(name, it.value());
    if (e->merge == "fehlt") {
      if (da_oder_link(e->pfad)) {
        bericht["unveraendert"].push_back(name);
      } else if (ziziru_geloescht(*e)) {
        bericht["uebersprungen"].push_back({name, "seither gelöscht"});
      } else if (!gesichert.is_string()) {
        bericht["uebersprungen"].push_back({name, "kein Inhalt"});
      } else {
        plan.emplace_back(*e, std::move(gesichert));
      }
      continue;
    }
    Json aktuell;
    if (da_oder_link(e->pfad)) {
      auto [inhalt, grund] = lesen(*e);
      if (inhalt.is_null() && !grund.empty()) {
        if (!original_gesichert(*e, grund, appdata)) {
          bericht["uebersprungen"].push_back({name, "unlesbar, und das Original liess sich nicht sichern"});
          continue;
        }
      } else {
        aktuell = std::move(inhalt);
        if (e->form == "zeilen") zeilen_nicht_verlieren(*e, aktuell, appdata);
      }
    }
    if (e->form == "json" && e->merge == "vereinigung" && gesichert.is_array()) {
      const auto korb = papierkorb_identitaeten(*e, appdata);
      if (!korb.empty()) {
        Json rest = Json::array();
        for (auto& x : gesichert) {
          if (!korb.contains(identitaet(x))) rest.push_back(std::move(x));
        }
        gesichert = std::move(rest);
      }
    }
    Json neu;
    if (e->form == "text") {
      neu = text_vereinigen(aktuell, gesichert);
    } else if (e->form == "zeilen") {
      neu = zeilen_vereinigen(aktuell, gesichert);
    } else if (e->merge == "vorlagen") {
      neu = vorlagen_vereinigen(aktuell, gesichert);
    } else {
      neu = zusammenfuehren(e->merge, aktuell, gesichert);
      if (e->rel == "config.json") einstellung_version(neu, gesichert);
    }
    if (neu == aktuell) {
      bericht["unveraendert"].push_back(name);
      continue;
    }
    plan.emplace_back(*e, std::move(neu));
  }
  if (plan.empty()) return bericht;
  if (vorher_sichern) {
    Anlage a;
    a.app_version = app_version;
    a.appdata = appdata;
    a.lad = lad;
    if (auto pfad = sicherung_anlegen("vor-wiederherstellen", a)) bericht["vorher"] = pfad->string();
  }
  std::set<fs::path> chats, uebersichten;
  const std::string chat_praefix = std::string(LOKAL_PRAEFIX) + "ziziru-chats/";
  for (const auto& [e, inhalt] : plan) {
    try {
      schreibe_eintrag(e, inhalt);
      bericht["geschrieben"].push_back(e.rel);
      if (e.rel.starts_with(chat_praefix)) {
        const std::string datei = e.pfad.filename().string();
        if (datei.starts_with("chat-")) chats.insert(e.pfad.parent_path());
        if (datei == "uebersicht.qvv") uebersichten.insert(e.pfad.parent_path());
      }
    } catch (...) {
      bericht["fehler"].push_back({e.rel, intern::fehlertext()});
    }
  }
  std::set<fs::path> beiseite;
  for (const auto& o : chats) {
    if (!uebersichten.contains(o)) beiseite.insert(o);
  }
  ziziru_uebersicht_beiseite(beiseite);
  return bericht;
}

}  // namespace quorvel::datensicherung
