#include "discord/bot/pfade.h"

#include <gtest/gtest.h>

#include <set>

#include "data_folders.h"
#include "scoped_env.h"

namespace quorvel::discord_bot::pfade {
namespace {

namespace fs = std::filesystem;

class PfadeTest : public testing::DataFolderTest {};

TEST_F(PfadeTest, BasisFolgtLocalappdataBeimBau) {
  testing::ScopedEnv env("LOCALAPPDATA", (root() / "D").string());
  Pfade vorher;
  EXPECT_EQ(vorher.basis(), root() / "D" / "Quorvel" / "discord-bot");
  ::setenv("LOCALAPPDATA", (root() / "E").c_str(), 1);
  EXPECT_EQ(vorher.basis(), root() / "D" / "Quorvel" / "discord-bot");
  EXPECT_EQ(Pfade().basis(), root() / "E" / "Quorvel" / "discord-bot");
  for (const char* leer : std::initializer_list<const char*>{"", nullptr}) {
    if (leer) ::setenv("LOCALAPPDATA", leer, 1); else ::unsetenv("LOCALAPPDATA");
    testing::ScopedEnv heim("HOME", home().string());
    EXPECT_EQ(Pfade().basis(), home() / "AppData" / "Local" / "Quorvel" / "discord-bot");
  }
}

TEST_F(PfadeTest, EigenschaftenBerechnenOhneAnzulegen) {
  Pfade p(work() / "x");
  EXPECT_EQ(p.pid_datei(), work() / "x" / "kinder.json");
  EXPECT_EQ(p.lizenzen(), work() / "x" / "bausteine" / "lizenzen");
  EXPECT_EQ(p.piper_ausgabe(), work() / "x" / "tmp" / "piper");
  EXPECT_EQ(p.einstellungen(), work() / "x" / "einstellungen.json");
  EXPECT_FALSE(fs::exists(work() / "x"));
}

TEST_F(PfadeTest, AnlegenMachtGenauVierOrdner) {
  Pfade p(work() / "basis");
  p.anlegen();
  p.anlegen();
  std::set<fs::path> da;
  for (const auto& e : fs::recursive_directory_iterator(p.basis())) da.insert(e.path());
  EXPECT_EQ(da, (std::set<fs::path>{p.bausteine(), p.daten(), p.logs()}));
}

TEST_F(PfadeTest, PlatzOrdnerIstDerNaechsteVorhandene) {
  fs::create_directories(work() / "a");
  EXPECT_EQ(platz_ordner(work() / "a" / "b" / "c"), work() / "a");
  EXPECT_EQ(platz_ordner(work() / "a"), work() / "a");
  EXPECT_EQ(platz_ordner("/gibt-es-nicht-x/y"), fs::path("/"));
}

TEST_F(PfadeTest, UeberschreibungNurWoEntwicklerteileErlaubtSind) {
  testing::ScopedEnv env(std::string(ENV_LLM), "/irgendwo/model.gguf");
  EXPECT_EQ(override_pfad(ENV_LLM, true), fs::path("/irgendwo/model.gguf"));
  // A packaged build would run whatever the variable names.
  EXPECT_EQ(override_pfad(ENV_LLM, false), std::nullopt);
  testing::ScopedEnv leer(std::string(ENV_LLM), "");
  EXPECT_EQ(override_pfad(ENV_LLM, true), std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord_bot::pfade
