#include "update/sperrfenster_qt/sperr_fenster.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <mutex>
#include <algorithm>

#include "core/text/utf8_text.h"
#include "update/sperrfenster.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/zentriere.h"

namespace quorvel::sperrfenster {
namespace {

std::mutex bau_lock;
std::function<std::unique_ptr<update::Aktualisierer>(config::Einstellungen*)> updater_bau;
std::function<void(const std::string&)> browser;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The text of a raised failure; only its case is shown.
std::string fehlertext(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannt";
  }
}

}  // namespace

// What the updater's threads reach the window through: never the window
// itself, which may be gone when a late callback arrives.
struct SperrFenster::Bote {
  std::recursive_mutex m;
  QPointer<SperrFenster> fenster;

  template <typename F>
  void senden(F&& f) {
    const std::lock_guard l(m);
    if (fenster) f(*fenster);
  }
};

SperrFenster::SperrFenster(std::string stufe_, std::string url_, config::Einstellungen* cfg,
                           update::Aktualisierer* updater, Uebersetze uebersetze, std::string app_name,
                           std::function<void()> beenden, QWidget* parent)
    : QDialog(parent),
      stufe(stufe_.empty() ? STUFE_GESPERRT : std::move(stufe_)),
      url(std::move(url_)),
      cfg_(cfg),
      upd_(updater),
      beenden_(std::move(beenden)),
      bote_(std::make_shared<Bote>()) {
  const auto t = [&](const std::string& key, bool mit_app) {
    if (!uebersetze) return key;
    return uebersetze(key, mit_app ? app_name : std::string());
  };
  const bool pflicht = stufe == STUFE_PFLICHT;
  texte_["titel"] = pflicht ? t("update.critical.title", false) : t("killswitch.shattered.title", true);
  texte_["bereit"] = pflicht ? t("killswitch.pflicht.body", true) : t("killswitch.shattered.body", true);
  texte_["btn_update"] = t("update.install", false);
  texte_["btn_web"] = t("killswitch.btn.download", false);
  texte_["btn_close"] = t("killswitch.btn.close", false);
  texte_[Z_SUCHEN] = t("update.searching", false);
  texte_[Z_LADEN] = t("update.applying.title", false);
  texte_[Z_EINSPIELEN] = t("update.applying.install", false);
  texte_[Z_NEUSTART] = t("update.applying.restart", false);
  texte_[FEHLER_KEIN_NETZ] = t("killswitch.fehler.netz", true);
  texte_[FEHLER_FEED] = t("killswitch.fehler.feed", true);
  texte_[FEHLER_ABBRUCH] = t("killswitch.fehler.abbruch", true);
  texte_[FEHLER_ZIEL_GESPERRT] = t("killswitch.fehler.ziel_gesperrt", true);
  texte_[FEHLER_KEIN_SCHREIBRECHT] = t("killswitch.fehler.schreibrecht", true);
  texte_[FEHLER_KEINE_NEUE] = t("killswitch.fehler.keine_neue", true);

  setWindowTitle(q(app_name));
  setMinimumWidth(560);

  lb_icon_ = new QLabel(this);
  lb_icon_->setPixmap(ui::icons::pixmap("triangle-alert", _ICON_GELB, 40));
  lb_icon_->setFixedSize(40, 40);
  lb_titel_ = new QLabel(q(texte_["titel"]), this);
  lb_titel_->setProperty("role", "title");
  lb_titel_->setWordWrap(true);
  lb_satz_ = new QLabel(q(texte_["bereit"]), this);
  lb_satz_->setProperty("role", "body");
  lb_satz_->setWordWrap(true);
  balken_ = new QProgressBar(this);
  balken_->setTextVisible(false);
  balken_->setRange(0, 100);
  balken_->setValue(0);
  balken_->hide();
  btn_update_ = new QPushButton(q(texte_["btn_update"]), this);
  btn_update_->setObjectName("primary");
  btn_update_->setCursor(Qt::PointingHandCursor);
  btn_web_ = new QPushButton(q(texte_["btn_web"]), this);
  btn_web_->setProperty("variant", "soft");
  btn_web_->setCursor(Qt::PointingHandCursor);
  btn_web_->hide();
  btn_close_ = new QPushButton(q(texte_["btn_close"]), this);
  btn_close_->setCursor(Qt::PointingHandCursor);
  connect(btn_update_, &QPushButton::clicked, this, [this] { _klick_update(); });
  connect(btn_web_, &QPushButton::clicked, this, [this] { _klick_web(); });
  connect(btn_close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* knoepfe = new QHBoxLayout;
  knoepfe->addWidget(btn_update_);
  knoepfe->addWidget(btn_web_);
  knoepfe->addWidget(btn_close_);
  knoepfe->addStretch(1);
  auto* spalte = new QVBoxLayout;
  spalte->setSpacing(6);
  spalte->addWidget(lb_titel_);
  spalte->addWidget(lb_satz_);
  auto* kopf = new QHBoxLayout;
  kopf->setSpacing(16);
  kopf->addWidget(lb_icon_, 0, Qt::AlignTop);
  kopf->addLayout(spalte, 1);
  auto* haupt = new QVBoxLayout(this);
  haupt->setContentsMargins(24, 22, 24, 20);
  haupt->setSpacing(14);
  haupt->addLayout(kopf);
  haupt->addWidget(balken_);
  haupt->addSpacing(4);
  haupt->addLayout(knoepfe);

  connect(this, &SperrFenster::_sig_zustand, this, &SperrFenster::_setze_zustand);
  connect(this, &SperrFenster::_sig_fortschritt, this, &SperrFenster::_setze_fortschritt);
  connect(this, &SperrFenster::_sig_fehler, this, &SperrFenster::_setze_fehler);
  connect(this, &SperrFenster::_sig_fertig, this, &SperrFenster::_uebergabe_geglueckt);
  bote_->fenster = this;
}

SperrFenster::~SperrFenster() {
  const std::lock_guard l(bote_->m);
  bote_->fenster = nullptr;
}

void SperrFenster::setze_updater_bau(
    std::function<std::unique_ptr<update::Aktualisierer>(config::Einstellungen*)> bau) {
  const std::lock_guard l(bau_lock);
  updater_bau = std::move(bau);
}

void SperrFenster::setze_browser(std::function<void(const std::string&)> oeffnen) {
  const std::lock_guard l(bau_lock);
  browser = std::move(oeffnen);
}

void SperrFenster::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui::zentriere::zentriere(this);
}

