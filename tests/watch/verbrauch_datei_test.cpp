#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/schreibsperre.h"
#include "data_folders.h"
#include "test_files.h"
#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class DateiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
  }
  std::unique_ptr<Zentrale> laden() {
    return std::make_unique<Zentrale>(datei, ZentraleOptionen{.uhr = [this] { return t; }});
  }
  static std::string zeile(std::int64_t start, int n = 1) {
    Zeile w{};
    w[0] = start;
    w[1] = n;
    std::string s = "[";
    for (std::size_t i = 0; i < w.size(); ++i) s += (i ? "," : "") + std::to_string(w[i]);
    return s + "]";
  }

  fs::path ordner = testing::fresh_directory("verbrauch");
  fs::path datei = ordner / "verbrauch.json";
  double t = 1'700'000'000.0;
};

TEST_F(DateiTest, AnEmptySnapshotIsTheCompactObjectOfFourKeys) {
  EXPECT_EQ(als_text({}), R"({"format":1,"minuten":[],"stunden":[],"diktate":[]})");
  EXPECT_EQ(als_text({}).size(), 51u);
}

TEST_F(DateiTest, SavedHistoryComesBackAndIsWrittenOnlyWhenChanged) {
  {
    auto z = laden();
    EXPECT_FALSE(z->speichern()) << "nothing changed";
    z->aufnehmen(Json{{"cpu", 12.5}, {"ram", 300}});
    z->diktat_fertig(2.5, {.modell = "groß"});
    ASSERT_TRUE(z->speichern());
    EXPECT_FALSE(z->speichern());
    const std::string text = read_file(datei);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"groß\""), std::string::npos) << "text outside ASCII as it is";
    EXPECT_EQ(Json::parse(text), z->daten());
    EXPECT_FALSE(fs::exists(ordner / "verbrauch.json.tmp"));
  }
  auto wieder = laden();
  EXPECT_EQ(wieder->ladefehler(), "");
  EXPECT_EQ(wieder->daten()["minuten"].size(), 1u);
  EXPECT_EQ(wieder->diktate().size(), 1u);
  EXPECT_FALSE(wieder->speichern()) << "a load alone causes no write";
  EXPECT_TRUE(wieder->speichern(true));
}

TEST_F(DateiTest, UnusableFilesAreSetAsideAndTheHistoryStartsEmpty) {
  const std::string gross_gerade = [] {
    std::string s = R"({"format":1,"x":")";
    s += std::string(DATEI_MAX_BYTES - s.size() - 2, 'a');
    return s + "\"}";
  }();
  const struct {
    std::string inhalt;
    std::string fehler;  // empty: loads
  } faelle[] = {
      {gross_gerade, ""},
      {gross_gerade + " ", "kaputt: zu gross"},
      {"", "kaputt: "},
      {"\xEF\xBB\xBF{\"format\":1}", "kaputt: "},
      {"[]", "kaputt: fremdes Format"},
      {R"({"format":1.0})", ""},
      {R"({"format":2})", "kaputt: fremdes Format"},
      {R"({"format":"1"})", "kaputt: fremdes Format"},
      {"{\"format\":1,\"x\":\"\xC3\x28\"}", "kaputt: "},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt.substr(0, 20) + " (" + std::to_string(f.inhalt.size()) + ")");
    fs::remove(ordner / "verbrauch.json.kaputt");
    write_file(datei, f.inhalt);
    auto z = laden();
    if (f.fehler.empty()) {
      EXPECT_EQ(z->ladefehler(), "");
      EXPECT_TRUE(fs::exists(datei));
      continue;
    }
    EXPECT_EQ(z->ladefehler().rfind(f.fehler, 0), 0u) << z->ladefehler();
    EXPECT_FALSE(fs::exists(datei));
    EXPECT_EQ(read_file(ordner / "verbrauch.json.kaputt"), f.inhalt);
    z->aufnehmen(Json::object());
    EXPECT_TRUE(z->speichern()) << "a new file is written";
  }
}

TEST_F(DateiTest, ASecondDamagedFileTakesATimeStampedName) {
  write_file(ordner / "verbrauch.json.kaputt", "erstes");
  write_file(datei, "zweites");
  laden();
  write_file(datei, "drittes");
  laden();
  EXPECT_EQ(read_file(ordner / "verbrauch.json.kaputt"), "erstes");
  std::vector<std::string> gesehen;
  for (const auto& e : fs::directory_iterator(ordner)) gesehen.push_back(read_file(e.path()));
  std::sort(gesehen.begin(), gesehen.end());
  EXPECT_EQ(gesehen, (std::vector<std::string>{"drittes", "erstes", "zweites"})) << "nothing replaced";
}

TEST_F(DateiTest, ALockedOrUnreadableFileIsLeftAloneForGood) {
  const struct {
    std::errc fehler;
    const char* praefix;
  } faelle[] = {{std::errc::permission_denied, "gesperrt: "},
                {std::errc::device_or_resource_busy, "gesperrt: "},
                {std::errc::io_error, "nicht lesbar: "}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.praefix);
    write_file(datei, R"({"format":1,"minuten":[)" + zeile(60) + "]}");
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
      return op == file_ops::Op::Read ? std::make_error_code(f.fehler) : std::error_code();
    });
    auto z = laden();
    file_ops::set_fault_injector({});
    EXPECT_EQ(z->ladefehler().rfind(f.praefix, 0), 0u) << z->ladefehler();
    EXPECT_EQ(z->daten()["minuten"].size(), 0u);
    z->aufnehmen(Json::object());
    EXPECT_FALSE(z->speichern());
    EXPECT_FALSE(z->speichern(true));
    EXPECT_EQ(read_file(datei), R"({"format":1,"minuten":[)" + zeile(60) + "]}");
  }
}

