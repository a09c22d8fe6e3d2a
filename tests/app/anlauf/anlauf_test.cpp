#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "app/anlauf/anwendung.h"
#include "core/call_stack.h"
#include "core/fehlercodes.h"
#include "data_folders.h"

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

// Runs `programm` without arguments to its end, its output in `aus`; the
// exit status, or -1 when it did not start or did not end normally.
int laufen(const fs::path& programm, const fs::path& aus) {
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  std::string name = programm.string();
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const int fehler = ::posix_spawn(&pid, name.c_str(), &aktionen, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehler != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace quorvel::anlauf
