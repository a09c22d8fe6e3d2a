#include <algorithm>
#include <cmath>

#include "core/text/utf8_text.h"
#include "overlays/pill/fehlerkarte.h"
#include "overlays/pill/geometrie.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::ui::pill {
namespace {

// Qt never fires a negative single-shot, and a card that never expires
// would stay on screen for good: every display time is held to this range.
constexpr double ANZEIGE_MAX_S = 24 * 3600.0;
// The expiry comes a little after the display time, the removal a little
// after the fade-out's curve has reached 0.
constexpr int ABLAUF_NACH_MS = 30;
constexpr int WEG_NACH_AUSBLENDEN_MS = static_cast<int>(FEHLER_AUS_S * 1000) + 20;
// An expiry timer may fire this much early.
constexpr double ABLAUF_TOLERANZ_S = 0.05;

std::string getrimmt(const std::string& text) { return std::string(text::strip_utf8(text)); }

// None or NaN gives the default.
double anzeigedauer(std::optional<double> sekunden, double standard) {
  const double d = sekunden && !std::isnan(*sekunden) ? *sekunden : standard;
  return std::clamp(d, 0.0, ANZEIGE_MAX_S);
}

}  // namespace

// The window takes the card's size and place before the state changes, so
// the card is never shown at the skin's size. A card shown over another one
// replaces it at once; the earlier card's timers go stale by the generation.
void Pill::zeige_fehler(const std::string& text, const std::string& code, bool wiederholbar,
                        std::optional<double> sekunden) {
  if (!fadenwache::im_gui_faden("Pill.zeige_fehler", this, [this, text, code, wiederholbar, sekunden] {
        zeige_fehler(text, code, wiederholbar, sekunden);
      })) {
    return;
  }
  _hinweis = false;
  _fehler = FehlerInhalt{getrimmt(text), getrimmt(code), wiederholbar};
  const double d = anzeigedauer(sekunden, FEHLER_S);
  const double jetzt = umgebung_.zeit->jetzt();
  _fehler_bis = jetzt + d;
  const auto [breite, hoehe] = _fehler_inhalt_masse(_fehler->text, _fehler->code);
  _fehler_reposition(breite, hoehe);
  const int gen = ++_fehler_gen;
  _fehler_t0 = jetzt;
  _fehler_aus_t0 = 0.0;
  _x_hover = false;
  set_state("fehler");
  umgebung_.zeit->einmal(static_cast<int>(d * 1000) + ABLAUF_NACH_MS, this, [this, gen] { _fehler_abgelaufen(gen); });
}

// A hint lives like an error card, without code, never retryable.
void Pill::zeige_hinweis(const std::string& text, std::optional<double> sekunden) {
  if (!fadenwache::im_gui_faden("Pill.zeige_hinweis", this,
                                [this, text, sekunden] { zeige_hinweis(text, sekunden); })) {
    return;
  }
  zeige_fehler(text, "", false, anzeigedauer(sekunden, HINWEIS_S));
  _hinweis = true;
  update();
}

// The code and the sentence were stored apart; nothing is parsed out of the
// sentence.
std::string Pill::fehler_text() const {
  if (_state != "fehler" || !_fehler) return "";
  return getrimmt(_fehler->code + "  " + _fehler->text);
}

void Pill::_fehler_reposition(double breite, double hoehe) {
  const QSize karte(std::max(1, static_cast<int>(std::nearbyint(breite))),
                    std::max(1, static_cast<int>(std::nearbyint(hoehe))));
  const std::optional<QRect> flaeche = umgebung_.arbeitsflaeche ? umgebung_.arbeitsflaeche() : std::nullopt;
  const QPoint platz = geometrie::karten_platz(geometry(), karte, flaeche);
  resize(karte);
  move(platz);
}

// An expiry that comes too early does nothing and starts no new timer.
void Pill::_fehler_abgelaufen(std::optional<int> gen) {
  if (gen && *gen != _fehler_gen) return;
  if (_state == "fehler" && umgebung_.zeit->jetzt() >= _fehler_bis - ABLAUF_TOLERANZ_S) _fehler_ausblenden();
}

// A fade-out under way is neither restarted nor given a second removal.
void Pill::_fehler_ausblenden() {
  if (_state != "fehler") return;
  if (_reduced_motion) {
    set_state("idle");
    return;
  }
  if (_fehler_aus_t0 == 0.0) {
    _fehler_aus_t0 = umgebung_.zeit->jetzt();
    const int gen = _fehler_gen;
    umgebung_.zeit->einmal(WEG_NACH_AUSBLENDEN_MS, this, [this, gen] { _fehler_weg(gen); });
  }
  update();
}

// The generation keeps a late removal of an earlier card from closing a
// newer one.
void Pill::_fehler_weg(int gen) {
  if (gen == _fehler_gen && _state == "fehler") set_state("idle");
}

// The card rises 6 px into place from 97 % while it turns opaque (cubic
// ease-out), then fades and sinks 4 px at its size (quadratic ease-in); no
// bounce, nothing moves once it has arrived.
Auftritt Pill::_fehler_auftritt(double jetzt) const {
  Auftritt a;
  if (_reduced_motion) return a;
  if (_fehler_t0 != 0.0) {
    const double e = (jetzt - _fehler_t0) / FEHLER_EIN_S;
    if (e < 1) {
      const double k = 1 - std::pow(1 - std::max(0.0, e), 3);
      a.op = k;
      a.dy = 6 * (1 - k);
      a.sc = 0.97 + 0.03 * k;
    }
  }
  if (_fehler_aus_t0 != 0.0) {
    const double s = std::min(1.0, std::max(0.0, (jetzt - _fehler_aus_t0) / FEHLER_AUS_S));
    const double k = s * s;
    a.op *= 1 - k;
    a.dy += 4 * k;
  }
  return a;
}

}  // namespace quorvel::ui::pill
