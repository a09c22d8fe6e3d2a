// The chat window's own microphone: recorded and recognised beside the key
// dictation, behind the recognition lock's secondary door, on a read-only
// shadow of the controller, with only fixed codes towards the chat window.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config_appdata.h"
#include "interpreter/dolmetscher_quelle.h"
#include "ziziru_fixture.h"

namespace quorvel::start::testing_ziziru {
namespace {

using Json = nlohmann::ordered_json;


using namespace std::chrono_literals;
using testing_ctl::Fehlschlag;

class ZiziruDiktatTest : public ZiziruFixture {
 protected:
  // The virtual clock has moved `dauer` on since `ab`: a worker waiting in
  // steps moves it itself.
  static bool uhr_weiter(platform::Micros ab, platform::Micros dauer) {
    return ::quorvel::testing::warte_bis([&] { return platform::clock()->now() - ab >= dauer; });
  }
  // A chat dictation stopped while a key dictation holds the lock, and
  // waiting for it for `dauer`.
  diktat::VorrangSperre::Halter wartet_hinter_key_dictation(platform::Micros dauer) {
    bereit();
    auto halter = c->infer_lock().vorrang();
    const auto ab = platform::clock()->now();
    diktieren();
    EXPECT_TRUE(uhr_weiter(ab, dauer));
    return halter;
  }
  static std::string code_von(const std::function<void()>& aufruf) {
    try {
      aufruf();
    } catch (const zd::DiktatFehler& f) {
      return f.code();
    }
    return "";
  }
};

TEST_F(ZiziruDiktatTest, TheProgramsMainWindowHasNoChatWindowSoNothingIsHookedUp) {
  b.fenster = controller::programm_bausteine().fenster;
  bereit();
  EXPECT_EQ(c->window()->ziziru_app(), nullptr);
  EXPECT_EQ(bruecke, nullptr);
  EXPECT_EQ(log().find("ziziru_diktat"), std::string::npos);
}

TEST_F(ZiziruDiktatTest, TheBridgeOwnsTheSourceAndAFailingHandOverOnlyCostsTheChatMicrophone) {
  bereit();
  ASSERT_NE(quelle(), nullptr);
  EXPECT_EQ(bruecke->quelle.use_count(), 1) << "the controller keeps no share of the source";

  c.reset();
  bruecke = nullptr;
  bruecke_bricht = true;
  bereit();
  EXPECT_EQ(bruecke->quelle, nullptr);
  EXPECT_NE(log().find("ziziru_diktat"), std::string::npos);
  EXPECT_NE(dolmetscher::angeschlossen(), nullptr) << "construction went on to the interpreter's source";
}

TEST_F(ZiziruDiktatTest, OneStopDeliversTheRecognisedTextThroughTheTextStagesOnceAndTouchesNoKeyDictationState) {
  bereit();
  c->config().set("language", "en");
  auto q = quelle();
  EXPECT_EQ(q->lage(), "");
  EXPECT_EQ(q->pegel(), 0.0);
  q->starte();
  q->starte();
  EXPECT_EQ(sys->offene_streams(), 1) << "a second start while listening opens nothing";
  EXPECT_EQ(c->recorder(), nullptr) << "its own recorder, never the key dictation's";
  sys->liefern(40);
  EXPECT_GT(q->pegel(), 0.0);
  q->stoppe(antworten.fertig(), antworten.fehler());
  ASSERT_TRUE(antwort_da());
  q->beenden();

  EXPECT_EQ(antworten.texte, std::vector<std::string>{c->_pipeline("guten morgen zusammen", true, "de", true, "", true)});
  EXPECT_NE(antworten.texte.at(0), "guten morgen zusammen") << "the text stages ran";
  EXPECT_TRUE(antworten.codes.empty());
  EXPECT_TRUE(erkenner->gesperrt);
  EXPECT_EQ(erkenner->sprache, std::optional<std::string>("en")) << "the configured language";
  EXPECT_FALSE(c->infer_lock().locked());
  EXPECT_EQ(sys->offene_streams(), 0);
  EXPECT_TRUE(zustaende.empty());
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(c->pill_state(), "idle");
  EXPECT_TRUE(c->history().raw_items().empty());
  EXPECT_EQ(c->lage().busy.load(), false);
}

TEST_F(ZiziruDiktatTest, RetriesOfAChatDictationNeverCountForTheKeyDictation) {
  bereit();
  erkenner->antworten = {"Und dann das, das, das, das, das, das, das, das, das, das, das, das, das, das.",
                         "Und dann das."};
  diktieren(150);
  ASSERT_TRUE(antwort_da());
  EXPECT_EQ(erkenner->durchgaenge.load(), 2);
  EXPECT_EQ(c->diktat_neuversuche(), 0);
}

TEST_F(ZiziruDiktatTest, TheStateTestAnswersBusyWhileAKeyDictationRunsAndNotReadyWhileTheProgramCannotTakeOne) {
  struct Fall {
    const char* name;
    std::function<void(controller::Controller&, SkriptErkenner&)> machen;
    std::string lage;
  };
  const std::vector<Fall> faelle = {
      {"recording", [](controller::Controller& k, SkriptErkenner&) { k.set_recorder(std::make_shared<audio::AudioRecorder>()); },
       "belegt"},
      {"recognising", [](controller::Controller& k, SkriptErkenner&) { k.lage().busy = true; }, "belegt"},
      {"closing", [](controller::Controller& k, SkriptErkenner&) { k.lage().diktat_schliesst = true; }, "belegt"},
      {"muting Discord", [](controller::Controller& k, SkriptErkenner&) { k.lage().discord_pending = true; }, "belegt"},
      {"paused", [](controller::Controller& k, SkriptErkenner&) { k.lage().paused = true; }, "nicht_bereit"},
      {"Discord protection on, no call",
       [](controller::Controller& k, SkriptErkenner&) { k.config().set("discord_automute", true); }, "nicht_bereit"},
      {"account switch",
       [](controller::Controller& k, SkriptErkenner&) { k.window()->backend()->set_account_transition(true); }, "nicht_bereit"},
      {"no model", [](controller::Controller&, SkriptErkenner& e) { e.an = false; }, "nicht_bereit"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    bereit();
    f.machen(*c, *erkenner);
    EXPECT_EQ(quelle()->lage(), f.lage);
    if (f.lage == "belegt") {
      EXPECT_EQ(code_von([&] { quelle()->starte(); }), "belegt");
      EXPECT_TRUE(sys->oeffnungen().empty()) << "nothing is opened";
    }
    c->set_recorder(nullptr);
    c.reset();
    bruecke = nullptr;
  }

  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  gebaut = c.get();
  EXPECT_EQ(quelle()->lage(), "nicht_bereit") << "the interface is not up yet";
}

TEST_F(ZiziruDiktatTest, OpeningTakesExactlyTheChosenMicrophoneOrNone) {
  struct Fall {
    const char* name;
    std::function<void(platform::audio::SimulatedAudioSystem&, int usb, int headset)> machen;
    bool waehlt_fehlendes = false;
  };
  const std::vector<Fall> faelle = {
      {"chosen microphone unplugged", [](auto&, int, int) {}, true},
      {"the driver opens another device", [](auto& s, int u, int h) { s.geraet(u).oeffnet_stattdessen = h; }},
      {"the start fails", [](auto& s, int u, int) { s.geraet(u).starten_scheitert = "busy"; }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    f.machen(*sys, usb, headset);
    bauen_mit(f.waehlt_fehlendes ? gewaehlt(9, "Weg") : gewaehlt(usb, "Mikrofon (USB)"));
    c->mark_ui_ready();
    EXPECT_EQ(code_von([&] { quelle()->starte(); }), "kein_mikro");
    EXPECT_EQ(sys->offene_streams(), 0);
    EXPECT_EQ(quelle()->pegel(), 0.0) << "nothing listens after a failed start";
    if (f.waehlt_fehlendes) {
      EXPECT_TRUE(sys->oeffnungen().empty()) << "no other device is opened";
    }
    c.reset();
    bruecke = nullptr;
    sys->geraet(usb).oeffnet_stattdessen.reset();
    sys->geraet(usb).starten_scheitert.reset();
  }
}

TEST_F(ZiziruDiktatTest, FailuresReachTheBridgeOnlyAsItsFixedCodes) {
  bereit();
  quelle()->stoppe(antworten.fertig(), antworten.fehler());
  EXPECT_EQ(antworten.codes, std::vector<std::string>{"abgebrochen"}) << "at once, before stop returns";

  sys->geraet(usb).weg_nach_bloecken = 3;
  quelle()->starte();
  sys->liefern(10);
  EXPECT_EQ(code_von([&] { quelle()->pegel(); }), "kein_mikro");
  quelle()->stoppe(antworten.fertig(), antworten.fehler());
  EXPECT_EQ(antworten.codes.back(), "kein_mikro");
  EXPECT_EQ(erkenner->durchgaenge.load(), 0);
  sys->geraet(usb).weg_nach_bloecken.reset();

  erkenner->bricht = true;
  diktieren();
  ASSERT_TRUE(antwort_da(3));
  quelle()->beenden();
  EXPECT_EQ(antworten.codes.back(), "erkennung");
  EXPECT_TRUE(antworten.texte.empty());
  for (const std::string& code : antworten.codes) {
    EXPECT_NE(std::find(zd::FEHLERCODES.begin(), zd::FEHLERCODES.end(), code), zd::FEHLERCODES.end()) << code;
  }
  EXPECT_FALSE(c->infer_lock().locked());
  EXPECT_THROW(zd::DiktatFehler("geheimer Fremdtext"), std::invalid_argument);
}

TEST_F(ZiziruDiktatTest, ACallbackThatRaisesEndsOnlyItsWorker) {
  bereit();
  std::atomic<bool> gerufen{false};
  quelle()->starte();
  sys->liefern(40);
  quelle()->stoppe(
      [&gerufen](const std::string&) {
        gerufen = true;
        throw Fehlschlag();
      },
      antworten.fehler());
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return gerufen.load(); }));
  quelle()->beenden();
  diktieren();
  ASSERT_TRUE(antwort_da());
  EXPECT_EQ(antworten.texte.size(), 1u) << "the next dictation works";
}

TEST_F(ZiziruDiktatTest, ADigitallySilentRecordingGivesEmptyTextWithoutRecognising) {
  sys->geraet(usb).quelle.art = platform::audio::SimQuelle::Art::Nullen;
  bereit();
  diktieren();
  ASSERT_TRUE(antwort_da());
  EXPECT_EQ(antworten.texte, std::vector<std::string>{""});
  EXPECT_EQ(erkenner->durchgaenge.load(), 0);
}

TEST_F(ZiziruDiktatTest, AKeyDictationHoldingTheLockGoesFirstAndTheChatWorkerWaitsInSteps) {
  auto halter = wartet_hinter_key_dictation(500ms);
  EXPECT_EQ(erkenner->durchgaenge.load(), 0);
  EXPECT_EQ(antworten.anzahl(), 0u);
  halter.freigeben();
  ASSERT_TRUE(antwort_da());
  EXPECT_EQ(antworten.texte.size(), 1u);
}

TEST_F(ZiziruDiktatTest, AnAbortWhileWaitingForTheLockEndsTheWorkerWithoutEverHoldingIt) {
  auto halter = wartet_hinter_key_dictation(200ms);
  quelle()->abbrechen();
  quelle()->beenden();
  EXPECT_EQ(antworten.anzahl(), 0u);
  EXPECT_EQ(erkenner->durchgaenge.load(), 0);
  EXPECT_TRUE(c->infer_lock().locked()) << "still the key dictation's";
}

TEST_F(ZiziruDiktatTest, AnAbortDuringRecognitionLetsThePassFinishReleasesTheLockAndCallsNothing) {
  bereit();
  erkenner->halten = true;
  diktieren();
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return erkenner->in_arbeit.load(); }));
  quelle()->abbrechen();
  quelle()->abbrechen();
  erkenner->loslassen();
  quelle()->beenden();
  EXPECT_EQ(antworten.anzahl(), 0u);
  EXPECT_EQ(erkenner->durchgaenge.load(), 1);
  EXPECT_FALSE(c->infer_lock().locked());
}

