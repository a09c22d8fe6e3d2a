#include "dictation/engines/parakeet/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "data_folders.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/parakeet/fehler.h"
#include "dictation/engines/parakeet/konstanten.h"

namespace quorvel::parakeet {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds runs until the test lets them go; released at the end of every test,
// so no run outlives it.
class Schranke {
 public:
  void warten() {
    std::unique_lock lock(m_);
    ++wartend_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return offen_; });
  }
  void oeffnen() {
    std::lock_guard lock(m_);
    offen_ = true;
    cv_.notify_all();
  }
  void bis_einer_wartet() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return wartend_ > 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool offen_ = false;
  int wartend_ = 0;
};

// A runner model that answers from a list, one answer per piece.
class Stumm : public Modell {
 public:
  explicit Stumm(std::vector<Antwort> antworten, Schranke* schranke = nullptr)
      : antworten_(std::move(antworten)), schranke_(schranke) {}
  Antwort erkenne(std::span<const float>, int, Abbruch&) override {
    if (schranke_) {
      schranke_->warten();
    }
    auto a = antworten_.at(std::min(i_, antworten_.size() - 1));
    ++i_;
    return a;
  }

 private:
  std::vector<Antwort> antworten_;
  Schranke* schranke_;
  std::size_t i_ = 0;
};

class ParakeetEngineTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engines::dienste_zuruecksetzen();
    modell_ = work() / "modell";
    fs::create_directories(modell_);
    for (auto name : MODELL_DATEIEN) {
      std::ofstream(modell_ / name) << "x";
    }
  }
  void TearDown() override {
    schranke_.oeffnen();
    set_uhr({});
    alle_laeufe_beenden();
    engines::dienste_zuruecksetzen();
    DataFolderTest::TearDown();
  }

  // However long the machine takes to let the released runs finish.
  static void alle_laeufe_beenden() {
    while (!laeufe_beenden()) {
    }
  }

  ParakeetArgs args() const { return {.modell_dir = modell_.string(), .cpu_threads = 2}; }

  Runner runner(std::vector<Antwort> antworten, bool laden_haelt = false, bool erkennen_haelt = false) {
    Runner r;
    r.laufzeit = [] {};
    r.laden = [this, antworten, laden_haelt, erkennen_haelt](const LadeAuftrag& a) -> std::shared_ptr<Modell> {
      ++ladungen_;
      letzter_auftrag_ = a;
      if (laden_haelt) {
        schranke_.warten();
      }
      return std::make_shared<Stumm>(antworten, erkennen_haelt ? &schranke_ : nullptr);
    };
    return r;
  }

  // A recognition of `ton` that is held inside the model when this returns.
  std::future<std::pair<std::string, std::optional<std::string>>> gehaltene_erkennung(ParakeetEngine& e,
                                                                                     std::vector<float> ton) {
    auto lauf = std::async(std::launch::async, [&e, ton = std::move(ton)] { return e.transcribe(ton); });
    schranke_.bis_einer_wartet();
    return lauf;
  }

  // Every reading of the clock jumps 100 s: a deadline passes in a few steps.
  static void rasende_uhr() {
    auto start = std::chrono::steady_clock::now();
    auto schritte = std::make_shared<std::atomic<int>>(0);
    set_uhr({[start, schritte] { return start + std::chrono::seconds(100 * (*schritte)++); }});
  }

  fs::path modell_;
  Schranke schranke_;
  std::atomic<int> ladungen_{0};
  LadeAuftrag letzter_auftrag_;
};

TEST_F(ParakeetEngineTest, ConstructionFallsBackAndLoadsNothing) {
  engines::set_thread_count([] { return 6; });
  ParakeetEngine e({"", "", "", 0, "", 0}, runner({}));
  EXPECT_EQ(e.modell_dir(), "");
  EXPECT_EQ(e.laufzeit_dir(), "");
  EXPECT_EQ(e.language(), "de");
  EXPECT_EQ(e.quantisierung(), "int8");
  EXPECT_EQ(e.beam_size(), 5);
  EXPECT_EQ(e.cpu_threads(), 6);
  EXPECT_FALSE(e.loaded());
  EXPECT_FALSE(e.NUTZT_INITIAL_PROMPT());
  EXPECT_FALSE(e.bietet_segmente());
  EXPECT_EQ(ladungen_, 0);

  engines::set_thread_count([]() -> int { throw std::runtime_error("no tuning"); });
  EXPECT_EQ(ParakeetEngine({}, runner({})).cpu_threads(), 4);
  EXPECT_EQ(ParakeetEngine({.cpu_threads = -3}, runner({})).cpu_threads(), 1);
}

