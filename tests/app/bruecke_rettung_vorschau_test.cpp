// The rescue preview and the card's owner: the preview answers only the
// start it belongs to, the edited text is what is copied, and another owner,
// a sign-out or an account change empties card and preview at once.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <cctype>
#include <filesystem>
#include <memory>
#include <vector>

#include "account/account.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "data_folders.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

struct Anfrage {
  QString pfad, owner;
  long long epoch;
};

class RettungVorschau : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::widget_app();
    account::set_rescue_owner_quelle([this] { return owner; });
    b = std::make_unique<fenster::Hauptbruecke>();
    QObject::connect(b.get(), &fenster::Hauptbruecke::rettungVorschauRequested,
                     [this](const QString& p, const QString& o, long long e) { anfragen.push_back({p, o, e}); });
  }
  void TearDown() override {
    b.reset();
    account::set_rescue_owner_quelle({});
    DataFolderTest::TearDown();
  }
  QString gerettet(const std::string& von = "account:anna") {
    rettung::SichernAngaben a;
    a.grund = "D-401";
    a.owner_key = von;
    const auto p = rettung::sichere(std::vector<float>(16000, 0.1f), a);
    return p ? QString::fromStdString(fs::canonical(*p).string()) : QString();
  }
  QString phase() const { return b->_get_rettung_preview().value("phase").toString(); }
  void antwort(const Anfrage& a, const QString& text) { Q_EMIT b->rettungVorschauBereit(a.pfad, a.owner, a.epoch, text); }

  std::string owner = "account:anna";
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::vector<Anfrage> anfragen;
};

TEST_F(RettungVorschau, OnlyTheCurrentStartsAnswerCountsAndTheDraftIsCopied) {
  const QString eins = gerettet(), zwei = gerettet();
  ASSERT_FALSE(eins.isEmpty());
  EXPECT_EQ(b->_get_rettung_preview(), fenster::Hauptbruecke::_leere_rettung_preview());
  EXPECT_FALSE(b->rettungVorschauKopieren());
  b->rettungVorschauStart(eins);
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(phase(), "working");
  EXPECT_EQ(anfragen[0].owner, "account:anna");
  EXPECT_FALSE(b->rettungVorschauKopieren());
  // One recognition at a time, whatever the file.
  b->rettungVorschauStart(zwei);
  EXPECT_EQ(anfragen.size(), 1u);
  // Answers of another epoch, path or owner change nothing.
  antwort({anfragen[0].pfad, anfragen[0].owner, anfragen[0].epoch + 1}, "falsch");
  antwort({zwei, anfragen[0].owner, anfragen[0].epoch}, "falsch");
  antwort({anfragen[0].pfad, "account:bert", anfragen[0].epoch}, "falsch");
  EXPECT_EQ(phase(), "working");
  antwort(anfragen[0], "Hallo Welt");
  EXPECT_EQ(phase(), "ready");
  EXPECT_EQ(b->_get_rettung_preview().value("draft").toString(), "Hallo Welt");
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::rettungPreviewChanged);
  b->rettungVorschauText("Hallo Welt");
  EXPECT_EQ(geaendert.count(), 0);
  b->rettungVorschauText("Hallo, Welt!");
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(b->_get_rettung_preview().value("original").toString(), "Hallo Welt");
  // The same file again keeps the edit; another file replaces the preview.
  b->rettungVorschauStart(eins);
  EXPECT_EQ(anfragen.size(), 1u);
  ASSERT_TRUE(b->rettungVorschauKopieren());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hallo, Welt!");
  b->rettungVorschauStart(zwei);
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(b->_get_rettung_preview().value("path").toString(), zwei);
  // An answer after the cancel is dropped, even with a new start of that file.
  b->rettungVorschauAbbrechen();
  EXPECT_EQ(b->_get_rettung_preview(), fenster::Hauptbruecke::_leere_rettung_preview());
  b->rettungVorschauStart(zwei);
  ASSERT_EQ(anfragen.size(), 3u);
  antwort(anfragen[1], "spaet");
  EXPECT_EQ(phase(), "working");
  Q_EMIT b->rettungVorschauFehler(anfragen[2].pfad, anfragen[2].owner, anfragen[2].epoch, "Erkennung fehlgeschlagen");
  EXPECT_EQ(phase(), "error");
  EXPECT_EQ(b->_get_rettung_preview().value("error").toString(), "Erkennung fehlgeschlagen");
  EXPECT_FALSE(b->rettungVorschauKopieren());
}

