#include "sessions/audio/desktop_audio/desktop_audio.h"

#include <pthread.h>

#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/umtaster.h"
#include "platform/clock.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "sessions/audio/desktop_audio/tonwandlung.h"
#include "sessions/audio/desktop_audio/zeitleiste.h"
#include "sessions/audio/sitzung_ton/umrechner.h"

namespace quorvel::desktop_audio {
namespace {

using desktop_audio_daza::MitschnittFehler;
using desktop_audio_daza::PAKET_SPRUNG;
using desktop_audio_daza::PAKET_ZEIT_UNSICHER;

logging::Channel& log() { return logging::get("desktop_audio"); }

std::mutex fabrik_lock;
QuellenFabrik& fabrik() {
  static QuellenFabrik f;
  return f;
}

std::int64_t schritte(double sekunden) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(sekunden / TAKT_S)));
}

std::string ausnahme_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

}  // namespace

void setze_quellen_fabrik(QuellenFabrik f) {
  std::lock_guard l(fabrik_lock);
  fabrik() = std::move(f);
}

DesktopAudio::DesktopAudio(AufTon auf_ton, Optionen optionen)
    : auf_ton_(std::move(auf_ton)), opt_(std::move(optionen)) {
  uhr_ = opt_.uhr ? opt_.uhr : quorvel::platform::system_clock();
  if (opt_.nur_pid && *opt_.nur_pid == 0) opt_.nur_pid.reset();
  if (!opt_.quelle) {
    std::lock_guard l(fabrik_lock);
    if (fabrik()) opt_.quelle = fabrik()(opt_.ohne_eigenen_ton, opt_.nur_pid);
  }
  // This machine's loopback: the sound server's monitor of the output.
  if (!opt_.quelle) opt_.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(opt_.ohne_eigenen_ton, opt_.nur_pid);
}

DesktopAudio::~DesktopAudio() {
  halt_ = true;
  std::lock_guard l(join_lock_);
  if (faden_.joinable()) faden_.join();
}

void DesktopAudio::start(double warte_s) {
  if (gestartet_.exchange(true)) throw LaeuftSchon();
  std::unique_lock j(join_lock_);
  faden_ = std::jthread([this] {
    faden_id_ = std::this_thread::get_id();
    // The system keeps 15 bytes of a thread's name; this one fits.
    pthread_setname_np(pthread_self(), "desktop-audio");
    lauf();
    std::lock_guard l(signal_lock_);
    beendet_ = true;
    signal_.notify_all();
  });
  j.unlock();
  bool offen;
  {
    // An event wait on the machine's clock: the capture thread alone moves
    // the track's clock.
    std::unique_lock l(signal_lock_);
    offen = signal_.wait_for(l, std::chrono::duration<double>(warte_s), [this] { return offen_; });
  }
  if (!offen) {
    stop();
    throw GehtNichtAuf();
  }
  std::exception_ptr fehler;
  {
    std::lock_guard l(lage_);
    if (!format_) fehler = fehler_;
  }
  if (fehler) {
    stop();
    std::rethrow_exception(fehler);
  }
}

void DesktopAudio::stop() noexcept {
  halt_ = true;
  if (!gestartet_ || std::this_thread::get_id() == faden_id_.load()) return;
  // Two owners' threads may stop at once: one waits and joins.
  std::lock_guard j(join_lock_);
  if (!faden_.joinable()) return;
  {
    std::unique_lock l(signal_lock_);
    // The bound is the caller's only: the thread still ends within a step.
    signal_.wait_for(l, std::chrono::seconds(5), [this] { return beendet_.load(); });
  }
  if (beendet_) faden_.join();
}

std::string DesktopAudio::rueckfall() const { return opt_.quelle->rueckfall(); }

bool DesktopAudio::eigener_ton_ausgeschlossen() const {
  return format().has_value() && !opt_.quelle->eigener_ton_drin();
}

std::optional<desktop_audio_daza::QuellFormat> DesktopAudio::format() const {
  std::lock_guard l(lage_);
  return format_;
}

