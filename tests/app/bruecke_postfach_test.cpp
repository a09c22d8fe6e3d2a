// The support mailbox over the real bridge and the fake account server: the
// mailbox's key from its signed notice, feedback with screenshots, and the
// support reports of the diagnosis dialog and the error notice, each part
// opened with the mailbox's private key as the operator would.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QSignalSpy>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../account/konto_ops_fixture.h"
#include "account/haken.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/postfach.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "konto/postfach.h"
#include "ui/widgets/i18n.h"
#include "watch/fehlerhinweis.h"
#include "watch/qt/diagnose_versand.h"
#include "warten.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Skript = testing::FakeKontoServer::Skript;
using testing::FakeKontoServer;

std::string png(int breite, int hoehe, QRgb farbe) {
  QImage bild(breite, hoehe, QImage::Format_RGB32);
  bild.fill(farbe);
  QByteArray roh;
  QBuffer puffer(&roh);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "PNG");
  return roh.toStdString();
}

class BrueckePostfach : public testing::AngemeldetOpsTest {
 protected:
  void SetUp() override {
    AngemeldetOpsTest::SetUp();
    testing::widget_app();
    fehlerhinweis::zuruecksetzen();
    // The server's codes map to their keys as the catalogues hold them.
    account::haken::setze_i18n({[](const std::string& k) { return ui::i18n::hat(k); },
                                [](const std::string& k, const account::haken::Platzhalter&) { return ui::i18n::t(k); }});
    kasten.emplace(konto::Postfach::laden(work() / "postfach.key"));
    pk = kasten->oeffentlich();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
    b->set_diagnose_uhr([this] { return uhr.load(); });
  }
  void TearDown() override {
    b->arbeit_beenden(std::chrono::seconds(10));
    b.reset();
    fehlerhinweis::anmelden();
    fehlerhinweis::zuruecksetzen();
    account::haken::setze_i18n({});
    AngemeldetOpsTest::TearDown();
  }
  // Every worker has ended, and what it posted, and what that posted in
  // turn (the send state's end), is applied.
  void ruhig() {
    ASSERT_TRUE(testing::ruhig_bis([&] { return b->arbeit_laufend(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // A notice signed by `ring` (the trusted one unless given).
  Json aushang(const Json& nutzlast, const testing::TestRing* ring = nullptr) const {
    const std::string t = (ring ? *ring : server).token_roh(nutzlast.dump());
    const auto punkt = t.find('.');
    return Json{{"payload", t.substr(0, punkt)}, {"sig", t.substr(punkt + 1)}};
  }
  Json nutzlast(long long epoch = 1, std::optional<double> exp_ab_jetzt = 3600.0, const std::string& zweck = "fbkey",
                std::optional<std::string> schluessel = std::nullopt) const {
    Json p{{"purpose", zweck}, {"pubkey", schluessel.value_or(fenster::postfach::b64(pk))}, {"epoch", epoch}};
    if (exp_ab_jetzt) p["exp"] = static_cast<double>(fenster::postfach::jetzt_s()) + *exp_ab_jetzt;
    return p;
  }
  void schluessel_bereit() { skript("/feedback/key", {{200, aushang(nutzlast())}}); }
  Skript schluessel_antwort() const { return FakeKontoServer::json(200, aushang(nutzlast())); }

  // One failing send: who is signed in and what the two paths answer, the
  // error key the bridge reports and the start of the log line it writes.
  struct FehlerFall {
    const char* was;
    bool angemeldet;
    std::vector<Skript> schluessel;
    std::vector<Skript> feedback;
    std::string fehler;
    std::string zeile;
  };
  void fehlerfall_vorbereiten(const FehlerFall& f) {
    account::save_state(f.angemeldet ? sitzung("anna") : account::AccountState{});
    cfg.set(fenster::postfach::KEY, nullptr);
    fake.skript("/feedback/key", f.schluessel);
    fake.skript("/feedback", f.feedback);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
  }
  void zweite_zeile_beginnt_mit(const std::string& anfang) const {
    const auto z = fb_zeilen();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[1].substr(0, anfang.size()), anfang);
  }

  // The records of one request, opened and parsed, in part order.
  std::vector<Json> geoeffnet(const FakeKontoServer::Anfrage& a) const {
    std::vector<Json> saetze;
    const Json body = Json::parse(a.roh);
    for (const auto& t : body["teile"]) {
      const auto roh = fenster::postfach::aus_b64(t.get<std::string>());
      EXPECT_TRUE(roh.has_value());
      const auto inhalt = kasten->oeffnen(*roh, body["u"].get<std::string>(), body["m"].get<std::string>());
      EXPECT_TRUE(inhalt.has_value()) << "a part the mailbox cannot open";
      if (inhalt) saetze.push_back(Json::parse(*inhalt));
    }
    return saetze;
  }
  static std::vector<std::string> schluessel_von(const Json& satz) {
    std::vector<std::string> k;
    for (const auto& [n, w] : satz.items()) k.push_back(n);
    return k;
  }
  // The feedback lines of the program log, without their prefix.
  static std::vector<std::string> fb_zeilen() {
    std::vector<std::string> zeilen;
    std::ifstream f(config::appdata_dir() / "quorvel.log");
    for (std::string z; std::getline(f, z);) {
      if (const auto pos = z.find("[----] feedback: "); pos != std::string::npos) zeilen.push_back(z.substr(pos + 17));
    }
    return zeilen;
  }

  config::Config cfg;
  std::optional<konto::Postfach> kasten;
  std::string pk;
  std::atomic<double> uhr{1000.0};
  std::unique_ptr<fenster::Hauptbruecke> b;
};

// -- The mailbox key

TEST_F(BrueckePostfach, TheKeyComesOnlyFromANoticeThatVerifiesAndIsRememberedWithIt) {
  testing::TestRing fremd;
  const std::string neu = fenster::postfach::b64(pk);
  struct Fall {
    const char* was;
    std::optional<long long> epoch_gemerkt;
    std::vector<Skript> antworten;
    bool schluessel;
  };
  const auto j = [](int status, const Json& body) { return FakeKontoServer::json(status, body); };
  const Fall faelle[] = {
      {"a notice that verifies", std::nullopt, {j(200, aushang(nutzlast()))}, true},
      {"a foreign signature", std::nullopt, {j(200, aushang(nutzlast(), &fremd))}, false},
      {"another purpose", std::nullopt, {j(200, aushang(nutzlast(1, 3600.0, "feedback-key")))}, false},
      {"no expiry", std::nullopt, {j(200, aushang(nutzlast(1, std::nullopt)))}, false},
      {"expired a second ago", std::nullopt, {j(200, aushang(nutzlast(1, -1.0)))}, false},
      {"an epoch below the remembered one", 5, {j(200, aushang(nutzlast(4)))}, false},
      {"the remembered epoch", 5, {j(200, aushang(nutzlast(5)))}, true},
      {"a 31-byte key", std::nullopt, {j(200, aushang(nutzlast(1, 3600.0, "fbkey", fenster::postfach::b64(std::string(31, 'k')))))}, false},
      {"the mailbox switched off", std::nullopt, {j(503, Json::object())}, false},
      {"a server error and nothing remembered", std::nullopt, {j(500, Json::object())}, false},
      {"an answer that is no JSON", std::nullopt, {FakeKontoServer::text(200, "<html>", "text/html")}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    cfg.set(fenster::postfach::KEY, "");
    cfg.set(fenster::postfach::KEY_AT, 0);
    cfg.set(fenster::postfach::KEY_AUSHANG, nullptr);
    cfg.set(fenster::postfach::KEY_EPOCH, f.epoch_gemerkt.value_or(0));
    fake.skript("/feedback/key", f.antworten);
    EXPECT_EQ(b->_postfach_schluessel(), f.schluessel ? pk : std::string());
    EXPECT_EQ(cfg.get(fenster::postfach::KEY, ""), f.schluessel ? Json(neu) : Json("")) << "stored only when accepted";
    EXPECT_EQ(cfg.get(fenster::postfach::KEY_EPOCH, 0), f.schluessel ? Json(f.epoch_gemerkt.value_or(1)) : Json(f.epoch_gemerkt.value_or(0)));
  }
  EXPECT_EQ(anfragen_an("/feedback/key").size(), std::size(faelle));
  const auto a = anfragen_an("/feedback/key").front();
  EXPECT_EQ(a.kopfwert("User-Agent"), "Quorvel-Desktop");
  EXPECT_FALSE(a.kopfwert("Authorization").has_value());
}

TEST_F(BrueckePostfach, ARememberedKeyIsUsedOnlyWhileItsSignedNoticeStillVerifies) {
  schluessel_bereit();
  ASSERT_EQ(b->_postfach_schluessel(), pk);
  const auto at = cfg.get(fenster::postfach::KEY_AT, 0).get<long long>();
  EXPECT_NEAR(static_cast<double>(at), static_cast<double>(fenster::postfach::jetzt_s()), 5.0);

  struct Fall {
    const char* was;
    long long alter_s;
    std::vector<Skript> antworten;
    bool notiz_echt;
    bool schluessel;
    std::size_t anfragen;
  };
  const Fall faelle[] = {
      {"an hour old", 3600, {}, true, true, 0},
      {"stored in the future", -86400, {}, true, true, 0},
      {"eight days old, no connection", 8 * 86400, {FakeKontoServer::abbruch()}, true, true, 1},
      {"eight days old, a server error", 8 * 86400, {FakeKontoServer::json(500, Json::object())}, true, true, 1},
      {"eight days old, switched off", 8 * 86400, {FakeKontoServer::json(503, Json::object())}, true, false, 1},
      {"fresh, but its notice no longer verifies, no connection", 3600, {FakeKontoServer::abbruch()}, false, false, 1},
  };
  const Json notiz = cfg.get(fenster::postfach::KEY_AUSHANG);
  ASSERT_TRUE(notiz.is_object());
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    const std::size_t vorher = anfragen_an("/feedback/key").size();
    cfg.set(fenster::postfach::KEY, fenster::postfach::b64(pk));
    cfg.set(fenster::postfach::KEY_AT, fenster::postfach::jetzt_s() - f.alter_s);
    Json n = notiz;
    if (!f.notiz_echt) n["sig"] = fenster::postfach::b64(std::string(64, 's'));
    cfg.set(fenster::postfach::KEY_AUSHANG, n);
    fake.skript("/feedback/key", f.antworten);
    EXPECT_EQ(b->_postfach_schluessel(), f.schluessel ? pk : std::string());
    EXPECT_EQ(anfragen_an("/feedback/key").size() - vorher, f.anfragen);
  }

  // A bare key without its notice is never used, however fresh.
  cfg.set(fenster::postfach::KEY_AUSHANG, nullptr);
  cfg.set(fenster::postfach::KEY_AT, fenster::postfach::jetzt_s());
  fake.skript("/feedback/key", {FakeKontoServer::abbruch()});
  EXPECT_EQ(b->_postfach_schluessel(), std::string());
}

TEST_F(BrueckePostfach, TheSignedKeyWinsOverAnUnsignedOneBesideIt) {
  Json n = aushang(nutzlast());
  n["pubkey"] = fenster::postfach::b64(std::string(32, 'x'));
  n["epoch"] = 99;
  skript("/feedback/key", {{200, n}});
  EXPECT_EQ(b->_postfach_schluessel(), pk);
  EXPECT_EQ(cfg.get(fenster::postfach::KEY, ""), fenster::postfach::b64(pk));
  EXPECT_EQ(cfg.get(fenster::postfach::KEY_EPOCH, 0), 1);
}

// -- Feedback

TEST_F(BrueckePostfach, FeedbackGoesSealedWithEachDistinctPngAndARejectedPictureCostsOnlyItself) {
  schluessel_bereit();
  skript("/feedback", {{200}});
  const std::string rot = png(40, 30, qRgb(200, 0, 0));
  const std::string blau = png(20, 20, qRgb(0, 0, 200));
  QVariantList bilder{QString::fromStdString("data:image/png;base64," + fenster::postfach::b64(rot)),
                      QString::fromStdString(fenster::postfach::b64(rot)),  // the same picture again
                      QString::fromStdString(fenster::postfach::b64(blau)),
                      QStringLiteral("data:image/png;base64"),  // no comma: dropped
                      QString::fromStdString(fenster::postfach::b64("\xFF\xD8\xFF\xE0 kein png")),
                      QString()};
  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::feedbackGesendet);
  QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::feedbackFehler);
  ASSERT_TRUE(b->sendFeedback(QStringLiteral("  Es hakt beim Einfügen.  "), QStringLiteral(" anna@example.org "), bilder));
  ruhig();
  ASSERT_EQ(gesendet.count(), 1) << (fehler.isEmpty() ? QString() : fehler.first().first().toString()).toStdString();
  EXPECT_EQ(gesendet.first().first().toInt(), 2);
  EXPECT_TRUE(fehler.isEmpty());

  const auto posts = anfragen_an("/feedback");
  ASSERT_EQ(posts.size(), 1u);
  const auto& a = posts.front();
  EXPECT_EQ(a.kopfwert("Authorization"), "Bearer " + anna.access_token);
  EXPECT_EQ(a.kopfwert("User-Agent"), "Quorvel-Desktop");
  const Json body = Json::parse(a.roh);
  EXPECT_EQ((std::vector<std::string>{"u", "m", "teile"}), schluessel_von(body));
  EXPECT_EQ(body["u"], "u-anna");
  const std::string m = body["m"].get<std::string>();
  EXPECT_EQ(m.size(), 32u);
  EXPECT_EQ(m.find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto saetze = geoeffnet(a);
  ASSERT_EQ(saetze.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{"text", "email", "version", "sprache", "gesendet_at"}), schluessel_von(saetze[0]));
  EXPECT_EQ(saetze[0]["text"], "Es hakt beim Einfügen.");
  EXPECT_EQ(saetze[0]["email"], "anna@example.org");
  EXPECT_EQ(saetze[0]["version"], b->_get_app_version().toStdString());
  EXPECT_EQ(saetze[0]["sprache"], b->_get_ui_language().toStdString());
  EXPECT_NEAR(saetze[0]["gesendet_at"].get<double>(), static_cast<double>(fenster::postfach::jetzt_s()), 60.0);
  for (int i : {1, 2}) {
    EXPECT_EQ((std::vector<std::string>{"bild"}), schluessel_von(saetze[i]));
    const auto webp = fenster::postfach::aus_b64(saetze[i]["bild"].get<std::string>());
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->substr(8, 4), "WEBP") << "the sanitised picture, not the PNG";
  }
  EXPECT_EQ(fb_zeilen(), (std::vector<std::string>{"start, 3 Bild(er) angefordert", "Bild abgelehnt: keine PNG-Signatur",
                                                   "gesendet, Meldung " + m.substr(0, 8) + ", 3 Teile, 2 Bilder"}));
}

TEST_F(BrueckePostfach, ABlankFeedbackIsRefusedAndAListOrASingleTextAreTakenAsTheyCome) {
  for (const QString& leer : {QString(), QStringLiteral(" \t\n ")}) {
    EXPECT_FALSE(b->sendFeedback(leer, {}, QStringLiteral("data:image/png;base64,AAAA")));
  }
  ruhig();
  EXPECT_TRUE(fb_zeilen().empty());
  EXPECT_TRUE(fake.anfragen().empty());

  // Seven distinct pictures give the first five; one text is one picture.
  struct Fall {
    const char* was;
    QVariant bilder;
    std::string zeile;
  };
  QVariantList sieben;
  for (int i = 0; i < 7; ++i) sieben.append(QString::fromStdString(fenster::postfach::b64("bild-" + std::to_string(i))));
  const Fall faelle[] = {
      {"seven", sieben, "start, 5 Bild(er) angefordert"},
      {"one text", QStringLiteral("data:image/png;base64,QUJD"), "start, 1 Bild(er) angefordert"},
      {"an empty text", QString(), "start, 0 Bild(er) angefordert"},
      {"none", QVariant(), "start, 0 Bild(er) angefordert"},
      {"false elements", QVariantList{false, 0, QVariant()}, "start, 0 Bild(er) angefordert"},
  };
  skript("/feedback/key", {{503}});
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    EXPECT_TRUE(b->sendFeedback(QStringLiteral("Hallo"), {}, f.bilder));
    ruhig();
    EXPECT_EQ(fb_zeilen().front(), f.zeile);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
  }
}

