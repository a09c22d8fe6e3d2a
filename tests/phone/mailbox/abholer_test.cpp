#include "phone/mailbox/abholer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "data_folders.h"
#include "fake_annahme.h"
#include "log_fang.h"
#include "phone/handy/relay.h"
#include "phone/handy/umschlag.h"
#include "roh_server.h"

namespace quorvel::handy::briefkasten {
namespace {
using testing::FakeBriefkasten;
using Json = nlohmann::ordered_json;

const std::string K(32, 'k');
const std::string ID = "AAAAAAAAAAAAAAAAAAAAAA";

std::string notiz(int n) {
  char puffer[40];
  std::snprintf(puffer, sizeof puffer, "%08x-0000-4000-8000-000000000000", n);
  return puffer;
}
std::string umschlag_fuer(const std::string& notiz_id, std::string_view mime = "audio/mp4") {
  return umschlag::baue(K, ID, notiz_id, 1, 1, mime, "ton");
}

class AbholerTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    zugang = std::make_unique<Zugang>(work(), ZugangOptionen{.uhr = [] { return 1000.0; }});
    zugang->speichere("gdrive", {{"refresh_token", "x"}});
    fang = std::make_shared<testing::LogFang>();
    logging::get("quorvel.handy").add_handler(fang);
  }
  void TearDown() override {
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  Abholer::Fabrik fabrik() {
    return [this]() -> std::unique_ptr<Briefkasten> {
      ++gebaut;
      if (fabrik_leer) return nullptr;
      return std::make_unique<FakeBriefkasten>(box);
    };
  }
  std::unique_ptr<Abholer> abholer(std::shared_ptr<platform::Clock> uhr = nullptr) {
    return std::make_unique<Abholer>(*zugang, annahme, fabrik(),
                                     Abholer::Optionen{.bei_aenderung = [this] { ++meldungen; }, .uhr = uhr});
  }
  void lege(const std::string& name, std::string inhalt, std::optional<std::int64_t> groesse = std::nullopt) {
    std::lock_guard l(box->m);
    box->dateien.push_back({name, std::move(inhalt), groesse});
  }
  void lege_notiz(const std::string& id) { lege(id + ".qvn", umschlag_fuer(id)); }
  template <class Fehler>
  void scheitert(const std::string& art, const char* text = "kaputt") {
    std::lock_guard l(box->m);
    box->fehler[art].push_back(std::make_exception_ptr(Fehler(text)));
  }
  std::vector<std::string> aufrufe() {
    std::lock_guard l(box->m);
    return box->aufrufe;
  }
  std::size_t im_eingang() {
    std::lock_guard l(box->m);
    return box->dateien.size();
  }

  std::unique_ptr<Zugang> zugang;
  testing::FakeAnnahme annahme;
  std::shared_ptr<FakeBriefkasten::Zustand> box = std::make_shared<FakeBriefkasten::Zustand>();
  std::shared_ptr<testing::LogFang> fang;
  std::atomic<int> gebaut{0};
  std::atomic<int> meldungen{0};
  bool fabrik_leer = false;
};

TEST_F(AbholerTest, IdleWhileNotConnectedOrExpired) {
  auto a = abholer();
  zugang->markiere_abgelaufen(true);
  EXPECT_EQ(a->einmal(), 0);
  zugang->trenne();
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(gebaut, 0);
}

TEST_F(AbholerTest, NoMailboxObjectCountsAsAnExpiredAccess) {
  fabrik_leer = true;
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_TRUE(zugang->abgelaufen());
  EXPECT_EQ(meldungen, 1);
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(gebaut, 1);
  EXPECT_TRUE(fang->zeilen().empty());
}

TEST_F(AbholerTest, ReceiptBeforeDeletionAndOnlyNewNotesCount) {
  const std::string neu = notiz(1), doppelt = notiz(2), steuer = notiz(3);
  lege_notiz(neu);
  lege_notiz(doppelt);
  lege(steuer + ".qvn", umschlag_fuer(steuer, umschlag::STEUER_MIME));
  annahme.ablage_direkt().lege(doppelt);
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 1);
  EXPECT_EQ(aufrufe(), (std::vector<std::string>{"liste", "lade " + neu + ".qvn", "quittung " + neu, "loesche " + neu + ".qvn",
                                                "lade " + doppelt + ".qvn", "quittung " + doppelt,
                                                "loesche " + doppelt + ".qvn", "lade " + steuer + ".qvn",
                                                "quittung " + steuer, "loesche " + steuer + ".qvn"}));
  EXPECT_EQ(im_eingang(), 0u);
  // A non-empty inbox was the proof of the folder.
  EXPECT_TRUE(zugang->ordner_ok());
}

