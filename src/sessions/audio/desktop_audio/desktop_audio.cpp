#include "sessions/audio/desktop_audio/desktop_audio.h"

#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "platform/clock.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "sessions/audio/desktop_audio/tonwandlung.h"
#include "sessions/audio/desktop_audio/zeitleiste.h"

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

}  // namespace

void setze_quellen_fabrik(QuellenFabrik f) {
  std::lock_guard l(fabrik_lock);
  fabrik() = std::move(f);
}

DesktopAudio::DesktopAudio(AufTon auf_ton, Optionen optionen)
    : Spurbau({"desktop_audio", "desktop-audio", "Desktop-Audio: Fehler im Mitschnitt", "Desktop-Audio", TAKT_S,
               NEUVERSUCH_S, STILLE_STUECK_S},
              {zahlen_.ausgabe, zahlen_.fehlversuche, zahlen_.geraetewechsel}),
      auf_ton_(std::move(auf_ton)),
      opt_(std::move(optionen)) {
  uhr_ = opt_.uhr ? opt_.uhr : quorvel::platform::system_clock();
  if (opt_.nur_pid && *opt_.nur_pid == 0) opt_.nur_pid.reset();
  if (!opt_.quelle) {
    std::lock_guard l(fabrik_lock);
    if (fabrik()) opt_.quelle = fabrik()(opt_.ohne_eigenen_ton, opt_.nur_pid);
  }
  // This machine's loopback: the sound server's monitor of the output.
  if (!opt_.quelle) opt_.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(opt_.ohne_eigenen_ton, opt_.nur_pid);
  setze_anfang(opt_.anfang);
}

DesktopAudio::~DesktopAudio() { beenden(); }

void DesktopAudio::start(double warte_s) {
  if (!erstmals()) throw LaeuftSchon();
  starte(warte_s, [] { return std::make_exception_ptr(GehtNichtAuf()); });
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

void DesktopAudio::anfangen() { opt_.quelle->anfang(); }

std::int64_t DesktopAudio::jetzt() { return opt_.quelle->jetzt(); }

void DesktopAudio::schlafe(double sekunden) {
  uhr_->sleep_for(std::chrono::duration_cast<quorvel::platform::Micros>(std::chrono::duration<double>(sekunden)));
}

bool DesktopAudio::offen() const { return format().has_value(); }

std::exception_ptr DesktopAudio::oeffne() {
  try {
    m_ = opt_.quelle->oeffne(opt_.geraet_id);
    m_->start();
  } catch (const MitschnittFehler&) {
    auto e = std::current_exception();
    if (m_) m_->frei();
    m_.reset();
    return e;
  }
  std::lock_guard l(lage_);
  format_ = m_->format();
  geraet_name_ = m_->name();
  return nullptr;
}

void DesktopAudio::schliesse() noexcept {
  if (!m_) return;
  try {
    m_->stop();
    m_->frei();
  } catch (...) {
    // a capture that cannot be stopped is released with the object
  }
  m_.reset();
}

void DesktopAudio::aufhoeren() noexcept {
  try {
    opt_.quelle->ende();
  } catch (...) {
    // the source's end changes nothing for the track
  }
}

std::vector<float> DesktopAudio::leer(std::int64_t n) const {
  return std::vector<float>(static_cast<std::size_t>(n * (opt_.stereo ? 2 : 1)), 0.0f);
}

void DesktopAudio::stille_geben(std::int64_t n) {
  zahlen_.ausgabe += n;
  reiche(leer(n));
}

void DesktopAudio::reiche(std::span<const float> block) {
  try {
    auf_ton_(block);
  } catch (...) {
    // The owner's error text stays out of the log: it may carry its data.
    log().error("auf_ton hat geworfen");
  }
}

void DesktopAudio::heraus(spurbau::Wandler& wandler, std::span<const float> block, bool final) {
  const int k = opt_.stereo ? 2 : 1;
  zahlen_.quelle += static_cast<std::int64_t>(block.size()) / k;
  const auto raus = wandler(block, final);
  if (raus.empty()) return;
  zahlen_.ausgabe += static_cast<std::int64_t>(raus.size()) / k;
  reiche(raus);
}

void DesktopAudio::strecke(std::int64_t start) {
  Mitschnitt& m = *m_;
  const auto fmt = m.format();
  const std::int64_t ab = start + zahlen_.ausgabe * 10'000'000 / opt_.rate;
  Zeitleiste zeit(fmt.rate, ab);
  const int k = opt_.stereo ? 2 : 1;
  auto wandler = spurbau::wandler_fuer(static_cast<int>(fmt.rate), opt_.rate, k);
  const std::int64_t gross = static_cast<std::int64_t>(fmt.rate) * STILLE_STUECK_S;
  auto stille = [&](std::int64_t n) {
    spurbau::in_stuecken(n, gross, [&](std::int64_t teil) { heraus(wandler, leer(teil), false); });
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
    while (!halt()) {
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
}

}  // namespace quorvel::desktop_audio