TEST_F(BrueckePostfach, ATooLargeMessageWithMoreThanThreePicturesIsSentOnceMoreWithThree) {
  QVariantList fuenf;
  for (int i = 0; i < 5; ++i) fuenf.append(QString::fromStdString(fenster::postfach::b64(png(8 + i, 8, qRgb(i * 40, 10, 10)))));
  const Json zu_gross{{"code", "too_much_data"}};
  struct Fall {
    const char* was;
    int bilder;
    std::vector<testing::KontoOpsTest::Antwort> antworten;
    std::optional<int> gesendet;
    std::string fehler;
    std::vector<std::size_t> teile;
  };
  const Fall faelle[] = {
      {"five pictures", 5, {{413, zu_gross}, {200}}, 3, "", {6, 4}},
      {"three pictures", 3, {{413, zu_gross}}, std::nullopt, "konto.err.too_much_data", {4}},
      {"the fallback refused too", 4, {{413, zu_gross}, {500}}, std::nullopt, "konto.err.request_failed", {5, 4}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    schluessel_bereit();
    skript("/feedback", f.antworten);
    const std::size_t vorher = anfragen_an("/feedback").size();
    QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::feedbackGesendet);
    QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::feedbackFehler);
    ASSERT_TRUE(b->sendFeedback(QStringLiteral("Viele Bilder"), {}, fuenf.mid(0, f.bilder)));
    ruhig();
    if (f.gesendet) {
      ASSERT_EQ(gesendet.count(), 1);
      EXPECT_EQ(gesendet.first().first().toInt(), *f.gesendet);
      EXPECT_TRUE(fehler.isEmpty());
    } else {
      EXPECT_TRUE(gesendet.isEmpty());
      ASSERT_EQ(fehler.count(), 1);
      EXPECT_EQ(fehler.first().first().toString().toStdString(), f.fehler);
    }
    const auto posts = anfragen_an("/feedback");
    std::vector<std::size_t> teile;
    for (std::size_t i = vorher; i < posts.size(); ++i) teile.push_back(Json::parse(posts[i].roh)["teile"].size());
    EXPECT_EQ(teile, f.teile);
    if (teile.size() == 2) {
      EXPECT_EQ(Json::parse(posts[vorher].roh)["m"], Json::parse(posts[vorher + 1].roh)["m"]) << "the same message";
    }
  }
  const auto z = fb_zeilen();
  EXPECT_NE(std::find(z.begin(), z.end(), "alter Worker lehnt 6 Teile ab, erneut mit 3 Bildern"), z.end());
  EXPECT_TRUE(std::any_of(z.begin(), z.end(), [](const std::string& s) {
    return s.find(", 4 Teile, 3 Bilder (Rueckfall auf alten Worker, 2 Bild(er) fehlen dem Empfaenger)") != std::string::npos;
  }));
  EXPECT_NE(std::find(z.begin(), z.end(), "Server lehnt ab: HTTP 413 too_much_data"), z.end());
  EXPECT_NE(std::find(z.begin(), z.end(), "Rueckfall ebenfalls abgelehnt: HTTP 500 -"), z.end());
}

