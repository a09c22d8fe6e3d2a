#include "overlays/zielrahmen/dauer_faden.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "overlays/zielrahmen/blende.h"
#include "overlays/zielrahmen/dauer.h"
#include "overlays/zielrahmen/glow_rand.h"
#include "overlays/zielrahmen/meldungen.h"
#include "overlays/zielrahmen/takt.h"
#include "overlays/zielrahmen/ziel.h"
#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"

namespace quorvel::zielrahmen::intern {
namespace {

constexpr double SCHRITT_S = 0.016;
// Within this long after the last movement the target counts as moving.
constexpr double BEWEGT_S = 0.12;
constexpr double BEWEGUNG_TAKT_S = 1.0 / 60;
constexpr double RUHE_TAKT_S = 0.04;
constexpr double BILD_TAKT_S = 0.04;
constexpr int KLEINSTE_SEITE = 2 * (GAP + BAND);
constexpr std::uint32_t SWP_OBEN = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

int auf_255(double anteil) { return static_cast<int>(std::nearbyint(anteil * 255)); }

bool stop_gesetzt() { return modul().dauer_stop_event.load(); }

void takt_setzen(std::shared_ptr<RahmenTakt> takt) {
  auto& m = modul();
  std::lock_guard guard(m.takt_lock);
  m.dauer_takt = std::move(takt);
}

}  // namespace

DauerFaden::DauerFaden(std::string akzent, bool reduziert)
    : akzent_(std::move(akzent)), reduziert_(reduziert), deckkraft_(reduziert ? 255 : 0) {}

DauerFaden::~DauerFaden() = default;

void DauerFaden::laufen() noexcept {
  try {
    if (aufbauen()) {
      try {
        zeigen_und_halten();
      } catch (const std::exception& e) {
        log(std::string("Dauerrahmen: Ausfall (") + e.what() + ")");
      } catch (...) {
        log("Dauerrahmen: Ausfall (unbekannt)");
      }
      aufraeumen();
    }
  } catch (const std::exception& e) {
    // Before anything stood: no window system, or a failing query.
    log(std::string("Dauerrahmen: Ausfall (") + e.what() + ")");
  } catch (...) {
    log("Dauerrahmen: Ausfall (unbekannt)");
  }
  dauer_abschliessen();
}

std::optional<Hwnd> DauerFaden::ziel_lesen() const {
  auto& m = modul();
  std::lock_guard guard(m.dauer_lock);
  return m.dauer_ziel_hwnd;
}

bool DauerFaden::aufbauen() {
  uhr_ = platform::clock();
  u_ = &user32();
  gdi_ = &gdi32();
  const Hwnd hwnd = ziel_lesen().value_or(0);
  const std::optional<Rechteck> ziel = hwnd ? sichtbares_rechteck(hwnd) : std::nullopt;
  // Only at the start: a target that shrinks later keeps its frame.
  if (!ziel || ziel->w <= KLEINSTE_SEITE || ziel->h <= KLEINSTE_SEITE) {
    log("Dauerrahmen: kein brauchbares Zielrechteck");
    return false;
  }
  const std::optional<Rechteck> arbeit = arbeitsflaeche(hwnd);
  geo_ = glow_geometrie(*ziel, arbeit);
  innen_ = nach_innen(*ziel, arbeit);
  letztes_hwnd_ = erstes_hwnd_ = hwnd;
  name_ = klassenname(u"QuorvelZielrahmenDauer_");
  wc_ = wndclass_defproc(name_, hinstanz());
  if (!u_->RegisterClassW(&wc_)) {
    log("Dauerrahmen: RegisterClassW fehlgeschlagen");
    return false;
  }
  return true;
}

GlowBild* DauerFaden::teil(std::size_t nr) const {
  return bild_ && nr < bild_->teile.size() ? bild_->teile[nr].get() : nullptr;
}

bool DauerFaden::bild_zeigen(int deckkraft) {
  return bild_->zeigen(*u_, fenster_, geo_.overlay.x, geo_.overlay.y, deckkraft);
}

void DauerFaden::warten(double sekunden) {
  if (takt_) takt_->warten(sekunden);
}

void DauerFaden::teile_zeigen() {
  for (std::size_t nr = 0; nr < fenster_.size(); ++nr)
    if (teil(nr)) u_->ShowWindow(fenster_[nr], SW_SHOWNOACTIVATE);
}

bool DauerFaden::fenster_bauen() {
  const Rechteck& o = geo_.overlay;
  for (int i = 0; i < 8; ++i) {
    const Hwnd h = u_->CreateWindowExW(EX_STIL, name_.c_str(), name_.c_str(), WS_POPUP, o.x, o.y, 1, 1, 0, 0,
                                       wc_.hInstance, nullptr);
    if (!h) {
      log("Dauerrahmen: CreateWindowExW fehlgeschlagen");
      return false;
    }
    fenster_.push_back(h);
  }
  farbe_basis_ = col(akzent_);
  bild_ = std::make_unique<GlowRand>();
  bild_->neu(o.w, o.h, geo_.kante, geo_.radius, innen_);
  bild_->malen(0.0, farbe_basis_);
  for (std::size_t nr = 0; nr < fenster_.size(); ++nr)
    if (const GlowBild* t = teil(nr)) dauer_region_setzen(*gdi_, *u_, fenster_[nr], t->w, t->h, t->loch);
  if (!bild_zeigen(0)) {
    log("Dauerrahmen: UpdateLayeredWindow fehlgeschlagen");
    return false;
  }
  for (std::size_t nr = 0; nr < fenster_.size(); ++nr) {
    if (!teil(nr)) continue;
    u_->ShowWindow(fenster_[nr], SW_SHOWNOACTIVATE);
    u_->SetWindowPos(fenster_[nr], platform::HWND_TOPMOST, 0, 0, 0, 0, SWP_OBEN);
  }
  takt_ = std::make_shared<RahmenTakt>();
  takt_setzen(takt_);
  meldungen_ = std::make_unique<ZielMeldungen>(erstes_hwnd_);
  return true;
}

void DauerFaden::zeigen_und_halten() {
  if (!fenster_bauen()) return;
  if (!reduziert_) aufblenden();
  halten();
  if (!reduziert_) abblenden();
}

void DauerFaden::aufblenden() {
  const double start = jetzt();
  while (!stop_gesetzt()) {
    const double t = (jetzt() - start) * 1000.0;
    if (t >= EIN_MS) break;
    pumpen(*u_, msg_);
    const Folgen f = ziel_folgen();
    if (f.neues_bild) bild_->malen(0.0, farbe_basis_);
    deckkraft_ = auf_255(out_cubic(t / EIN_MS));
    if (gezeigt_) {
      if (!bild_zeigen(deckkraft_)) throw std::runtime_error("Aufblendbild konnte nicht gezeigt werden");
      if (f.neues_bild || f.wieder_zeigen) teile_zeigen();
    }
    const double ende = jetzt() + SCHRITT_S;
    while (!stop_gesetzt() && jetzt() < ende) {
      warten(ende - jetzt());
      pumpen(*u_, msg_);
    }
  }
  // A stop during the fade-in keeps the opacity reached.
  if (!stop_gesetzt()) deckkraft_ = 255;
  if (gezeigt_) bild_zeigen(deckkraft_);
}

void DauerFaden::halten() {
  const std::string akzent_basis = akzent_;
  const double atem_start = jetzt();
  double naechstes_bild = atem_start;
  double naechste_position = atem_start;
  constexpr double NIE = -std::numeric_limits<double>::infinity();
  double letzte_bewegung = NIE;
  double letzte_groessenaenderung = NIE;
  // With reduced motion the picture never changes by itself, but the set
  // still stands at the opacity 0 it was built with until it is drawn once.
  bool ruhig_gezeigt = false;
  while (!stop_gesetzt()) {
    pumpen(*u_, msg_);
    const double umlauf_start = jetzt();
    const Hwnd akt_hwnd = ziel_lesen().value_or(0);
    // A new target, or a notification that starts a movement after a
    // pause, is followed at once; a movement under way keeps its cadence.
    if (akt_hwnd != meldungen_->hwnd || (meldungen_->geaendert && umlauf_start - letzte_bewegung >= BEWEGT_S))
      naechste_position = std::min(naechste_position, umlauf_start);
    const bool position_faellig = umlauf_start >= naechste_position;
    Folgen f;
    if (position_faellig) {
      f = ziel_folgen();
      if (f.geaendert) letzte_bewegung = umlauf_start;
      if (f.neues_bild) letzte_groessenaenderung = umlauf_start;
      const double intervall = umlauf_start - letzte_bewegung < BEWEGT_S ? BEWEGUNG_TAKT_S : RUHE_TAKT_S;
      naechste_position = folgetermin(naechste_position, intervall, jetzt());
    }
    const bool groesse_in_bewegung = umlauf_start - letzte_groessenaenderung < BEWEGT_S;
    const bool bild_faellig = umlauf_start >= naechstes_bild && (!groesse_in_bewegung || position_faellig);
    // Windows activated later cover a never-activated one, so every
    // position round puts the pieces back on top.
    if (gezeigt_ && position_faellig && (!f.geaendert || f.neues_bild))
      for (const Hwnd h : fenster_) oben_halten(*u_, h);
    double atem = 0.0;
    std::string akzent = akzent_basis;
    if (!reduziert_) {
      const double t_ms = (jetzt() - atem_start) * 1000.0;
      akzent = atem_farbe(akzent_basis, t_ms);
      atem = atem_kurve(t_ms);
    }
    if (gezeigt_ && (f.wieder_zeigen || f.neues_bild || (bild_faellig && (!reduziert_ || !ruhig_gezeigt)))) {
      bild_->malen(atem, col(akzent));
      if (!bild_zeigen(255)) throw std::runtime_error("Randbild konnte nicht gezeigt werden");
      ruhig_gezeigt = true;
      if (f.neues_bild || f.wieder_zeigen) teile_zeigen();
      if (bild_faellig) naechstes_bild = folgetermin(naechstes_bild, BILD_TAKT_S, jetzt());
    } else if (gezeigt_ && f.geaendert) {
      bild_->verschieben(*u_, fenster_, geo_.overlay.x, geo_.overlay.y);
    }
    double termin = naechste_position;
    // While the size changes an overdue picture must not make the loop spin.
    if (gezeigt_ && !reduziert_ && (!groesse_in_bewegung || naechstes_bild > jetzt()))
      termin = std::min(termin, naechstes_bild);
    warten(std::max(0.0, termin - jetzt()));
  }
}

void DauerFaden::abblenden() {
  const double start = jetzt();
  for (;;) {
    const double t = (jetzt() - start) * 1000.0;
    if (t >= AUS_MS) break;
    const int a = static_cast<int>(std::nearbyint((1.0 - out_cubic(t / AUS_MS)) * deckkraft_));
    bild_zeigen(std::max(0, a));
    pumpen(*u_, msg_);
    // Not the timer: its wait returns at once while the stop is set.
    uhr_->sleep_for(platform::Micros{static_cast<std::int64_t>(SCHRITT_S * 1'000'000)});
  }
}

DauerFaden::Folgen DauerFaden::ziel_folgen() {
  const Hwnd akt_hwnd = ziel_lesen().value_or(0);
  if (meldungen_) {
    meldungen_->ziel_setzen(akt_hwnd);
    meldungen_->geaendert = false;
  }
  Folgen f;
  const bool taugt = taugt_als_ziel(akt_hwnd);
  f.wieder_zeigen = taugt && !gezeigt_;
  if (taugt != gezeigt_) {
    // No frame around a window that will not get the text; a minimised
    // target's rectangle would be its taskbar button.
    if (!taugt)
      for (const Hwnd h : fenster_) u_->ShowWindow(h, SW_HIDE);
    gezeigt_ = taugt;
  }
  const std::optional<Rechteck> neu = akt_hwnd && taugt ? sichtbares_rechteck(akt_hwnd) : std::nullopt;
  if (!neu) return f;
  const std::optional<Rechteck> arbeit = arbeitsflaeche(akt_hwnd);
  const GlowGeometrie n = glow_geometrie(*neu, arbeit);
  const bool ninnen = nach_innen(*neu, arbeit);
  if (akt_hwnd == letztes_hwnd_ && n == geo_ && ninnen == innen_) return f;
  const bool form = n.overlay.w != geo_.overlay.w || n.overlay.h != geo_.overlay.h || n.kante != geo_.kante ||
                    n.radius != geo_.radius || ninnen != innen_;
  if (form) {
    bild_->neu(n.overlay.w, n.overlay.h, n.kante, n.radius, ninnen);
    f.neues_bild = true;
    for (std::size_t nr = 0; nr < fenster_.size(); ++nr) {
      const GlowBild* t = teil(nr);
      if (t) dauer_region_setzen(*gdi_, *u_, fenster_[nr], t->w, t->h, t->loch);
      if (!gezeigt_ || !t) u_->ShowWindow(fenster_[nr], SW_HIDE);
    }
  }
  geo_ = n;
  innen_ = ninnen;
  letztes_hwnd_ = akt_hwnd;
  f.geaendert = true;
  return f;
}

void DauerFaden::aufraeumen() noexcept {
  // Each step on its own: one that fails must not keep the next from running.
  for (const Hwnd h : fenster_) {
    try {
      u_->DestroyWindow(h);
    } catch (...) {
    }
  }
  fenster_.clear();
  try {
    if (bild_) bild_->frei();
  } catch (...) {
  }
  try {
    if (meldungen_) meldungen_->frei();
  } catch (...) {
  }
  try {
    // Withdrawn before it is freed, so no later wake finds it.
    takt_setzen(nullptr);
    if (takt_) takt_->frei();
  } catch (...) {
  }
  try {
    u_->UnregisterClassW(name_.c_str(), wc_.hInstance);
  } catch (...) {
  }
}

}  // namespace quorvel::zielrahmen::intern
