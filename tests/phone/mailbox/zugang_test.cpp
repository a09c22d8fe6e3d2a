#include "phone/mailbox/zugang.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "phone/handy/schluessel.h"
#include "platform/data_protection.h"
#include "test_files.h"

namespace quorvel::handy::briefkasten {
namespace {
namespace fs = std::filesystem;
using Json = Zugang::Json;
using platform::dpapi::Knob;

class ZugangTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    platform::dpapi::set_knob(Knob::Works);
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  ZugangOptionen optionen() {
    return {.uhr = [this] { return jetzt; }, .schlafen = [this](double s) { pausen.push_back(s); }};
  }
  fs::path state() const { return work() / "handy" / "briefkasten.json"; }
  fs::path geheim_datei() const { return work() / "handy" / "briefkasten.bin"; }
  // Counts the state file's writes.
  void zaehle_schreibvorgaenge() {
    atomic_file::set_fault_injector([this](atomic_file::Step s, const fs::path& p) {
      if (s == atomic_file::Step::Rename && p == state()) ++schreibvorgaenge;
      return std::error_code{};
    });
  }
  double jetzt = 1000.5;
  std::vector<double> pausen;
  int schreibvorgaenge = 0;
};

TEST_F(ZugangTest, AFreshObjectIsEmptyAndCreatesNothing) {
  Zugang z(work(), optionen());
  EXPECT_EQ(z.anbieter(), "");
  EXPECT_FALSE(z.abgelaufen());
  EXPECT_EQ(z.verbunden_seit(), 0.0);
  EXPECT_FALSE(z.ist_verbunden());
  EXPECT_FALSE(z.geheim());
  EXPECT_FALSE(z.konto_pruefen());
  EXPECT_TRUE(z.wunsch().empty());
  EXPECT_EQ(z.version(), 0);
  EXPECT_EQ(z.text(), "Zugang(anbieter='')");
  EXPECT_FALSE(fs::exists(work() / "handy"));
}

TEST_F(ZugangTest, ConnectWritesTheCredentialProtectedAndTheStateInItsLayout) {
  testing::write_file(state(), "{\n \"fremd\": [1, 2],\n \"name\": \"J\\u00f6rg\",\n"
                               " \"wunsch\": {\"anbieter\": \"gdrive\", \"erstellt\": 5}\n}");
  Zugang z(work(), optionen());
  const Json geheim = {{"refresh_token", "rt-geheim"}, {"konto", "jürgen@example"}};
  z.speichere("nextcloud", geheim);
  EXPECT_EQ(z.version(), 1);
  EXPECT_TRUE(z.ist_verbunden());
  EXPECT_EQ(z.text(), "Zugang(anbieter='nextcloud')");
  EXPECT_EQ(testing::read_file(state()),
            "{\n \"fremd\": [\n  1,\n  2\n ],\n \"name\": \"Jörg\",\n \"wunsch\": {\n  \"anbieter\": \"gdrive\",\n  \"erstellt\": 5\n },\n"
            " \"anbieter\": \"nextcloud\",\n \"abgelaufen\": false,\n \"seit\": 1000.5,\n \"ordner_ok\": false,\n"
            " \"ordner_fehlt_zaehler\": 0\n}");
  const std::string blob = testing::read_file(geheim_datei());
  EXPECT_EQ(blob.find("rt-geheim"), std::string::npos);
  EXPECT_EQ(schluessel::entschuetzen(blob), R"({"refresh_token": "rt-geheim", "konto": "j\u00fcrgen@example"})");
  EXPECT_EQ(*z.geheim(), geheim);

  z.aktualisiere_geheim({{"refresh_token", "neu"}});
  EXPECT_EQ(z.geheim()->at("refresh_token"), "neu");
  EXPECT_EQ(z.geheim()->at("konto"), "jürgen@example");
  EXPECT_EQ(z.version(), 1);

  // A second object reads the same state back.
  Zugang wieder(work(), optionen());
  EXPECT_EQ(wieder.anbieter(), "nextcloud");
  EXPECT_EQ(wieder.verbunden_seit(), 1000.5);

  z.trenne();
  EXPECT_EQ(z.version(), 2);
  EXPECT_FALSE(fs::exists(geheim_datei()));
  EXPECT_FALSE(z.ist_verbunden());
  EXPECT_EQ(z.wunsch().at("anbieter"), "gdrive");
  z.trenne();
  EXPECT_EQ(z.version(), 3);
}

TEST_F(ZugangTest, WithoutProtectionNothingIsWritten) {
  Zugang z(work(), optionen());
  for (Knob knob : {Knob::NoDpapi, Knob::Refuses}) {
    platform::dpapi::set_knob(knob);
    EXPECT_THROW(z.speichere("dropbox", {{"refresh_token", "x"}}), schluessel::SchluesselFehler);
    EXPECT_FALSE(fs::exists(work() / "handy"));
    EXPECT_EQ(z.anbieter(), "");
    EXPECT_EQ(z.version(), 0);
  }
  platform::dpapi::set_knob(Knob::Works);
  z.speichere("dropbox", {{"refresh_token", "x"}});
  const std::string vorher = testing::read_file(geheim_datei());
  platform::dpapi::set_knob(Knob::NoDpapi);
  // The record cannot be opened either, so there is nothing to update.
  EXPECT_NO_THROW(z.aktualisiere_geheim({{"refresh_token", "y"}}));
  EXPECT_FALSE(z.geheim());
  platform::dpapi::set_knob(Knob::Works);
  EXPECT_EQ(testing::read_file(geheim_datei()), vorher);
}

TEST_F(ZugangTest, AnUnusableStateFileStartsEmpty) {
  for (const std::string inhalt : {"[1]", "{kaputt", "\xEF\xBB\xBF{\"anbieter\": \"x\"}", "{\"anbieter\": \"\xff\"}"}) {
    testing::write_file(state(), inhalt);
    Zugang z(work(), optionen());
    EXPECT_EQ(z.anbieter(), "") << inhalt;
    EXPECT_TRUE(z.wunsch().empty());
  }
}

TEST_F(ZugangTest, AFailedWriteKeepsTheChangeInMemoryAndLeavesTheVersion) {
  Zugang z(work(), optionen());
  z.speichere("onedrive", {{"refresh_token", "x"}});
  const std::string vorher = testing::read_file(state());
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& p) {
    return s == atomic_file::Step::Write && p == state() ? std::make_error_code(std::errc::no_space_on_device)
                                                         : std::error_code{};
  });
  EXPECT_THROW(z.speichere("gdrive", {{"refresh_token", "y"}}), std::system_error);
  EXPECT_EQ(z.version(), 1);
  EXPECT_EQ(z.anbieter(), "gdrive");
  EXPECT_THROW(z.markiere_abgelaufen(true), std::system_error);
  EXPECT_TRUE(z.abgelaufen());
  EXPECT_EQ(testing::read_file(state()), vorher);
}

