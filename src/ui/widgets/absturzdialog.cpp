#include "ui/widgets/absturzdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "core/branding.h"
#include "core/fehlercodes.h"
#include "core/json_wert.h"
#include "platform/shell_open.h"
#include "ui/widgets/fehlerkasten.h"
#include "ui/widgets/i18n.h"
#include "watch/absturz_text.h"

namespace quorvel::ui::absturzdialog {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string feld(const nlohmann::ordered_json& e, const char* name) {
  if (!e.is_object() || !e.contains(name) || e[name].is_null()) return {};
  return json_wert::als_text(e[name]);
}

bool wahr(const nlohmann::ordered_json& e, const char* name) {
  return e.is_object() && e.contains(name) && json_wert::wahr(e[name]);
}

std::function<bool()>& erlaubnis() {
  static std::function<bool()> f;
  return f;
}

// The dialog has no parent: this slot keeps the one shown last alive.
QPointer<Absturzdialog>& offen() {
  static QPointer<Absturzdialog> d;
  return d;
}

std::string satz(const nlohmann::ordered_json& ergebnis, const std::string& code) {
  auto [key, werte] = absturz_text::satz_schluessel("dialog", ergebnis);
  i18n::Werte alle(werte.begin(), werte.end());
  alle["was_tun"] = was_tun(code);
  return fehlercodes::mit_code(i18n::t(key, alle), code);
}

}  // namespace

QLabel* Absturzdialog::_nebensatz(const QString& text) { return fehlerkasten::_label(text, QStringLiteral("klein")); }

Absturzdialog::Absturzdialog(const nlohmann::ordered_json& e, DiagnoseVersandQuelle* backend, QWidget* parent)
    : FlachesFenster(parent), ergebnis(e.is_object() ? e : nlohmann::ordered_json::object()), backend_(backend) {
  code_ = feld(ergebnis, "code");
  modul_ = feld(ergebnis, "modul");
  if (modul_.empty()) modul_ = fehlercodes::kurz(code_);
  if (code_ == "A-101" && absturz::ist_grafiktreiber(feld(ergebnis, "modul"))) code_ = "A-108";

  const QString titel = q(i18n::t("absturz.dialog.titel", {{"app", branding::APP_NAME}}));
  setWindowTitle(titel);
  setMinimumWidth(520);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 22);
  layout->setSpacing(12);
  layout->addWidget(fehlerkasten::_label(titel, QStringLiteral("titel")));
  QLabel* text = fehlerkasten::_label(q(satz(ergebnis, code_)));
  text->setObjectName(QStringLiteral("absturzSatz"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text);
  if (wahr(ergebnis, "nach_neustart")) {
    layout->addWidget(_nebensatz(q(i18n::t("absturz.dialog.neu_gestartet", {{"app", branding::APP_NAME}}))));
  }
  if (wahr(ergebnis, "neustart_ausgesetzt")) {
    layout->addWidget(_nebensatz(q(fehlercodes::mit_code(i18n::t("absturz.dialog.ausgesetzt"), "A-109"))));
  }

  auto* reihe = new QHBoxLayout;
  reihe->setSpacing(8);
  QPushButton* hilfe = knopf(q(i18n::t("absturz.dialog.hilfe")));
  hilfe->setObjectName(QStringLiteral("absturzHilfe"));
  connect(hilfe, &QPushButton::clicked, this, [this] { _oeffne_hilfe(); });
  reihe->addWidget(hilfe);
  if (backend_ != nullptr) {
    sendeknopf_ = knopf(q(i18n::t("absturz.dialog.senden")), QStringLiteral("primary"));
    sendeknopf_->setObjectName(QStringLiteral("absturzSenden"));
    connect(sendeknopf_, &QPushButton::clicked, this, [this] { _senden(); });
    reihe->addWidget(sendeknopf_);
  }
  reihe->addStretch(1);
  QPushButton* zu = knopf(q(i18n::t("absturz.dialog.schliessen")));
  zu->setObjectName(QStringLiteral("absturzSchliessen"));
  zu->setDefault(true);
  connect(zu, &QPushButton::clicked, this, &QDialog::accept);
  reihe->addWidget(zu);
  layout->addLayout(reihe);

  sendestatus_ = _nebensatz({});
  sendestatus_->setObjectName(QStringLiteral("diagnoseSendestatus"));
  layout->addWidget(sendestatus_);
  if (backend_ != nullptr) connect(backend_, &DiagnoseVersandQuelle::changed, this, [this] { _versand_anzeigen(); });
  _versand_anzeigen();
}

std::string Absturzdialog::bericht() const {
  std::string zeile = "[" + code_ + "] " + modul_;
  for (const char* name : {"offset", "modul_version", "ausnahme", "version"}) {
    std::string wert = feld(ergebnis, name);
    if (!wert.empty()) zeile += " " + std::string(name) + "=" + wert;
  }
  return zeile;
}

void Absturzdialog::_oeffne_hilfe() const {
  try {
    platform::shell_open(fehlercodes::hilfe_url(code_));
  } catch (...) {  // NOLINT(bugprone-empty-catch): the dialog stays open
  }
}

void Absturzdialog::_versand_anzeigen() {
  std::string status = backend_ ? backend_->status() : std::string();
  int pause = backend_ ? backend_->pause() : 0;
  std::string fehler = backend_ ? backend_->fehler() : std::string();
  if (sendeknopf_ != nullptr) {
    sendeknopf_->setEnabled(status != "sendet" && pause == 0);
    sendeknopf_->setText(q(i18n::t(status == "sendet" ? "einstellungen.diagnose.sendet" : "absturz.dialog.senden")));
  }
  std::string text;
  if (!fehler.empty()) {
    text = i18n::t(fehler);
  } else if (status == "gesendet") {
    text = i18n::t("einstellungen.diagnose.gesendet") + " (" + std::to_string(pause) + " s)";
  }
  sendestatus_->setText(q(text));
  sendestatus_->setVisible(!text.empty());
}

bool Absturzdialog::_senden() {
  try {
    return backend_ != nullptr && backend_->senden(bericht());
  } catch (...) {
    return false;
  }
}

Absturzdialog* bauen(const nlohmann::ordered_json& ergebnis, DiagnoseVersandQuelle* backend, QWidget* parent) {
  return new Absturzdialog(ergebnis, backend, parent);
}

std::string was_tun(const std::string& code) {
  // The code table speaks German; the catalogue has the sentence in the
  // interface's language for the codes a user meets after a crash.
  const std::string key = "absturz.was_tun." + code;
  try {
    if (i18n::hat(key)) return i18n::t(key);
  } catch (...) {
  }
  return fehlercodes::was_tun(code);
}

void setze_erlaubnis(std::function<bool()> erlaubt) { erlaubnis() = std::move(erlaubt); }

Absturzdialog* zeige(const nlohmann::ordered_json& ergebnis, DiagnoseVersandQuelle* backend, QWidget* parent,
                     std::optional<bool> erlaubt) {
  if (!ergebnis.is_object() || ergebnis.empty()) return nullptr;
  if (!erlaubt) {
    try {
      erlaubt = erlaubnis() && erlaubnis()();
    } catch (...) {
      erlaubt = false;
    }
  }
  if (!*erlaubt) return nullptr;
  try {
    std::unique_ptr<Absturzdialog> neu(bauen(ergebnis, backend, parent));
    neu->show();
    neu->raise();
    neu->activateWindow();
    if (offen()) offen()->deleteLater();
    offen() = neu.release();
    return offen();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::ui::absturzdialog
