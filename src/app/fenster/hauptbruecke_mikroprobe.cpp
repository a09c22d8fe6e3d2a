// The microphone page's single speech probe with its run control, and the
// live level meter. Recording runs on workers; their ticks and results come
// back through the bridge's mailbox and are applied on the interface thread,
// the only writer of the page record.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/fenster/einmess_ablage.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/logging.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/raumpegel.h"
#include "dictation/audio/stimmerkenner.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"
#include "dictation/guards/einmessung_proben.h"
#include "platform/backend.h"
#include "platform/clock.h"

namespace quorvel::fenster {

namespace {

using Schlafen = std::function<void(double)>;

constexpr double TAKT_S = 0.05;
constexpr double SCHWELLE_TAKT_S = 0.25;
constexpr double VERGLEICH_S = 1.5;

bool brauchbar(const std::string& urteil) {
  return urteil == einmessung::U_PASST || urteil == einmessung::U_ZU_LEISE || urteil == einmessung::U_ZU_LAUT;
}

// Sleeps `s` seconds, or through the replacement, ending early on a quit.
void warten(const std::stop_token& stopp, double s, const Schlafen& ersatz) {
  if (stopp.stop_requested()) return;
  if (ersatz) {
    ersatz(s);
    return;
  }
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stopp, std::chrono::duration<double>(s), [] { return false; });
}

// A chosen microphone that stays silent while the system's default input
// hears the user is the wrong one.
einmessung::Sprechprobe pruefe_falsches_geraet(std::optional<int> geraet, einmessung::Sprechprobe probe,
                                               const std::stop_token& stopp, const Schlafen& schlafen) {
  if (probe.urteil != einmessung::U_STUMM || !geraet) return probe;
  try {
    const auto standard = audio::default_input_index();
    if (!standard || *standard == *geraet) return probe;
    audio_pruefung::Lauschen l;
    l.fenster_s = VERGLEICH_S;
    l.schlafen = [&stopp, &schlafen](double s) { warten(stopp, s, schlafen); };
    const auto proben = audio_pruefung::spitzen_sammeln(standard, l);
    audio_pruefung::Pruefung p;
    p.geraet_da = true;
    p.fenster_s = VERGLEICH_S;
    if (audio_pruefung::pruefe(proben, p).lage == audio_pruefung::LAGE_TON) {
      probe.urteil = einmessung::U_FALSCHES_GERAET;
    }
  } catch (...) {
  }
  return probe;
}

// The page's settings, read once per meter start.
struct Kalibrierung {
  double probe_schwelle = 0.0;
  double raum_probe = 0.0;
  double leise_spitze = 0.0;
};

// A probe starting or cancelled: the page shows `stand` with no progress,
// verdict or recording. (The page's state is the bridge's own type.)
template <class Stand>
void probe_neu(Hauptbruecke& b, Stand& m, const QString& stand) {
  m.stand = stand;
  m.fortschritt = 0.0;
  m.urteil.clear();
  m.audio.reset();
  Q_EMIT b.mikroProbeStandChanged();
  Q_EMIT b.mikroProbeFortschrittChanged();
  Q_EMIT b.mikroUrteilChanged();
  Q_EMIT b.mikroProbeDaChanged();
}

}  // namespace

// -- Single speech probe