TEST_F(ZiziruDiktatTest, AnUnloadedEngineIsLoadedWhileTheUserSpeaksOnlyWhenTheLockIsFree) {
  bereit();
  erkenner->an = false;
  {
    auto halter = c->infer_lock().vorrang();
    quelle()->starte();
    quelle()->abbrechen();
    quelle()->beenden();
  }
  EXPECT_EQ(erkenner->ladungen.load(), 0) << "the pre-load never waits for the lock";
  quelle()->starte();
  quelle()->abbrechen();
  quelle()->beenden();
  EXPECT_EQ(erkenner->ladungen.load(), 1);
  EXPECT_TRUE(erkenner->beim_laden_gesperrt);
  EXPECT_FALSE(c->infer_lock().locked());
}

TEST_F(ZiziruDiktatTest, TheWordBookingGoesTheControllersRoadAndItsErrorsPassUnchanged) {
  bool konto_kaputt = false;
  b.konto_laden = [&konto_kaputt, echt = b.konto_laden]() -> Json {
    if (konto_kaputt) throw Fehlschlag();
    return echt();
  };
  bereit();
  try {
    quelle()->zugestellt(0);
    ADD_FAILURE() << "no words booked without words";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "ziziru_diktat_ohne_woerter");
  }
  konto_kaputt = true;
  try {
    quelle()->zugestellt(3);
    ADD_FAILURE() << "an unreadable account books nothing";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ziziru_diktat_konto_unlesbar");
  }
}

