#include <gtest/gtest.h>

#include <QCoreApplication>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <mutex>

#include "account/account.h"
#include "app/diktat/rettung_pruefung.h"
#include "controller_fixture.h"
#include "ui/widgets/tray.h"
#include "core/meldungen.h"
#include "dictation/audio/ton_archiv.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "records/history/history.h"
#include "records/rettung/rettung.h"
#include "scoped_env.h"
#include "ui/widgets/i18n.h"
#include "warten.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::warte_bis;

// Recognises every recording as one sentence; with `sperre`, only once the
// test opens the gate.
class SagtEtwas final : public recogniser::Recogniser {
 public:
  std::string kind() const override { return "SagtEtwas"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    std::unique_lock l(m);
    ++aufrufe;
    cv.notify_all();
    cv.wait(l, [&] { return !sperre; });
    if (kaputt) throw std::runtime_error("Erkenner kaputt");
    return {text, "de"};
  }
  void stop() override {}
  void oeffnen() {
    std::scoped_lock l(m);
    sperre = false;
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool sperre = false;
  bool kaputt = false;
  int aufrufe = 0;
  std::string text = "gerettet und erkannt";
};

class RettungTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    account::set_rescue_owner_quelle([this] {
      std::scoped_lock l(konto_lock);
      return konto;
    });
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<SagtEtwas>();
      engine = e.get();
      return e;
    };
  }
  void TearDown() override {
    c.reset();
    account::set_rescue_owner_quelle({});
    ControllerFixture::TearDown();
  }

  controller::Controller& start() {
    c = bauen();
    auto* bruecke = c->window()->backend();
    QObject::connect(bruecke, &fenster::Hauptbruecke::rettungVorschauBereit, bruecke,
                     [this](const QString&, const QString&, long long, const QString& text) {
                       std::scoped_lock l(m);
                       bereit.push_back(text.toStdString());
                     });
    QObject::connect(bruecke, &fenster::Hauptbruecke::rettungVorschauFehler, bruecke,
                     [this](const QString&, const QString&, long long, const QString& text) {
                       std::scoped_lock l(m);
                       fehler.push_back(text.toStdString());
                     });
    QObject::connect(c.get(), &controller::Controller::sig_rettung_vorschau_fehler, c.get(),
                     [this](const QString& text, const QString&, long long) {
                       std::scoped_lock l(m);
                       fehler.push_back(text.toStdString());
                     }, Qt::DirectConnection);
    return *c;
  }
  // A second of rescued audio of `owner`, recorded under `grund`.
  fs::path gerettet(double dauer = 1.0, const std::string& owner = "account:anna", const std::string& grund = "D-201",
                    bool unsicher = false, std::optional<double> sprechbeginn = std::nullopt) {
    rettung::SichernAngaben a;
    a.dauer = dauer;
    a.speech_started_at = sprechbeginn;
    a.grund = grund;
    a.owner_key = owner;
    a.retry_unsafe = unsicher;
    const auto pfad = rettung::sichere(std::vector<float>(16000, 0.1f), a);
    EXPECT_TRUE(pfad);
    return pfad.value_or(fs::path());
  }
  // Until `bedingung` holds, with the interface thread's queue served.
  template <class F>
  void bis(F bedingung) {
    ASSERT_TRUE(warte_bis([&] {
      QCoreApplication::processEvents();
      return bedingung();
    }));
  }
  // Until the rescue's worker has released the controller and the state
  // it reported on its way out is shown.
  void auslaufen() {
    bis([&] { return !c->busy() && c->pill_state() == "idle"; });
  }
  std::vector<std::string> fehler_liste() {
    std::scoped_lock l(m);
    return fehler;
  }
  std::vector<std::string> bereit_liste() {
    std::scoped_lock l(m);
    return bereit;
  }
  void vorschau(const fs::path& pfad) {
    c->_rettung_vorschau_aus_tray(pfad.string());
    auslaufen();
  }

  std::mutex konto_lock;
  std::string konto = "account:anna";
  SagtEtwas* engine = nullptr;
  std::unique_ptr<controller::Controller> c;
  std::mutex m;
  std::vector<std::string> fehler, bereit;
};

