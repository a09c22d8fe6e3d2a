// The microphone page's calibration card: one run of the measuring core on a
// worker, its block reports and its result applied on the interface thread
// (the only writer of the state and the settings), the result stored at
// once under the microphone's name, and the line moved notch by notch.
#include <algorithm>
#include <cmath>

#include "app/fenster/einmess_ablage.h"
#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

einmessung::Ergebnis abgelehnt(const char* grund) {
  einmessung::Ergebnis e;
  e.ok = false;
  e.schwelle.reset();
  e.raum = e.stimme = e.abstand = 0.0;
  e.grund = grund;
  return e;
}

bool brauchbar(const einmessung::Ergebnis* e) { return e && e->ok && e->schwelle && *e->schwelle != 0.0; }

int samplerate_aus(const Json& wert) {
  try {
    if (wert.is_number()) {
      const double d = wert.get<double>();
      if (std::isfinite(d) && d >= 1.0 && d <= 1e6) return static_cast<int>(d);
    }
    if (wert.is_string()) {
      const int r = std::stoi(wert.get<std::string>());
      if (r >= 1 && r <= 1000000) return r;
    }
  } catch (...) {
  }
  return 16000;
}

}  // namespace

Hauptbruecke::EinmessZustand& Hauptbruecke::_einmess_zustand() {
  if (mess_) return *mess_;
  EinmessZustand z;
  const Json wahl = _cfg("input_device", nullptr);
  if (const auto nummer = _device_from_value(_als_qml(wahl))) z.wert = QString::number(*nummer);
  z.geraet = _einmess_name(z.wert);
  mess_ = std::move(z);
  return *mess_;
}

double Hauptbruecke::_einmess_fortschritt(const einmessung::Einmessung& messung) {
  const std::string phase = messung.phase();
  const double rest = messung.rest_s();
  const std::pair<const char*, double> plan[] = {
      {"raum", messung.raum_s}, {"sprech", messung.sprech_s}, {"linie", messung.setzen_s}, {"probe", messung.probe_s}};
  bool gefunden = false;
  double laenge = 0.0, danach = 0.0;
  for (const auto& [name, s] : plan) {
    if (gefunden) {
      danach += s;
    } else if (phase == name) {
      laenge = s;
      gefunden = true;
    }
  }
  if (!gefunden || !(laenge > 0.0)) return 1.0;
  const double offen = std::max(0.0, rest - danach);
  return std::clamp(1.0 - offen / laenge, 0.0, 1.0);
}

QVariantMap Hauptbruecke::_einmess_payload() {
  const EinmessZustand& z = _einmess_zustand();
  const einmessung::Ergebnis* e = z.ergebnis.get();
  const bool gut = brauchbar(e);
  const double linie = gut ? *e->schwelle : 0.0;
  bool gemessen = false;
  if (!z.geraet.empty()) {
    try {
      const EinmessAblage quelle(einmessung::K_EINMESSUNG, _cfg(einmessung::K_EINMESSUNG, Json::object()));
      gemessen = einmessung::lade(quelle, z.geraet).has_value();
    } catch (...) {
      gemessen = false;
    }
  }
  QVariantMap p;
  p.insert(QStringLiteral("wert"), z.wert);
  p.insert(QStringLiteral("geraet"), QString::fromStdString(z.geraet));
  p.insert(QStringLiteral("phase"), z.phase);
  p.insert(QStringLiteral("laeuft"), z.laeuft);
  p.insert(QStringLiteral("fortschritt"), z.fortschritt);
  p.insert(QStringLiteral("linie"), linie);
  p.insert(QStringLiteral("linieDa"), linie > 0.0);
  p.insert(QStringLiteral("urteil"), gut ? QString::fromStdString(e->urteil()) : QString());
  p.insert(QStringLiteral("grund"), e && !gut ? QString::fromStdString(e->grund.empty() ? einmessung::ZU_KURZ : e->grund)
                                              : QString());
  p.insert(QStringLiteral("stufe"), gut ? e->stufe : 0);
  p.insert(QStringLiteral("kannEmpfindlicher"), gut && e->kann_justieren(-1));
  p.insert(QStringLiteral("kannStrenger"), gut && e->kann_justieren(1));
  p.insert(QStringLiteral("gemessen"), gemessen);
  return p;
}

QVariant Hauptbruecke::einmessungLage() { return _einmess_payload(); }

