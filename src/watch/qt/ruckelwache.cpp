#include "watch/qt/ruckelwache.h"

#include <QCoreApplication>
#include <QThread>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <algorithm>

#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "watch/fehlermelder.h"
#include "watch/uhr.h"

namespace quorvel::ruckelwache {
namespace {

std::string eintrag(const call_stack::Frame& f) {
  std::string name = f.file.substr(f.file.find_last_of("/\\") + 1);
  return name + ":" + std::to_string(f.line) + " " + fehlermelder::funktionsname(f.function);
}

// Its own frames, else the innermost foreign ones; at most `max_rahmen`.
Stapel eintraege(const std::vector<call_stack::Frame>& frames, int max_rahmen) {
  Stapel eigene;
  Stapel fremde;
  for (const auto& f : frames) (fehlermelder::eigene_datei(f.file) ? eigene : fremde).push_back(eintrag(f));
  Stapel& wahl = eigene.empty() ? fremde : eigene;
  if (static_cast<int>(wahl.size()) > max_rahmen) wahl.resize(std::max(0, max_rahmen));
  return wahl;
}

}  // namespace

std::string ort(const Stapel& stapel) {
  if (stapel.empty()) return "(kein Aufruf-Rahmen)";
  std::string text;
  for (const auto& e : stapel) text += (text.empty() ? "" : " < ") + e;
  return text;
}

void Proben::dazu(const Stapel& stapel, long long anzahl) {
  auto it = gesehen_.try_emplace(stapel, Zahl{0, index_}).first;
  it->second.anzahl += anzahl;
  index_ += anzahl;
}

Stapel Proben::sieger() const {
  const Stapel* bester = nullptr;
  Zahl beste{0, 0};
  for (const auto& [stapel, zahl] : gesehen_) {
    if (zahl.anzahl > beste.anzahl || (zahl.anzahl == beste.anzahl && zahl.erster < beste.erster)) {
      bester = &stapel;
      beste = zahl;
    }
  }
  return bester ? *bester : Stapel{};
}

void Proben::leeren() {
  gesehen_.clear();
  index_ = 0;
}

Stapel haeufigster(const std::vector<Stapel>& proben) {
  Proben p;
  for (const auto& s : proben) p.dazu(s);
  return p.sieger();
}

Wache::Wache(Optionen optionen) : optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = uhr::monoton;
  if (!optionen_.zeitstempel) optionen_.zeitstempel = [] { return local_time::now("%Y-%m-%d %H:%M:%S"); };
}

Wache::~Wache() = default;

bool Wache::einrichten(QCoreApplication* app, const std::optional<std::filesystem::path>& log_pfad) noexcept {
  try {
    if (lauf_.laeuft()) return true;
    if (!app) app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    if (log_pfad) {
      std::filesystem::path ordner = log_pfad->has_extension() ? log_pfad->parent_path() : *log_pfad;
      log_pfad_ = ordner / LOG_NAME;
    } else {
      log_pfad_.reset();
    }
    if (!optionen_.stapel) gui_ = faden_stapel::dieser();
    gui_gesetzt_ = true;
    schlag();
    zuletzt_ = optionen_.uhr();
    laeuft_ = false;
    lauf_.starten(*app, {"quorvel-ruckelwache", TAKT_MS, "ruckelwache", std::chrono::milliseconds(PRUEF_MS)},
                  [this] { schlag(); }, [this] { pruefen(); });
    return true;
  } catch (...) {
    return false;
  }
}

void Wache::beenden() noexcept { lauf_.beenden(); }

void Wache::schlag() noexcept { herz_ = optionen_.uhr(); }

Stapel Wache::stapel_gui(int max_rahmen) const noexcept {
  try {
    if (!gui_gesetzt_) return {};
    if (optionen_.stapel) return optionen_.stapel(max_rahmen);
    return eintraege(faden_stapel::von(gui_), max_rahmen);
  } catch (...) {
    return {};
  }
}

Wache::Probe Wache::probe() const noexcept {
  try {
    if (!gui_gesetzt_) return {};
    if (optionen_.stapel) return {{}, optionen_.stapel(MAX_RAHMEN)};
    return {faden_stapel::adressen_von(gui_), {}};
  } catch (...) {
    return {};
  }
}

void Wache::zaehlen(const Probe& probe) {
  auto it = proben_.try_emplace(probe, Gezaehlt{0, proben_index_++}).first;
  ++it->second.anzahl;
}

