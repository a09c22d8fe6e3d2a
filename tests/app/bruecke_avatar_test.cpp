// The avatar on the bridge and other people's figures in the ranking: the
// Qt-free checks of colours, parts and decorations against the badge
// catalogue, the parts a user may wear, the start sheet and its random
// figure, and the debounced upload of the own choice.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../account/konto_fixture.h"
#include "account/account.h"
#include "account/haken.h"
#include "app/fenster/avatar_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/json_wert.h"
#include "fake_server/konto_server.h"
#include "ortszeit_fest.h"
#include "platform/clock.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using testing::utc;

TEST(AvatarRegeln, ColoursAndPartsAreCheckedExactly) {
  const std::vector<std::pair<std::string, bool>> farben{
      {"#3f7dff", true}, {"#ABCDEF", true}, {"#abc", false},     {"red", false},  {"3f7dff", false},
      {"#3f7dff0", false}, {"#3f7dfg", false}, {"", false},      {" #3f7dff", false}};
  for (const auto& [farbe, gut] : farben) EXPECT_EQ(fenster::Hauptbruecke::_avatar_farbe_gueltig(farbe), gut) << farbe;

  const std::vector<std::tuple<std::string, std::string, bool>> teile{
      {"brille_herz", "brille", true},
      // The motif set is shared by the compartments.
      {"kappe_herz", "kappe", true},
      {"kappe_krone", "brille", false},
      {"brille_rakete", "brille", false},
      {"brille_", "brille", false},
      {"brille_herz", "", false},
      {"zeichen_tonspur", "zeichen", true},
      {"brillexherz", "brille", false}};
  for (const auto& [wert, fach, gut] : teile) EXPECT_EQ(fenster::Hauptbruecke::_avatar_teil_gueltig(wert, fach), gut) << wert;
}

TEST(AvatarRegeln, AForeignAvatarKeepsEachFieldThatPassesItsOwnCheck) {
  const Json leer_mit = [](long long level) {
    Json s = fenster::avatar::leer();
    s["level"] = level;
    return s;
  }(7);
  struct Fall {
    const char* name;
    Json zeile;
    Json erwartet;
  };
  auto satz = [](const char* farbe, const char* brille, const char* kappe, const char* zeichen, int gold, int level) {
    return Json{{"farbe", farbe}, {"brille", brille}, {"kappe", kappe}, {"zeichen", zeichen}, {"gold", gold},
                {"level", level}};
  };
  const std::vector<Fall> faelle{
      {"no avatar fields", Json{{"level", 7}}, leer_mit},
      {"flat keys when the avatar is a text",
       Json{{"avatar", "x"}, {"avatar_farbe", "#AABBCC"}, {"brille", "brille_herz"}, {"level", "12"}},
       satz("#AABBCC", "brille_herz", "", "", 0, 12)},
      {"an empty avatar map hides the flat keys", Json{{"avatar", Json::object()}, {"farbe", "#aabbcc"}},
       satz("", "", "", "", 0, 0)},
      {"a present prefixed key wins even empty", Json{{"avatar_farbe", ""}, {"farbe", "#aabbcc"}},
       satz("", "", "", "", 0, 0)},
      {"short colour and names", Json{{"farbe", "#abc"}, {"kappe", "kappe_herz"}}, satz("", "", "kappe_herz", "", 0, 0)},
      {"wrong prefix and unknown motif", Json{{"brille", "kappe_krone"}, {"zeichen", "zeichen_rakete"}},
       satz("", "", "", "", 0, 0)},
      {"gold only for surviving parts", Json{{"avatar", {{"kappe", "kappe_krone"}, {"gold", 7}}}},
       satz("", "", "kappe_krone", "", 2, 0)},
      {"gold cut towards zero", Json{{"brille", "brille_herz"}, {"kappe", "kappe_krone"}, {"gold", 3.9}},
       satz("", "brille_herz", "kappe_krone", "", 3, 0)},
      {"gold as a fraction text", Json{{"brille", "brille_herz"}, {"gold", "3.9"}}, satz("", "brille_herz", "", "", 0, 0)},
      {"level below zero", Json{{"level", -5}}, satz("", "", "", "", 0, 0)},
      {"level no number", Json{{"level", "hoch"}}, satz("", "", "", "", 0, 0)},
      {"level only from the row", Json{{"avatar", {{"level", 9}}}, {"level", 3}}, satz("", "", "", "", 0, 3)},
      {"blanks around a part", Json{{"zeichen", " zeichen_herz "}}, satz("", "", "", "zeichen_herz", 0, 0)},
  };
  for (const auto& f : faelle) EXPECT_EQ(fenster::Hauptbruecke::_avatar_wahl_fremd(f.zeile), f.erwartet) << f.name;
}

