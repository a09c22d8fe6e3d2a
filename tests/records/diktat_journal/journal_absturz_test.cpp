#include <signal.h>

#include <chrono>

#include "journal_fixture.h"
#include "platform/child_process.h"

namespace quorvel::diktat_journal::testing {
namespace {

using quorvel::testing::read_file;

struct Fall {
  const char* stufe;
  bool wav_im_laufordner;  // the next start finds the saved WAV where it was
};

class AbsturzTest : public JournalTest, public ::testing::WithParamInterface<Fall> {
 protected:
  // Runs the helper program to its end and answers its exit code.
  std::int64_t lauf(const std::vector<std::string>& argumente, const fs::path& ausgabe) {
    auto datei = platform::AppendFile::open(ausgabe);
    EXPECT_TRUE(datei.ok());
    platform::ChildRequest anfrage;
    anfrage.program = QUORVEL_JOURNAL_KIND;
    anfrage.arguments = argumente;
    anfrage.output = datei.value;
    anfrage.input_null = true;
    auto kind = platform::start_child(anfrage);
    EXPECT_TRUE(kind.ok());
    if (!kind.ok()) return -1;
    if (!kind.value->wait(std::chrono::seconds(120))) kind.value->kill();
    kind.value->wait(std::chrono::seconds(30));
    return kind.value->exit_code().value_or(-1);
  }
  nlohmann::json start(const std::string& name) {
    fs::path aus = work() / (name + ".txt");
    EXPECT_EQ(lauf({"starten", appdata().string()}, aus), 0);
    return nlohmann::json::parse(read_file(aus));
  }
};

// Killed at any moment of a dictation, the next start gets the dictation
// back with its audio in the running folder or already in the rescue store;
// after the hand-over with D-701 the start after that gets nothing.
TEST_P(AbsturzTest, AFreshStartGetsTheKilledDictationBack) {
  fs::create_directories(work());
  EXPECT_EQ(lauf({"oeffnen", appdata().string(), GetParam().stufe}, work() / "oeffnen.txt"), 128 + SIGKILL);

  nlohmann::json offen = start("erster");
  ASSERT_EQ(offen.size(), 1u) << offen.dump();
  const std::string k = offen[0]["kennung"];
  const fs::path wav = rettung.laufend() / (k + ".wav");
  if (GetParam().wav_im_laufordner) {
    EXPECT_EQ(offen[0]["wav"], wav.string());
  } else {
    EXPECT_TRUE(offen[0]["wav"].is_null());
  }
  const std::string stufe = GetParam().stufe;
  if (stufe != "begonnen" && stufe != "beim_sichern") {
    EXPECT_EQ(read_file(rettung.rettungsordner() / (k + ".wav")).size(), 44u + 2 * 1600);
  }
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_EQ(start("zweiter"), nlohmann::json::array());
}

INSTANTIATE_TEST_SUITE_P(Stufen, AbsturzTest,
                         ::testing::Values(Fall{"begonnen", false}, Fall{"beim_sichern", false},
                                           Fall{"gesichert", true}, Fall{"befoerdert", false},
                                           Fall{"zugestellt", true}, Fall{"ende_beim_sichern", true}),
                         [](const auto& info) { return std::string(info.param.stufe); });

}  // namespace
}  // namespace quorvel::diktat_journal::testing
