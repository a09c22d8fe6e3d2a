#include "dictation/triggers/zuhoeren/zuhoeren.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>

#include "core/text/utf8_text.h"
#include "dictation/audio/ereignis.h"
#include "dictation/audio/wartbarer_faden.h"

namespace quorvel::zuhoeren {
namespace {

bool ist_art(const std::string& art) { return std::find(ARTEN.begin(), ARTEN.end(), art) != ARTEN.end(); }

}  // namespace

// One listening from its start to its stop or cancel.
struct Zuhoeren::Lauf {
  std::string art;
  audio::Ereignis abbruch;  // insert nothing more
  audio::Ereignis fertig;   // no further sections will be queued
  dolmetscher_gegen::Abschnittsfinder finder;
  std::deque<Abschnitt> warte;
  std::mutex bed_sperre;
  std::condition_variable bed;
  std::mutex quelle_sperre;
  std::unique_ptr<Tonquelle> quelle;
  int fehler_folge = 0;  // the worker's alone
  audio::WartbarerFaden faden;

  // Sets `fertig` (and `abbruch` when asked) under the queue's lock, so a
  // waiting worker cannot miss it.
  void schliessen(bool verwerfen) {
    {
      std::lock_guard l(bed_sperre);
      if (verwerfen) warte.clear();
      fertig.setzen();
    }
    bed.notify_all();
  }
};

Zuhoeren::Zuhoeren(TonquellenFabrik tonquelle, Erkenne erkenne, Einfuegen einfuegen, Melde melde)
    : _tonquelle(std::move(tonquelle)),
      _erkenne(std::move(erkenne)),
      _einfuegen(std::move(einfuegen)),
      melde_(std::move(melde)) {}

Zuhoeren::~Zuhoeren() {
  abbrechen();
  std::vector<std::shared_ptr<Lauf>> alle;
  {
    std::lock_guard g(_sperre);
    alle.swap(laeufe_);
    _letzter_faden.reset();
  }
  for (auto& lauf : alle) {
    lauf->abbruch.setzen();
    lauf->schliessen(true);
    lauf->faden.beenden();
  }
}

void Zuhoeren::setze_melde(Melde melde) {
  std::lock_guard g(melde_sperre_);
  melde_ = std::move(melde);
}

std::string Zuhoeren::zustand() const { return _lauf_jetzt() ? ZUSTAENDE[1] : ZUSTAENDE[0]; }

std::string Zuhoeren::art() const {
  auto lauf = _lauf_jetzt();
  return lauf ? lauf->art : std::string();
}

void Zuhoeren::taste(const std::string& art, bool gedrueckt) {
  if (!ist_art(art)) return;
  const auto lauf = _lauf_jetzt();
  if (art == "umschalten") {
    if (!gedrueckt) return;
    if (lauf) {
      stoppe();
    } else {
      starte("umschalten");
    }
    return;
  }
  // A hold key never touches a run that the toggle key owns.
  if (gedrueckt) {
    if (!lauf) starte("halten");
  } else if (lauf && lauf->art == "halten") {
    stoppe();
  }
}

void Zuhoeren::starte(const std::string& art) {
  auto lauf = std::make_shared<Lauf>();
  lauf->art = ist_art(art) ? art : "halten";
  {
    std::lock_guard g(_sperre);
    if (_lauf_jetzt()) return;
    _lauf.store(lauf);
    _erstes = true;
  }
  try {
    std::weak_ptr<Lauf> dieser = lauf;
    auto quelle = _tonquelle([this, dieser](std::span<const float> block) {
      if (auto l = dieser.lock()) nimm(block, std::move(l));
    });
    if (!quelle) throw std::runtime_error("keine Tonquelle");
    Tonquelle* q = quelle.get();
    {
      std::lock_guard l(lauf->quelle_sperre);
      lauf->quelle = std::move(quelle);
    }
    q->start();
    {
      std::lock_guard g(_sperre);
      std::erase_if(laeufe_, [](const auto& alt) { return alt->faden.warten(0.0); });
      laeufe_.push_back(lauf);
      _letzter_faden = lauf;
    }
    // A worker that cannot be started fails the start as a missing sound
    // would: the source is stopped again and nothing is left running.
    lauf->faden.starten([this, l = lauf.get()] { _arbeite(*l); }, "zuhoeren");
  } catch (...) {
    _lauf_beenden(lauf);
    lauf->abbruch.setzen();
    _quelle_aus(*lauf);
    _rufe("fehler", "kein_ton");
    _rufe("zustand", "aus");
    return;
  }
  _rufe("zustand", "hoert");
}

void Zuhoeren::stoppe() {
  auto lauf = _lauf_beenden();
  if (!lauf) return;
  // Only once the source is stopped is the finder free for the rest.
  _quelle_aus(*lauf);
  auto rest = _rest(*lauf);
  {
    std::lock_guard l(lauf->bed_sperre);
    if (rest) lauf->warte.push_back(std::move(*rest));
  }
  lauf->schliessen(false);
  _rufe("zustand", "aus");
}

void Zuhoeren::abbrechen() {
  auto lauf = _lauf_beenden();
  if (!lauf) return;
  lauf->abbruch.setzen();
  _quelle_aus(*lauf);
  lauf->schliessen(true);
  _rufe("zustand", "aus");
}

bool Zuhoeren::warte_bis_fertig(double frist_s) {
  std::shared_ptr<Lauf> letzter;
  {
    std::lock_guard g(_sperre);
    letzter = _letzter_faden;
  }
  return !letzter || letzter->faden.warten(frist_s);
}

void Zuhoeren::nimm(std::span<const float> block, std::shared_ptr<Lauf> lauf) {
  if (!lauf) lauf = _lauf_jetzt();
  if (!lauf || lauf->fertig.gesetzt() || _lauf_jetzt() != lauf) return;
  std::vector<Abschnitt> neu;
  try {
    neu = lauf->finder.gib(block);
  } catch (...) {
    lauf->finder.zuruecksetzen();
    return;
  }
  if (neu.empty()) return;
  std::size_t verworfen = 0;
  {
    std::lock_guard l(lauf->bed_sperre);
    for (auto& abschnitt : neu) {
      lauf->warte.push_back(std::move(abschnitt));
      while (lauf->warte.size() > MAX_WARTEND) {
        lauf->warte.pop_front();
        ++verworfen;
      }
    }
  }
  lauf->bed.notify_all();
  if (verworfen > 0) _rufe("verworfen", std::to_string(verworfen));
}

std::shared_ptr<Zuhoeren::Lauf> Zuhoeren::_lauf_beenden(const std::shared_ptr<Lauf>& nur) {
  std::lock_guard g(_sperre);
  auto lauf = _lauf_jetzt();
  if (!lauf || (nur && lauf != nur)) return nullptr;
  _lauf.store(nullptr);
  return lauf;
}

void Zuhoeren::_quelle_aus(Lauf& lauf) {
  std::unique_ptr<Tonquelle> quelle;
  {
    std::lock_guard l(lauf.quelle_sperre);
    quelle = std::move(lauf.quelle);
  }
  if (!quelle) return;
  try {
    quelle->stop();
  } catch (...) {
  }
}

std::optional<Abschnitt> Zuhoeren::_rest(Lauf& lauf) {
  try {
    const auto* offen = lauf.finder._offen();
    if (offen == nullptr || offen->empty()) return std::nullopt;
    auto rest = lauf.finder._schliesse(0);
    if (rest && static_cast<double>(rest->size()) >= MIN_REST_S * RATE_EIN) return rest;
  } catch (...) {
  }
  return std::nullopt;
}

void Zuhoeren::_arbeite(Lauf& lauf) {
  for (;;) {
    Abschnitt ton;
    {
      std::unique_lock l(lauf.bed_sperre);
      while (lauf.warte.empty() && !lauf.fertig.gesetzt()) {
        lauf.bed.wait_for(l, std::chrono::duration<double>(WARTE_TAKT_S));
      }
      if (lauf.abbruch.gesetzt() || lauf.warte.empty()) return;
      ton = std::move(lauf.warte.front());
      lauf.warte.pop_front();
    }
    std::string text;
    try {
      text = std::string(text::strip_utf8(_erkenne(ton).value_or("")));
      lauf.fehler_folge = 0;
    } catch (...) {
      ++lauf.fehler_folge;
      _rufe("fehler", "erkennung");
      if (lauf.fehler_folge >= MAX_FEHLER_FOLGE) {
        abbrechen();
        return;
      }
      continue;
    }
    if (text.empty() || lauf.abbruch.gesetzt()) continue;
    try {
      _einfuegen(_erstes ? text : " " + text);
    } catch (...) {
      _rufe("fehler", "einfuegen");
      continue;
    }
    _erstes = false;
    _rufe("text", text);
  }
}

void Zuhoeren::_rufe(const std::string& art, const std::string& wert) {
  Melde melde;
  {
    std::lock_guard g(melde_sperre_);
    melde = melde_;
  }
  if (!melde) return;
  try {
    melde(art, wert);
  } catch (...) {
  }
}

}  // namespace quorvel::zuhoeren