const std::string VORSCHAU_FEHLER = ui::i18n::t("home.rettung.vorschau_fehler");

// Neither way starts for a recording nobody signed in owns, and each says why
// instead of doing nothing.
TEST_F(RettungTest, NobodySignedInMeansNeitherWayStartsAndTheUserLearnsWhy) {
  auto& ctl = start();
  const auto pfad = gerettet(1.0, "local");
  konto = "local";
  const std::string warum = ui::i18n::t("main.rettung.nur_angemeldet");
  for (const auto& weg : std::vector<std::function<bool()>>{[&] { return ctl._rettung_in_verlauf(pfad.string()); },
                                                           [&] { return ctl._rettung_erneut(pfad.string()); }}) {
    meldungen::LOG().leeren();
    EXPECT_FALSE(weg());
    const auto eintraege = meldungen::LOG().eintraege();
    ASSERT_EQ(eintraege.size(), 1u);
    EXPECT_EQ(eintraege.front().text, warum);
  }
  EXPECT_NE(warum, "main.rettung.nur_angemeldet");
  EXPECT_TRUE(fehler_liste().empty());
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_EQ(engine == nullptr ? 0 : engine->aufrufe, 0);
}

TEST_F(RettungTest, TheWayIntoTheHistoryRefusesWhatIsNoOwnRescueAndKeepsTheFile) {
  auto& ctl = start();
  const fs::path draussen = fs::path(config::appdata_dir()) / "draussen.wav";
  fs::copy_file(gerettet(), draussen);
  const fs::path andere_art = rettung::ordner() / "aufnahme.ogg";
  fs::copy_file(gerettet(), andere_art);
  struct Fall {
    const char* was;
    fs::path pfad;
    bool meldung;
  };
  const Fall faelle[] = {
      {"outside the folder", draussen, true},
      {"another kind", andere_art, true},
      {"no length", gerettet(-1.0), true},
      {"too long", gerettet(3600.1), true},
      {"another owner", gerettet(1.0, "account:bert"), false},
      {"missing", rettung::ordner() / "fehlt.wav", true},
  };
  for (const auto& f : faelle) {
    {
      std::scoped_lock l(m);
      fehler.clear();
    }
    EXPECT_TRUE(ctl._rettung_in_verlauf(f.pfad.string())) << f.was;
    auslaufen();
    EXPECT_EQ(fehler_liste(), f.meldung ? std::vector<std::string>{VORSCHAU_FEHLER} : std::vector<std::string>{})
        << f.was;
    EXPECT_EQ(fs::exists(f.pfad), f.was != std::string("missing")) << f.was;
  }
  EXPECT_EQ(engine->aufrufe, 0) << "nothing refused was recognised";
  EXPECT_TRUE(ctl.history().items().empty());
}

TEST_F(RettungTest, AnOwnRecordingIsRecognisedOnceAndKeptUnlessTheHistoryConfirmsIt) {
  auto& ctl = start();
  for (const bool konto_wechselt : {false, true}) {
    {
      std::scoped_lock l(m);
      fehler.clear();
    }
    const auto pfad = gerettet();
    engine->sperre = true;
    const int vorher = engine->aufrufe;
    ASSERT_TRUE(ctl._rettung_in_verlauf(pfad.string()));
    ASSERT_TRUE(warte_bis([&] {
      std::scoped_lock l(engine->m);
      return engine->aufrufe > vorher;
    }));
    if (konto_wechselt) {
      std::scoped_lock l(konto_lock);
      konto = "account:bert";
    }
    engine->oeffnen();
    auslaufen();
    // Without a confirmed history entry the recording stays for another try;
    // after an account switch nothing is said at all.
    EXPECT_EQ(fehler_liste().size(), konto_wechselt ? 0u : 1u);
    EXPECT_TRUE(fs::exists(pfad));
    EXPECT_EQ(ctl.pill_state(), "idle");
  }
}