// -- The read-only shadow

TEST(ZiziruNurLesen, TheSettingsViewReportsTheModelStageOffAndRefusesEveryWrite) {
  config::Config cfg;
  cfg.set("cleanup", Json{{"enabled", true}, {"modellstufe_bestaetigt", true}});
  cfg.set("language", "de");
  zq::NurLesen sicht(cfg);
  EXPECT_EQ(sicht.get("cleanup", Json()), (Json{{"enabled", true}, {"modellstufe_bestaetigt", false}}));
  EXPECT_EQ(cfg.get("cleanup")["modellstufe_bestaetigt"], true) << "the stored group stays";
  EXPECT_EQ(sicht.get("language", Json()), "de");

  // The settings object always holds a cleanup group; other sources may not.
  Json roh = Json::object();
  config::ObjektQuelle leer(roh);
  zq::NurLesen leere_sicht(leer);
  EXPECT_EQ(leere_sicht.get("cleanup", Json::object()), (Json{{"modellstufe_bestaetigt", false}}));
  EXPECT_TRUE(leere_sicht.get("cleanup", Json()).is_null());
  roh["cleanup"] = "kaputt";
  EXPECT_EQ(leere_sicht.get("cleanup", Json()), "kaputt");

  const bool datei_vorher = std::filesystem::exists(config::CONFIG_PATH());
  sicht.set("language", "en");
  EXPECT_TRUE(sicht.save()) << "a refused save says so";
  EXPECT_EQ(cfg.get("language"), "de");
  EXPECT_EQ(std::filesystem::exists(config::CONFIG_PATH()), datei_vorher);
}