TEST_F(AbholerTest, OnlyWholeNoteNamesAreTouchedAndTheListedSizeIsExact) {
  const std::string gross = notiz(5), genau = notiz(6);
  for (const std::string& name : std::vector<std::string>{notiz(1) + ".qvn.teil", "0F8FAD5B-D9CB-469F-A165-70867728950E.qvn",
                                  std::string("0f8fad5b-d9cb-169f-a165-70867728950e.qvn"), notiz(1) + ".qvn\n",
                                  std::string("x.qvn")}) {
    lege(name, "irgendwas");
  }
  lege(gross + ".qvn", umschlag_fuer(gross), umschlag::MAX_UMSCHLAG + 1);
  lege(genau + ".qvn", umschlag_fuer(genau), umschlag::MAX_UMSCHLAG);
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 1);
  EXPECT_EQ(aufrufe(), (std::vector<std::string>{"liste", "lade " + genau + ".qvn", "quittung " + genau,
                                                "loesche " + genau + ".qvn"}));
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(aufrufe().size(), 5u);
  EXPECT_TRUE(fang->zeilen().empty());
}

TEST_F(AbholerTest, AnUnlistedEnvelopeTooLargeIsGivenUpInsteadOfBlockingThePass) {
  const std::string gross = notiz(1), danach = notiz(2);
  lege(gross + ".qvn", std::string(umschlag::MAX_UMSCHLAG + 1, 'x'));
  lege_notiz(danach);
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 1);
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(im_eingang(), 1u);
  const auto alle = aufrufe();
  EXPECT_EQ(std::count(alle.begin(), alle.end(), "lade " + gross + ".qvn"), 1);
}

TEST_F(AbholerTest, ChainAnswersDecideWhatHappensToAnEnvelope) {
  const std::string a1 = notiz(1), a2 = notiz(2), a3 = notiz(3), falsch = notiz(4);
  lege(falsch + ".qvn", umschlag_fuer(notiz(9)));
  lege_notiz(a1);
  lege_notiz(a2);
  lege_notiz(a3);
  annahme.codes = {{a1, 403}, {a2, 429}};
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 0);
  // 429 ends the pass: the third is not touched.
  EXPECT_EQ(annahme.genommen, (std::vector<std::string>{a1, a2}));
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"Briefkasten: " + falsch + ".qvn ist kein gueltiger Umschlag",
                                                     "Briefkasten: " + a1 + ".qvn abgewiesen (403 nein)",
                                                     "Briefkasten: " + a2 + ".qvn spaeter (429)"}));
  annahme.codes = {{a1, 200}, {a2, 500}};
  EXPECT_EQ(a->einmal(), 1);
  // The refused and the malformed envelope are skipped; 500 goes on.
  EXPECT_EQ(annahme.genommen, (std::vector<std::string>{a1, a2, a2, a3}));
  EXPECT_EQ(im_eingang(), 3u);
  // A new connection forgets what was given up.
  zugang->speichere("gdrive", {{"refresh_token", "y"}});
  annahme.codes.clear();
  EXPECT_EQ(a->einmal(), 2);
  EXPECT_EQ(gebaut, 2);
  EXPECT_EQ(im_eingang(), 1u);  // the one whose name and header differ stays
}

TEST_F(AbholerTest, AFailedReceiptIsFinishedByTheNextPassAndCountedOnce) {
  const std::string n = notiz(1);
  lege_notiz(n);
  scheitert<BriefkastenFehler>("quittung");
  auto a = abholer();
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(im_eingang(), 1u);
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_EQ(im_eingang(), 0u);
  EXPECT_TRUE(box->quittungen.contains(n));
}