update::Aktualisierer* SperrFenster::_hole_updater() {
  if (upd_) return upd_;
  std::function<std::unique_ptr<update::Aktualisierer>(config::Einstellungen*)> bau;
  {
    const std::lock_guard l(bau_lock);
    bau = updater_bau;
  }
  // This build has no installer framework: an updater of its own reports
  // every check as unreachable.
  eigener_upd_ = bau ? bau(cfg_) : std::make_unique<update::Aktualisierer>(cfg_);
  upd_ = eigener_upd_.get();
  return upd_;
}

void SperrFenster::_klick_update() {
  if (laeuft_) return;
  laeuft_ = true;
  btn_update_->setEnabled(false);
  btn_update_->hide();
  btn_web_->hide();
  _setze_zustand(Z_SUCHEN);
  if (installations_schreibrecht_fehlt()) {
    _setze_fehler(FEHLER_KEIN_SCHREIBRECHT);
    return;
  }
  update::Aktualisierer* upd = nullptr;
  try {
    upd = _hole_updater();
  } catch (...) {
    _setze_fehler(q(fehlerart(fehlertext(std::current_exception()))));
    return;
  }
  if (!upd) {
    _setze_fehler(FEHLER_ABBRUCH);
    return;
  }
  // Each attempt keeps its own reason: a late answer of an earlier attempt
  // never colours a later one.
  auto lage_fehler = std::make_shared<std::string>();
  const auto bote = bote_;
  config::Quelle* cfg = cfg_;
  const auto fehler = [bote](const std::string& art) {
    bote->senden([&](SperrFenster& f) { Q_EMIT f._sig_fehler(q(art)); });
  };
  auto lage = [lage_fehler](const std::string& l, const std::string& grund) {
    if (l == "unerreichbar") {
      *lage_fehler = fehlerart(grund);
    } else if (l == "aktuell") {
      *lage_fehler = FEHLER_KEINE_NEUE;
    } else {
      lage_fehler->clear();
    }
  };
  auto gefunden = [bote, lage_fehler, cfg, upd, fehler](const std::string& roh) {
    const std::string ziel(text::strip_utf8(roh));
    if (ziel.empty()) {
      fehler(lage_fehler->empty() ? std::string(FEHLER_FEED) : *lage_fehler);
      return;
    }
    if (ziel_ist_gesperrt(ziel, cfg)) {
      fehler(FEHLER_ZIEL_GESPERRT);
      return;
    }
    update::Aktualisierer::Rueckrufe r;
    r.on_error = [fehler](const std::string& meldung) { fehler(fehlerart(meldung)); };
    r.on_progress = [bote](int pct) { bote->senden([&](SperrFenster& f) { Q_EMIT f._sig_fortschritt(pct); }); };
    r.on_phase = [bote](const std::string& phase) {
      const char* z = phase == "install" ? Z_EINSPIELEN : phase == "restart" ? Z_NEUSTART : Z_LADEN;
      bote->senden([&](SperrFenster& f) { Q_EMIT f._sig_zustand(q(z)); });
    };
    r.on_exit = [bote] { bote->senden([](SperrFenster& f) { Q_EMIT f._sig_fertig(); }); };
    try {
      if (!upd->apply_and_restart(r)) fehler(FEHLER_ABBRUCH);
    } catch (...) {
      fehler(fehlerart(fehlertext(std::current_exception())));
    }
  };
  try {
    upd->check_async(std::move(gefunden), std::move(lage));
  } catch (...) {
    _setze_fehler(q(fehlerart(fehlertext(std::current_exception()))));
  }
}

