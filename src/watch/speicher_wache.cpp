#include "watch/speicher_wache.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/memory_status.h"
#include "watch/uhr.h"

namespace quorvel::speicher_wache {
namespace {

const std::map<std::string, std::string, std::less<>> SAETZE = {
    {"speicher.knapp.hoermodell",
     "Der Arbeitsspeicher reicht gerade nicht für die Spracherkennung (frei {frei} GB, nötig {noetig} GB). "
     "Schließe andere Programme, dann geht es weiter. Dein Ton bleibt gesichert."},
    {"speicher.knapp.nachbesserung",
     "Der Arbeitsspeicher reicht gerade nicht für die Nachbesserung (frei {frei} GB, nötig {noetig} GB). "
     "Dein Text kam ohne sie an."},
    {"speicher.knapp.schritt",
     "Der Arbeitsspeicher reicht gerade nicht für diesen Schritt (frei {frei} GB, nötig {noetig} GB). "
     "Er wurde ausgelassen."},
};

std::mutex sprache_lock;
Sprache sprache_jetzt;

Sprache sprache() {
  std::lock_guard lock(sprache_lock);
  return sprache_jetzt;
}

std::string schluessel(const std::string& schritt) {
  if (schritt == "hoermodell" || schritt == "nachbesserung") return "speicher.knapp." + schritt;
  return "speicher.knapp.schritt";
}

void ersetzen(std::string& text, const std::string& was, const std::string& wodurch) {
  for (std::size_t p = 0; (p = text.find(was, p)) != std::string::npos; p += wodurch.size())
    text.replace(p, was.size(), wodurch);
}

}  // namespace

std::optional<Messung> messen() noexcept {
  try {
    return Messung{static_cast<double>(platform::available_physical_memory()) / GB,
                   static_cast<double>(platform::available_commit()) / GB};
  } catch (...) {
    return std::nullopt;
  }
}

double modell_bedarf_gb(const std::filesystem::path& pfad, double faktor, double zuschlag) noexcept {
  std::error_code ec;
  auto groesse = std::filesystem::file_size(pfad, ec);
  if (ec) return zuschlag;
  return static_cast<double>(groesse) / GB * faktor + zuschlag;
}

void sprache_setzen(Sprache neu) {
  std::lock_guard lock(sprache_lock);
  sprache_jetzt = std::move(neu);
}

std::string satz(const std::string& key, double frei, double noetig) {
  std::string f = fmt::format("{:.1f}", frei);
  std::string n = fmt::format("{:.1f}", noetig);
  Sprache s = sprache();
  bool komma = true;
  try {
    if (s.mit_komma) komma = s.mit_komma();
  } catch (...) {
  }
  if (komma) {
    std::replace(f.begin(), f.end(), '.', ',');
    std::replace(n.begin(), n.end(), '.', ',');
  }
  try {
    if (s.hat && s.t && s.hat(key)) {
      std::string text = s.t(key, {{"frei", f}, {"noetig", n}});
      if (!text.empty() && text != key) return text;
    }
  } catch (...) {
  }
  auto it = SAETZE.find(key);
  std::string text = it == SAETZE.end() ? SAETZE.at("speicher.knapp.schritt") : it->second;
  ersetzen(text, "{frei}", f);
  ersetzen(text, "{noetig}", n);
  return text;
}

void pruefen(double noetig_gb, const std::string& schritt, const Messer& messer) {
  std::optional<Messung> messung = messer ? messer() : messen();
  if (!messung) return;
  double frei = messung->commit_frei_gb;
  if (frei >= noetig_gb) return;
  throw SpeicherKnapp(satz(schluessel(schritt), frei, noetig_gb), schritt, frei, noetig_gb);
}

void abwarten(double noetig_gb, const std::string& schritt, const Warten& warten) {
  auto zeit = warten.uhr ? warten.uhr : uhr::monoton;
  auto schlafen = warten.schlafen ? warten.schlafen : [](double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
  };
  double ende = zeit() + std::max(0.0, warten.warten_s);
  while (true) {
    try {
      pruefen(noetig_gb, schritt, warten.messer);
      return;
    } catch (const SpeicherKnapp&) {
      if (zeit() >= ende) throw;
    }
    schlafen(std::max(KLEINSTER_TAKT_S, warten.takt_s));
  }
}

double spitze_mb() noexcept {
  try {
    std::ifstream in("/proc/self/status");
    std::string zeile;
    while (std::getline(in, zeile)) {
      if (!zeile.starts_with("VmHWM:")) continue;
      std::istringstream rest(zeile.substr(6));
      double kib = 0;
      if (rest >> kib) return kib / 1024.0;
    }
  } catch (...) {
  }
  return 0.0;
}

}  // namespace quorvel::speicher_wache
