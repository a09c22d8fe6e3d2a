#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "app_test_support.h"
#include "data_folders.h"
#include "scoped_env.h"

// The real program in the installer framework's uninstall hook, end to end
// in a test root; a thread plays the starter's uninstall window.
namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string inhalt(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void schreiben(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Reads stand.txt as the window does and answers the one question.
class Fenster {
 public:
  // `vor_der_antwort` runs once the question is there, while the program
  // waits for the answer.
  Fenster(fs::path stand, std::string wort, std::function<void()> vor_der_antwort = {})
      : stand_(std::move(stand)), wort_(std::move(wort)), vor_der_antwort_(std::move(vor_der_antwort)) {
    faden_ = std::jthread([this](std::stop_token halt) {
      std::size_t gelesen = 0;
      while (!halt.stop_requested()) {
        const std::string alles = inhalt(stand_);
        for (std::size_t lf; (lf = alles.find('\n', gelesen)) != std::string::npos; gelesen = lf + 1) {
          const std::string zeile = alles.substr(gelesen, lf - gelesen);
          if (zeile.starts_with("q|") && !zeile.ends_with("|ende") && !wort_.empty()) {
            const std::string id = zeile.substr(2, zeile.find('|', 2) - 2);
            if (vor_der_antwort_) vor_der_antwort_();
            antworten(id + "|offen\n");
            antworten(id + "|" + wort_ + "\n");
            gefragt = true;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  std::atomic<bool> gefragt{false};

 private:
  void antworten(const std::string& zeile) {
    const fs::path tmp = stand_.parent_path() / "antwort.tmp";
    schreiben(tmp, zeile);
    fs::rename(tmp, stand_.parent_path() / "antwort.txt");
  }
  fs::path stand_;
  std::string wort_;
  std::function<void()> vor_der_antwort_;
  std::jthread faden_;
};

class DeinstallEnde : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(temp());
    stand = temp() / "Quorvel-Entfernen-77" / "stand.txt";
    schreiben(stand, "");
    bericht = root() / "bericht.log";
    env.emplace_back("TEMP", temp().string());
    env.emplace_back("QUORVEL_DEINSTALL_TESTWURZEL", root().string());
    env.emplace_back("QUORVEL_DEINSTALL_BERICHT", bericht.string());
    // The user's data and the program's places.
    schreiben(appdata() / "Quorvel" / "config.json", R"({"ui_language": "de"})");
    schreiben(appdata() / "Quorvel" / "history.json", "[]");
    schreiben(localappdata() / "Quorvel" / "vorlagen" / "vorlagen-a.json", "{}");
    schreiben(localappdata() / "Quorvel" / "models" / "m.bin");
    schreiben(temp() / "Quorvel-Setup-9" / "setup.bin");
  }
  fs::path temp() const { return root() / "temp"; }
  int laufen() {
    Programm p(work(), "haken", {"--installer-uninstall"});
    programm_pid = p.pid();
    return static_cast<int>(p.warten(std::chrono::seconds(120)).value_or(-99));
  }
  fs::path stand, bericht;
  std::atomic<int> programm_pid{0};
  std::deque<ScopedEnv> env;
};

TEST_F(DeinstallEnde, KeptDataStayTheProgramsPlacesGoAndTheWindowHearsIt) {
  env.emplace_back("QUORVEL_DEINSTALL_STAND", stand.string());
  Fenster fenster(stand, "behalten");
  std::optional<ScopedEnv> frei;
  frei.emplace("QUORVEL_TESTLAUF", std::string());  // a real user to ask
  EXPECT_EQ(laufen(), 0);
  EXPECT_TRUE(fenster.gefragt);
  EXPECT_TRUE(fs::exists(appdata() / "Quorvel" / "history.json"));
  EXPECT_FALSE(fs::exists(localappdata() / "Quorvel" / "models"));
  EXPECT_FALSE(fs::exists(temp() / "Quorvel-Setup-9"));
  EXPECT_TRUE(fs::exists(stand)) << "the window's own folder stays";
  // Rescued user values wait in the data folder for a reinstall.
  EXPECT_TRUE(fs::exists(appdata() / "Quorvel" / "bleibt-nach-deinstallation" / "vorlagen" / "vorlagen-a.json"));
  const std::string z = inhalt(stand);
  EXPECT_THAT(z, HasSubstr("\nq|"));
  EXPECT_THAT(z, HasSubstr("w|step.data|Einstellungen und Verlauf bleiben erhalten\n"));
  EXPECT_THAT(z, HasSubstr("p|1.0|prepare\n"));
  EXPECT_THAT(z, HasSubstr("c|" + (localappdata() / "Quorvel").string() + "\n"));
  EXPECT_THAT(z, HasSubstr("p|90.0|data\n"));
  EXPECT_TRUE(z.ends_with("e|ok\n")) << z;
  const std::string b = inhalt(bericht);
  EXPECT_THAT(b, HasSubstr("\"gelaufen\": true"));
  EXPECT_THAT(b, HasSubstr("\"hinweise\": [\"Testkennung: Registry nicht angefasst\"]"));
}

// The hook runs before any window of the toolkit and within the installer's
// time: while it waits for the user's choice it has mapped no Qt at all.
TEST_F(DeinstallEnde, TheHookMapsNoQtWhileItAsksAndStillDoesItsWork) {
  env.emplace_back("QUORVEL_DEINSTALL_STAND", stand.string());
  std::set<std::string> qt;
  bool gelesen = false;
  Fenster fenster(stand, "behalten", [&] {
    while (programm_pid.load() == 0) std::this_thread::yield();
    std::ifstream maps("/proc/" + std::to_string(programm_pid.load()) + "/maps");
    for (std::string zeile; std::getline(maps, zeile);) {
      gelesen = true;
      if (zeile.find("libQt6") != std::string::npos) qt.insert(zeile.substr(zeile.find('/')));
    }
  });
  std::optional<ScopedEnv> frei;
  frei.emplace("QUORVEL_TESTLAUF", std::string());
  EXPECT_EQ(laufen(), 0);
  ASSERT_TRUE(fenster.gefragt);
  EXPECT_TRUE(gelesen);
  EXPECT_EQ(qt, std::set<std::string>{});
  EXPECT_TRUE(fs::exists(appdata() / "Quorvel" / "history.json"));
  EXPECT_FALSE(fs::exists(localappdata() / "Quorvel" / "models"));
  EXPECT_TRUE(inhalt(stand).ends_with("e|ok\n")) << inhalt(stand);
}

TEST_F(DeinstallEnde, DataChosenForDeletionGoIntoTheBinAndNothingIsLeft) {
  schreiben(appdata() / "Quorvel" / "config.json", R"({"deinstall_daten": "loeschen"})");
  schreiben(localappdata() / "Quorvel-Konto" / "sitzung");
  // Data go to the bin only from inside the user's profile.
  env.emplace_back("USERPROFILE", root().string());
  env.emplace_back("HOME", root().string());
  EXPECT_EQ(laufen(), 0);
  EXPECT_FALSE(fs::exists(appdata() / "Quorvel")) << inhalt(appdata() / "Quorvel" / "crash.log");
  EXPECT_FALSE(fs::exists(localappdata() / "Quorvel-Konto"));
  EXPECT_FALSE(fs::exists(localappdata() / "Quorvel"));
  // Never deleted for good: the data folder waits in the desktop's bin.
  bool im_papierkorb = false;
  for (const auto& e : fs::recursive_directory_iterator(root())) {
    im_papierkorb = im_papierkorb || (e.path().filename() == "history.json" &&
                                      e.path().string().find("Trash") != std::string::npos);
  }
  EXPECT_TRUE(im_papierkorb);
  EXPECT_EQ(inhalt(stand), "") << "no window, no line";
  EXPECT_THAT(inhalt(bericht), HasSubstr("\"fehler\": []"));
}

TEST_F(DeinstallEnde, AnotherInstallationKeepsEverything) {
  schreiben(localappdata() / "Quorvel" / "Update.exe", "MZ");
  fs::create_directories(localappdata() / "Quorvel" / "current");
  env.emplace_back("QUORVEL_DEINSTALL_STAND", stand.string());
  EXPECT_EQ(laufen(), 0);
  EXPECT_TRUE(fs::exists(localappdata() / "Quorvel" / "models" / "m.bin"));
  EXPECT_TRUE(fs::exists(appdata() / "Quorvel" / "history.json"));
  EXPECT_THAT(inhalt(bericht), HasSubstr("eine andere Installation benutzt dieselben Daten"));
  EXPECT_TRUE(inhalt(stand).ends_with("e|ok\n"));
}

}  // namespace
}  // namespace quorvel::testing
