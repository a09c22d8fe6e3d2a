#include "app/nachbarn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/diktat_journal/journal.h"

namespace quorvel::start::nachbarn {
namespace {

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

}  // namespace
}  // namespace quorvel::start::nachbarn
