#include <gtest/gtest.h>

#include <QString>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/fenster/downloads_ordner.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "platform/shell_open.h"
#include "records/history/history.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class BrueckeVerlauf : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    platform::sim_shell_leeren();
    history_ = std::make_unique<history::History>();
    bruecke_ = std::make_unique<fenster::Hauptbruecke>();
    bruecke_->set_history(history_.get());
    QObject::connect(bruecke_.get(), &fenster::Hauptbruecke::trashChanged, [this] { folge_.push_back("trash"); });
    QObject::connect(bruecke_.get(), &fenster::Hauptbruecke::historyCleared, [this] { folge_.push_back("cleared"); });
  }
  void eintrag(const std::string& text, double ts) {
    ASSERT_TRUE(history_->add(text, "de", 1.0, "m", {.ts = ts, .record_stats = false}));
  }
  fs::path ordner() const { return fenster::_downloads_dir() / "Quorvel"; }

  std::unique_ptr<history::History> history_;
  std::unique_ptr<fenster::Hauptbruecke> bruecke_;
  std::vector<std::string> folge_;
};

TEST_F(BrueckeVerlauf, OnlyTheFourExportKeysNameAFileInTheProductFolder) {
  // Nothing to export yet: no default path, but a path chosen in the
  // product folder is written.
  EXPECT_EQ(bruecke_->pickExportPath("csv"), "");
  fs::create_directories(ordner());
  const fs::path gewaehlt = ordner() / "leer.txt";
  EXPECT_TRUE(bruecke_->writeExport("txt", QString::fromStdString(gewaehlt.string())));
  EXPECT_TRUE(fs::exists(gewaehlt));
  EXPECT_FALSE(bruecke_->writeExport("txt", ""));

  eintrag("erster Satz", 1740992700.0);
  struct Fall {
    const char* fmt;
    const char* datei;  // "" refused
  };
  for (const Fall& f : {Fall{"csv", "quorvel-verlauf.csv"}, {"CSV", "quorvel-verlauf.csv"},
                        {".csv", "quorvel-verlauf.csv"}, {"", "quorvel-verlauf.txt"}, {"md", "quorvel-verlauf.md"},
                        {"Markdown", "quorvel-verlauf.markdown"}, {"pdf", ""}, {"../x", ""}, {".", ""},
                        {"txt/../../x", ""}}) {
    const QString pfad = bruecke_->pickExportPath(f.fmt);
    const std::string erwartet = *f.datei ? (ordner() / f.datei).string() : std::string();
    EXPECT_EQ(pfad.toStdString(), erwartet) << f.fmt;
    EXPECT_EQ(bruecke_->exportHistory(f.fmt).toStdString(), erwartet) << f.fmt;
    if (!*f.datei) {
      EXPECT_FALSE(bruecke_->writeExport(f.fmt, QString::fromStdString((work() / "x.pdf").string())));
    }
  }
  EXPECT_FALSE(fs::exists(work() / "x.pdf"));
  EXPECT_EQ(testing::datei_lesen(ordner() / "quorvel-verlauf.markdown").rfind("# Quorvel Verlauf", 0), 0u);
  EXPECT_NE(testing::datei_lesen(ordner() / "quorvel-verlauf.txt").find("erster Satz"), std::string::npos);
  std::vector<std::string> dateien;
  for (const auto& e : fs::directory_iterator(ordner())) dateien.push_back(e.path().filename().string());
  std::sort(dateien.begin(), dateien.end());
  EXPECT_EQ(dateien, (std::vector<std::string>{"leer.txt", "quorvel-verlauf.csv", "quorvel-verlauf.markdown",
                                               "quorvel-verlauf.md", "quorvel-verlauf.txt"}));
}