TEST_F(BrueckePostfach, EachFailedFeedbackNamesItsCauseWithOneKey) {
  const auto key = [this] { return schluessel_antwort(); };
  const FehlerFall faelle[] = {
      {"signed out and no key", false, {FakeKontoServer::json(503, {})}, {}, "konto.err.feedback_aus",
       "kein Postfach-Schluessel, nichts gesendet"},
      {"signed out with a key", false, {key()}, {}, "konto.err.not_logged_in",
       "nicht angemeldet (kein Konto), nichts gesendet"},
      {"an HTML error page", true, {key()}, {FakeKontoServer::text(500, "<html>kaputt</html>", "text/html")},
       "konto.err.request_failed", "Server lehnt ab: HTTP 500 -"},
      {"a refusal with its code", true, {key()}, {FakeKontoServer::json(429, {{"code", "too_many_reports"}})},
       "konto.err.too_many_reports", "Server lehnt ab: HTTP 429 too_many_reports"},
      {"the connection drops", true, {key()}, {FakeKontoServer::abbruch()}, "konto.err.offline", "Ausnahme: "},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    fehlerfall_vorbereiten(f);
    QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::feedbackGesendet);
    QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::feedbackFehler);
    ASSERT_TRUE(b->sendFeedback(QStringLiteral("Hilfe")));
    ruhig();
    EXPECT_TRUE(gesendet.isEmpty());
    ASSERT_EQ(fehler.count(), 1);
    EXPECT_EQ(fehler.first().first().toString().toStdString(), f.fehler);
    zweite_zeile_beginnt_mit(f.zeile);
  }
}

