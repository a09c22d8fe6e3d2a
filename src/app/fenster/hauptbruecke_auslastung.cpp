// The overview's live load display: the measurement runs only while the
// page is visible, a timer announces a new record every tick, and the
// dictation states turn into the running times of the current recognition
// and model load on the bridge's own clock.
#include "app/fenster/hauptbruecke.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/gerundet.h"
#include "core/json_wert.h"
#include "models/auslastung.h"
#include "models/monitor.h"
#include "watch/qt/fadenwache.h"
#include "watch/verbrauch.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 2> GERAETE_ERLAUBT{"cpu", "gpu"};

// The allowed names of a list, in its order.
std::vector<std::string> erlaubte(const Json& liste) {
  std::vector<std::string> aus;
  if (!liste.is_array()) return aus;
  for (const Json& e : liste) {
    if (!e.is_string()) continue;
    const std::string name = e.get<std::string>();
    if (std::find(GERAETE_ERLAUBT.begin(), GERAETE_ERLAUBT.end(), name) != GERAETE_ERLAUBT.end()) aus.push_back(name);
  }
  return aus;
}

}  // namespace

auslastung::Auslastungsquelle* Hauptbruecke::_auslastung_aufbauen() {
  auto& f = auslastung_felder_;
  if (f.quelle) return f.quelle.get();
  try {
    if (f.monitor_bau) {
      f.monitor = f.monitor_bau();
    } else {
      monitor::ResourceMonitor::Optionen o;
      o.active = true;
      f.monitor = std::make_shared<monitor::ResourceMonitor>(std::move(o));
    }
  } catch (...) {
    // The own process could not be opened: the display shows its gaps.
    f.monitor.reset();
  }
  f.quelle = std::make_shared<auslastung::Auslastungsquelle>(
      f.monitor.get(), [this](const std::string& key, const Json& vorgabe) { return _cfg(key, vorgabe); });
  return f.quelle.get();
}

void Hauptbruecke::setAuslastungAktiv(bool aktiv) {
  auto& f = auslastung_felder_;
  auslastung::Auslastungsquelle* quelle = aktiv ? _auslastung_aufbauen() : f.quelle.get();
  if (f.monitor) {
    try {
      f.monitor->set_active(aktiv);
    } catch (...) {
    }
  }
  if (!aktiv) {
    if (f.takt) f.takt->stop();
    return;
  }
  if (!quelle) return;
  if (!f.takt) {
    f.takt = std::shared_ptr<verdrahtung::Takt>(_zeitgeber().takt(auslastung::TAKT_MS, true, [ich = QPointer<Hauptbruecke>(this)] {
      if (ich) ich->_auslastung_takt();
    }));
  }
  f.takt->start();
  _auslastung_takt();
}

bool Hauptbruecke::auslastung_takt_laeuft() const {
  return auslastung_felder_.takt && auslastung_felder_.takt->aktiv();
}

void Hauptbruecke::_auslastung_takt() { Q_EMIT auslastungChanged(); }

void Hauptbruecke::_auslastung_rechnet_melden() noexcept {
  auto& f = auslastung_felder_;
  if (!f.monitor || !f.quelle) return;
  try {
    f.monitor->set_rechnet(f.quelle->rechnet());
  } catch (...) {
  }
}

void Hauptbruecke::_auslastung_uhr() {
  auto& f = auslastung_felder_;
  if (!f.quelle) return;
  const double jetzt = _zeitgeber().sekunden();
  const auto seit = [jetzt](const std::optional<double>& beginn) -> std::optional<double> {
    if (!beginn) return std::nullopt;
    return zahl::gerundet(jetzt - *beginn, 1);
  };
  f.quelle->melde_modell_laedt(seit(f.lade_seit));
  if (f.lauf_seit) {
    f.quelle->melde_lauf(f.ton_s, seit(f.lauf_seit));
  } else {
    f.quelle->melde_lauf(std::nullopt, std::nullopt);
  }
  _auslastung_rechnet_melden();
}

