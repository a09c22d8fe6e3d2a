#include "phone/handy/firewall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/logging.h"
#include "log_fang.h"
#include "platform/firewall.h"
#include "platform/oem_codepage.h"

namespace quorvel::handy::firewall {
namespace {

namespace pf = platform::firewall;
using namespace std::chrono_literals;

const std::string PROGRAMM = "C:\\Programme\\Quorvel\\Quorvel.exe";

std::string block(const std::string& port, const std::string& programm) {
  return "\r\nRegelname:                            Quorvel Handy-Notizen\r\n"
         "----------------------------------------------------------------------\r\n"
         "Lokaler Port:                         " + port + "\r\nProgramm:                             " + programm +
         "\r\n";
}

Leser fest(int code, std::string text) {
  return [code, text](const std::vector<std::string>&) { return std::pair{code, text}; };
}

// A reader that blocks until the test lets it go, so a background read is
// held at a known point.
struct Schleuse {
  std::mutex m;
  std::condition_variable cv;
  bool offen = false;
  int gerufen = 0;
  std::pair<int, std::string> antwort{0, block("8765", PROGRAMM)};
  Leser leser() {
    return [this](const std::vector<std::string>&) {
      std::unique_lock l(m);
      ++gerufen;
      cv.notify_all();
      cv.wait(l, [&] { return offen; });
      return antwort;
    };
  }
  bool warte_gerufen(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 20s, [&] { return gerufen >= n; });
  }
  void oeffnen() {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  }
};

// Collects a background read's answer.
struct Ende {
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> werte;
  std::function<void(bool)> fn() {
    return [this](bool w) {
      std::lock_guard l(m);
      werte.push_back(w);
      cv.notify_all();
    };
  }
  bool warte(size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 20s, [&] { return werte.size() >= n; });
  }
};

class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::sim_zuruecksetzen();
    logging::get("quorvel.handy").add_handler(fang);
  }
  void TearDown() override {
    logging::get("quorvel.handy").remove_handler(fang);
    pf::sim_zuruecksetzen();
    platform::set_oem_codepage("");
  }
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
};

TEST_F(FirewallTest, TheRuleIsFoundOnlyWhenOneBlockNamesThePortAndTheProgram) {
  const struct {
    const char* fall;
    int code;
    std::string text;
    std::optional<int> port;
    std::optional<std::string> programm;
    bool erwartet;
  } faelle[] = {
      {"fits", 0, block("8765", PROGRAMM), 8765, PROGRAMM, true},
      {"other letter case", 0, block("8765", "c:\\programme\\quorvel\\QUORVEL.EXE"), 8765, PROGRAMM, true},
      {"exit code 1", 1, block("8765", PROGRAMM), 8765, PROGRAMM, false},
      {"only blanks", 0, " \r\n \t\n", std::nullopt, std::nullopt, false},
      {"8080 is not 80", 0, block("8080", PROGRAMM), 80, PROGRAMM, false},
      {"800 is not 80", 0, block("800", PROGRAMM), 80, PROGRAMM, false},
      {"80 before a line end", 0, "----------\nLocalPort:80\nProgram: " + PROGRAMM + "\n", 80, PROGRAMM, true},
      {"port and program in two blocks", 0, block("8765", "C:\\anders.exe") + block("9999", PROGRAMM), 8765, PROGRAMM,
       false},
      {"second rule of the name fits", 0, block("1", "C:\\anders.exe") + block("8765", PROGRAMM), 8765, PROGRAMM,
       true},
      {"no port asked", 0, block("1", PROGRAMM), std::nullopt, PROGRAMM, true},
      {"nothing asked", 0, block("1", "x"), std::nullopt, std::nullopt, true},
      {"empty path is in every block", 0, block("8765", "x"), 8765, std::string(), true},
      {"separator with blanks", 0, "a\n   ------------   \n8765 " + PROGRAMM, 8765, PROGRAMM, true},
      {"nine hyphens separate nothing", 0, "8765\n---------\n" + PROGRAMM, 8765, PROGRAMM, true},
  };
  for (const auto& f : faelle) EXPECT_EQ(regel_lesen(f.port, f.programm, fest(f.code, f.text)), f.erwartet) << f.fall;
}

