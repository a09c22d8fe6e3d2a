#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/verdrahtung/nachbarn.h"
#include "dictation/audio/audio_wahl.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "start_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

using StartAufnahme = StartFixture;

std::string t(const std::string& key) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, {}); }

TEST_F(StartAufnahme, RecordsOnTheChosenDeviceWithItsRawBackupAndRefusesASecondStart) {
  auto cfg = gewaehlt(usb, "Mikrofon (USB)");
  cfg->set("aufnahme_limit_minuten", 10);
  starten(std::move(cfg));
  const auto rec = c->recorder();
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->recording);
  ASSERT_EQ(sys->oeffnungen().size(), 1u);
  EXPECT_EQ(sys->oeffnungen()[0].device, usb);
  EXPECT_FALSE(rec->hat_archiv()) << "a take of at most 10 minutes needs no archive";
  EXPECT_EQ(laufend(".raw").size(), 1u) << "the take is on disk from its first block";
  EXPECT_EQ(laufend(".json").size(), 1u);
  const auto befund = audio_wahl::laufend();
  EXPECT_EQ(befund.name, "Mikrofon (USB)");
  EXPECT_FALSE(befund.fehlt);
  EXPECT_EQ(seite_frisch, 1);
  EXPECT_TRUE(fehler.empty());

  c->_start_recording();
  EXPECT_EQ(c->recorder(), rec);
  EXPECT_EQ(sys->oeffnungen().size(), 1u) << "a second press while recording opens nothing";
  EXPECT_TRUE(fehler.empty());
}

// The signs to speak come with the device's first block, or after 4 s.
TEST_F(StartAufnahme, ReadinessWaitsForTheFirstSound) {
  struct Fall {
    const char* name;
    std::optional<int> ton_ab_ms;   // the device delivers from then on
    std::optional<int> ende_ab_ms;  // the take ends then
    std::string zeile;              // log line of the announcement, empty: none
    int bis_ms;
  };
  const std::vector<Fall> faelle{
      {"late headset", 1490, std::nullopt, "mikrofon: erster Ton nach 1.50 s (Geraet Mikrofon (USB))", 1600},
      {"never", std::nullopt, std::nullopt, "mikrofon: kein Ton nach 4.0 s, es geht trotzdem los (Geraet Mikrofon (USB))",
       5000},
      {"released first", std::nullopt, 1000, "", 6000},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    zustaende.clear();
    starten(gewaehlt(usb, "Mikrofon (USB)"));
    const auto rec = c->recorder();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(listening(), 0u) << "an open stream is not yet a microphone that hears";
    EXPECT_FALSE(rec->bereit_gemeldet);
    for (int ms = 0; ms < f.bis_ms; ms += 10) {
      if (f.ton_ab_ms && ms >= *f.ton_ab_ms) sys->liefern(1);
      if (f.ende_ab_ms && ms == *f.ende_ab_ms) {
        rec->schliessen();
        c->set_recorder(nullptr);
      }
      vor(10);
    }
    EXPECT_EQ(listening(), f.zeile.empty() ? 0u : 1u);
    EXPECT_EQ(rec->bereit_gemeldet, !f.zeile.empty());
    if (!f.zeile.empty()) {
      EXPECT_NE(log().find(f.zeile), std::string::npos) << log();
    }
    EXPECT_EQ(log().find("Ton nach") == std::string::npos, f.zeile.empty());
    rec->schliessen();
    c->set_recorder(nullptr);
    c.reset();
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
  }
}

TEST_F(StartAufnahme, ADeviceWithSoundAtOnceIsAnnouncedWithoutLogLine) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  sys->geraet(usb).quelle.art = platform::audio::SimQuelle::Art::Sinus;
  c->_start_recording();
  sys->liefern(1);
  auto rec = c->recorder();
  rec->bereit_gemeldet = false;
  c->_aufnahme_bereit_abwarten(rec);
  EXPECT_EQ(listening(), 1u);
  EXPECT_TRUE(rec->bereit_gemeldet);
  EXPECT_EQ(log().find("Ton nach"), std::string::npos);
}

// The chosen device is unplugged: the Windows default records, and the user
// learns which device is missing and which one listens.
TEST_F(StartAufnahme, AMissingDeviceFallsBackVisiblyToTheDefault) {
  auto cfg = gewaehlt(7, "Studio-Mikro");
  starten(std::move(cfg));
  ASSERT_NE(c->recorder(), nullptr);
  ASSERT_EQ(sys->oeffnungen().size(), 1u);
  EXPECT_EQ(c->recorder()->geraet_ist, "Eingebaut");
  EXPECT_EQ(c->config().get("input_device", nullptr), 7) << "an unplugged microphone keeps its choice";
  std::string satz = t("mikro.lage.rueckfall");
  satz.replace(satz.find("{fehlt}"), 7, "Studio-Mikro");
  satz.replace(satz.find("{laeuft}"), 8, t("set.mic.default"));
  EXPECT_EQ(c->window()->backend()->error_banner().toStdString(), satz);
  EXPECT_EQ(banner_quelle(), "mikrofon");
  EXPECT_FALSE(c->banner_dauerhaft()) << "the next recording clears it";
  const auto befund = audio_wahl::laufend();
  EXPECT_EQ(befund.name, "Eingebaut");
  EXPECT_EQ(befund.erwartet, "Studio-Mikro");
  EXPECT_TRUE(befund.fehlt);
  EXPECT_EQ(seite_frisch, 1);
}