QVariant Hauptbruecke::auslastungsStand() {
  _auslastung_uhr();
  const auto& f = auslastung_felder_;
  if (f.quelle) return als_qml(f.quelle->momentaufnahme());
  Json satz = Json::object();
  satz["mess"] = Json::object();
  satz["verlauf"] = Json::array();
  satz["verlaufCpu"] = Json::array();
  satz["verlaufGpu"] = Json::array();
  satz["gpuQuelle"] = "";
  satz["gpuMessgrund"] = "";
  satz["messluecke"] = true;
  satz["gemessen"] = false;
  satz["gpuLeerlauf"] = nullptr;
  satz["backend"] = auslastung::text_von(_cfg("backend", ""));
  satz["variant"] = auslastung::text_von(_cfg("engine_variant", ""));
  satz["fallback"] = auslastung::text_von(_cfg("gpu_fallback_grund", ""));
  satz["modelSize"] = auslastung::text_von(_cfg("model_size", ""));
  satz["serverBereit"] = true;
  satz["tFenster"] = 0.0;
  satz["tonS"] = nullptr;
  satz["verstrichen"] = nullptr;
  satz["ladeS"] = nullptr;
  satz["geraet"] = "cpu";
  satz["rang"] = 0;
  satz["grundKey"] = auslastung::KEY_MESSLUECKE;
  satz["klasse"] = "";
  satz["taktMs"] = auslastung::TAKT_MS;
  return als_qml(satz);
}

void Hauptbruecke::melde_auslastung_zustand(const QString& zustand, std::optional<double> ton_s) {
  if (!fadenwache::im_gui_faden("Backend.melde_auslastung_zustand", this,
                                [this, zustand, ton_s] { melde_auslastung_zustand(zustand, ton_s); }))
    return;
  auslastung_ = zustand;
  auslastung_ton_s_ = ton_s;
  auto& f = auslastung_felder_;
  const bool laedt = zustand == QStringLiteral("loading");
  const bool rechnet = zustand == QStringLiteral("transcribing");
  const double jetzt = _zeitgeber().sekunden();
  if (!laedt) {
    f.lade_seit.reset();
  } else if (!f.lade_seit) {
    f.lade_seit = jetzt;
  }
  if (!rechnet) {
    f.lauf_seit.reset();
    f.ton_s.reset();
  } else if (!f.lauf_seit) {
    f.lauf_seit = jetzt;
    f.ton_s = ton_s;
  }
  if (f.quelle) f.quelle->melde_bereit(!laedt);
  try {
    verbrauch::melde_zustand(zustand.toStdString());
  } catch (...) {
  }
  _auslastung_uhr();
  Q_EMIT auslastungChanged();
}

void Hauptbruecke::melde_auslastung_lauf(std::optional<double> ton_s, std::optional<double> verstrichen) {
  auto& f = auslastung_felder_;
  if (!f.quelle) return;
  f.quelle->melde_lauf(ton_s, verstrichen);
  _auslastung_rechnet_melden();
}

void Hauptbruecke::melde_auslastung_modell(std::optional<double> sekunden) {
  auto& f = auslastung_felder_;
  if (!f.quelle) return;
  f.quelle->melde_modell_laedt(sekunden);
  _auslastung_rechnet_melden();
}

void Hauptbruecke::melde_auslastung_bereit(bool bereit) {
  if (auslastung_felder_.quelle) auslastung_felder_.quelle->melde_bereit(bereit);
}

QVariant Hauptbruecke::auslastungGeraeteWahl() const {
  QStringList aus;
  for (const std::string& name : erlaubte(_cfg("auslastung_geraete", Json::array()))) aus << QString::fromStdString(name);
  return aus;
}

void Hauptbruecke::setAuslastungGeraeteWahl(const QVariant& wahl) {
  Json liste;
  try {
    liste = qml_json(_qml_wert(wahl));
  } catch (...) {
    return;
  }
  // Sorted and without repeats: "cpu" before "gpu".
  Json neu = Json::array();
  const std::vector<std::string> namen = erlaubte(liste);
  for (const char* name : GERAETE_ERLAUBT) {
    if (std::find(namen.begin(), namen.end(), name) != namen.end()) neu.push_back(name);
  }
  // The tile always keeps one device at least.
  if (neu.empty()) return;
  _cfg_set("auslastung_geraete", neu);
  _cfg_save();
}

QVariant Hauptbruecke::auslastungAusgefahren() const {
  const Json wert = _cfg("auslastung_ausgefahren", nullptr);
  return QVariant(json_wert::wahr(wert));
}

void Hauptbruecke::setAuslastungAusgefahren(bool ausgefahren) {
  _cfg_set("auslastung_ausgefahren", ausgefahren);
  _cfg_save();
}

}  // namespace quorvel::fenster
