#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <system_error>

#include "core/atomic_file.h"
#include "core/local_time.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

bool belegt(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Writers into one folder take turns: choosing a free name and publishing
// the file are two steps.
std::mutex& ordner_mutex(const fs::path& ordner) {
  static std::mutex schutz;
  static std::map<std::string, std::unique_ptr<std::mutex>> alle;
  std::error_code ec;
  fs::path schluessel = fs::absolute(ordner, ec).lexically_normal();
  std::lock_guard lock(schutz);
  auto& m = alle[schluessel.string()];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

std::string mit_zaehler(const std::string& zeit, const std::ssub_match& zaehler) {
  unsigned long long n = 0;
  if (zaehler.matched) {
    try {
      n = std::stoull(zaehler.str());
    } catch (...) {
      n = 999999999ULL;
    }
  }
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%06llu", n);
  return zeit + "-" + puffer;
}

}  // namespace

std::string stempel() { return local_time::now("%Y%m%d-%H%M%S"); }

std::string zeit_schluessel(const fs::path& p) {
  static const std::regex STEMPEL("([0-9]{8}-[0-9]{6})(?:-([0-9]+))?$");
  static const std::regex DATUM("([0-9]{4}-[0-9]{2}-[0-9]{2})(?:-([0-9]+))?$");
  const std::string stamm = p.stem().string();
  std::smatch m;
  if (std::regex_search(stamm, m, STEMPEL)) return mit_zaehler(m[1].str(), m[2]);
  if (std::regex_search(stamm, m, DATUM)) return mit_zaehler(m[1].str(), m[2]);
  return stamm;
}

std::string freier_name(const fs::path& ordner, const std::string& name) {
  const bool qvs = name.ends_with(ENDUNG);
  const std::string stamm = qvs ? name.substr(0, name.size() - std::string_view(ENDUNG).size()) : name;
  const std::string endung = qvs ? ENDUNG : "";
  // The counter goes above every counter the name has, not into a gap
  // that retention left: a reused lower counter would sort the newest
  // backup as the oldest, and the next thinning would remove it.
  unsigned long long n = 2;
  bool geschwister = false;
  try {
    const std::string anfang = stamm + "-";
    for (const auto& e : fs::directory_iterator(ordner)) {
      const std::string f = e.path().filename().string();
      if (!f.starts_with(anfang) || !f.ends_with(endung)) continue;
      const std::string mitte = f.substr(anfang.size(), f.size() - anfang.size() - endung.size());
      if (mitte.empty() || mitte.size() > 9 || mitte.find_first_not_of("0123456789") != std::string::npos) continue;
      n = std::max(n, std::stoull(mitte) + 1);
      geschwister = true;
    }
  } catch (...) {
  }
  if (!geschwister && !belegt(ordner / name)) return name;
  for (;; ++n) {
    const std::string kandidat = stamm + "-" + std::to_string(n) + endung;
    if (!belegt(ordner / kandidat)) return kandidat;
  }
}

std::vector<fs::path> eigene(const fs::path& ordner, std::string_view art) {
  std::vector<std::pair<std::string, fs::path>> gefunden;
  try {
    const std::string anfang = std::string(art) + "-";
    for (const auto& e : fs::directory_iterator(ordner)) {
      std::error_code ec;
      if (e.symlink_status(ec).type() != fs::file_type::regular) continue;
      const std::string name = e.path().filename().string();
      const std::string endung = e.path().extension().string();
      if (!name.starts_with(anfang) || (endung != ENDUNG && endung != UMZUG_ENDUNG)) continue;
      gefunden.emplace_back(zeit_schluessel(e.path()), e.path());
    }
  } catch (...) {
    return {};
  }
  std::sort(gefunden.begin(), gefunden.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.filename().string() < b.second.filename().string();
  });
  std::vector<fs::path> out;
  for (auto& [k, p] : gefunden) out.push_back(std::move(p));
  return out;
}

void aufraeumen(const fs::path& ordner, std::string_view art, int behalten, const fs::path& ausser) {
  const auto alle = eigene(ordner, art);
  const long zuviel = static_cast<long>(alle.size()) - behalten;
  for (long i = 0; i < zuviel; ++i) {
    if (alle[static_cast<std::size_t>(i)].filename() == ausser.filename()) continue;
    std::error_code ec;
    fs::remove(alle[static_cast<std::size_t>(i)], ec);
  }
}

void atomar(const fs::path& pfad, std::string_view daten, bool neu) {
  std::error_code ec;
  if (pfad.has_parent_path()) fs::create_directories(pfad.parent_path(), ec);
  if (ec) throw std::system_error(ec, pfad.parent_path().string());
  atomic_file::Options o;
  o.no_replace = neu;
  if (auto fehler = atomic_file::replace(pfad, daten, o)) throw std::system_error(fehler, pfad.string());
}

std::optional<fs::path> sicherung_anlegen(std::string_view art, const Anlage& a) {
  const Json paket = a.paket ? *a.paket : paket_bauen(a.app_version, a.appdata, a.lad);
  if (paket.value("dateien", Json::object()).empty()) return std::nullopt;
  const fs::path ordner = a.ordner ? *a.ordner : datenordner(a.appdata) / ORDNER_INTERN;
  const std::string wunsch = a.name.empty() ? std::string(art) + "-" + stempel() + ENDUNG : a.name;
  const std::string bytes = verpacken_lokal(paket);
  std::lock_guard lock(ordner_mutex(ordner));
  fs::path ziel;
  try {
    // Another process may take the name between the choice and the rename:
    // then the next free name is tried, never the taken one replaced.
    for (int versuch = 0;; ++versuch) {
      ziel = ordner / freier_name(ordner, wunsch);
      try {
        atomar(ziel, bytes, true);
        break;
      } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists || versuch >= 1000) throw;
      }
    }
  } catch (const std::system_error& e) {
    std::throw_with_nested(
        NichtMoeglich("Die Sicherung konnte nicht geschrieben werden (" + e.code().message() + ")."));
  }
  aufraeumen(ordner, art, behalten(art), ziel);
  return ziel;
}

}  // namespace quorvel::datensicherung
