#include "sessions/sitzung_kind/protokoll.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

TEST(Zeile, OneLineWithBlanksAfterSeparatorsAndRawUtf8) {
  ordered_json d;
  d["ev"] = "hallo";
  d["kennung"] = "Müller";
  d["pid"] = 42;
  d["stand"] = {{"marken", {1.5, 2.0}}, {"ordner", "/tmp/a b"}};
  EXPECT_EQ(zeile(d), "{\"ev\": \"hallo\", \"kennung\": \"M\xC3\xBCller\", \"pid\": 42, "
                      "\"stand\": {\"marken\": [1.5, 2.0], \"ordner\": \"/tmp/a b\"}}\n");
  EXPECT_EQ(zeile({{"t", "a\nb"}}), "{\"t\": \"a\\nb\"}\n");  // a line feed in a value never splits the line
}

TEST(Deute, SkipsWhatDoesNotParseAndEndsOnNonObjects) {
  using A = Gelesen::Art;
  const std::pair<std::string, A> faelle[] = {
      {"{\"cmd\": \"stop\", \"id\": 3}\n", A::Objekt},
      {"  {\"ev\": \"puls\"}  \r\n", A::Objekt},
      {"kein json\n", A::Ueberspringen},
      {"{\"cmd\": \"st\xC3\x28p\"}\n", A::Ueberspringen},
      {"\n", A::Ueberspringen},
      {"{\"cmd\": 1} {}\n", A::Ueberspringen},
      {"[1, 2]\n", A::Ende},
      {"\"text\"\n", A::Ende},
      {"null\n", A::Ende},
  };
  for (const auto& [z, art] : faelle) EXPECT_EQ(deute(z).art, art) << z;
  EXPECT_EQ(deute("{\"id\": 7}\n").objekt["id"], 7);
}

class Leitung : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  void TearDown() override {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void sende(const std::string& s) { ASSERT_EQ(::write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void schliesse_gegenseite() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

TEST_F(Leitung, SplitsLinesWhateverTheCutOfTheBytes) {
  ZeilenLeser l(fd[0], ZEILE_MAX);
  sende("{\"a\": 1}\n{\"b\"");
  EXPECT_EQ(l.naechste(), "{\"a\": 1}\n");
  sende(": 2}\n{\"c\": 3}\nrest");
  EXPECT_EQ(l.naechste(), "{\"b\": 2}\n");
  EXPECT_EQ(l.naechste(), "{\"c\": 3}\n");
  EXPECT_EQ(l.rest(), "rest");
  schliesse_gegenseite();
  EXPECT_EQ(l.naechste(), "rest");  // a last piece without line feed still counts
  EXPECT_EQ(l.naechste(), std::nullopt);
}

TEST_F(Leitung, LineBeyondTheLimitEndsReading) {
  {
    ZeilenLeser erste(fd[0], ERSTE_ZEILE_MAX);
    sende(std::string(ERSTE_ZEILE_MAX - 1, 'x') + "\n");
    EXPECT_EQ(erste.naechste()->size(), ERSTE_ZEILE_MAX);
  }
  ZeilenLeser erste(fd[0], ERSTE_ZEILE_MAX);
  sende(std::string(ERSTE_ZEILE_MAX, 'x') + "\n");
  EXPECT_THROW(erste.naechste(), ZeileZuLang);
  // without any line feed the reader stops as soon as the limit is passed
  ZeilenLeser ohne(fd[0], 10);
  sende(std::string(11, 'y'));
  EXPECT_THROW(ohne.naechste(), ZeileZuLang);
}

TEST_F(Leitung, SilentPeerGivesNothingWithinTheTimeLimit) {
  ZeilenLeser l(fd[0], ZEILE_MAX);
  EXPECT_EQ(l.naechste(0.05), std::nullopt);
  sende("{}\n");
  EXPECT_EQ(l.naechste(30.0), "{}\n");
}

class FakeBefehle : public Befehle {
 public:
  void pause() override {
    if (scheitert) throw std::runtime_error("pausiert schon");
    zustand = "pause";
  }
  void weiter() override { zustand = "laeuft"; }
  ordered_json markiere() override { return 12.5; }
  ordered_json angaben() override { return {{"kennung", "k"}}; }
  ordered_json stop() override {
    zustand = "aufgenommen";
    return {{"zustand", "aufgenommen"}};
  }
  ordered_json stand() override { return {{"zustand", zustand}}; }
  std::string zustand = "laeuft";
  bool scheitert = false;
};

TEST(FuehreAus, AnswersEveryCommandWithItsIdAndTheStateAfterIt) {
  struct Fall {
    ordered_json befehl;
    ordered_json wert;
    std::string fehler;
    std::string zustand;
  } faelle[] = {
      {{{"cmd", "pause"}, {"id", 1}}, nullptr, "", "pause"},
      {{{"cmd", "weiter"}, {"id", 2}}, nullptr, "", "laeuft"},
      {{{"cmd", "markiere"}, {"id", 3}}, 12.5, "", "laeuft"},
      {{{"cmd", "angaben"}, {"id", 4}}, {{"kennung", "k"}}, "", "laeuft"},
      {{{"cmd", "stand"}, {"id", 5}}, {{"zustand", "laeuft"}}, "", "laeuft"},
      {{{"cmd", "start"}, {"id", 6}}, nullptr, "unbekannt: start", "laeuft"},
      {{{"cmd", "hallo"}, {"id", 7}}, nullptr, "unbekannt: hallo", "laeuft"},
      {{{"cmd", 5}, {"id", 8}}, nullptr, "unbekannt: 5", "laeuft"},
      {{{"id", 9}}, nullptr, "unbekannt: None", "laeuft"},
      {{{"cmd", "stop"}}, {{"zustand", "aufgenommen"}}, "", "aufgenommen"},
  };
  for (const auto& f : faelle) {
    FakeBefehle b;
    const ordered_json a = fuehre_aus(f.befehl, b);
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : a.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"ev", "id", "wert", "fehler", "stand"}));
    EXPECT_EQ(a["ev"], "antwort");
    EXPECT_EQ(a["id"], f.befehl.contains("id") ? f.befehl["id"] : ordered_json()) << f.befehl.dump();
    EXPECT_EQ(a["wert"], f.wert) << f.befehl.dump();
    EXPECT_EQ(a["fehler"], f.fehler) << f.befehl.dump();
    EXPECT_EQ(a["stand"]["zustand"], f.zustand) << f.befehl.dump();
  }
}

