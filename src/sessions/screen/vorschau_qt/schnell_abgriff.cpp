#include "sessions/screen/vorschau_qt/schnell_abgriff.h"

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "core/logging.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bildschirm_vorschau/groessen.h"
#include "sessions/screen/dd_teilen/dd_teilen.h"

namespace quorvel::bildschirm_vorschau {
namespace {

logging::Channel& log() { return logging::get("ui_qml.bildschirm_vorschau"); }

std::atomic<std::uint64_t> naechste_kennung{1};

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The fourth byte of a grabbed pixel means nothing; Format_RGB32 wants 0xFF.
void deckend(std::vector<std::uint8_t>& bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 0xFF;
}

}  // namespace

SchnellAbgriff::SchnellAbgriff(std::unique_ptr<Abgriff> gdi, std::shared_ptr<Kern> kern, std::function<double()> uhr,
                               dd_teilen::Tor* tor)
    : gdi_(std::move(gdi)),
      daza_(std::move(kern)),
      uhr_(uhr ? std::move(uhr) : std::function<double()>(monoton)),
      tor_(tor),
      kennung_(naechste_kennung++) {
  if (!gdi_) throw std::invalid_argument("kein Ersatz-Abgriff");
}

SchnellAbgriff::~SchnellAbgriff() {
  try {
    _dd_zu();
  } catch (...) {
  }
}

dd_teilen::Tor& SchnellAbgriff::tor() { return tor_ ? *tor_ : dd_teilen::tor(); }

Kern& SchnellAbgriff::_daza_holen() {
  if (!daza_) daza_ = std::make_shared<Kern>();
  return *daza_;
}

void SchnellAbgriff::setze_bildschirm(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  _dd_zu();
}

bool SchnellAbgriff::_dd_auf() {
  if (q_) {
    if (tor().vorschau_darf()) return true;
    _dd_zu();
    return false;
  }
  if (name_.empty() || uhr_() < dd_ab_ || !tor().vorschau_darf()) return false;
  if (!tor().vorschau_offen(kennung_)) return false;
  Kern* daza = nullptr;
  try {
    daza = &_daza_holen();
    marke_ = daza->beginne();
    auto q = daza->oeffne_quelle(name_);
    if (q->drehung() != 0 && q->drehung() != 1) {
      q->frei();
      throw std::runtime_error("gedrehter Bildschirm");
    }
    q_ = std::move(q);
    return true;
  } catch (const std::exception& e) {
    log().debug("Vorschau: Desktop Duplication geht nicht ({}), GDI", e.what());
    _dd_zu(daza);
    dd_ab_ = uhr_() + DD_PAUSE_S;
    return false;
  }
}

void SchnellAbgriff::_dd_zu(Kern* daza) {
  if (auto q = std::move(q_)) {
    try {
      q->frei();
    } catch (const std::exception& e) {
      log().debug("Abgriff nicht sauber frei: {}", e.what());
    }
  }
  if (auto m = std::exchange(marke_, std::nullopt)) {
    try {
      (daza ? *daza : _daza_holen()).beende(*m);
    } catch (...) {
    }
  }
  letzt_.reset();
  // The downscaler goes after its source; an error here reaches the caller.
  if (auto k = std::exchange(klein_, std::nullopt); k && *k) (*k)->frei();
  try {
    tor().vorschau_zu(kennung_);
  } catch (...) {
  }
}

std::optional<QImage> SchnellAbgriff::_dd_hole(const Ziel& ziel, const std::vector<Rechteck>& abdeck,
                                                std::uint32_t farbe) {
  bild_aufnahme_daza::Quelle& q = *q_;
  Schluessel schluessel{abdeck, farbe};
  std::optional<bild_aufnahme_daza::Aufnahme> neu;
  try {
    neu = q.hole(0);
    if (q.breite() == 0) neu = q.hole(100);
    if (q.breite() == 0) return std::nullopt;
  } catch (const bild_aufnahme_daza::BildFehler& f) {
    if (!f.weg()) throw;
    q.neu();  // a failure here goes on in place of the loss
    if (letzt_) return letzt_->second;
    return std::nullopt;
  }
  if (letzt_ && letzt_->first == schluessel && (!neu || !neu->neu)) return letzt_->second;
  if (!klein_) {
    try {
      klein_ = std::make_unique<GpuVerkleinerer>(q);
    } catch (const std::exception& e) {
      log().debug("Vorschau: Verkleinern auf der Grafikkarte geht nicht ({})", e.what());
      klein_ = std::unique_ptr<GpuVerkleinerer>();
    }
  }
  QImage bild;
  if (*klein_) {
    bild = (*klein_)->hole();
  } else {
    const int b = q.breite();
    const int h = q.hoehe();
    const std::size_t groesse = static_cast<std::size_t>(b) * static_cast<std::size_t>(h) * 4;
    if (puffer_.size() != groesse) puffer_.assign(groesse, 0);
    if (!q.fuelle(puffer_, static_cast<std::size_t>(b) * 4)) return std::nullopt;
    deckend(puffer_);
    const QImage voll(puffer_.data(), b, h, static_cast<qsizetype>(b) * 4, QImage::Format_RGB32);
    const auto [tb, th] = vorschau_groesse(b, h);
    bild = (tb == b && th == h) ? voll.copy() : voll.scaled(tb, th, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  if (!abdeck.empty()) {
    abdecken(std::span<std::uint8_t>(bild.bits(), static_cast<std::size_t>(bild.sizeInBytes())), bild.width(),
             bild.height(), abdeck, ziel, farbe);
  }
  letzt_ = std::pair{std::move(schluessel), bild};
  return bild;
}

Roh SchnellAbgriff::hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
                         std::uint32_t farbe) {
  if (_dd_auf()) {
    try {
      if (auto roh = _dd_hole(ziel, abdeck, farbe)) {
        weg_ = "dd";
        return *roh;
      }
    } catch (const std::exception& e) {
      log().debug("Vorschau: Desktop Duplication verloren ({}), GDI", e.what());
      _dd_zu();
      dd_ab_ = uhr_() + DD_PAUSE_S;
    }
  }
  weg_ = "gdi";
  return gdi_->hole(quelle, ziel, abdeck, farbe);
}

void SchnellAbgriff::schliesse() {
  _dd_zu();
  gdi_->schliesse();
}

}  // namespace quorvel::bildschirm_vorschau