void Hauptbruecke::mikroProbeStarten(const QString& wert) {
  if (_mikro().stand == QStringLiteral("laeuft")) return;
  if (!wert.isEmpty()) mikroGeraetSetzen(wert);
  _mikro_pegel_stoppen();
  MikroStand& m = _mikro();
  const long long lauf = ++m.lauf;
  probe_lauf_->store(lauf);
  probe_neu(*this, m, QStringLiteral("laeuft"));

  const std::optional<int> geraet = _device_from_value(m.wert);
  const std::string name = m.geraet;
  const auto fabrik = probe_strom_;
  const auto lauf_jetzt = probe_lauf_;
  const auto schlafen = pegel_schlafen_;
  _probe_verbinden();
  const bool gestartet = im_hintergrund("Sprechprobe", [=](std::stop_token stopp, const Zurueck& zurueck) {
    const auto abgebrochen = [lauf_jetzt, lauf, stopp] { return stopp.stop_requested() || lauf_jetzt->load() != lauf; };
    const auto fertig = [&zurueck, lauf, name](std::optional<std::vector<float>> ton, einmessung::Sprechprobe p) {
      zurueck([lauf, name, ton = std::move(ton), p = std::move(p)](Hauptbruecke& b) mutable {
        Q_EMIT b._probeFertig(lauf, name, ton, p);
      });
    };
    bool da = true;
    try {
      da = audio_pruefung::geraet_steht_noch(geraet);
    } catch (...) {
      da = true;
    }
    if (!da) {
      einmessung::Sprechprobe p;
      p.urteil = audio_pruefung::urteil_aus_lage(std::string(audio_pruefung::LAGE_WEG));
      p.geraet = name;
      fertig(std::nullopt, p);
      return;
    }
    einmessung::ProbeOptionen o;
    o.auf_takt = [&zurueck](double fortschritt, double pegel) {
      zurueck([fortschritt, pegel](Hauptbruecke& b) { Q_EMIT b._probeTakt(fortschritt, pegel); });
    };
    // A cancelled run ends at its next block, so two recordings never
    // share the microphone.
    o.fabrik = [fabrik, abgebrochen](const einmessung::StromAnfrage& a) -> std::unique_ptr<einmessung::LeseStrom> {
      auto innen = fabrik ? fabrik(a) : einmessung::wasapi_stream_fabrik(einmessung::PROBE_DAUER_S)(a);
      if (!innen) return nullptr;
      return std::make_unique<EinmessStrom>(std::move(innen), abgebrochen);
    };
    std::optional<std::vector<float>> ton;
    einmessung::Sprechprobe probe;
    try {
      auto [aufnahme, bewertet] = einmessung::nimm_probe(geraet, Hauptbruecke::_probe_samplerate(), 1024, o);
      ton = std::move(aufnahme);
      probe = std::move(bewertet);
    } catch (...) {
      ton.reset();
      probe = einmessung::Sprechprobe{};
      probe.urteil = einmessung::U_STUMM;
      probe.geraet = name;
    }
    if (abgebrochen()) return;  // its result would be dropped
    probe = pruefe_falsches_geraet(geraet, std::move(probe), stopp, schlafen);
    fertig(std::move(ton), std::move(probe));
  });
  if (gestartet) return;
  logging::get("ui_qml.backend").warning("Sprechprobe: kein Arbeiter");
  _mikro_probe_fertig(lauf, name, std::nullopt, einmessung::probe_ohne_geraet(name));
}

void Hauptbruecke::_mikro_probe_fertig(long long lauf, const std::string& geraet,
                                       std::optional<std::vector<float>> audio, const einmessung::Sprechprobe& probe) {
  MikroStand& m = _mikro();
  if (lauf != m.lauf) return;
  // The page moved to another microphone meanwhile: this result is not its.
  if (geraet != m.geraet) return;
  m.audio = std::move(audio);
  m.urteil = QString::fromStdString(probe.urteil);
  m.fortschritt = 1.0;
  m.stand = brauchbar(probe.urteil) ? QStringLiteral("fertig") : QStringLiteral("fehler");
  if (!m.geraet.empty()) {
    const auto geprueft = _mikro_ergebnis_eintragen([&](EinmessAblage& ablage, const einmessung::EintragOptionen& o) {
      return einmessung::speichere_probe(ablage, m.geraet, &probe, o);
    });
    if (geprueft) {
      m.geprueft = *geprueft;
      if (m.automatisch) m.schwelle = probe.schwelle;
    }
  }
  Q_EMIT mikroProbeStandChanged();
  Q_EMIT mikroProbeFortschrittChanged();
  Q_EMIT mikroUrteilChanged();
  Q_EMIT mikroProbeDaChanged();
  Q_EMIT mikroSchwelleChanged();
  Q_EMIT mikroGeraetGeprueftChanged();
}

void Hauptbruecke::mikroProbeAbbrechen() {
  MikroStand& m = _mikro();
  if (m.stand != QStringLiteral("laeuft")) return;
  probe_lauf_->store(++m.lauf);
  probe_neu(*this, m, QStringLiteral("bereit"));
}

