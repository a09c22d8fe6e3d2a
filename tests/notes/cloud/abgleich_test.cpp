#include "notes/cloud/abgleich.h"

#include "core/atomic_file.h"
#include "data_folders.h"
#include "fake_notizcloud.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using attrappe::FakeCloud;
using testing::write_file;

std::string notiz_text(const std::string& titel, const std::string& text) {
  return ablage::als_text(ablage::neu(titel, typen::Prioritaet::ZWEI, typen::Quelle::GETIPPT, text));
}

class NotizCloudPass : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    daten_ = work() / "Sprachnotizen";
    fs::create_directories(ordner_);
    abgleich_ = Abgleich(daten_);
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::string pass() {
    CloudApi api("http://relay", "pc", "k", cloud_.fn());
    return abgleich_.notizen(api, "pc", ordner_);
  }
  Json zustand() const { return Json::parse(read_file(daten_ / ZUSTAND_DATEI)); }
  std::string id_von(const std::string& datei) const { return *datei_lesen(ordner_, datei).first->cloud_id; }

  fs::path ordner_, daten_;
  FakeCloud cloud_;
  Abgleich abgleich_{fs::path()};
};

TEST_F(NotizCloudPass, UploadsThenFollowsChangesOnBothSides) {
  write_file(ordner_ / "Einkauf.md", notiz_text("Einkauf", "Milch"));
  write_file(ordner_ / "Termin.md", notiz_text("Termin", "Mittwoch"));
  EXPECT_EQ(pass(), BEREIT);
  ASSERT_EQ(cloud_.saetze.size(), 2u);
  const std::string einkauf = id_von("Einkauf.md");
  EXPECT_EQ(cloud_.saetze.at(einkauf)["text"], "Milch");
  // The mark is the list's number: the uploads came after it.
  EXPECT_EQ(zustand()["seit"], 0);
  EXPECT_FALSE(abgleich_.erster);
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_EQ(zustand()["seit"], cloud_.rev);

  // Nothing changed: one list request and nothing else.
  cloud_.anfragen.clear();
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_EQ(cloud_.anfragen, (std::vector<std::string>{"GET liste?seit=" + std::to_string(cloud_.rev)}));

  // Another PC changed a note: it comes into the file.
  cloud_.setzen(einkauf, "Einkauf", "Milch und Brot");
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_EQ(datei_lesen(ordner_, "Einkauf.md").first->notiz.text, "Milch und Brot");

  // Changed here: uploaded on its base.
  ablage::aendern(ordner_, "Einkauf.md", [](typen::Notiz& n) { n.text = "Käse"; });
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_EQ(cloud_.saetze.at(einkauf)["text"], "Käse");

  // Deleted in the cloud: the file goes into the folder's trash.
  const std::string termin = id_von("Termin.md");
  cloud_.saetze.at(termin)["geloescht"] = true;
  cloud_.saetze.at(termin)["rev"] = ++cloud_.rev;
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_FALSE(fs::exists(ordner_ / "Termin.md"));
  EXPECT_TRUE(fs::exists(ordner_ / ".papierkorb" / "Termin.md"));

  // Deleted here: into the cloud's trash.
  ablage::in_papierkorb(ordner_, "Einkauf.md");
  EXPECT_EQ(pass(), BEREIT);
  EXPECT_EQ(cloud_.saetze.at(einkauf)["geloescht"], true);
  EXPECT_EQ(zustand()["basis"][einkauf]["geloescht"], true);
}

TEST_F(NotizCloudPass, BothChangedKeepsBothVersions) {
  write_file(ordner_ / "N.md", notiz_text("N", "eins"));
  EXPECT_EQ(pass(), BEREIT);
  const std::string id = id_von("N.md");
  cloud_.setzen(id, "N", "aus der Cloud");
  ablage::aendern(ordner_, "N.md", [](typen::Notiz& n) { n.text = "vom PC"; });
  EXPECT_EQ(pass(), BEREIT);
  const Scan s = lokal_scannen(ordner_);
  ASSERT_EQ(s.mit_id.size(), 2u);
  EXPECT_EQ(s.mit_id.at(id).notiz.text, "aus der Cloud");
  std::set<std::string> texte;
  for (const auto& [_, l] : s.mit_id) texte.insert(l.notiz.text);
  EXPECT_EQ(texte, (std::set<std::string>{"aus der Cloud", "vom PC"}));
  EXPECT_EQ(cloud_.saetze.size(), 2u);
}