void SperrFenster::_klick_web() {
  if (url.empty()) return;
  std::function<void(const std::string&)> oeffnen;
  {
    const std::lock_guard l(bau_lock);
    oeffnen = browser;
  }
  if (oeffnen) {
    oeffnen(url);
  } else {
    QDesktopServices::openUrl(QUrl(q(url)));
  }
}

void SperrFenster::_setze_zustand(const QString& neu) {
  zustand = neu.toStdString();
  const auto it = texte_.find(zustand);
  lb_satz_->setProperty("role", "body");
  lb_satz_->setText(q(it != texte_.end() && zustand != "titel" ? it->second : texte_["bereit"]));
  if (zustand == Z_BEREIT) {
    balken_->hide();
  } else {
    balken_->setRange(0, zustand == Z_LADEN ? 100 : 0);
    balken_->show();
  }
  _auffrischen();
}

void SperrFenster::_setze_fortschritt(int pct) {
  if (zustand != Z_LADEN) _setze_zustand(Z_LADEN);
  const int n = std::clamp(pct, 0, 100);
  balken_->setRange(0, 100);
  balken_->setValue(n);
  lb_satz_->setText(q(texte_[Z_LADEN] + "  " + std::to_string(n) + " %"));
}

void SperrFenster::_setze_fehler(const QString& art) {
  letzter_fehler = art.isEmpty() ? std::string(FEHLER_ABBRUCH) : art.toStdString();
  laeuft_ = false;
  zustand = letzter_fehler;
  balken_->hide();
  lb_satz_->setProperty("role", "danger");
  const auto it = texte_.find(letzter_fehler);
  const bool ist_fehler = letzter_fehler == FEHLER_KEIN_NETZ || letzter_fehler == FEHLER_FEED ||
                          letzter_fehler == FEHLER_ABBRUCH || letzter_fehler == FEHLER_ZIEL_GESPERRT ||
                          letzter_fehler == FEHLER_KEIN_SCHREIBRECHT || letzter_fehler == FEHLER_KEINE_NEUE;
  lb_satz_->setText(q(ist_fehler && it != texte_.end() ? it->second : texte_[FEHLER_ABBRUCH]));
  btn_update_->show();
  btn_update_->setEnabled(true);
  btn_web_->setVisible(!url.empty());
  _auffrischen();
}

void SperrFenster::_uebergabe_geglueckt() {
  uebergeben = true;
  _setze_zustand(Z_NEUSTART);
  accept();
  if (beenden_) {
    try {
      beenden_();
    } catch (...) {
    }
  }
}

void SperrFenster::_auffrischen() {
  try {
    lb_satz_->style()->unpolish(lb_satz_);
    lb_satz_->style()->polish(lb_satz_);
  } catch (...) {
  }
}

}  // namespace quorvel::sperrfenster
