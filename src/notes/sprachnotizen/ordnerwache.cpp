#include "notes/sprachnotizen/ordnerwache.h"
#include "core/fadennamen.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::sprachnotizen::ordnerwache {
namespace {

namespace fs = std::filesystem;
namespace om = platform::ordner_meldung;

bool endet_auf_md(const std::string& name) {
  if (name.size() < 3) return false;
  const auto e = name.substr(name.size() - 3);
  return e[0] == '.' && (e[1] == 'm' || e[1] == 'M') && (e[2] == 'd' || e[2] == 'D');
}

void ordner_zusammenfassen(const fs::path& ordner, Signatur& aus) {
  const std::string name = ordner.string();
  std::error_code ec;
  fs::directory_iterator it(ordner, ec), ende;
  if (ec) {
    aus.push_back({name, std::nullopt, -1, -1});
    return;
  }
  for (; it != ende; it.increment(ec)) {
    const std::string eintrag = it->path().filename().string();
    if (endet_auf_md(eintrag)) {
      std::error_code e1, e2;
      const auto groesse = it->is_directory(e1) ? std::uintmax_t{0} : it->file_size(e1);
      const auto zeit = it->last_write_time(e2);
      if (e1 || e2) {
        aus.push_back({name, eintrag, -1, -1});
      } else {
        aus.push_back({name, eintrag, static_cast<std::int64_t>(groesse),
                       static_cast<std::int64_t>(
                           std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count())});
      }
    }
  }
  // A listing that broke off keeps what it had and says so.
  if (ec) aus.push_back({name, std::nullopt, -1, -1});
}

}  // namespace

Signatur signatur(const fs::path& ordner) {
  Signatur s;
  try {
    ordner_zusammenfassen(ordner, s);
    ordner_zusammenfassen(ordner / PAPIERKORB, s);
  } catch (...) {
    s.push_back({ordner.string(), std::nullopt, -1, -1});
  }
  std::sort(s.begin(), s.end());
  return s;
}

struct Ordnerwache::Zustand {
  fs::path ordner;
  std::function<void()> bei_aenderung;
  Optionen opt;
  om::Stoppsignal stopp;
  std::atomic<bool> gestoppt{false};

  std::mutex letzte_m;
  Signatur letzte;

  std::mutex faden_m;
  std::condition_variable faden_cv;
  std::atomic<bool> lebt{false};
  std::jthread faden;
  std::thread::id faden_id;

  Signatur jetzt() const { return opt.zusammenfassen ? opt.zusammenfassen(ordner) : signatur(ordner); }

  // A stop request ends every wait early.
  bool ruhen(double s) const { return gestoppt.load() || stopp.warten(s); }

  std::optional<fs::path> ziel() const {
    fs::path p = ordner;
    for (;;) {
      std::error_code ec;
      if (fs::is_directory(p, ec)) return p;
      if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
      p = p.parent_path();
    }
  }

  void melden_wenn_anders() {
    Signatur neu = jetzt();
    {
      std::lock_guard l(letzte_m);
      if (neu == letzte) return;
      letzte = std::move(neu);
    }
    try {
      if (bei_aenderung) bei_aenderung();
    } catch (...) {
      // the new summary stays known: the same change is not told twice
    }
  }

  void vergleichen() {
    while (!ruhen(opt.vergleich_s)) melden_wenn_anders();
  }

  // One watched folder until it changes its role; false: end the thread.
  bool beobachten(const fs::path& ordner_jetzt) {
    auto m = opt.meldungen->beobachten(ordner_jetzt);
    if (!m) return !ruhen(opt.neuversuch_s);
    melden_wenn_anders();
    if (ziel() != ordner_jetzt) return true;
    while (!gestoppt.load()) {
      if (m->warten(stopp) != om::Ergebnis::GEAENDERT) return false;
      if (ruhen(opt.ruhe_s)) return false;
      melden_wenn_anders();
      if (ziel() != ordner_jetzt) return true;
      if (!m->neu_scharf()) return true;
      melden_wenn_anders();
    }
    return false;
  }

  void melden_lauf() {
    for (;;) {
      if (gestoppt.load()) return;
      const auto z = ziel();
      if (!z) {
        if (ruhen(opt.neuversuch_s)) return;
        continue;
      }
      if (!beobachten(*z)) return;
    }
  }

  void lauf() {
    try {
      if (!opt.meldungen || !stopp.ok()) {
        vergleichen();
      } else {
        melden_lauf();
      }
    } catch (...) {
      // the watch ends; its owner learns nothing of it
    }
    std::lock_guard l(faden_m);
    lebt = false;
    faden_cv.notify_all();
  }
};

Ordnerwache::Ordnerwache(fs::path ordner, std::function<void()> bei_aenderung, Optionen opt)
    : z_(std::make_shared<Zustand>()) {
  z_->ordner = std::move(ordner);
  z_->bei_aenderung = std::move(bei_aenderung);
  z_->opt = std::move(opt);
  z_->letzte = z_->jetzt();
}

Ordnerwache::~Ordnerwache() { stoppen(); }

void Ordnerwache::starten() {
  std::lock_guard l(z_->faden_m);
  if (z_->faden.joinable() || z_->lebt.load()) return;
  z_->lebt = true;
  z_->faden = std::jthread([z = z_] {
    fadennamen::benennen("sprachnotizen-ordnerwache");
    z->lauf();
  });
  z_->faden_id = z_->faden.get_id();
}

void Ordnerwache::stoppen(double frist_s) {
  z_->gestoppt = true;
  z_->stopp.setzen();
  std::jthread faden;
  {
    std::unique_lock l(z_->faden_m);
    if (!z_->faden.joinable()) return;
    if (z_->faden_id == std::this_thread::get_id()) {
      // From the callback: the thread ends at its next look at the flag.
      z_->faden.detach();
      return;
    }
    z_->faden_cv.wait_for(l, std::chrono::duration<double>(frist_s), [&] { return !z_->lebt.load(); });
    faden = std::move(z_->faden);
  }
  if (z_->lebt.load()) {
    faden.detach();
  } else {
    faden.join();
  }
}

bool Ordnerwache::laeuft() const { return z_->lebt.load(); }

void Ordnerwache::bekannt_machen() {
  Signatur s = z_->jetzt();
  std::lock_guard l(z_->letzte_m);
  z_->letzte = std::move(s);
}

void Ordnerwache::melden_wenn_anders() { z_->melden_wenn_anders(); }

std::optional<fs::path> Ordnerwache::ziel() const { return z_->ziel(); }

}  // namespace quorvel::sprachnotizen::ordnerwache
