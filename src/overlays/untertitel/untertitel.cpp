#include "overlays/untertitel/untertitel.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <utility>

#include "core/text/utf8_text.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::ui::untertitel {
namespace {

constexpr const char* TEXT_FARBE = "#eef2fa";
constexpr int TAKT_MS = 33;

struct Titel {
  const char* phase;
  const char* schluessel;
  const char* ersatz;
};
constexpr Titel TITEL[] = {
    {"hoert", "untertitel.hoert", "Du sprichst"},
    {"erkennt", "untertitel.erkennt", "Wird erkannt"},
    {"verbessert", "untertitel.verbessert", "Wird verbessert"},
};
constexpr Titel FERTIG_VERBESSERT{"fertig", "untertitel.verbessert_fertig", "Verbessert"};
constexpr Titel FERTIG{"fertig", "untertitel.fertig", "Eingefügt"};

std::string gestutzt(const std::string& text) { return std::string(text::strip_utf8(text)); }

}  // namespace

Umgebung programm_umgebung() {
  return {
      .uhr =
          [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
          },
      .arbeitsflaeche = [](QPoint punkt) -> std::optional<QRect> {
        QScreen* schirm = QGuiApplication::screenAt(punkt);
        if (!schirm) schirm = QGuiApplication::primaryScreen();
        if (!schirm) return std::nullopt;
        return schirm->availableGeometry();
      },
      .uebersetzung = [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
  };
}

Untertitel::Untertitel(const QWidget* pille, Umgebung umgebung)
    : QWidget(nullptr), _pille(pille), umgebung_(std::move(umgebung)), _uhr(new QTimer(this)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::WindowTransparentForInput);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("Quorvel Untertitel"));
  _schrift = QFont(QStringLiteral("Segoe UI Variable"));
  _schrift.setPointSizeF(10.5);
  _klein = QFont(QStringLiteral("Segoe UI Variable"), 8, QFont::DemiBold);
  _doc.setDefaultFont(_schrift);
  _doc.setDocumentMargin(0);
  _uhr->setInterval(TAKT_MS);
  connect(_uhr, &QTimer::timeout, this, [this] { _takt(); });
  resize(BREITE, 60);
}

std::string Untertitel::text() const {
  if (_fest.empty() || _rest.empty()) return _fest + _rest;
  return _fest + " " + _rest;
}

void Untertitel::start() {
  if (!fadenwache::im_gui_faden("Untertitel.start", this, [this] { start(); })) return;
  _fest.clear();
  _rest.clear();
  _original.clear();
  _setze_phase("hoert");
}

void Untertitel::teil(const std::string& text) {
  if (!fadenwache::im_gui_faden("Untertitel.teil", this, [this, text] { teil(text); })) return;
  const std::string neu = gestutzt(text);
  if (neu.empty() || _phase != "hoert") return;
  _fest = gestutzt(_fest + " " + neu);
  _rest.clear();
  _neu_setzen();
}

void Untertitel::vorschau(const std::string& text) {
  if (!fadenwache::im_gui_faden("Untertitel.vorschau", this, [this, text] { vorschau(text); })) return;
  if (_phase != "hoert") return;
  _rest = rest_der_vorschau(_fest, text);
  _neu_setzen();
}

void Untertitel::erkennen() {
  if (!fadenwache::im_gui_faden("Untertitel.erkennen", this, [this] { erkennen(); })) return;
  if (_phase == "hoert") _setze_phase("erkennt");
}

void Untertitel::verbessern(const std::string& original) {
  if (!fadenwache::im_gui_faden("Untertitel.verbessern", this, [this, original] { verbessern(original); })) return;
  _original = gestutzt(original);
  if (!_original.empty()) {
    _fest = _original;
    _rest.clear();
  }
  _setze_phase("verbessert");
}

void Untertitel::fertig(const std::string& text) {
  if (!fadenwache::im_gui_faden("Untertitel.fertig", this, [this, text] { fertig(text); })) return;
  if (_phase != "hoert" && _phase != "erkennt" && _phase != "verbessert") return;
  const std::string neu = gestutzt(text);
  if (neu.empty()) {
    abbrechen();
    return;
  }
  _fest = neu;
  _rest.clear();
  _setze_phase("fertig");
  _t_aus = umgebung_.uhr() + HALTEN_S;
}