TEST_F(RettungVorschau, AStartWithAnUnusablePathLeavesTheEmptyPreview) {
  const QString eigen = gerettet();
  const QString fremd = gerettet("account:bert");
  const fs::path draussen = root() / "draussen.wav";
  fs::copy_file(eigen.toStdString(), draussen);
  for (const QString& pfad : {QString(), fremd, QString::fromStdString(draussen.string()),
                              QString::fromStdString((rettung::ordner() / "fehlt.wav").string())}) {
    b->rettungVorschauStart(eigen);
    Q_EMIT b->rettungVorschauFehler(anfragen.back().pfad, anfragen.back().owner, anfragen.back().epoch, "x");
    ASSERT_EQ(phase(), "error");
    const std::size_t vorher = anfragen.size();
    b->rettungVorschauStart(pfad);
    EXPECT_EQ(anfragen.size(), vorher) << pfad.toStdString();
    EXPECT_EQ(b->_get_rettung_preview(), fenster::Hauptbruecke::_leere_rettung_preview()) << pfad.toStdString();
  }
  // Without an owner nothing starts.
  owner.clear();
  b->rettungVorschauStart(eigen);
  EXPECT_EQ(phase(), "");
}

// The preview looks the recording up by its resolved path, as this
// platform compares paths (letter case counts); the card takes only the
// exact path text the controller reported.
TEST_F(RettungVorschau, ThePreviewFindsTheResolvedPathAndTheCardOnlyTheExactText) {
  const QString pfad = gerettet();
  const fs::path p(pfad.toStdString());
  const fs::path verweis = root() / "verweis.wav";
  fs::create_symlink(p, verweis);
  std::string gross = p.filename().string();
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(gross, p.filename().string());
  struct Fall {
    const char* name;
    fs::path anfrage;
    bool vorschau, karte;
  };
  const Fall faelle[] = {
      {"the path itself", p, true, true},
      {"with a dot segment", p.parent_path() / "." / p.filename(), true, false},
      {"through a link", verweis, true, false},
      {"in other letter case", p.parent_path() / gross, false, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    b->rettungVorschauAbbrechen();
    const std::size_t vorher = anfragen.size();
    b->rettungVorschauStart(QString::fromStdString(f.anfrage.string()));
    EXPECT_EQ(anfragen.size() > vorher, f.vorschau);
    if (f.vorschau) {
      EXPECT_EQ(anfragen.back().pfad, pfad) << "the recording goes by its resolved path";
    }
    b->rettungVerwerfen(pfad);
    ASSERT_TRUE(b->geretteteAufnahmen().isEmpty());
    Q_EMIT b->rettungNeu(QString::fromStdString(f.anfrage.string()));
    EXPECT_EQ(b->geretteteAufnahmen().size(), f.karte ? 1 : 0);
  }
}

TEST_F(RettungVorschau, AnotherOwnerASignOutOrAChangeEmptyCardAndPreviewAtOnce) {
  for (int fall = 0; fall < 3; ++fall) {
    SCOPED_TRACE(fall);
    owner = "account:anna";
    b->set_account_transition(false, 0);
    const QString pfad = gerettet();
    Q_EMIT b->rettungNeu(pfad);
    ASSERT_EQ(b->geretteteAufnahmen().size(), 1);
    b->rettungVorschauStart(pfad);
    ASSERT_EQ(phase(), "working");
    QSignalSpy karte(b.get(), &fenster::Hauptbruecke::rettungChanged);
    if (fall == 0) {
      owner = "account:bert";
      EXPECT_TRUE(b->geretteteAufnahmen().isEmpty());
      EXPECT_EQ(phase(), "");
      Q_EMIT b->accountChanged();
    } else if (fall == 1) {
      Q_EMIT b->logoutStarted();
    } else {
      b->set_account_transition(true, 1);
      EXPECT_EQ(phase(), "");
      b->_rettung_konto_pruefen();
    }
    EXPECT_EQ(karte.count(), 1);
    // The late answer finds nothing to fill.
    owner = "account:anna";
    b->set_account_transition(false, 0);
    antwort(anfragen.back(), "spaet");
    EXPECT_EQ(phase(), "");
    EXPECT_TRUE(b->geretteteAufnahmen().isEmpty());
  }
}

TEST_F(RettungVorschau, DismissingHidesOnlyTheCardAndAReportBringsItBack) {
  const QString pfad = gerettet();
  const QString fremd = gerettet("account:bert");
  Q_EMIT b->rettungNeu(pfad);
  QSignalSpy karte(b.get(), &fenster::Hauptbruecke::rettungChanged);
  b->rettungVerwerfen(fremd);
  b->rettungVerwerfen(QString::fromStdString((root() / "x.wav").string()));
  EXPECT_EQ(karte.count(), 0);
  EXPECT_FALSE(rettung::versteckt(fremd.toStdString()));
  b->rettungVerwerfen(pfad);
  EXPECT_EQ(karte.count(), 1);
  EXPECT_TRUE(b->geretteteAufnahmen().isEmpty());
  EXPECT_TRUE(fs::exists(pfad.toStdString()));
  EXPECT_TRUE(rettung::versteckt(pfad.toStdString()));
  Q_EMIT b->rettungNeu(pfad);
  EXPECT_EQ(b->geretteteAufnahmen().size(), 1);
}

}  // namespace
}  // namespace quorvel::start
