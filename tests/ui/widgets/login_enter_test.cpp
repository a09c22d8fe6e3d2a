// Enter in the shown sign-in dialog, on an X server with a window manager:
// what a user who types the address and the password and presses Enter
// gets, from whichever field, with and without the browser sign-in.
#include "fenster_warten.h"
#include "ui/widgets/login_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>
#include <string>
#include <vector>

#include "auf_x.h"
#include "ui/widgets/i18n.h"
#include "widgets_app.h"

namespace quorvel::ui::login_dialog {
namespace {

struct Aufrufe {
  std::mutex mu;
  std::vector<std::string> liste;
  void merken(const std::string& was) {
    std::lock_guard lock(mu);
    liste.push_back(was);
  }
  KontoAufrufe fuer(bool google) {
    KontoAufrufe k;
    const auto abgelehnt = [] { return account::ergebnis_zustand("error", ""); };
    k.login = [this, abgelehnt](const std::string& e, const std::string& p) {
      merken("login|" + e + "|" + p);
      return abgelehnt();
    };
    k.login_2fa = [this, abgelehnt](const std::string&, const std::string&, const std::string&) {
      merken("2fa");
      return abgelehnt();
    };
    k.signup = [this](const std::string& e, const std::string& p) {
      merken("signup|" + e + "|" + p);
      return account::SignupAntwort{};
    };
    k.login_google = [this, abgelehnt] {
      merken("google");
      return abgelehnt();
    };
    k.google_eingerichtet = google;
    return k;
  }
};

TEST(AnmeldungAufX, EnterTakesTheMainWayFromEveryFieldNeverTheSwitchOrTheBrowser) {
  if (!testing::auf_x_server()) return;
  testing::widgets_app();
  i18n::init("en");
  struct Fall {
    bool google;
    bool registrieren;
    bool im_passwort;
    const char* erwartet;
  } const faelle[] = {
      {true, false, false, "login|a@b.example|pw"},  {false, false, false, "login|a@b.example|pw"},
      {true, false, true, "login|a@b.example|pw"},   {false, false, true, "login|a@b.example|pw"},
      {true, true, false, "signup|a@b.example|pw"},  {false, true, true, "signup|a@b.example|pw"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.erwartet) + (f.google ? " with Google" : "") + (f.im_passwort ? " in password" : ""));
    Aufrufe aufrufe;
    LoginDialog d(nullptr, aufrufe.fuer(f.google));
    if (f.registrieren) d._toggle_mode();
    d.show();
    ASSERT_TRUE(testing::bis_aktiv(&d));
    QLineEdit* feld = f.im_passwort ? d.edit_pw : d.edit_email;
    d.edit_email->setText("a@b.example");
    d.edit_pw->setText("pw");
    feld->setFocus();
    ASSERT_TRUE(testing::bis([&] { return QApplication::focusWidget() == feld; }));
    QTest::keyClick(feld, Qt::Key_Return);
    if (d.worker() != nullptr) d.worker()->wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(aufrufe.liste, std::vector<std::string>{f.erwartet});
    EXPECT_TRUE(d.btn_go->isDefault());
    d.close();
  }
}

}  // namespace
}  // namespace quorvel::ui::login_dialog
