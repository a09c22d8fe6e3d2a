// The older notes app beside the dashboard, on a simulated system: the card's
// states, holding listening back, ending it, its autostart entry, the watch
// and the fallback polling.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <condition_variable>

#include "notes/bruecke/konstanten.h"
#include "core/qt/zeitgeber.h"
#include "notes/sprachnotizen/alte_app.h"
#include "platform/clock.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace aa = sprachnotizen::alte_app;
using namespace std::chrono_literals;
using testhilfe::app;
using testhilfe::Spur;

constexpr const char* ALTE = "quorvel-notizen.exe";

// The older app's processes and Run entry as a test sets them; thread-safe,
// since the bridge looks from its workers too.
struct Welt {
  std::mutex m;
  std::vector<aa::Prozess> prozesse;
  std::optional<std::string> run;
  bool laesst_sich_beenden = true;
  bool kann_warten = true;
  bool wirft = false;
  int blicke = 0;
  int versuche = 0;
  std::vector<std::vector<int>> gewartet;
};

struct Warter final : aa::Warter {
  std::string warte() override {
    std::unique_lock l(m);
    cv.wait(l, [&] { return geweckt; });
    return "geweckt";
  }
  void wecken() override {
    const std::lock_guard l(m);
    geweckt = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  bool geweckt = false;
};

struct System final : aa::System {
  explicit System(std::shared_ptr<Welt> w) : w_(std::move(w)) {}
  std::vector<aa::Prozess> prozesse() override {
    const std::lock_guard l(w_->m);
    ++w_->blicke;
    if (w_->wirft) throw std::runtime_error("Prozessliste gesperrt");
    return w_->prozesse;
  }
  bool sperre_belegt(const std::filesystem::path&) override { return false; }
  bool beenden(int pid, double) override {
    const std::lock_guard l(w_->m);
    ++w_->versuche;
    if (!w_->laesst_sich_beenden) return false;
    std::erase_if(w_->prozesse, [pid](const aa::Prozess& p) { return p.pid == pid; });
    return true;
  }
  std::optional<std::string> run_lesen(std::string_view) override {
    const std::lock_guard l(w_->m);
    return w_->run;
  }
  void run_loeschen(std::string_view) override {
    const std::lock_guard l(w_->m);
    w_->run.reset();
  }
  bool kann_warten() const override { return w_->kann_warten; }
  std::unique_ptr<aa::Warter> warten_auf_ende(const std::vector<int>& pids) override {
    const std::lock_guard l(w_->m);
    w_->gewartet.push_back(pids);
    return std::make_unique<Warter>();
  }
  std::shared_ptr<Welt> w_;
};

struct Alte : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<testhilfe::Rand> dienst = std::make_shared<testhilfe::Rand>(spur, "/notizen");
  std::shared_ptr<Welt> welt = std::make_shared<Welt>();
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();

  SprachnotizenBruecke::Optionen optionen() {
    auto o = testhilfe::mit_dienst(dienst);
    o.alte_app = std::make_shared<aa::AlteApp>(std::make_unique<System>(welt),
                                               std::make_optional(std::optional<std::filesystem::path>()));
    o.uhrwerk = [u = uhr](QObject&) { return zeitgeber::uhr_zeitgeber(u); };
    return o;
  }
  void laeuft(std::vector<int> pids) {
    const std::lock_guard l(welt->m);
    welt->prozesse.clear();
    for (int p : pids) welt->prozesse.push_back({p, ALTE});
  }
  int zuhoeren_an() {
    int n = 0;
    for (const auto& a : spur->alle()) n += a == "zuhoeren an";
    return n;
  }
};

struct Karte {
  bool alte, trotzdem, wird_beendet, fehlgeschlagen;
  bool operator==(const Karte&) const = default;
};
Karte karte(const SprachnotizenBruecke& b) {
  return {b.alteApp(), b.alteAppTrotzdem(), b.alteAppWirdBeendet(), b.alteAppFehlgeschlagen()};
}