TEST(AvatarRegeln, DecorationsAreResolvedInOrderAndCutAtThree) {
  struct Fall {
    const char* name;
    Json zeile;
    const char* erwartet;
  };
  const std::vector<Fall> faelle{
      {"a comma text", Json{{"abzeichen", "woerter:gold, tage:silber"}}, "sprechblase:gold,kalenderblatt:silber"},
      {"six with a repeat and a stranger",
       Json{{"abzeichen",
             {"tage:gold", "quatsch:gold", "tage:gold", "diktate:bronze", "woerter:silber", "sprechzeit:gold"}}},
       "kalenderblatt:gold,blaetterstapel:bronze,sprechblase:silber"},
      {"a number", Json{{"abzeichen", 5}, {"vitrine", "tage:gold"}}, ""},
      {"no value falls back", Json{{"abzeichen", nullptr}, {"vitrine", "tage:gold"}}, "kalenderblatt:gold"},
      {"absent falls back", Json{{"vitrine", Json::array({"laengste_serie:bronze"})}}, "kette:bronze"},
      {"an empty list stays empty", Json{{"abzeichen", Json::array()}, {"vitrine", "tage:gold"}}, ""},
      {"a tier of no one and two colons", Json{{"abzeichen", "tage:platin,tage:gold:x,woerter:gold"}},
       "sprechblase:gold"},
      {"blank pieces", Json{{"abzeichen", " , ,laengstes_diktat:gold,"}}, "tonspur:gold"},
  };
  for (const auto& f : faelle) EXPECT_EQ(fenster::Hauptbruecke::_zier_fremd(f.zeile), f.erwartet) << f.name;
  EXPECT_EQ(fenster::Hauptbruecke::_zier_text(Json::array({"tage:gold", "woerter:gold"}), -1), "");
  EXPECT_EQ(fenster::Hauptbruecke::_zier_text(Json::array({"x:gold", "tage:gold", "woerter:gold"}), 1), "kalenderblatt:gold");
}

// The bridge on a fixed local clock with its own statistics, the virtual
// clock for its timers and a recorded upload.
class BrueckeAvatar : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    ortszeit_.emplace(&jetzt_);
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    stats_ = std::make_shared<stats::Stats>(work() / "stats.json", "anna");
    stats::binden(stats_);
    account::save_state(angemeldet("anna"));
    cfg = std::make_unique<config::Config>();
    uhr_ = std::make_shared<platform::VirtualClock>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr_)));
    b->set_avatar_senden([this](const Json& body) {
      std::lock_guard l(m_);
      gesendet_.push_back({uhr_ms(), body});
      return true;
    });
  }
  void TearDown() override {
    if (b) b->arbeit_beenden(std::chrono::seconds(10));
    b.reset();
    ortszeit_.reset();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  long long uhr_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr_->now()).count();
  }
  void weiter(int ms) { uhr_->advance(std::chrono::milliseconds(ms)); }
  struct Upload {
    long long bei_ms;
    Json body;
  };
  std::vector<Upload> gesendet() {
    EXPECT_TRUE(testing::ruhig_bis([this] { return b->arbeit_laufend(); }));
    std::lock_guard l(m_);
    return gesendet_;
  }
  // Level 12 (60 500 words), a seven-day streak and one dictation of an
  // hour: the word and streak badges at bronze, the longest dictation gold.
  void erfahren() {
    for (int tag = 0; tag < 7; ++tag) stats_->record(tag == 0 ? 60494 : 1, tag == 0 ? 3600.0 : 10.0, jetzt_ - 86400.0 * (7 - tag));
    b->refresh();
  }
  std::string cfg_text(const char* key) const { return json_wert::als_text(cfg->get(key, "")); }

  // Wednesday 3 June 2026, 10:00 local.
  double jetzt_ = utc(2026, 6, 3, 8);
  std::optional<testing::OrtszeitFest> ortszeit_;
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<config::Config> cfg;
  std::shared_ptr<platform::VirtualClock> uhr_;
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::mutex m_;
  std::vector<Upload> gesendet_;
};