TEST_F(StartAufnahme, NoMicrophoneAtAllStartsNothingAndNamesTheErrorId) {
  for (int i : {usb, headset, eingebaut}) sys->geraet(i).oeffnen_scheitert = "Unanticipated host error";
  starten(gewaehlt(usb, "Mikrofon (USB)"));
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_EQ(sys->offene_streams(), 0);
  ASSERT_EQ(fehler.size(), 1u);
  std::smatch id;
  ASSERT_TRUE(std::regex_search(fehler[0], id, std::regex("Fehler ([0-9a-f]{6})"))) << fehler[0];
  EXPECT_NE(log().find(id[1].str()), std::string::npos) << "the id leads to the log entry";
  EXPECT_EQ(banner_quelle(), "mikrofon");
  EXPECT_TRUE(laufend(".raw").empty());
  vor(5000);
  EXPECT_EQ(listening(), 0u) << "no tone and no pill state for a start that failed";
}

TEST_F(StartAufnahme, AMissingModelRefusesBeforeTheMicrophoneAndOrdersItOnce) {
  ::quorvel::testing::katalog_laden();
  b.verwaltung.build_engine = [](const config::Quelle&) { return std::make_unique<StillerErkenner>(false); };
  auto cfg = std::make_unique<config::Config>();
  cfg->set("backend", "whispercpp");
  bauen_mit(std::move(cfg));
  const auto vorher = zahl("preload");
  c->_start_recording();
  c->_start_recording();
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_TRUE(sys->oeffnungen().empty());
  ASSERT_EQ(fehler.size(), 2u);
  EXPECT_EQ(fehler[0], t("main.err.model_fehlt"));
  EXPECT_TRUE(c->banner_dauerhaft()) << "a missing model stays on the line through later starts";
  EXPECT_EQ(zahl("preload"), vorher) << "the order runs after the refused start returned";
  vor(1);
  EXPECT_EQ(zahl("preload"), vorher + 1) << "one order while the first still waited";
  c->_start_recording();
  vor(1);
  EXPECT_EQ(zahl("preload"), vorher + 2) << "a later refusal orders again";
}

// A long take never runs without its archive; a short one has the raw
// backup instead, and a take without owner has no archive.
TEST_F(StartAufnahme, TheLengthLimitDecidesArchiveOrRawBackup) {
  struct Fall {
    int minuten;
    std::string owner;
    bool archiv;
  };
  for (const Fall& f : {Fall{10, "account:a1", false}, Fall{11, "account:a1", true}, Fall{11, "", false}}) {
    SCOPED_TRACE(std::to_string(f.minuten) + " min, owner '" + f.owner + "'");
    rettung::set_owner_quelle([o = f.owner] { return o; });
    auto cfg = std::make_unique<config::Config>();
    cfg->set("aufnahme_limit_minuten", f.minuten);
    starten(std::move(cfg));
    const auto rec = c->recorder();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->hat_archiv(), f.archiv);
    EXPECT_EQ(rec->archiv_konto(), f.archiv ? f.owner : "");
    EXPECT_EQ(laufend(".qva").size(), f.archiv ? 1u : 0u);
    EXPECT_EQ(laufend(".raw").size(), f.archiv ? 0u : 1u);
    rec->sicherung_abschliessen();
    rec->schliessen();
    c->set_recorder(nullptr);
    c.reset();
    std::filesystem::remove_all(rettung::laufend_ordner());
  }
}

TEST_F(StartAufnahme, AnArchiveThatCannotBeCreatedStartsNoRecording) {
  rettung::set_owner_quelle([] { return std::string("account:a1"); });
  const auto lauf = rettung::laufend_ordner();
  std::filesystem::remove_all(lauf);
  std::ofstream(lauf) << "kein Ordner";
  starten(std::make_unique<config::Config>());
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_EQ(sys->offene_streams(), 0) << "the stream is closed again";
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_TRUE(std::regex_search(fehler[0], std::regex(" [0-9a-f]{6}$"))) << fehler[0];
  EXPECT_EQ(banner_quelle(), "aufnahme");
  vor(5000);
  EXPECT_EQ(listening(), 0u);
}

// The user learns before speaking that an administrator window will not
// take the text: once per window within the quiet time, as a calm line.
TEST_F(StartAufnahme, AnAdministratorTargetIsToldOnceBeforeSpeaking) {
  auto desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desktop);
  const auto erhoeht = desktop->add_window({.pid = desktop->add_process({.integrity = 0x3000})});
  desktop->user_activates(erhoeht);
  auto cfg = std::make_unique<config::Config>();
  cfg->set("aufnahme_limit_minuten", 10);
  bauen_mit(std::move(cfg));
  std::vector<std::string> vorschau;
  QObject::connect(c.get(), &controller::Controller::sig_preview, [&](const QString& s) { vorschau.push_back(s.toStdString()); });
  for (int take = 0; take < 2; ++take) {
    c->_start_recording();
    ASSERT_NE(c->recorder(), nullptr) << "the notice never stops the start";
    c->recorder()->schliessen();
    c->set_recorder(nullptr);
  }
  EXPECT_EQ(vorschau, std::vector<std::string>{t("main.grenze.admin")});
  EXPECT_TRUE(fehler.empty()) << "a preview line, never an error";
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "ziel_grenze: admin"), 1u);
}

// The take's guards (mute check, length limit) and its readiness poll hold
// no take alive after it ended: a limit of hours must not keep its audio.
TEST_F(StartAufnahme, AnEndedTakeIsNotKeptAliveByItsGuards) {
  starten(std::make_unique<config::Config>());
  std::weak_ptr<audio::AudioRecorder> take = c->recorder();
  ASSERT_FALSE(take.expired());
  c->recorder()->schliessen();
  c->set_recorder(nullptr);
  EXPECT_TRUE(take.expired());
  vor(3000);
  vor(7200 * 1000);
  EXPECT_EQ(listening(), 0u);
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
