// The rescue card of the main window: only a reported recording becomes the
// card, only its owner sees it, and its two buttons pass on only recordings
// of the active owner that lie in the rescue folder, the retry only those
// that may be typed again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "account/account.h"
#include "app/fenster/hauptbruecke.h"
#include "data_folders.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

class Rettungskarte : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    account::set_rescue_owner_quelle([this] { return owner; });
    QObject::connect(&b, &fenster::Hauptbruecke::rettungErneutRequested, [this](const QString& p) { erneut.push_back(p); });
    QObject::connect(&b, &fenster::Hauptbruecke::rettungVerlaufRequested, [this](const QString& p) { verlauf.push_back(p); });
  }
  void TearDown() override {
    account::set_rescue_owner_quelle({});
    DataFolderTest::TearDown();
  }
  fs::path gerettet(const std::string& von, const std::string& grund, bool unsicher = false) {
    rettung::SichernAngaben a;
    a.grund = grund;
    a.owner_key = von;
    a.retry_unsafe = unsicher;
    return rettung::sichere(std::vector<float>(16000, 0.1f), a).value_or(fs::path());
  }

  std::string owner = "account:anna";
  fenster::Hauptbruecke b;
  std::vector<QString> erneut, verlauf;
};

TEST_F(Rettungskarte, OnlyAReportedRecordingBecomesTheCardAndOnlyItsOwnerSeesIt) {
  const fs::path pfad = gerettet(owner, "D-401");
  ASSERT_FALSE(pfad.empty());
  EXPECT_TRUE(b.geretteteAufnahmen().isEmpty()) << "a stored file alone is no event";
  Q_EMIT b.rettungNeu(QString::fromStdString(pfad.string()));
  ASSERT_EQ(b.geretteteAufnahmen().size(), 1);
  const QVariantMap karte = b.geretteteAufnahmen().front().toMap();
  EXPECT_EQ(karte.value("pfad").toString().toStdString(), pfad.string());
  EXPECT_EQ(karte.value("grund").toString(), "D-401");
  EXPECT_FALSE(karte.value("retryUnsafe").toBool());

  owner = "account:bert";
  EXPECT_TRUE(b.geretteteAufnahmen().isEmpty());
  owner = "account:anna";
  fs::remove(pfad);
  b.rettung_aktualisieren();
  EXPECT_TRUE(b.geretteteAufnahmen().isEmpty());
}

TEST_F(Rettungskarte, TheButtonsPassOnOnlyOwnRecordingsInTheRescueFolder) {
  const fs::path fremd_ordner = root() / "anderswo";
  fs::create_directories(fremd_ordner);
  const fs::path eigen = gerettet(owner, "D-401");
  const fs::path kopie = fremd_ordner / eigen.filename();
  fs::copy_file(eigen, kopie);
  const fs::path verweis = rettung::ordner() / "verweis.wav";
  fs::create_symlink(kopie, verweis);
  struct Fall {
    const char* name;
    fs::path pfad;
    bool erneut, verlauf;
  } faelle[] = {
      {"own, retry allowed", eigen, true, true},
      {"own, typed in part", gerettet(owner, "D-401", true), false, true},
      {"own, code without a direct retry", gerettet(owner, "D-701"), false, true},
      {"another owner's", gerettet("account:bert", "D-401"), false, false},
      {"outside the rescue folder", kopie, false, false},
      {"through .. out of the folder", rettung::ordner() / ".." / "anderswo" / eigen.filename(), false, false},
      {"a link to a file outside", verweis, false, false},
      {"empty", fs::path(), false, false},
  };
  for (const auto& f : faelle) {
    erneut.clear();
    verlauf.clear();
    b.rettungErneut(QString::fromStdString(f.pfad.string()));
    b.rettungInVerlauf(QString::fromStdString(f.pfad.string()));
    EXPECT_EQ(erneut.size(), f.erneut ? 1u : 0u) << f.name;
    EXPECT_EQ(verlauf.size(), f.verlauf ? 1u : 0u) << f.name;
  }
}

}  // namespace
}  // namespace quorvel::start