// The page hands the path over; nothing outside the product folder is
// written, whichever way the path or a link in it leads there.
TEST_F(BrueckeVerlauf, AnExportIsWrittenOnlyInsideTheProductFolder) {
  eintrag("erster Satz", 1740992700.0);
  fs::create_directories(ordner());
  const fs::path draussen = work() / "draussen";
  fs::create_directories(draussen);
  fs::create_symlink(draussen / "fremd.txt", ordner() / "verweis.txt");
  fs::create_directories(ordner() / "unter");
  struct Fall {
    std::string pfad;
    bool geschrieben;
  };
  const std::string o = ordner().string();
  for (const Fall& f : {Fall{o + "/eigen.csv", true}, {o + "/unter/tief.csv", true}, {o + "/./punkt.csv", true},
                        {o + "/../x.csv", false}, {o + "/unter/../../y.csv", false}, {(work() / "z.csv").string(), false},
                        {o + "/verweis.txt", false}, {o, false}, {o + "/unter", false}, {"relativ.csv", false}}) {
    SCOPED_TRACE(f.pfad);
    EXPECT_EQ(bruecke_->writeExport("csv", QString::fromStdString(f.pfad)), f.geschrieben);
  }
  EXPECT_TRUE(fs::exists(ordner() / "unter" / "tief.csv"));
  EXPECT_FALSE(fs::exists(fenster::_downloads_dir() / "x.csv"));
  EXPECT_FALSE(fs::exists(work() / "z.csv"));
  EXPECT_FALSE(fs::exists(draussen / "fremd.txt")) << "the link is not followed out";

  // A link in the product folder's place leads out of the downloads folder:
  // nothing is written through it, its own export path included.
  fs::remove_all(ordner());
  fs::create_directory_symlink(draussen, ordner());
  const QString vorschlag = bruecke_->pickExportPath("txt");
  EXPECT_FALSE(bruecke_->writeExport("txt", vorschlag));
  EXPECT_FALSE(bruecke_->writeExport("csv", QString::fromStdString(o + "/eigen.csv")));
  EXPECT_TRUE(fs::is_empty(draussen));
}

TEST_F(BrueckeVerlauf, TheDownloadsFolderStandsInWhenTheProductFolderCannotBeMade) {
  eintrag("Satz", 1000.0);
  fs::create_directories(fenster::_downloads_dir());
  std::ofstream(ordner()) << "eine Datei, kein Ordner";
  EXPECT_EQ(bruecke_->pickExportPath("txt").toStdString(), (fenster::_downloads_dir() / "quorvel-verlauf.txt").string());

  bruecke_->openContainingFolder("");
  bruecke_->openContainingFolder(QString::fromStdString((work() / "a" / "b.txt").string()));
  EXPECT_EQ(platform::sim_shell_geoeffnet(),
            (std::vector<std::string>{fenster::_downloads_dir().string(), (work() / "a").string()}));
}

TEST_F(BrueckeVerlauf, TrashActionsRefreshWhatTheyChangeAndPublishTheTrash) {
  eintrag("eins\nzwei", 1740992700.0);
  eintrag("drei", 1740992800.0);
  const int vorher = bruecke_->verlauf_erneuert();
  bruecke_->deleteHistoryItem(1740992700.0);
  EXPECT_EQ(bruecke_->verlauf_erneuert(), vorher + 1);
  ASSERT_EQ(bruecke_->trashItems().size(), 1);
  const QVariantMap karte = bruecke_->trashItems().front().toMap();
  EXPECT_EQ(karte.value("text").toString(), "eins zwei");
  EXPECT_EQ(karte.value("full").toString(), "eins\nzwei");
  EXPECT_EQ(karte.value("ts").toDouble(), 1740992700.0);

  // The trash-only actions leave the statistics alone.
  bruecke_->deleteTrashItem(1740992700.0);
  bruecke_->emptyTrash();
  EXPECT_EQ(bruecke_->verlauf_erneuert(), vorher + 1);
  EXPECT_TRUE(bruecke_->trashItems().isEmpty());

  // The refresh rebuilds the trash too, then the action once more.
  folge_.clear();
  bruecke_->clearHistory();
  EXPECT_EQ(folge_, (std::vector<std::string>{"trash", "trash", "cleared"}));
  EXPECT_EQ(bruecke_->trashItems().size(), 1);
  bruecke_->restoreAllTrash();
  EXPECT_EQ(history_->items().size(), 1u);
  EXPECT_EQ(bruecke_->verlauf_erneuert(), vorher + 3);

  // Without a store the follow-ups still run.
  bruecke_->set_history(nullptr);
  folge_.clear();
  bruecke_->clearHistory();
  EXPECT_EQ(folge_, (std::vector<std::string>{"trash", "trash", "cleared"}));
  EXPECT_TRUE(bruecke_->trashItems().isEmpty());
  EXPECT_EQ(bruecke_->pickExportPath("txt"), "");
  EXPECT_FALSE(bruecke_->writeExport("txt", QString::fromStdString((work() / "y.txt").string())));
}

TEST_F(BrueckeVerlauf, AnUnreadableTrashEntryKeepsThePreviousList) {
  eintrag("gut", 1000.0);
  bruecke_->deleteHistoryItem(1000.0);
  ASSERT_EQ(bruecke_->trashItems().size(), 1);
  history_->set_raw(Json::array(), Json::array({Json{{"text", "kaputt"}, {"ts", "gestern"}, {"deleted_at", static_cast<double>(std::time(nullptr))}}}));
  folge_.clear();
  bruecke_->clearHistory();
  EXPECT_TRUE(folge_.empty());
  EXPECT_EQ(bruecke_->trashItems().front().toMap().value("text").toString(), "gut");
}

}  // namespace
}  // namespace quorvel::start