TEST_F(FirewallTest, AMissingOrHungNetshIsNoRuleAndForeignBytesNeverFail) {
  pf::sim_setze_netsh({.vorhanden = false});
  EXPECT_EQ(netsh_lesen({"x"}), (std::pair<int, std::string>{-1, ""}));
  pf::sim_setze_netsh({.haengt = true});
  EXPECT_EQ(netsh_lesen({"x"}), (std::pair<int, std::string>{-1, ""}));
  Firewall fw({.im_gui_faden = [] { return false; }});
  EXPECT_FALSE(fw.regel_vorhanden(8765, PROGRAMM));
  // A German installation writes its umlauts in the OEM code page.
  pf::sim_setze_netsh({.eigene_ausgabe = true, .ausgabe = "Regel f\x81r Port 8765 \x84 " + PROGRAMM, .exit_code = 0});
  EXPECT_EQ(netsh_lesen({"x"}).second, "Regel für Port 8765 ä " + PROGRAMM);
  EXPECT_TRUE(fw.regel_vorhanden(8765, PROGRAMM));
  // Bytes the code page does not know become replacement characters.
  platform::set_oem_codepage("ibm-1047");
  pf::sim_setze_netsh({.eigene_ausgabe = true, .ausgabe = "\xff\xfe", .exit_code = 0});
  EXPECT_FALSE(netsh_lesen({"x"}).second.empty());
  pf::sim_setze_netsh({.eigene_ausgabe = true, .ausgabe = "Grün", .exit_code = 0});
  EXPECT_EQ(netsh_lesen({"x"}).second, "Grün");
}

TEST_F(FirewallTest, TheCommandLineRunsTheSystemCmdAndRefusesSpecialCharacters) {
  const auto [datei, parameter] = befehlszeile(8765, PROGRAMM);
  setenv("ComSpec", "C:\\Users\\x\\boese.exe", 1);
  EXPECT_EQ(befehlszeile(8765, PROGRAMM).first, datei);
  unsetenv("ComSpec");
  EXPECT_EQ(datei, "C:\\Windows\\System32\\cmd.exe");
  EXPECT_EQ(parameter,
            "/c netsh advfirewall firewall delete rule name=\"Quorvel Handy-Notizen\" program=\"" + PROGRAMM +
                "\" & netsh advfirewall firewall add rule name=\"Quorvel Handy-Notizen\" dir=in action=allow "
                "protocol=TCP localport=8765 remoteip=localsubnet program=\"" + PROGRAMM +
                "\" profile=private,public enable=yes");
  Firewall fw;
  for (const char* boese : {"C:\\a\"b.exe", "C:\\100%.exe", "C:\\a^b.exe", "C:\\a&b.exe", "C:\\a!.exe"}) {
    EXPECT_THROW(befehlszeile(1, boese), std::invalid_argument) << boese;
    EXPECT_EQ(fw.regel_anlegen(8765, std::string(boese)), FEHLER) << boese;
  }
  EXPECT_TRUE(pf::sim_erhoehte_starts().empty());
}

TEST_F(FirewallTest, TheRuleIsCreatedBehindOnePromptAndReadBack) {
  Firewall fw({.im_gui_faden = [] { return false; }});
  EXPECT_FALSE(fw.regel_vorhanden(8765, PROGRAMM));
  EXPECT_EQ(fw.regel_anlegen(8765, PROGRAMM), OK);
  ASSERT_EQ(pf::sim_erhoehte_starts().size(), 1u);
  EXPECT_EQ(pf::sim_regeln(), (std::vector<pf::SimRegel>{{"Quorvel Handy-Notizen", "in", "allow", "TCP", "8765",
                                                            "localsubnet", PROGRAMM, "private,public", "yes"}}));
  EXPECT_TRUE(fw.regel_vorhanden(8765, PROGRAMM));
  // Created again for another port: the old rule of this program goes.
  EXPECT_EQ(fw.regel_anlegen(9000, PROGRAMM), OK);
  ASSERT_EQ(pf::sim_regeln().size(), 1u);
  EXPECT_EQ(pf::sim_regeln()[0].localport, "9000");
  EXPECT_FALSE(fw.regel_vorhanden(8765, PROGRAMM));
}

TEST_F(FirewallTest, ADeclinedFailedOrUnreadablePromptGivesItsResult) {
  Firewall fw({.im_gui_faden = [] { return true; }});
  fw.zwischenstand_leeren();
  pf::sim_setze_prompt(pf::SimPrompt::Ablehnen);
  EXPECT_EQ(fw.regel_anlegen(8765, PROGRAMM), ABGELEHNT);
  EXPECT_TRUE(pf::sim_regeln().empty());
  pf::sim_setze_prompt(pf::SimPrompt::Fehlschlagen);
  EXPECT_EQ(fw.regel_anlegen(8765, PROGRAMM), FEHLER);
  const auto z = fang->zeilen();
  EXPECT_EQ(std::count(z.begin(), z.end(), "Firewall-Regel: Anlegen fehlgeschlagen"), 1);
  // The runner ran but the rule cannot be read back; a runner's non-zero
  // code with the rule there is fine.
  EXPECT_EQ(fw.regel_anlegen(8765, PROGRAMM, [](const std::string&, const std::string&) { return 0; },
                             fest(1, "")),
            FEHLER);
  EXPECT_EQ(fw.regel_anlegen(8765, PROGRAMM, [](const std::string&, const std::string&) { return 5; },
                             fest(0, block("8765", PROGRAMM))),
            OK);
}

