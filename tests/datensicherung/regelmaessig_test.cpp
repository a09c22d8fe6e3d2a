#include <gtest/gtest.h>

#include "../core/test_einstellungen.h"
#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/text/utf.h"
#include "fixture.h"

namespace quorvel::datensicherung {
namespace {

using quorvel::testing::TestEinstellungen;

class Regelmaessig : public testing::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    schreiben(daten() / "config.json", R"({"a": 1})");
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    Fixture::TearDown();
  }
  double sekunden() const { return std::chrono::duration<double>(jetzt.time_since_epoch()).count(); }
  std::optional<fs::path> sichern(TestEinstellungen& cfg) {
    return regelmaessig_sichern(cfg, std::nullopt, work() / "Ziel", daten());
  }
};

TEST_F(Regelmaessig, ConsentSpacingAndChecksumDecideWhetherAPackageIsWritten) {
  TestEinstellungen aus;
  EXPECT_FALSE(sichern(aus));
  EXPECT_EQ(aus.daten, Json::object());

  TestEinstellungen cfg(Json{{"sicherung_aktiv", true}, {"sicherung_fehler", "alt"}});
  const auto erst = sichern(cfg);
  ASSERT_TRUE(erst);
  EXPECT_EQ(erst->filename(), "regelmaessig-2026-03-01.qvs");
  EXPECT_EQ(cfg.daten["sicherung_letzte_zeit"], sekunden());
  EXPECT_EQ(cfg.daten["sicherung_hash"], inhalts_hash(auspacken(lesen_datei(*erst))));
  EXPECT_EQ(cfg.daten["sicherung_fehler"], "");

  weiter(19 * 3600);
  schreiben(daten() / "config.json", R"({"a": 2})");
  EXPECT_FALSE(sichern(cfg));
  weiter(2 * 3600);
  const auto zweit = sichern(cfg);
  ASSERT_TRUE(zweit);
  EXPECT_EQ(zweit->filename(), "regelmaessig-2026-03-02.qvs");

  // Unchanged data: only the time moves on.
  weiter(21 * 3600);
  const Json hash = cfg.daten["sicherung_hash"];
  EXPECT_FALSE(sichern(cfg));
  EXPECT_EQ(cfg.daten["sicherung_letzte_zeit"], sekunden());
  EXPECT_EQ(cfg.daten["sicherung_hash"], hash);

  // A last time in the future counts as now: the backup waits one spacing, not for good.
  cfg.daten["sicherung_letzte_zeit"] = sekunden() + 365 * 86400.0;
  schreiben(daten() / "config.json", R"({"a": 3})");
  EXPECT_FALSE(sichern(cfg));
  EXPECT_EQ(cfg.daten["sicherung_letzte_zeit"], sekunden());
  weiter(20 * 3600);
  EXPECT_TRUE(sichern(cfg));
}

TEST_F(Regelmaessig, AFailureIsRecordedCutAndTheBookkeepingStays) {
  TestEinstellungen cfg(Json{{"sicherung_aktiv", true}, {"sicherung_ordner", (work() / "eigen" / "tief").string()}});
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::error_code(ENOSPC, std::generic_category()) : std::error_code();
  });
  EXPECT_FALSE(regelmaessig_sichern(cfg, std::nullopt, std::nullopt, daten()));
  const std::string fehler = cfg.daten["sicherung_fehler"];
  EXPECT_TRUE(fehler.starts_with("Die Sicherung konnte nicht geschrieben werden (")) << fehler;
  EXPECT_FALSE(cfg.daten.contains("sicherung_letzte_zeit"));
  atomic_file::set_fault_injector(nullptr);

  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  EXPECT_FALSE(regelmaessig_sichern(cfg, std::nullopt, std::nullopt, daten()));
  EXPECT_EQ(cfg.daten["sicherung_fehler"],
            "Der Windows-Benutzerschutz ist nicht verfügbar. Es wird nichts unverschlüsselt gesichert.");
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);

  const auto pfad = regelmaessig_sichern(cfg, std::nullopt, std::nullopt, daten());
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->parent_path(), work() / "eigen" / "tief");
  EXPECT_EQ(cfg.daten["sicherung_fehler"], "");

  // The failure text is kept to 200 characters.
  cfg.daten["sicherung_letzte_zeit"] = 0;
  cfg.daten["sicherung_hash"] = "";
  struct Lang : std::error_category {
    const char* name() const noexcept override { return "lang"; }
    std::string message(int) const override { return std::string(300, 'y'); }
  };
  static const Lang lang;
  atomic_file::set_fault_injector([&](atomic_file::Step, const fs::path&) { return std::error_code(1, lang); });
  EXPECT_FALSE(regelmaessig_sichern(cfg, std::nullopt, std::nullopt, daten()));
  EXPECT_EQ(text::from_utf8(cfg.daten["sicherung_fehler"].get<std::string>()).size(), 200u);
}

TEST_F(Regelmaessig, TheFirstStartOfANewVersionSavesThePreviousState) {
  EXPECT_FALSE(vor_update_sichern("", daten()));
  EXPECT_FALSE(fs::exists(daten() / STAND_DATEI));

  const auto erst = vor_update_sichern("1.0 beta/2", daten(), lokal());
  ASSERT_TRUE(erst);
  EXPECT_EQ(erst->filename(), "vor-update-unbekannt-zu-1.0_beta_2-20260301-090000.qvs");
  EXPECT_EQ(lesen_datei(daten() / STAND_DATEI), R"({"zuletzt": "1.0 beta/2"})");
  EXPECT_FALSE(vor_update_sichern("1.0 beta/2", daten(), lokal()));
  EXPECT_EQ(sicher(std::string(50, 'a') + "ü"), std::string(40, 'a'));
  EXPECT_EQ(sicher("ü"), "_");
  EXPECT_EQ(sicher(""), "x");

  // Data that exist but cannot be read now: no snapshot and no stamp.
  const fs::path andere = work() / "andere";
  schreiben(andere / "discord_setup.json", "{kaputt");
  EXPECT_FALSE(vor_update_sichern("2.0", andere));
  EXPECT_FALSE(fs::exists(andere / STAND_DATEI));
  // No data at all: no snapshot, but the stamp.
  EXPECT_FALSE(vor_update_sichern("2.0", work() / "leer"));
  EXPECT_EQ(stand_lesen(work() / "leer"), "2.0");
}

}  // namespace
}  // namespace quorvel::datensicherung
