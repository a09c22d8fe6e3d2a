// The note list's reload, the one handler of every job's result, and the
// live listening state: level meter, wave strip and running time.
#include <algorithm>
#include <cmath>

#include "core/logging.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/notiz_satz.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/dashboard/notiz_dashboard.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

void protokollieren(const char* was) {
  logging::get("quorvel.sprachnotizen").log(logging::Level::Error, std::string("[sprachnotizen] ") + was);
}

// A result's value as text; none and the empty value both give "".
std::string text_von(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString().toStdString() : ""; }

bool vorhanden(const QVariantMap& m, const char* feld) {
  const auto it = m.constFind(QString::fromLatin1(feld));
  return it != m.cend() && it->isValid() && !it->isNull();
}

// Listening commands report failures through the signal only: the page's
// listening controls show their own state.
bool nur_signal(const QString& name) {
  static const QStringList namen = {"stopp",         "verwerfen", "sprechen", "zuhoeren", "nachholen",
                                    "einstellungen", "ton",       "handlung", "ordner"};
  return namen.contains(name);
}

// Only records survive into the shown list: anything else in a reading
// result would break the page's views.
std::vector<nlohmann::ordered_json> liste_aus(const QVariant& ok) {
  std::vector<nlohmann::ordered_json> liste;
  const nlohmann::ordered_json roh = als_json(ok);
  if (!roh.is_array()) return liste;
  for (const auto& r : roh) {
    if (r.is_object()) liste.push_back(r);
  }
  return liste;
}

}  // namespace

void SprachnotizenBruecke::_neu_laden_bald() noexcept {
  if (_synchron) {
    _neu_laden();
    return;
  }
  if (_lesen_uhr) _lesen_uhr->start();
}

void SprachnotizenBruecke::_neu_laden() noexcept {
  // The job keeps the service it was given, even when a folder change
  // replaces it before the job runs.
  const std::shared_ptr<NotizDienst> d = _dienst;
  if (!d) return;
  _ausfuehren(QStringLiteral("liste"), [d] { return _liste_lesen(*d); });
}

void SprachnotizenBruecke::_fertig(const QString& name, const QVariant& erg) noexcept {
  try {
    const QVariantMap m = erg.toMap();
    const bool fehler = vorhanden(m, "fehler");
    const QString fehlertext = m.value(QStringLiteral("fehler")).toString();
    const QVariant ok = m.value(QStringLiteral("ok"));
    const QVariant daten = m.value(QStringLiteral("daten"));

    if (name == "alte_app" || name == "alte_autostart" || name == "alte_pruefen") {
      _alte_fertig(name, erg);
      return;
    }
    if (name == "klein_laden") {
      _klein_fertig(erg);
      return;
    }
    if (name == "weck_umzug") {
      _umzug_fertig(erg);
      return;
    }
    if (name == "einstellungen" && !fehler) _klein_pruefen();
    if (name.startsWith(QStringLiteral("aufnehmen"))) {
      const std::string wid = text_von(daten);
      std::string handy;
      bool gefunden = false;
      std::vector<nlohmann::ordered_json> rest;
      for (auto& w : _wartend) {
        if (w.value("wid", "") == wid) {
          if (!gefunden) handy = w.value("handy", "");
          gefunden = true;
        } else {
          rest.push_back(std::move(w));
        }
      }
      _wartend = std::move(rest);
      Q_EMIT wartendChanged();
      if (!handy.empty()) {
        _uebernahme_laeuft.erase(handy);
        if (!fehler) {
          _uebernommen.hinten(handy);
          _stand_sichern();
        }
        Q_EMIT uebernommenChanged();
      }
      if (!fehler && !text_von(ok).empty()) _erwartet_neu.insert(text_von(ok));
    }
    if (name == "zuhoeren" && !fehler && ok.typeId() == QMetaType::QVariantMap) {
      _lage_setzen(ok);
      Q_EMIT bereitschaftChanged();
    }
    if (name == "schluessel_pruefen") {
      const QVariantList paar = ok.toList();
      if (!fehler && (ok.typeId() == QMetaType::QVariantList || ok.typeId() == QMetaType::QStringList) &&
          paar.size() >= 2) {
        _schluessel_gueltig = paar[0].toBool() ? 1 : 0;
        _schluessel_text = text_von(paar[1]);
      } else {
        _schluessel_gueltig = 0;
        _schluessel_text = fehler ? fehlertext.toStdString() : std::string();
      }
      _schluessel_schluessel.clear();
      Q_EMIT schluesselChanged();
      return;
    }
    if (fehler) {
      if (!nur_signal(name)) _meldung_setzen(fehlertext);
      Q_EMIT meldung(QStringLiteral("fehler"), fehlertext);
      if (name != "liste") _neu_laden_bald();
      return;
    }
    if (name == "liste") {
      _liste_setzen(liste_aus(ok));
      return;
    }
    if (name == "loeschen") {
      _korb_id = text_von(ok);
      _korb_titel = text_von(daten);
      Q_EMIT korbChanged();
      if (!_korb_id.empty()) {
        _toast_zeigen({{"schluessel", "nd.toast.im_korb"},
                       {"werte", {{"titel", _korb_titel}}},
                       {"text", ""},
                       {"knopf", "nd.toast.rueckgaengig"},
                       {"symbol", 1},
                       {"korb", _korb_id}},
                      TOAST_RUECKGAENGIG_MS);
      }
    }
    if (name == "zurueck" && !text_von(ok).empty()) _erwartet_neu.insert(text_von(ok));
    if (name == "titel") {
      const std::string alt = text_von(daten);
      const std::string neu = text_von(ok);
      if (!neu.empty() && neu != alt) {
        for (auto& [id, text] : _text_offen) {
          if (id == alt) id = neu;
        }
        Q_EMIT umbenannt(QString::fromStdString(alt), QString::fromStdString(neu));
      }
    }
    if ((name == "prio" || name == "erledigt" || name == "titel" || name == "text") && !_meldung_text.empty()) {
      _meldung_setzen(QString());
    }
    _neu_laden_bald();
  } catch (...) {
    protokollieren("Auftragsergebnis nicht verarbeitet");
  }
}