TEST_F(FirewallTest, TheInterfaceThreadGetsACachedAnswerAtOnceAndOneRefresh) {
  Schleuse schleuse;
  Firewall fw({.im_gui_faden = [] { return true; }, .hintergrund_lese = schleuse.leser()});
  // No entry yet: read on the spot, nothing stored.
  pf::sim_setze_regeln({{"Quorvel Handy-Notizen", "in", "allow", "TCP", "8765", "localsubnet", PROGRAMM, "", "yes"}});
  EXPECT_TRUE(fw.regel_vorhanden(8765, PROGRAMM));
  EXPECT_EQ(pf::sim_netsh_aufrufe().size(), 1u);
  // Filled by a background read, then answered from the cache.
  Ende ende;
  ASSERT_TRUE(fw.regel_vorwaermen(8765, PROGRAMM, ende.fn()));
  EXPECT_FALSE(fw.regel_vorwaermen(8765, "c:\\programme\\quorvel\\quorvel.exe"));
  EXPECT_TRUE(fw.regel_vorwaermen(1, PROGRAMM));
  ASSERT_TRUE(schleuse.warte_gerufen(2));
  schleuse.oeffnen();
  ASSERT_TRUE(ende.warte(1));
  pf::sim_setze_regeln({});
  schleuse.antwort = {1, ""};
  EXPECT_TRUE(fw.regel_vorhanden(8765, PROGRAMM));
  EXPECT_EQ(pf::sim_netsh_aufrufe().size(), 1u);
  // A reader given: the cache is neither read nor written.
  EXPECT_FALSE(fw.regel_vorhanden(8765, PROGRAMM, fest(1, "")));
}

TEST_F(FirewallTest, AReadBegunBeforeAClearingIsNotStoredButStillReported) {
  Schleuse schleuse;
  Firewall fw({.im_gui_faden = [] { return true; }, .hintergrund_lese = schleuse.leser()});
  Ende ende;
  ASSERT_TRUE(fw.regel_vorwaermen(8765, PROGRAMM, ende.fn()));
  ASSERT_TRUE(schleuse.warte_gerufen(1));
  fw.zwischenstand_leeren();
  schleuse.oeffnen();
  ASSERT_TRUE(ende.warte(1));
  EXPECT_EQ(ende.werte, std::vector<bool>{true});
  // Nothing cached: the interface thread reads the (empty) firewall itself.
  EXPECT_FALSE(fw.regel_vorhanden(8765, PROGRAMM));
  EXPECT_EQ(pf::sim_netsh_aufrufe().size(), 1u);
}

TEST_F(FirewallTest, AFailingBackgroundReadOrCallbackIsLoggedAndTheKeyFreed) {
  std::atomic<int> n{0};
  Firewall fw({.im_gui_faden = [] { return true; },
               .hintergrund_lese = [&](const std::vector<std::string>&) -> std::pair<int, std::string> {
                 if (n++ == 0) throw std::runtime_error("kaputt");
                 return {0, block("8765", PROGRAMM)};
               }});
  Ende ende;
  ASSERT_TRUE(fw.regel_vorwaermen(8765, PROGRAMM, ende.fn()));
  // The key is free again once the read ended; the callback was not called.
  bool wieder = false;
  for (int i = 0; i < 20000 && !wieder; ++i) {
    wieder = fw.regel_vorwaermen(8765, PROGRAMM, [](bool) { throw std::runtime_error("rueckruf"); });
    if (!wieder) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(wieder);
  EXPECT_TRUE(ende.werte.empty());
  const auto lesen_bis = [&](const char* zeile) {
    for (int i = 0; i < 20000; ++i) {
      const auto z = fang->zeilen();
      if (std::find(z.begin(), z.end(), zeile) != z.end()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  };
  EXPECT_TRUE(lesen_bis("Firewall-Regel: Hintergrundabfrage"));
  EXPECT_TRUE(lesen_bis("Firewall-Regel: Rueckruf"));
}

}  // namespace
}  // namespace quorvel::handy::firewall