// The days of speech of a rescued take are those of its own recording,
// whatever the controller measured for the takes since.
TEST_F(RettungTest, TheWayIntoTheHistoryDatesTheSpeechByTheRecordingItself) {
  ::quorvel::testing::UtcZone utc;
  auto& ctl = start();
  ctl._serie_beginnen(86400.0 * 20100);
  const auto pfad = gerettet(1.0, "account:anna", "D-201", false, 86400.0 * 20000 + 100.0);
  ASSERT_TRUE(ctl._rettung_in_verlauf(pfad.string()));
  auslaufen();
  const auto tage = ctl.speech_activity_times();
  ASSERT_TRUE(tage);
  ASSERT_EQ(tage->size(), 1u);
  EXPECT_EQ(tage->begin()->first, "2024-10-04");
}

TEST_F(RettungTest, TheRetryRunsASafeRecordingAsADictationOfItsOwn) {
  auto& ctl = start();
  const auto pfad = gerettet();
  ASSERT_TRUE(ctl._rettung_erneut(pfad.string()));
  ASSERT_TRUE(warte_bis([&] {
    const auto lauf = ctl.diktatlauf();
    return lauf && lauf->diktat_rettung.get() == pfad.string();
  }));
  const auto stationen = ctl.diktatlauf()->flugschreiber->stationen();
  ASSERT_FALSE(stationen.empty());
  EXPECT_EQ(stationen.front().name, "wiederholen");
  EXPECT_TRUE(fs::exists(pfad)) << "the dictation run decides about the recording";
}

// The tray's rescue menu reaches the same retry.
TEST_F(RettungTest, TheTraysRetryRunsTheRecordingToo) {
  auto& ctl = start();
  const auto pfad = gerettet();
  Q_EMIT ctl.tray().rettung_erneut(QString::fromStdString(pfad.string()));
  ASSERT_TRUE(warte_bis([&] {
    const auto lauf = ctl.diktatlauf();
    return lauf && lauf->diktat_rettung.get() == pfad.string();
  }));
}

TEST_F(RettungTest, ARetryWhoseAudioCannotBeLoadedReleasesTheControllerAndSaysWhich) {
  auto& ctl = start();
  const auto pfad = gerettet();
  std::ofstream(pfad, std::ios::binary | std::ios::trunc) << "kein RIFF";
  meldungen::LOG().leeren();
  EXPECT_TRUE(ctl._rettung_erneut(pfad.string())) << "the audio is loaded on the worker";
  auslaufen();
  bis([&] { return meldungen::LOG().size() > 0; });
  const auto meldung = meldungen::LOG().eintraege().front();
  EXPECT_EQ(meldung.stufe, meldungen::SCHLIMM);
  EXPECT_NE(meldung.text.find(rettung::_eintrag(pfad)->name()), std::string::npos);
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_EQ(engine->aufrufe, 0);
}

// A journal that cannot open the retry's dictation ends the worker, not the
// program: the controller is free again, the pill at rest, the user told,
// the recording kept for another try.
TEST_F(RettungTest, ARetryWhoseJournalCannotStartReleasesTheControllerAndSaysSo) {
  diktat::setze_retry_journal_beginn([](const diktat_journal::Beginn&) -> std::string {
    throw std::runtime_error("Journal nicht bereit");
  });
  auto& ctl = start();
  const auto pfad = gerettet();
  meldungen::LOG().leeren();
  ASSERT_TRUE(ctl._rettung_erneut(pfad.string()));
  auslaufen();
  bis([&] {
    for (const auto& e : meldungen::LOG().eintraege()) {
      if (e.text == VORSCHAU_FEHLER) return true;
    }
    return false;
  });
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_EQ(engine->aufrufe, 0);
  EXPECT_TRUE(ctl._rettung_erneut(pfad.string())) << "the controller takes the next retry";
  auslaufen();
  diktat::setze_retry_journal_beginn({});
}

