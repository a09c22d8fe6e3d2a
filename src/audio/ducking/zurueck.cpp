// The restore on the audio thread: every remembered value back, ramped and
// read back, then every handle given back, the journal last, so a crash
// before that still leaves the healers something to work from.
#include <cmath>

#include "audio/ducking/journal.h"
#include "audio/ducking/sicher.h"
#include "audio/ducking/ton.h"
#include "core/logging.h"

namespace quorvel::daempfung {
namespace {

namespace r = ton_regeln;

constexpr double TOLERANZ = 0.01;
constexpr int HALTEN_TAKT_MS = 20;

}  // namespace

void Tonsteuerung::_tu_zurueck(long long gen, bool sofort, bool erzwingen) {
  if (!merker_) return;
  if (!erzwingen && _ueberholt(gen)) return;
  if (!sofort && !halten(gen)) return;
  const int dauer = sofort ? 0 : r::RAMPE_HOCH_MS;
  for (const SitzungsEintrag& e : merker_->sitzungen) {
    _sicher(std::function<void()>([&] { daza_->setze_mute(e.s, e.mute); }));
    const std::function<double()> lesen = [&] { return daza_->lies(e.s).pegel; };
    const std::function<void(double)> setzen = [&](double v) { daza_->setze(e.s, v); };
    fahre(lesen, setzen, e.alt, e.alt, dauer, nullptr);
    _nachlesen(lesen, setzen, e.alt, "pid " + std::to_string(e.pid));
  }
  if (merker_->geraet && regler_) {
    const GeraeteEintrag& g = *merker_->geraet;
    const Griff h = regler_->h;
    _sicher(std::function<void()>([&] { daza_->ep_setze_mute(h, g.mute); }));
    const std::function<double()> lesen = [&] { return daza_->ep_lies(h).pegel; };
    const std::function<void(double)> setzen = [&](double v) { daza_->ep_setze(h, v); };
    fahre(lesen, setzen, g.alt, g.alt, dauer, nullptr);
    _nachlesen(lesen, setzen, g.alt, "Geraet " + (g.name.empty() ? g.id : g.name));
  }
  for (const Medium& m : medien_) _sicher(std::function<void()>([&] { daza_->spiele(m); }));
  // A sound server that went away took none of the values back, and the
  // programs it serves again later come back at their lowered levels: the
  // journal then stays for the next start's heal.
  bool server_da = true;
  _sicher(std::function<void()>([&] { server_da = daza_->dienst_antwortet(); }));
  _aufraeumen(server_da);
}

bool Tonsteuerung::halten(long long gen) {
  const auto bis = uhr_->now() + std::chrono::milliseconds(r::HALTEN_MS);
  while (uhr_->now() < bis) {
    if (_ueberholt(gen)) return false;
    schlafen_ms(HALTEN_TAKT_MS);
  }
  return true;
}

void Tonsteuerung::_nachlesen(const std::function<double()>& lesen, const std::function<void(double)>& setzen,
                              double soll, const std::string& was) {
  const auto ist = _sicher(lesen);
  if (!ist || std::fabs(*ist - soll) <= TOLERANZ) return;
  logging::get("ton").info("Ton zurueck: {} steht auf {:.3f} statt {:.3f}, setze nach", was, *ist, soll);
  _sicher(std::function<void()>([&] { setzen(soll); }));
  const auto nochmal = _sicher(lesen);
  if (nochmal && std::fabs(*nochmal - soll) > TOLERANZ) {
    logging::get("ton").warning("Ton zurueck: {} bleibt auf {:.3f} (soll {:.3f})", was, *nochmal, soll);
  }
}

void Tonsteuerung::_aufraeumen(bool journal_weg) {
  try {
    daza_->medien_frei(medien_);
  } catch (...) {
  }
  try {
    daza_->frei(sitzungen_);
  } catch (...) {
  }
  try {
    if (regler_ && regler_->weg) regler_->weg();
  } catch (...) {
  }
  sitzungen_.clear();
  medien_.clear();
  regler_.reset();
  merker_.reset();
  hat_gewirkt_.store(false);
  if (journal_weg) loesch_journal(pfad_);
}

void Tonsteuerung::_not_zurueck() {
  if (!merker_) return;
  _tu_zurueck(wache_.gen(), true, true);
}

}  // namespace quorvel::daempfung