// -- The state test and the hook-up

zq::Erkannt nichts_erkannt(zq::Schatten&, std::span<const float>, const std::string&,
                           const std::optional<std::string>&, bool) {
  return {};
}

// A controller as the source reads it, for what the controller fixture
// cannot stage: an update's phase, a failing readiness test.
struct Lagebild final : zq::Steuerung {
  bool _modell_bereit() const override {
    if (bereit_bricht) throw std::runtime_error("kaputt");
    return true;
  }
  std::optional<std::string> update_phase() const override { return phase; }
  const config::Quelle& config() const override { return cfg; }
  const dictionary::Record& dict_data() const override { return dict; }
  std::shared_ptr<recogniser::Recogniser> engine() const override { return nullptr; }
  std::shared_ptr<void> nachrang() override { return nullptr; }
  void _ziziru_diktat_zugestellt(long long) override {}
  bool bereit_bricht = false;
  std::optional<std::string> phase;
  config::Config cfg;
  dictionary::Record dict = Json::object();
};

TEST(ZiziruLage, AnUpdateBeingInstalledAndAFailingReadinessTestMeanNotReady) {
  struct Fall {
    std::optional<std::string> phase;
    bool bereit_bricht;
    std::string lage;
  };
  for (const Fall& f : {Fall{std::nullopt, false, ""}, Fall{"install", false, "nicht_bereit"},
                        Fall{"restart", false, "nicht_bereit"}, Fall{"model_load", false, ""},
                        Fall{"", true, "nicht_bereit"}}) {
    auto sicht = std::make_shared<Lagebild>();
    sicht->phase = f.phase;
    sicht->bereit_bricht = f.bereit_bricht;
    zq::ZiziruDiktatQuelle q(sicht, nichts_erkannt);
    EXPECT_EQ(q.lage(), f.lage) << f.phase.value_or("none") << " " << f.bereit_bricht;
  }
}