// A save that came while the retry was starting waits for the controller's
// release, as one during a dictation does; a retry that could not start hands
// the waiting injector on when it releases the controller, not at the end of
// the next dictation.
TEST_F(RettungTest, ARetryThatCannotStartHandsOnTheSettingsSavedMeanwhile) {
  std::promise<void> im_start;
  std::promise<void> weiter;
  auto weiter_ab = weiter.get_future().share();
  // The hook refers to this test's promises: gone with the test, whatever
  // ends it.
  struct HakenWeg {
    ~HakenWeg() { diktat::setze_retry_journal_beginn({}); }
  } haken_weg;
  diktat::setze_retry_journal_beginn([&im_start, weiter_ab](const diktat_journal::Beginn&) -> std::string {
    im_start.set_value();
    weiter_ab.wait_for(std::chrono::seconds(30));
    throw std::runtime_error("Journal nicht bereit");
  });
  auto& ctl = start();
  ASSERT_FALSE(ctl.text_injector()->strikt);
  ASSERT_TRUE(ctl._rettung_erneut(gerettet().string()));
  ASSERT_EQ(im_start.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  nlohmann::ordered_json daten;
  {
    auto zugriff = ctl.config().data();
    daten = *zugriff;
  }
  daten["inject_strict"] = true;
  ctl._apply_settings(daten);
  EXPECT_NE(ctl.pending_injector(), nullptr) << "the controller is busy with the retry";
  weiter.set_value();
  auslaufen();
  EXPECT_EQ(ctl.pending_injector(), nullptr);
  EXPECT_TRUE(ctl.text_injector()->strikt);
}

TEST_F(RettungTest, WhileARecordingIsOpenTheWayIntoTheHistoryIsBusy) {
  auto& ctl = start();
  const auto pfad = gerettet();
  ctl.set_recorder(std::make_shared<audio::AudioRecorder>());
  EXPECT_FALSE(ctl._rettung_in_verlauf(pfad.string()));
  QCoreApplication::processEvents();
  EXPECT_EQ(fehler_liste(), std::vector<std::string>{ui::i18n::t("main.rettung.beschaeftigt")});
  ctl.set_recorder(nullptr);
}

TEST_F(RettungTest, ThePreviewShowsTheTextTypesNothingAndKeepsTheRecording) {
  auto& ctl = start();
  struct Fall {
    double dauer;
    bool angenommen;
  };
  for (const Fall f : {Fall{3600.0, true}, Fall{3600.1, false}, Fall{-1.0, false}}) {
    {
      std::scoped_lock l(m);
      fehler.clear();
      bereit.clear();
    }
    const auto pfad = gerettet(f.dauer);
    vorschau(pfad);
    bis([&] { return !bereit_liste().empty() || !fehler_liste().empty(); });
    // The preview shows the text as the text stages made it.
    EXPECT_EQ(bereit_liste(), f.angenommen ? std::vector<std::string>{"Gerettet und erkannt"} : std::vector<std::string>{})
        << f.dauer;
    EXPECT_EQ(fehler_liste().empty(), f.angenommen) << f.dauer;
    EXPECT_TRUE(fs::exists(pfad));
  }
  EXPECT_TRUE(ctl.history().items().empty());
  EXPECT_FALSE(ctl.busy());
}

TEST_F(RettungTest, APreviewPastItsDeadlineSaysSoAndItsLateTextIsNeverShown) {
  auto desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desktop);
  auto& ctl = start();
  engine->sperre = true;
  const auto pfad = gerettet(60.0);
  ctl._rettung_vorschau_aus_tray(pfad.string());
  // The virtual clock runs to the deadline (120 s + 4 x 60 s) while the
  // recogniser still works.
  bis([&] { return !fehler_liste().empty(); });
  EXPECT_EQ(fehler_liste(), std::vector<std::string>{ui::i18n::t("home.rettung.vorschau_zeit")});
  EXPECT_GE(desktop->clock().seconds(), 360.0);
  engine->oeffnen();
  auslaufen();
  EXPECT_TRUE(bereit_liste().empty());
  EXPECT_EQ(fehler_liste().size(), 1u) << "one answer per preview";
}