// First in this file: run in one process after the tests below, the upload
// waited behind account work they left running.
TEST_F(BrueckeAvatar, TheUploadReachesTheAccountServer) {
  testing::FakeKontoServer konto;
  signatur_ring::setze_schluessel({konto.ring().public_b64()});
  account::setze_basis(konto.basis());
  konto.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
  konto.skript("/avatar/wahl", {testing::FakeKontoServer::json(200, {{"ok", true}})});
  auto st = angemeldet("anna");
  st.access_token = konto.ring().zugang("u-anna", "s-anna", testing::jetzt_s() + 3600);
  account::save_state(st);
  b->set_avatar_senden({});
  b->avatarFarbeSetzen(QStringLiteral("#22a06b"));
  weiter(3000);
  const auto anfrage = [&] {
    for (const auto& a : konto.anfragen())
      if (a.pfad == "/avatar/wahl") return std::optional(a);
    return std::optional<testing::FakeKontoServer::Anfrage>();
  };
  ASSERT_TRUE(testing::warte_bis([&] { return anfrage().has_value(); }));
  EXPECT_EQ(anfrage()->methode, "POST");
  EXPECT_EQ(anfrage()->authorization.rfind("Bearer ", 0), 0u);
  EXPECT_EQ(anfrage()->body, (nlohmann::json{{"avatar_farbe", "#22a06b"}, {"avatar_brille", ""}, {"avatar_kappe", ""},
                                             {"avatar_zeichen", ""}, {"avatar_gold", 0},
                                             {"abzeichen", nlohmann::json::array()}}));
  b->arbeit_beenden(std::chrono::seconds(10));
  account::setze_basis({});
}

// The parts' states are formed once per change and kept for the bindings
// that read them: each change of the figures, the other statistics of
// another account and other texts show at the next read.
TEST_F(BrueckeAvatar, TheKeptPartStatesFollowTheFiguresTheAccountAndTheTexts) {
  account::haken::setze_i18n({[](const std::string& k) { return ui::i18n::hat(k); },
                              [](const std::string& k, const account::haken::Platzhalter&) { return ui::i18n::t(k); }});
  const std::string sprache = ui::i18n::current();
  ui::i18n::set_language("de");
  const auto zylinder = [this] {
    for (const QVariant& p : b->_get_avatar_teile_stand()) {
      const QVariantMap m = p.toMap();
      if (m.value("teil").toString() == "kappe_zylinder") return m;
    }
    return QVariantMap();
  };
  EXPECT_FALSE(zylinder().value("tragbar").toBool()) << "level 1";
  EXPECT_EQ(zylinder().value("name").toString(), "Zylinder");
  erfahren();
  EXPECT_TRUE(zylinder().value("tragbar").toBool()) << "level 12 after the bookings";
  EXPECT_EQ(b->_avatar_tragbar().count("kappe_zylinder"), 1u);
  ui::i18n::set_language("en");
  EXPECT_EQ(zylinder().value("name").toString(), "Top hat");
  auto anderes = std::make_shared<stats::Stats>(work() / "stats-bert.json", "bert");
  stats::binden(anderes);
  EXPECT_FALSE(zylinder().value("tragbar").toBool()) << "another account's figures";
  EXPECT_EQ(b->_avatar_tragbar().count("kappe_zylinder"), 0u);
  anderes->record(60500, 10.0, jetzt_);
  EXPECT_TRUE(zylinder().value("tragbar").toBool());
  ui::i18n::set_language(sprache);
  account::haken::setze_i18n({});
}

