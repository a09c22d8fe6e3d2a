#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "data_folders.h"
#include "dictation/audio/ereignis.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "gastgeber_fixture.h"
#include "platform/audio_simulated_pc.h"
#include "ci_pflicht.h"

// The listening mode wired as the program wires it, on the simulated PC
// playing a sentence spoken by espeak-ng: PC audio, section finder,
// recognition in the dictation language, insertion through the injector.
namespace quorvel::zuhoeren::testing {
namespace {

class ZuhoerenPcTonTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    platform::setze_pc_ton(nullptr);
    DataFolderTest::TearDown();
  }
};

TEST_F(ZuhoerenPcTonTest, WhatThePcPlaysIsRecognisedInTheDictationLanguageAndInserted) {
  const auto wav = work() / "anruf.wav";
  const std::string befehl = "espeak-ng -v de -w '" + wav.string() + "' 'Guten Morgen, hier spricht die andere Seite.'";
  if (std::system(befehl.c_str()) != 0) QUORVEL_SKIP_OR_FAIL_IN_CI("espeak-ng cannot speak here");
  auto pc = std::make_shared<platform::audio::SimPcTon>();
  pc->quelle = platform::audio::SimQuelle::aus_wav(wav);
  platform::setze_pc_ton(pc);

  Saetze saetze;
  FakeHost host;
  host.config["language"] = "";
  std::mutex m;
  std::vector<std::string> sprachen;
  std::vector<std::size_t> laengen;
  std::vector<std::string> eingefuegt;
  host.injektor.insert = [&](std::string_view text, std::optional<platform::Hwnd>, bool, std::function<bool()>) {
    std::lock_guard l(m);
    eingefuegt.emplace_back(text);
  };
  anschliessen(host, [&](const std::vector<float>& ton, const std::string& sprache) {
    std::lock_guard l(m);
    sprachen.push_back(sprache);
    laengen.push_back(ton.size());
    return std::string("Guten Morgen.");
  });

  Q_EMIT host.listener->zusatz_gedrueckt("zuhoeren_umschalten");
  ASSERT_EQ(host._zuhoeren->zustand(), "hoert");
  EXPECT_EQ(pc->ohne_eigenen(), std::vector<bool>{true});
  const std::size_t dauer = pc->quelle.wav.size() * 16000 / static_cast<std::size_t>(pc->quelle.wav_rate);
  pc->liefern(dauer / pc->block_frames + 50);  // the sentence and a second of silence after it
  Q_EMIT host.listener->zusatz_gedrueckt("zuhoeren_umschalten");
  ASSERT_TRUE(host._zuhoeren->warte_bis_fertig());
  EXPECT_EQ(pc->offene(), 0);

  std::lock_guard l(m);
  ASSERT_FALSE(eingefuegt.empty());
  EXPECT_EQ(eingefuegt.front(), "Guten Morgen.");
  for (std::size_t i = 1; i < eingefuegt.size(); ++i) EXPECT_EQ(eingefuegt[i], " Guten Morgen.");
  for (const auto& s : sprachen) EXPECT_EQ(s, "de");
  for (std::size_t n : laengen) EXPECT_EQ(n % 320, 0u);  // whole windows of 16 kHz audio
  EXPECT_EQ(host.klaenge, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace quorvel::zuhoeren::testing