TEST_F(ParakeetEngineTest, MissingFilesAreNamedBeforeAnyRunStarts) {
  ParakeetEngine leer({}, runner({}));
  try {
    leer.ensure_loaded();
    FAIL();
  } catch (const ModellFehlt& f) {
    EXPECT_STREQ(f.what(),
                 "Das Modell der zweiten Spracherkennung ist nicht vollständig (es fehlt: encoder-model.int8.onnx, "
                 "decoder_joint-model.int8.onnx, nemo128.onnx).");
  }
  std::ofstream(modell_ / "vocab.txt", std::ios::trunc).flush();
  ParakeetEngine e(args(), runner({}));
  EXPECT_THROW(
      {
        try {
          e.ensure_loaded();
        } catch (const ModellFehlt& f) {
          EXPECT_NE(std::string(f.what()).find("(es fehlt: vocab.txt)."), std::string::npos);
          throw;
        }
      },
      ModellFehlt);
  EXPECT_EQ(ladungen_, 0);
  EXPECT_FALSE(e.loaded());
}

TEST_F(ParakeetEngineTest, LoadsWithTheThreadSettingsAndRecognisesPiecesJoined) {
  ParakeetEngine e(args(), runner({{" eins "}, {std::nullopt}, {"   "}, {"zwei"}}));
  e.ensure_loaded();
  EXPECT_TRUE(e.loaded());
  EXPECT_EQ(letzter_auftrag_.modell_name, MODELL_NAME);
  EXPECT_EQ(letzter_auftrag_.quantisierung, "int8");
  EXPECT_EQ(letzter_auftrag_.intra_threads, 2);
  EXPECT_EQ(letzter_auftrag_.inter_threads, 1);
  // 110 s of sound: four pieces.
  std::vector<float> ton(110 * ABTASTRATE, 0.1f);
  auto [text, sprache] = e.transcribe(ton);
  EXPECT_EQ(text, "eins zwei");
  EXPECT_EQ(sprache, "de");
  e.ensure_loaded();
  EXPECT_EQ(ladungen_, 1);
}

TEST_F(ParakeetEngineTest, TheLanguageIsTheOneAskedFor) {
  ParakeetEngine e(args(), runner({{"x"}}));
  struct Fall {
    std::optional<std::string> gefragt;
    std::string gemeldet;
  };
  for (const auto& f : {Fall{std::nullopt, "de"}, Fall{"auto", ""}, Fall{"", ""}, Fall{"en", "en"}}) {
    recogniser::Aufruf a;
    a.language = f.gefragt;
    EXPECT_EQ(e.transcribe({}, a).second, f.gemeldet);
    std::vector<float> ton(16000, 0.1f);
    EXPECT_EQ(e.transcribe(ton, a).second, f.gemeldet);
  }
  EXPECT_EQ(ladungen_, 1);  // the empty array loaded the model too
}

TEST_F(ParakeetEngineTest, AnAnswerThatIsNoTextIsRefusedAndTheEngineStaysLoaded) {
  ParakeetEngine e(args(), runner({{std::string("ab\xC3", 3)}}));
  std::vector<float> ton(16000, 0.1f);
  EXPECT_THROW(e.transcribe(ton), Unbrauchbar);
  EXPECT_TRUE(e.loaded());
}

TEST_F(ParakeetEngineTest, StopDuringALoadEndsTheWaitAndThrowsTheLateModelAway) {
  ParakeetEngine e(args(), runner({{"x"}}, /*laden_haelt=*/true));
  auto laden = std::async(std::launch::async, [&] { e.ensure_loaded(); });
  schranke_.bis_einer_wartet();
  auto vorher = std::chrono::steady_clock::now();
  e.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - vorher, 50ms);
  EXPECT_NO_THROW(laden.get());
  EXPECT_FALSE(e.loaded());
  schranke_.oeffnen();
  alle_laeufe_beenden();  // the old load ran out; its model must not have arrived
  EXPECT_FALSE(e.loaded());
  e.ensure_loaded();
  EXPECT_TRUE(e.loaded());
  EXPECT_EQ(ladungen_, 2);
}