TEST_F(BrueckeAvatar, OnlyAWearablePartOfItsOwnCompartmentIsPutOn) {
  erfahren();
  ASSERT_EQ(b->_get_level(), 12);
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::avatarChanged);
  struct Fall {
    const char* name;
    QVariant fach, teil;
    bool angenommen;
    const char* key;
    const char* gespeichert;
  };
  const std::vector<Fall> faelle{
      {"another compartment name", "hut", "brille_herz", false, "avatar_brille", ""},
      {"blanks around both", " brille ", " brille_herz ", true, "avatar_brille", "brille_herz"},
      {"the same part again", "brille", "brille_herz", false, "avatar_brille", "brille_herz"},
      {"a part of another compartment", "kappe", "brille_herz", false, "avatar_kappe", ""},
      {"a level part reached", "kappe", "kappe_zylinder", true, "avatar_kappe", "kappe_zylinder"},
      {"a level part above the level", "kappe", "kappe_krone", false, "avatar_kappe", "kappe_zylinder"},
      {"a badge part only at bronze", "brille", "brille_sprechblase", false, "avatar_brille", "brille_herz"},
      {"a badge part at gold", "zeichen", "zeichen_tonspur", true, "avatar_zeichen", "zeichen_tonspur"},
      {"outside the catalogue", "zeichen", "zeichen_rakete", false, "avatar_zeichen", "zeichen_tonspur"},
      {"taking off", "brille", "", true, "avatar_brille", ""},
      {"no value takes off too", "brille", QVariant(), false, "avatar_brille", ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const int vorher = geaendert.count();
    const bool geplant_vorher = b->avatar_upload_geplant();
    b->avatarTeilSetzen(f.fach, f.teil);
    EXPECT_EQ(geaendert.count() - vorher, f.angenommen ? 1 : 0);
    EXPECT_EQ(cfg_text(f.key), f.gespeichert);
    EXPECT_EQ(b->avatar_upload_geplant(), f.angenommen || geplant_vorher);
  }
  // Level 12 wearing nothing but the gold part of the sign compartment.
  EXPECT_EQ(b->_avatar_wahl_eigen(),
            (Json{{"farbe", ""}, {"brille", ""}, {"kappe", "kappe_zylinder"}, {"zeichen", "zeichen_tonspur"},
                  {"gold", 4}, {"level", 12}}));
}

TEST_F(BrueckeAvatar, StoredValuesThatFailTheirChecksShowAndTravelEmptyButStay) {
  cfg->set("avatar_brille", "brille_sonne");  // a level part of level 5
  cfg->set("avatar_kappe", "brille_herz");    // a part of another compartment
  cfg->set("avatar_farbe", "blue");
  EXPECT_EQ(b->_get_avatar_teile(), (QVariantMap{{"brille", ""}, {"kappe", ""}, {"zeichen", ""}}));
  EXPECT_EQ(b->_get_avatar_farbe(), "");
  EXPECT_FALSE(b->_avatar_hat_wahl());
  Json nichts = fenster::avatar::leer();
  nichts["level"] = 1;
  EXPECT_EQ(b->_avatar_wahl_eigen(), nichts);
  EXPECT_EQ(cfg_text("avatar_brille"), "brille_sonne") << "reading corrects nothing";
  EXPECT_EQ(cfg_text("avatar_farbe"), "blue");
  cfg->set("avatar_farbe", " #A1B2C3 ");
  EXPECT_EQ(b->_get_avatar_farbe(), "#A1B2C3");
  EXPECT_TRUE(b->_avatar_hat_wahl());
}

TEST_F(BrueckeAvatar, TheColourTakesOnlyAFullHexColourAndTheEmptyOne) {
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::avatarChanged);
  for (const char* schlecht : {"#abc", "rot", "3f7dff", "#3f7dff0"}) {
    b->avatarFarbeSetzen(QString::fromLatin1(schlecht));
    EXPECT_EQ(cfg_text("avatar_farbe"), "") << schlecht;
  }
  EXPECT_EQ(geaendert.count(), 0);
  b->avatarFarbeSetzen(QStringLiteral(" #ABCDEF "));
  EXPECT_EQ(cfg_text("avatar_farbe"), "#ABCDEF");
  b->avatarFarbeSetzen(QStringLiteral("#ABCDEF"));
  EXPECT_EQ(geaendert.count(), 1) << "the same colour changes nothing";
  b->avatarFarbeSetzen(QString());
  EXPECT_EQ(cfg_text("avatar_farbe"), "");
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(b->_get_avatar_palette().size(), 15);
  EXPECT_EQ(b->_get_avatar_palette().front().toString(), "#3f7dff");
}

