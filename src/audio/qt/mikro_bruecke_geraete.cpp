// The input list, read on a thread of its own, and the choice of an input.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "audio/mikro_geraete.h"
#include "audio/qt/mikro_bruecke.h"
#include "audio/qt/mikro_bruecke_intern.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::mikro_bruecke {

using mikro_geraete::Endpunkt;
using mikro_geraete::PaGeraet;

void MikroBruecke::geraeteLesen() { _geraete_setzen(std::nullopt); }

void MikroBruecke::_geraete_setzen(const std::optional<std::vector<Endpunkt>>& endpunkte) {
  if (endpunkte) _signatur = endpunkte->empty() ? std::string() : mikro_geraete::signatur(*endpunkte);
  _pa_endpunkte = endpunkte;
  if (_pa_unterwegs) {
    _pa_nochmal = true;
    return;
  }
  _pa_unterwegs = true;
  _pa_nochmal = false;
  const int lauf = ++_pa_lauf;
  // Threads that ended are joined (at once) and let go.
  std::erase_if(_listen_faeden, [](const std::unique_ptr<audio::WartbarerFaden>& f) {
    if (!f->warten(0.0)) return false;
    f->beenden();
    return true;
  });
  auto faden = std::make_unique<audio::WartbarerFaden>();
  try {
    faden->starten(
        [lauf, vorgabe = _pa_endpunkte, lauscher = _lauscher, quelle = _geraete_quelle, kasten = _briefkasten] {
          std::vector<Endpunkt> eps;
          if (vorgabe) {
            eps = *vorgabe;
          } else {
            try {
              eps = lauscher->windows_lesen(std::string()).endpunkte;
            } catch (...) {
              eps.clear();
            }
          }
          std::pair<std::vector<PaGeraet>, std::vector<std::string>> pa;
          try {
            pa = quelle();
          } catch (...) {
            pa = {};
          }
          std::lock_guard<std::mutex> l(kasten->m);
          if (kasten->ziel == nullptr) return;
          Q_EMIT kasten->ziel->_paDa(lauf, QVariant::fromValue(pa.first), QVariant::fromValue(pa.second),
                                     QVariant::fromValue(eps));
        },
        "mikro-geraeteliste");
  } catch (...) {
    _pa_unterwegs = false;
    return;
  }
  _listen_faeden.push_back(std::move(faden));
  _pa_frist.start();
}

void MikroBruecke::_pa_frist_um() {
  if (!_pa_unterwegs) return;
  // The hung reading's late answer carries an old number and is dropped.
  ++_pa_lauf;
  _pa_unterwegs = false;
  if (_pa_nochmal) {
    _pa_nochmal = false;
    _geraete_setzen(_pa_endpunkte);
  }
}

void MikroBruecke::_pa_da(int lauf, const QVariant& pa, const QVariant& apis, const QVariant& endpunkte) {
  if (lauf != _pa_lauf) return;
  _pa_unterwegs = false;
  _pa_frist.stop();
  const auto eps = endpunkte.value<std::vector<Endpunkt>>();
  if (!_pa_endpunkte) _signatur = eps.empty() ? std::string() : mikro_geraete::signatur(eps);
  _zeilen = lauscher::eingaenge(eps, pa.value<std::vector<PaGeraet>>(), apis.value<std::vector<std::string>>());
  const Json kennung = _cfg(audio_wahl::K_KENNUNG);
  const Json endpunkt = _cfg(K_ENDPUNKT, "");
  const std::string endpunkt_id = endpunkt.is_string() ? endpunkt.get<std::string>() : std::string();
  const auto [key, zeile] = lauscher::gewaehlter(_zeilen, ganzzahl(_cfg("input_device")), endpunkt_id,
                                                 kennung.is_null() ? nullptr : &kennung);
  (void)zeile;
  _gewaehlt = key;
  _gewaehlt_da = !key.empty();
  Q_EMIT geraeteChanged();
  if (_lauscher_wartet) {
    _lauscher_wartet = false;
    if (_aktiv) _lauscher_starten();
  }
  if (_pa_nochmal) {
    _pa_nochmal = false;
    _geraete_setzen(_pa_endpunkte);
  }
}

