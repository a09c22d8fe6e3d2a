#include "dictation/injection/injector/text_rueckgabe.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "ablage_szene.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"

namespace quorvel::injector {
namespace {

using platform::sim::ClipItem;
using std::chrono::milliseconds;

class TextRueckgabeTest : public testing::AblageSzene {
 protected:
  // A dictation over the user's text: its own write, then its order.
  void diktat(const std::string& text, const std::string& old) {
    ASSERT_TRUE(_ablage_selbst_beschreiben(text));
    _schedule_clipboard_restore(old, text);
  }
  std::optional<std::string> geschuldet() {
    std::lock_guard guard(_rueckweg().lock);
    return _rueckweg().original;
  }
};

TEST_F(TextRueckgabeTest, TheUsersTextIsBackAfterTheDelaySilently) {
  kopiert({ClipItem::text("Kontonummer")});
  const auto start = desk.clock().now();
  diktat("Hallo Welt", "Kontonummer");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Kontonummer");
  EXPECT_GE(elapsed_since(start), milliseconds(1500));
  EXPECT_LT(elapsed_since(start), milliseconds(1600));
  EXPECT_TRUE(zeilen().empty());
  EXPECT_TRUE(meldungen().empty());
  EXPECT_FALSE(geschuldet());
}

TEST_F(TextRueckgabeTest, TwoDictationsWithinTheDelayGiveBackWhatWasThereBeforeTheFirst) {
  kopiert({ClipItem::text("vorher")});
  const auto start = desk.clock().now();
  {
    RueckgabenAngehalten halt;
    diktat("erstes", "vorher");
    desk.clock().advance(milliseconds(1000));
    diktat("zweites", "erstes");
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "vorher");
  EXPECT_GE(elapsed_since(start), milliseconds(2500));
  EXPECT_TRUE(meldungen().empty());
  EXPECT_FALSE(geschuldet());
}

struct KopieFall {
  const char* name;
  bool mit_waechter;
  std::vector<ClipItem> kopie;
  std::optional<std::string> danach;  // the clipboard's text at the end
};

class NutzerKopiertTest : public TextRueckgabeTest,
                          public ::testing::WithParamInterface<KopieFall> {};

TEST_P(NutzerKopiertTest, ACopyOfTheUsersOwnDuringTheDelayStays) {
  const KopieFall& fall = GetParam();
  kopiert({ClipItem::text("vorher")});
  ASSERT_TRUE(_ablage_selbst_beschreiben("Diktat"));
  _rueckweg().merke_eigenen("frueheres Diktat");
  {
    RueckgabenAngehalten halt;
    _schedule_clipboard_restore("vorher", fall.mit_waechter ? std::optional<std::string>("Diktat")
                                                            : std::nullopt);
    kopiert_nach(milliseconds(500), fall.kopie);
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), fall.danach);
  EXPECT_TRUE(zeilen().empty());
  EXPECT_FALSE(geschuldet());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, NutzerKopiertTest,
    ::testing::Values(
        KopieFall{"text_bleibt", true, {ClipItem::text("neu kopiert")}, "neu kopiert"},
        KopieFall{"bild_bleibt", true, {ClipItem::data(platform::CF_DIB, {40, 0, 0, 0})}, std::nullopt},
        KopieFall{"eigener_text_wird_ersetzt", true, {ClipItem::text("frueheres Diktat")}, "vorher"},
        KopieFall{"ohne_waechter_wird_ersetzt", false, {ClipItem::text("neu kopiert")}, "vorher"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlockadeFall {
  const char* name;
  std::optional<milliseconds> frei_nach;  // after the order; none: held for good
  std::string zeile;
  std::size_t meldungen;
};

class BlockadeTest : public TextRueckgabeTest, public ::testing::WithParamInterface<BlockadeFall> {};

// The sentinel cannot be read from a held clipboard (half a second's try),
// which counts as ours. Each attempt is then three tries of half a second
// (1.68 s), 0.25 s apart: attempts start 2.0, 3.93 and 5.86 s after the
// order, and the patience ends 5 s after the first.
TEST_P(BlockadeTest, AHeldClipboardIsWaitedForFiveSeconds) {
  const BlockadeFall& fall = GetParam();
  kopiert({ClipItem::text("vorher")});
  {
    RueckgabenAngehalten halt;
    diktat("Diktat", "vorher");
    desk.hold_clipboard(fremd);
    if (fall.frei_nach) {
      desk.clock().schedule_after(*fall.frei_nach, [this] { desk.release_clipboard(fremd); });
    }
  }
  rueckgaben_abwarten();
  EXPECT_EQ(zeilen(), std::vector<std::string>{fall.zeile});
  EXPECT_EQ(meldungen().size(), fall.meldungen);
  EXPECT_FALSE(geschuldet());
  desk.release_clipboard(fremd);
  EXPECT_EQ(desk.clipboard_text(), fall.meldungen ? "Diktat" : "vorher");
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, BlockadeTest,
    ::testing::Values(
        BlockadeFall{"frei_beim_dritten", milliseconds(5700),
                     "Zwischenablage im 3. Anlauf zurueckgelegt (6 Zeichen)", 0},
        BlockadeFall{"fuenf_sekunden_und_mehr", std::nullopt,
                     "Zwischenablage NICHT zurueckgelegt: 6 Zeichen des Nutzers nach 3 Anlaeufen "
                     "aufgegeben",
                     1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextRueckgabeTest, ANewerOrderTakesOverWhatAnOlderRetryingJobHadTaken) {
  kopiert({ClipItem::text("vorher")});
  {
    RueckgabenAngehalten halt;
    diktat("erstes", "vorher");
    desk.hold_clipboard(fremd);
    // While the first job retries, the next dictation writes and orders.
    desk.clock().schedule_after(milliseconds(2500), [this] {
      desk.release_clipboard(fremd);
      diktat("zweites", "erstes");
    });
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "vorher");
  EXPECT_TRUE(meldungen().empty());
  EXPECT_FALSE(geschuldet());
}

// The first dictation's job comes due while the second has written but not
// yet pressed Ctrl+V: it must not write, and what it owed passes on to the
// second dictation's order.
TEST_F(TextRueckgabeTest, ADictationsOwnWriteSupersedesOlderJobsButKeepsWhatIsOwed) {
  kopiert({ClipItem::text("vorher")});
  {
    RueckgabenAngehalten halt;
    diktat("erstes", "vorher");
    desk.clock().advance(milliseconds(1000));
    ASSERT_TRUE(_ablage_selbst_beschreiben("zweites"));
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "zweites");
  EXPECT_EQ(geschuldet(), "vorher");
  _schedule_clipboard_restore("erstes", "zweites");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "vorher");
  EXPECT_FALSE(geschuldet());
}

TEST_F(TextRueckgabeTest, ShutdownDuringTheDelayHandsBackAtOnce) {
  kopiert({ClipItem::text("vorher")});
  const auto start = desk.clock().now();
  {
    RueckgabenAngehalten halt;
    diktat("Diktat", "vorher");
    // No wait of the flush's own, so only the job moves the clock.
    zwischenablage_zurueckgeben(0.0);
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "vorher");
  EXPECT_FALSE(_beenden_gesetzt());
  EXPECT_EQ(elapsed_since(start), milliseconds(0));
}

TEST_F(TextRueckgabeTest, ShutdownGivesUpAfterOneFailedAttemptAndTellsTheUser) {
  kopiert({ClipItem::text("vorher")});
  {
    RueckgabenAngehalten halt;
    diktat("Diktat", "vorher");
    desk.hold_clipboard(fremd);
    zwischenablage_zurueckgeben(0.0);
  }
  rueckgaben_abwarten();
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "Zwischenablage NICHT zurueckgelegt: 6 Zeichen des Nutzers nach 1 "
                          "Anlaeufen aufgegeben (Quorvel wird beendet)"});
  EXPECT_EQ(meldungen(), std::vector<std::string>{MELDUNG_ABLAGE_NICHT_ZURUECK});
  desk.release_clipboard(fremd);
}

TEST_F(TextRueckgabeTest, AnEmptyClipboardBeforeStaysEmpty) {
  diktat("Diktat", "");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text().value_or(""), "");
}

TEST_F(TextRueckgabeTest, AnOrderedCopyCancelsEveryPendingHandBack) {
  kopiert({ClipItem::text("vorher")});
  {
    RueckgabenAngehalten halt;
    diktat("Diktat", "vorher");
    std::lock_guard guard(_rueckweg().lock);
    _bestellte_ablage_behalten();
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Diktat");
  EXPECT_FALSE(geschuldet());
}

// Two jobs that never end: the flush waits two seconds for each, then goes.
TEST_F(TextRueckgabeTest, TheFlushWaitsABoundedTimePerJob) {
  std::mutex mutex;
  std::condition_variable signal;
  bool los = false;
  auto haengt = [&] {
    std::unique_lock lock(mutex);
    signal.wait(lock, [&] { return los; });
  };
  _starte_rueckgabe(haengt, "Text");
  _starte_rueckgabe(haengt, "Text");
  const auto start = desk.clock().now();
  zwischenablage_zurueckgeben();
  EXPECT_EQ(elapsed_since(start), milliseconds(4000));
  EXPECT_FALSE(_beenden_gesetzt());
  {
    std::lock_guard guard(mutex);
    los = true;
  }
  signal.notify_all();
  rueckgaben_abwarten();  // the jobs use this test's locals
}

TEST_F(TextRueckgabeTest, TheFlushWithNothingPendingReturnsAtOnce) {
  const auto start = desk.clock().now();
  zwischenablage_zurueckgeben();
  EXPECT_EQ(elapsed_since(start), milliseconds(0));
  EXPECT_FALSE(_beenden_gesetzt());
}

}  // namespace
}  // namespace quorvel::injector
