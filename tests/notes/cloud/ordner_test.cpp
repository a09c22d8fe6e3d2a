#include "notes/cloud/ordner.h"

#include "core/file_ops.h"
#include "data_folders.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const std::string ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string ID2 = "1f8fad5b-d9cb-469f-a165-70867728950e";

std::string note(const std::string& titel, const std::string& fremd = "", const std::string& text = "Text") {
  return "---\ntitel: " + titel + "\nprioritaet: 2\nstatus: offen\nerstellt: 2026-01-01T00:00:00+00:00\n" + fremd +
         "quelle: sprache\n---\n\n" + text;
}

std::string fehlertext(const std::function<void()>& f) {
  try {
    f();
  } catch (const ablage::AblageFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(NotizCloudOrdner, IdLines) {
  const struct {
    std::vector<std::string> extra;
    std::optional<std::string> id;
  } faelle[] = {
      {{"cloud_id: " + ID}, ID},
      {{"cloud_id:" + ID}, ID},
      {{"cloud_id: " + ID + "   "}, ID},
      {{"Cloud_id: " + ID}, std::nullopt},
      {{" cloud_id: " + ID}, std::nullopt},
      {{"cloud_id: 0F8FAD5B-D9CB-469F-A165-70867728950E"}, std::nullopt},
      {{"cloud_id: " + std::string(36, '-')}, std::nullopt},
      {{"cloud_id: " + std::string(36, '-'), "cloud_id: " + ID2}, ID2},
      {{"autor: x"}, std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(kennung_aus_extra(f.extra), f.id) << f.extra.front();
}

class NotizCloudOrdnerDatei : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    fs::create_directories(ordner_);
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::vector<std::string> reste() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(ordner_)) {
      if (e.path().filename().string().starts_with(".quorvel-")) r.push_back(e.path().filename().string());
    }
    return r;
  }
  fs::path ordner_;
};

TEST_F(NotizCloudOrdnerDatei, TheScanSortsByCloudId) {
  write_file(ordner_ / "B.md", note("B", "cloud_id: " + ID + "\n"));
  write_file(ordner_ / "a.md", note("a", "cloud_id: " + ID + "\n"));
  write_file(ordner_ / "ohne.md", note("ohne", "cloud_id: " + std::string(36, '-') + "\n"));
  write_file(ordner_ / "im_text.md", note("t", "", "cloud_id: " + ID2 + "\n"));
  write_file(ordner_ / "NOTIZ.MD", note("N"));
  write_file(ordner_ / "kaputt.md", "\xFF\nirgendwo\ncloud_id: " + ID2 + "\r\nmehr");
  write_file(ordner_ / "fremd.md", "# kein Kopf\n\ncloud_id:   aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa  \n");
  write_file(ordner_ / "leer.md", "nichts");
  write_file(ordner_ / ".entwurf.md", note("E", "cloud_id: " + ID2 + "\n"));
  fs::create_directories(ordner_ / "Ordner.md");
  write_file(ordner_ / "Notiz.md.txt", note("X"));
  write_file(ordner_ / ".papierkorb" / "z.md", note("z", "cloud_id: " + ID2 + "\n"));
  write_file(ordner_ / ".papierkorb" / "y.md", "\xFF\ncloud_id: " + ID + "\n");

  const Scan s = lokal_scannen(ordner_);
  EXPECT_FALSE(s.unvollstaendig);
  ASSERT_EQ(s.mit_id.size(), 1u);
  EXPECT_EQ(s.mit_id.at(ID).id, "B.md");
  ASSERT_EQ(s.doppelt.size(), 1u);
  EXPECT_EQ(s.doppelt[0].id, "a.md");
  std::vector<std::string> ohne;
  for (const auto& l : s.ohne_id) ohne.push_back(l.id);
  EXPECT_EQ(ohne, (std::vector<std::string>{"NOTIZ.MD", "im_text.md", "ohne.md"}));
  EXPECT_EQ(s.gesperrt, (std::set<std::string>{ID2, "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa"}));
  EXPECT_EQ(s.korb, (std::map<std::string, std::string>{{ID, "y.md"}, {ID2, "z.md"}}));
  EXPECT_EQ(s.mit_id.at(ID).roh, note("B", "cloud_id: " + ID + "\n"));
}

TEST_F(NotizCloudOrdnerDatei, AnUnreadableFileMakesTheScanIncomplete) {
  write_file(ordner_ / "gut.md", note("g"));
  write_file(ordner_ / "gesperrt.md", note("s"));
  write_file(ordner_ / ".papierkorb" / "k.md", note("k"));
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::Read && p.filename() == "gesperrt.md" ? std::make_error_code(std::errc::permission_denied)
                                                                      : std::error_code{};
  });
  Scan s = lokal_scannen(ordner_);
  EXPECT_TRUE(s.unvollstaendig);
  EXPECT_EQ(s.ohne_id.size(), 1u);
  // In the trash it is passed over, and the scan stays complete.
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::Read && p.filename() == "k.md" ? std::make_error_code(std::errc::permission_denied)
                                                               : std::error_code{};
  });
  EXPECT_FALSE(lokal_scannen(ordner_).unvollstaendig);
  s = lokal_scannen(work() / "fehlt");
  EXPECT_TRUE(s.unvollstaendig);
  EXPECT_TRUE(s.ohne_id.empty());
}

