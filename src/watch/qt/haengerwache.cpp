#include "watch/qt/haengerwache.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "watch/faden_auszug.h"
#include "watch/fehlerhinweis.h"
#include "watch/fehlermelder.h"
#include "watch/qt/ruckelwache.h"
#include "watch/uhr.h"

namespace quorvel::haengerwache {

std::string kopfzeile(const std::string& zeitstempel, double dauer) {
  return zeitstempel + "  Haenger: Oberflaeche seit " + std::to_string(std::llround(std::nearbyint(dauer))) +
         " s ohne Herzschlag";
}

Wache::Wache(Optionen optionen) : optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = uhr::monoton;
  if (!optionen_.zeitstempel) optionen_.zeitstempel = [] { return local_time::now("%Y-%m-%d %H:%M:%S"); };
  if (!optionen_.stapel) optionen_.stapel = faden_auszug::alle_faeden;
  if (!optionen_.melden) {
    optionen_.melden = [](const std::string& kennung, const std::map<std::string, double>& zahlen) {
      fehlermelder::melden(kennung, zahlen);
    };
  }
  if (!optionen_.hinweis) {
    optionen_.hinweis = [] { fehlerhinweis::zeigen("", "", true, "haenger:gui", "fehlerhinweis.text.haenger"); };
  }
  if (!optionen_.mitstarten) {
    optionen_.mitstarten = [](QCoreApplication& app, const std::optional<std::filesystem::path>& crash_log) {
      ruckelwache::prozess().einrichten(&app, crash_log);
    };
  }
  if (!optionen_.mitbeenden) optionen_.mitbeenden = [] { ruckelwache::prozess().beenden(); };
}

Wache::~Wache() = default;

void Wache::schlag() noexcept {
  herz_ = optionen_.uhr();
  gemeldet_ = false;
  vorstufe_ = false;
}

bool Wache::einrichten(QCoreApplication* app, const std::optional<std::filesystem::path>& crash_log) noexcept {
  try {
    if (lauf_.laeuft()) return true;
    if (!app) app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    if (!optionen_.gui_stelle) gui_ = faden_stapel::dieser();
    gui_gesetzt_ = true;
    crash_log_ = crash_log;
    schlag();
    zuletzt_ = optionen_.uhr();
    auto abstand = std::chrono::milliseconds(std::llround(optionen_.pruef_s.value_or(PRUEF_S) * 1000));
    lauf_.starten(*app, {"quorvel-haengerwache", TAKT_MS, "haengerwache", abstand}, [this] { schlag(); },
                  [this] { pruefen(); });
    try {
      optionen_.mitstarten(*app, crash_log);
    } catch (...) {
    }
    return true;
  } catch (...) {
    return false;
  }
}

void Wache::beenden() noexcept {
  lauf_.beenden();
  try {
    optionen_.mitbeenden();
  } catch (...) {
  }
}

std::string Wache::gui_stelle() const noexcept {
  try {
    if (!gui_gesetzt_) return {};
    if (optionen_.gui_stelle) return optionen_.gui_stelle();
    for (const auto& f : faden_stapel::von(gui_)) {
      if (std::string ort = fehlermelder::stelle(f.file, f.function, f.line); !ort.empty()) return ort;
    }
    return {};
  } catch (...) {
    return {};
  }
}

Zaehler Wache::zaehler() const noexcept { return {haenger_, vorstufen_}; }

void Wache::pruefen() noexcept {
  try {
    double jetzt = optionen_.uhr();
    if (jetzt - zuletzt_ > SCHLAF_S) schlag();
    zuletzt_ = jetzt;
    double herz = herz_;
    if (herz == 0.0) return;
    double dauer = jetzt - herz;
    if (VORSTUFE_S < GRENZE_S && dauer >= VORSTUFE_S && !vorstufe_ && !gemeldet_) {
      vorstufe_ = true;
      ++vorstufen_;
      stapel_schreiben(dauer);
    }
    if (dauer >= GRENZE_S && !gemeldet_) {
      gemeldet_ = true;
      melden(dauer);
    }
  } catch (...) {
  }
}

void Wache::melden(double dauer) noexcept {
  ++haenger_;
  std::string stelle = gui_stelle();
  stapel_schreiben(dauer);
  try {
    optionen_.melden(stelle.empty() ? "haenger:gui" : "haenger:gui:" + stelle,
                     {{"sekunden", std::nearbyint(dauer * 10.0) / 10.0}});
  } catch (...) {
  }
  try {
    optionen_.hinweis();
  } catch (...) {
  }
}

void Wache::stapel_schreiben(double dauer) noexcept {
  try {
    if (!crash_log_) return;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> datei(std::fopen(crash_log_->c_str(), "ab"), &std::fclose);
    if (!datei) return;
    // The header reaches the file before the stacks, whatever they do.
    std::string kopf = "\n" + kopfzeile(optionen_.zeitstempel(), dauer) + "\n";
    std::fwrite(kopf.data(), 1, kopf.size(), datei.get());
    std::fflush(datei.get());
    std::string stapel = text::repair_utf8(optionen_.stapel());
    std::fwrite(stapel.data(), 1, stapel.size(), datei.get());
  } catch (...) {
  }
}

Wache& prozess() {
  static auto* wache = new Wache;
  return *wache;
}

}  // namespace quorvel::haengerwache
