// The four-step test as the page drives it: start, each step's "Start",
// cancel, the gain set after the quiet step, and the result stored once.
#include "audio/mikro_profil.h"
#include "audio/qt/mikro_bruecke.h"
#include "audio/qt/mikro_bruecke_intern.h"
#include "core/gerundet.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_proben.h"

namespace quorvel::mikro_bruecke {

QVariantMap MikroBruecke::_probe_bild(const mikro_probe::Probe& p) const {
  QVariantMap m{{"laeuft", true},
                {"schritt", p.schritt()},
                {"phase", q(p.phase())},
                {"lauf", zahl::gerundet(p.lauf(), 2)},
                {"altDb", p.lautstaerke_db},
                {"neuDb", p.neu_db()}};
  if (_probe_stimme) {
    m.insert("stimmeAltDb", _probe_stimme->first);
    m.insert("stimmeNeuDb", _probe_stimme->second);
  }
  return m;
}

void MikroBruecke::probeStarten() {
  _probe_ergebnis.clear();
  _probe_ton.reset();
  _probe_alt.reset();
  _probe_gesehen = 0;
  _probe_stimme.reset();
  _probe_stand.clear();
  if (_lauscher->probe_starten()) {
    if (const auto p = _lauscher->probe()) _probe_stand = _probe_bild(*p);
  }
  Q_EMIT probeChanged();
}

void MikroBruecke::probeLos() {
  if (!_lauscher->probe_los()) return;
  if (const auto p = _lauscher->probe()) _probe_stand = _probe_bild(*p);
  Q_EMIT probeChanged();
}

void MikroBruecke::probeAbbrechen() { _probe_weg(); }

void MikroBruecke::_probe_weg() {
  _lauscher->probe_abbrechen();
  if (_probe_stand.isEmpty()) return;
  _probe_stand.clear();
  _probe_lautstaerke_zurueck();
  Q_EMIT probeChanged();
}

void MikroBruecke::_probe_takt() {
  const auto p = _lauscher->probe();
  if (!_probe_stand.value("laeuft").toBool() || !p) return;
  const int schritt = p->schritt();
  if (_probe_gesehen <= mikro_probe::LEISE && mikro_probe::LEISE < schritt && !p->fertig()) {
    if (!_probe_einstellen(*p)) p->beenden();
  }
  _probe_gesehen = schritt;
  if (p->fertig()) {
    _lauscher->probe_loesen();
    _probe_stand.clear();
    if (const auto e = p->ergebnis()) _probe_fertig(*p, *e);
    Q_EMIT probeChanged();
    return;
  }
  QVariantMap neu = _probe_bild(*p);
  if (neu != _probe_stand) {
    _probe_stand = std::move(neu);
    Q_EMIT probeChanged();
  }
}

bool MikroBruecke::_probe_einstellen(mikro_probe::Probe& p) {
  const std::string name = _name();
  const auto neu = p.empfehlung();
  if (!neu || name.empty()) return false;
  const int alt = mikro_profil::lautstaerke_db(_ablage, name);
  p.setze_lautstaerke(*neu);
  if (const auto vorher = p.stimme_db()) {
    _probe_stimme = std::pair{zahl::gerundet(*vorher, 1),
                              zahl::gerundet(*vorher + p.neu_db() - p.lautstaerke_db, 1)};
  }
  if (*neu != alt) {
    _probe_alt = std::pair{name, alt};
    mikro_profil::setze(_ablage, name, mikro_profil::Werte::laut(*neu));
    _lauscher->setze_lautstaerke(*neu);
    Q_EMIT einstellungChanged();
  }
  return true;
}

bool MikroBruecke::_probe_lautstaerke_zurueck() {
  auto alt = std::move(_probe_alt);
  _probe_alt.reset();
  if (!alt) return false;
  mikro_profil::setze(_ablage, alt->first, mikro_profil::Werte::laut(alt->second));
  if (alt->first == _name()) _lauscher->setze_lautstaerke(alt->second);
  Q_EMIT einstellungChanged();
  return true;
}

void MikroBruecke::probeZurueck() {
  if (!_probe_lautstaerke_zurueck()) return;
  _probe_ergebnis.clear();
  Q_EMIT probeChanged();
}

void MikroBruecke::probeSchliessen() {
  _probe_ergebnis.clear();
  Q_EMIT probeChanged();
}

void MikroBruecke::_probe_fertig(mikro_probe::Probe& p, const mikro_probe::Ergebnis& e) {
  const std::string name = _name();
  _probe_sr = p.samplerate;
  std::vector<float> ton = p.kontroll_ton();
  if (ton.empty()) ton = p.ton(mikro_probe::NORMAL);
  _probe_ton = std::make_shared<const std::vector<float>>(std::move(ton));
  if (!name.empty() && e.messung && e.urteil != mikro_probe::STUMM) {
    const einmessung::EintragOptionen o{.automatisch = !eigeneEmpfindlichkeit(),
                                        .hand = einmessung::hand_fuer(_ablage, name),
                                        .jetzt = std::nullopt};
    if (einmessung::speichere_fuenf_schritte(_ablage, name, &*e.messung, o)) {
      Json bestand = _ablage.get(einmessung::K_EINMESSUNG, Json::object());
      if (!bestand.is_object()) bestand = Json::object();
      const std::string k = einmessung::geraete_schluessel(name);
      if (auto it = bestand.find(k); it != bestand.end() && it->is_object()) {
        (*it)["laut_db"] = e.lautstaerke_db;
        (*it)["urteil_probe"] = e.urteil;
        _ablage.set(einmessung::K_EINMESSUNG, bestand);
      }
    }
  }
  _probe_ergebnis = {{"urteil", q(e.urteil)},
                     {"gut", e.gut()},
                     {"perfekt", e.urteil == mikro_probe::PERFEKT},
                     {"altDb", e.lautstaerke_db},
                     {"neuDb", e.neu_db},
                     {"stimmeAltDb", zahl::gerundet(e.vorher_db, 1)},
                     {"stimmeNeuDb", zahl::gerundet(e.stimme_db, 1)},
                     {"geaendert", e.geaendert()},
                     {"handlung", q(e.handlung)},
                     {"wert", e.wert},
                     {"anhoeren", e.urteil != mikro_probe::STUMM && !_probe_ton->empty()},
                     {"fluestern", e.fluestern},
                     {"text", QString()}};
  Q_EMIT geraeteChanged();
  Q_EMIT einstellungChanged();
}

QVariantMap MikroBruecke::probeZuletzt() const {
  const auto eintrag = einmessung::eintrag(_ablage, _name());
  if (!eintrag || !eintrag->is_object()) return {};
  const QString zeit = _zeitwort(eintrag->value("geprueft", Json(0.0)));
  if (zeit.isEmpty()) return {};
  const Json urteil = eintrag->value("urteil_probe", Json(""));
  return {{"zeit", zeit}, {"urteil", urteil.is_string() ? q(urteil.get<std::string>()) : QString()}};
}

void MikroBruecke::probeTextSetzen(const QString& text) {
  if (_probe_ergebnis.isEmpty()) return;
  _probe_ergebnis.insert("text", text.trimmed());
  Q_EMIT probeChanged();
}

void MikroBruecke::probeAnhoeren() {
  if (!_probe_ton || _probe_sr == 0) return;
  try {
    einmessung::spiele_ab(*_probe_ton, _probe_sr, _ausgabe);
  } catch (...) {
  }
}

}  // namespace quorvel::mikro_bruecke