TEST_F(BrueckePostfach, ALoginThatChangesDuringAFeedbackNeverLendsItsCredentials) {
  // Before the message is sealed: nothing is posted.
  fake.bei_anfrage([this](const FakeKontoServer::Anfrage& a) {
    if (a.pfad == "/feedback/key") account::save_state(sitzung("bert"));
  });
  schluessel_bereit();
  QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::feedbackFehler);
  ASSERT_TRUE(b->sendFeedback(QStringLiteral("Hallo")));
  ruhig();
  ASSERT_EQ(fehler.count(), 1);
  EXPECT_EQ(fehler.first().first().toString(), QStringLiteral("konto.err.session_changed"));
  EXPECT_TRUE(anfragen_an("/feedback").empty());
  EXPECT_EQ(fb_zeilen().back(), "Anmeldung geändert, Feedback nicht gesendet");

  // While the request is under way: it arrives, yet the send is not
  // confirmed.
  const account::AccountState wieder = anmelden("anna");
  fake.bei_anfrage([this](const FakeKontoServer::Anfrage& a) {
    if (a.pfad == "/feedback") account::save_state(sitzung("bert"));
  });
  skript("/feedback", {{200}});
  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::feedbackGesendet);
  ASSERT_TRUE(b->sendFeedback(QStringLiteral("Hallo")));
  ruhig();
  EXPECT_TRUE(gesendet.isEmpty());
  ASSERT_EQ(fehler.count(), 2);
  EXPECT_EQ(fehler.last().first().toString(), QStringLiteral("konto.err.session_changed"));
  const auto posts = anfragen_an("/feedback");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts.front().kopfwert("Authorization"), "Bearer " + wieder.access_token);
  fake.bei_anfrage({});
}

