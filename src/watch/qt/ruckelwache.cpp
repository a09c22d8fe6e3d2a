#include "watch/qt/ruckelwache.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>

#include "core/text/utf8_text.h"
#include "watch/fehlermelder.h"

namespace quorvel::ruckelwache {
namespace {

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ortszeit() {
  std::time_t jetzt = std::time(nullptr);
  std::tm t{};
  localtime_r(&jetzt, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return text;
}

std::string eintrag(const call_stack::Frame& f) {
  std::string name = f.file.substr(f.file.find_last_of("/\\") + 1);
  return name + ":" + std::to_string(f.line) + " " + fehlermelder::funktionsname(f.function);
}

// Samples of one stall, as distinct stacks with how often and when first
// seen: the memory stays bounded by the distinct places, and the winner is
// the same as over the full list.
class Proben {
 public:
  void dazu(const Stapel& stapel) {
    auto [it, neu] = gesehen_.try_emplace(stapel, Zahl{0, index_});
    ++it->second.anzahl;
    ++index_;
  }
  Stapel sieger() const {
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
  void leeren() {
    gesehen_.clear();
    index_ = 0;
  }

 private:
  struct Zahl {
    long long anzahl;
    long long erster;
  };
  std::map<Stapel, Zahl> gesehen_;
  long long index_ = 0;
};

}  // namespace

std::string ort(const Stapel& stapel) {
  if (stapel.empty()) return "(kein Aufruf-Rahmen)";
  std::string text;
  for (const auto& e : stapel) text += (text.empty() ? "" : " < ") + e;
  return text;
}

Stapel haeufigster(const std::vector<Stapel>& proben) {
  Proben p;
  for (const auto& s : proben) p.dazu(s);
  return p.sieger();
}

Wache::Wache(Optionen optionen) : optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = monoton;
  if (!optionen_.zeitstempel) optionen_.zeitstempel = ortszeit;
}

Wache::~Wache() {
  beenden();
  for (auto& f : nachzuegler_) f.join();
}

bool Wache::einrichten(QCoreApplication* app, const std::optional<std::filesystem::path>& log_pfad) noexcept {
  try {
    if (timer_) return true;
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
    auto* timer = new QTimer(app);
    timer->setObjectName(QStringLiteral("quorvel-ruckelwache"));
    timer->setInterval(TAKT_MS);
    QObject::connect(timer, &QTimer::timeout, [this] { schlag(); });
    timer->start();
    timer_ = timer;
    {
      std::lock_guard lock(schlaf_lock_);
      faden_ende_ = false;
    }
    faden_ = std::jthread([this](std::stop_token stop) { wache(stop); });
    pthread_setname_np(faden_.native_handle(), "ruckelwache");
    return true;
  } catch (...) {
    return false;
  }
}

void Wache::beenden() noexcept {
  try {
    if (faden_.joinable()) {
      faden_.request_stop();
      schlaf_.notify_all();
      if (faden_.get_id() != std::this_thread::get_id()) {
        std::unique_lock lock(schlaf_lock_);
        bool geendet = schlaf_.wait_for(lock, std::chrono::seconds(2), [this] { return faden_ende_; });
        lock.unlock();
        if (geendet) {
          faden_.join();
        } else {
          nachzuegler_.push_back(std::move(faden_));
        }
      }
    }
    faden_ = std::jthread();
    if (QTimer* timer = std::exchange(timer_, nullptr)) delete timer;
  } catch (...) {
  }
  geprueft_.notify_all();
}

void Wache::schlag() noexcept { herz_ = optionen_.uhr(); }

Stapel Wache::stapel_gui(int max_rahmen) const noexcept {
  try {
    if (!gui_gesetzt_) return {};
    if (optionen_.stapel) return optionen_.stapel(max_rahmen);
    Stapel eigene;
    Stapel fremde;
    for (const auto& f : faden_stapel::von(gui_)) {
      (fehlermelder::eigene_datei(f.file) ? eigene : fremde).push_back(eintrag(f));
    }
    Stapel& wahl = eigene.empty() ? fremde : eigene;
    if (static_cast<int>(wahl.size()) > max_rahmen) wahl.resize(std::max(0, max_rahmen));
    return wahl;
  } catch (...) {
    return {};
  }
}

void Wache::wache(std::stop_token stop) {
  double zuletzt = optionen_.uhr();
  bool laeuft = false;
  double beginn_herz = 0.0;
  Stapel stapel;
  Proben proben;
  while (true) {
    {
      std::unique_lock lock(schlaf_lock_);
      schlaf_.wait_for(lock, stop, std::chrono::milliseconds(PRUEF_MS), [] { return false; });
    }
    if (stop.stop_requested()) break;
    try {
      double jetzt = optionen_.uhr();
      if (jetzt - zuletzt > WACH_LUECKE_S) {
        schlag();
        laeuft = false;
      }
      zuletzt = jetzt;
      double herz = herz_;
      if (herz != 0.0) {
        if (laeuft && herz != beginn_herz) {
          Stapel sieger = proben.sieger();
          melden(herz - beginn_herz, sieger.empty() ? stapel : sieger);
          laeuft = false;
        }
        if (!laeuft) {
          // Also right after a stall ended: its first beat may be overdue too.
          if (jetzt - herz >= SCHWELLE_S) {
            laeuft = true;
            beginn_herz = herz;
            stapel = stapel_gui();
            proben.leeren();
            if (!stapel.empty()) proben.dazu(stapel);
            if (optionen_.nach_probe) optionen_.nach_probe();
          }
        } else {
          if (Stapel neu = stapel_gui(); !neu.empty()) proben.dazu(neu);
          if (optionen_.nach_probe) optionen_.nach_probe();
        }
      }
    } catch (...) {
    }
    {
      std::lock_guard lock(lock_);
      ++pruefungen_;
    }
    geprueft_.notify_all();
  }
  {
    std::lock_guard lock(schlaf_lock_);
    faden_ende_ = true;
  }
  schlaf_.notify_all();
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

long long Wache::pruefungen() const {
  std::lock_guard lock(lock_);
  return pruefungen_;
}

void Wache::warte_auf_pruefung(long long nach) const {
  std::unique_lock lock(lock_);
  geprueft_.wait(lock, [&] { return pruefungen_ > nach; });
}

Wache& prozess() {
  static auto* wache = new Wache;
  return *wache;
}

}  // namespace quorvel::ruckelwache