void Untertitel::abbrechen() {
  if (!fadenwache::im_gui_faden("Untertitel.abbrechen", this, [this] { abbrechen(); })) return;
  if (_phase == "fertig") return;
  _phase.clear();
  _ziel = 0.0;
}

void Untertitel::leerlauf() {
  if (!fadenwache::im_gui_faden("Untertitel.leerlauf", this, [this] { leerlauf(); })) return;
  if (_phase == "hoert" || _phase == "erkennt") abbrechen();
}

std::optional<int> Untertitel::oben_kante() const {
  if (isVisible() && y() < _pille->y()) return y();
  return std::nullopt;
}

void Untertitel::_setze_phase(const std::string& phase) {
  if (!aktiv) return;
  _phase = phase;
  _t_phase = umgebung_.uhr();
  _ziel = 1.0;
  _neu_setzen();
  if (!_uhr->isActive()) _uhr->start();
}

std::string Untertitel::_titel() const {
  const Titel* titel = nullptr;
  if (_phase == "fertig") titel = _original.empty() ? &FERTIG : &FERTIG_VERBESSERT;
  for (const Titel& t : TITEL)
    if (_phase == t.phase) titel = &t;
  if (!titel) return {};
  if (umgebung_.uebersetzung)
    if (std::optional<std::string> text = umgebung_.uebersetzung(titel->schluessel)) return *text;
  return titel->ersatz;
}

std::vector<FarbWort> Untertitel::_woerter() const {
  if (_phase == "fertig" && !_original.empty()) return markiere_aenderungen(_original, _fest);
  std::vector<FarbWort> raus;
  for (std::string& w : woerter(_fest)) raus.push_back({std::move(w), std::nullopt});
  for (std::string& w : woerter(_rest)) raus.push_back({std::move(w), LEISE});
  return raus;
}

void Untertitel::_setze_doc(std::span<const FarbWort> ws, bool vorn_weg) {
  std::string inhalt = intern::html(ws);
  if (inhalt.empty()) inhalt = std::string("<span style=\"color:") + LEISE + "\">…</span>";
  std::string text = std::string("<div style=\"color:") + TEXT_FARBE + "\">";
  if (vorn_weg) text += "… ";
  text += inhalt + "</div>";
  _doc.setHtml(QString::fromStdString(text));
}

// Measured on the box's own layout of three lines: the document rounds each
// line's height, so three times the font's line spacing falls short of
// three laid-out lines and would leave only two.
double Untertitel::_grenze() {
  if (_grenze_px > 0.0) return _grenze_px;
  _doc.setTextWidth(BREITE - 2 * RAND);
  std::string html;
  for (int i = 0; i < ZEILEN; ++i) html += (i ? "<br>" : "") + std::string("Ag");
  _doc.setHtml(QString::fromStdString(std::string("<div style=\"color:") + TEXT_FARBE + "\">" + html + "</div>"));
  _grenze_px = std::max(QFontMetricsF(_schrift).lineSpacing() * ZEILEN, _doc.size().height()) + 2;
  return _grenze_px;
}

void Untertitel::_neu_setzen() {
  const double grenze = _grenze();
  _doc.setTextWidth(BREITE - 2 * RAND);
  const std::vector<FarbWort> ws = _woerter();
  const std::span<const FarbWort> alle(ws);
  _setze_doc(alle, false);
  if (_doc.size().height() > grenze) {
    // The longest tail that still fits, found by bisection: a relayout
    // follows every live preview, so it may lay out only about log2(n) times.
    std::size_t lo = 1, hi = ws.empty() ? 0 : ws.size() - 1;
    while (lo < hi) {
      const std::size_t mitte = (lo + hi) / 2;
      _setze_doc(alle.subspan(mitte), true);
      if (_doc.size().height() > grenze)
        lo = mitte + 1;
      else
        hi = mitte;
    }
    _setze_doc(alle.subspan(std::min(lo, ws.size())), true);
  }
  const int hoehe = static_cast<int>(RAND + TITEL_BAND + _doc.size().height() + RAND);
  if (hoehe != height()) resize(BREITE, hoehe);
  _platzieren();
  update();
}

}  // namespace quorvel::ui::untertitel