TEST_F(BrueckePostfach, TheQuickChoiceOffersTheGeneralButtonsWithoutALog) {
  std::filesystem::remove(config::appdata_dir() / "quorvel.log");
  const QVariantList wahl = b->feedbackSchnellwahl();
  ASSERT_FALSE(wahl.isEmpty());
  ASSERT_LE(wahl.size(), 3);
  for (const QVariant& w : wahl) {
    const QVariantMap m = w.toMap();
    EXPECT_EQ(m.value("art").toString(), QStringLiteral("allgemein"));
    const QString satz = b->tr(QStringLiteral("feedback.wahl.") + m.value("id").toString());
    EXPECT_EQ(m.value("satz").toString(), satz);
    EXPECT_EQ(m.value("betreff").toString(), QStringLiteral("[Schnellwahl: ") + satz + QStringLiteral("]"));
  }
}

// -- Support reports

TEST_F(BrueckePostfach, ASingleErrorReportGoesAloneAndThePauseAfterItRefusesTheNext) {
  schluessel_bereit();
  skript("/feedback", {{200}, {200}});
  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::diagnoseGesendet);
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::diagnoseVersandChanged);
  std::atomic<int> fertig{-1};
  ASSERT_TRUE(b->_fehler_einzeln_senden("  Fehlerhinweis: K-1 (E42)  ", [&](bool ok) { fertig = ok; }));
  EXPECT_EQ(b->diagnoseVersandStatus(), QStringLiteral("sendet"));
  ruhig();
  ASSERT_EQ(gesendet.count(), 1);
  EXPECT_EQ(gesendet.first().first().toInt(), 0);
  EXPECT_EQ(fertig.load(), 1);
  EXPECT_EQ(b->diagnoseVersandStatus(), QStringLiteral("gesendet"));
  EXPECT_EQ(b->diagnoseVersandPause(), 30);
  EXPECT_GE(geaendert.count(), 2);
  const auto posts = anfragen_an("/feedback");
  ASSERT_EQ(posts.size(), 1u);
  const auto saetze = geoeffnet(posts.front());
  ASSERT_EQ(saetze.size(), 1u);
  EXPECT_EQ((std::vector<std::string>{"text", "version", "sprache", "gesendet_at"}), schluessel_von(saetze[0]));
  EXPECT_EQ(saetze[0]["text"], "Fehlerhinweis: K-1 (E42)");
  EXPECT_FALSE(fs::exists(config::appdata_dir() / "diagnose")) << "no package for a single report";
  const std::string m = Json::parse(posts.front().roh)["m"].get<std::string>();
  EXPECT_EQ(fb_zeilen(), (std::vector<std::string>{"diagnose: start", "diagnose: gesendet, Meldung " + m.substr(0, 8) +
                                                                          ", 1 Teile, ohne Paket"}));

  // In the pause: refused at once, the completion told so.
  fertig = -1;
  EXPECT_FALSE(b->_fehler_einzeln_senden("noch einer", [&](bool ok) { fertig = ok; }));
  EXPECT_EQ(fertig.load(), 0);
  EXPECT_FALSE(b->diagnosePaketSenden(QStringLiteral("und noch einer")));
  uhr = uhr.load() + 10.5;
  b->diagnose_versand()->aktualisieren();
  EXPECT_EQ(b->diagnoseVersandPause(), 20);
  uhr = uhr.load() + 20.0;
  b->diagnose_versand()->aktualisieren();
  EXPECT_EQ(b->diagnoseVersandPause(), 0);
  EXPECT_EQ(b->diagnoseVersandStatus(), QString());
  EXPECT_TRUE(b->_fehler_einzeln_senden("jetzt wieder"));
  ruhig();
  EXPECT_EQ(anfragen_an("/feedback").size(), 2u);
}

