#include <QTimer>

#include "core/config_appdata.h"
#include "files/eingaenge/formate.h"
#include "files/eingaenge/qt/zustand.h"
#include "files/eingaenge/wachordner/verarbeiter.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace fs = std::filesystem;

bool ist_ordner(const QString& pfad) {
  std::error_code ec;
  return !pfad.isEmpty() && fs::is_directory(pfad.toStdString(), ec);
}

}  // namespace

std::unique_ptr<wachordner::Wachordner> EingaengeBruecke::_baue_wachordner(const fs::path& ordner,
                                                                         const fs::path& zustand,
                                                                         WachEreignis bei_ereignis) {
  wachordner::Optionen opt;
  opt.bei_ereignis = std::move(bei_ereignis);
  return std::make_unique<wachordner::Wachordner>(ordner, zustand,
                                                  std::make_shared<wachordner::KonverterVerarbeiter>(), std::move(opt));
}

fs::path EingaengeBruecke::_wd_zustand_datei() const {
  if (z_->teile.zustand_pfad && !z_->teile.zustand_pfad->empty()) return *z_->teile.zustand_pfad;
  return config::appdata_dir() / "wachordner.json";
}

QString EingaengeBruecke::wachordnerPfad() const { return z_->wd_pfad; }
bool EingaengeBruecke::wachordnerAn() const { return z_->wd != nullptr; }
QString EingaengeBruecke::wachordnerStatus() const {
  return z_->wd ? QString::fromStdString(z_->wd->status()) : QString("aus");
}
int EingaengeBruecke::wachordnerErledigt() const { return z_->wd ? z_->wd->zahlen().first : 0; }
int EingaengeBruecke::wachordnerOffen() const { return z_->wd ? z_->wd->zahlen().second : 0; }

bool EingaengeBruecke::wachordnerSetzen(const QString& pfad) {
  const auto lokal = formate::pfad_aus(formate::als_text(pfad.toStdString()));
  if (!lokal) return false;
  const QString neu = QString::fromStdString(*lokal);
  if (!ist_ordner(neu)) return false;
  const bool lief = z_->wd != nullptr;
  if (lief) _wd_stoppen();
  z_->wd_pfad = neu;
  _cfg_set(K_WACH_PFAD, neu.toStdString());
  if (lief) return wachordnerEinschalten(true);
  Q_EMIT wachordnerGeaendert();
  return true;
}

bool EingaengeBruecke::wachordnerEinschalten(bool an) {
  if (!an) {
    _wd_stoppen();
    _cfg_set(K_WACH_AN, false);
    Q_EMIT wachordnerGeaendert();
    return true;
  }
  if (!ist_ordner(z_->wd_pfad)) {
    _cfg_set(K_WACH_AN, false);
    Q_EMIT wachordnerGeaendert();
    return false;
  }
  if (!z_->wd) {
    try {
      // Reports travel queued to the interface thread, and only while this
      // bridge exists.
      WachEreignis melden = [weg = z_->meldeweg](const std::string& p, const std::string& s, const std::string& e) {
        std::lock_guard l(weg->m);
        if (weg->b) {
          Q_EMIT weg->b->_wd_ereignis(QString::fromStdString(p), QString::fromStdString(s), QString::fromStdString(e));
        }
      };
      z_->wd = z_->teile.wachordner_fabrik(z_->wd_pfad.toStdString(), _wd_zustand_datei(), std::move(melden));
      if (!z_->wd) throw std::runtime_error("keine Wache gebaut");
      // Switched on by hand: what already lies in the folder is stock, not
      // new; at a start with the switch on, what came meanwhile is taken.
      if (!wahr(_cfg(K_WACH_AN, false))) z_->wd->neu_beginnen();
      z_->wd->starten();
    } catch (...) {
      log_fehler("Eingänge: Wachordner nicht startbar", std::current_exception());
      z_->wd.reset();
      Q_EMIT wachordnerGeaendert();
      return false;
    }
    z_->wd_takt->start();
  }
  _cfg_set(K_WACH_AN, true);
  z_->wd_stand = {QString(), -1, -1};
  _wd_pruefen();
  return true;
}

void EingaengeBruecke::_wd_stoppen() {
  auto wd = std::move(z_->wd);
  z_->wd_takt->stop();
  if (wd) wd->stoppen();
}

void EingaengeBruecke::_wd_pruefen() {
  if (!z_->wd) return;
  const auto [erledigt, offen] = z_->wd->zahlen();
  std::tuple<QString, int, int> stand{QString::fromStdString(z_->wd->status()), erledigt, offen};
  if (stand == z_->wd_stand) return;
  z_->wd_stand = std::move(stand);
  Q_EMIT wachordnerGeaendert();
}

void EingaengeBruecke::_wd_melden(const QString& pfad, const QString& status, const QString& ergebnis) {
  Q_EMIT wachordnerDatei(pfad, status, ergebnis);
  _wd_pruefen();
}

QVariantList EingaengeBruecke::wachordnerVerlauf() {
  QVariantList liste;
  if (!z_->wd) return liste;
  for (const auto& e : z_->wd->verlauf()) {
    liste.append(QVariantMap{{"pfad", QString::fromStdString(e.pfad)},
                             {"name", QString::fromStdString(e.name)},
                             {"status", QString::fromStdString(e.status)},
                             {"zeit", e.zeit},
                             {"ergebnis", QString::fromStdString(e.ergebnis)}});
  }
  return liste;
}

void EingaengeBruecke::wachordnerJetztPruefen() {
  if (z_->wd) z_->wd->jetzt_pruefen();
}

}  // namespace quorvel::eingaenge::bruecke
