#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data_folders.h"
#include "files/rechtsklick/menue_plan.h"

// The headless conversion as the menu starts it: real processes of the
// program's windowless entry.
namespace fs = std::filesystem;

extern char** environ;

namespace {

class KopflosProzess : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    bericht_ = work() / "bericht.jsonl";
    umgebung_ = {"QUORVEL_UMWANDELN_PIPE=quorvel-test-kopflos-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                 "QUORVEL_UMWANDELN_BERICHT=" + bericht_.string()};
    for (char** e = environ; *e; ++e) umgebung_.emplace_back(*e);
  }

  pid_t starten(const std::vector<std::string>& argv) {
    std::vector<char*> a, e;
    for (auto& s : const_cast<std::vector<std::string>&>(argv)) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : umgebung_) e.push_back(s.data());
    e.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), e.data()), 0);
    return pid;
  }
  static int ende(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::vector<nlohmann::json> berichte() {
    std::vector<nlohmann::json> aus;
    std::ifstream in(bericht_);
    for (std::string z; std::getline(in, z);) aus.push_back(nlohmann::json::parse(z));
    return aus;
  }

  fs::path bericht_;
  std::vector<std::string> umgebung_;
};

// The words of an Exec line, with the double quotes of the desktop entry
// rules.
std::vector<std::string> woerter(const std::string& exec) {
  std::vector<std::string> aus;
  std::string wort;
  bool in_quote = false, da = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '"') {
      in_quote = !in_quote;
      da = true;
    } else if (c == '\\' && in_quote && i + 1 < exec.size()) {
      wort += exec[++i];
    } else if (c == ' ' && !in_quote) {
      if (da) aus.push_back(wort);
      wort.clear();
      da = false;
    } else {
      wort += c;
      da = true;
    }
  }
  if (da) aus.push_back(wort);
  return aus;
}

}  // namespace

TEST_F(KopflosProzess, AMenuEntrysCommandConvertsItsFileBesideIt) {
  const auto quelle = work() / "Notiz mit Leerzeichen.txt";
  std::ofstream(quelle) << "Erste Zeile\nZweite Zeile\n";
  // The entry as the menu writes it, then read back the way a file manager
  // reads it: the command's words, the file in place of its placeholder.
  const auto eintrag = work() / "quorvel-html.desktop";
  const std::string befehl =
      quorvel::rechtsklick::menue_plan::befehl_fuer("\"" + std::string(UMWANDELN_KIND) + "\"", "html");
  std::ofstream(eintrag) << "[Desktop Entry]\nType=Action\nExec=" << befehl << "\n";
  std::string exec;
  {
    std::ifstream in(eintrag);
    for (std::string z; std::getline(in, z);) {
      if (z.starts_with("Exec=")) exec = z.substr(5);
    }
  }
  auto argv = woerter(exec);
  ASSERT_EQ(argv.size(), 4u) << exec;
  for (auto& w : argv) {
    if (w == "%1") w = quelle.string();
  }
  EXPECT_EQ(ende(starten(argv)), 0);
  EXPECT_TRUE(fs::exists(work() / "Notiz mit Leerzeichen.html"));
  const auto b = berichte();
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0]["posten"].size(), 1u);
  EXPECT_EQ(b[0]["posten"][0]["status"], "fertig") << b[0].dump();
  EXPECT_EQ(b[0]["posten"][0]["ausgabe"], (work() / "Notiz mit Leerzeichen.html").string());
  std::ifstream html(work() / "Notiz mit Leerzeichen.html");
  std::stringstream s;
  s << html.rdbuf();
  EXPECT_NE(s.str().find("Zweite Zeile"), std::string::npos);
}

TEST_F(KopflosProzess, TwentyStartsAtOnceMeetInOneRun) {
  umgebung_.push_back("QUORVEL_TEST_UMWANDLER=schnell");
  std::vector<pid_t> pids;
  for (int i = 0; i < 20; ++i) {
    const auto f = work() / ("datei" + std::to_string(i) + ".txt");
    std::ofstream(f) << i;
    pids.push_back(starten({UMWANDELN_KIND, "--umwandeln-nach", "html", f.string()}));
  }
  for (pid_t p : pids) EXPECT_EQ(ende(p), 0);
  // Only the collector writes a report, and it holds every file.
  const auto b = berichte();
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0]["posten"].size(), 20u);
  for (const auto& p : b[0]["posten"]) EXPECT_EQ(p["status"], "fertig") << p.dump();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(fs::exists(work() / ("datei" + std::to_string(i) + ".txt.fertig")));
}

TEST_F(KopflosProzess, AMissingFileEndsWithOneAndNothingToDoWithTwo) {
  EXPECT_EQ(ende(starten({UMWANDELN_KIND, "--umwandeln-nach", "html", (work() / "fehlt.txt").string()})), 1);
  const auto b = berichte();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["posten"][0]["meldung"], "Die Datei gibt es nicht mehr.");
  EXPECT_EQ(ende(starten({UMWANDELN_KIND, "--umwandeln-nach", "html"})), 2);
  EXPECT_EQ(berichte().size(), 1u);
}
