// The service's messages, the one toast at a time with its hidden action and
// its time on screen, and the highlight of a newly arrived note.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "bruecke_fixture.h"
#include "notes/bruecke/konstanten.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::app;
using testhilfe::Lebendig;
using testhilfe::Spur;

struct Meldungen : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Lebendig> dienst = std::make_shared<Lebendig>(spur, "/notizen");
  SprachnotizenBruecke b{nullptr, testhilfe::virtuell(uhr, [d = dienst] { return d; })};

  // The toast is still up `ms` - 1 after it was shown and gone at `ms`.
  void haelt(int ms) {
    uhr->advance(std::chrono::milliseconds(ms - 1));
    EXPECT_FALSE(b.toast().isEmpty()) << ms;
    uhr->advance(1ms);
    EXPECT_TRUE(b.toast().isEmpty()) << ms;
  }
};

TEST_F(Meldungen, AServiceMessageShowsByItsKind) {
  struct Fall {
    const char* art;
    const char* gezeigt;
    int symbol;
    int ms;
  };
  for (const Fall& f : {Fall{"ok", "ok", 0, TOAST_GESPEICHERT_MS}, Fall{"hinweis", "hinweis", 2, TOAST_HINWEIS_MS},
                        Fall{"fehler", "fehler", 2, TOAST_HINWEIS_MS}, Fall{"sonstwas", "hinweis", 2, TOAST_HINWEIS_MS}}) {
    QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
    b._dienst_meldung(f.art, "Mikrofon gewechselt");
    ASSERT_EQ(meldung.count(), 1) << f.art;
    EXPECT_EQ(meldung[0], (QVariantList{f.gezeigt, "Mikrofon gewechselt"}));
    const QVariantMap t = b.toast();
    EXPECT_EQ(t.value("schluessel"), "");
    EXPECT_EQ(t.value("text"), "Mikrofon gewechselt");
    EXPECT_EQ(t.value("knopf"), "");
    EXPECT_EQ(t.value("symbol"), f.symbol) << f.art;
    haelt(f.ms);
  }
}

TEST_F(Meldungen, AReadinessNoticeOrAnEmptyMessageShowsNothing) {
  QSignalSpy meldung(&b, &SprachnotizenBruecke::meldung);
  QSignalSpy toast(&b, &SprachnotizenBruecke::toastChanged);
  QSignalSpy bereitschaft(&b, &SprachnotizenBruecke::bereitschaftChanged);
  b._dienst_meldung("bereitschaft", "ignoriert");
  EXPECT_EQ(bereitschaft.count(), 1);
  b._dienst_meldung("fehler", "");
  EXPECT_EQ(meldung.count(), 0);
  EXPECT_EQ(toast.count(), 0);
  EXPECT_EQ(bereitschaft.count(), 1);
}

// One timer for all: the second toast replaces the first and is not cut
// short by the first one's end.
TEST_F(Meldungen, ALaterToastReplacesTheShownOneAndKeepsItsWholeTime) {
  b._dienst_meldung("ok", "eins");
  const int nr = b.toast().value("nr").toInt();
  uhr->advance(800ms);
  b._dienst_meldung("fehler", "zwei");
  EXPECT_EQ(b.toast().value("text"), "zwei");
  EXPECT_EQ(b.toast().value("nr").toInt(), nr + 1);
  uhr->advance(std::chrono::milliseconds(TOAST_GESPEICHERT_MS - 800));
  EXPECT_EQ(b.toast().value("text"), "zwei");
  haelt(TOAST_HINWEIS_MS - (TOAST_GESPEICHERT_MS - 800));
}

// The undo of a deletion lives until the next toast ends, whichever.
TEST_F(Meldungen, TheEndOfAnyToastAfterADeletionEndsItsUndo) {
  b._fertig("loeschen", QVariantMap{{"ok", "korb-1"}, {"daten", "Einkauf"}});
  b._dienst_meldung("ok", "anderes");
  EXPECT_EQ(b.korbId(), "korb-1");
  QSignalSpy korb(&b, &SprachnotizenBruecke::korbChanged);
  uhr->advance(std::chrono::milliseconds(TOAST_GESPEICHERT_MS));
  EXPECT_EQ(b.korbId(), "");
  EXPECT_EQ(b.korbTitel(), "");
  EXPECT_EQ(korb.count(), 1);

  b._fertig("loeschen", QVariantMap{{"ok", "korb-2"}, {"daten", "Zwei"}});
  b.toast_schliessen();
  EXPECT_TRUE(b.toast().isEmpty());
  EXPECT_FALSE(b._uhr_aktiv("toast"));
  EXPECT_EQ(b.korbId(), "");
}

TEST_F(Meldungen, TheButtonOfAToastWithoutActionOnlyClosesIt) {
  EXPECT_EQ(b.toast_handlung(), "");
  b._dienst_meldung("hinweis", "nur Text");
  QSignalSpy toast(&b, &SprachnotizenBruecke::toastChanged);
  EXPECT_EQ(b.toast_handlung(), "");
  EXPECT_TRUE(b.toast().isEmpty());
  EXPECT_FALSE(b._uhr_aktiv("toast"));
  EXPECT_EQ(toast.count(), 1);
  EXPECT_EQ(b.toast_handlung(), "");
  EXPECT_EQ(toast.count(), 1);
}

// The trash toast's button hides it at once and hands the trash id to the
// restore; what the button acts on never reaches the page.
TEST_F(Meldungen, TheTrashToastsButtonHidesItAtOnce) {
  b._fertig("loeschen", QVariantMap{{"ok", "korb-1"}, {"daten", "Einkauf"}});
  const QVariantMap t = b.toast();
  EXPECT_EQ(t.keys(), (QStringList{"knopf", "nr", "schluessel", "symbol", "text", "werte"}));
  EXPECT_EQ(b.toast_handlung(), "");
  EXPECT_TRUE(b.toast().isEmpty());
  EXPECT_FALSE(b._uhr_aktiv("toast"));
}

TEST_F(Meldungen, HighlightingTheSameNoteTwiceCountsTwiceAndEndsAfterTheSecond) {
  QSignalSpy hervor(&b, &SprachnotizenBruecke::hervorChanged);
  b.hervorheben("a.md");
  uhr->advance(2000ms);
  b.hervorheben("a.md");
  EXPECT_EQ(b.neuId(), "a.md");
  EXPECT_EQ(b.sprungNr(), 2);
  uhr->advance(std::chrono::milliseconds(HERVORHEBUNG_MS - 1));
  EXPECT_EQ(b.neuId(), "a.md");
  uhr->advance(1ms);
  EXPECT_EQ(b.neuId(), "");
  EXPECT_EQ(b.sprungNr(), 2);
  EXPECT_EQ(hervor.count(), 3);
}

TEST_F(Meldungen, TheMessageLineChangesOnlyForADifferentText) {
  QSignalSpy zeile(&b, &SprachnotizenBruecke::meldungTextChanged);
  b._meldung_setzen("Platte voll");
  b._meldung_setzen("Platte voll");
  EXPECT_EQ(zeile.count(), 1);
  b._meldung_setzen("");
  EXPECT_EQ(b.meldungText(), "");
  EXPECT_EQ(zeile.count(), 2);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