void Hauptbruecke::_mikro_probe_takt(double fortschritt, double pegel) {
  MikroStand& m = _mikro();
  if (!std::isfinite(pegel)) pegel = 0.0;
  m.pegel = pegel;
  m.pegel_spitze = pegel;
  Q_EMIT mikroPegelChanged();
  if (fortschritt >= 0.0 && m.stand == QStringLiteral("laeuft")) {
    m.fortschritt = std::clamp(fortschritt, 0.0, 1.0);
    Q_EMIT mikroProbeFortschrittChanged();
  }
  if (pegel >= raumpegel::STILLE_SAMPLE_SPITZE) {
    const bool schon = m.ton_aktiv && m.ton_zuletzt > 0.0;
    // On the bridge's clock; never 0.0, which means "no sound yet".
    m.ton_zuletzt = std::max(_zeitgeber().sekunden(), 1e-6);
    if (!schon) Q_EMIT mikroLiefertTonChanged();
    if (!(m.geprueft > 0.0)) {
      m.geprueft = einmessung::jetzt_s();
      Q_EMIT mikroGeraetGeprueftChanged();
      Q_EMIT mikroGeprueftChanged();
    }
  } else if (m.ton_aktiv) {
    Q_EMIT mikroLiefertTonChanged();
  }
}

void Hauptbruecke::mikroProbeAbspielen() {
  const MikroStand& m = _mikro();
  if (!m.audio) return;
  try {
    einmessung::spiele_ab(*m.audio, _probe_samplerate(), probe_ausgabe_);
  } catch (...) {
  }
}

std::shared_ptr<erkenner::Erkenner> Hauptbruecke::_mikro_erkenner(int samplerate_quelle) {
  std::shared_ptr<erkenner::Erkenner> e;
  try {
    e = std::make_shared<stimmerkenner::Stimmerkenner>(stimmerkenner::holen(samplerate_quelle));
  } catch (...) {
    e.reset();
  }
  stimmerkenner_.store(e);
  return e;
}

// -- Live level meter

void Hauptbruecke::mikroPegelStarten(const QString& wert) {
  if (branding::dev_schalter("QUORVEL_DISCORD_PREVIEW")) return;
  if (!wert.isEmpty()) mikroGeraetSetzen(wert);
  MikroStand& m = _mikro();
  // Moving the meter to another device takes a stop and a new start.
  if (pegel_nummer_ != 0 || m.stand == QStringLiteral("laeuft")) return;
  m.ton_aktiv = true;
  m.ton_zuletzt = 0.0;
  Q_EMIT mikroLiefertTonChanged();

  Kalibrierung k;
  if (!m.geraet.empty()) {
    const EinmessAblage quelle(einmessung::K_EINMESSUNG, _cfg(einmessung::K_EINMESSUNG, nlohmann::ordered_json::object()));
    try {
      k.probe_schwelle = einmessung::schwelle_fuer(quelle, m.geraet).value_or(0.0);
    } catch (...) {
      k.probe_schwelle = 0.0;
    }
    try {
      k.raum_probe = einmessung::raum_probe_fuer(quelle, m.geraet);
      k.leise_spitze = einmessung::leise_spitze_fuer(quelle, m.geraet);
    } catch (...) {
      k.raum_probe = 0.0;
      k.leise_spitze = 0.0;
    }
  }
  const auto halt = std::make_shared<std::atomic<bool>>(false);
  pegel_halt_ = halt;
  const long long nummer = ++pegel_zaehler_;
  pegel_nummer_ = nummer;
  const std::optional<int> geraet = _device_from_value(m.wert);
  const auto automatisch = mikro_auto_;
  const auto schlafen = pegel_schlafen_;
  _probe_verbinden();
  _mikro_live_verbinden();
  const bool gestartet = im_hintergrund("Mikropegel", [=](std::stop_token stopp, const Zurueck& zurueck) {
    // Hands the marker back only while it still names this worker: a stop
    // and a start back to back must not unregister the successor.
    const auto freigeben = [&zurueck, nummer] {
      zurueck([nummer](Hauptbruecke& b) {
        if (b.pegel_nummer_ == nummer) b.pegel_nummer_ = 0;
      });
    };
    std::unique_ptr<audio::AudioRecorder> rec;
    try {
      std::optional<std::string> erwartet;
      if (geraet) erwartet = audio::geraet_name(geraet);
      rec = std::make_unique<audio::AudioRecorder>(geraet, erwartet);
      rec->start();
    } catch (...) {
      rec.reset();
    }
    if (!rec) {
      freigeben();
      return;
    }
    try {
      raumpegel::RaumPegel raum;
      int rate = rec->orig_sr();
      if (rate <= 0) rate = 16000;
      std::shared_ptr<erkenner::Erkenner> erk;
      try {
        erk = std::make_shared<stimmerkenner::Stimmerkenner>(stimmerkenner::holen(rate));
      } catch (...) {
        erk.reset();
      }
      zurueck([erk](Hauptbruecke& b) { b.stimmerkenner_.store(erk); });
      const auto uhr = platform::clock();
      std::optional<double> letzte_schwelle;
      while (!halt->load() && !stopp.stop_requested()) {
        warten(stopp, TAKT_S, schlafen);
        double spitze = rec->sample_spitze_block.load();
        if (!std::isfinite(spitze) || spitze < 0.0) spitze = 0.0;
        zurueck([spitze](Hauptbruecke& b) { Q_EMIT b._probeTakt(-1.0, spitze); });
        const double jetzt = uhr->seconds();
        bool stimme = false;
        try {
          raum.hinzufuegen(spitze, jetzt);
          const std::vector<float> roh = rec->letzter_roh_block();
          if (erk && erk->verfuegbar() && !roh.empty()) stimme = erk->block(roh, jetzt).second;
        } catch (...) {
          stimme = false;
        }
        double schwelle_neu = -1.0;
        if (automatisch->load() && (!letzte_schwelle || jetzt - *letzte_schwelle >= SCHWELLE_TAKT_S)) {
          try {
            schwelle_neu = raumpegel::live_schwelle(k.probe_schwelle, k.raum_probe, raum.wert(), k.leise_spitze);
            letzte_schwelle = jetzt;
          } catch (...) {
            schwelle_neu = -1.0;
          }
        }
        zurueck([stimme, schwelle_neu](Hauptbruecke& b) { Q_EMIT b._mikroLiveTakt(stimme, schwelle_neu); });
      }
    } catch (...) {
      // A tick that fails beyond its guards ends the meter.
    }
    try {
      rec->stop();
    } catch (...) {
    }
    freigeben();
  });
  if (!gestartet) pegel_nummer_ = 0;
}