QVariantList MikroBruecke::geraete() const {
  QVariantList aus;
  const auto* std_zeile = mikro_geraete::standard(_zeilen);
  aus.push_back(QVariantMap{{"schluessel", QString::fromUtf8(mikro_geraete::STANDARD)},
                            {"name", QString()},
                            {"art", QString::fromUtf8(mikro_geraete::STANDARD)},
                            {"headset", false},
                            {"neben", std_zeile != nullptr ? q(std_zeile->name) : QString()},
                            {"verfuegbar", true},
                            {"geprueft", QString()}});
  for (const auto& z : _zeilen) {
    aus.push_back(QVariantMap{{"schluessel", q(z.schluessel)},
                              {"name", q(z.name)},
                              {"art", q(z.art)},
                              {"headset", z.headset},
                              {"neben", QString()},
                              {"verfuegbar", z.pa_nummer("auto").has_value()},
                              {"geprueft", _zeitwort(einmessung::geprueft_fuer(_ablage, z.name))}});
  }
  return aus;
}

QString MikroBruecke::_zeitwort(const Json& stand) {
  double s = 0.0;
  if (stand.is_boolean()) {
    s = stand.get<bool>() ? 1.0 : 0.0;
  } else if (stand.is_number()) {
    s = stand.get<double>();
  } else if (stand.is_string()) {
    const std::string& t = stand.get_ref<const std::string&>();
    if (!t.empty()) {
      char* ende = nullptr;
      s = std::strtod(t.c_str(), &ende);
      while (ende != nullptr && (*ende == ' ' || *ende == '\t' || *ende == '\n')) ++ende;
      if (ende == t.c_str() || ende == nullptr || *ende != '\0') return {};
    }
  } else if (!stand.is_null() && !stand.empty()) {
    return {};
  }
  // Beyond what a calendar can show is no time of a check.
  if (!std::isfinite(s) || s <= 0.0 || s > 253402300799.0) return {};
  const auto t = static_cast<std::time_t>(s);
  const std::time_t jetzt = std::time(nullptr);
  std::tm lt{};
  std::tm heute{};
  if (localtime_r(&t, &lt) == nullptr || localtime_r(&jetzt, &heute) == nullptr) return {};
  char tag[32];
  char heute_tag[32];
  std::strftime(tag, sizeof tag, "%Y-%m-%d", &lt);
  std::strftime(heute_tag, sizeof heute_tag, "%Y-%m-%d", &heute);
  char aus[48];
  std::strftime(aus, sizeof aus, std::string_view(tag) == heute_tag ? "%H:%M" : "%d.%m.%Y %H:%M", &lt);
  return QString::fromUtf8(aus);
}

QString MikroBruecke::_smic(const Json& nummer) {
  if (const auto n = ganzzahl(nummer)) return QString::number(*n);
  return {};
}

QString MikroBruecke::sMic() const { return _smic(_cfg("input_device")); }

QString MikroBruecke::geraetWaehlen(const QString& schluessel_q) {
  const std::string schluessel = schluessel_q.toStdString();
  Json alt = Json::object();
  alt["input_device"] = _cfg("input_device");
  alt[audio_wahl::K_KENNUNG] = _cfg(audio_wahl::K_KENNUNG);
  alt[K_ENDPUNKT] = _cfg(K_ENDPUNKT, "");
  const std::string alt_schluessel = _gewaehlt;
  Json patch = Json::object();
  if (schluessel == mikro_geraete::STANDARD) {
    patch["input_device"] = nullptr;
    patch[audio_wahl::K_KENNUNG] = nullptr;
    patch[K_ENDPUNKT] = "";
  } else {
    const auto* z = mikro_geraete::finde(_zeilen, schluessel);
    const auto n = z != nullptr ? z->pa_nummer("auto") : std::nullopt;
    if (!n) return _smic(_cfg("input_device"));
    patch["input_device"] = *n;
    // Null unless the main bridge finds the device's identity, so a stale
    // identity never brings the previous microphone back.
    patch[audio_wahl::K_KENNUNG] = nullptr;
    patch[K_ENDPUNKT] = z->endpunkt_id;
    if (_zugang.kennung_mitschreiben) {
      try {
        Json versuch = patch;
        _zugang.kennung_mitschreiben(versuch);
        patch = std::move(versuch);
      } catch (...) {
      }
    }
  }
  if (schluessel == alt_schluessel) return _smic(patch["input_device"]);
  _probe_weg();
  _set_prefs(patch);
  _gewaehlt = schluessel;
  _gewaehlt_da = true;
  Q_EMIT geraeteChanged();
  if (_aktiv) _lauscher_starten();
  Q_EMIT einstellungChanged();
  _quittieren([this, alt, alt_schluessel] {
    _set_prefs(alt);
    _gewaehlt = alt_schluessel;
    Q_EMIT geraeteChanged();
    if (_aktiv) _lauscher_starten();
    Q_EMIT einstellungChanged();
  });
  return _smic(patch["input_device"]);
}

}  // namespace quorvel::mikro_bruecke
