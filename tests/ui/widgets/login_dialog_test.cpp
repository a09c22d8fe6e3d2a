#include "ui/widgets/login_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/widgets/i18n.h"
#include "ui/widgets/worker_keepalive.h"
#include "widgets_app.h"

namespace quorvel::ui::login_dialog {
namespace {

using account::AccountState;
using account::SignupAntwort;

AccountState zustand(const std::string& status, const std::string& message, bool angemeldet) {
  AccountState st = account::ergebnis_zustand(status, message);
  if (angemeldet) st.refresh_token = "r";
  return st;
}

// A fake account client: answers from a queue and records each call.
struct Fake {
  std::mutex mu;
  std::vector<std::string> aufrufe;
  std::vector<AccountState> antworten;
  SignupAntwort signup_antwort;
  bool werfen = false;

  AccountState naechste(const std::string& aufruf) {
    std::lock_guard lock(mu);
    aufrufe.push_back(aufruf);
    if (werfen) throw std::runtime_error("kaputt");
    AccountState a = antworten.front();
    antworten.erase(antworten.begin());
    return a;
  }
  KontoAufrufe aufrufe_mit(bool google) {
    KontoAufrufe k;
    k.login = [this](const std::string& e, const std::string& p) { return naechste("login|" + e + "|" + p); };
    k.login_2fa = [this](const std::string& e, const std::string& t, const std::string& c) {
      return naechste("2fa|" + e + "|" + t + "|" + c);
    };
    k.signup = [this](const std::string& e, const std::string& p) {
      std::lock_guard lock(mu);
      aufrufe.push_back("signup|" + e + "|" + p);
      if (werfen) throw std::runtime_error("kaputt");
      return signup_antwort;
    };
    k.login_google = [this] { return naechste("google"); };
    k.google_eingerichtet = google;
    return k;
  }
};

void fertig(LoginDialog& d) {
  ASSERT_NE(d.worker(), nullptr);
  d.worker()->wait();
  QCoreApplication::processEvents();
}

class Anmeldung : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    i18n::init("en");
  }
  QString tq(const char* key) { return QString::fromStdString(i18n::t(key)); }
};

TEST_F(Anmeldung, MissingInputCallsNothingABlankEmailIsMissingABlankPasswordIsNot) {
  Fake fake;
  fake.antworten = {zustand("error", "", false)};
  LoginDialog d(nullptr, fake.aufrufe_mit(false));
  EXPECT_EQ(d.btn_google, nullptr);
  d.edit_email->setText("   ");
  d.edit_pw->setText("geheim");
  d._submit();
  EXPECT_EQ(d.status->text(), tq("login.err.missing"));
  EXPECT_EQ(d.worker(), nullptr);
  d.edit_email->setText("  a@b.example ");
  d.edit_pw->setText("  ");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(d.edit_pw, &enter);
  fertig(d);
  EXPECT_EQ(fake.aufrufe, std::vector<std::string>{"login|a@b.example|  "});
  EXPECT_EQ(d.status->text(), tq("login.err.failed"));
  EXPECT_EQ(d.status->styleSheet(), "color:#ef4444;");
}

