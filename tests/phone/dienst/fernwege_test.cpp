#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "data_folders.h"
#include "log_fang.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/geraete.h"
#include "phone/handy/qr.h"
#include "phone/handy/relay.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/anbieter.h"
#include "phone/mailbox/zugang.h"

namespace quorvel::handy::dienst {
namespace {
namespace fs = std::filesystem;
namespace bk = briefkasten;
using nlohmann::ordered_json;

// A sign-in the test steers: it waits for the cancel or for the test's own
// release, then does what the test set.
struct Anmeldung {
  std::mutex m;
  std::condition_variable cv;
  int laeufe = 0;
  bool los = false;
  bool beachtet_abbruch = true;
  std::function<ordered_json()> ergebnis = [] {
    return ordered_json{{"server", "https://127.0.0.1:1"}, {"nutzer", "anna"}, {"app_passwort", "pw"}};
  };

  ordered_json operator()(const std::string&, const bk::anbieter::AnmeldeOptionen& o) {
    {
      std::unique_lock l(m);
      ++laeufe;
      cv.notify_all();
      // The cancel event wakes nobody here: look at it between short waits.
      while (!los && !(beachtet_abbruch && o.abbruch->is_set())) cv.wait_for(l, std::chrono::milliseconds(5));
    }
    if (beachtet_abbruch && o.abbruch->is_set() && !los) throw bk::AnmeldungAbbruch("abgebrochen");
    return ergebnis();
  }
  void loslassen() {
    {
      std::lock_guard l(m);
      los = true;
    }
    cv.notify_all();
  }
  bool warte_auf(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return laeufe >= n; });
  }
};

class Fernwege : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    o.pc_name = "Büro";
    o.adressen = std::vector<std::string>{"192.168.1.2"};
    o.relay_url = "https://relay.test/";
    o.code_uhr = [] { return 1.8e9; };
    o.wecker = [this](double s, std::function<void()>) -> std::unique_ptr<Wecker> {
      struct W : Wecker {
        std::shared_ptr<bool> ab = std::make_shared<bool>(false);
        void abbrechen() override { *ab = true; }
      };
      auto w = std::make_unique<W>();
      wecker.push_back({s, w->ab});
      return w;
    };
    o.relay_anfrage = [this](std::string_view methode, std::string_view url, const bk::netz::Optionen&) {
      std::lock_guard l(m);
      relay_spur.push_back(std::string(methode) + " " + std::string(url));
      if (!relay_da) throw bk::NetzFehler("Netz: verbindung");
      return bk::netz::Antwort{200, {}, "{}"};
    };
    o.anmelden = [this](const std::string& k, const bk::anbieter::AnmeldeOptionen& a) { return anmeldung(k, a); };
    o.bei_aenderung = [this] { ++meldungen; };
  }
  void TearDown() override {
    anmeldung.loslassen();
    dienst.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  void bauen() { dienst = std::make_unique<HandyDienst>(work(), o); }
  std::vector<std::string> spur() {
    std::lock_guard l(m);
    return relay_spur;
  }
  bool gelogged(const std::string& zeile) {
    const auto z = fang->zeilen();
    return std::find(z.begin(), z.end(), zeile) != z.end();
  }
  std::string anbieter() const {
    const auto v = bk::anbieter::verfuegbare();
    return v.empty() ? std::string() : v.front();
  }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  DienstOptionen o;
  std::unique_ptr<HandyDienst> dienst;
  Anmeldung anmeldung;
  std::atomic<int> meldungen{0};
  std::mutex m;
  std::vector<std::string> relay_spur;
  bool relay_da = true;
  std::vector<std::pair<double, std::shared_ptr<bool>>> wecker;
};