void Hauptbruecke::einmessungStarten() {
  EinmessZustand& z = _einmess_zustand();
  if (z.laeuft) return;
  z.geraet = _einmess_name(z.wert);
  if (z.geraet.empty()) {
    z.ergebnis = std::make_shared<const einmessung::Ergebnis>(abgelehnt(einmessung::STUMM));
    z.phase = QStringLiteral("fertig");
    z.fortschritt = 1.0;
    Q_EMIT einmessungChanged(_einmess_payload());
    return;
  }
  const long long lauf = ++z.lauf;
  einmess_lauf_->store(lauf);
  z.laeuft = true;
  z.phase = QStringLiteral("raum");
  z.fortschritt = 0.0;
  z.ergebnis.reset();
  Q_EMIT einmessungChanged(_einmess_payload());

  const std::optional<int> geraet = _device_from_value(z.wert);
  const int rate = samplerate_aus(_cfg("sample_rate", 16000));
  const auto lauf_jetzt = einmess_lauf_;
  // The stream is opened by the bridge's factory; it is a plain function
  // object here, so the worker holds no reference to the bridge.
  const EinmessStromFabrik oeffnen = einmess_strom_ ? einmess_strom_ : einmessung::wasapi_stream_fabrik();
  _mess_verbinden();
  const bool gestartet = im_hintergrund("Einmessung", [=](std::stop_token stopp, const Zurueck& zurueck) {
    const auto abbruch = [lauf_jetzt, lauf, stopp] { return stopp.stop_requested() || lauf_jetzt->load() != lauf; };
    EinmessStrom* strom = nullptr;
    const auto fabrik = [&](const einmessung::StromAnfrage& a) -> std::unique_ptr<einmessung::LeseStrom> {
      auto innen = oeffnen(a);
      if (!innen) return nullptr;
      auto w = std::make_unique<EinmessStrom>(std::move(innen), abbruch);
      strom = w.get();
      return w;
    };
    const auto melde = [&](const einmessung::Einmessung& messung) {
      if (abbruch()) return;
      std::string phase = messung.phase();
      double linie = 0.0;
      if (phase == "linie" || phase == "probe" || phase == "fertig") {
        try {
          // The proposal is computed once, on this thread, between blocks.
          const auto v = const_cast<einmessung::Einmessung&>(messung).vorschlag();
          linie = v && std::isfinite(*v) ? *v : 0.0;
        } catch (...) {
          linie = 0.0;
        }
      }
      // The card learns "fertig" from the result alone.
      if (phase == "fertig") phase = "probe";
      const double fortschritt = _einmess_fortschritt(messung);
      const double spitze = strom ? strom->spitze() : 0.0;
      zurueck([lauf, phase = QString::fromStdString(phase), fortschritt, spitze, linie](Hauptbruecke& b) {
        b._einmess_takt(lauf, phase, fortschritt, spitze, linie);
      });
    };
    einmessung::Ergebnis erg;
    try {
      erg = einmessung::messe_live(geraet, rate, 1024, melde, fabrik);
    } catch (...) {
      erg = abgelehnt(einmessung::ZU_KURZ);
    }
    if (abbruch()) return;
    zurueck([lauf, erg = std::move(erg)](Hauptbruecke& b) { Q_EMIT b._einmessFertig(lauf, erg); });
  });
  if (gestartet) return;
  logging::get("ui_qml.backend").warning("Einmessung: kein Arbeiter");
  _einmess_fertig(lauf, abgelehnt(einmessung::ZU_KURZ));
}

void Hauptbruecke::_einmess_takt(long long lauf, const QString& phase, double fortschritt, double spitze,
                                 double linie) {
  EinmessZustand& z = _einmess_zustand();
  if (lauf != z.lauf || !z.laeuft) return;
  z.phase = phase;
  z.fortschritt = fortschritt;
  Q_EMIT einmessTakt(phase, fortschritt, spitze, linie);
}

void Hauptbruecke::_einmess_fertig(long long lauf, const einmessung::Ergebnis& erg) {
  EinmessZustand& z = _einmess_zustand();
  if (lauf != z.lauf) return;
  z.laeuft = false;
  z.phase = QStringLiteral("fertig");
  z.fortschritt = 1.0;
  z.ergebnis = std::make_shared<const einmessung::Ergebnis>(erg);
  try {
    _einmess_speichern(z.geraet, z.ergebnis.get());
  } catch (...) {
    logging::get("ui_qml.backend").warning("Einmessung: nicht gespeichert");
  }
  Q_EMIT einmessungChanged(_einmess_payload());
}

void Hauptbruecke::_einmess_stoppen() {
  EinmessZustand& z = _einmess_zustand();
  ++z.lauf;
  einmess_lauf_->store(z.lauf);
  z.laeuft = false;
  z.phase = QStringLiteral("bereit");
  z.fortschritt = 0.0;
  z.ergebnis.reset();
}

void Hauptbruecke::einmessungAbbrechen() {
  _einmess_stoppen();
  Q_EMIT einmessungChanged(_einmess_payload());
}

void Hauptbruecke::einmessungGeraet(const QString& wert) {
  const QString neu = wert.trimmed();
  EinmessZustand& z = _einmess_zustand();
  if (neu == z.wert) {
    Q_EMIT einmessungChanged(_einmess_payload());
    return;
  }
  // One microphone's levels are never stored under another's name.
  _einmess_stoppen();
  z.wert = neu;
  z.geraet = _einmess_name(neu);
  Q_EMIT einmessungChanged(_einmess_payload());
}

void Hauptbruecke::_einmess_uebernehmen(const std::optional<einmessung::Ergebnis>& erg) {
  EinmessZustand& z = _einmess_zustand();
  if (erg) {
    z.ergebnis = std::make_shared<const einmessung::Ergebnis>(*erg);
    try {
      _einmess_speichern(z.geraet, z.ergebnis.get());
    } catch (...) {
      logging::get("ui_qml.backend").warning("Einmessung: nicht gespeichert");
    }
  }
  Q_EMIT einmessungChanged(_einmess_payload());
}

void Hauptbruecke::einmessungJustieren(int richtung) {
  const EinmessZustand& z = _einmess_zustand();
  if (!z.ergebnis) {
    _einmess_uebernehmen(std::nullopt);
    return;
  }
  std::optional<einmessung::Ergebnis> neu;
  try {
    neu = einmessung::justiere(*z.ergebnis, richtung);
  } catch (...) {
    neu.reset();
  }
  _einmess_uebernehmen(neu);
}

void Hauptbruecke::einmessungZurueck() {
  const EinmessZustand& z = _einmess_zustand();
  if (!z.ergebnis) {
    _einmess_uebernehmen(std::nullopt);
    return;
  }
  std::optional<einmessung::Ergebnis> neu;
  try {
    neu = einmessung::zurueck_zum_vorschlag(*z.ergebnis);
  } catch (...) {
    neu.reset();
  }
  _einmess_uebernehmen(neu);
}

void Hauptbruecke::einmessungPruefen() { Q_EMIT einmessungChanged(_einmess_payload()); }

}  // namespace quorvel::fenster