TEST_F(AbholerTest, TwoNetworkFailuresInARowShowTheHint) {
  auto a = abholer();
  scheitert<NetzFehler>("liste", "Netz: verbindung");
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_FALSE(a->netz_fehler());
  EXPECT_EQ(meldungen, 0);
  scheitert<NetzFehler>("liste", "Netz: verbindung");
  a->einmal();
  EXPECT_TRUE(a->netz_fehler());
  EXPECT_EQ(meldungen, 1);
  scheitert<NetzFehler>("liste", "Netz: verbindung");
  a->einmal();
  EXPECT_EQ(meldungen, 1);
  scheitert<BriefkastenFehler>("liste", "anders");
  a->einmal();
  EXPECT_EQ(a->netz_serie(), 3);
  a->einmal();
  EXPECT_FALSE(a->netz_fehler());
  EXPECT_EQ(meldungen, 2);
}

TEST_F(AbholerTest, AnExpiredSignInRestsTheFetcherUntilTheNextSignIn) {
  auto a = abholer();
  scheitert<AnmeldungAbgelaufen>("liste");
  EXPECT_EQ(a->einmal(), 0);
  EXPECT_TRUE(zugang->abgelaufen());
  EXPECT_EQ(meldungen, 1);
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"Briefkasten: Anmeldung abgelaufen"});
  a->einmal();
  EXPECT_EQ(aufrufe().size(), 1u);
  zugang->speichere("gdrive", {{"refresh_token", "neu"}});
  a->einmal();
  EXPECT_EQ(aufrufe().size(), 3u);  // listed, then the empty inbox's folder check
}

TEST_F(AbholerTest, AnEmptyInboxAsksForTheFolderUntilItIsFound) {
  box->ordner = false;
  auto a = abholer();
  a->einmal();
  a->einmal();
  EXPECT_EQ(aufrufe(), (std::vector<std::string>{"liste", "ordner", "liste", "ordner"}));
  box->ordner = true;
  a->einmal();
  a->einmal();
  EXPECT_EQ(aufrufe().size(), 7u);
  EXPECT_TRUE(zugang->ordner_ok());
}

TEST_F(AbholerTest, TheThreadRunsAtOnceAndARestartAfterAStopRunsAgain) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  std::vector<double> zeiten;
  std::mutex m;
  std::condition_variable cv;
  auto a = std::make_unique<Abholer>(*zugang, annahme,
                                     [&]() -> std::unique_ptr<Briefkasten> {
                                       std::lock_guard l(m);
                                       zeiten.push_back(uhr->seconds());
                                       cv.notify_all();
                                       return nullptr;  // each pass builds anew while none comes
                                     },
                                     Abholer::Optionen{.intervall = 60.0,
                                                       .bei_aenderung =
                                                           [&] {
                                                             std::lock_guard l(m);
                                                             ++meldungen;
                                                             cv.notify_all();
                                                           },
                                                       .uhr = uhr});
  a->start();
  a->start();
  {
    std::unique_lock l(m);
    // The pass has marked the access expired and told so.
    cv.wait(l, [&] { return meldungen == 1; });
    EXPECT_EQ(zeiten.front(), 0.0);
  }
  a->stop(0);
  EXPECT_FALSE(a->laeuft());
  // A new sign-in and a nudge: the restarted thread builds the mailbox anew.
  zugang->speichere("gdrive", {{"refresh_token", "y"}});
  a->start();
  EXPECT_TRUE(a->laeuft());
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return zeiten.size() >= 2; });
  }
  a->stop(5.0);
  EXPECT_FALSE(a->laeuft());
  a.reset();
  EXPECT_EQ(zeiten.size(), 2u);
}

TEST_F(AbholerTest, StoppingEndsARequestThatHangs) {
  std::mutex m;
  std::condition_variable cv;
  bool angekommen = false;
  testing::RohServer relay([&](const std::string&, const testing::RohServer::Sender& s) {
    {
      std::lock_guard l(m);
      angekommen = true;
    }
    cv.notify_all();
    s.schweigen();
  });
  {
    Abholer a(*zugang, annahme, [&]() -> std::unique_ptr<Briefkasten> {
      return std::make_unique<relay::RelayBriefkasten>(relay.url(""), "PC", Json{{"lese", "L"}});
    });
    a.start();
    std::unique_lock l(m);
    cv.wait(l, [&] { return angekommen; });
  }
  // The destructor joined the thread; its request ended by the stop, not
  // by the relay's time limit.
  EXPECT_EQ(fang->zeilen(), std::vector<std::string>{"Briefkasten: Netz: abgebrochen"});
}

}  // namespace
}  // namespace quorvel::handy::briefkasten