TEST(FuehreAus, FailingOperationBecomesTheAnswersError) {
  FakeBefehle b;
  b.scheitert = true;
  const ordered_json a = fuehre_aus({{"cmd", "pause"}, {"id", 4}}, b);
  EXPECT_EQ(a["wert"], nullptr);
  EXPECT_EQ(a["fehler"], "runtime_error: pausiert schon");
  EXPECT_EQ(a["stand"]["zustand"], "laeuft");
}

TEST(Anschluss, WrittenInOneStepAndReadBack) {
  const fs::path o = testing::fresh_directory("anschluss");
  schreibe_anschluss(o, {4711, 133000000000000000, 40123, "00ff"});
  EXPECT_EQ(testing::read_file(o / ANSCHLUSS),
            "{\"pid\": 4711, \"startzeit\": 133000000000000000, \"port\": 40123, \"kennung\": \"00ff\"}");
  EXPECT_FALSE(fs::exists(o / "aufnahme.json.teil"));
  const auto a = lies_anschluss(o);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pid, 4711);
  EXPECT_EQ(a->startzeit, 133000000000000000);
  EXPECT_EQ(a->port, 40123);
  EXPECT_EQ(a->kennung, "00ff");
}

TEST(Anschluss, DamagedFilesCountAsAbsent) {
  const fs::path o = testing::fresh_directory("anschluss");
  EXPECT_FALSE(lies_anschluss(o));
  for (const char* inhalt : {"", "{\"pid\": 1", "[1]", "{\"pid\": 1, \"startzeit\": 0, \"port\": 2}",
                             "{\"pid\": \"1\", \"startzeit\": 0, \"port\": 2, \"kennung\": \"k\"}",
                             "{\"pid\": 1, \"startzeit\": 0, \"port\": 70000, \"kennung\": \"k\"}",
                             "{\"pid\": 1, \"startzeit\": 0, \"port\": 2.5, \"kennung\": \"k\"}"}) {
    testing::write_file(o / ANSCHLUSS, inhalt);
    EXPECT_FALSE(lies_anschluss(o)) << inhalt;
  }
}

TEST(Anschluss, FailedWriteLeavesNoPartialFile) {
  const fs::path o = testing::fresh_directory("anschluss");
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Flush ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  EXPECT_THROW(schreibe_anschluss(o, {1, 0, 2, "k"}), std::system_error);
  atomic_file::set_fault_injector(nullptr);
  EXPECT_FALSE(fs::exists(o / ANSCHLUSS));
  EXPECT_FALSE(fs::exists(o / "aufnahme.json.teil"));
}

}  // namespace
}  // namespace quorvel::sitzung_kind