Stapel Wache::ort_des_stalls() const {
  // All samples in order of first sight, the first sample of the stall
  // last; their addresses looked up together.
  std::vector<std::pair<Gezaehlt, const Probe*>> reihe;
  for (const auto& [probe, zahl] : proben_) reihe.emplace_back(zahl, &probe);
  std::sort(reihe.begin(), reihe.end(), [](const auto& a, const auto& b) { return a.first.erster < b.first.erster; });
  reihe.emplace_back(Gezaehlt{}, &stapel_);
  std::vector<faden_stapel::Adressen> adressen;
  for (const auto& [zahl, probe] : reihe) adressen.push_back(probe->adressen);
  const auto frames = faden_stapel::nachschlagen(adressen);
  std::vector<Stapel> orte;
  for (std::size_t i = 0; i < reihe.size(); ++i) {
    orte.push_back(reihe[i].second->adressen.empty() ? reihe[i].second->stapel : eintraege(frames[i], MAX_RAHMEN));
  }
  Proben gezaehlt;
  for (std::size_t i = 0; i + 1 < reihe.size(); ++i) {
    if (!orte[i].empty()) gezaehlt.dazu(orte[i], reihe[i].first.anzahl);
  }
  Stapel sieger = gezaehlt.sieger();
  return sieger.empty() ? orte.back() : sieger;
}

void Wache::stall_beginnt(double herz) {
  laeuft_ = true;
  beginn_herz_ = herz;
  stapel_ = probe();
  proben_.clear();
  proben_index_ = 0;
  if (!stapel_.leer()) zaehlen(stapel_);
}

void Wache::pruefen() noexcept {
  try {
    double jetzt = optionen_.uhr();
    if (jetzt - zuletzt_ > WACH_LUECKE_S) {
      schlag();
      laeuft_ = false;
    }
    zuletzt_ = jetzt;
    double herz = herz_;
    if (herz == 0.0) return;
    if (laeuft_ && herz != beginn_herz_) {
      melden(herz - beginn_herz_, ort_des_stalls());
      laeuft_ = false;
      // The lookup may have taken a while; that was no sleep of the machine.
      zuletzt_ = optionen_.uhr();
    }
    if (!laeuft_) {
      // Also right after a stall ended: its first beat may be overdue too.
      if (jetzt - herz < SCHWELLE_S) return;
      stall_beginnt(herz);
    } else if (Probe neu = probe(); !neu.leer()) {
      zaehlen(neu);
    }
    if (optionen_.nach_probe) optionen_.nach_probe();
  } catch (...) {
  }
}

void Wache::melden(double dauer, const Stapel& stapel) {
  {
    std::lock_guard lock(lock_);
    ++zaehler_.anzahl;
    zaehler_.summe_s += dauer;
    if (dauer > zaehler_.laengster_s) zaehler_.laengster_s = dauer;
  }
  long long ms = std::llround(std::nearbyint(dauer * 1000.0));
  log_schreiben(optionen_.zeitstempel() + "  Ruckler " + std::to_string(ms) + " ms  " + ort(stapel) + "\n");
}

void Wache::log_schreiben(const std::string& zeile) {
  try {
    if (!log_pfad_) return;
    std::error_code ec;
    std::filesystem::create_directories(log_pfad_->parent_path(), ec);
    if (std::filesystem::exists(*log_pfad_, ec) && std::filesystem::file_size(*log_pfad_, ec) > LOG_MAX_BYTES) {
      std::filesystem::rename(*log_pfad_, log_pfad_->string() + ".1", ec);
    }
    std::ofstream aus(*log_pfad_, std::ios::app | std::ios::binary);
    aus << text::repair_utf8(zeile);
  } catch (...) {
  }
}

Zaehler Wache::zaehler() const {
  std::lock_guard lock(lock_);
  return zaehler_;
}

void Wache::zaehler_zuruecksetzen() {
  std::lock_guard lock(lock_);
  zaehler_ = {};
}

long long Wache::pruefungen() const { return lauf_.pruefungen(); }

void Wache::warte_auf_pruefung(long long nach) const { lauf_.warte_auf_pruefung(nach); }

Wache& prozess() {
  static auto* wache = new Wache;
  return *wache;
}

}  // namespace quorvel::ruckelwache
