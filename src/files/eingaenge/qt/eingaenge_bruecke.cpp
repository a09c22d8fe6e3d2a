#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <typeinfo>
#include <utility>

#include "core/einstellungen.h"
#include "files/eingaenge/qt/zustand.h"

namespace quorvel::eingaenge::bruecke {
namespace {

using Json = nlohmann::ordered_json;

// The menu writer is not part of this system: no program can be named for
// the menu command, so the switch is offered as unavailable and a
// reconciliation reports the missing target.
class KeinMenue : public MenueDienst {
 public:
  std::optional<std::pair<std::string, std::string>> programm_befehl() override {
    log().info("Eingänge: kein Programm für das Rechtsklick-Menü");
    return std::nullopt;
  }
  bool zustand_an() override { return false; }
  Befund einschalten(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return {false, 0, "kein_ziel"};
  }
  Befund ausschalten() override { return {true, 0, {}}; }
  std::string titel_fuer(const std::string&) override { return {}; }
  Befund abgleichen(bool, const std::string&) override { return {false, 0, "kein_ziel"}; }
};

constexpr int START_VERZOEGERT_MS = 2500;
// How long the bridge's end waits for a reconciliation still writing.
constexpr auto ABGLEICH_FRIST = std::chrono::seconds(2);

}  // namespace

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

void log_fehler(const std::string& meldung, const std::exception_ptr& fehler) noexcept {
  std::string art = "unbekannt";
  try {
    if (fehler) std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    art = typeid(e).name();
  } catch (...) {
  }
  log().log(logging::Level::Error, meldung, art);
}

bool wahr(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) return wert.get<double>() != 0.0;
  if (wert.is_string()) return !wert.get_ref<const std::string&>().empty();
  if (wert.is_structured()) return !wert.empty();
  return false;
}

EingaengeBruecke::EingaengeBruecke(QObject* backend, config::Einstellungen* config, Teile teile, QObject* parent)
    : QObject(parent), z_(std::make_unique<Zustand>()) {
  z_->backend = backend;
  z_->config = config;
  z_->teile = std::move(teile);
  if (!z_->teile.menue) z_->teile.menue = std::make_shared<KeinMenue>();
  if (!z_->teile.zwischenablage) z_->teile.zwischenablage = &EingaengeBruecke::_echte_zwischenablage;
  z_->rk_takt = new QTimer(this);
  z_->rk_takt->setInterval(100);
  connect(z_->rk_takt, &QTimer::timeout, this, &EingaengeBruecke::_rk_abholen);
  z_->meldeweg->b = this;
  if (!z_->teile.wachordner_fabrik) z_->teile.wachordner_fabrik = &_baue_wachordner;
  z_->eigene_pc_fabrik = static_cast<bool>(z_->teile.pc_ton_fabrik);
  if (!z_->eigene_pc_fabrik) {
    z_->teile.pc_ton_fabrik = [this](auto satz, auto zustand, auto pegel) {
      return _baue_pc_ton(std::move(satz), std::move(zustand), std::move(pegel));
    };
  }
  const Json pfad = _cfg(K_WACH_PFAD, "");
  z_->wd_pfad = QString::fromStdString(pfad.is_string() ? pfad.get<std::string>() : (wahr(pfad) ? pfad.dump() : ""));
  z_->wd_takt = new QTimer(this);
  z_->wd_takt->setInterval(2000);
  connect(z_->wd_takt, &QTimer::timeout, this, &EingaengeBruecke::_wd_pruefen);
  connect(this, &EingaengeBruecke::_von_aussen, this, &EingaengeBruecke::dateienAnnehmen, Qt::QueuedConnection);
  z_->pc_takt = new QTimer(this);
  z_->pc_takt->setInterval(100);
  connect(z_->pc_takt, &QTimer::timeout, this, &EingaengeBruecke::_pc_tick);
  connect(this, &EingaengeBruecke::_wd_ereignis, this, &EingaengeBruecke::_wd_melden, Qt::QueuedConnection);
  connect(this, &EingaengeBruecke::_pc_ereignis, this, &EingaengeBruecke::_pc_zustand_melden, Qt::QueuedConnection);
  connect(this, &EingaengeBruecke::_pc_satz, this, &EingaengeBruecke::_pc_text_melden, Qt::QueuedConnection);
  connect(this, &EingaengeBruecke::_pc_gestartet, this, &EingaengeBruecke::_pc_start_melden, Qt::QueuedConnection);
  connect(this, &EingaengeBruecke::_pc_gespeichert, this, &EingaengeBruecke::_pc_gespeichert_melden,
          Qt::QueuedConnection);
  connect(this, &EingaengeBruecke::_za_geschrieben, this, &EingaengeBruecke::_za_geschrieben_melden,
          Qt::QueuedConnection);
  _rk_lesen();
  for (const auto& [dateien, quelle] : _anmelden(this)) {
    QVariantList liste;
    for (const auto& d : dateien) liste.append(QString::fromStdString(d));
    dateienAnnehmen(liste, QString::fromStdString(quelle));
  }
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &EingaengeBruecke::schliessen);
  }
}

