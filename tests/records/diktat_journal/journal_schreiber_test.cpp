#include <chrono>
#include <thread>

#include "dictation/audio/ereignis.h"
#include "journal_fixture.h"

namespace quorvel::diktat_journal::testing {
namespace {

using quorvel::testing::read_file;

std::ptrdiff_t faeden() { return std::distance(fs::directory_iterator("/proc/self/task"), {}); }

TEST_F(JournalTest, AnInactiveJournalKeepsItsBookInMemoryAndWritesNothing) {
  Journal& j = neu();
  const auto vorher = faeden();
  std::string k = j.beginnen();
  j.sichern(k, ton());
  EXPECT_FALSE(j.wav(k, 0.0));
  EXPECT_FALSE(j.ton_verloren(k));
  EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000"));
  EXPECT_FALSE(j.ende(k, ZUGESTELLT, "D-000"));
  EXPECT_EQ(faeden(), vorher) << "an inactive journal starts no thread";
  EXPECT_TRUE(j.leeren(0.0));
  EXPECT_TRUE(j.abschliessen());
  EXPECT_FALSE(fs::exists(rettung.rettungsordner()));
}

// The line layout byte for byte: k and t first, ", " and ": ", non-ASCII as
// UTF-8, and the three Unicode line ends escaped so recovery cannot split a
// line at them.
TEST_F(JournalTest, LinesAreWrittenInTheirLayoutWithUnicodeLineEndsEscaped) {
  wand = ELF_UHR + 0.12345;
  Journal& j = aktiv();
  std::string k = j.beginnen({.dauer_s = 1.237});
  EXPECT_EQ(k, "0911-113805-1");
  j.zustand(k, "Zwischenstand \xC2\x85\xE2\x80\xA8\xE2\x80\xA9 äö \"x\"\n");
  std::string k2 = j.beginnen({.quelle = "rettung", .owner_key = "", .speech_started_at = 12.5});
  EXPECT_EQ(k2, "0911-113805-2");
  ASSERT_TRUE(j.leeren(30.0));
  EXPECT_EQ(read_file(journal_datei()),
            "{\"k\": \"0911-113805-1\", \"t\": 1757590685.123, \"z\": \"aufgenommen\", \"dauer\": 1.24, "
            "\"quelle\": \"mikrofon\", \"owner_key\": \"local\", \"speech_started_at\": null}\n"
            "{\"k\": \"0911-113805-1\", \"t\": 1757590685.123, \"z\": \"Zwischenstand \\u0085\\u2028\\u2029 äö "
            "\\\"x\\\"\\n\"}\n"
            "{\"k\": \"0911-113805-2\", \"t\": 1757590685.123, \"z\": \"aufgenommen\", \"dauer\": 0.0, "
            "\"quelle\": \"rettung\", \"owner_key\": \"\", \"speech_started_at\": 12.5}\n");

  // The next start reads the escaped line back whole, as one open dictation.
  Journal& danach = neu();
  auto offen = danach.aktivieren();
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_EQ(offen[0].kennung, k);
}

// Times and lengths are the decimal nearest to the value as stored, ties to
// the even digit, as fixed-point formatting gives, never rounded half up
// after scaling.
TEST_F(JournalTest, TimesAndLengthsAreTheCorrectlyRoundedDecimals) {
  struct Fall {
    double dauer, t_nach;
    const char* zeile;
  };
  const Fall faelle[] = {
      {0.125, 0.0005, R"("t": 1757590685.0, "z": "aufgenommen", "dauer": 0.12,)"},
      {2.675, 0.0015, R"("t": 1757590685.001, "z": "aufgenommen", "dauer": 2.67,)"},
      {1.115, 0.0105, R"("t": 1757590685.01, "z": "aufgenommen", "dauer": 1.11,)"},
      {0.375, 0.4565, R"("t": 1757590685.457, "z": "aufgenommen", "dauer": 0.38,)"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.zeile);
    fs::remove(journal_datei());
    wand = ELF_UHR + f.t_nach;
    Journal& j = neu();
    j.aktivieren();
    j.beginnen({.dauer_s = f.dauer});
    ASSERT_TRUE(j.leeren(30.0));
    EXPECT_NE(read_file(journal_datei()).find(f.zeile), std::string::npos) << read_file(journal_datei());
  }
}

TEST_F(JournalTest, LinesFromManyThreadsArriveWholeAndInQueueOrder) {
  Journal& j = aktiv();
  std::vector<std::string> ks;
  for (int i = 0; i < 8; ++i) ks.push_back(j.beginnen());
  std::vector<std::thread> faeden;
  for (const auto& k : ks) {
    faeden.emplace_back([&j, k] {
      for (int n = 0; n < 25; ++n) j.zustand(k, "schritt-" + std::to_string(n));
    });
  }
  for (auto& f : faeden) f.join();
  std::map<std::string, int> naechster;
  auto alle = zeilen();
  ASSERT_EQ(alle.size(), 8u + 8u * 25u);
  for (const auto& z : alle) {
    std::string k = z["k"];
    if (z["z"] == "aufgenommen") continue;
    EXPECT_EQ(z["z"], "schritt-" + std::to_string(naechster[k]++));
  }
}

TEST_F(JournalTest, ALineThatCannotBeWrittenIsDroppedAndTheNextOneIsWritten) {
  Journal& j = aktiv();
  std::atomic<int> appends{0};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    if (op == file_ops::Op::Append && appends++ == 1) return std::make_error_code(std::errc::no_space_on_device);
    return std::error_code{};
  });
  std::string k = j.beginnen();
  j.zustand(k, "weg");
  j.zustand(k, "da");
  auto alle = zeilen();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[0]["z"], "aufgenommen");
  EXPECT_EQ(alle[1]["z"], "da");
}