TEST_F(Alte, WithoutADetectorNothingHoldsAndTheCardStaysEmpty) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  QSignalSpy changed(&b, &SprachnotizenBruecke::alteAppChanged);
  EXPECT_FALSE(RandZugang::alte_haelt_auf(b));
  b.alte_app_trotzdem();
  b.alte_app_beenden();
  b.alte_app_autostart_entfernen();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(karte(b), (Karte{false, false, false, false}));
  EXPECT_FALSE(b.alteAppAutostart());
}

TEST_F(Alte, WhileItRunsTheWakePhraseWaitsAndItsEndStartsListeningOnce) {
  laeuft({41});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  EXPECT_EQ(karte(b), (Karte{true, false, false, false}));
  b.zuhoeren_setzen(true);
  EXPECT_EQ(zuhoeren_an(), 0);
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.alt.satz");
  EXPECT_EQ(b.toast().value("knopf").toString(), "nd.alt.beenden");
  EXPECT_FALSE(b.toast().contains("alte"));
  EXPECT_TRUE(RandZugang::zuhoeren(b));
  // The user closes it; the watch reports and the look finds it gone.
  laeuft({});
  b._alte_app_takt();
  EXPECT_EQ(karte(b), (Karte{false, false, false, false}));
  EXPECT_EQ(zuhoeren_an(), 1);
  b._alte_app_takt();
  EXPECT_EQ(zuhoeren_an(), 1);
}

TEST_F(Alte, WithTheWakePhraseOffItsEndStartsNothing) {
  laeuft({41});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  laeuft({});
  b._alte_app_takt();
  EXPECT_FALSE(b.alteApp());
  EXPECT_EQ(zuhoeren_an(), 0);
}

TEST_F(Alte, ListeningAnywayStartsOnceAndEndsWithTheOlderApp) {
  laeuft({41});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  RandZugang::zuhoeren_setzen(b, true);
  b.alte_app_trotzdem();
  EXPECT_EQ(karte(b), (Karte{true, true, false, false}));
  EXPECT_EQ(zuhoeren_an(), 1);
  EXPECT_FALSE(RandZugang::alte_haelt_auf(b));
  laeuft({});
  b._alte_app_takt();
  EXPECT_EQ(karte(b), (Karte{false, false, false, false}));
  EXPECT_EQ(zuhoeren_an(), 1);
}

TEST_F(Alte, EndingItShowsProgressThenConfirmsAndListens) {
  laeuft({41, 42});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  RandZugang::zuhoeren_setzen(b, true);
  std::vector<Karte> gesehen;
  QObject::connect(&b, &SprachnotizenBruecke::alteAppChanged, [&] { gesehen.push_back(karte(b)); });
  b.alte_app_beenden();
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_EQ(gesehen.front(), (Karte{true, false, true, false}));
  EXPECT_EQ(karte(b), (Karte{false, false, false, false}));
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.alt.beendet");
  EXPECT_EQ(b.toast().value("symbol").toInt(), 0);
  EXPECT_EQ(zuhoeren_an(), 1);
  // Nothing left to end: confirmed again, no second listening start.
  b.alte_app_beenden();
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.alt.beendet");
  EXPECT_EQ(zuhoeren_an(), 1);
}

TEST_F(Alte, AFailedEndOffersListeningAnywayOnceThenWithoutAButton) {
  laeuft({41});
  welt->laesst_sich_beenden = false;
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b.alte_app_beenden();
  EXPECT_EQ(karte(b), (Karte{true, false, false, true}));
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.alt.nicht_beendet");
  EXPECT_EQ(b.toast().value("knopf").toString(), "nd.alt.trotzdem");
  EXPECT_EQ(RandZugang::toast_voll(b).value("alte", ""), "trotzdem");
  b.toast_handlung();
  EXPECT_EQ(karte(b), (Karte{true, true, false, false}));
  b.alte_app_beenden();
  EXPECT_EQ(b.toast().value("knopf").toString(), "");
  EXPECT_TRUE(b.alteAppFehlgeschlagen());
}

