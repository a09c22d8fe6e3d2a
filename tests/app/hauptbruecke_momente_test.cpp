// The start page's moments read the main bridge: its dictation state and
// level, its sign-in and account signals, and the recording's level source.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/fenster/hauptbruecke.h"
#include "ui/lichtring/qt/momente_bruecke.h"

namespace quorvel::start {
namespace {

namespace mb = ui_qml::momente_bruecke;

TEST(HauptbrueckeMomente, TheMomentsFollowTheMainBridgesStateAndSource) {
  fenster::Hauptbruecke b;
  double pegel = 0.8;
  b.pegel_quelle_setzen([&] { return pegel; });
  mb::MomenteBruecke* m = mb::bruecke_fuer(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(b.property("momente_bruecke").value<QObject*>(), m);
  EXPECT_DOUBLE_EQ(b.start_pegel(), 0.8);

  b.set_state(QStringLiteral("listening"));
  EXPECT_EQ(b.property("state").toString(), QStringLiteral("listening"));
  EXPECT_TRUE(m->pegel_takt_laeuft());
  QMetaObject::invokeMethod(m, "_ticken", Qt::DirectConnection);
  EXPECT_DOUBLE_EQ(m->stimmPegel(), 0.8 * mb::ANSTIEG);
  b.set_state(QStringLiteral("idle"));
  EXPECT_FALSE(m->pegel_takt_laeuft());
  EXPECT_EQ(m->stimmPegel(), 0.0);

  QSignalSpy anmeldung(m, &mb::MomenteBruecke::anmeldungChanged);
  Q_EMIT b.loginCompleted();
  EXPECT_TRUE(m->anmeldungOffen());
  EXPECT_EQ(anmeldung.count(), 1);
  // A later source replaces the first on the same bridge.
  b.pegel_quelle_setzen([] { return 0.1; });
  EXPECT_EQ(mb::bruecke_fuer(b), m);
}

}  // namespace
}  // namespace quorvel::start