std::string DesktopAudio::geraet_name() const {
  std::lock_guard l(lage_);
  return geraet_name_;
}

void DesktopAudio::setze_fehler(std::exception_ptr e) {
  std::lock_guard l(lage_);
  fehler_ = std::move(e);
}

void DesktopAudio::offen_melden() {
  std::lock_guard l(signal_lock_);
  offen_ = true;
  signal_.notify_all();
}

void DesktopAudio::schlafe(double sekunden) {
  uhr_->sleep_for(std::chrono::duration_cast<quorvel::platform::Micros>(std::chrono::duration<double>(sekunden)));
}

void DesktopAudio::warte(double sekunden) {
  for (std::int64_t i = schritte(sekunden); i > 0; --i) {
    if (halt_) return;
    schlafe(TAKT_S);
  }
}

std::vector<float> DesktopAudio::leer(std::int64_t n) const {
  return std::vector<float>(static_cast<std::size_t>(n * (opt_.stereo ? 2 : 1)), 0.0f);
}

void DesktopAudio::reiche(std::span<const float> block) {
  try {
    auf_ton_(block);
  } catch (...) {
    // The owner's error text stays out of the log: it may carry its data.
    log().error("auf_ton hat geworfen");
  }
}

void DesktopAudio::heraus(std::function<std::vector<float>(std::span<const float>, bool)>& wandler,
                          std::span<const float> block, bool final) {
  const int k = opt_.stereo ? 2 : 1;
  zahlen_.quelle += static_cast<std::int64_t>(block.size()) / k;
  const auto raus = wandler(block, final);
  if (raus.empty()) return;
  zahlen_.ausgabe += static_cast<std::int64_t>(raus.size()) / k;
  reiche(raus);
}

void DesktopAudio::lauf() {
  Quelle& q = *opt_.quelle;
  try {
    q.anfang();
  } catch (...) {
    setze_fehler(std::current_exception());
    offen_melden();
    return;
  }
  try {
    const std::int64_t start = opt_.anfang ? *opt_.anfang : q.jetzt();
    bool erster = true;
    bool ohne_fuellen = false;
    while (!halt_) {
      std::unique_ptr<Mitschnitt> m;
      try {
        m = q.oeffne(opt_.geraet_id);
        m->start();
      } catch (const MitschnittFehler&) {
        setze_fehler(std::current_exception());
        ++zahlen_.fehlversuche;
        if (m) m->frei();
        if (erster) {
          offen_melden();
          ohne_fuellen = true;
          break;
        }
        warte(NEUVERSUCH_S);
        continue;
      }
      if (!erster) ++zahlen_.geraetewechsel;
      erster = false;
      {
        std::lock_guard l(lage_);
        format_ = m->format();
        geraet_name_ = m->name();
        fehler_ = nullptr;
      }
      offen_melden();
      try {
        strecke(*m, start);
      } catch (...) {
        setze_fehler(std::current_exception());
        const std::int64_t n = ++zahlen_.fehlversuche;
        if (n <= 3 || n % 30 == 0) {
          log().error("Desktop-Audio: Fehler im Mitschnitt, oeffne neu ({}): {}", n,
                      ausnahme_text(std::current_exception()));
        }
        warte(NEUVERSUCH_S);
      }
      m->stop();
      m->frei();
    }
    if (!ohne_fuellen) auffuellen(start);
  } catch (...) {
    log().error("Desktop-Audio abgebrochen: {}", ausnahme_text(std::current_exception()));
    setze_fehler(std::current_exception());
  }
  offen_melden();
  try {
    q.ende();
  } catch (...) {
    // the source's end changes nothing for the track
  }
}