TEST_F(RettungTest, AClosedPreviewOrAnAccountChangeEndsWithoutAWord) {
  auto& ctl = start();
  auto* bruecke = ctl.window()->backend();
  for (int fall = 0; fall < 2; ++fall) {
    engine = nullptr;
    auto* e = dynamic_cast<SagtEtwas*>(ctl.engine().get());
    ASSERT_NE(e, nullptr);
    {
      std::scoped_lock l(e->m);
      e->sperre = true;
    }
    const int vorher = e->aufrufe;
    ctl._rettung_vorschau_aus_tray(gerettet().string());
    ASSERT_TRUE(warte_bis([&] {
      std::scoped_lock l(e->m);
      return e->aufrufe > vorher;
    }));
    // A second preview while the first still runs is refused.
    const auto zweite = gerettet();
    if (fall == 0) {
      bruecke->rettungVorschauAbbrechen();
      EXPECT_FALSE(ctl._rettung_vorschau_fenster(zweite.string(), "account:anna", bruecke->rettung_vorschau_epoch()));
      EXPECT_EQ(fehler_liste(), std::vector<std::string>{ui::i18n::t("main.rettung.beschaeftigt")});
    } else {
      bruecke->set_account_transition(true, 1);
    }
    e->oeffnen();
    auslaufen();
    EXPECT_TRUE(bereit_liste().empty());
    EXPECT_LE(fehler_liste().size(), 1u);
    std::scoped_lock l(m);
    fehler.clear();
  }
}

TEST_F(RettungTest, TheRetrySendsAnUnsafeRecordingToThePreviewAndNeverLoadsIt) {
  auto& ctl = start();
  auto* bruecke = ctl.window()->backend();
  std::vector<std::string> angefragt;
  QObject::connect(bruecke, &fenster::Hauptbruecke::rettungVorschauRequested, bruecke,
                   [&](const QString& pfad, const QString&, long long) { angefragt.push_back(pfad.toStdString()); });
  engine->sperre = true;  // the preview's recognition waits
  const auto unsicher = gerettet(1.0, "account:anna", "D-201", true);
  EXPECT_FALSE(ctl._rettung_erneut(unsicher.string()));
  ASSERT_EQ(angefragt.size(), 1u);
  EXPECT_EQ(angefragt[0], unsicher.string());
  engine->oeffnen();
  auslaufen();
  EXPECT_TRUE(fs::exists(unsicher));

  // A path that is none of the owner's recordings finds nothing.
  EXPECT_FALSE(ctl._rettung_erneut((rettung::ordner() / "fremd.wav").string()));
  EXPECT_EQ(meldungen::LOG().eintraege().front().text, ui::i18n::t("main.rettung.leer"));
  EXPECT_EQ(meldungen::LOG().eintraege().front().stufe, meldungen::SCHLIMM);
}