TEST_F(NotizCloudOrdnerDatei, AGuardedWriteSetsOneIdLine) {
  const std::string alt = note("Einkauf", "autor: x\ncloud_id: " + std::string(36, '-') + "\ncloud_id: " + ID2 +
                                              "\ncloud_id: 0F8FAD5B-D9CB-469F-A165-70867728950E\nende: 1\n");
  write_file(ordner_ / "Einkauf.md", alt);
  const auto [lokal, _] = datei_lesen(ordner_, "Einkauf.md");
  ASSERT_TRUE(lokal);
  EXPECT_EQ(schreiben_gegen(ordner_, "Einkauf.md", lokal->roh, [](typen::Notiz& n) { n.text = "neu"; }, ID),
            "Einkauf.md");
  const auto z = ablage::zerlegen(read_file(ordner_ / "Einkauf.md"));
  ASSERT_TRUE(z);
  EXPECT_EQ(z->kopf.extra, (std::vector<std::string>{"autor: x", "cloud_id: 0F8FAD5B-D9CB-469F-A165-70867728950E",
                                                      "ende: 1", "cloud_id: " + ID}));
  EXPECT_EQ(z->text, "neu");
  EXPECT_TRUE(reste().empty());
  // A new title renames the file.
  write_file(ordner_ / "Einkaufsliste.md", "belegt");
  const std::string roh = read_file(ordner_ / "Einkauf.md");
  EXPECT_EQ(schreiben_gegen(ordner_, "Einkauf.md", roh, [](typen::Notiz& n) { n.titel = "Einkaufsliste"; }, ID),
            "Einkaufsliste (2).md");
  EXPECT_EQ(read_file(ordner_ / "Einkaufsliste.md"), "belegt");
}

TEST_F(NotizCloudOrdnerDatei, AGuardedWriteNeverOverwritesAnotherWritersBytes) {
  write_file(ordner_ / "n.md", note("n"));
  EXPECT_EQ(fehlertext([&] { schreiben_gegen(ordner_, "n.md", "anders", [](typen::Notiz&) {}, ID); }),
            ablage::GEAENDERT);
  EXPECT_EQ(read_file(ordner_ / "n.md"), note("n"));
  const std::string editor = note("vom Editor");
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Write && p.filename().string().starts_with(".quorvel-")) write_file(ordner_ / "n.md", editor);
    return std::error_code{};
  });
  EXPECT_EQ(fehlertext([&] { schreiben_gegen(ordner_, "n.md", note("n"), [](typen::Notiz&) {}, ID); }),
            ablage::GEAENDERT);
  EXPECT_EQ(read_file(ordner_ / "n.md"), editor);
  // Deleted in that window: not made again.
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Write && p.filename().string().starts_with(".quorvel-")) fs::remove(ordner_ / "n.md");
    return std::error_code{};
  });
  EXPECT_EQ(fehlertext([&] { schreiben_gegen(ordner_, "n.md", editor, [](typen::Notiz&) {}, ID); }), ablage::GEAENDERT);
  EXPECT_FALSE(fs::exists(ordner_ / "n.md"));
  file_ops::set_fault_injector({});
  write_file(ordner_ / "f.md", "# fremd");
  EXPECT_EQ(fehlertext([&] { schreiben_gegen(ordner_, "f.md", "# fremd", [](typen::Notiz&) {}, ID); }),
            ablage::UNLESBAR);
  EXPECT_EQ(fehlertext([&] { schreiben_gegen(ordner_, "../f.md", "", [](typen::Notiz&) {}, ID); }),
            "ungültige Notiz-Kennung: '../f.md'");
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizCloudOrdnerDatei, NewFilesWithTheIdLine) {
  write_file(ordner_ / "Einkauf.md", "alt");
  const typen::Notiz n = ablage::neu("Einkauf", typen::Prioritaet::EINS, typen::Quelle::HANDY, "x");
  EXPECT_EQ(neu_mit_kopf(ordner_, n, ID), "Einkauf (2).md");
  EXPECT_EQ(read_file(ordner_ / "Einkauf.md"), "alt");
  const auto [lokal, _] = datei_lesen(ordner_, "Einkauf (2).md");
  ASSERT_TRUE(lokal);
  EXPECT_EQ(lokal->cloud_id, ID);
  EXPECT_TRUE(reste().empty());
}

TEST_F(NotizCloudOrdnerDatei, AtomicWorkFiles) {
  const fs::path ziel = work() / "neu" / "notizen_cloud.json";
  json_atomar(ziel, nlohmann::ordered_json{{"b", "ä"}, {"a", {1, 2}}});
  EXPECT_EQ(read_file(ziel), "{\"b\": \"ä\", \"a\": [1, 2]}");
  json_atomar(ziel, nlohmann::ordered_json::object());
  EXPECT_EQ(read_file(ziel), "{}");
  bytes_atomar(work() / "neu" / "a.wav", std::string("\0\1\2", 3));
  EXPECT_EQ(read_file(work() / "neu" / "a.wav"), std::string("\0\1\2", 3));
  std::size_t eintraege = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(work() / "neu")) ++eintraege;
  EXPECT_EQ(eintraege, 2u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