bool DesktopAudio::strecke(Mitschnitt& m, std::int64_t start) {
  const auto fmt = m.format();
  const std::int64_t ab = start + zahlen_.ausgabe * 10'000'000 / opt_.rate;
  Zeitleiste zeit(fmt.rate, ab);
  std::function<std::vector<float>(std::span<const float>, bool)> wandler;
  if (opt_.rate == audio::TARGET_SR && !opt_.stereo) {
    auto u = std::make_shared<audio::Umtaster>(fmt.rate);
    wandler = [u](std::span<const float> x, bool final) { return u->gib(x, final); };
  } else {
    auto u = std::make_shared<sitzung_ton::Umrechner>(fmt.rate, opt_.rate, opt_.stereo ? 2 : 1);
    wandler = [u](std::span<const float> x, bool final) { return u->gib(x, final); };
  }
  const int k = opt_.stereo ? 2 : 1;
  const std::int64_t gross = static_cast<std::int64_t>(fmt.rate) * STILLE_STUECK_S;
  auto stille = [&](std::int64_t n) {
    while (n > 0) {
      const std::int64_t teil = std::min(n, gross);
      heraus(wandler, leer(teil), false);
      n -= teil;
    }
  };
  const bool folgen = opt_.geraet_id.empty() && !m.endpunktfrei() && opt_.quelle->standard_id().has_value();
  const std::int64_t pruef_takte = opt_.quelle->standard_gemeldet() ? 1 : schritte(STANDARD_PRUEFEN_S);
  std::int64_t takte = 0;
  auto abschluss = [&] {
    heraus(wandler, {}, true);
    zahlen_.luecken += zeit.luecken;
    zahlen_.stille += zeit.stille;
  };
  try {
    while (!halt_) {
      const auto pakete = m.lies();
      std::vector<float> stuecke;
      for (const auto& p : pakete) {
        ++zahlen_.pakete;
        if (p.flags & PAKET_SPRUNG) ++zahlen_.spruenge;
        const std::int64_t fehlt = zeit.vor_paket(static_cast<std::int64_t>(p.qpc), p.rahmen,
                                                  !(p.flags & PAKET_ZEIT_UNSICHER));
        if (fehlt > gross) {
          if (!stuecke.empty()) {
            heraus(wandler, stuecke, false);
            stuecke.clear();
          }
          stille(fehlt);
        } else if (fehlt > 0) {
          stuecke.resize(stuecke.size() + static_cast<std::size_t>(fehlt * k), 0.0f);
        }
        if (p.roh) {
          const std::span<const unsigned char> roh(reinterpret_cast<const unsigned char*>(p.roh->data()), p.roh->size());
          const auto x = opt_.stereo ? als_stereo(roh, fmt) : als_mono(roh, fmt);
          stuecke.insert(stuecke.end(), x.begin(), x.end());
        } else {
          stuecke.resize(stuecke.size() + static_cast<std::size_t>(p.rahmen * k), 0.0f);
        }
      }
      if (!stuecke.empty()) {
        heraus(wandler, stuecke, false);
      } else if (pakete.empty()) {
        stille(zeit.nachziehen(opt_.quelle->jetzt()));
      }
      ++takte;
      if (folgen && takte % pruef_takte == 0) {
        const auto neu = opt_.quelle->standard_id();
        if (neu && !neu->empty() && *neu != m.geraet()) {
          log().info("Desktop-Audio: neuer Standardausgang");
          break;
        }
      }
      schlafe(TAKT_S);
    }
  } catch (const MitschnittFehler& e) {
    if (!e.geraet_weg()) {
      abschluss();
      throw;
    }
    log().info("Desktop-Audio: Ausgang weg ({}), oeffne neu", e.what());
  } catch (...) {
    abschluss();
    throw;
  }
  abschluss();
  return true;
}

void DesktopAudio::auffuellen(std::int64_t start) {
  const std::int64_t d = opt_.quelle->jetzt() - start;
  const std::int64_t soll = d <= 0 ? 0 : (d / 10'000'000) * opt_.rate + (d % 10'000'000) * opt_.rate / 10'000'000;
  std::int64_t fehlt = soll - zahlen_.ausgabe;
  const std::int64_t stueck = static_cast<std::int64_t>(opt_.rate) * STILLE_STUECK_S;
  while (fehlt > 0) {
    const std::int64_t n = std::min(fehlt, stueck);
    fehlt -= n;
    zahlen_.ausgabe += n;
    reiche(leer(n));
  }
}

}  // namespace quorvel::desktop_audio