TEST_F(Anmeldung, SecondFactorKeepsItsStepOnAWrongCodeAndSignsInOnTheRightOne) {
  Fake fake;
  fake.antworten = {zustand("need_2fa", "tok-1", false), zustand("error", "Wrong code", false),
                    zustand("ok", "", true)};
  LoginDialog d(nullptr, fake.aufrufe_mit(true));
  std::vector<AccountState> gemeldet;
  QObject::connect(&d, &LoginDialog::logged_in, [&](const AccountState& s) { gemeldet.push_back(s); });
  d.edit_email->setText("a@b.example");
  d.edit_pw->setText("pw");
  d._submit();
  fertig(d);
  EXPECT_EQ(d.pending(), "tok-1");
  EXPECT_FALSE(d.edit_code->isHidden());
  EXPECT_EQ(d.btn_go->text(), tq("login.2fa.verify"));
  d._submit();  // no code yet
  EXPECT_EQ(d.status->text(), tq("login.err.missing"));
  d.edit_pw->clear();
  d.edit_code->setText(" 123 ");
  d._submit();
  fertig(d);
  EXPECT_EQ(d.pending(), "tok-1");
  EXPECT_EQ(d.status->text(), "Wrong code");
  EXPECT_EQ(d.btn_go->text(), tq("login.2fa.verify"));
  d.edit_code->setText("456");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(d.edit_code, &enter);
  fertig(d);
  EXPECT_EQ(fake.aufrufe, (std::vector<std::string>{"login|a@b.example|pw", "2fa|a@b.example|tok-1|123",
                                                    "2fa|a@b.example|tok-1|456"}));
  ASSERT_EQ(gemeldet.size(), 1U);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(Anmeldung, SignUpResultsAndModes) {
  Fake fake;
  LoginDialog d(nullptr, fake.aufrufe_mit(true));
  d._toggle_mode();
  EXPECT_EQ(d.mode(), "signup");
  EXPECT_EQ(d.btn_go->text(), tq("login.submit_signup"));
  d.edit_email->setText("n@b.example");
  d.edit_pw->setText("pw");
  fake.werfen = true;  // a worker error arrives as a state, not a sign-up answer
  d._submit();
  fertig(d);
  EXPECT_EQ(d.status->text(), tq("login.err.generic"));
  EXPECT_EQ(d.mode(), "signup");
  fake.werfen = false;
  fake.signup_antwort = SignupAntwort{true, "Check your mail", true};
  d._submit();
  fertig(d);
  EXPECT_EQ(d.status->text(), "Check your mail");
  EXPECT_EQ(d.status->styleSheet(), "color:#34c07a;");
  EXPECT_EQ(d.mode(), "login");
  EXPECT_EQ(d.edit_email->text(), "n@b.example");
  EXPECT_EQ(d.edit_pw->text(), "pw");
}

TEST_F(Anmeldung, ModeAndGoogleButtonsLeaveTheSecondFactorStep) {
  Fake fake;
  fake.antworten = {zustand("need_2fa", "tok", false), zustand("need_2fa", "tok-g", false)};
  LoginDialog d(nullptr, fake.aufrufe_mit(true));
  d.edit_email->setText("a@b.example");
  d.edit_pw->setText("pw");
  d._submit();
  fertig(d);
  d.edit_code->setText("1");
  d._toggle_mode();
  EXPECT_TRUE(d.pending().empty());
  EXPECT_TRUE(d.edit_code->isHidden());
  EXPECT_TRUE(d.edit_code->text().isEmpty());
  EXPECT_EQ(d.btn_go->text(), tq("login.submit_signup"));
  d.btn_google->click();
  fertig(d);
  EXPECT_EQ(d.pending(), "tok-g");
}

TEST_F(Anmeldung, BusyBlocksASecondStartAndACloseDropsTheLateResult) {
  QSemaphore los;
  std::atomic<int> google_aufrufe{0};
  KontoAufrufe k;
  k.google_eingerichtet = true;
  k.login_google = [&] {
    ++google_aufrufe;
    los.acquire();
    return zustand("ok", "", true);
  };
  auto d = std::make_unique<LoginDialog>(nullptr, k);
  int gemeldet = 0;
  QObject::connect(d.get(), &LoginDialog::logged_in, [&](const AccountState&) { ++gemeldet; });
  d->show();
  d->_google();
  EXPECT_FALSE(d->btn_go->isEnabled());
  EXPECT_TRUE(d->edit_email->isReadOnly());
  EXPECT_EQ(d->status->text(), tq("login.busy.browser"));
  d->_google();
  d->_submit();
  QThread* w = d->worker();
  d->reject();
  EXPECT_EQ(d->worker(), nullptr);
  d.reset();
  los.release();
  auto gehalten = [w] {
    auto l = worker_keepalive::live();
    return std::find(l.begin(), l.end(), w) != l.end();
  };
  while (gehalten()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(gemeldet, 0);
  EXPECT_EQ(google_aufrufe, 1);
}

}  // namespace
}  // namespace quorvel::ui::login_dialog
