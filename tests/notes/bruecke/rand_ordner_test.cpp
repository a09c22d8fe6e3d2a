// The folder picker's listing: order, hidden names, the cap, the parent,
// the starting places and the time budget for a slow share.
#include <gtest/gtest.h>

#include <fstream>

#include "data_folders.h"
#include "core/qt/zeitgeber.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "platform/laufwerke.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using testhilfe::app;

QStringList namen(const QVariantMap& erg) {
  QStringList n;
  for (const QVariant& e : erg.value("eintraege").toList()) n << e.toMap().value("name").toString();
  return n;
}

void datei(const fs::path& p) { std::ofstream(p) << "x"; }

// Every reading of the clock moves it on by `schritt` seconds, as a share
// that answers slowly would.
class SchleppendesUhrwerk final : public zeitgeber::Zeitgeber {
 public:
  explicit SchleppendesUhrwerk(double schritt)
      : schritt_(schritt), innen_(zeitgeber::uhr_zeitgeber(std::make_shared<platform::VirtualClock>())) {}
  std::unique_ptr<zeitgeber::Takt> takt(int ms, bool wiederholend, std::function<void()> ziel) override {
    return innen_->takt(ms, wiederholend, std::move(ziel));
  }
  void spaeter(int ms, std::function<void()> aufruf) override { innen_->spaeter(ms, std::move(aufruf)); }
  double sekunden() override { return jetzt_ += schritt_; }

 private:
  double schritt_;
  double jetzt_ = 0.0;
  std::unique_ptr<zeitgeber::Zeitgeber> innen_;
};

struct Ordner : ::testing::Test {
  void SetUp() override { app(); }
  fs::path wurzel = testing::fresh_directory("ordnerwahl");
};

TEST_F(Ordner, FoldersComeFirstByNameThenModelFilesAndHiddenOnesAreLeftOut) {
  for (const char* o : {"b", "A", ".versteckt", "$Papierkorb", "modelle.bin"}) fs::create_directory(wurzel / o);
  for (const char* d : {"ggml-base.BIN", "notiz.txt", ".x.bin"}) datei(wurzel / d);
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  const QVariantMap erg = b.ordner_inhalt(QString::fromStdString(wurzel.string()) + "  ");
  EXPECT_EQ(namen(erg), (QStringList{"A", "b", "modelle.bin", "ggml-base.BIN"}));
  EXPECT_EQ(erg.value("pfad").toString().toStdString(), wurzel.string());
  EXPECT_EQ(erg.value("oben").toString().toStdString(), wurzel.parent_path().string());
  const QVariantList e = erg.value("eintraege").toList();
  EXPECT_TRUE(e[2].toMap().value("ordner").toBool());
  EXPECT_FALSE(e[3].toMap().value("ordner").toBool());
  EXPECT_EQ(e[0].toMap().value("pfad").toString().toStdString(), (wurzel / "A").string());
}

TEST_F(Ordner, AThousandSubfoldersGiveExactlyFourHundredSorted) {
  for (int i = 0; i < 1000; ++i) fs::create_directory(wurzel / ("o" + std::to_string(i)));
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  const QStringList n = namen(b.ordner_inhalt(QString::fromStdString(wurzel.string())));
  ASSERT_EQ(n.size(), 400);
  QStringList sortiert = n;
  std::sort(sortiert.begin(), sortiert.end(),
            [](const QString& a, const QString& c) { return a.toLower().toStdString() < c.toLower().toStdString(); });
  EXPECT_EQ(n, sortiert);
}

TEST_F(Ordner, AMissingFolderGivesNoEntriesButItsPathAndParent) {
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  const fs::path weg = wurzel / "gibt_es_nicht";
  const QVariantMap erg = b.ordner_inhalt(QString::fromStdString(weg.string()));
  EXPECT_TRUE(namen(erg).isEmpty());
  EXPECT_EQ(erg.value("pfad").toString().toStdString(), weg.string());
  EXPECT_EQ(erg.value("oben").toString().toStdString(), wurzel.string());
  // A file in place of a folder reads as nothing as well.
  datei(wurzel / "datei");
  EXPECT_TRUE(namen(b.ordner_inhalt(QString::fromStdString((wurzel / "datei").string()))).isEmpty());
}

TEST_F(Ordner, TheParentOfARootIsEmptyAndATrailingSlashNamesTheSameFolder) {
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  EXPECT_EQ(b.ordner_inhalt("/").value("oben").toString(), "");
  fs::create_directory(wurzel / "unter");
  EXPECT_EQ(b.ordner_inhalt(QString::fromStdString((wurzel / "unter").string()) + "/").value("oben").toString(),
            QString::fromStdString(wurzel.string()));
}

TEST_F(Ordner, ASlowShareGivesWhatWasReadWithinTheBudget) {
  for (int i = 0; i < 50; ++i) fs::create_directory(wurzel / ("o" + std::to_string(i)));
  auto o = testhilfe::synchron();
  // Each item read costs 0.1 s: within the budget only some are read.
  o.uhrwerk = [](QObject&) { return std::make_unique<SchleppendesUhrwerk>(0.1); };
  SprachnotizenBruecke b(nullptr, o);
  const QStringList n = namen(b.ordner_inhalt(QString::fromStdString(wurzel.string())));
  EXPECT_GT(n.size(), 0);
  EXPECT_LT(n.size(), 50);
}

struct Startorte : Ordner {
  void SetUp() override {
    Ordner::SetUp();
    alt = platform::raw_environment_variable("USERPROFILE");
    platform::set_environment_variable("USERPROFILE", wurzel.string());
  }
  void TearDown() override {
    platform::set_environment_variable("USERPROFILE", alt.value_or(""));
    platform::laufwerke::simulieren(std::nullopt);
  }
  std::optional<std::string> alt;
};

TEST_F(Startorte, TheProfileFoldersThatExistThenTheDrivesCToJ) {
  fs::create_directory(wurzel / "Documents");
  fs::create_directory(wurzel / "Downloads");
  using platform::laufwerke::SimLaufwerk;
  platform::laufwerke::simulieren(std::vector<SimLaufwerk>{{'A'}, {'C'}, {'D'}, {'K'}});
  SprachnotizenBruecke b(nullptr, testhilfe::synchron());
  for (const QString& leer : {QString(), QString("   ")}) {
    const QVariantMap erg = b.ordner_inhalt(leer);
    EXPECT_EQ(namen(erg), (QStringList{"Documents", "Downloads", "C:", "D:"}));
    EXPECT_EQ(erg.value("pfad").toString(), "");
    EXPECT_EQ(erg.value("oben").toString(), "");
    const QVariantList e = erg.value("eintraege").toList();
    for (const QVariant& v : e) EXPECT_TRUE(v.toMap().value("ordner").toBool());
    EXPECT_EQ(e[0].toMap().value("pfad").toString().toStdString(), (wurzel / "Documents").string());
    EXPECT_EQ(e[2].toMap().value("pfad").toString(), "C:\\");
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
