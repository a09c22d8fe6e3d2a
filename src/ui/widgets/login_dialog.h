#pragma once

#include <QDialog>
#include <QThread>

#include <functional>
#include <string>
#include <variant>

#include "account/anmeldung.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The classic-widget sign-in: e-mail and password, Google in the browser,
// sign-up and the second factor. Every network call runs on a short-lived
// worker; the dialog only shows progress and outcome.
namespace quorvel::ui::login_dialog {

// What a worker hands back: a sign-in state, or a sign-up answer.
using Ergebnis = std::variant<account::AccountState, account::SignupAntwort>;

// The account calls the dialog makes; the real ones by default.
struct KontoAufrufe {
  std::function<account::AccountState(const std::string&, const std::string&)> login =
      [](const std::string& email, const std::string& password) { return account::login(email, password); };
  std::function<account::AccountState(const std::string&, const std::string&, const std::string&)> login_2fa =
      [](const std::string& email, const std::string& pending, const std::string& code) {
        return account::login_2fa(email, pending, code);
      };
  std::function<account::SignupAntwort(const std::string&, const std::string&)> signup = account::signup;
  std::function<account::AccountState()> login_google = oauth_google::login_google;
  // Whether the Google button exists; the build's client id by default.
  bool google_eingerichtet = true;
};
KontoAufrufe echte_aufrufe();

class _Worker : public QThread {
  Q_OBJECT

 public:
  explicit _Worker(std::function<Ergebnis()> fn) : fn_(std::move(fn)) {}
  // Valid once `done` was delivered.
  Ergebnis ergebnis;

 Q_SIGNALS:
  void done();

 protected:
  void run() override;

 private:
  std::function<Ergebnis()> fn_;
};

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LoginDialog(QWidget* parent = nullptr, KontoAufrufe aufrufe = echte_aufrufe());
  ~LoginDialog() override;

  account::AccountState state;

  QLabel* sub = nullptr;
  QPushButton* btn_google = nullptr;
  QLineEdit* edit_email = nullptr;
  QLineEdit* edit_pw = nullptr;
  QLineEdit* edit_code = nullptr;
  QLabel* status = nullptr;
  QPushButton* btn_mode = nullptr;
  QPushButton* btn_go = nullptr;

  const std::string& mode() const { return mode_; }
  const std::string& pending() const { return pending_; }
  _Worker* worker() const { return worker_; }

  void _submit();
  void _google();
  void _toggle_mode();

 Q_SIGNALS:
  void logged_in(const account::AccountState& state);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int r) override;

 private:
  void _busy(bool on, const std::string& msg = {});
  void _reset_2fa();
  void _on_login(const account::AccountState& result);
  void _on_signup(const Ergebnis& result);
  void starten(std::function<Ergebnis()> fn, void (LoginDialog::*handler)(const Ergebnis&));
  void _on_login_ergebnis(const Ergebnis& result);
  // Hands a running worker to the keep-alive, frees an ended one.
  void worker_abgeben();

  KontoAufrufe aufrufe_;
  _Worker* worker_ = nullptr;
  std::string mode_ = "login";
  std::string pending_;
};

}  // namespace quorvel::ui::login_dialog
