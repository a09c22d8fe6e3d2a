// Copying, sharing and exporting a note, the file manager calls and the
// overview file for other programs.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>
#include <filesystem>

#include "bearbeiten_hilfe.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using testhilfe::BuchFixture;
using testhilfe::satz;

struct Teilen : BuchFixture {
  fs::path ordner = testing::fresh_directory("notizen");
  void SetUp() override {
    BuchFixture::SetUp();
    buch = std::make_shared<testhilfe::Buch>(spur, ordner);
  }
  std::unique_ptr<SprachnotizenBruecke> mit_liste() {
    return bruecke({satz("Einkauf.md", "Einkauf", 1, "2026-11-12T10:00:00+01:00", true, "Milch\nBrot"),
                    satz("leer.md", "Nur  Titel", 2, "2026-11-12T09:00:00+01:00")});
  }
  static QString ablage() { return QGuiApplication::clipboard()->text(); }
};

TEST_F(Teilen, CopyPutsTheTextOrForAnEmptyNoteTheTitleOnTheClipboard) {
  auto b = mit_liste();
  QGuiApplication::clipboard()->setText("vorher");
  EXPECT_FALSE(b->kopieren("fehlt.md"));
  EXPECT_FALSE(b->kopieren(""));
  EXPECT_EQ(ablage(), "vorher");
  EXPECT_TRUE(b->kopieren("Einkauf.md"));
  EXPECT_EQ(ablage(), "Milch\nBrot");
  EXPECT_TRUE(b->kopieren("leer.md"));
  EXPECT_EQ(ablage(), "Nur  Titel");
  EXPECT_TRUE(b->toast().isEmpty()) << "copying is silent";
}

TEST_F(Teilen, SharingAsTextOrMarkdownCopiesAndSaysSo) {
  auto b = bruecke({satz("z.md", "Zwei  Worte", 2, "2026-11-12T10:00:00+01:00", true, "a")});
  EXPECT_TRUE(b->weitergeben("z.md", "markdown", ""));
  EXPECT_EQ(ablage(), "# Zwei Worte\n\na\n");
  EXPECT_EQ(b->toast().value("schluessel"), "nd.weiter.md_kopiert");
  EXPECT_TRUE(b->weitergeben("z.md", "text", ""));
  EXPECT_EQ(ablage(), "a");
  EXPECT_EQ(b->toast().value("schluessel"), "nd.weiter.kopiert");
  EXPECT_EQ(b->toast().value("symbol"), 0);
}

TEST_F(Teilen, AnUnknownKindOrNoteSharesNothing) {
  auto b = mit_liste();
  for (const char* art : {"", "pdf", "Text", "datei "}) EXPECT_FALSE(b->weitergeben("Einkauf.md", art, ordner.c_str()));
  EXPECT_FALSE(b->weitergeben("fehlt.md", "text", ""));
  EXPECT_TRUE(b->toast().isEmpty());
}

TEST_F(Teilen, AnExportNeverReplacesAFile) {
  const fs::path ziel = testing::fresh_directory("ziel");
  testing::write_file(ziel / "Einkauf.md", "schon da");
  auto b = mit_liste();
  EXPECT_TRUE(b->weitergeben("Einkauf.md", "datei", QString::fromStdString(ziel.string())));
  EXPECT_EQ(testing::read_file(ziel / "Einkauf.md"), "schon da");
  EXPECT_EQ(testing::read_file(ziel / "Einkauf (2).md"), "# Einkauf\n\nMilch\nBrot\n");
  EXPECT_EQ(b->toast().value("schluessel"), "nd.weiter.gespeichert");
  EXPECT_EQ(b->toast().value("werte").toMap(), (QVariantMap{{"datei", "Einkauf (2).md"}}));
}

TEST_F(Teilen, AnExportIntoNoFolderOrAnIncompletePathIsRefusedWithAReason) {
  auto b = mit_liste();
  const fs::path arbeitsordner = fs::current_path();
  for (const QString& ziel : {QString::fromStdString((ordner / "gibt_es_nicht").string()), QString(),
                              QStringLiteral("relativ"), QStringLiteral(".")}) {
    EXPECT_FALSE(b->weitergeben("Einkauf.md", "datei", ziel)) << ziel.toStdString();
    EXPECT_EQ(b->toast().value("schluessel"), "nd.weiter.fehler") << ziel.toStdString();
    EXPECT_EQ(b->toast().value("symbol"), 2);
    EXPECT_FALSE(b->toast().value("werte").toMap().value("grund").toString().isEmpty());
  }
  EXPECT_FALSE(fs::exists(arbeitsordner / "Einkauf.md"));
  EXPECT_FALSE(fs::exists(arbeitsordner / "relativ"));
}