TEST_F(RettungTest, ABusyControllerRefusesThePreviewAndSaysWhenADictationHangs) {
  auto& ctl = start();
  auto* bruecke = ctl.window()->backend();
  const auto pfad = gerettet();
  for (const char* code : {"D-904", "D-201"}) {
    auto haengt = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
    haengt->flugschreiber->beende(code);
    ctl.diktatlauf_setzen(haengt);
    ctl.lage().busy = true;
    {
      std::scoped_lock l(m);
      fehler.clear();
    }
    EXPECT_FALSE(ctl._rettung_vorschau_fenster(pfad.string(), "account:anna", bruecke->rettung_vorschau_epoch()));
    EXPECT_EQ(fehler_liste(), std::vector<std::string>{ui::i18n::t(std::string(code) == "D-904" ? "home.rettung.vorschau_zeit"
                                                                                            : "main.rettung.beschaeftigt")})
        << code;
    ctl.lage().busy = false;
  }
  // A stale request, and a notice for an account generation gone by.
  EXPECT_FALSE(ctl._rettung_vorschau_fenster(pfad.string(), "account:anna", bruecke->rettung_vorschau_epoch() + 1));
  meldungen::LOG().leeren();
  ctl._on_rettung_vorschau_fehler("alt", "anna", 7);
  EXPECT_EQ(meldungen::LOG().size(), 0u);
  ctl._on_rettung_vorschau_fehler("neu", "anna", 0);
  EXPECT_EQ(meldungen::LOG().size(), 1u);
  EXPECT_TRUE(engine->aufrufe == 0);
}

// The files this process holds open below `ordner`.
int offen_unter(const fs::path& ordner) {
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code fehler;
    const auto ziel = fs::read_symlink(fd.path(), fehler);
    if (!fehler && ziel.string().starts_with(ordner.string())) ++n;
  }
  return n;
}

// A long take rescued as a sound archive of `owner`.
fs::path archiv_gerettet(const std::string& owner = "account:anna") {
  auto archiv = std::make_shared<aufnahme_speicher::TonArchiv>(
      rettung::laufend_ordner() / "0123456789abcdef0123456789abcdef.qva" / "erkennung", owner, 16000);
  archiv->append(std::vector<float>(16000, 0.1f));
  rettung::SichernAngaben a;
  a.grund = "D-904";
  a.owner_key = owner;
  const auto pfad = rettung::sichere(archiv, a);
  archiv.reset();
  EXPECT_TRUE(pfad);
  return pfad.value_or(fs::path());
}

// An archive is read piece by piece from disk, never loaded whole, and
// closed again once the preview has its text.
TEST_F(RettungTest, ARescuedArchiveIsPreviewedFromDisk) {
  start();
  const auto pfad = archiv_gerettet();
  vorschau(pfad);
  bis([&] { return !bereit_liste().empty() || !fehler_liste().empty(); });
  EXPECT_EQ(bereit_liste(), std::vector<std::string>{"Gerettet und erkannt"});
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_EQ(offen_unter(fs::canonical(pfad)), 0);
}

TEST_F(RettungTest, ARescuedArchiveIsClosedAlsoWhenItsRecognitionFails) {
  start();
  engine->kaputt = true;
  const std::optional<fs::path> pfad = archiv_gerettet();
  ASSERT_FALSE(pfad->empty());
  vorschau(*pfad);
  bis([&] { return !fehler_liste().empty(); });
  EXPECT_EQ(fehler_liste(), std::vector<std::string>{VORSCHAU_FEHLER});
  EXPECT_TRUE(bereit_liste().empty());
  EXPECT_TRUE(fs::exists(*pfad));
  EXPECT_NE(log().find("rettung_vorschau"), std::string::npos) << "admitted, then failed in the worker";
  EXPECT_EQ(offen_unter(fs::canonical(*pfad)), 0);
}

TEST_F(RettungTest, TheCardFollowsTheStore) {
  auto& ctl = start();
  auto* bruecke = ctl.window()->backend();
  std::vector<std::string> karten;
  QObject::connect(bruecke, &fenster::Hauptbruecke::rettungNeu, bruecke,
                   [&](const QString& pfad) { karten.push_back(pfad.toStdString()); });
  ctl._rettung_melden(fs::path("/a/b.wav"));
  ctl._rettung_melden();
  EXPECT_EQ(karten, std::vector<std::string>{"/a/b.wav"});
  EXPECT_EQ(bruecke->rettung_aktualisiert(), 0) << "queued on the interface thread";
  QCoreApplication::processEvents();
  EXPECT_EQ(bruecke->rettung_aktualisiert(), 1);
}

}  // namespace
}  // namespace quorvel::start