TEST_F(BrueckePostfach, ADiagnosisReportCarriesItsPackageWhichStaysInTheDiagnosisFolder) {
  schluessel_bereit();
  skript("/feedback", {{200}});
  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::diagnoseGesendet);
  ASSERT_TRUE(b->diagnosePaketSenden(QString::fromStdString(std::string(5000, 'x'))));
  ruhig();
  ASSERT_EQ(gesendet.count(), 1);
  EXPECT_EQ(gesendet.first().first().toInt(), 1);
  const auto posts = anfragen_an("/feedback");
  ASSERT_EQ(posts.size(), 1u);
  const auto saetze = geoeffnet(posts.front());
  ASSERT_EQ(saetze.size(), 2u);
  EXPECT_EQ(saetze[0]["text"].get<std::string>(), std::string(4000, 'x'));
  EXPECT_EQ((std::vector<std::string>{"art", "name", "daten"}), schluessel_von(saetze[1]));
  EXPECT_EQ(saetze[1]["art"], "datei");
  EXPECT_EQ(saetze[1]["name"], "diagnose.zip");
  const std::string m = Json::parse(posts.front().roh)["m"].get<std::string>();
  const fs::path datei = config::appdata_dir() / "diagnose" / ("versand-" + m.substr(0, 8) + ".zip");
  ASSERT_TRUE(fs::exists(datei));
  std::ifstream f(datei, std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(fenster::postfach::aus_b64(saetze[1]["daten"].get<std::string>()), zip);
  EXPECT_EQ(fb_zeilen().back(), "diagnose: gesendet, Meldung " + m.substr(0, 8) + ", 2 Teile, Paket dabei");
}

TEST_F(BrueckePostfach, APackageThatCannotBeBuiltLeavesTheTextToGoAlone) {
  fs::create_directories(config::appdata_dir());
  std::ofstream(config::appdata_dir() / "diagnose") << "a file where the folder belongs";
  schluessel_bereit();
  skript("/feedback", {{200}});
  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::diagnoseGesendet);
  ASSERT_TRUE(b->diagnosePaketSenden(QStringLiteral("Bitte ansehen")));
  ruhig();
  ASSERT_EQ(gesendet.count(), 1);
  EXPECT_EQ(gesendet.first().first().toInt(), 0);
  const auto z = fb_zeilen();
  EXPECT_TRUE(std::any_of(z.begin(), z.end(), [](const std::string& s) {
    return s.rfind("diagnose: Paket-Bau fehlgeschlagen: ", 0) == 0;
  }));
  EXPECT_NE(z.back().find(", 1 Teile, ohne Paket"), std::string::npos);
}