TEST_F(Fernwege, TheRelayLinkCarriesTheHomeNetworkCodeForTheSameToken) {
  bauen();
  EXPECT_FALSE(dienst->relay_starten());
  const std::string link = dienst->relay_link_neu();
  const std::string vorn = "https://relay.test/koppeln#";
  ASSERT_EQ(link.rfind(vorn, 0), 0u) << link;
  const ordered_json code = qr::lies_qr_text(std::string(qr::QR_VORSATZ) + link.substr(vorn.size()));
  EXPECT_EQ(code["relay"], "https://relay.test");
  EXPECT_EQ(code["pc_name"], "Büro");
  EXPECT_EQ(code["port"], dienst->port());
  EXPECT_TRUE(fs::exists(work() / "handy" / "relay.bin"));
  // A second link keeps the first token open and only the newest timer.
  const std::string zweiter = dienst->relay_link_neu();
  EXPECT_NE(qr::lies_qr_text(std::string(qr::QR_VORSATZ) + zweiter.substr(vorn.size()))["token"], code["token"]);
  ASSERT_EQ(wecker.size(), 2u);
  EXPECT_TRUE(*wecker[0].second);
  EXPECT_FALSE(*wecker[1].second);
  EXPECT_TRUE(dienst->relay_starten());
}

TEST_F(Fernwege, AnUnreachableRelayRaisesButTheSecretStaysAndIsNeverReplaced) {
  relay_da = false;
  bauen();
  EXPECT_THROW(dienst->relay_link_neu(), bk::BriefkastenFehler);
  const fs::path geheim = work() / "handy" / "relay.bin";
  ASSERT_TRUE(fs::exists(geheim));
  const auto vorher = fs::last_write_time(geheim);
  relay_da = true;
  EXPECT_NO_THROW(dienst->relay_link_neu());
  EXPECT_EQ(fs::last_write_time(geheim), vorher);
}

TEST_F(Fernwege, UnpairingAPhoneAsksTheRelayToBlockIt) {
  {
    geraete::Geraeteliste liste(work());
    liste.fuege_hinzu("Pixel", "android", std::string(32, 'k'));
  }
  bauen();
  const std::string id = dienst->geraete().at(0)["geraet_id"];
  dienst->relay_link_neu();
  const auto vorher = spur().size();
  relay_da = false;
  EXPECT_TRUE(dienst->entkoppeln(id));
  const auto danach = spur();
  ASSERT_GT(danach.size(), vorher);
  EXPECT_EQ(danach.back().rfind("DELETE ", 0), 0u) << danach.back();
  EXPECT_TRUE(dienst->geraete().empty());
}

TEST_F(Fernwege, ASignInStoresTheAccessAndStartsTheFetcher) {
  if (anbieter().empty()) GTEST_SKIP() << "no mailbox provider in this build";
  bauen();
  EXPECT_EQ(dienst->briefkasten_verbinden(), (ordered_json{{"fehler", "handy.briefkasten.err.anbieter"}}));
  EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], false);
  anmeldung.loslassen();
  EXPECT_EQ(dienst->briefkasten_verbinden(anbieter()), (ordered_json{{"ok", true}}));
  const ordered_json z = dienst->briefkasten_zustand();
  EXPECT_EQ(z["verbunden"], anbieter());
  EXPECT_EQ(z["abgelaufen"], false);
  EXPECT_EQ(z["arbeitet"], false);
  dienst->briefkasten_trennen();
  EXPECT_EQ(dienst->briefkasten_zustand()["verbunden"], "");
  EXPECT_FALSE(fs::exists(work() / "handy" / "briefkasten.bin"));
}

