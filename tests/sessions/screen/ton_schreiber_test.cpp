#include <gtest/gtest.h>

#include <algorithm>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/ton_schreiber.h"
#include "medien_hilfe.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

using namespace testhilfe;
using TonSchreiberTest = MedienTest;

std::vector<std::int64_t> zeiten(const platform::media::Simulation& s) {
  std::vector<std::int64_t> aus;
  for (const auto& w : *s.written) {
    if (w.step == "WriteSample") aus.push_back(w.time);
  }
  return aus;
}

TEST_F(TonSchreiberTest, TheHighestLevelTheEncoderTakesIsUsed) {
  const auto p = datei("ton.m4a");
  TonSchreiber t(p, 48000, 2);
  EXPECT_EQ(t.bytes_je_s, 24000);
  t.frei();
  auto sim = simuliere();
  sim->refused_aac = {24000};
  TonSchreiber zweite(p, 48000, 2);
  EXPECT_EQ(zweite.bytes_je_s, 20000);
  EXPECT_EQ(zweite.bytes_je_s * 8 / 1000, 160);
}

TEST_F(TonSchreiberTest, AGivenLevelIsTheOnlyOneTried) {
  auto sim = simuliere();
  sim->refused_aac = {16000};
  EXPECT_THROW(TonSchreiber(datei("ton.m4a"), 48000, 2, 16000), BildFehler);
  EXPECT_EQ(std::count(sim->trace->begin(), sim->trace->end(), "SetInputMediaType"), 1);
}

TEST_F(TonSchreiberTest, ARateNoLevelTakesRaisesTheLastLevelsError) {
  auto sim = simuliere();
  try {
    TonSchreiber t(datei("ton.m4a"), 22050, 2);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_NE(std::string(e.what()).find("Eingang Ton"), std::string::npos);
  }
  EXPECT_EQ(std::count(sim->trace->begin(), sim->trace->end(), "SetInputMediaType"), 4);
}

TEST_F(TonSchreiberTest, SampleTimesComeFromTheFrameCount) {
  auto sim = simuliere();
  sim->fail_step["WriteSample"] = 2;
  const auto p = datei("ton.m4a");
  TonSchreiber t(p, 48000, 2);
  const std::vector<std::uint8_t> block(4096, 0);
  t.schreibe(block);
  EXPECT_THROW(t.schreibe(block), BildFehler);
  EXPECT_EQ(t.rahmen, 1024);
  t.schreibe(block);
  t.schreibe({});
  t.schreibe(std::vector<std::uint8_t>(3, 0));  // less than one frame: nothing
  t.schreibe(std::vector<std::uint8_t>(4099, 0));  // the stray bytes do not count
  EXPECT_EQ(t.rahmen, 3072);
  EXPECT_EQ(zeiten(*sim), (std::vector<std::int64_t>{0, 213333, 426666}));
  t.schliesse();
  t.frei();
  t.frei();
  const TonDaten gelesen = lies_ton(p);
  EXPECT_EQ(gelesen.rate, 48000);
  EXPECT_EQ(gelesen.kanaele, 2);
  EXPECT_GE(gelesen.bytes.size(), 3072u * 4u);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
