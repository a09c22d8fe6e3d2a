#include "notes/sprachnotizen/erkennung/whisper_server.h"

#include "ci_pflicht.h"
#include "data_folders.h"
#include "notes/sprachnotizen/wav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::sprachnotizen::erkennung {
namespace {

namespace fs = std::filesystem;

// The command line we build is the real server's: it starts, loads the model
// before binding, and answers a verbose request below the secret prefix.
class NotizEchterServer : public testing::DataFolderTest {};

TEST_F(NotizEchterServer, StartsAnswersAndStops) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";
  if (!fs::exists(exe) || !fs::exists(modell)) {
    QUORVEL_SKIP_OR_FAIL_IN_CI("whisper-server or the test model is not built (tools/build-engines.sh)");
  }
  fs::create_directories(work());
  ServerOptionen o;
  o.protokoll = work() / "whisper-haupt.log";
  o.threads = 2;
  WhisperServer s(exe, modell, o);
  EXPECT_EQ(s.dateien_fehlen(), std::nullopt);
  EXPECT_GT(s.starten(), 0.0);
  ASSERT_TRUE(s.laeuft());
  wav::Audio sekunde(16000);
  for (std::size_t i = 0; i < sekunde.size(); ++i) sekunde[i] = static_cast<float>(0.1 * std::sin(i * 0.05));
  // Random weights recognise nonsense; what matters is a well-formed answer.
  const Erkennung e = s.transkribieren(sekunde, "de");
  if (e.sicherheit) {
    EXPECT_GE(*e.sicherheit, 0.0);
    EXPECT_LE(*e.sicherheit, 1.0);
  }
  s.stoppen();
  EXPECT_FALSE(s.laeuft());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::erkennung
