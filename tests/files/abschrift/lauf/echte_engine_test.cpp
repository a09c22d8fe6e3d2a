#include "files/abschrift/lauf/lauf.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "files/abschrift/sitzung_datei.h"
#include "platform/process.h"

#include <atomic>

namespace quorvel::abschrift::lauf {
namespace {

namespace sd = sitzung_datei;

class EchteEngine : public testing::DataFolderTest {};

// The plumbing from a spoken file through decoding, the sessions
// recognition and the real engine to a finished recording; the model's
// weights are random, so the words are not the point.
TEST_F(EchteEngine, ASpokenClipBecomesAFinishedRecordingThroughWhisper) {
  const fs::path clip = work() / "ansage.wav";
  platform::ProcessRequest r;
  r.program = "espeak-ng";
  r.arguments = {"-v", "de", "-w", clip.string(), "Guten Morgen. Das ist eine kurze Ansage für die Abschrift."};
  r.timeout = std::chrono::minutes(2);
  const auto aus = platform::run_process(r);
  ASSERT_TRUE(aus.ok() && aus.value.exit_code == 0) << "espeak-ng did not run";

  transcriber::WhisperEngine engine(
      {.model = (fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin").string(), .cpu_threads = 2, .beam_size = 1});
  std::atomic<int> abschnitte{0};
  Optionen o;
  o.weg.erkenne = [&](const std::vector<float>& ton) {
    ++abschnitte;
    recogniser::Aufruf a;
    a.language = "de";
    const auto e = engine.transcribe_segmente(ton, a);
    Json teile = Json::array();
    for (const auto& s : e.segmente.value_or(recogniser::Segmente::value_type{})) {
      teile.push_back({{"start", s.start}, {"end", s.end}, {"text", s.text}});
    }
    return e.segmente ? teile : Json(e.text);
  };
  o.weg.lade = [&] { engine.ensure_loaded(); };
  const AbschriftErgebnis ergebnis = schreibe_ab({clip}, work() / "sitzungen", "konto", o);
  EXPECT_GT(abschnitte.load(), 0);
  EXPECT_TRUE(engine.loaded());
  EXPECT_GT(ergebnis.dauer_s, 1.0);
  const Json kopf = *sd::lies(ergebnis.ordner);
  EXPECT_EQ(kopf["abschrift"]["zustand"], "fertig");
  const auto erg = sd::lies_ergebnis(ergebnis.ordner);
  ASSERT_TRUE(erg);
  EXPECT_TRUE((*erg)["saetze"].is_array());
  EXPECT_EQ((*erg)["woerterbuch"], false);
}

}  // namespace
}  // namespace quorvel::abschrift::lauf