TEST_F(ParakeetEngineTest, StopDuringARecognitionCancelsItAndTheNextCallLoadsAgain) {
  ParakeetEngine e(args(), runner({{"x"}}, false, /*erkennen_haelt=*/true));
  e.ensure_loaded();
  std::vector<float> ton(16000, 0.1f);
  auto lauf = gehaltene_erkennung(e, ton);
  e.stop();
  e.stop();
  try {
    lauf.get();
    FAIL();
  } catch (const Abgebrochen& a) {
    EXPECT_STREQ(a.what(), "Die zweite Spracherkennung wurde beendet (erkennen).");
  }
  schranke_.oeffnen();
  EXPECT_EQ(e.transcribe(ton).first, "x");
}

// A run that looks at no mark (held here, as a hung computation would be)
// is not waited for at exit: its caller is told the recogniser ended.
TEST_F(ParakeetEngineTest, TheEndOfTheProcessEndsRunsAndLeavesOneThatDoesNotEndRunning) {
  ParakeetEngine e(args(), runner({{"x"}}, false, /*erkennen_haelt=*/true));
  e.ensure_loaded();
  auto lauf = gehaltene_erkennung(e, std::vector<float>(16000, 0.1f));
  EXPECT_FALSE(laeufe_beenden(0.0));
  EXPECT_THROW(lauf.get(), Abgebrochen);
}

TEST_F(ParakeetEngineTest, AMissedLoadDeadlineBreaksTheEngineForGood) {
  ParakeetEngine e(args(), runner({{"x"}}, /*laden_haelt=*/true));
  rasende_uhr();
  const std::string satz = "Die zweite Spracherkennung antwortet nicht (laden, 300 s gewartet).";
  try {
    e.ensure_loaded();
    FAIL();
  } catch (const KeineAntwort& k) {
    EXPECT_EQ(k.what(), satz);
  }
  e.stop();
  for (int i = 0; i < 2; ++i) {
    try {
      e.transcribe({});
      FAIL();
    } catch (const KeineAntwort& k) {
      EXPECT_EQ(k.what(), satz);
    }
  }
  EXPECT_EQ(ladungen_, 1);
}

TEST_F(ParakeetEngineTest, AMissedRecognitionDeadlineNamesItsWholeSeconds) {
  ParakeetEngine e(args(), runner({{"x"}}, false, /*erkennen_haelt=*/true));
  e.ensure_loaded();
  rasende_uhr();
  std::vector<float> ton(static_cast<std::size_t>(5.2 * ABTASTRATE), 0.1f);  // 20 + 4 * 5.2 = 40.8 s
  EXPECT_THROW(
      {
        try {
          e.transcribe(ton);
        } catch (const KeineAntwort& k) {
          EXPECT_STREQ(k.what(), "Die zweite Spracherkennung antwortet nicht (erkennen, 40 s gewartet).");
          throw;
        }
      },
      KeineAntwort);
  EXPECT_FALSE(e.loaded());
  EXPECT_THROW(e.ensure_loaded(), KeineAntwort);
}

TEST_F(ParakeetEngineTest, ARuntimeThatCannotLoadIsNamed) {
  Runner r = runner({});
  r.laufzeit = [] { throw std::runtime_error("libonnxruntime.so.1 fehlt"); };
  ParakeetEngine e(args(), r);
  try {
    e.ensure_loaded();
    FAIL();
  } catch (const LaufzeitFehlt& f) {
    std::string satz = f.what();
    EXPECT_EQ(satz, "Die Rechenbibliothek der zweiten Spracherkennung fehlt (runtime_error: libonnxruntime.so.1 fehlt).");
  }
  EXPECT_FALSE(e.loaded());
}

TEST_F(ParakeetEngineTest, StopOnANeverLoadedEngineReturnsAtOnce) {
  ParakeetEngine e(args(), runner({{"x"}}));
  e.stop();
  e.stop();
  EXPECT_FALSE(e.loaded());
  EXPECT_EQ(e.transcribe(std::vector<float>(1600, 0.1f)).first, "x");
}

}  // namespace
}  // namespace quorvel::parakeet
