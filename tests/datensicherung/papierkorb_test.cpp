#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/papierkorb.h"
#include "platform/registry.h"
#include "update/papierkorb/daten_papierkorb.h"
#include "update/papierkorb/papierkorb.h"

namespace quorvel::daten_papierkorb {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
namespace korb = platform::papierkorb;

const std::string VOLUMEN_KEY = std::string(BITBUCKET_KEY) + "\\Volume\\{00000000-0000-0000-0000-000000000001}";

class Papierkorb : public datensicherung::testing::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    sim.ablage = work() / "Papierkorb";
    korb::simulieren(sim);
  }
  void TearDown() override {
    korb::simulieren(std::nullopt);
    platform::clear_registry();
    Fixture::TearDown();
  }
  korb::Simulation sim;
};

TEST_F(Papierkorb, TheBinIsAskedFirstAndRefusesOnlyOnClearSigns) {
  const fs::path datei = work() / "aufnahme.wav";
  schreiben(datei, std::string(2 * 1024 * 1024, 'x'));
  struct Fall {
    std::string was;
    std::function<void()> einrichten;
    std::string grund;
  };
  const std::vector<Fall> faelle = {
      {"nothing set", [] {}, ""},
      {"removable drive", [&] { sim.drive_type = korb::DRIVE_REMOVABLE; }, "Laufwerk ohne Papierkorb"},
      {"network drive", [&] { sim.drive_type = korb::DRIVE_REMOTE; }, "Laufwerk ohne Papierkorb"},
      {"policy of the machine",
       [] {
         platform::registry_set_value(Hive::CurrentUser, POLICY_KEY, "NoRecycleFiles", std::uint32_t{0});
         platform::registry_set_value(Hive::LocalMachine, POLICY_KEY, "NoRecycleFiles", std::uint32_t{1});
       },
       "Papierkorb per Richtlinie abgeschaltet"},
      {"global delete at once",
       [] {
         platform::registry_set_value(Hive::CurrentUser, VOLUMEN_KEY, "NukeOnDelete", std::uint32_t{0});
         platform::registry_set_value(Hive::CurrentUser, BITBUCKET_KEY, "NukeOnDelete", std::uint32_t{1});
       },
       "Papierkorb für dieses Laufwerk abgeschaltet"},
      // Without a volume name the global key still holds.
      {"global delete at once, no volume name",
       [&] {
         sim.volume.reset();
         platform::registry_set_value(Hive::CurrentUser, BITBUCKET_KEY, "NukeOnDelete", std::uint32_t{1});
       },
       "Papierkorb für dieses Laufwerk abgeschaltet"},
      {"too large for the volume",
       [] { platform::registry_set_value(Hive::CurrentUser, VOLUMEN_KEY, "MaxCapacity", std::uint32_t{1}); },
       "Zu groß für den Papierkorb"},
      {"fits exactly",
       [&] {
         schreiben(datei, std::string(1024 * 1024, 'x'));
         platform::registry_set_value(Hive::CurrentUser, VOLUMEN_KEY, "MaxCapacity", std::uint32_t{1});
       },
       ""},
      {"no size test at 0",
       [] { platform::registry_set_value(Hive::CurrentUser, BITBUCKET_KEY, "MaxCapacity", std::uint32_t{0}); }, ""},
      {"unreadable keys are skipped",
       [] {
         platform::registry_deny(Hive::CurrentUser, POLICY_KEY, true, true);
         platform::registry_deny(Hive::CurrentUser, BITBUCKET_KEY, true, true);
       },
       ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    platform::clear_registry();
    sim = korb::Simulation{};
    sim.ablage = work() / "Papierkorb";
    schreiben(datei, std::string(1024 * 1024 + 1, 'x'));
    f.einrichten();
    korb::simulieren(sim);
    EXPECT_EQ(papierkorb_aus(datei.string()), f.grund);
    EXPECT_EQ(wegwerfen(datei), f.grund.empty());
    EXPECT_EQ(fs::exists(datei), !f.grund.empty());
    // A single file is kept where the bin would not keep it, too.
    EXPECT_EQ(papierkorb::in_papierkorb(datei), f.grund.empty());
    EXPECT_EQ(fs::exists(datei), !f.grund.empty());
    fs::remove_all(work() / "Papierkorb");
  }
}

TEST_F(Papierkorb, LongPathsFailedMovesAndFolders) {
  const fs::path ordner = work() / std::string(200, 'o');
  const fs::path lang = ordner / std::string(259 - ordner.string().size() - 1, 'd');
  schreiben(lang, "x");
  EXPECT_EQ(papierkorb_aus(lang.string()), "");
  EXPECT_EQ(papierkorb_aus(lang.string() + "x"), "Pfad zu lang für den Papierkorb");

  const fs::path datei = work() / "a.txt";
  schreiben(datei, "x");
  EXPECT_FALSE(wegwerfen(work() / "fehlt"));
  EXPECT_TRUE(papierkorb::in_papierkorb(work() / "fehlt"));
  fs::create_directories(work() / "ordner");
  EXPECT_FALSE(papierkorb::in_papierkorb(work() / "ordner"));
  for (auto [code, abgebrochen, bleibt] : {std::tuple{5, false, false}, {0, true, false}, {0, false, true}}) {
    sim.code = code;
    sim.abgebrochen = abgebrochen;
    sim.bleibt_liegen = bleibt;
    korb::simulieren(sim);
    EXPECT_FALSE(wegwerfen(datei));
    EXPECT_FALSE(papierkorb::in_papierkorb(datei));
    EXPECT_TRUE(fs::exists(datei));
  }
  sim = korb::Simulation{};
  sim.ablage = work() / "Papierkorb";
  korb::simulieren(sim);
  EXPECT_TRUE(wegwerfen(work() / "ordner"));
  EXPECT_TRUE(fs::is_directory(work() / "Papierkorb" / "ordner"));

  // The size count stops once the limit is passed.
  for (int i = 0; i < 5; ++i) schreiben(work() / "viel" / std::to_string(i), std::string(100, 'x'));
  EXPECT_TRUE(zu_gross((work() / "viel").string(), 450));
  EXPECT_FALSE(zu_gross((work() / "viel").string(), 500));
  EXPECT_FALSE(zu_gross((work() / "fehlt").string(), 0));
}

TEST_F(Papierkorb, TheDesktopTrashKeepsTheFileAndWhereItCameFrom) {
  korb::simulieren(std::nullopt);
  const fs::path datei = work() / "mein text.txt";
  schreiben(datei, "inhalt");
  schreiben(work() / "zweit" / "mein text.txt", "zwei");
  ASSERT_TRUE(wegwerfen(datei));
  ASSERT_TRUE(papierkorb::in_papierkorb(work() / "zweit" / "mein text.txt"));
  EXPECT_FALSE(fs::exists(datei));
  // The test's data folders lie on one file system with its home.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME")
                                                                : (home() / ".local" / "share").c_str()) /
                         "Trash";
  EXPECT_EQ(lesen_datei(trash / "files" / "mein text.txt"), "inhalt");
  EXPECT_EQ(lesen_datei(trash / "files" / "mein text.txt.2"), "zwei");
  const std::string info = lesen_datei(trash / "info" / "mein text.txt.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + work().string() + "/mein%20text.txt\nDeletionDate="))
      << info;
}

}  // namespace
}  // namespace quorvel::daten_papierkorb