EingaengeBruecke::~EingaengeBruecke() {
  _abmelden(this);
  {
    std::lock_guard l(z_->meldeweg->m);
    z_->meldeweg->b = nullptr;
  }
  schliessen();
  _pc_start_warten();
  // A save under way finishes: its files are the user's.
  _pc_speichern_warten();
  _za_warten();
  if (z_->rk_faden.joinable()) {
    // The worker holds only its own shares of the menu service and the box,
    // so one still writing may be left behind without touching this bridge.
    std::unique_lock l(z_->rk_ergebnis->m);
    const bool fertig = z_->rk_ergebnis->fertig.wait_for(l, ABGLEICH_FRIST, [&] { return z_->rk_ergebnis->da; });
    l.unlock();
    if (fertig) {
      z_->rk_faden.join();
    } else {
      z_->rk_faden.detach();
    }
  }
}

Json EingaengeBruecke::_cfg(const std::string& key, const Json& vorgabe) const {
  if (!z_->config) return vorgabe;
  try {
    return z_->config->get(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

void EingaengeBruecke::_cfg_set(const std::string& key, const Json& wert) {
  if (!z_->config) return;
  try {
    z_->config->set(key, wert);
    if (const auto code = z_->config->save()) throw std::system_error(code);
  } catch (...) {
    log_fehler("Eingänge: Einstellung " + key + " nicht gespeichert", std::current_exception());
  }
}

std::string EingaengeBruecke::_sprache() const {
  const std::string gespeichert = z_->config ? config::text_von(*z_->config, "ui_language") : std::string();
  if (!gespeichert.empty()) return gespeichert;
  try {
    if (z_->teile.sprache) {
      std::string jetzt = z_->teile.sprache();
      if (!jetzt.empty()) return jetzt;
    }
  } catch (...) {
  }
  return "en";
}

void EingaengeBruecke::setze_erkennung(ui_qml::sitzung_steuerung::Erkennung erkenne,
                                       ui_qml::sitzung_steuerung::Nebentuer tuer,
                                       ui_qml::sitzung_steuerung::Diktatlage lage) {
  z_->erkenne = std::move(erkenne);
  z_->tuer = std::move(tuer);
  z_->lage = std::move(lage);
  z_->erkennung_da = true;
  Q_EMIT pcTonGeaendert();
}

void EingaengeBruecke::beimStart() {
  QTimer::singleShot(START_VERZOEGERT_MS, this, &EingaengeBruecke::_start_verzoegert);
}

// Two independent sections: a failure in the first leaves the second.
void EingaengeBruecke::_start_verzoegert() {
  _rk_abgleich_starten();
  _wachordner_wieder();
}

void EingaengeBruecke::_rk_abgleich_starten() {
  try {
    if (!wahr(_cfg(K_RECHTSKLICK, true))) return;
    const std::string sprache = _sprache();
    auto menue = z_->teile.menue;
    auto box = std::make_shared<ErgebnisBox>();
    if (z_->rk_faden.joinable()) z_->rk_faden.detach();  // the earlier one keeps only its own shares
    z_->rk_faden = std::thread([menue, sprache, box] {
      std::optional<Befund> wert;
      try {
        wert = menue->abgleichen(true, sprache);
      } catch (...) {
        log_fehler("Eingänge: Rechtsklick abgleichen", std::current_exception());
      }
      {
        std::lock_guard l(box->m);
        box->wert = std::move(wert);
        box->da = true;
      }
      box->fertig.notify_all();
    });
    z_->rk_ergebnis = std::move(box);
    z_->rk_takt->start();
  } catch (...) {
    log_fehler("Eingänge: Rechtsklick abgleichen", std::current_exception());
  }
}

void EingaengeBruecke::_wachordner_wieder() {
  try {
    if (wahr(_cfg(K_WACH_AN, false)) && !z_->wd_pfad.isEmpty()) wachordnerEinschalten(true);
  } catch (...) {
    log_fehler("Eingänge: Wachordner starten", std::current_exception());
  }
}

void EingaengeBruecke::schliessen() {
  // The reconciliation is left to finish on its own.
  try {
    _wd_stoppen();
  } catch (...) {
    log_fehler("Eingänge: Beenden", std::current_exception());
  }
  try {
    _pc_abbrechen();
  } catch (...) {
    log_fehler("Eingänge: Beenden", std::current_exception());
  }
}

EingaengeBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config, Teile teile) {
  if (auto* da = qobject_cast<EingaengeBruecke*>(backend.property("eingaenge_bruecke").value<QObject*>())) return da;
  auto* neu = new EingaengeBruecke(&backend, config, std::move(teile), &backend);
  backend.setProperty("eingaenge_bruecke", QVariant::fromValue<QObject*>(neu));
  QTimer::singleShot(0, neu, &EingaengeBruecke::beimStart);
  return neu;
}

}  // namespace quorvel::eingaenge::bruecke
