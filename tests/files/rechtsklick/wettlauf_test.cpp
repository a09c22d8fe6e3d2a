#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "data_folders.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/menue_texte.h"
#include "helper_process.h"
#include "platform/registry.h"
#include "test_files.h"

namespace quorvel::rechtsklick {
namespace {

namespace fs = std::filesystem;
using namespace explorer_menue;

const std::string W = "Software\\Probe\\Wettlauf";
const std::vector<std::string> ENDUNGEN{".mp3", ".mov", ".txt", ".pptx"};

konverter::ziele::Faehigkeiten alle() {
  konverter::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

Abgleich abgleich_fuer(const fs::path& ordner, const std::string& sprache) {
  Abgleich a;
  a.sprache = sprache;
  a.wurzel = W;
  a.endungen = ENDUNGEN;
  a.faehig = alle();
  a.teile = [p = ordner / "Quorvel-Daza"] { return std::vector<fs::path>{p}; };
  a.sperrdatei = ordner / "rechtsklick.lock";
  return a;
}

// The helper: one reconciliation in the language QUORVEL_RK_HELFER names,
// against the store file the environment names, then out.
const bool HELFER = [] {
  const char* sprache = std::getenv("QUORVEL_RK_HELFER");
  const char* ordner = std::getenv("QUORVEL_RK_ORDNER");
  if (sprache == nullptr || ordner == nullptr) return false;
  menue_texte::katalog_ordner_setzen(fs::path(ordner) / "ohne_kataloge");
  quorvel::testing::write_file(fs::path(ordner) / (std::string("gestartet-") + sprache), "");
  const auto erst = abgleichen(true, abgleich_fuer(ordner, "fr"));
  const auto letzt = abgleichen(true, abgleich_fuer(ordner, sprache));
  std::_Exit(erst && erst->ok && letzt && letzt->ok ? 0 : 1);
}();

std::optional<std::string> text(const std::string& key, const std::string& name) {
  const auto r = platform::registry_read_value(platform::Hive::CurrentUser, key, name);
  if (!r.ok()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&r.value)) return *s;
  return std::nullopt;
}

// Reconciliations of several processes on one registry file take turns:
// the menu left behind is wholly one of them, never a mix of two.
TEST(MenueWettlauf, ProzesseSchreibenNacheinander) {
  const fs::path ordner = quorvel::testing::fresh_directory("wettlauf");
  fs::create_directories(ordner / "ohne_kataloge");
  quorvel::testing::write_file(ordner / "Quorvel-Daza", "#!");
  const fs::path datei = ordner / "registry.txt";
  platform::registry_use_file(datei);
  platform::clear_registry();
  platform::registry_accept_writes(true);
  menue_texte::katalog_ordner_setzen(ordner / "ohne_kataloge");
  ::setenv("QUORVEL_RK_ORDNER", ordner.c_str(), 1);
  ::setenv("QUORVEL_REGISTRY_DATEI", datei.c_str(), 1);
  std::vector<pid_t> helfer;
  for (const char* sprache : {"de", "en", "de", "en"}) {
    const pid_t pid = quorvel::testing::helfer_starten(std::string("QUORVEL_RK_HELFER=") + sprache);
    ASSERT_GT(pid, 0);
    helfer.push_back(pid);
  }
  for (pid_t pid : helfer) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ::unsetenv("QUORVEL_RK_ORDNER");
  ::unsetenv("QUORVEL_REGISTRY_DATEI");
  const auto z = zustand({.wurzel = W, .endungen = ENDUNGEN, .reg = nullptr, .zerlege = {}, .paket_ordner = std::nullopt});
  EXPECT_TRUE(z.an());
  ASSERT_EQ(z.staende.size(), 1u);
  const std::string titel = *text(layout::pfad(W, ".mp3"), "MUIVerb");
  const std::string sprache = titel == menue_texte::titel_fuer("de") ? "de" : "en";
  EXPECT_EQ(titel, menue_texte::titel_fuer(sprache));
  const auto plan = menue_plan::plan_bauen(sprache, {.endungen = ENDUNGEN, .faehig = alle(), .gesperrt = std::nullopt});
  const std::string basis = "\"" + (ordner / "Quorvel-Daza").string() + "\"";
  EXPECT_EQ(*z.staende.begin(), layout::fingerabdruck(plan, basis, (ordner / "Quorvel-Daza").string(), titel));
  for (const auto& e : ENDUNGEN) EXPECT_EQ(text(layout::pfad(W, e), "MUIVerb"), titel) << e;
  platform::clear_registry();
  platform::registry_use_file({});
}

// While one writer holds the lock, a reconcile of another process writes
// nothing; it goes on once the lock is free.
TEST(MenueWettlauf, FremderProzessWartetAufDieSperre) {
  const fs::path ordner = quorvel::testing::fresh_directory("sperre");
  fs::create_directories(ordner / "ohne_kataloge");
  quorvel::testing::write_file(ordner / "Quorvel-Daza", "#!");
  const fs::path datei = ordner / "registry.txt";
  platform::registry_use_file(datei);
  platform::clear_registry();
  platform::registry_accept_writes(true);
  ::setenv("QUORVEL_RK_ORDNER", ordner.c_str(), 1);
  ::setenv("QUORVEL_REGISTRY_DATEI", datei.c_str(), 1);
  pid_t pid = -1;
  unter_sperre(ordner / "rechtsklick.lock", [&] {
    pid = quorvel::testing::helfer_starten("QUORVEL_RK_HELFER=de");
    ASSERT_GT(pid, 0);
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(ordner / "gestartet-de") && std::chrono::steady_clock::now() < frist) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(ordner / "gestartet-de"));
    // Give a helper that ignored the lock ample time to write.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(platform::registry_open_key(platform::Hive::CurrentUser, layout::pfad(W, ".mp3")).ok());
  });
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::unsetenv("QUORVEL_RK_ORDNER");
  ::unsetenv("QUORVEL_REGISTRY_DATEI");
  EXPECT_TRUE(zustand({.wurzel = W, .endungen = ENDUNGEN, .reg = nullptr, .zerlege = {}, .paket_ordner = std::nullopt}).an());
  platform::clear_registry();
  platform::registry_use_file({});
}

}  // namespace
}  // namespace quorvel::rechtsklick