void Hauptbruecke::_mikro_live_takt(bool stimme, double schwelle_neu) {
  MikroStand& m = _mikro();
  const bool verfuegbar = mikroSpracherkenner();
  if (verfuegbar != m.spracherkenner) {
    m.spracherkenner = verfuegbar;
    Q_EMIT mikroSpracherkennerChanged();
  }
  if (stimme != m.stimme) {
    m.stimme = stimme;
    Q_EMIT mikroStimmeChanged();
  }
  // The room-following line lives in the page record only; the settings
  // keep the calibrated value.
  if (schwelle_neu >= 0.0 && m.automatisch && std::fabs(schwelle_neu - m.schwelle) > 1e-9) {
    m.schwelle = schwelle_neu;
    Q_EMIT mikroSchwelleChanged();
  }
}

void Hauptbruecke::_mikro_pegel_stoppen() {
  if (pegel_halt_) pegel_halt_->store(true);
  pegel_nummer_ = 0;
  if (mikro_stand_ && mikro_stand_->ton_aktiv) {
    mikro_stand_->ton_aktiv = false;
    Q_EMIT mikroLiefertTonChanged();
  }
}

std::optional<double> Hauptbruecke::_mikro_ergebnis_eintragen(
    const std::function<bool(EinmessAblage&, const einmessung::EintragOptionen&)>& speichern) {
  const MikroStand& m = _mikro();
  einmessung::EintragOptionen o;
  o.automatisch = m.automatisch;
  o.hand = m.hand;
  const double jetzt = einmessung::jetzt_s();
  o.jetzt = jetzt;
  bool gespeichert = false;
  try {
    gespeichert = speichern(_mikro_ablage(), o);
  } catch (...) {
    gespeichert = false;
  }
  if (!gespeichert) {
    mikro_ablage_obj_.reset();
    return std::nullopt;
  }
  _mikro_ablage_schreiben();
  return jetzt;
}

}  // namespace quorvel::fenster