TEST_F(NotizCloudPass, ManyVanishedNotesAreHeldBack) {
  for (int i = 0; i < 5; ++i) write_file(ordner_ / ("N" + std::to_string(i) + ".md"), notiz_text("N" + std::to_string(i), "x"));
  EXPECT_EQ(pass(), BEREIT);
  const auto seit = zustand()["seit"];
  for (int i = 0; i < 3; ++i) fs::remove(ordner_ / ("N" + std::to_string(i) + ".md"));
  cloud_.anfragen.clear();
  EXPECT_EQ(pass(), ORDNER_AUFFAELLIG);
  for (const auto& a : cloud_.anfragen) EXPECT_FALSE(a.starts_with("DELETE")) << a;
  EXPECT_EQ(zustand()["seit"], seit);
  for (const auto& [_, s] : cloud_.saetze) EXPECT_EQ(s["geloescht"], false);
}

TEST_F(NotizCloudPass, ABadListOrAFailedSaveLeavesTheStateFile) {
  write_file(ordner_ / "N.md", notiz_text("N", "x"));
  EXPECT_EQ(pass(), BEREIT);
  const std::string vorher = read_file(daten_ / ZUSTAND_DATEI);
  cloud_.liste_antwort = std::pair<int, Json>{200, Json{{"rev", 3}}};
  try {
    pass();
    ADD_FAILURE() << "kein Stopp";
  } catch (const Stopp& s) {
    EXPECT_EQ(s.zustand, STOERUNG);
  }
  EXPECT_EQ(read_file(daten_ / ZUSTAND_DATEI), vorher);
  cloud_.liste_antwort = std::pair<int, Json>{401, Json::object()};
  EXPECT_THROW(pass(), Stopp);
  cloud_.liste_antwort.reset();

  ablage::aendern(ordner_, "N.md", [](typen::Notiz& n) { n.text = "neu"; });
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path& p) {
    return s == atomic_file::Step::Rename && p.filename() == ZUSTAND_DATEI ? std::make_error_code(std::errc::io_error)
                                                                           : std::error_code{};
  });
  try {
    pass();
    ADD_FAILURE() << "kein Stopp";
  } catch (const Stopp& s) {
    EXPECT_EQ(s.zustand, STOERUNG);
  }
  EXPECT_EQ(read_file(daten_ / ZUSTAND_DATEI), vorher);
}

TEST(NotizCloudFehler, ServerAnswersEndThePass) {
  const struct {
    int status;
    const char* fehler;
    std::string zustand;
  } faelle[] = {{401, "x", "nicht_gekoppelt"}, {403, "aus", "aus"}, {403, "einwilligung", "einwilligung_fehlt"},
                {403, "konto", "konto_fehlt"},  {429, "tagesgrenze", "tagesgrenze"}, {500, "", "stoerung"},
                {503, "x", "stoerung"},         {429, "zu_viele", ""},     {404, "", ""}, {200, "", ""}};
  for (const auto& f : faelle) {
    try {
      fehler_pruefen(f.status, Json{{"fehler", f.fehler}});
      EXPECT_EQ(f.zustand, "") << f.status;
    } catch (const Stopp& s) {
      EXPECT_EQ(s.zustand, f.zustand) << f.status << f.fehler;
    }
  }
  bool faellig = false;
  try {
    fehler_pruefen(403, Json{{"fehler", "konto"}}, std::string("gast"), [&] { faellig = true; });
  } catch (const Stopp& s) {
    EXPECT_EQ(s.zustand, "gast");
  }
  EXPECT_TRUE(faellig);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
