#include "discord/nachweis/datei.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::discord_einrichtung {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class NachweisDatei : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path pfad() const { return work() / "Daten" / NACHWEIS_DATEI; }
  static void scheitern() {
    atomic_file::set_fault_injector(
        [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  }
  static bool nutzbar(const fs::path& p) { return EvidenceReadGuard(p).usable(); }
};

TEST_F(NachweisDatei, OneKeyForEveryWayOfWritingThePath) {
  const fs::path p = work() / "Ordner" / "Discord_Setup.json";
  const std::string schluessel = evidence_key(p);
  EXPECT_EQ(schluessel.find('/'), std::string::npos);
  EXPECT_EQ(evidence_key(work() / "ordner" / "." / "discord_setup.JSON"), schluessel);
  EXPECT_EQ(evidence_key(work() / "x" / ".." / "Ordner" / "discord_setup.json"), schluessel);
  const fs::path vorher = fs::current_path();
  fs::current_path(work());
  EXPECT_EQ(evidence_key(fs::path("Ordner") / "DISCORD_SETUP.json"), schluessel);
  fs::current_path(vorher);
  EXPECT_NE(evidence_key(work() / "Ordner2" / "discord_setup.json"), schluessel);
}

TEST_F(NachweisDatei, WrittenAsOneLineInTheGivenOrderWithNonAsciiRaw) {
  const nlohmann::ordered_json daten = {{"step", 4}, {"zz", "Gerät ✓"}, {"keyStation", 3}, {"a", nullptr}};
  ASSERT_TRUE(write_evidence(pfad(), daten));  // the folder is created
  EXPECT_EQ(read_file(pfad()), "{\"step\": 4, \"zz\": \"Gerät ✓\", \"keyStation\": 3, \"a\": null}");
  int dateien = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(pfad().parent_path())) ++dateien;
  EXPECT_EQ(dateien, 1) << "no temporary file stays behind";
}

TEST_F(NachweisDatei, AFailedPersistBlocksEveryReaderUntilAWriteSucceeds) {
  write_file(pfad(), "{\"alt\": true}");
  const fs::path anders = fs::path(work().string() + "/DATEN/./" + NACHWEIS_DATEI);
  EXPECT_FALSE(persist_evidence(pfad(), [] { return false; }));
  EXPECT_FALSE(nutzbar(pfad()));
  EXPECT_FALSE(nutzbar(anders)) << "another spelling of the same file";
  EXPECT_TRUE(nutzbar(work() / "anderswo.json"));

  // A failed renewal write changes nothing: still blocked, old file whole.
  scheitern();
  EXPECT_FALSE(write_evidence(pfad(), {{"neu", 1}}));
  EXPECT_FALSE(nutzbar(pfad()));
  EXPECT_EQ(read_file(pfad()), "{\"alt\": true}");

  atomic_file::set_fault_injector({});
  ASSERT_TRUE(write_evidence(pfad(), {{"neu", 1}}));
  EXPECT_TRUE(nutzbar(anders));
  EXPECT_EQ(read_file(pfad()), "{\"neu\": 1}");
}

TEST_F(NachweisDatei, APersistBlocksWhileItRunsAndAnErrorLeavesItBlocked) {
  bool waehrenddessen = true;
  EXPECT_TRUE(persist_evidence(pfad(), [&] {
    // The lock is re-entrant: the writer's own listeners may read.
    waehrenddessen = nutzbar(pfad());
    return true;
  }));
  EXPECT_FALSE(waehrenddessen);
  EXPECT_TRUE(nutzbar(pfad()));

  EXPECT_THROW(persist_evidence(pfad(), []() -> bool { throw std::logic_error("kaputt"); }), std::logic_error);
  EXPECT_FALSE(nutzbar(pfad()));
}

TEST_F(NachweisDatei, AReaderOnAnotherThreadWaitsForTheWriter) {
  std::atomic<bool> im_schreiben{false};
  std::atomic<bool> gelesen{false};
  bool gelesen_waehrend = true;
  std::thread leser;
  persist_evidence(pfad(), [&] {
    leser = std::thread([&] {
      im_schreiben.wait(false);
      const EvidenceReadGuard guard(pfad());
      gelesen = true;
    });
    im_schreiben = true;
    im_schreiben.notify_all();
    // Whatever the reader does now, it cannot be inside its guard.
    gelesen_waehrend = gelesen.load();
    return write_evidence_file(pfad(), {{"x", 1}}) == std::error_code();
  });
  leser.join();
  EXPECT_FALSE(gelesen_waehrend);
  EXPECT_TRUE(gelesen);
}

TEST_F(NachweisDatei, StrictTruthAndText) {
  const nlohmann::ordered_json d = nlohmann::ordered_json::parse(
      R"({"a": true, "b": 1, "c": "true", "d": false, "v": "manual", "w": 1})");
  EXPECT_TRUE(ist_wahr(d, "a"));
  for (const char* k : {"b", "c", "d", "fehlt"}) EXPECT_FALSE(ist_wahr(d, k)) << k;
  EXPECT_TRUE(ist_text(d, "v", "manual"));
  EXPECT_FALSE(ist_text(d, "w", "1"));
  EXPECT_FALSE(ist_wahr(nlohmann::ordered_json::array({true}), "a"));
}

}  // namespace
}  // namespace quorvel::discord_einrichtung