TEST_F(Alte, ASecondClickBeforeTheResultEndsNothingMore) {
  laeuft({41});
  welt->laesst_sich_beenden = false;
  auto o = optionen();
  o.synchron = false;
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  b._warten(30.0);
  QCoreApplication::processEvents();
  b.alte_app_beenden();
  EXPECT_TRUE(b.alteAppWirdBeendet());
  b.alte_app_beenden();
  b._warten(30.0);
  QSignalSpy changed(&b, &SprachnotizenBruecke::alteAppChanged);
  QCoreApplication::processEvents();
  EXPECT_FALSE(b.alteAppWirdBeendet());
  const std::lock_guard l(welt->m);
  EXPECT_EQ(welt->versuche, 1);
}

TEST_F(Alte, TheAutostartEntryIsRemovedOnlyWhenItIsTheOlderAppsOwn) {
  laeuft({});
  welt->run = std::string("\"C:\\Programme\\Quorvel Notizen\\") + ALTE + "\"";
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  ASSERT_TRUE(b.alteAppAutostart());
  b.alte_app_autostart_entfernen();
  EXPECT_FALSE(b.alteAppAutostart());
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.alt.autostart_weg");
  // An entry of that name that starts another program is no autostart.
  welt->run = std::string("C:\\Andere\\programm.exe");
  EXPECT_FALSE(RandZugang::alte_app_pruefen(b));
  EXPECT_FALSE(b.alteAppAutostart());
}

TEST_F(Alte, AChangedProcessListReplacesTheWatch) {
  laeuft({42, 41});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  EXPECT_TRUE(RandZugang::hat_wache(b));
  EXPECT_EQ(RandZugang::alte_pids(b), (std::vector<int>{41, 42}));
  laeuft({42});
  b._alte_app_takt();
  EXPECT_EQ(RandZugang::alte_pids(b), (std::vector<int>{42}));
  EXPECT_TRUE(RandZugang::hat_wache(b));
  {
    const std::lock_guard l(welt->m);
    ASSERT_EQ(welt->gewartet.size(), 2u);
    EXPECT_EQ(welt->gewartet[1], (std::vector<int>{42}));
  }
  // The same list again keeps the watch.
  b._alte_app_takt();
  const std::lock_guard l(welt->m);
  EXPECT_EQ(welt->gewartet.size(), 2u);
}

TEST_F(Alte, WithoutAWatchItIsPolledEveryThreeSecondsWhileAViewIsVisible) {
  laeuft({41});
  welt->kann_warten = false;
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  EXPECT_FALSE(RandZugang::hat_wache(b));
  EXPECT_FALSE(b._uhr_aktiv("alte"));
  b.verbrauch_sichtbar(true);
  EXPECT_TRUE(b._uhr_aktiv("alte"));
  int blicke = welt->blicke;
  uhr->advance(std::chrono::milliseconds(ALTE_APP_TAKT_MS - 1));
  EXPECT_EQ(welt->blicke, blicke);
  uhr->advance(1ms);
  EXPECT_EQ(welt->blicke, blicke + 1);
  b.verbrauch_sichtbar(false);
  EXPECT_FALSE(b._uhr_aktiv("alte"));
  b.verbrauch_sichtbar(true);
  laeuft({});
  uhr->advance(std::chrono::milliseconds(ALTE_APP_TAKT_MS));
  EXPECT_FALSE(b.alteApp());
  EXPECT_FALSE(b._uhr_aktiv("alte"));
}

TEST_F(Alte, AFailingLookCountsAsNotRunningAndALookAfterClosingChangesNothing) {
  laeuft({41});
  SprachnotizenBruecke b(nullptr, optionen());
  b.aktivieren();
  b.alte_app_trotzdem();
  ASSERT_TRUE(b.alteAppTrotzdem());
  welt->wirft = true;
  EXPECT_FALSE(RandZugang::alte_app_pruefen(b));
  EXPECT_EQ(karte(b), (Karte{false, false, false, false}));
  welt->wirft = false;
  b.schliessen();
  RandZugang::alte_fertig(b, "alte_pruefen",
                          testhilfe::ok(QVariantMap{{"laeuft", true}, {"autostart", true}, {"war", true},
                                                    {"pids", QVariantList{41}}}));
  EXPECT_FALSE(b.alteApp());
  EXPECT_FALSE(RandZugang::hat_wache(b));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
