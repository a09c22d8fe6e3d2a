#include "app/verdrahtung/nachbarn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <string>
#include <thread>
#include <vector>

#include "account/woerter_buch.h"
#include "app/start/versionstor.h"
#include "core/config.h"
#include "app_test_support.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "records/diktat_journal/journal.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"

namespace quorvel::verdrahtung::nachbarn {
namespace {

class NachbarnTest : public testing::StartTest {};

// From then on a worker's call to an interface object waits for the
// interface thread instead of running on the worker.
TEST_F(NachbarnTest, TheStartsThreadGuardBuildsTheBridge) {
  testing::widget_app();
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  alle().dienste.fadenwache(work() / "quorvel.log");
  QObject ziel;
  bool sofort = true;
  bool gelaufen = false;
  std::thread([&] { sofort = fadenwache::im_gui_faden("Probe.setze", &ziel, [&] { gelaufen = true; }); }).join();
  EXPECT_FALSE(sofort);
  EXPECT_FALSE(gelaufen);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gelaufen);
}

// The start hands its log writer to the journal's slot: from then on the
// journal's reports become app-log lines.
TEST(Nachbarn, TheJournalSlotInstallsTheLogWriterAsTheJournalsHook) {
  std::vector<std::string> zeilen;
  alle().dienste.journal_protokoll(
      [&](const std::string& kontext, const std::string& text) { zeilen.push_back(kontext + ": " + text); });
  diktat_journal::JOURNAL().ende("", diktat_journal::GEMELDET, "D-701");
  diktat_journal::JOURNAL().setze_protokoll({});
  EXPECT_EQ(zeilen, (std::vector<std::string>{"diktat_ende: - gemeldet D-701"}));
}

// The failure itself reaches the sink, so the log keeps its real type.
TEST(Nachbarn, TheHotkeysSlotHandsTheLogTheCaughtFailure) {
  std::vector<std::string> zeilen;
  alle().dienste.hotkeys_protokoll([&](std::string_view kontext, std::exception_ptr fehler) {
    zeilen.push_back(std::string(kontext) + ": " + hotkeys::fehler_art(fehler));
    return std::string("abc123");
  });
  hotkeys::_melde("hotkey_druck", std::make_exception_ptr(std::invalid_argument("geheim")));
  hotkeys::setze_protokoll({});
  EXPECT_EQ(zeilen, (std::vector<std::string>{"hotkey_druck: std::invalid_argument"}));
}

// The start reads the ledger on a worker; afterwards the figure the
// interface shows is there without the interface thread touching the disk.
TEST_F(NachbarnTest, TheLedgerSlotReadsTheDataFoldersLedger) {
  const auto pfad = config::appdata_dir() / woerter_buch::DATEI_NAME;
  woerter_buch::Buch frueher([pfad] { return pfad; });
  ASSERT_TRUE(frueher.buchen("konto-a", 12));
  ASSERT_TRUE(frueher.buchen("konto-a", 5));
  EXPECT_EQ(woerter_buch::BUCH().in_pruefung("konto-a"), 0) << "nothing is read before the slot runs";
  std::thread(alle().dienste.buch_laden).join();
  EXPECT_EQ(woerter_buch::BUCH().in_pruefung("konto-a"), 17);
}

// No verified notice reaches this build's cache, so the own version is
// allowed and nothing about a newer one is known.
TEST_F(NachbarnTest, WithoutANoticeTheOwnVersionIsAllowed) {
  zuruecksetzen();
  config::Config cfg(Json::object());
  const auto [urteil, info] = alle().update.evaluate("1.0.0", cfg);
  EXPECT_EQ(urteil, start::ALLOWED);
  EXPECT_EQ(info.value("latest", Json("x")), "");
}

}  // namespace
}  // namespace quorvel::verdrahtung::nachbarn