TEST_F(BrueckePostfach, AFailedReportEndsItsJobWithItsKeyAndTheNextMayStartAtOnce) {
  const auto key = [this] { return schluessel_antwort(); };
  const FehlerFall faelle[] = {
      {"no key", true, {FakeKontoServer::json(503, {})}, {}, "konto.err.feedback_aus",
       "diagnose: kein Postfach-Schluessel, nichts gesendet"},
      {"signed out", false, {key()}, {}, "konto.err.not_logged_in",
       "diagnose: nicht angemeldet (kein Konto), nichts gesendet"},
      {"too much data", true, {key()}, {FakeKontoServer::json(413, {{"code", "too_much_data"}})},
       "konto.err.too_much_data", "diagnose: Server lehnt ab: HTTP 413 too_much_data"},
      {"an HTML error page", true, {key()}, {FakeKontoServer::text(500, "<html/>", "text/html")},
       "konto.err.request_failed", "diagnose: Server lehnt ab: HTTP 500 -"},
      {"the connection drops", true, {key()}, {FakeKontoServer::abbruch()}, "konto.err.offline", "diagnose: Ausnahme: "},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    fehlerfall_vorbereiten(f);
    QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::diagnoseFehler);
    QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::diagnoseGesendet);
    std::atomic<int> fertig{-1};
    ASSERT_TRUE(b->_fehler_einzeln_senden("Fehlerhinweis: K-2", [&](bool ok) { fertig = ok; })) << "no pause after a failure";
    ruhig();
    EXPECT_TRUE(gesendet.isEmpty());
    ASSERT_EQ(fehler.count(), 1);
    EXPECT_EQ(fehler.first().first().toString().toStdString(), f.fehler);
    EXPECT_EQ(b->diagnoseVersandStatus(), QStringLiteral("fehler"));
    EXPECT_EQ(b->diagnoseVersandFehler().toStdString(), f.fehler);
    EXPECT_EQ(b->diagnoseVersandPause(), 0);
    EXPECT_EQ(fertig.load(), 0);
    zweite_zeile_beginnt_mit(f.zeile);
  }
}

TEST_F(BrueckePostfach, AReportIsRefusedBlankOrWhileOneRunsAndARaisingCompletionEndsNothingElse) {
  std::atomic<int> fertig{-1};
  EXPECT_FALSE(b->_fehler_einzeln_senden("   ", [&](bool ok) { fertig = ok; }));
  EXPECT_EQ(fertig.load(), 0);
  EXPECT_EQ(b->diagnoseVersandStatus(), QString());
  EXPECT_FALSE(b->diagnosePaketSenden(QString()));
  EXPECT_TRUE(fb_zeilen().empty());

  fake.anhalten("/feedback/key");
  schluessel_bereit();
  skript("/feedback", {{200}});
  ASSERT_TRUE(b->_fehler_einzeln_senden("erster", [](bool) { throw std::runtime_error("kaputt"); }));
  ASSERT_TRUE(fake.warte_auf(1));
  EXPECT_FALSE(b->diagnosePaketSenden(QStringLiteral("zweiter"))) << "one report at a time";
  fake.loslassen();
  ruhig();
  EXPECT_EQ(b->diagnoseVersandStatus(), QStringLiteral("gesendet")) << "the job ended in spite of the callback";
}

TEST_F(BrueckePostfach, ALoginChangedWhileTheReportIsUnderWayEndsItAsChanged) {
  fake.bei_anfrage([this](const FakeKontoServer::Anfrage& a) {
    if (a.pfad == "/feedback") account::save_state(sitzung("bert"));
  });
  schluessel_bereit();
  skript("/feedback", {{200}});
  QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::diagnoseFehler);
  std::atomic<int> fertig{-1};
  ASSERT_TRUE(b->_fehler_einzeln_senden("Fehlerhinweis: K-3", [&](bool ok) { fertig = ok; }));
  ruhig();
  fake.bei_anfrage({});
  EXPECT_EQ(anfragen_an("/feedback").size(), 1u) << "the server has it";
  ASSERT_EQ(fehler.count(), 1);
  EXPECT_EQ(fehler.first().first().toString(), QStringLiteral("konto.err.session_changed"));
  EXPECT_EQ(b->diagnoseVersandFehler(), QStringLiteral("konto.err.session_changed"));
  EXPECT_EQ(fertig.load(), 0);
  EXPECT_EQ(fb_zeilen().back(), "diagnose: Anmeldung geändert, nichts gesendet");
}

TEST_F(BrueckePostfach, TheErrorNoticeSendsItsOneReportThroughTheMailbox) {
  schluessel_bereit();
  skript("/feedback", {{200}});
  ASSERT_TRUE(fehlerhinweis::zeigen("E42", "Etwas ging schief", true, std::string("K-7")));
  const auto h = fehlerhinweis::aktuell();
  ASSERT_TRUE(h && h->senden) << "a sender is registered, so sending is offered";
  b->fehlerHinweisMelden(QStringLiteral("K-7"));
  ruhig();
  ASSERT_TRUE(testing::warte_bis([] { return fehlerhinweis::aktuell() && fehlerhinweis::aktuell()->status == "gesendet"; }));
  const auto posts = anfragen_an("/feedback");
  ASSERT_EQ(posts.size(), 1u);
  const auto saetze = geoeffnet(posts.front());
  ASSERT_EQ(saetze.size(), 1u);
  EXPECT_EQ(saetze[0]["text"], fehlerhinweis::berichtstext(*h));
  EXPECT_EQ(saetze[0]["text"].get<std::string>().find("Etwas ging schief"), std::string::npos) << "never the shown text";
}

