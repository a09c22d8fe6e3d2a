#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/kaputt_sicherung.h"
#include "data_folders.h"
#include "discord/nachweis/datei.h"
#include "discord/qt/discord_setup.h"
#include "qt_app.h"
#include "test_files.h"

namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

constexpr const char* STORAGE = "discord.setup.error.storage";
constexpr const char* HIER = "c0ffee";

// A service over a proof file of the test's own, built for context HIER.
class SetupNachweis : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path datei() const { return work() / NACHWEIS_DATEI; }
  std::unique_ptr<DiscordSetup> dienst(std::vector<std::string> aliase = {}) {
    SetupOptionen o;
    o.store_path = datei();
    o.context_id = HIER;
    o.context_aliases = std::move(aliase);
    return std::make_unique<DiscordSetup>(nullptr, std::move(o));
  }
  void ablegen(const std::string& json) { write_file(datei(), json); }
  static std::string beweis(const std::string& felder) {
    return "{\"schema\": 1, \"keySent\": true, \"configured\": true, " + felder + "}";
  }
  static void scheitern() {
    atomic_file::set_fault_injector(
        [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  }
  static QVariant feld(const DiscordSetup& d, const char* k) { return d.snapshot().value(k); }
  static int kaputt_kopien() { return static_cast<int>(kaputt_sicherung::offene_meldungen().size()); }
};

TEST_F(SetupNachweis, WhatALoadMakesOfTheFile) {
  const struct {
    const char* fall;
    std::string json;
    int step, station;
    bool configured, passed, profil;
    const char* verification;
  } faelle[] = {
      {"manual proof", beweis(R"("testPassed": true, "verification": "manual", "contextId": "c0ffee", "step": 3, "keyStation": 3)"), 3, 3, true, true, false, "manual"},
      {"manual proof of another context", beweis(R"("testPassed": true, "verification": "manual", "contextId": "fremd", "step": 4, "keyStation": 3)"), 2, 3, true, false, false, "none"},
      {"profile proof, any context", beweis(R"("profileVerified": true, "verification": "profile", "contextId": "x", "step": 4, "keyStation": 3)"), 4, 3, true, false, true, "profile"},
      {"keySent 1", R"({"schema": 1, "keySent": 1, "configured": true, "step": 1})", 1, 0, false, false, false, "none"},
      {"keySent as text", R"({"schema": 1, "keySent": "true", "configured": true})", 0, 0, false, false, false, "none"},
      {"configured without proof, station 2", beweis(R"("keyStation": 2, "step": 3)"), 1, 3, false, false, false, "none"},
      {"configured without proof, station 3", beweis(R"("keyStation": 3, "step": 4)"), 2, 3, true, false, false, "none"},
      {"step 9", beweis(R"("profileVerified": true, "verification": "profile", "step": 9, "keyStation": 3)"), 4, 3, true, false, true, "profile"},
      {"step -3", beweis(R"("profileVerified": true, "verification": "profile", "step": -3, "keyStation": 3)"), 0, 3, true, false, true, "profile"},
      {"step as text", beweis(R"("profileVerified": true, "verification": "profile", "step": " 3 ", "keyStation": 3)"), 3, 3, true, false, true, "profile"},
      {"step 2.7", beweis(R"("profileVerified": true, "verification": "profile", "step": 2.7, "keyStation": 3)"), 2, 3, true, false, true, "profile"},
      {"step true", beweis(R"("profileVerified": true, "verification": "profile", "step": true, "keyStation": 3)"), 1, 3, true, false, true, "profile"},
      {"station 7", beweis(R"("profileVerified": true, "verification": "profile", "keyStation": 7)"), 0, 0, true, false, true, "profile"},
      {"station 2.0 without proof", beweis(R"("keyStation": 2.0)"), 1, 3, false, false, false, "none"},
      {"station true", beweis(R"("profileVerified": true, "verification": "profile", "keyStation": true)"), 0, 0, true, false, true, "profile"},
      {"manual claim with the profile flag", beweis(R"("verification": "manual", "profileVerified": true, "testPassed": false, "keyStation": 3, "contextId": "c0ffee")"), 0, 3, true, false, false, "none"},
  };
  for (const auto& f : faelle) {
    ablegen(f.json);
    const auto d = dienst();
    EXPECT_EQ(feld(*d, "error").toString(), "") << f.fall;
    EXPECT_EQ(feld(*d, "step").toInt(), f.step) << f.fall;
    EXPECT_EQ(feld(*d, "keyStation").toInt(), f.station) << f.fall;
    EXPECT_EQ(feld(*d, "configured").toBool(), f.configured) << f.fall;
    EXPECT_EQ(feld(*d, "testPassed").toBool(), f.passed) << f.fall;
    EXPECT_EQ(feld(*d, "profileVerified").toBool(), f.profil) << f.fall;
    EXPECT_EQ(feld(*d, "verification").toString(), f.verification) << f.fall;
    EXPECT_TRUE(d->_unveraendert_seit_laden()) << f.fall;
  }
}

TEST_F(SetupNachweis, AnAliasCountsLikeTheOwnContext) {
  ablegen(beweis(R"("testPassed": true, "verification": "manual", "contextId": "alt", "step": 4, "keyStation": 3)"));
  EXPECT_TRUE(feld(*dienst({"", "alt"}), "testPassed").toBool());
  EXPECT_FALSE(feld(*dienst(), "testPassed").toBool());
}

TEST_F(SetupNachweis, UnusableFilesShowTheStorageErrorAndKeepACopyUnlessOnlyTheSchemaDiffers) {
  const struct {
    const char* fall;
    std::string json;
    bool kopie;
  } faelle[] = {
      {"array", "[1]", true},
      {"not JSON", "{\"schema\": 1,", true},
      {"step null", beweis(R"("step": null)"), true},
      {"step a list", beweis(R"("step": [1])"), true},
      {"step other text", beweis(R"("step": "drei")"), true},
      {"schema 2", R"({"schema": 2, "keySent": true})", false},
      {"schema as text", R"({"schema": "1"})", false},
      {"no schema", R"({"keySent": true})", false},
  };
  for (const auto& f : faelle) {
    ablegen(f.json);
    const int vorher = kaputt_kopien();
    const auto d = dienst();
    EXPECT_EQ(feld(*d, "error").toString(), STORAGE) << f.fall;
    EXPECT_EQ(feld(*d, "phase").toString(), "idle") << f.fall;
    EXPECT_EQ(feld(*d, "step").toInt(), 0) << f.fall;
    EXPECT_EQ(kaputt_kopien() - vorher, f.kopie ? 1 : 0) << f.fall;
    EXPECT_EQ(read_file(datei()), f.json) << f.fall << ": the file stays";
    EXPECT_FALSE(d->_unveraendert_seit_laden()) << f.fall;
  }
  // The next write replaces a file of another format.
  ablegen(R"({"schema": 2})");
  const auto d = dienst();
  d->dispatch("cancel");
  EXPECT_NE(read_file(datei()).find("\"schema\": 1"), std::string::npos);
}

TEST_F(SetupNachweis, ClosingWritesOnlyWhatChanged) {
  // No file: closing writes the current fields in their order.
  {
    const auto d = dienst();
    EXPECT_FALSE(d->_unveraendert_seit_laden());
    d->dispatch("cancel");
    EXPECT_EQ(read_file(datei()),
              R"({"step": 0, "keyStation": 0, "keySent": false, "configured": false, "testPassed": false, )"
              R"("verification": "none", "profileVerified": false, "schema": 1, "contextId": "c0ffee"})");
  }
  // A proof of another context is read as none and left byte for byte.
  const std::string fremd =
      beweis(R"("testPassed": true, "verification": "manual", "contextId": "fremd", "step": 4, "keyStation": 3, "x": "ü")");
  ablegen(fremd);
  dienst()->dispatch("cancel");
  EXPECT_EQ(read_file(datei()), fremd);

  const auto d = dienst();
  d->_update({{"micPassed", true}});  // not a proof field
  d->dispatch("cancel");
  EXPECT_EQ(read_file(datei()), fremd);
  d->_update({{"step", 1}});
  d->dispatch("cancel");
  EXPECT_NE(read_file(datei()), fremd);
}

TEST_F(SetupNachweis, PersistLaysChangesOverTheSnapshotWithoutApplyingThem) {
  const auto d = dienst();
  ASSERT_TRUE(d->_persist({{"step", 3}, {"keyStation", 3}, {"keySent", true}, {"configured", true}}));
  EXPECT_EQ(feld(*d, "step").toInt(), 0);
  const auto gelesen = dienst();
  EXPECT_EQ(feld(*gelesen, "step").toInt(), 2) << "configured without a proof resumes at the microphone check";
  EXPECT_TRUE(feld(*gelesen, "configured").toBool());
}

TEST_F(SetupNachweis, AFailedWriteBlocksThePathAndDeletesAllButAManualProof) {
  const std::string manuell =
      beweis(R"("testPassed": true, "verification": "manual", "contextId": "c0ffee", "step": 4, "keyStation": 3)");
  for (const bool ist_manuell : {true, false}) {
    ablegen(manuell);
    auto d = dienst();
    ASSERT_TRUE(feld(*d, "testPassed").toBool());
    QSignalSpy gemeldet(d.get(), &DiscordSetup::snapshotChanged);
    bool gesperrt_im_melden = false;
    QObject::connect(d.get(), &DiscordSetup::snapshotChanged,
                     [&] { gesperrt_im_melden = !EvidenceReadGuard(datei()).usable(); });
    d->_update({{"enabled", true}});
    scheitern();
    const QVariantMap aenderung = ist_manuell ? QVariantMap{{"step", 4}} : QVariantMap{{"testPassed", false}};
    EXPECT_FALSE(d->_persist(aenderung));
    atomic_file::set_fault_injector({});
    EXPECT_TRUE(gesperrt_im_melden) << "listeners run under the lock and see the path blocked";
    EXPECT_EQ(feld(*d, "error").toString(), STORAGE);
    EXPECT_FALSE(feld(*d, "enabled").toBool());
    EXPECT_EQ(fs::exists(datei()), ist_manuell);
    if (ist_manuell) {
      EXPECT_EQ(read_file(datei()), manuell);
    }

    // A new service in this process does not trust the path.
    const auto danach = dienst();
    EXPECT_EQ(feld(*danach, "error").toString(), ist_manuell ? STORAGE : "");
    EXPECT_EQ(feld(*danach, "phase").toString(), ist_manuell ? "error" : "idle");
    EXPECT_FALSE(feld(*danach, "testPassed").toBool());

    // A successful write opens it again.
    ASSERT_TRUE(d->_persist());
    EXPECT_TRUE(EvidenceReadGuard(datei()).usable());
  }
}

TEST_F(SetupNachweis, NoStoreReadsAndWritesNothing) {
  ablegen(beweis(R"("testPassed": true, "verification": "manual", "contextId": "c0ffee")"));
  for (const bool preview : {true, false}) {
    SetupOptionen o;
    o.store_path = preview ? datei() : fs::path();
    o.preview = preview;
    o.context_id = HIER;
    DiscordSetup d(nullptr, std::move(o));
    EXPECT_FALSE(d.store().has_value());
    EXPECT_FALSE(feld(d, "testPassed").toBool());
    EXPECT_FALSE(d._unveraendert_seit_laden());
    scheitern();
    EXPECT_TRUE(d._persist({{"step", 2}}));
    atomic_file::set_fault_injector({});
  }
}

TEST_F(SetupNachweis, TheSnapshotHasItsKeysWithNumbersWhereTheFileHasNumbers) {
  const auto d = dienst();
  EXPECT_FALSE(d->property("busy").toBool());
  EXPECT_TRUE(d->property("previewMode").isValid());
  EXPECT_EQ(d->snapshot().size(), 25);
  EXPECT_EQ(feld(*d, "keyStation").typeId(), QMetaType::Int);
  EXPECT_FALSE(feld(*d, "canContinue").toBool()) << "Discord has not been seen running yet";
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
