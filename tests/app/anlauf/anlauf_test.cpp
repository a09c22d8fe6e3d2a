#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <sstream>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "app/anlauf/anwendung.h"
#include "auf_x.h"
#include "core/call_stack.h"
#include "core/fehlercodes.h"
#include "data_folders.h"
#include "files/eingaenge/explorer_umwandeln/anfrage.h"
#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"
#include "files/rechtsklick/menue_plan.h"
#include "platform/lokaler_kanal.h"
#include "platform/process.h"

namespace quorvel::anlauf {
namespace {

namespace fs = std::filesystem;

QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "app_anlauf_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new StartApplication(argc, argv);
  return *app;
}

std::string lesen(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `programm` with `argumente`, its output in `aus`; the pid, or -1.
pid_t starten(const fs::path& programm, const std::vector<std::string>& argumente, const fs::path& aus) {
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  std::vector<std::string> worte{programm.string()};
  worte.insert(worte.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv;
  for (auto& w : worte) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int fehler = ::posix_spawn(&pid, worte.front().c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  return fehler == 0 ? pid : -1;
}

// The exit status of `pid`, or -1 when it did not end normally.
int status_von(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `programm` with `argumente` to its end, its output in `aus`; the
// exit status, or -1 when it did not start or did not end normally.
int laufen(const fs::path& programm, const fs::path& aus, const std::vector<std::string>& argumente = {}) {
  return status_von(starten(programm, argumente, aus));
}

// Whether `bedingung` holds within a bound far beyond any loaded machine.
template <class Bedingung>
bool bis(Bedingung bedingung) {
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > frist) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The libraries of the Qt toolkit mapped into `pid` now.
std::set<std::string> qt_bibliotheken(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> qt;
  for (std::string zeile; std::getline(maps, zeile);) {
    if (zeile.find("libQt6") != std::string::npos) qt.insert(zeile.substr(zeile.find('/')));
  }
  return qt;
}

TEST(AnlaufEntscheidung, OnlyTheInteractiveRoadShowsTheSplashAtOnce) {
  struct Fall {
    std::vector<std::string> argumente;
    std::optional<std::string> vorschalt;
    bool zeigt;
  };
  const std::vector<Fall> faelle{
      {{}, std::nullopt, true},
      {{"--nach-absturz"}, std::nullopt, true},
      {{"aufnahme.wav", "--launcher"}, std::nullopt, true},  // a role only as the first argument
      {{"--LAUNCHER"}, std::nullopt, true},
      {{"--ton-waechter", "123"}, std::nullopt, false},
      {{"--bild-kind"}, std::nullopt, false},
      {{"--sitzung-kind"}, std::nullopt, false},
      {{"--launcher"}, std::nullopt, false},
      {{"--launcher-paket", "p-1"}, std::nullopt, false},
      {{"--launcher-autostart"}, std::nullopt, false},
      {{"--launcher-dienst"}, std::nullopt, false},
      {{"--umwandeln-nach", "mp3", "a.wav"}, std::nullopt, false},
      {{"--extern", "status"}, std::nullopt, false},
      {{"--installer-install"}, std::nullopt, false},
      {{"--installer-updated"}, std::nullopt, false},
      {{"--installer-uninstall"}, std::nullopt, false},
      {{"--legal-product-probe=abc"}, std::nullopt, false},
      {{"x", "--legal-product-probe"}, std::nullopt, false},  // the probe anywhere
      {{}, "4711", false},                                  // the native start window stands in front
      {{}, " 4711\n", false},
      {{}, "0", true},  // no window handle
      {{}, "", true},
      {{}, "kein-fenster", true},
  };
  for (const auto& f : faelle) {
    std::string name;
    for (const auto& a : f.argumente) name += a + " ";
    EXPECT_EQ(zeigt_splash(f.argumente, {f.vorschalt}), f.zeigt) << name << "| " << f.vorschalt.value_or("-");
  }
}

TEST(AnlaufEntscheidung, OnlyTheGuardianAndTheInstallerHooksRunWithoutQt) {
  struct Fall {
    std::vector<std::string> argumente;
    bool ohne;
  };
  const std::vector<Fall> faelle{
      {{"--ton-waechter", "wacht", "j.json", "12", "0"}, true},
      {{"--ton-waechter"}, true},  // the guardian itself answers too few arguments
      {{"--installer-install"}, true},
      {{"--installer-updated"}, true},
      {{"--installer-uninstall"}, true},
      {{"--installer-unbekannt"}, true},
      {{"--ton-waechter", "--legal-product-probe=/tmp/x"}, false},  // the probe's check comes first
      {{"--installer-uninstall", "--legal-product-probe"}, false},
      {{"--TON-WAECHTER"}, false},
      {{"--ton-waechterx"}, false},
      {{"aufnahme.wav", "--ton-waechter"}, false},
      {{"x", "--installer-uninstall"}, false},
      {{"--bild-kind"}, false},
      {{"--extern", "toggle"}, false},
      {{}, false},
  };
  for (const auto& f : faelle) {
    std::string name;
    for (const auto& a : f.argumente) name += a + " ";
    EXPECT_EQ(ohne_qt(f.argumente), f.ohne) << name;
  }
}

TEST(AnlaufEntscheidung, TheModuleLiesBesideTheStartProgram) {
  const std::vector<std::pair<fs::path, fs::path>> faelle{
      {"/opt/quorvel/bin/Quorvel-Daza", "/opt/quorvel/bin/quorvel_programm.so"},
      {"/home/a b/Quorvel/Quorvel-Daza", "/home/a b/Quorvel/quorvel_programm.so"},
      {"/Quorvel-Daza", "/quorvel_programm.so"},
  };
  for (const auto& [programm, modul] : faelle) EXPECT_EQ(modul_pfad(programm), modul) << programm;
}

class AnlaufModul : public testing::DataFolderTest {};

TEST_F(AnlaufModul, EachLoadFailureHasItsCatalogueCode) {
  const fs::path kaputt = work() / "kaputt" / std::string(MODUL_DATEI);
  fs::create_directories(kaputt.parent_path());
  std::ofstream(kaputt, std::ios::binary) << std::string("\x7f" "ELF nur der Anfang, dann Abfall", 32);
  const fs::path ordner_statt_datei = work() / "ordner" / std::string(MODUL_DATEI);
  fs::create_directories(ordner_statt_datei);
  struct Fall {
    fs::path pfad;
    std::string code;
  };
  const std::vector<Fall> faelle{
      {work() / "fehlt" / std::string(MODUL_DATEI), CODE_MODUL_FEHLT},
      {ordner_statt_datei, CODE_MODUL_FEHLT},
      {kaputt, CODE_MODUL_KAPUTT},
      {ANLAUF_OHNE_EINSTIEG, CODE_EINSTIEG_FEHLT},
  };
  for (const auto& f : faelle) {
    auto geladen = modul_laden(f.pfad);
    const auto* fehler = std::get_if<Ladefehler>(&geladen);
    ASSERT_NE(fehler, nullptr) << f.pfad;
    EXPECT_EQ(fehler->code, f.code) << f.pfad;
    EXPECT_TRUE(fehler->text.ends_with("[" + f.code + "]")) << fehler->text;
    EXPECT_NE(fehler->text.find(f.pfad.string()), std::string::npos) << fehler->text;
    EXPECT_TRUE(fehlercodes::ist_gueltig(f.code)) << f.code;
  }
}

TEST_F(AnlaufModul, TheEntryGetsTheArgumentsAndWhatTheStartProgramMade) {
  auto geladen = modul_laden(ANLAUF_MIT_EINSTIEG);
  ASSERT_TRUE(std::holds_alternative<Einstieg>(geladen));
  const Einstieg einstieg = std::get<Einstieg>(geladen);
  std::string a = "Quorvel-Daza", b = "--extern";
  char* argv[] = {a.data(), b.data(), nullptr};
  int argc = 2;
  const Uebergabe leer{};
  EXPECT_EQ(einstieg(&argc, argv, &leer), 42);
  const Uebergabe mit_app{&anwendung(), nullptr};
  EXPECT_EQ(einstieg(&argc, argv, &mit_app), 142);
}

// A crash report names the functions inside the module although the module
// exports none of them.
TEST_F(AnlaufModul, AStackTraceInsideAModuleNamesItsHiddenFunctions) {
  void* modul = ::dlopen(ANLAUF_MIT_EINSTIEG, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(modul, nullptr) << ::dlerror();
  using Stapel = void (*)(void (*)(void*), void*);
  auto stapel = reinterpret_cast<Stapel>(::dlsym(modul, "anlauf_testmodul_stapel"));
  ASSERT_NE(stapel, nullptr);
  std::vector<call_stack::Frame> frames;
  stapel(
      [](void* daten) {
        call_stack::walk([daten](const call_stack::Frame& f) {
          static_cast<std::vector<call_stack::Frame>*>(daten)->push_back(f);
          return true;
        });
      },
      &frames);
  std::vector<std::string> namen;
  for (const auto& f : frames) namen.push_back(f.function + " @ " + f.file);
  auto im_modul = [&](const std::string& funktion) {
    return std::any_of(frames.begin(), frames.end(), [&](const call_stack::Frame& f) {
      return f.function.find(funktion) != std::string::npos && f.file.ends_with("testmodul.cpp") && f.line > 0;
    });
  };
  EXPECT_TRUE(im_modul("tief_im_testmodul")) << ::testing::PrintToString(namen);
  EXPECT_TRUE(im_modul("anlauf_testmodul_stapel")) << ::testing::PrintToString(namen);
}

TEST_F(AnlaufModul, WithoutItsModuleTheStartProgramSaysSoAndEndsWithStatusOne) {
  const fs::path allein = work() / "allein";
  fs::create_directories(allein);
  fs::copy_file(QUORVEL_EXE, allein / "Quorvel-Daza");
  const fs::path aus = work() / "allein.out";
  EXPECT_EQ(laufen(allein / "Quorvel-Daza", aus), 1);
  const std::string ausgabe = lesen(aus);
  EXPECT_NE(ausgabe.find("[S-301]"), std::string::npos) << ausgabe;
  EXPECT_NE(ausgabe.find((allein / std::string(MODUL_DATEI)).string()), std::string::npos) << ausgabe;
}

// The roles without Qt have no program module to fall back on: the guardian
// ends with status 1, a hook with 0 and the installer's own line.
TEST_F(AnlaufModul, WithoutTheModuleWithoutQtTheGuardianFailsAndAHookStillEndsWithZero) {
  const fs::path allein = work() / "allein";
  fs::create_directories(allein);
  fs::copy_file(QUORVEL_EXE, allein / "Quorvel-Daza");
  struct Fall {
    std::vector<std::string> argumente;
    int status;
    std::string zeile;
  };
  const std::vector<Fall> faelle{
      {{"--ton-waechter", "wacht", (work() / "j.json").string(), "1", "0"}, 1, "Quorvel: "},
      {{"--installer-uninstall"}, 0, "[Installer] Haken --installer-uninstall fehlgeschlagen: "},
  };
  for (const auto& f : faelle) {
    const fs::path aus = work() / (f.argumente.front() + ".out");
    EXPECT_EQ(laufen(allein / "Quorvel-Daza", aus, f.argumente), f.status) << f.argumente.front();
    const std::string ausgabe = lesen(aus);
    EXPECT_NE(ausgabe.find(f.zeile), std::string::npos) << ausgabe;
    EXPECT_NE(ausgabe.find((allein / std::string(OHNE_QT_DATEI)).string() + " fehlt"), std::string::npos) << ausgabe;
    EXPECT_NE(ausgabe.find("[S-301]"), std::string::npos) << ausgabe;
  }
}

// The guardian waits through the program's whole session: it maps no Qt
// while it waits, and still clears up once the program is gone.
TEST_F(AnlaufModul, TheGuardianMapsNoQtWhileItWaitsAndClearsUpAfterTheEnd) {
  const pid_t sitzung = starten("/bin/sleep", {"600"}, work() / "sitzung.out");
  ASSERT_GT(sitzung, 0);
  const fs::path journal = work() / "ton.json";
  // A record of another format: the guardian throws it away at the end.
  std::ofstream(journal) << R"({"pid": )" << sitzung << R"(, "fassung": "alt", "sitzungen": []})";
  const pid_t waechter = starten(QUORVEL_EXE, {"--ton-waechter", "wacht", journal.string(), std::to_string(sitzung), "0"},
                                 work() / "waechter.out");
  ASSERT_GT(waechter, 0);
  const fs::path log = journal.string() + ".log";
  ASSERT_TRUE(bis([&] { return lesen(log).find("wartet auf Quorvel") != std::string::npos; })) << lesen(log);
  EXPECT_EQ(qt_bibliotheken(waechter), std::set<std::string>{});
  EXPECT_TRUE(fs::exists(journal)) << "nothing is restored while the session lives";
  ::kill(sitzung, SIGKILL);
  EXPECT_EQ(status_von(sitzung), -1);
  EXPECT_EQ(status_von(waechter), 0) << lesen(work() / "waechter.out");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_NE(lesen(log).find("Journal unbrauchbar, verworfen"), std::string::npos) << lesen(log);
}

}  // namespace
}  // namespace quorvel::anlauf

namespace quorvel::anlauf {
namespace {

// The words of a menu command, with its double quotes.
std::vector<std::string> befehl_woerter(const std::string& befehl) {
  std::vector<std::string> aus;
  std::string wort;
  bool in_quote = false, da = false;
  for (char c : befehl) {
    if (c == '"') {
      in_quote = !in_quote;
      da = true;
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

class AnlaufUmwandeln : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    pipe_ = "quorvel-anlauf-umwandeln-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::setenv("QUORVEL_UMWANDELN_PIPE", pipe_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUORVEL_UMWANDELN_PIPE");
    DataFolderTest::TearDown();
  }
  // The menu's command for `ziel` on `datei`, as a file manager runs it.
  std::vector<std::string> menue_befehl(const std::string& ziel, const fs::path& datei) {
    auto worte = befehl_woerter(rechtsklick::menue_plan::befehl_fuer("\"" + std::string(QUORVEL_EXE) + "\"", ziel));
    for (auto& w : worte) {
      if (w == "%1") w = datei.string();
    }
    return {worte.begin() + 1, worte.end()};
  }
  std::string pipe_;
};

}  // namespace

TEST_F(AnlaufUmwandeln, TheMenusCommandConvertsBesideTheFile) {
  const auto quelle = work() / "brief.txt";
  std::ofstream(quelle) << "Sehr geehrte Damen und Herren\n";
  EXPECT_EQ(laufen(QUORVEL_EXE, work() / "aus.txt", menue_befehl("html", quelle)), 0) << lesen(work() / "aus.txt");
  EXPECT_NE(lesen(work() / "brief.html").find("Sehr geehrte Damen und Herren"), std::string::npos);
}

TEST_F(AnlaufUmwandeln, ASenderHandsOverWithoutMappingQt) {
  namespace kanal = platform::kanal;
  using namespace std::chrono_literals;
  auto sammler = kanal::Hoerer::oeffnen(eingaenge::explorer_umwandeln::kanal_name("\\\\.\\pipe\\" + pipe_));
  ASSERT_TRUE(sammler);
  const auto quelle = work() / "lied.wav";
  const pid_t sender = starten(QUORVEL_EXE, menue_befehl("mp3", quelle), work() / "aus.txt");
  ASSERT_GT(sender, 0);
  auto v = sammler->annehmen();
  ASSERT_TRUE(v);
  const auto anfrage = eingaenge::explorer_umwandeln::Anfrage::aus_bytes(
      v->lesen(eingaenge::explorer_umwandeln::MAX_NACHRICHT, kanal::Uhr::now() + 60s).value_or(""));
  ASSERT_TRUE(anfrage);
  EXPECT_EQ(anfrage->dateien, std::vector<std::string>{quelle.string()});
  // The sender waits for its receipt now: everything it maps is mapped.
  EXPECT_EQ(qt_bibliotheken(sender), std::set<std::string>{});
  ASSERT_TRUE(v->schreiben("ok", kanal::Uhr::now() + 60s));
  EXPECT_EQ(status_von(sender), 0);
  EXPECT_FALSE(fs::exists(work() / "lied.mp3"));
}

// On a desktop the process that converts shows the notice window: a real
// window of the conversion on the tests' X server while it runs and for
// the moment after, which then closes itself and lets the process end.
TEST_F(AnlaufUmwandeln, TheMenusCommandShowsTheNoticeWindowOnADesktop) {
  if (!testing::auf_x_server(false)) return;
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  const auto quelle = work() / "brief.txt";
  std::ofstream(quelle) << "Sehr geehrte Damen und Herren\n";
  const fs::path aus = work() / "aus.txt";
  const pid_t p = starten(QUORVEL_EXE, menue_befehl("html", quelle), aus);
  ASSERT_GT(p, 0);
  // A shown window of the notice window's application class.
  const auto xwininfo = [&](const std::vector<std::string>& argumente) {
    std::vector<std::string> a{"-display", display};
    a.insert(a.end(), argumente.begin(), argumente.end());
    const auto r = platform::run_process({"/usr/bin/xwininfo", a, {}, std::chrono::seconds(20)});
    return r.ok() ? r.value.out : std::string();
  };
  std::string titel;
  const auto gezeigt = [&] {
    std::istringstream baum(xwininfo({"-root", "-tree"}));
    for (std::string zeile; std::getline(baum, zeile);) {
      if (zeile.find("(\"quorvel-umwandeln\"") == std::string::npos) continue;
      std::istringstream w(zeile);
      std::string id;
      w >> id;
      if (xwininfo({"-id", id}).find("Map State: IsViewable") == std::string::npos) continue;
      const auto auf = zeile.find('"'), zu = zeile.find("\":");
      titel = auf != std::string::npos && zu != std::string::npos ? zeile.substr(auf + 1, zu - auf - 1) : "";
      return true;
    }
    return false;
  };
  ASSERT_TRUE(testing::wait_until(gezeigt, std::chrono::seconds(60))) << lesen(aus);
  // The window speaks the run's language: its title is a sentence, not its key.
  EXPECT_FALSE(titel.empty());
  EXPECT_EQ(titel.find("explorer_umw"), std::string::npos) << titel;
  EXPECT_FALSE(qt_bibliotheken(p).empty());
  EXPECT_EQ(status_von(p), 0) << lesen(aus);
  EXPECT_NE(lesen(work() / "brief.html").find("Sehr geehrte Damen und Herren"), std::string::npos);
  EXPECT_EQ(lesen(aus).find("Hinweisfenster nicht baubar"), std::string::npos) << lesen(aus);
}

}  // namespace quorvel::anlauf