TEST_F(DateiTest, ADamagedFileThatCannotBeMovedStaysAndIsNeverWritten) {
  write_file(datei, "kaputt");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  auto z = laden();
  file_ops::set_fault_injector({});
  z->aufnehmen(Json::object());
  EXPECT_FALSE(z->speichern());
  EXPECT_EQ(read_file(datei), "kaputt");
}

TEST_F(DateiTest, RowsAndDictationsAreTakenOneByOne) {
  Json diktate = Json::array();
  for (int i = 0; i < 100; ++i) diktate.push_back({{"t", i}, {"warte", 1.0}, {"modell", "alt"}});
  for (int i = 0; i < 300; ++i)
    diktate.push_back(i < 10 ? Json{{"t", i}, {"warte", 0}} : Json{{"t", i}, {"warte", 1.0}});
  const std::string text = R"({"format":1,"minuten":[)" + zeile(120, 1) + "," + zeile(60, 1) + "," + zeile(120, 7) +
                           R"(,[1,2],[5.0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]],"diktate":)" +
                           diktate.dump() + "}";
  write_file(datei, text);
  auto z = laden();
  const Json d = z->daten();
  ASSERT_EQ(d["minuten"].size(), 2u);
  EXPECT_EQ(d["minuten"][0][0], 60) << "ascending by start";
  EXPECT_EQ(d["minuten"][1][1], 7) << "the later row of one start wins";
  EXPECT_EQ(d["diktate"].size(), 290u);
  for (const Json& e : d["diktate"]) EXPECT_NE(e["modell"], "alt");
}

TEST_F(DateiTest, StoredDictationsAreCleanedIntoTheBookedForm) {
  const struct {
    const char* roh;
    const char* sauber;  // null: rejected
  } faelle[] = {
      {R"({"t":1,"warte":0})", nullptr},
      {R"({"warte":1})", nullptr},
      {R"([1])", nullptr},
      {R"({"t":1,"warte":"2","x":1,"spitzen":{"ram":-1,"gpu":12.5,"foo":3,"vram":0}})",
       R"({"t":1.0,"warte":2.0,"ton":null,"kalt":false,"neu":0,"geraet":"","modell":"","spitzen":{"gpu":12.5,"vram":0.0}})"},
      {R"({"t":1,"warte":1,"neu":-3,"kalt":"ja","geraet":"123456789012345","modell":7,"ton":4})",
       R"({"t":1.0,"warte":1.0,"ton":4.0,"kalt":true,"neu":0,"geraet":"123456789012","modell":"7","spitzen":{}})"},
      {R"({"t":1,"warte":1,"neu":2.9,"spitzen":[1]})",
       R"({"t":1.0,"warte":1.0,"ton":null,"kalt":false,"neu":2,"geraet":"","modell":"","spitzen":{}})"},
      {R"({"t":1,"warte":1,"neu":"x"})",
       R"({"t":1.0,"warte":1.0,"ton":null,"kalt":false,"neu":0,"geraet":"","modell":"","spitzen":{}})"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.roh);
    const Json aus = diktat_sauber(Json::parse(f.roh));
    if (!f.sauber) {
      EXPECT_TRUE(aus.is_null());
      continue;
    }
    EXPECT_EQ(aus.dump(), Json::parse(f.sauber).dump());
  }
}

TEST_F(DateiTest, AFailedWriteKeepsTheOldFileAndTriesAgainNextTime) {
  auto z = std::make_unique<Zentrale>(ordner / "neu" / "tief" / "verbrauch.json",
                                      ZentraleOptionen{.uhr = [this] { return t; }});
  z->aufnehmen(Json::object());
  ASSERT_TRUE(z->speichern()) << "a missing folder is made";
  const fs::path ziel = ordner / "neu" / "tief" / "verbrauch.json";
  const std::string alt = read_file(ziel);
  z->aufnehmen(Json{{"ram", 1}});
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  EXPECT_FALSE(z->speichern());
  EXPECT_TRUE(z->geaendert());
  EXPECT_EQ(read_file(ziel), alt);
  EXPECT_FALSE(fs::exists(ordner / "neu" / "tief" / "verbrauch.json.tmp"));
  atomic_file::set_fault_injector({});
  EXPECT_TRUE(z->speichern());
}

TEST_F(DateiTest, AWriteRefusedByTheWriteLockPassesOut) {
  const auto geschuetzt = schreibsperre::geschuetzte();
  if (!schreibsperre::ist_scharf() || geschuetzt.empty()) GTEST_SKIP() << "the write lock is not armed here";
  Zentrale z(geschuetzt.front() / "quorvel-verbrauch-test" / "verbrauch.json", {.uhr = [this] { return t; }});
  z.aufnehmen(Json::object());
  EXPECT_THROW(z.speichern(), schreibsperre::SperreVerletzt);
  EXPECT_FALSE(z.geaendert()) << "the flag stays clear";
  EXPECT_FALSE(fs::exists(geschuetzt.front() / "quorvel-verbrauch-test"));
}

}  // namespace
}  // namespace quorvel::verbrauch
