#include "ui/widgets/login_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


#include "core/branding.h"
#include "core/text/utf8_text.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/worker_keepalive.h"
#include "ui/widgets/zentriere.h"

namespace quorvel::ui::login_dialog {
namespace {

QString tq(const char* key) { return QString::fromStdString(i18n::t(key)); }

// Results name sentences or, from the stand-in client, translation keys;
// a sentence comes back from the lookup as it is.
QString satz(const std::string& message) { return QString::fromStdString(i18n::t(message)); }

constexpr const char* GRAU = "color:#8b929c;";
constexpr const char* BERNSTEIN = "color:#d9a441;";
constexpr const char* GRUEN = "color:#34c07a;";
constexpr const char* ROT = "color:#ef4444;";

QLineEdit* feld(const char* platzhalter) {
  auto* e = new QLineEdit;
  e->setPlaceholderText(tq(platzhalter));
  e->setFixedHeight(38);
  return e;
}

QPushButton* reihenknopf(const char* key, const char* name) {
  auto* k = new QPushButton(tq(key));
  k->setObjectName(QString::fromLatin1(name));
  k->setFixedHeight(40);
  k->setCursor(Qt::PointingHandCursor);
  return k;
}

}  // namespace

KontoAufrufe echte_aufrufe() {
  KontoAufrufe k;
  k.google_eingerichtet = !branding::GOOGLE_CLIENT_ID.empty();
  return k;
}

void _Worker::run() {
  try {
    ergebnis = fn_();
  } catch (...) {
    // An exception's text may carry what was typed: never shown.
    ergebnis = account::ergebnis_zustand("error", "login.err.generic");
  }
  Q_EMIT done();
}

LoginDialog::LoginDialog(QWidget* parent, KontoAufrufe aufrufe) : QDialog(parent), aufrufe_(std::move(aufrufe)) {
  setWindowTitle(QString::fromStdString(i18n::t("login.window_title", {{"app", branding::APP_NAME}})));
  setModal(true);
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(26, 22, 26, 22);
  layout->setSpacing(12);
  auto* name = new QLabel(QString::fromLatin1(branding::APP_NAME));
  name->setStyleSheet(QStringLiteral("font-size:20pt; font-weight:800; color:#f2f4f7;"));
  layout->addWidget(name);
  sub = new QLabel(tq("login.subtitle_devices"));
  sub->setWordWrap(true);
  sub->setStyleSheet(QString::fromLatin1(GRAU));
  layout->addWidget(sub);
  if (aufrufe_.google_eingerichtet) {
    btn_google = new QPushButton(tq("login.google"));
    btn_google->setObjectName(QStringLiteral("loginGoogle"));
    try {
      btn_google->setIcon(icons::icon("globe", "#4285F4", 18));
      btn_google->setIconSize(QSize(18, 18));
    } catch (...) {  // NOLINT(bugprone-empty-catch): the button works without its icon
    }
    btn_google->setFixedHeight(42);
    btn_google->setCursor(Qt::PointingHandCursor);
    btn_google->setStyleSheet(QStringLiteral(
        "QPushButton { background:#ffffff; color:#3c4043; border:1px solid #dadce0; border-radius:6px; "
        "font-weight:600; text-align:center; padding:0 16px; }QPushButton:hover { background:#f7f8fa; "
        "border-color:#c6cacf; }QPushButton:disabled { color:#9aa0a6; background:#f1f3f4; }"));
    connect(btn_google, &QPushButton::clicked, this, [this] { _google(); });
    layout->addWidget(btn_google);
    auto* oder = new QLabel(tq("login.or"));
    oder->setAlignment(Qt::AlignCenter);
    oder->setStyleSheet(QStringLiteral("color:#636A76; font-size:8.5pt;"));
    layout->addWidget(oder);
  }
  auto* linie = new QFrame;
  linie->setFrameShape(QFrame::HLine);
  linie->setStyleSheet(QStringLiteral("color:#23262c;"));
  layout->addWidget(linie);
  edit_email = feld("login.email");
  edit_pw = feld("login.password");
  edit_pw->setEchoMode(QLineEdit::Password);
  edit_code = feld("login.2fa.code");
  edit_code->hide();
  connect(edit_pw, &QLineEdit::returnPressed, this, [this] { _submit(); });
  connect(edit_code, &QLineEdit::returnPressed, this, [this] { _submit(); });
  layout->addWidget(edit_email);
  layout->addWidget(edit_pw);
  layout->addWidget(edit_code);
  status = new QLabel;
  status->setObjectName(QStringLiteral("loginStatus"));
  status->setWordWrap(true);
  status->setStyleSheet(QString::fromLatin1(BERNSTEIN));
  layout->addWidget(status);
  auto* reihe = new QHBoxLayout;
  btn_mode = reihenknopf("login.mode_signup", "ghost");
  btn_go = reihenknopf("login.submit_login", "primary");
  connect(btn_mode, &QPushButton::clicked, this, [this] { _toggle_mode(); });
  connect(btn_go, &QPushButton::clicked, this, [this] { _submit(); });
  // Enter anywhere in the dialog means the main way forward, sign-in or
  // sign-up as the mode says: never the mode switch or the browser sign-in,
  // which Qt would otherwise make the default as the first buttons.
  btn_go->setDefault(true);
  btn_mode->setAutoDefault(false);
  if (btn_google != nullptr) btn_google->setAutoDefault(false);
  reihe->addWidget(btn_mode);
  reihe->addWidget(btn_go);
  layout->addLayout(reihe);
}

LoginDialog::~LoginDialog() { worker_abgeben(); }

void LoginDialog::worker_abgeben() {
  if (worker_ == nullptr) return;
  if (worker_->isRunning()) {
    worker_keepalive::release_on_close(worker_);
  } else {
    QObject::disconnect(worker_, nullptr, this, nullptr);
    worker_->deleteLater();
  }
  worker_ = nullptr;
}

void LoginDialog::_busy(bool on, const std::string& msg) {
  btn_go->setEnabled(!on);
  btn_mode->setEnabled(!on);
  if (btn_google != nullptr) btn_google->setEnabled(!on);
  edit_email->setReadOnly(on);
  edit_pw->setReadOnly(on);
  edit_code->setReadOnly(on);
  status->setStyleSheet(QString::fromLatin1(on ? GRAU : BERNSTEIN));
  status->setText(msg.empty() ? QString() : tq(msg.c_str()));
}

void LoginDialog::starten(std::function<Ergebnis()> fn, void (LoginDialog::*handler)(const Ergebnis&)) {
  worker_abgeben();
  worker_ = new _Worker(std::move(fn));
  _Worker* w = worker_;
  // A result already on its way when the worker was handed over is dropped.
  connect(
      w, &_Worker::done, this,
      [this, w, handler] {
        if (w == worker_) (this->*handler)(w->ergebnis);
      },
      Qt::QueuedConnection);
  w->start();
}

void LoginDialog::_submit() {
  if (worker_ != nullptr && worker_->isRunning()) return;
  std::string email(text::strip_utf8(edit_email->text().toStdString()));
  if (!pending_.empty()) {
    std::string code(text::strip_utf8(edit_code->text().toStdString()));
    if (code.empty()) {
      status->setText(tq("login.err.missing"));
      return;
    }
    _busy(true, "login.busy.login");
    starten([f = aufrufe_.login_2fa, email, p = pending_, code] { return Ergebnis(f(email, p, code)); },
            &LoginDialog::_on_login_ergebnis);
    return;
  }
  // The password is sent exactly as typed.
  std::string pw = edit_pw->text().toStdString();
  if (email.empty() || pw.empty()) {
    status->setText(tq("login.err.missing"));
    return;
  }
  if (mode_ == "signup") {
    _busy(true, "login.busy.signup");
    starten([f = aufrufe_.signup, email, pw] { return Ergebnis(f(email, pw)); }, &LoginDialog::_on_signup);
  } else {
    _busy(true, "login.busy.login");
    starten([f = aufrufe_.login, email, pw] { return Ergebnis(f(email, pw)); }, &LoginDialog::_on_login_ergebnis);
  }
}

void LoginDialog::_google() {
  if (worker_ != nullptr && worker_->isRunning()) return;
  _reset_2fa();
  _busy(true, "login.busy.browser");
  starten([f = aufrufe_.login_google] { return Ergebnis(f()); }, &LoginDialog::_on_login_ergebnis);
}

void LoginDialog::_on_login_ergebnis(const Ergebnis& result) {
  if (const auto* s = std::get_if<account::AccountState>(&result)) {
    _on_login(*s);
  } else {
    _on_login(account::ergebnis_zustand("error", ""));
  }
}

void LoginDialog::_on_login(const account::AccountState& result) {
  _busy(false);
  state = result;
  if (result.status == "need_2fa") {
    pending_ = result.message;
    edit_code->show();
    edit_code->setFocus();
    btn_go->setText(tq("login.2fa.verify"));
    status->setStyleSheet(QString::fromLatin1(GRAU));
    status->setText(tq("login.2fa.prompt"));
    return;
  }
  if (result.is_logged_in()) {
    pending_.clear();
    Q_EMIT logged_in(result);
    accept();
    return;
  }
  status->setStyleSheet(QString::fromLatin1(ROT));
  status->setText(result.message.empty() ? tq("login.err.failed") : satz(result.message));
}

void LoginDialog::_on_signup(const Ergebnis& result) {
  _busy(false);
  const auto* antwort = std::get_if<account::SignupAntwort>(&result);
  bool ok = antwort != nullptr && antwort->ok;
  status->setStyleSheet(QString::fromLatin1(ok ? GRUEN : ROT));
  status->setText(antwort != nullptr ? satz(antwort->message) : tq("login.err.generic"));
  if (ok) _toggle_mode();
}

void LoginDialog::_reset_2fa() {
  pending_.clear();
  edit_code->clear();
  edit_code->hide();
  btn_go->setText(tq(mode_ == "signup" ? "login.submit_signup" : "login.submit_login"));
}

void LoginDialog::_toggle_mode() {
  _reset_2fa();
  mode_ = mode_ == "login" ? "signup" : "login";
  bool signup = mode_ == "signup";
  btn_mode->setText(tq(signup ? "login.mode_login" : "login.mode_signup"));
  btn_go->setText(tq(signup ? "login.submit_signup" : "login.submit_login"));
  sub->setText(tq(signup ? "login.subtitle_signup" : "login.subtitle_devices"));
}

void LoginDialog::closeEvent(QCloseEvent* event) {
  worker_abgeben();
  QDialog::closeEvent(event);
}

// Escape and accept() end the dialog without a close event: they too hand
// the worker over first, so no result reaches a dialog that is gone.
void LoginDialog::done(int r) {
  worker_abgeben();
  QDialog::done(r);
}

void LoginDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  zentriere::zentriere(static_cast<QWidget*>(this));
}

}  // namespace quorvel::ui::login_dialog