TEST_F(Teilen, ShowingANoteSelectsOnlyAFileInsideTheNotesFolder) {
  testing::write_file(ordner / "Einkauf.md", "x");
  // Files the id would reach if it were taken as a path.
  testing::write_file(ordner / "unter" / "Einkauf.md", "x");
  testing::write_file(ordner.parent_path() / "Einkauf.md", "x");
  testing::write_file(ordner / "Zitat\" /e,x.md", "x");
  auto b = mit_liste();
  const std::string o = ordner.string();
  const std::pair<const char*, std::pair<std::string, std::string>> faelle[] = {
      {"Einkauf.md", {"/select,\"" + (ordner / "Einkauf.md").string() + "\"", "roh"}},
      {"weg.md", {o, ""}},
      {"unter/Einkauf.md", {o, ""}},
      {"../Einkauf.md", {o, ""}},
      {"..\\Einkauf.md", {o, ""}},
      {"C:Einkauf.md", {o, ""}},
      {"", {o, ""}},
      {"Zitat\" /e,x.md", {o, ""}},
  };
  for (const auto& [id, erwartet] : faelle) {
    geoeffnet.clear();
    b->ordner_zeigen(id);
    EXPECT_EQ(geoeffnet, (std::vector<std::pair<std::string, std::string>>{erwartet})) << id;
  }
}

TEST_F(Teilen, OpeningTheFolderCreatesItFirstOrSaysWhyNot) {
  fs::remove_all(ordner);
  auto b = mit_liste();
  b->ordner_oeffnen();
  EXPECT_TRUE(fs::is_directory(ordner));
  EXPECT_EQ(geoeffnet, (std::vector<std::pair<std::string, std::string>>{{ordner.string(), ""}}));

  // Below a plain file no folder can be made, whoever runs the test.
  const fs::path datei = testing::fresh_directory("datei") / "eine_datei";
  testing::write_file(datei, "x");
  buch = std::make_shared<testhilfe::Buch>(spur, datei / "notizen");
  auto c = bruecke();
  geoeffnet.clear();
  c->ordner_oeffnen();
  EXPECT_TRUE(c->meldungText().startsWith("Ordner nicht anlegbar: ")) << c->meldungText().toStdString();
  EXPECT_GT(c->meldungText().size(), QString("Ordner nicht anlegbar: ").size());
  EXPECT_TRUE(geoeffnet.empty());
}

TEST_F(Teilen, TheOverviewListsReadableNotesAndIsWrittenOnlyOnChange) {
  auto b = bruecke();
  const std::vector<nlohmann::ordered_json> liste = {
      satz("b.md", "B", 1), satz("a.md", "A", 3), satz("kaputt.md", "kaputt", 2, "2026-11-11T09:00:00+01:00", false)};
  b->_liste_setzen(liste);
  const fs::path index = ordner / "index.json";
  const auto inhalt = nlohmann::json::parse(testing::read_file(index));
  EXPECT_EQ(inhalt["anzahl"], 2);
  EXPECT_EQ(inhalt["notizen"][0]["datei"], "a.md");
  EXPECT_EQ(inhalt["notizen"][0]["prioritaet"], 3);
  EXPECT_EQ(b->indexPfad(), QString::fromStdString(index.string()));

  const auto alt = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(index, alt);
  b->_liste_setzen(liste);
  EXPECT_EQ(fs::last_write_time(index), alt);
  auto anders = liste;
  anders[0]["titel"] = "B neu";
  b->_liste_setzen(anders);
  EXPECT_NE(fs::last_write_time(index), alt);
}

TEST_F(Teilen, ReloadsOfTheSameNotesWriteTheOverviewOnce) {
  buch->liste = {testhilfe::notiz("a.md", "A"), testhilfe::notiz("b.md", "B", 1)};
  auto b = bruecke();
  b->_neu_laden();
  const fs::path index = ordner / "index.json";
  ASSERT_TRUE(fs::exists(index));
  const auto alt = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(index, alt);
  b->_neu_laden();
  b->_neu_laden();
  EXPECT_EQ(fs::last_write_time(index), alt);
  buch->liste.pop_back();
  b->_neu_laden();
  EXPECT_NE(fs::last_write_time(index), alt);
  EXPECT_EQ(nlohmann::json::parse(testing::read_file(index))["anzahl"], 1);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