TEST(ZiziruOeffnen, AnUnreadableDeviceListOrARecorderThatCannotBeBuiltMeanNoMicrophone) {
  int gebaut = 0;
  const auto recorder = [&gebaut](std::optional<int>) {
    ++gebaut;
    return std::shared_ptr<audio::AudioRecorder>();
  };
  struct Fall {
    const char* name;
    zq::Geraete geraete;
    int gebaut;
  };
  const std::vector<Fall> faelle = {
      {"the list cannot be read: the chosen one is not in it",
       []() -> std::vector<audio::Eingabegeraet> { throw Fehlschlag(); }, 0},
      {"the recorder cannot be built", [] { return std::vector<audio::Eingabegeraet>{{0, "Mikro", 48000, "MME", ""}}; },
       1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    gebaut = 0;
    auto sicht = std::make_shared<Lagebild>();
    sicht->cfg.set("input_device", 0);
    sicht->cfg.set("input_device_kennung", Json{{"name", "Mikro"}, {"hostapi", "MME"}, {"nummer", 0}});
    zq::ZiziruDiktatQuelle q(sicht, nichts_erkannt,
                             {.entschleifen = {}, .pipeline = {}, .recorder = recorder, .geraete = f.geraete,
                              .faden = {}});
    try {
      q.starte();
      ADD_FAILURE() << "started";
    } catch (const zd::DiktatFehler& e) {
      EXPECT_EQ(e.code(), "kein_mikro");
    }
    EXPECT_EQ(gebaut, f.gebaut);
    EXPECT_EQ(q.pegel(), 0.0);
  }
}

TEST(ZiziruAnschluss, AMissingLinkToTheBridgeBuildsNothingAndRaisesNothing) {
  ::quorvel::testing::widget_app();
  QObject ohne_diktat;
  QObject leeres_diktat;
  leeres_diktat.setProperty("diktat", QVariant::fromValue<QObject*>(nullptr));
  QObject fremdes;
  QObject mit_fremdem;
  mit_fremdem.setProperty("diktat", QVariant::fromValue<QObject*>(&fremdes));
  for (QObject* chat : {static_cast<QObject*>(nullptr), &ohne_diktat, &leeres_diktat, &mit_fremdem}) {
    EXPECT_EQ(zq::anschliessen(chat, std::make_shared<Lagebild>(), nichts_erkannt), nullptr);
  }

  QObject chat;
  ChatBruecke b(&chat);
  chat.setProperty("diktat", QVariant::fromValue<QObject*>(&b));
  auto q = zq::anschliessen(&chat, std::make_shared<Lagebild>(), nichts_erkannt);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(b.quelle, q);
}

}  // namespace
}  // namespace quorvel::start::testing_ziziru