TEST_F(ZugangTest, ExpiryIsWrittenOnlyWhenItChanges) {
  Zugang z(work(), optionen());
  z.speichere("gdrive", {{"refresh_token", "x"}});
  zaehle_schreibvorgaenge();
  EXPECT_TRUE(z.markiere_abgelaufen(true));
  EXPECT_FALSE(z.markiere_abgelaufen(true));
  EXPECT_EQ(schreibvorgaenge, 1);
  EXPECT_TRUE(z.abgelaufen());
  z.speichere("gdrive", {{"refresh_token", "x"}});
  EXPECT_FALSE(z.abgelaufen());
  EXPECT_EQ(z.version(), 2);
}

TEST_F(ZugangTest, TheAccountHintNeedsThreeMissesAndTwoMinutes) {
  Zugang z(work(), optionen());
  z.speichere("nextcloud", {{"app_passwort", "x"}});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(z.ordner_gemeldet(false));
  EXPECT_FALSE(z.konto_pruefen());
  jetzt += 119.9;
  EXPECT_FALSE(z.konto_pruefen());
  jetzt += 0.1;
  EXPECT_TRUE(z.konto_pruefen());
  EXPECT_FALSE(z.ordner_gemeldet(false));
  EXPECT_TRUE(z.ordner_gemeldet(true));
  EXPECT_FALSE(z.konto_pruefen());
  EXPECT_TRUE(z.ordner_ok());
}

TEST_F(ZugangTest, ANewerWishWinsAndAnotherProviderResetsTheFolderState) {
  Zugang z(work(), optionen());
  z.speichere("gdrive", {{"refresh_token", "x"}});
  z.ordner_gemeldet(true);
  z.ordner_gemeldet(true);
  const struct {
    const char* fall;
    std::string geraet, anbieter, konto;
    std::int64_t erstellt;
    bool geaendert;
    bool ordner_ok_danach;
  } schritte[] = {
      {"first wish, same provider as connected", "g1", "gdrive", "a@x", 10, true, false},
      {"same time", "g1", "gdrive", "b@x", 10, false, false},
      {"older", "g1", "dropbox", "a@x", 9, false, false},
      {"newer, same wish, other phone", "g2", "gdrive", "a@x", 11, false, true},
      {"other account", "g2", "gdrive", "c@x", 12, true, true},
      {"other provider", "g2", "dropbox", "c@x", 13, true, false},
  };
  for (const auto& s : schritte) {
    if (std::string(s.fall) == "newer, same wish, other phone") z.ordner_gemeldet(true);
    EXPECT_EQ(z.setze_wunsch(s.geraet, s.anbieter, s.konto, s.erstellt), s.geaendert) << s.fall;
    EXPECT_EQ(z.ordner_ok(), s.ordner_ok_danach) << s.fall;
  }
  EXPECT_EQ(z.wunsch(), Json({{"anbieter", "dropbox"}, {"konto", "c@x"}, {"server", ""}, {"erstellt", 13},
                              {"geraet_id", "g2"}}));
  EXPECT_EQ(z.version(), 1);

  // A stored wish without a time and a note of time 0: nothing changes.
  testing::write_file(state(), R"({"wunsch": {"anbieter": "x"}})");
  Zugang ohne_zeit(work(), optionen());
  EXPECT_FALSE(ohne_zeit.setze_wunsch("g", "y", "k", 0));
}

TEST_F(ZugangTest, ARefusedReadIsRetriedSixTimes) {
  Zugang z(work(), optionen());
  z.speichere("gdrive", {{"refresh_token", "x"}});
  int verweigert = 5;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Read && verweigert-- > 0 ? std::make_error_code(std::errc::permission_denied)
                                                        : std::error_code{};
  });
  pausen.clear();
  EXPECT_TRUE(z.geheim());
  EXPECT_EQ(pausen, (std::vector<double>{0.05, 0.1, 0.15000000000000002, 0.2, 0.25}));
  verweigert = 6;
  EXPECT_FALSE(z.geheim());
}

}  // namespace
}  // namespace quorvel::handy::briefkasten
