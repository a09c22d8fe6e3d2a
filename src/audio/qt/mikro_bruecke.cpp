#include "audio/qt/mikro_bruecke.h"

#include <cmath>
#include <mutex>

#include "audio/mikro_ampel.h"
#include "audio/mikro_geraete.h"
#include "audio/mikro_profil.h"
#include "audio/mikro_windows.h"
#include "audio/qt/mikro_bruecke_intern.h"
#include "dictation/audio/stimmerkenner.h"

namespace quorvel::mikro_bruecke {

// -- the store view

Json Ablage::get(const std::string& key, const Json& vorgabe) const {
  if (_b == nullptr || !_b->cfg) return vorgabe;
  try {
    return _b->cfg(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

void Ablage::set(const std::string& key, const Json& value) {
  if (_b == nullptr || !_b->set_prefs) return;
  Json patch = Json::object();
  patch[key] = value;
  try {
    _b->set_prefs(patch);
  } catch (...) {
  }
}

// -- helpers shared by the bridge's files

bool wahr(const Json& w) {
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  if (w.is_array() || w.is_object()) return !w.empty();
  return false;
}

std::optional<int> ganzzahl(const Json& w) {
  if (w.is_number_integer()) return w.get<int>();
  if (w.is_number_float()) {
    const double d = w.get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) return static_cast<int>(d);
  }
  return std::nullopt;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// -- the bridge

MikroBruecke::MikroBruecke(QObject* backend, Zugang zugang, QObject* parent, Teile teile)
    : QObject(parent != nullptr ? parent : backend),
      _b(backend),
      _zugang(std::move(zugang)),
      _ablage(&_zugang),
      _lauscher(teile.lauscher ? std::move(teile.lauscher)
                               : std::make_shared<Lauscher>(lauscher::StromFabrik{}, lauscher::WindowsLeser{},
                                                            lauscher::ZugriffLeser{},
                                                            [](int sr) { return erkenner_fuer(sr); })),
      _geraete_quelle(teile.geraete_quelle ? std::move(teile.geraete_quelle) : GeraeteQuelle(lauscher::portaudio_liste)),
      _briefkasten(std::make_shared<Briefkasten>()),
      _ausgabe(std::move(teile.ausgabe)),
      _oeffner(teile.oeffner ? std::move(teile.oeffner)
                             : Oeffner([](const std::string& seite) { return mikro_windows::einstellung_oeffnen(seite); })),
      _bild(lauscher::Bild::leer()),
      _lage(mikro_lage::lage(mikro_lage::Fakten{})),
      _quittung{{"text", QString()}, {"kann", false}} {
  _briefkasten->ziel = this;
  connect(this, &MikroBruecke::_paDa, this, &MikroBruecke::_pa_da);
  _takt.setInterval(TAKT_MS);
  connect(&_takt, &QTimer::timeout, this, &MikroBruecke::_tick);
  _quitt_timer.setSingleShot(true);
  _quitt_timer.setInterval(QUITTUNG_MS);
  connect(&_quitt_timer, &QTimer::timeout, this, &MikroBruecke::_quittung_weg);
  _pa_frist.setSingleShot(true);
  _pa_frist.setInterval(LISTE_FRIST_MS);
  connect(&_pa_frist, &QTimer::timeout, this, &MikroBruecke::_pa_frist_um);
}

MikroBruecke::~MikroBruecke() {
  {
    std::lock_guard<std::mutex> l(_briefkasten->m);
    _briefkasten->ziel = nullptr;
  }
  // As a Qt child the bridge goes after its main bridge's own members: from
  // here on nothing is read or written through it.
  _zugang = {};
  schliessen();
}

std::shared_ptr<erkenner::Erkenner> MikroBruecke::_erkenner(int sr) const { return erkenner_fuer(sr); }

std::shared_ptr<erkenner::Erkenner> erkenner_fuer(int sr) {
  return std::make_shared<stimmerkenner::Stimmerkenner>(stimmerkenner::holen(sr));
}

void MikroBruecke::_set_prefs(const Json& patch) {
  if (!_zugang.set_prefs) return;
  try {
    _zugang.set_prefs(patch);
  } catch (...) {
  }
}

Json MikroBruecke::_cfg(const std::string& key, const Json& vorgabe) const { return _ablage.get(key, vorgabe); }

void MikroBruecke::aktivSetzen(bool an) {
  if (an == _aktiv) return;
  _aktiv = an;
  if (an) {
    const bool leer = _zeilen.empty();
    geraeteLesen();
    if (leer) {
      _lauscher_wartet = true;
    } else {
      _lauscher_starten();
    }
    _takt.start();
    return;
  }
  _lauscher_wartet = false;
  _takt.stop();
  _probe_weg();
  _lauscher->stop();
  _bild = lauscher::Bild::leer();
  Q_EMIT taktChanged();
}

void MikroBruecke::_gain_an_lauscher() { _lauscher->setze_lautstaerke(mikro_profil::lautstaerke_db(_ablage, _name())); }

void MikroBruecke::_lauscher_starten() {
  std::optional<int> nummer = ganzzahl(_cfg("input_device"));
  const mikro_geraete::Eingang* z = mikro_geraete::finde(_zeilen, _gewaehlt);
  if (_gewaehlt == mikro_geraete::STANDARD) {
    z = mikro_geraete::standard(_zeilen);
    nummer.reset();
  } else if (z != nullptr) {
    nummer = z->pa_nummer("auto");
  }
  _gain_an_lauscher();
  _lauscher->setze_fluestern(wahr(_cfg(K_FLUESTERN, false)));
  if (!_gewaehlt.empty() && (nummer || _gewaehlt == mikro_geraete::STANDARD)) {
    _lauscher->start(nummer, std::string(), z != nullptr ? z->endpunkt_id : std::string());
  }
}

void MikroBruecke::_tick() {
  lauscher::Bild bild = _lauscher->bild();
  const lauscher::Bild alt = std::move(_bild);
  _bild = std::move(bild);
  if (_bild.pegel_db != alt.pegel_db || _bild.spitze_db != alt.spitze_db || _bild.rauschen_db != alt.rauschen_db ||
      _bild.stimme != alt.stimme || _bild.offen != alt.offen) {
    Q_EMIT taktChanged();
  }
  if (_bild.geraet != alt.geraet) {
    _gain_an_lauscher();
    Q_EMIT einstellungChanged();
  }
  if (!_bild.endpunkte.empty() && mikro_geraete::signatur(_bild.endpunkte) != _signatur) {
    _geraete_setzen(_bild.endpunkte);
  }
  _lage_setzen(_bild);
  _probe_takt();
}

void MikroBruecke::_lage_setzen(const lauscher::Bild& bild) {
  const int zahl = (bild.lesbar || !_zeilen.empty()) ? static_cast<int>(_zeilen.size()) : 1;
  mikro_lage::Fakten f;
  if (bild.fakten) {
    f = *bild.fakten;
  } else {
    f.lautstaerke_db = lautstaerkeDb();
    f.fluestern = fluestern();
  }
  f.geraete = zahl;
  f.zugriff = bild.zugriff;
  f.gewaehlt_da = _gewaehlt_da;
  f.windows_stumm = bild.windows_stumm;
  f.windows_pegel = bild.windows_pegel;
  f.oeffnen_fehler = bild.fehler;
  mikro_lage::Lage neu = mikro_lage::lage(f);
  if (neu != _lage) {
    _lage = std::move(neu);
    Q_EMIT lageChanged();
  }
}

QString MikroBruecke::zone() const { return QString::fromUtf8(mikro_ampel::zone(_bild.spitze_db)); }

QVariantMap MikroBruecke::balken() const {
  return {{"boden", mikro_ampel::BALKEN_BODEN_DB},   {"decke", mikro_ampel::BALKEN_DECKE_DB},
          {"gut", mikro_ampel::GUT_AB_DB},           {"perfekt", mikro_ampel::PERFEKT_AB_DB},
          {"laut", mikro_ampel::LAUT_AB_DB},         {"zuLaut", mikro_ampel::ZU_LAUT_AB_DB},
          {"markeMin", MARKE_MIN_DB},                {"markeMax", MARKE_MAX_DB},
          {"lautMax", mikro_lage::LAUTSTAERKE_MAX_DB}};
}

QVariantMap MikroBruecke::lage() const {
  const auto& f = _bild.fakten;
  const double stimme_db = (f && f->stimme_pegel > 0.0) ? mikro_mass::db(f->stimme_pegel) : 0.0;
  return {{"zustand", q(_lage.zustand)},
          {"ton", q(_lage.ton)},
          {"handlung", q(_lage.handlung.value_or(""))},
          {"wert", _lage.wert},
          {"code", q(_lage.code.value_or(""))},
          {"stimmeDb", stimme_db},
          {"geraet", q(!_bild.geraet.empty() ? _bild.geraet : _name())}};
}

void MikroBruecke::handeln(const QString& handlung) {
  const std::string h = handlung.toStdString();
  if (h == mikro_lage::H_WINDOWS_TON) {
    _oeffner(mikro_windows::SEITE_TON);
  } else if (h == mikro_lage::H_WINDOWS_DATENSCHUTZ) {
    _oeffner(mikro_windows::SEITE_DATENSCHUTZ);
  } else if (h == mikro_lage::H_STANDARD_NEHMEN) {
    geraetWaehlen(QString::fromUtf8(mikro_geraete::STANDARD));
  } else if (h == mikro_lage::H_LAUTSTAERKE) {
    lautstaerkeSetzen(_lage.wert);
  } else if (h == mikro_lage::H_FLUESTERMODUS) {
    fluesternSetzen(true);
  } else if (h == mikro_lage::H_ANDERER_WEG) {
    _lauscher_starten();
  }
}

std::string MikroBruecke::_name() const {
  if (!_bild.geraet.empty()) return _bild.geraet;
  if (const auto* z = mikro_geraete::finde(_zeilen, _gewaehlt)) return z->name;
  if (const auto* z = mikro_geraete::standard(_zeilen)) return z->name;
  return {};
}

void MikroBruecke::schliessen() {
  _takt.stop();
  _quitt_timer.stop();
  _pa_frist.stop();
  _probe_weg();
  _lauscher->stop();
  for (auto& f : _listen_faeden) f->beenden();
  _listen_faeden.clear();
}

}  // namespace quorvel::mikro_bruecke