void SprachnotizenBruecke::_liste_setzen(std::vector<nlohmann::ordered_json> liste) noexcept {
  try {
    sortieren(liste);
    std::set<std::string> neue;
    for (const auto& r : liste) neue.insert(r.value("id", ""));
    std::string hervor;
    for (const auto& id : std::set<std::string>(_erwartet_neu)) {
      if (neue.count(id)) {
        hervor = id;
        _erwartet_neu.erase(id);
      }
    }
    if (hervor.empty() && _ids) {
      std::vector<std::string> dazu, weg;
      std::set_difference(neue.begin(), neue.end(), _ids->begin(), _ids->end(), std::back_inserter(dazu));
      std::set_difference(_ids->begin(), _ids->end(), neue.begin(), neue.end(), std::back_inserter(weg));
      if (dazu.size() == 1 && weg.empty()) hervor = dazu.front();
    }
    _ids = std::move(neue);
    for (auto& r : liste) {
      const std::string id = r.value("id", "");
      for (const auto& [offen_id, text] : _text_offen) {
        if (offen_id == id) r["text"] = text;
      }
    }
    // The overview file for other programs changes only with the list or
    // the folder; a reload that found the same notes leaves it alone.
    const std::string ordner_jetzt = ordner().toStdString();
    const bool gleich = _bereit && liste == _liste && ordner_jetzt == _index_ordner;
    _liste = std::move(liste);
    if (!gleich) {
      _index_ordner = ordner_jetzt;
      _index_auffrischen();
    }
    if (!_bereit) {
      _bereit = true;
      Q_EMIT bereitChanged();
    }
    Q_EMIT notizenChanged();
    Q_EMIT bereitschaftChanged();
    if (!hervor.empty()) hervorheben(QString::fromStdString(hervor));
  } catch (...) {
    protokollieren("Notizliste nicht gesetzt");
  }
}

void SprachnotizenBruecke::_zustand_da(const QString& z) noexcept {
  try {
    const std::string wort = zustand_oder_aus(z.toStdString());
    const std::string vorher = _zustand;
    if (wort != _zustand) {
      _zustand = wort;
      Q_EMIT zustandChanged();
      Q_EMIT bereitschaftChanged();
      _geraete_takt();
    }
    if (wort == "nimmt_auf") {
      if (vorher != "nimmt_auf") {
        _hoert_seit = _uhrwerk->sekunden();
        _wellen.assign(WELLEN_BALKEN, 0.0);
        _laufzeit = notiz_dashboard::laufzeit_text(0);
        Q_EMIT wellenChanged();
        _lauf_uhr->start();
      }
      if (!_pegel_uhr->aktiv()) _pegel_uhr->start();
      return;
    }
    _pegel_uhr->stop();
    _lauf_uhr->stop();
    _hoert_seit.reset();
    if (_pegel != 0.0) {
      _pegel = 0.0;
      Q_EMIT pegelChanged();
    }
  } catch (...) {
    protokollieren("Hörzustand nicht übernommen");
  }
}

void SprachnotizenBruecke::_pegel_ablesen() noexcept {
  try {
    double wert = 0.0;
    if (_dienst) {
      try {
        wert = _dienst->pegel();
      } catch (...) {
        wert = 0.0;
      }
    }
    wert = std::isnan(wert) ? 0.0 : std::clamp(wert, 0.0, 1.0);
    if (std::abs(wert - _pegel) > 0.004) {
      _pegel = wert;
      Q_EMIT pegelChanged();
    }
    if (_zustand == "nimmt_auf") {
      _wellen.push_back(wert);
      if (_wellen.size() > static_cast<std::size_t>(WELLEN_BALKEN)) {
        _wellen.erase(_wellen.begin(), _wellen.end() - WELLEN_BALKEN);
      }
      Q_EMIT wellenChanged();
    }
  } catch (...) {
    protokollieren("Pegel nicht gelesen");
  }
}

void SprachnotizenBruecke::_laufzeit_ticken() noexcept {
  try {
    std::optional<double> sekunden;
    if (auto* auskunft = _notdienst ? nullptr : kann<Laufzeitauskunft>(_dienst.get())) {
      try {
        const double s = auskunft->laufzeit_s();
        if (std::isfinite(s)) sekunden = s;
      } catch (...) {
      }
    }
    if (!sekunden) sekunden = _hoert_seit ? _uhrwerk->sekunden() - *_hoert_seit : 0.0;
    const std::string text = notiz_dashboard::laufzeit_text(*sekunden);
    if (text == _laufzeit) return;
    _laufzeit = text;
    Q_EMIT wellenChanged();
  } catch (...) {
    protokollieren("Laufzeit nicht gezählt");
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