// A writer stuck in a sync: waits end at their bound, the shutdown flush never
// waits longer than one second whatever it is given, and a negative bound
// does not wait at all.
TEST_F(JournalTest, TheShutdownFlushWaitsAtMostOneSecond) {
  // The writer may still be leaving its wait when the test ends: the events
  // live as long as the seam that waits on them.
  auto frei = std::make_shared<audio::Ereignis>();
  auto schreibt = std::make_shared<audio::Ereignis>();
  Naehte n;
  n.zeile_schreiben = [frei, schreibt](const fs::path&, std::string_view) {
    schreibt->setzen();
    frei->warten(std::nullopt);
    return std::error_code{};
  };
  Journal& j = neu(n);
  j.aktivieren();
  j.beginnen();
  ASSERT_TRUE(schreibt->warten(30.0));
  EXPECT_FALSE(j.leeren(0.0));
  EXPECT_FALSE(j.abschliessen(-1.0));
  auto vorher = std::chrono::steady_clock::now();
  EXPECT_FALSE(j.abschliessen(10.0));
  EXPECT_LT(std::chrono::steady_clock::now() - vorher, std::chrono::seconds(8));
  frei->setzen();
}

TEST_F(JournalTest, TheShutdownFlushBringsQueuedLinesToDiskAndStopsTheJournalsThreads) {
  Journal& j = aktiv();
  std::string k = j.beginnen();
  auto zeuge = std::make_shared<int>(0);
  std::weak_ptr<int> lebt = zeuge;
  j.waechter(k, 1e6, [zeuge] { return true; }, [](const std::string&, std::string_view) {});
  zeuge.reset();
  EXPECT_TRUE(j.abschliessen());
  EXPECT_TRUE(lebt.expired()) << "the watchdog still runs after the quit";
  EXPECT_NE(read_file(journal_datei()).find("aufgenommen"), std::string::npos);
}

TEST_F(JournalTest, AnEmptyQueueNeedsNoWriterAtTheEnd) {
  std::atomic<int> schreibt{0};
  Naehte n;
  n.zeile_schreiben = [&](const fs::path&, std::string_view) {
    ++schreibt;
    return std::error_code{};
  };
  Journal& j = neu(n);
  j.aktivieren();
  EXPECT_TRUE(j.abschliessen());
  EXPECT_EQ(schreibt, 0);
}

}  // namespace
}  // namespace quorvel::diktat_journal::testing