// -- Local packages

TEST_F(BrueckePostfach, ALocalPackageIsMadeInTheDiagnosisFolderAndItsFolderOpens) {
  b->diagnosePaketOrdnerOeffnen();
  EXPECT_TRUE(fs::is_directory(config::appdata_dir() / "diagnose")) << "made before the first package";
  const QString pfad = b->diagnosePaketErstellen();
  ASSERT_FALSE(pfad.isEmpty());
  const fs::path p = pfad.toStdString();
  EXPECT_TRUE(fs::is_regular_file(p));
  EXPECT_EQ(p.parent_path(), config::appdata_dir() / "diagnose");
  EXPECT_EQ(p.filename().string().rfind("diagnose-", 0), 0u);
  EXPECT_EQ(fb_zeilen().back(), "diagnose: Paket erstellt");

  fs::remove_all(config::appdata_dir() / "diagnose");
  std::ofstream(config::appdata_dir() / "diagnose") << "in the way";
  EXPECT_EQ(b->diagnosePaketErstellen(), QString());
  EXPECT_EQ(fb_zeilen().back(), "diagnose: Paket-Erstellung ohne Ergebnis");
  b->diagnosePaketOrdnerOeffnen();
  EXPECT_EQ(fb_zeilen().back().rfind("diagnose: Ordner oeffnen fehlgeschlagen: ", 0), 0u);
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// Both dialogs load against the real bridge without a warning, and show
// what their sends did.
TEST_F(BrueckePostfach, TheDialogsLoadAgainstTheBridgeAndShowWhatTheirSendsDid) {
  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty("Backend", b.get());
  QQmlComponent komponente(&engine);
  komponente.setData("import QtQuick\nItem { width: 800; height: 600\n"
                     "  Feedback { objectName: \"fb\" }\n  Diagnose { objectName: \"dg\" }\n}\n",
                     QUrl::fromLocalFile(QUORVEL_TEST_SOURCE_ROOT "/qml/"));
  ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
  std::unique_ptr<QObject> wurzel(komponente.create());
  ASSERT_NE(wurzel, nullptr);
  QObject* fb = wurzel->findChild<QObject*>("fb");
  QObject* dg = wurzel->findChild<QObject*>("dg");
  ASSERT_TRUE(fb && dg);
  EXPECT_FALSE(fb->property("visible").toBool());
  EXPECT_FALSE(dg->property("visible").toBool());

  schluessel_bereit();
  skript("/feedback", {{200}, {200}});
  ASSERT_TRUE(QMetaObject::invokeMethod(fb, "oeffnen"));
  EXPECT_TRUE(fb->property("visible").toBool());
  EXPECT_EQ(fb->findChild<QObject*>("feedbackEmail")->property("text").toString(), b->accountEmail());
  QObject* senden = fb->findChild<QObject*>("feedbackSenden");
  ASSERT_NE(senden, nullptr);
  EXPECT_FALSE(senden->property("aktiv").toBool()) << "nothing written yet";
  fb->findChild<QObject*>("feedbackText")->setProperty("text", QStringLiteral("Klappt gut"));
  ASSERT_TRUE(senden->property("aktiv").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(senden, "gedrueckt"));
  EXPECT_EQ(fb->property("zustand").toString(), QStringLiteral("sendet"));
  ruhig();
  EXPECT_EQ(fb->property("zustand").toString(), QStringLiteral("gesendet"));
  EXPECT_EQ(fb->findChild<QObject*>("feedbackZustand")->property("text").toString(), b->satz("feedback.gesendet"));

  ASSERT_TRUE(QMetaObject::invokeMethod(dg, "oeffnen"));
  ASSERT_TRUE(QMetaObject::invokeMethod(dg->findChild<QObject*>("diagnoseErstellen"), "gedrueckt"));
  EXPECT_FALSE(dg->property("paket").toString().isEmpty());
  dg->findChild<QObject*>("diagnoseText")->setProperty("text", QStringLiteral("Bitte ansehen"));
  QObject* melden = dg->findChild<QObject*>("diagnoseSenden");
  ASSERT_TRUE(melden && melden->property("aktiv").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(melden, "gedrueckt"));
  ruhig();
  EXPECT_EQ(dg->property("status").toString(), QStringLiteral("gesendet"));
  EXPECT_FALSE(melden->property("aktiv").toBool()) << "the pause after a send";
  EXPECT_EQ(dg->findChild<QObject*>("diagnoseZustand")->property("text").toString(),
            b->satz("diagnose.gesendet").replace("{n}", "30"));
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

}  // namespace
}  // namespace quorvel::start
