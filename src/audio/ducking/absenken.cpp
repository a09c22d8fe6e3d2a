// The lowering job on the audio thread: every previous value is read, and
// the journal is on disk, before the first value changes.
#include <chrono>

#include "audio/ducking/journal.h"
#include "audio/ducking/sicher.h"
#include "audio/ducking/ton.h"
#include "audio/ducking/waechter.h"
#include "core/logging.h"

namespace quorvel::daempfung {
namespace {

using Json = nlohmann::ordered_json;
namespace r = ton_regeln;

constexpr double WAECHTER_ANLAUF_S = 30.0;

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void Tonsteuerung::_tu_absenken(long long gen, const std::string& modus, int absenkung, bool rest_leiser,
                                const std::vector<std::string>& ausnahmen) {
  if (_ueberholt(gen)) return;
  if (merker_) {
    // A restore was overtaken: the values held are the user's own, the
    // current ones already lowered, so nothing is read again.
    _anfahren(gen, modus, absenkung, true);
    return;
  }
  std::vector<Medium> medien_alle;
  std::vector<std::string> quellen;
  if (r::braucht_medien(modus)) {
    medien_alle = daza_->medien();
    for (const Medium& m : medien_alle) quellen.push_back(m.quelle);
  }
  Merker neu;
  sitzungen_.clear();
  medien_.clear();
  if (modus == r::MODUS_LEISER || modus == r::MODUS_STUMM || (modus == r::MODUS_PAUSE && rest_leiser)) {
    merke_sitzungen(modus, rest_leiser, ausnahmen, quellen, neu);
  }
  if (modus == r::MODUS_GERAET) merke_geraet(neu);
  medien_ = pausiere_spieler(modus, medien_alle);
  try {
    std::vector<Medium> gelesen;
    for (const Medium& m : medien_alle) {
      if (std::none_of(medien_.begin(), medien_.end(), [&](const Medium& p) { return p.h == m.h; })) {
        gelesen.push_back(m);
      }
    }
    daza_->medien_frei(gelesen);
    hat_gewirkt_.store(!neu.sitzungen.empty() || neu.geraet || !medien_.empty());
    if (!hat_gewirkt_.load()) {
      merker_.reset();
      return;
    }
    merker_ = std::move(neu);
    if (r::braucht_journal(modus, rest_leiser)) schreibe_journal_vorher(modus);
    _anfahren(gen, modus, absenkung, false);
  } catch (...) {
    // Nothing of a failed lowering stays: the paused players play again,
    // whatever changed goes back, every handle is given back and the
    // memory is cleared.
    if (!merker_) merker_.emplace();
    _tu_zurueck(wache_.gen(), true, true);
    throw;
  }
}

void Tonsteuerung::merke_sitzungen(const std::string& modus, bool rest_leiser,
                                   const std::vector<std::string>& ausnahmen, const std::vector<std::string>& quellen,
                                   Merker& neu) {
  std::vector<Sitzung> alle = daza_->sitzungen();
  std::vector<Sitzung> weg;
  std::vector<Sitzung> behalten;
  for (Sitzung& s : alle) {
    const bool anfassen = r::sitzung_anfassen(s.als_dict(), modus, ausnahmen, {eigene_pid_}, quellen, rest_leiser);
    (anfassen ? behalten : weg).push_back(std::move(s));
  }
  daza_->frei(weg);
  for (const Sitzung& s : behalten) {
    try {
      const Lesung l = daza_->lies(s);
      neu.sitzungen.push_back({s.pid, s.exe, l.pegel, l.stumm, s});
      sitzungen_.push_back(s);
    } catch (const Unlesbar&) {
      // Without the user's own level there is nothing to come back to.
      daza_->frei({s});
    }
  }
}

void Tonsteuerung::merke_geraet(Merker& neu) {
  const auto ziel = _ohren_endpunkt();
  if (!ziel) return;
  auto regler = daza_->regler(ziel->id);
  if (!regler) return;
  try {
    const Lesung l = daza_->ep_lies(regler->h);
    neu.geraet = GeraeteEintrag{ziel->id, ziel->name, l.pegel, l.stumm};
    regler_ = std::move(regler);
  } catch (const Unlesbar&) {
    regler->weg();
  }
}

std::vector<Medium> Tonsteuerung::pausiere_spieler(const std::string& modus, const std::vector<Medium>& alle) {
  std::vector<Medium> pausiert;
  if (modus != r::MODUS_PAUSE) return pausiert;
  for (const Medium& m : alle) {
    if (!r::medien_pausieren({m.status_nr, m.pause})) continue;
    try {
      daza_->pausiere(m);
      pausiert.push_back(m);
    } catch (const std::exception& e) {
      logging::get("ton").info("Pausieren scheitert ({}): {}", m.quelle, e.what());
    }
  }
  return pausiert;
}

void Tonsteuerung::schreibe_journal_vorher(const std::string& modus) {
  Json sitzungen = Json::array();
  for (const SitzungsEintrag& e : merker_->sitzungen) {
    sitzungen.push_back(Json{{"pid", e.pid}, {"exe", e.exe}, {"alt", e.alt}, {"mute", e.mute}});
  }
  Json geraet = nullptr;
  if (merker_->geraet) {
    geraet = Json{{"id", merker_->geraet->id}, {"alt", merker_->geraet->alt}, {"mute", merker_->geraet->mute}};
  }
  const Json journal =
      r::baue_journal(eigene_pid_, _startzeit(eigene_pid_), modus, sitzungen, geraet, wanduhr());
  if (_schreib_journal(pfad_, journal) && waechter_an_) _starte_waechter();
}

bool Tonsteuerung::waechter_lebt() const { return waechter_pid_ != 0 && _lebt(waechter_pid_, 0); }

void Tonsteuerung::_starte_waechter() noexcept {
  if (waechter_lebt()) return;
  if (waechter_angestossen_ != 0.0) {
    waechter_pid_ = waechter_pid_lesen(pfad_);
    // The first one may still be coming up; one per run is enough.
    if (waechter_pid_ != 0 || uhr_->seconds() - waechter_angestossen_ < WAECHTER_ANLAUF_S) return;
  }
  try {
    waechter_angestossen_ = uhr_->seconds();
    waechter_pid_ = starte_waechter(pfad_, 0.0);
  } catch (const std::exception& e) {
    logging::get("ton").warning("Ton-Waechter startet nicht: {}", e.what());
    waechter_pid_ = 0;
  }
}

bool Tonsteuerung::fahre(const std::function<double()>& lesen, const std::function<void(double)>& setzen, double alt,
                         double nach, int dauer_ms, const std::function<bool()>& abbrechen) {
  const double von = _sicher(lesen).value_or(alt);
  for (const double wert : r::rampe(von, nach, dauer_ms)) {
    _sicher(std::function<void()>([&] { setzen(wert); }));
    if (dauer_ms != 0) schlafen_ms(r::RAMPE_TAKT_MS);
    if (abbrechen && abbrechen()) return false;
  }
  return true;
}

void Tonsteuerung::_anfahren(long long gen, const std::string& modus, int absenkung, bool sofort) {
  if (!merker_) return;
  const int dauer = sofort ? 0 : r::RAMPE_RUNTER_MS;
  for (const SitzungsEintrag& e : merker_->sitzungen) {
    if (modus == r::MODUS_STUMM) {
      _sicher(std::function<void()>([&] { daza_->setze_mute(e.s, true); }));
      continue;
    }
    fahre([&] { return daza_->lies(e.s).pegel; }, [&](double v) { daza_->setze(e.s, v); }, e.alt,
          r::ziel_lautstaerke(e.alt, absenkung), dauer, [&] { return _ueberholt(gen); });
  }
  if (merker_->geraet && regler_) {
    const GeraeteEintrag& g = *merker_->geraet;
    const Griff h = regler_->h;
    fahre([&] { return daza_->ep_lies(h).pegel; }, [&](double v) { daza_->ep_setze(h, v); }, g.alt,
          r::ziel_lautstaerke(g.alt, absenkung), dauer, nullptr);
  }
}

}  // namespace quorvel::daempfung
