#include "dictation/injection/injector/ablage_frei.h"

#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/injector/tastatur_eingabe.h"

namespace quorvel::injector {
namespace {

class AblageFreiTest : public testing::AblageSzene {};

TEST_F(AblageFreiTest, AFreeClipboardCostsTheShortestWait) {
  EXPECT_DOUBLE_EQ(_warte_auf_freie_ablage(), _ABLAGE_MINDEST_S);
  EXPECT_TRUE(zeilen().empty());
}

// Held with or without an owner window: both count as open.
class AblageBesetztTest : public AblageFreiTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AblageBesetztTest, AClipboardHeldThroughoutIsGivenUpOnAfterTheLongestWait) {
  desk.hold_clipboard(fremd, GetParam() ? quelle : 0);
  EXPECT_GE(_warte_auf_freie_ablage(), _ABLAGE_WARTE_MAX_S);
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "weg=einfuegen: Zwischenablage blieb besetzt, Strg+V geht nach 0.3 s "
                          "trotzdem raus, Zustellung gilt NICHT als gesichert (D-303)"});
  desk.release_clipboard(fremd);
}

INSTANTIATE_TEST_SUITE_P(Faelle, AblageBesetztTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "mit_fenster" : "ohne_fenster"; });

TEST_F(AblageFreiTest, WithoutRealInputThereIsNothingToWaitFor) {
  setze_sende_roh([](const Ereignisse&) { return SendeErgebnis{}; });
  desk.hold_clipboard(fremd);
  const auto start = desk.clock().now();
  EXPECT_EQ(_warte_auf_freie_ablage(), 0.0);
  setze_sende_roh({});
  EXPECT_EQ(elapsed_since(start).count(), 0);
  desk.release_clipboard(fremd);
}

}  // namespace
}  // namespace quorvel::injector
