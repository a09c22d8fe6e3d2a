#include "sessions/audio/spurbau/spurbau.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/umtaster.h"
#include "sessions/audio/sitzung_ton/umrechner.h"

namespace quorvel::spurbau {
namespace {

std::int64_t schritte(double sekunden, double takt_s) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(sekunden / takt_s)));
}

}  // namespace

Wandler wandler_fuer(int quelle_rate, int ziel_rate, int kanaele) {
  if (ziel_rate == audio::TARGET_SR && kanaele == 1) {
    auto u = std::make_shared<audio::Umtaster>(quelle_rate);
    return [u](std::span<const float> x, bool final) { return u->gib(x, final); };
  }
  auto u = std::make_shared<sitzung_ton::Umrechner>(quelle_rate, ziel_rate, kanaele);
  return [u](std::span<const float> x, bool final) { return u->gib(x, final); };
}

void in_stuecken(std::int64_t n, std::int64_t stueck, const std::function<void(std::int64_t)>& gib) {
  stueck = std::max<std::int64_t>(1, stueck);
  while (n > 0) {
    const std::int64_t k = std::min(n, stueck);
    gib(k);
    n -= k;
  }
}

std::int64_t rahmen_in(std::int64_t dauer, int rate) {
  if (dauer <= 0) return 0;
  // In two halves, so hours of 100 ns ticks times the rate cannot overflow.
  return (dauer / 10'000'000) * rate + (dauer % 10'000'000) * rate / 10'000'000;
}


void Spurbau::starte(double warte_s, const std::function<std::exception_ptr()>& zu_spaet) {
  std::unique_lock j(join_lock_);
  faden_ = std::jthread([this] {
    faden_id_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), k_.faden_name);
    lauf();
    std::lock_guard l(signal_lock_);
    beendet_ = true;
    signal_.notify_all();
  });
  j.unlock();
  bool gemeldet;
  {
    // An event wait on the machine's clock: only the worker moves the
    // track's clock.
    std::unique_lock l(signal_lock_);
    gemeldet = signal_.wait_for(l, std::chrono::duration<double>(warte_s), [this] { return gemeldet_; });
  }
  if (!gemeldet) {
    stoppe();
    std::rethrow_exception(zu_spaet());
  }
  // The worker also tells when it ended without a source: then the error is
  // the opening's.
  if (!offen()) {
    const auto e = fehler();
    stoppe();
    std::rethrow_exception(e ? e : zu_spaet());
  }
}

void Spurbau::stoppe() noexcept {
  halt_ = true;
  if (!gestartet_ || std::this_thread::get_id() == faden_id_.load()) return;
  // Two owners' threads may stop at once: one waits and joins.
  std::lock_guard j(join_lock_);
  if (!faden_.joinable()) return;
  {
    std::unique_lock l(signal_lock_);
    signal_.wait_for(l, std::chrono::seconds(5), [this] { return beendet_.load(); });
  }
  if (beendet_) faden_.join();
}

void Spurbau::beenden() noexcept {
  halt_ = true;
  std::lock_guard l(join_lock_);
  if (faden_.joinable()) faden_.join();
}

void Spurbau::warte(double sekunden) {
  for (std::int64_t i = schritte(sekunden, k_.takt_s); i > 0; --i) {
    if (halt_) return;
    schlafe(k_.takt_s);
  }
}

void Spurbau::setze_fehler(std::exception_ptr e) {
  std::lock_guard l(lage_);
  fehler_ = std::move(e);
}

std::exception_ptr Spurbau::fehler() const {
  std::lock_guard l(lage_);
  return fehler_;
}

void Spurbau::offen_melden() {
  std::lock_guard l(signal_lock_);
  gemeldet_ = true;
  signal_.notify_all();
}

void Spurbau::lauf() {
  auto& log = logging::get(k_.log_kanal);
  try {
    anfangen();
  } catch (...) {
    setze_fehler(std::current_exception());
    offen_melden();
    return;
  }
  try {
    const std::int64_t anfang = wunsch_anfang_ ? *wunsch_anfang_ : jetzt();
    bool erster = true;
    bool ohne_fuellen = false;
    while (!halt_) {
      if (auto e = oeffne()) {
        setze_fehler(std::move(e));
        ++z_.fehlversuche;
        if (erster) {
          // Nothing opened at all: no track, and no silence standing in for one.
          ohne_fuellen = true;
          break;
        }
        warte(k_.neuversuch_s);
        continue;
      }
      if (!erster) ++z_.wieder_geoeffnet;
      erster = false;
      setze_fehler(nullptr);
      offen_melden();
      try {
        strecke(anfang);
      } catch (...) {
        setze_fehler(std::current_exception());
        const std::int64_t n = ++z_.fehlversuche;
        if (n <= 3 || n % 30 == 0) {
          log.error("{}, oeffne neu ({}): {}", k_.fehler_text, n, core::ausnahme_text(std::current_exception()));
        }
        warte(k_.neuversuch_s);
      }
      schliesse();
    }
    if (!ohne_fuellen) auffuellen(anfang);
  } catch (...) {
    log.error("{} abgebrochen: {}", k_.abbruch_text, core::ausnahme_text(std::current_exception()));
    setze_fehler(std::current_exception());
  }
  offen_melden();
  aufhoeren();
}

void Spurbau::auffuellen(std::int64_t anfang) {
  const int rate = ziel_rate();
  const std::int64_t fehlt = rahmen_in(jetzt() - anfang, rate) - z_.ausgabe.load();
  in_stuecken(fehlt, static_cast<std::int64_t>(rate) * k_.stille_stueck_s, [this](std::int64_t n) { stille_geben(n); });
}

}  // namespace quorvel::spurbau
