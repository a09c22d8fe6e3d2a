// No sign-in gate stands at start, after a sign-out or over a running
// session: whatever the account file says, the window asks and nothing is
// put up, and the sign-in view stays closable.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "core/atomic_file.h"

namespace quorvel::start {
namespace {

class Anmeldeschranke : public testing::KontoTest {
 protected:
  fenster::Hauptbruecke b;
};

TEST_F(Anmeldeschranke, TheWindowsQuestionPutsNothingUpWhateverTheFileSays) {
  struct Fall {
    const char* name;
    std::function<void()> vorbereiten;
    bool angemeldet;
  };
  const Fall faelle[] = {
      {"no file", [] {}, false},
      {"signed out", [] { account::save_state(account::AccountState{}); }, false},
      {"unreadable", [this] { ASSERT_FALSE(atomic_file::replace(datei(), std::string("\x01\x02 not a blob"))); }, false},
      {"signed in", [this] { account::save_state(angemeldet("anna")); }, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    f.vorbereiten();
    QSignalSpy schranke(&b, &fenster::Hauptbruecke::loginGateActiveChanged);
    QSignalSpy sichtbar(&b, &fenster::Hauptbruecke::loginVisibleChanged);
    QSignalSpy konto(&b, &fenster::Hauptbruecke::accountChanged);
    EXPECT_FALSE(b.show_account_gate());
    EXPECT_FALSE(b.loginGateActive());
    EXPECT_FALSE(b.loginVisible());
    EXPECT_EQ(schranke.count(), 0);
    EXPECT_EQ(sichtbar.count(), 0);
    // A signed-in session only has its account page read again.
    EXPECT_EQ(konto.count(), f.angemeldet ? 1 : 0);
  }
}

TEST_F(Anmeldeschranke, ARejectedSessionRaisesNoGateAndTheViewStillCloses) {
  account::save_state(account::AccountState{});
  b.setLoginVisible(true);
  QSignalSpy schranke(&b, &fenster::Hauptbruecke::loginGateActiveChanged);
  QSignalSpy sichtbar(&b, &fenster::Hauptbruecke::loginVisibleChanged);
  Q_EMIT b.relockRequested();
  ASSERT_TRUE(QMetaObject::invokeMethod(&b, "lockToGate", Qt::DirectConnection));
  EXPECT_FALSE(b.loginGateActive());
  EXPECT_EQ(schranke.count(), 0);
  EXPECT_EQ(sichtbar.count(), 0);
  b.closeLogin();
  EXPECT_FALSE(b.loginVisible());
  // The request stays wired to its receiver, so a later gate rule has one place.
  EXPECT_TRUE(QObject::disconnect(&b, &fenster::Hauptbruecke::relockRequested, &b, &fenster::Hauptbruecke::lockToGate));
}

}  // namespace
}  // namespace quorvel::start
