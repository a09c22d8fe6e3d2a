// The notes cloud's state on the dashboard: attached once, retried after a
// failure, quiet states and announced ones.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data_folders.h"
#include "notes/cloud/dienst.h"
#include "notes/cloud/verdrahtung.h"
#include "phone/bruecke/bruecke.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/relay.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/zugang.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace nc = sprachnotizen::notizen_cloud;
using testhilfe::app;
using testhilfe::Spur;

struct Cloud : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<testhilfe::Rand> dienst = std::make_shared<testhilfe::Rand>(spur, "/notizen");
  std::filesystem::path daten = testing::fresh_directory("notizcloud");
  int gebaut = 0;
  int werfen = 0;
  std::function<void(const std::string&)> melden;

  // A sync without pairing or account: it never reaches the network.
  SprachnotizenBruecke::Optionen optionen() {
    auto o = testhilfe::mit_dienst(dienst);
    o.cloud = [this](const std::filesystem::path& ordner, std::function<void()> aenderung,
                     std::function<void(const std::string&)> zustand) -> std::unique_ptr<nc::CloudAbgleich> {
      ++gebaut;
      if (werfen > 0) {
        --werfen;
        throw std::runtime_error("kein Zugang");
      }
      melden = zustand;
      nc::Haken h;
      h.zugang = [] { return std::nullopt; };
      h.ordner = [ordner] { return ordner; };
      h.daten = daten;
      h.token = [] { return std::string(); };
      h.bei_aenderung = std::move(aenderung);
      h.bei_zustand = std::move(zustand);
      h.anfrage = [](std::string_view, std::string_view, const auto&) -> handy::briefkasten::netz::Antwort {
        throw std::runtime_error("kein Netz im Test");
      };
      return std::make_unique<nc::CloudAbgleich>(std::move(h));
    };
    return o;
  }
};

TEST_F(Cloud, ThreeOpeningsBuildOneSync) {
  SprachnotizenBruecke b(nullptr, optionen());
  for (int i = 0; i < 3; ++i) b.aktivieren();
  EXPECT_EQ(gebaut, 1);
  EXPECT_TRUE(RandZugang::hat_cloud(b));
  EXPECT_EQ(b.cloudZustand(), "");
  EXPECT_FALSE(b.cloudMeldung());
  b.schliessen();
  EXPECT_FALSE(RandZugang::hat_cloud(b));
}

TEST_F(Cloud, AFailingFactoryLeavesTheStateEmptyAndTheNextOpeningRetries) {
  werfen = 1;
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  EXPECT_FALSE(RandZugang::hat_cloud(b));
  EXPECT_EQ(b.cloudZustand(), "");
  b.aktivieren();
  EXPECT_EQ(gebaut, 2);
  EXPECT_TRUE(RandZugang::hat_cloud(b));
}

TEST_F(Cloud, TheFallbackStoreAndAMissingFactoryAttachNothing) {
  auto o = optionen();
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("weg"); };
  o.notdienst = [this](const auto&, Rueckrufe) { return std::make_shared<testhilfe::Kern>(spur); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_TRUE(b._ist_notdienst());
  EXPECT_EQ(gebaut, 0);
  SprachnotizenBruecke ohne(nullptr, testhilfe::mit_dienst(dienst));
  ohne.aktivieren();
  ohne._cloud_konto_neu();
  EXPECT_FALSE(RandZugang::hat_cloud(ohne));
}

TEST_F(Cloud, OnlyStatesOutsideTheQuietOnesAreAnnounced) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy changed(&b, &SprachnotizenBruecke::cloudChanged);
  const std::vector<std::pair<QString, bool>> faelle = {
      {"offline", false}, {"bereit", false}, {"aus", false},          {"nicht_gekoppelt", false},
      {"stoerung", true}, {"tagesgrenze", true}, {"etwas_neues", true}, {"", false}};
  for (const auto& [z, meldung] : faelle) {
    b._cloud_zustand_da(z);
    EXPECT_EQ(b.cloudZustand(), z);
    EXPECT_EQ(b.cloudMeldung(), meldung) << z.toStdString();
  }
  EXPECT_EQ(changed.count(), static_cast<int>(faelle.size()));
  b._cloud_zustand_da("");
  EXPECT_EQ(changed.count(), static_cast<int>(faelle.size()));
}

TEST_F(Cloud, TheSyncsReportReachesThePageAndNotAfterClosing) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  ASSERT_TRUE(melden);
  melden("cloud_voll");
  QCoreApplication::processEvents();
  EXPECT_EQ(b.cloudZustand(), "cloud_voll");
  b.schliessen();
  melden("stoerung");
  QCoreApplication::processEvents();
  EXPECT_EQ(b.cloudZustand(), "cloud_voll");
}

// The sync's pairing comes from the phone bridge on the bridge's parent, the
// main bridge: found at an activation after it was set up, asked without
// ever creating the phone notes service, and followed to a pairing made
// later without building anything anew.
TEST_F(Cloud, ThePairingComesFromThePhoneBridgeOnTheParent) {
  QObject haupt;
  auto* b = new SprachnotizenBruecke(&haupt, optionen());
  const auto lieferant = RandZugang::cloud_handy(*b);
  EXPECT_EQ(lieferant(false), nullptr);
  EXPECT_EQ(nc::zugang_von(lieferant)(), std::nullopt);

  handy::dienst::DienstOptionen ho;
  ho.pc_name = "Büro";
  ho.relay_url = "https://relay.test";
  auto handy_dienst = std::make_shared<handy::dienst::HandyDienst>(daten / "handy", ho);
  auto angelegt = std::make_shared<std::atomic<int>>(0);
  handy::bruecke::bruecke_anhaengen(haupt, nullptr)->anbinden([handy_dienst, angelegt](bool anlegen) {
    if (anlegen) ++*angelegt;
    return handy::bruecke::fuer_bruecke(handy_dienst);
  });
  b->aktivieren();
  EXPECT_EQ(lieferant(false), handy_dienst);
  const auto zugang = nc::zugang_von(lieferant);
  EXPECT_EQ(zugang(), std::nullopt);  // not paired yet
  const std::string lese(43, 'k');
  handy_dienst->relay_zugang().speichere(handy::relay::ANBIETER, nlohmann::ordered_json{{"lese", lese}});
  EXPECT_EQ(zugang(), std::optional(std::pair(handy_dienst->pc_holen().pc_id, lese)));
  EXPECT_EQ(angelegt->load(), 0);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
