#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

#include "platform/registry.h"
#include "update/deinstall/deinstall.h"
#include "update/deinstall/raeumen.h"

namespace quorvel::deinstall {
namespace {

namespace fs = std::filesystem;

std::string getrimmt(std::string s) {
  const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && leer(s[a])) ++a;
  return s.substr(a);
}

std::string unter(const std::string& ordner, const std::string& name) { return (fs::path(ordner) / name).string(); }

bool da(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

// In a shared temporary folder only this user's own entries are ours.
bool eigenes(const std::string& pfad) {
  if (EIGENE_REGELN != Regeln::Posix) return true;
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

std::string klein(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

std::optional<std::string> Registry::lesen(const std::string& schluessel, const std::string& wert) {
  auto r = platform::registry_read_string(platform::Hive::CurrentUser, schluessel, wert);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

void Registry::schreiben(const std::string& schluessel, const std::string& wert, const std::string& inhalt) {
  if (!platform::registry_open_key(platform::Hive::CurrentUser, schluessel).ok()) {
    throw std::system_error(2, std::system_category(), "Registry-Schlüssel fehlt: " + schluessel);
  }
  auto r = platform::registry_write_string(platform::Hive::CurrentUser, schluessel, wert, inhalt);
  if (!r.ok()) throw std::system_error(static_cast<int>(r.last_error), std::system_category(), r.error_text);
}

bool Registry::schluessel_weg(const std::string& schluessel) {
  return platform::registry_delete_key(platform::Hive::CurrentUser, schluessel).ok();
}

std::vector<std::string> temp_namen() {
  std::vector<std::string> namen(std::begin(TEMP_NAMEN), std::end(TEMP_NAMEN));
  if (EIGENE_REGELN == Regeln::Posix) namen.push_back(std::string(TEMP_NAMEN[0]) + "-" + std::to_string(::geteuid()));
  return namen;
}

std::vector<std::pair<std::string, std::string>> ziele(const Umg& umg, bool daten_behalten) {
  std::vector<std::pair<std::string, std::string>> aus;
  const auto [app, konto] = ordner_namen();
  for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
    auto b = basis(umg, name);
    if (!b) continue;
    for (const std::string& n : {app, konto}) {
      const bool behalten = (std::string(name) == "APPDATA" && n == app) || (std::string(name) == "LOCALAPPDATA" && n == konto);
      if (daten_behalten && behalten) continue;
      aus.emplace_back(unter(*b, n), "ordner");
    }
  }
  if (auto temp = basis(umg, "TEMP")) {
    for (const auto& n : temp_namen()) aus.emplace_back(unter(*temp, n), "temp");
    const std::string eigener = klein(eigener_anzeigeordner(umg));
    if (DIR* dir = ::opendir(temp->c_str())) {
      while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!temp_muster(name) || klein(name) == eigener) continue;
        const std::string pfad = unter(*temp, name);
        if (eigenes(pfad)) aus.emplace_back(pfad, "temp");
      }
      ::closedir(dir);
    }
  }
  return aus;
}

std::vector<std::string> gemeinsame_ordner(const Umg& umg) {
  auto b = basis(umg, "PROGRAMDATA");
  if (!b) return {};
  const std::string wurzel = unter(*b, app_name());
  std::vector<std::string> aus;
  for (const char* name : GEMEINSAME_ABLAGEN) {
    if (da(unter(wurzel, name))) aus.push_back(unter(wurzel, name));
  }
  return aus;
}

bool gemeinsam_in_testwurzel(const Umg& umg) {
  const std::string wurzel = getrimmt(umg_wert(umg, TESTWURZEL).value_or(""));
  const std::string b = getrimmt(umg_wert(umg, "PROGRAMDATA").value_or(""));
  if (wurzel.empty() || b.empty() || !absolut(wurzel) || !absolut(b)) return false;
  return liegt_in(b, wurzel) && flach(b) != flach(wurzel);
}

std::vector<std::string> pruefliste(const Umg& umg, const std::string& eigene, bool mit_gemeinsam, bool daten_behalten) {
  std::vector<std::string> kandidaten;
  for (const auto& [pfad, art] : ziele(umg, daten_behalten)) {
    if (da(pfad)) kandidaten.push_back(pfad);
  }
  if (mit_gemeinsam) {
    for (auto& p : gemeinsame_ordner(umg)) kandidaten.push_back(p);
  }
  if (!eigene.empty()) kandidaten.push_back(eigene);
  std::set<std::string> gesehen;
  std::vector<std::string> aus;
  for (const auto& p : kandidaten) {
    if (gesehen.insert(flach(p)).second) aus.push_back(p);
  }
  return aus;
}

std::string andere_installation(const std::string& eigene, const Umg& umg, Registry* registry) {
  std::vector<std::string> kandidaten;
  if (auto lokal = basis(umg, "LOCALAPPDATA")) kandidaten.push_back(unter(*lokal, app_name()));
  try {
    Registry eigen;
    Registry& reg = registry != nullptr ? *registry : eigen;
    const auto ort = reg.lesen(std::string(UNINSTALL_PREFIX) + app_name(), "InstallLocation");
    if (ort && !ort->empty()) {
      const std::string wurzel = umg_wert(umg, TESTWURZEL).value_or("");
      if (registry != nullptr || !testmodus(umg) || (!wurzel.empty() && liegt_in(*ort, wurzel))) {
        kandidaten.push_back(*ort);
      }
    }
  } catch (...) {
  }
  for (const auto& k : kandidaten) {
    if (!eigene.empty() && flach(k) == flach(eigene)) continue;
    if (ist_installation(k)) return k;
  }
  return {};
}

}  // namespace quorvel::deinstall