TEST_F(Fernwege, ThePhonesWishShowsOnlyWhenItsProviderIsUsable) {
  if (anbieter().empty()) GTEST_SKIP() << "no mailbox provider in this build";
  {
    bk::Zugang z(work());
    ASSERT_TRUE(z.setze_wunsch("g1", "kein-anbieter", "anna@example.org", 5));
  }
  bauen();
  ordered_json zustand = dienst->briefkasten_zustand();
  EXPECT_EQ(zustand["wunsch"], "");
  EXPECT_EQ(zustand["konto"], "anna@example.org");
  EXPECT_EQ(zustand["verbunden"], "");
  EXPECT_EQ(zustand["abgelaufen"], false);
  EXPECT_EQ(zustand["netz"], false);
  EXPECT_EQ(dienst->briefkasten_verbinden(), (ordered_json{{"fehler", "handy.briefkasten.err.anbieter"}}));
  dienst.reset();
  {
    bk::Zugang z(work());
    ASSERT_TRUE(z.setze_wunsch("g1", anbieter(), "anna@example.org", 6));
  }
  bauen();
  EXPECT_EQ(dienst->briefkasten_zustand()["wunsch"], anbieter());
  // Without a name the wished provider is signed in.
  anmeldung.loslassen();
  EXPECT_EQ(dienst->briefkasten_verbinden(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(dienst->briefkasten_zustand()["verbunden"], anbieter());
  dienst->briefkasten_trennen();
  EXPECT_EQ(dienst->briefkasten_zustand()["wunsch"], anbieter());
}

TEST_F(Fernwege, OneSignInAtATimeAndACancelEndsIt) {
  if (anbieter().empty()) GTEST_SKIP() << "no mailbox provider in this build";
  bauen();
  auto erster = std::async(std::launch::async, [&] { return dienst->briefkasten_verbinden(anbieter()); });
  ASSERT_TRUE(anmeldung.warte_auf(1));
  EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], true);
  EXPECT_EQ(dienst->briefkasten_verbinden(anbieter()), (ordered_json{{"fehler", "handy.briefkasten.err.laeuft"}}));
  dienst->briefkasten_abbrechen();
  EXPECT_EQ(erster.get(), (ordered_json{{"fehler", "handy.briefkasten.err.abgebrochen"}}));
  EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], false);
  EXPECT_FALSE(fs::exists(work() / "handy" / "briefkasten.bin"));
  dienst->briefkasten_abbrechen();
}

TEST_F(Fernwege, ASignInThatIgnoresTheCancelIsLetGoAndStoresNothingLater) {
  if (anbieter().empty()) GTEST_SKIP() << "no mailbox provider in this build";
  anmeldung.beachtet_abbruch = false;
  bauen();
  auto erster = std::async(std::launch::async, [&] { return dienst->briefkasten_verbinden(anbieter()); });
  ASSERT_TRUE(anmeldung.warte_auf(1));
  dienst->briefkasten_abbrechen();
  EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], false);
  // A new attempt is taken at once; the late end of the old run leaves it be.
  auto zweiter = std::async(std::launch::async, [&] { return dienst->briefkasten_verbinden(anbieter()); });
  ASSERT_TRUE(anmeldung.warte_auf(2));
  anmeldung.loslassen();
  EXPECT_EQ(erster.get(), (ordered_json{{"fehler", "handy.briefkasten.err.abgebrochen"}}));
  EXPECT_EQ(zweiter.get(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], false);
}

TEST_F(Fernwege, SignInFailuresBecomeKeys) {
  if (anbieter().empty()) GTEST_SKIP() << "no mailbox provider in this build";
  const struct {
    std::function<ordered_json()> wirft;
    const char* schluessel;
    const char* zeile;
  } faelle[] = {
      {[]() -> ordered_json { throw bk::AnmeldungZeit("zeit"); }, "handy.briefkasten.err.zeit",
       "Briefkasten: Anmeldung ohne Bestaetigung, Zeitgrenze erreicht"},
      {[]() -> ordered_json { throw bk::NetzFehler("Netz: verbindung"); }, "handy.briefkasten.err.netz",
       "Briefkasten: Anmeldung ohne Netz: Netz: verbindung"},
      {[]() -> ordered_json { throw bk::BriefkastenFehler("abgelehnt"); }, "handy.briefkasten.err.anmeldung",
       "Briefkasten: Anmeldung gescheitert: abgelehnt"},
      {[]() -> ordered_json { throw std::runtime_error("kaputt"); }, "handy.briefkasten.err.dienst",
       "Handy-Dienst: Briefkasten-Anmeldung"},
  };
  anmeldung.loslassen();
  bauen();
  for (const auto& f : faelle) {
    anmeldung.ergebnis = f.wirft;
    EXPECT_EQ(dienst->briefkasten_verbinden(anbieter()), (ordered_json{{"fehler", f.schluessel}}));
    EXPECT_TRUE(gelogged(f.zeile)) << f.zeile;
    EXPECT_EQ(dienst->briefkasten_zustand()["arbeitet"], false);
  }
  EXPECT_FALSE(fs::exists(work() / "handy" / "briefkasten.bin"));
}

}  // namespace
}  // namespace quorvel::handy::dienst