TEST_F(BrueckeAvatar, ABurstOfChangesIsUploadedOnceThreeSecondsAfterTheLast) {
  erfahren();
  b->avatarFarbeSetzen(QStringLiteral("#e0483d"));
  weiter(400);
  b->avatarTeilSetzen(QStringLiteral("brille"), QStringLiteral("brille_monokel"));
  weiter(400);
  b->avatarTeilSetzen(QStringLiteral("zeichen"), QStringLiteral("zeichen_tonspur"));
  const long long letzte = uhr_ms();
  weiter(2999);
  EXPECT_TRUE(gesendet().empty());
  weiter(1);
  auto uploads = gesendet();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].bei_ms, letzte + 3000);
  EXPECT_EQ(uploads[0].body.dump(),
            (Json{{"avatar_farbe", "#e0483d"},
                  {"avatar_brille", "brille_monokel"},
                  {"avatar_kappe", ""},
                  {"avatar_zeichen", "zeichen_tonspur"},
                  {"avatar_gold", 4},
                  {"abzeichen", Json::array()}})
                .dump());
  weiter(10000);
  EXPECT_EQ(gesendet().size(), 1u);

  // A new showcase travels too.
  b->abzeichenVitrineSetzen(QVariantList{QStringLiteral("laengstes_diktat:gold")});
  weiter(3000);
  uploads = gesendet();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].body["abzeichen"], Json::array({"laengstes_diktat:gold"}));
  EXPECT_EQ(b->_zier_eigen(), "tonspur:gold");
}

TEST_F(BrueckeAvatar, TheStartSheetIsDueOnceAndNeverForAGuest) {
  QSignalSpy start(b.get(), &fenster::Hauptbruecke::avatarStartChanged);
  EXPECT_TRUE(b->_get_avatar_start_faellig());
  auto gast = angemeldet("gast");
  gast.access_token = server.token({{"sub", "g-1"}, {"sid", "gs-1"}, {"gast", true}, {"exp", testing::jetzt_s() + 3600}});
  account::save_state(gast);
  EXPECT_FALSE(b->_get_avatar_start_faellig());
  Q_EMIT b->accountChanged();
  EXPECT_EQ(start.count(), 1) << "an account change makes the page ask again";
  account::save_state(angemeldet("anna"));
  EXPECT_TRUE(b->_get_avatar_start_faellig()) << "the guest's flag stayed untouched";

  // Closing gives a colour to someone without one, then stores the flag.
  b->set_avatar_zufall([] { return 0.99; });
  b->avatarStartSchliessen();
  EXPECT_EQ(cfg_text("avatar_farbe"), "#4a5266");
  EXPECT_FALSE(b->_get_avatar_start_faellig());
  EXPECT_EQ(start.count(), 2);
  // With a colour only the flag is stored.
  cfg->set("avatar_start_gezeigt", false);
  b->avatarStartSchliessen();
  EXPECT_EQ(cfg_text("avatar_farbe"), "#4a5266");
  EXPECT_EQ(start.count(), 3);
}

TEST_F(BrueckeAvatar, TheStartSheetDrawsAFigureOnlyForSomeoneWithoutOne) {
  // Colour, then per compartment a throw (0.45 and above: a part) and the
  // part's throw.
  std::deque<double> wuerfe{0.0, 0.45, 0.0, 0.4499, 0.99, 0.99};
  b->set_avatar_zufall([&] {
    const double r = wuerfe.front();
    wuerfe.pop_front();
    return r;
  });
  b->avatarStartZufall();
  EXPECT_TRUE(wuerfe.empty());
  EXPECT_EQ(cfg_text("avatar_farbe"), "#3f7dff");
  // Level 1: the free parts only, in catalogue order.
  EXPECT_EQ(b->_get_avatar_teile(), (QVariantMap{{"brille", "brille_katze"}, {"kappe", ""}, {"zeichen", "zeichen_mond"}}));

  // Whoever has a figure keeps it.
  wuerfe = {0.5, 0.9, 0.9, 0.9, 0.9, 0.9};
  b->avatarStartZufall();
  EXPECT_EQ(wuerfe.size(), 6u);
  cfg->set("avatar_farbe", "");
  b->avatarStartZufall();
  EXPECT_EQ(wuerfe.size(), 6u) << "a part worn is a choice";
  EXPECT_EQ(cfg_text("avatar_farbe"), "");
}

}  // namespace
}  // namespace quorvel::start
