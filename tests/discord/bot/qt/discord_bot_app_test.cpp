#include "discord/bot/qt/discord_bot_app.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core/einstellungen.h"

#include "discord/bot/qt/fehlerkarte.h"
#include "discord/bot_kern/fehler.h"
#include "einstellungen_im_speicher.h"
#include "qt_app.h"
#include "stand_ins.h"

namespace quorvel::discord_bot::bruecke {
namespace {

using fehler::DiscordBotFehler;
using testing::FakeDienst;
using testing::FakeFenster;
using testing::Tuer;

constexpr int WARTEN_MS = 30000;

class BrueckeTest : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::qt_app<QCoreApplication>(); }

  std::unique_ptr<DiscordBotApp> bruecke(DiscordBotApp::Optionen o = {}) {
    if (!o.dienst_fabrik) {
      o.dienst_fabrik = [d = dienst, z = fabrik_rufe] {
        ++*z;
        return std::static_pointer_cast<BotDienst>(d);
      };
    }
    if (!o.fenster_factory) {
      o.fenster_factory = [this](DiscordBotApp& a) -> QObject* {
        ++fenster_gebaut;
        fenster = new FakeFenster(&a);
        return fenster;
      };
    }
    if (!o.oeffne_url) {
      o.oeffne_url = [this](const QString& url) {
        geoeffnet << url;
        return true;
      };
    }
    return std::make_unique<DiscordBotApp>(&cfg, nullptr, nullptr, std::move(o));
  }
  // Every job ended and its result handled.
  static void ruhig(DiscordBotApp& a) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.auftraege().isEmpty(); }, WARTEN_MS)) << a.auftraege().size();
  }
  // Reports the stand-ins hand over from the test's own thread.
  static void zustellen() { QCoreApplication::sendPostedEvents(); }
  static QVariantList namen(std::initializer_list<const char*> n) {
    QVariantList l;
    for (const char* x : n) l << QString::fromUtf8(x);
    return l;
  }

  std::shared_ptr<FakeDienst> dienst = std::make_shared<FakeDienst>();
  std::shared_ptr<std::atomic<int>> fabrik_rufe = std::make_shared<std::atomic<int>>(0);
  quorvel::testing::EinstellungenImSpeicher cfg;
  QPointer<FakeFenster> fenster;
  int fenster_gebaut = 0;
  QStringList geoeffnet;
};

// ---- the surface QML sees -------------------------------------------------

TEST_F(BrueckeTest, DieOberflaecheIstGenauDieDerSeite) {
  struct Eigenschaft {
    const char* name;
    const char* typ;
    const char* meldet;
    bool schreibbar;
  };
  const Eigenschaft tafel[] = {
      {"offen", "bool", "changed", false},
      {"laeuft", "bool", "changed", false},
      {"eingerichtet", "bool", "changed", false},
      {"trotzdem", "bool", "changed", false},
      {"auftraege", "QVariantList", "changed", false},
      {"hardware", "QVariantMap", "changed", false},
      {"bausteine", "QVariantMap", "changed", false},
      {"laedt", "bool", "changed", false},
      {"ladeAnteil", "double", "changed", false},
      {"ladeText", "QString", "changed", false},
      {"ladeTeile", "QVariantMap", "changed", false},
      {"ladeFehler", "QVariantMap", "changed", false},
      {"schluesselStand", "QString", "changed", false},
      {"schluesselFehler", "QVariantMap", "changed", false},
      {"schluesselVorhanden", "bool", "changed", false},
      {"bot", "QVariantMap", "changed", false},
      {"serverListe", "QVariantList", "changed", false},
      {"kanalAbfrage", "bool", "changed", true},
      {"kanalAbfrageAktiv", "bool", "changed", false},
      {"serverAbfrage", "bool", "changed", true},
      {"abfrageAktiv", "bool", "changed", false},
      {"einstellungen", "QVariantMap", "changed", false},
      {"kiAngebot", "QVariantMap", "changed", false},
      {"gedaechtnisListe", "QVariantList", "changed", false},
      {"gedaechtnisFehler", "QVariantMap", "changed", false},
      {"kiNeustart", "bool", "changed", false},
      {"einstellungFehler", "QVariantMap", "changed", false},
      {"phase", "QString", "changed", false},
      {"phasenSchritt", "QString", "changed", false},
      {"phasenSchritte", "QVariantList", "changed", false},
      {"zustand", "QString", "changed", false},
      {"kanaele", "QVariantList", "changed", false},
      {"verbindung", "QVariantMap", "changed", false},
      {"verlauf", "QVariantList", "verlaufChanged", false},
      {"meldung", "QVariantMap", "changed", false},
  };
  const QMetaObject& mo = DiscordBotApp::staticMetaObject;
  ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), static_cast<int>(std::size(tafel)));
  for (int i = 0; i < static_cast<int>(std::size(tafel)); ++i) {
    const QMetaProperty p = mo.property(mo.propertyOffset() + i);
    const auto& soll = tafel[i];
    EXPECT_STREQ(p.name(), soll.name) << i;
    EXPECT_STREQ(p.typeName(), soll.typ) << soll.name;
    EXPECT_EQ(p.notifySignal().name(), QByteArray(soll.meldet)) << soll.name;
    EXPECT_EQ(p.isWritable(), soll.schreibbar) << soll.name;
  }
  for (const char* sig : {"changed()", "verlaufChanged()", "schluesselGeprueft(bool)"}) {
    const int i = mo.indexOfSignal(sig);
    EXPECT_GE(i, 0) << sig;
  }
  for (const char* slot :
       {"zeige()", "schliesse()", "umschalten()", "aktualisiere()", "pruefeHardware()", "trotzdemVersuchen()",
        "ladeBausteinStand()", "ladeBausteine()", "brichLadenAb()", "pruefeSchluessel(QString)", "vergissSchluessel()",
        "oeffneEntwicklerseite()", "einladen()", "ladeServer()", "eingerichtetSetzen()", "starten()", "stoppen()",
        "ladeKanaele()", "ladeStatus()", "beitreten(QString,QString)", "verlassen()", "leereVerlauf()",
        "meldungWeg()", "setzeEinstellungen(QVariant)", "ladeKiAngebot()", "waehleKi(QVariant)",
        "dateiFehler(QVariant)", "neuStarten()", "ladeGedaechtnis()", "loescheErinnerung(QVariant)",
        "loescheGedaechtnis()", "schliessen(double)", "close()"}) {
    const int i = mo.indexOfMethod(slot);
    ASSERT_GE(i, 0) << slot;
    EXPECT_EQ(mo.method(i).access(), QMetaMethod::Public) << slot;
  }
  EXPECT_EQ(QMetaType::fromName("QString").id(), mo.method(mo.indexOfMethod("dateiFehler(QVariant)")).returnType());
}

TEST_F(BrueckeTest, EineFrischeBrueckeHatNichtsGestartetUndZeigtDieAnfangswerte) {
  auto app = bruecke();
  for (const char* falsch : {"offen", "laeuft", "eingerichtet", "trotzdem", "laedt", "schluesselVorhanden",
                             "kanalAbfrage", "kanalAbfrageAktiv", "serverAbfrage", "abfrageAktiv", "kiNeustart"}) {
    EXPECT_FALSE(app->property(falsch).toBool()) << falsch;
  }
  EXPECT_EQ(app->ladeAnteil(), 0.0);
  EXPECT_EQ(app->phase(), "aus");
  EXPECT_EQ(app->zustand(), "aus");
  for (const char* leer : {"ladeText", "schluesselStand", "phasenSchritt"}) {
    EXPECT_EQ(app->property(leer).toString(), QString()) << leer;
  }
  for (const char* leer : {"auftraege", "serverListe", "gedaechtnisListe", "phasenSchritte", "kanaele", "verlauf"}) {
    EXPECT_TRUE(app->property(leer).toList().isEmpty()) << leer;
  }
  for (const char* leer : {"hardware", "bausteine", "ladeTeile", "ladeFehler", "schluesselFehler", "bot",
                           "einstellungen", "kiAngebot", "gedaechtnisFehler", "einstellungFehler", "verbindung",
                           "meldung"}) {
    EXPECT_TRUE(app->property(leer).toMap().isEmpty()) << leer;
  }
  EXPECT_EQ(*fabrik_rufe, 0);
  EXPECT_EQ(fenster_gebaut, 0);
  EXPECT_EQ(cfg.sets, 0);
}

TEST_F(BrueckeTest, NurDasBooleanWahrImGespeichertenZustandZaehlt) {
  struct Fall {
    nlohmann::ordered_json gespeichert;
    bool eingerichtet, trotzdem;
  };
  const Fall faelle[] = {
      {{{"eingerichtet", true}}, true, false},
      {{{"eingerichtet", 1}, {"trotzdem", "true"}}, false, false},
      {{{"trotzdem", true}, {"eingerichtet", false}}, false, true},
      {nlohmann::ordered_json::array({true}), false, false},
      {"eingerichtet", false, false},
  };
  for (const auto& f : faelle) {
    cfg.objekt[SCHLUESSEL] = f.gespeichert;
    auto app = bruecke();
    EXPECT_EQ(app->eingerichtet(), f.eingerichtet) << f.gespeichert.dump();
    EXPECT_EQ(app->trotzdem(), f.trotzdem) << f.gespeichert.dump();
  }
}

TEST_F(BrueckeTest, BeideAbfragetakteHabenEinenBodenVon50ms) {
  struct Fall {
    double takt;
    int soll;
  };
  for (const Fall f : {Fall{10, 50}, Fall{0, 50}, Fall{-300, 50}, Fall{2999.7, 2999}, Fall{TAKT_MS, 3000}}) {
    DiscordBotApp::Optionen o;
    o.takt_ms = f.takt;
    auto app = bruecke(std::move(o));
    EXPECT_EQ(app->takt_intervall(), f.soll) << f.takt;
    EXPECT_EQ(app->rueckfall_intervall(), RUECKFALL_MS);
  }
}

// ---- jobs ----------------------------------------------------------------------

TEST_F(BrueckeTest, EinAuftragLaeuftJeNameNurEinmalUndAuftraegeZeigtIhnOhneNummer) {
  Tuer tuer;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "server" || op == "einstellungen_setzen") tuer.warten();
    return {};
  });
  auto app = bruecke();
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->ladeServer();
  EXPECT_EQ(geaendert.count(), 1);
  app->ladeServer();
  EXPECT_EQ(geaendert.count(), 1);
  app->setzeEinstellungen(QVariantMap{{"volume", 0.5}});
  app->setzeEinstellungen(QVariantMap{{"volume", 0.6}});
  EXPECT_EQ(app->auftraege(), namen({"einstellungen", "server"}));
  tuer.oeffnen();
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("server"), 1);
  EXPECT_EQ(dienst->anzahl("einstellungen_setzen"), 2);
}

TEST_F(BrueckeTest, JobsDieZusammenStartenMachenDenDienstEinmalUndEinFehlschlagWirdWiederholt) {
  Tuer tuer;
  auto versuche = std::make_shared<std::atomic<int>>(0);
  DiscordBotApp::Optionen o;
  o.dienst_fabrik = [&tuer, versuche, d = dienst]() -> std::shared_ptr<BotDienst> {
    if (++*versuche == 1) throw DiscordBotFehler("laufzeit_fehlt", "Es fehlen noch Bausteine.");
    tuer.warten();
    return d;
  };
  auto app = bruecke(std::move(o));
  app->pruefeHardware();
  ruhig(*app);
  EXPECT_EQ(app->hardware().value("fehler").toString(), "laufzeit_fehlt");
  EXPECT_EQ(app->hardware().value("stufe").toString(), "unbekannt");

  app->ladeServer();
  app->ladeKanaele();
  app->pruefeHardware();
  tuer.oeffnen();
  ruhig(*app);
  EXPECT_EQ(*versuche, 2);
  EXPECT_EQ(dienst->anzahl("server"), 1);
  EXPECT_EQ(dienst->anzahl("kanaele"), 1);
  EXPECT_EQ(app->hardware().value("fehler"), QVariant());
}

TEST_F(BrueckeTest, DasBannerZeigtNurCodeUndSatzDesDienstfehlers) {
  struct Fall {
    std::function<void()> wirf;
    const char* code;
    const char* text;
  };
  const Fall faelle[] = {
      {[] { throw DiscordBotFehler("netz", "Discord ist nicht erreichbar."); }, "netz", "Discord ist nicht erreichbar."},
      {[] { throw DiscordBotFehler(503, "Dienst weg"); }, "unbekannt", ""},
      {[] { throw DiscordBotFehler("", "Satz"); }, "unbekannt", ""},
      {[] { throw std::runtime_error("geheimer Text"); }, "unbekannt", ""},
      {[] { throw DienstFehlt(); }, "dienst_fehlt", ""},
  };
  for (const auto& f : faelle) {
    dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
      if (op == "einladungslink") f.wirf();
      return {};
    });
    auto app = bruecke();
    app->einladen();
    ruhig(*app);
    const QVariantMap soll{{"code", f.code}, {"text", f.text}, {"quelle", "einladen"}};
    EXPECT_EQ(app->meldung(), soll) << f.code;
    EXPECT_TRUE(geoeffnet.isEmpty());
  }
}

TEST_F(BrueckeTest, NachDemSchliessenWirdNichtsMehrBehandeltUndDasEndeWartetNurBegrenzt) {
  Tuer job, ende;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "anforderungen") {
      job.warten();
      return QVariantMap{{"stufe", "gut"}};
    }
    if (op == "schliessen") ende.warten();
    return {};
  });
  auto app = bruecke();
  app->pruefeHardware();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst->anzahl("anforderungen") == 1; }, WARTEN_MS));
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->schliessen(0.2);  // the service's close hangs: the wait ends anyway
  EXPECT_EQ(dienst->anzahl("schliessen"), 1);
  app->schliessen(0.2);
  EXPECT_EQ(dienst->anzahl("schliessen"), 1);
  job.oeffnen();
  ruhig(*app);
  EXPECT_TRUE(app->hardware().isEmpty());
  EXPECT_EQ(geaendert.count(), 0);
  app->ladeServer();
  app->zeige();
  app->umschalten();
  EXPECT_TRUE(app->auftraege().isEmpty());
  EXPECT_EQ(fenster_gebaut, 0);
  ende.oeffnen();
}

TEST_F(BrueckeTest, EineNieBenutzteBrueckeSchliesstOhneDienst) {
  auto app = bruecke();
  app->schliessen(-1.0);
  EXPECT_EQ(*fabrik_rufe, 0);
  EXPECT_EQ(dienst->anzahl("schliessen"), 0);
}

TEST_F(BrueckeTest, EineVorDemErgebnisZerstoerteBrueckeLaesstDenAuftragFolgenlosEnden) {
  Tuer tuer;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "starten") tuer.warten();
    return {};
  });
  auto app = bruecke();
  app->starten();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst->anzahl("starten") == 1; }, WARTEN_MS));
  const auto melden = dienst->melder();
  app.reset();
  melden({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
  tuer.oeffnen();
  QTest::qWait(50);
  zustellen();
  SUCCEED();
}

// ---- the window ----------------------------------------------------------------

TEST_F(BrueckeTest, EinFensterDasNichtGebautWerdenKannGibtDasBannerUndWirdWiederVersucht) {
  int versuche = 0;
  DiscordBotApp::Optionen o;
  o.fenster_factory = [&](DiscordBotApp&) -> QObject* {
    ++versuche;
    throw std::runtime_error("discordbot_window_load_failed: ");
  };
  auto app = bruecke(std::move(o));
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->zeige();
  EXPECT_EQ(app->meldung(), (QVariantMap{{"code", "fenster"}, {"text", ""}, {"quelle", "fenster"}}));
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_FALSE(app->offen());
  app->zeige();
  EXPECT_EQ(versuche, 2);
  EXPECT_EQ(*fabrik_rufe, 0);
}

TEST_F(BrueckeTest, ZeigenVersteckenUndUmschaltenFolgenDemFensterAufDemSchirm) {
  auto app = bruecke();
  app->zeige();
  ASSERT_TRUE(fenster);
  EXPECT_TRUE(app->offen());
  EXPECT_EQ(fenster->gezeigt, 1);
  EXPECT_TRUE(app->auftraege().contains("ueberblick"));
  ruhig(*app);

  // A second show asks again and shows again, building nothing new.
  app->zeige();
  EXPECT_EQ(fenster->gezeigt, 2);
  EXPECT_EQ(fenster_gebaut, 1);
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("token_vorhanden"), 2);

  app->umschalten();  // open and visible: hides
  EXPECT_FALSE(app->offen());
  EXPECT_FALSE(fenster->sichtbar);
  app->umschalten();  // closed: shows
  EXPECT_TRUE(app->offen());
  fenster->minimiert = true;
  app->umschalten();  // counted open but minimised: comes back
  EXPECT_TRUE(app->offen());
  EXPECT_FALSE(fenster->minimiert);

  // The window's own close: the bot's phase stays, polling stops.
  app->setServerAbfrage(true);
  EXPECT_TRUE(app->abfrageAktiv());
  fenster->hide();
  EXPECT_FALSE(app->offen());
  EXPECT_FALSE(app->abfrageAktiv());
  ruhig(*app);
  app->schliessen();
  EXPECT_EQ(fenster.isNull() ? 1 : fenster->abgebaut, 1);
}

// ---- the overview ---------------------------------------------------------------

TEST_F(BrueckeTest, EinLaufenderBotWirdUebernommen) {
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "laeuft" || op == "token_vorhanden") return true;
    if (op == "einstellungen") return QVariantMap{{"ki", QVariantMap{{"art", "stufe"}}}, {"modus", "vollgas"}};
    if (op == "bot_info") return QVariantMap{{"ok", true}, {"bot_name", "Quasselbot"}, {"bot_id", "1"}};
    if (op == "anforderungen") return QVariantMap{{"stufe", "gut"}};
    return {};
  });
  auto app = bruecke();
  app->aktualisiere();
  ruhig(*app);
  EXPECT_EQ(app->phase(), "bereit");
  EXPECT_EQ(app->zustand(), "bereit");
  EXPECT_TRUE(app->laeuft());
  EXPECT_TRUE(app->schluesselVorhanden());
  EXPECT_EQ(app->bot().value("bot_name").toString(), "Quasselbot");
  EXPECT_EQ(dienst->anzahl("kanaele"), 1);
  EXPECT_EQ(dienst->anzahl("status"), 1);
  EXPECT_EQ(dienst->anzahl("ereignisse"), 1);
  EXPECT_FALSE(app->kiNeustart());
  // The identity is asked only while none is shown.
  app->aktualisiere();
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("bot_info"), 1);
  EXPECT_EQ(dienst->anzahl("ereignisse"), 1);
}

TEST_F(BrueckeTest, EinFehlgeschlagenerUeberblickLaesstDieWerteStehen) {
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "einstellungen") return QVariantMap{{"volume", 0.8}};
    return {};
  });
  auto app = bruecke();
  app->aktualisiere();
  ruhig(*app);
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 0.8);
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "token_vorhanden") throw DiscordBotFehler("schluessel", "Der Schlüssel ließ sich nicht lesen.");
    return {};
  });
  app->aktualisiere();
  ruhig(*app);
  EXPECT_EQ(app->meldung().value("quelle").toString(), "ueberblick");
  EXPECT_EQ(app->meldung().value("code").toString(), "schluessel");
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 0.8);
}

// ---- set-up steps ---------------------------------------------------------------

TEST_F(BrueckeTest, EinLeererSchluesselWirdSofortAbgelehntOhneDienst) {
  auto app = bruecke();
  QSignalSpy geprueft(app.get(), &DiscordBotApp::schluesselGeprueft);
  app->pruefeSchluessel(" \t ");
  EXPECT_EQ(app->schluesselStand(), "fehler");
  EXPECT_EQ(app->schluesselFehler(), (QVariantMap{{"code", "leer"}, {"text", ""}}));
  ASSERT_EQ(geprueft.count(), 1);
  EXPECT_FALSE(geprueft.at(0).at(0).toBool());
  EXPECT_EQ(*fabrik_rufe, 0);
}

TEST_F(BrueckeTest, EinAngenommenerSchluesselWirdOhneRaenderGespeichertUndStehtNirgends) {
  const QString key = QString(26, 'M') + ".Gx1a2b." + QString(38, 'k');
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "token_pruefen") {
      return QVariantMap{{"ok", true}, {"code", "ok"}, {"bot_name", "Quasselbot"}, {"bot_id", "12"}, {"app_id", "34"}};
    }
    return {};
  });
  auto app = bruecke();
  QSignalSpy geprueft(app.get(), &DiscordBotApp::schluesselGeprueft);
  QVariantMap gezeigt_waehrend;
  QObject::connect(app.get(), &DiscordBotApp::changed, [&] {
    for (int i = app->metaObject()->propertyOffset(); i < app->metaObject()->propertyCount(); ++i) {
      const auto p = app->metaObject()->property(i);
      gezeigt_waehrend.insert(p.name(), p.read(app.get()));
    }
  });
  app->pruefeSchluessel("  " + key + "\n");
  EXPECT_EQ(app->schluesselStand(), "pruefe");
  ruhig(*app);
  EXPECT_EQ(app->schluesselStand(), "ok");
  EXPECT_TRUE(app->schluesselVorhanden());
  EXPECT_EQ(app->bot(), (QVariantMap{{"bot_name", "Quasselbot"}, {"bot_id", "12"}, {"app_id", "34"}, {"avatar_url", ""}}));
  EXPECT_EQ(dienst->letzte("token_pruefen"), QVariantList{key});
  EXPECT_EQ(dienst->letzte("token_speichern"), QVariantList{key});
  ASSERT_EQ(geprueft.count(), 1);
  EXPECT_TRUE(geprueft.at(0).at(0).toBool());
  for (auto it = gezeigt_waehrend.constBegin(); it != gezeigt_waehrend.constEnd(); ++it) {
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(*it)}).toJson();
    EXPECT_FALSE(text.contains(key.toUtf8())) << it.key().toStdString();
  }
}

TEST_F(BrueckeTest, EinAbgelehnterSchluesselLaesstDenGespeichertenStehen) {
  int runde = 0;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "token_pruefen") {
      if (runde == 0) return QVariantMap{{"ok", true}, {"bot_name", "A"}};
      return QVariantMap{{"ok", false}, {"code", "ungueltig"}, {"text", "Discord kennt diesen Schlüssel nicht."}};
    }
    return {};
  });
  auto app = bruecke();
  app->pruefeSchluessel("erster");
  ruhig(*app);
  runde = 1;
  app->pruefeSchluessel("zweiter");
  ruhig(*app);
  EXPECT_EQ(app->schluesselStand(), "fehler");
  EXPECT_EQ(app->schluesselFehler(),
            (QVariantMap{{"code", "ungueltig"}, {"text", "Discord kennt diesen Schlüssel nicht."}}));
  EXPECT_TRUE(app->schluesselVorhanden());
  EXPECT_EQ(app->bot().value("bot_name").toString(), "A");
  EXPECT_EQ(dienst->anzahl("token_speichern"), 1);

  app->vergissSchluessel();
  EXPECT_EQ(app->schluesselStand(), "");
  EXPECT_FALSE(app->schluesselVorhanden());
  EXPECT_TRUE(app->bot().isEmpty());
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("token_loeschen"), 1);
}

TEST_F(BrueckeTest, DiscordLehntDenGespeichertenSchluesselAb) {
  struct Fall {
    const char* op;
    std::function<void(DiscordBotApp&)> los;
    bool mit_fehler;  // the job fails instead of answering ok false
  };
  const Fall faelle[] = {
      {"bot_info", [](DiscordBotApp& a) { a.aktualisiere(); }, false},
      {"server", [](DiscordBotApp& a) { a.ladeServer(); }, true},
  };
  for (const auto& f : faelle) {
    for (const char* code : {"ungueltig", "netz"}) {
      dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
        if (op == "token_vorhanden") return true;
        if (op == "token_pruefen") return QVariantMap{{"ok", true}, {"bot_name", "A"}};
        if (op == f.op) {
          if (f.mit_fehler) throw DiscordBotFehler(code, "Satz");
          return QVariantMap{{"ok", false}, {"code", code}};
        }
        return {};
      });
      auto app = bruecke();
      if (QString(f.op) == "server") {
        app->pruefeSchluessel("k");
        ruhig(*app);
      }
      f.los(*app);
      ruhig(*app);
      const bool abgelehnt = QString(code) == "ungueltig";
      EXPECT_EQ(app->schluesselStand(), abgelehnt ? "fehler" : (QString(f.op) == "server" ? "ok" : ""))
          << f.op << " " << code;
      if (abgelehnt) {
        EXPECT_EQ(app->schluesselFehler(), (QVariantMap{{"code", "ungueltig"}, {"text", ""}}));
        EXPECT_TRUE(app->bot().isEmpty());
      }
      EXPECT_TRUE(app->schluesselVorhanden()) << f.op;
      EXPECT_TRUE(app->meldung().isEmpty()) << f.op;
    }
  }
}

TEST_F(BrueckeTest, NurDiscordsHttpsSeitenWerdenGeoeffnet) {
  struct Fall {
    QVariant link;
    bool offen;
  };
  const Fall faelle[] = {
      {"https://discord.com/oauth2/authorize?client_id=1&scope=bot&permissions=36701184", true},
      {"https://discordapp.com/oauth2/authorize", true},
      {"http://discord.com/oauth2/authorize", false},
      {"HTTPS://discord.com/x", false},
      {"https://Discord.com/x", false},
      {"https://discord.com.example.org/x", false},
      {"https://discord.community/", false},
      {"", false},
      {QVariant(), false},
  };
  for (const auto& f : faelle) {
    dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
      return op == "einladungslink" ? f.link : QVariant();
    });
    geoeffnet.clear();
    auto app = bruecke();
    app->einladen();
    ruhig(*app);
    EXPECT_EQ(geoeffnet.size(), f.offen ? 1 : 0) << f.link.toString().toStdString();
    EXPECT_EQ(app->meldung().value("code").toString(), f.offen ? "" : "link") << f.link.toString().toStdString();
  }
  geoeffnet.clear();
  auto app = bruecke();
  app->oeffneEntwicklerseite();
  EXPECT_EQ(geoeffnet, QStringList{"https://discord.com/developers/applications"});

  // A browser that cannot open it gives the same banner.
  DiscordBotApp::Optionen o;
  o.oeffne_url = [](const QString&) -> bool { throw std::runtime_error("kein Browser"); };
  auto ohne = bruecke(std::move(o));
  ohne->oeffneEntwicklerseite();
  EXPECT_EQ(ohne->meldung(), (QVariantMap{{"code", "link"}, {"text", ""}, {"quelle", "link"}}));
}

TEST_F(BrueckeTest, DerDownloadZeigtSeinenFortschrittUndEinAbbruchIstKeinFehler) {
  Tuer tuer;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "bausteine_stand") {
      return QVariantMap{{"teile", QVariantList{QVariantMap{{"id", "node"}, {"da", true}},
                                                QVariantMap{{"id", "paket"}, {"da", false}},
                                                QVariantMap{{"id", "piper"}}, QVariant(3)}}};
    }
    if (op == "bausteine_laden") {
      tuer.warten();
      if (dienst->abgebrochen()) throw DiscordBotFehler("abgebrochen", "Abgebrochen.");
    }
    return {};
  });
  auto app = bruecke();
  app->ladeBausteinStand();
  ruhig(*app);
  app->ladeBausteine();
  EXPECT_TRUE(app->laedt());
  EXPECT_EQ(app->ladeTeile(), (QVariantMap{{"paket", QVariantMap{{"stand", "wartet"}, {"anteil", 0.0}}},
                                           {"piper", QVariantMap{{"stand", "wartet"}, {"anteil", 0.0}}}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst->anzahl("bausteine_laden") == 1; }, WARTEN_MS));
  app->ladeBausteine();  // a second download while one runs: nothing
  const auto f = dienst->fortschritt();

  struct Gesamt {
    double anteil, soll;
  };
  for (const auto g : {Gesamt{0.4, 0.4}, Gesamt{1.2, 1.0}, Gesamt{-0.1, 0.0}}) {
    f.gesamt(g.anteil, "Lade das Bot-Paket");
    zustellen();
    EXPECT_EQ(app->ladeAnteil(), g.soll) << g.anteil;
    EXPECT_EQ(app->ladeText(), "Lade das Bot-Paket");
  }
  struct Teil {
    const char* id;
    const char* stand;
    double anteil;
    const char* soll_stand;
    double soll;
  };
  const Teil teile[] = {
      {"paket", "laedt", -0.5, "laedt", -1.0}, {"paket", "laedt", 1.7, "laedt", 1.0},
      {"paket", "fertig", 0.3, "fertig", 1.0}, {"node", "laedt", 0.5, nullptr, 0},  // present: no entry
      {"piper", "kaputt", 0.5, "wartet", 0.0},
  };
  for (const auto& t : teile) {
    f.teil(t.id, t.stand, t.anteil);
    zustellen();
    const auto eintrag = app->ladeTeile().value(t.id).toMap();
    if (!t.soll_stand) {
      EXPECT_FALSE(app->ladeTeile().contains(t.id));
      continue;
    }
    EXPECT_EQ(eintrag.value("stand").toString(), t.soll_stand) << t.id << " " << t.stand;
    EXPECT_EQ(eintrag.value("anteil").toDouble(), t.soll) << t.id << " " << t.anteil;
  }

  app->brichLadenAb();
  tuer.oeffnen();
  ruhig(*app);
  EXPECT_FALSE(app->laedt());
  EXPECT_TRUE(app->ladeFehler().isEmpty());
  EXPECT_EQ(app->ladeAnteil(), 0.0);
  EXPECT_EQ(dienst->anzahl("bausteine_laden"), 1);
  EXPECT_EQ(dienst->anzahl("bausteine_stand"), 2);  // asked again after the cancel
}

TEST_F(BrueckeTest, EinFertigerDownloadNimmtNurDasBannerDerFehlendenBausteine) {
  for (const char* code : {"laufzeit_fehlt", "bausteine", "port"}) {
    dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
      if (op == "bausteine_stand") return QVariantMap{{"fertig", true}};
      return {};
    });
    auto app = bruecke();
    app->starten();
    ruhig(*app);
    dienst->melder()({{"phase", "fehler"}, {"code", code}, {"fehler", "x"}});
    zustellen();
    ASSERT_EQ(app->meldung().value("code").toString(), code);
    app->ladeBausteine();
    ruhig(*app);
    EXPECT_EQ(app->ladeAnteil(), 1.0);
    EXPECT_EQ(app->bausteine().value("fertig").toBool(), true);
    EXPECT_EQ(app->meldung().isEmpty(), QString(code) != "port") << code;
  }
}

TEST_F(BrueckeTest, DerServertaktLaeuftNurBeiOffenemFensterUndGewuenschterAbfrage) {
  DiscordBotApp::Optionen o;
  o.takt_ms = 50;
  auto app = bruecke(std::move(o));
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->setServerAbfrage(true);
  EXPECT_FALSE(app->abfrageAktiv());
  EXPECT_EQ(dienst->anzahl("server"), 0);
  const int vorher = geaendert.count();
  app->setServerAbfrage(true);
  EXPECT_EQ(geaendert.count(), vorher);
  app->zeige();
  EXPECT_TRUE(app->abfrageAktiv());
  EXPECT_TRUE(app->auftraege().contains("server"));
  // The timer asks again, tick by tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst->anzahl("server") >= 3; }, WARTEN_MS));
  app->setServerAbfrage(false);
  EXPECT_FALSE(app->abfrageAktiv());
}

TEST_F(BrueckeTest, DerKanaltaktFolgtDerRegel) {
  struct Fall {
    const char* name;
    bool abfrage, offen;
    const char* phase;
    QVariant online;
    bool kanaele_da;
    bool aktiv;
  };
  const Fall faelle[] = {
      {"alles da", true, true, "bereit", QVariant(), false, true},
      {"online wahr", true, true, "bereit", true, false, true},
      {"offline", true, true, "bereit", false, false, false},
      {"liste voll", true, true, "bereit", QVariant(), true, false},
      {"startet", true, true, "startet", QVariant(), false, false},
      {"nicht gewuenscht", false, true, "bereit", QVariant(), false, false},
      {"fenster zu", true, false, "bereit", QVariant(), false, false},
  };
  for (const auto& f : faelle) {
    Tuer tuer;
    dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
      if (op == "kanaele") return f.kanaele_da ? QVariantList{QVariantMap{{"guildId", "1"}}} : QVariantList{};
      if (op == "status") return f.online.isValid() ? QVariantMap{{"online", f.online}} : QVariantMap{};
      if (op == "ereignisse") tuer.warten();
      return {};
    });
    auto app = bruecke();
    if (f.offen) app->zeige();
    app->setKanalAbfrage(f.abfrage);
    app->starten();
    ruhig(*app);
    dienst->melder()({{"phase", f.phase}, {"schritt", "x"}});
    zustellen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->auftraege() == namen({"ereignisse"}) || QString(f.phase) != "bereit"; },
                                WARTEN_MS));
    if (QString(f.phase) != "bereit") ruhig(*app);
    EXPECT_EQ(app->kanalAbfrageAktiv(), f.aktiv) << f.name;
    tuer.oeffnen();
    ruhig(*app);
  }
}

TEST_F(BrueckeTest, DieFlaggenDerOberflaecheWerdenZusammengefuehrt) {
  cfg.objekt[SCHLUESSEL] = {{"trotzdem", true}, {"eigenes", 7}};
  auto app = bruecke();
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->eingerichtetSetzen();
  EXPECT_EQ(cfg.objekt[SCHLUESSEL], (nlohmann::ordered_json{{"eigenes", 7}, {"eingerichtet", true}, {"trotzdem", true}}));
  EXPECT_TRUE(app->eingerichtet());
  EXPECT_EQ(geaendert.count(), 1);
  cfg.objekt[SCHLUESSEL] = "kaputt";
  app->trotzdemVersuchen();
  EXPECT_EQ(cfg.objekt[SCHLUESSEL], (nlohmann::ordered_json{{"trotzdem", true}}));
}

// Settings whose save records the thread it ran on and can be held.
class ZaehlendeEinstellungen final : public config::Einstellungen {
 public:
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    std::lock_guard l(m);
    return objekt.contains(key) ? objekt[key] : vorgabe;
  }
  void set(const std::string& key, const nlohmann::ordered_json& value) override {
    std::lock_guard l(m);
    objekt[key] = value;
  }
  std::error_code save() override {
    tuer.warten();
    std::lock_guard l(m);
    faeden.push_back(std::this_thread::get_id());
    return std::make_error_code(std::errc::no_space_on_device);
  }
  mutable std::mutex m;
  nlohmann::ordered_json objekt = nlohmann::ordered_json::object();
  std::vector<std::thread::id> faeden;
  Tuer tuer;
};

TEST_F(BrueckeTest, DerOberflaechenzustandWirdAbseitsDerOberflaecheGespeichert) {
  ZaehlendeEinstellungen einst;
  DiscordBotApp::Optionen o;
  o.dienst_fabrik = [d = dienst] { return std::static_pointer_cast<BotDienst>(d); };
  auto app = std::make_unique<DiscordBotApp>(&einst, nullptr, nullptr, std::move(o));
  // A save that hangs holds up nothing: the flag reads true at once.
  app->eingerichtetSetzen();
  app->trotzdemVersuchen();
  EXPECT_TRUE(app->eingerichtet());
  EXPECT_TRUE(app->trotzdem());
  einst.tuer.oeffnen();
  app.reset();  // the bridge's end waits for its saves
  std::lock_guard l(einst.m);
  ASSERT_EQ(einst.faeden.size(), 2u);
  for (const auto& id : einst.faeden) EXPECT_NE(id, std::this_thread::get_id());
}

// ---- live view -----------------------------------------------------------------

TEST_F(BrueckeTest, DerStartFolgtDenMeldungenDesDienstes) {
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "status") return QVariantMap{{"online", true}};
    return {};
  });
  auto app = bruecke();
  app->starten();
  EXPECT_EQ(app->phase(), "startet");
  EXPECT_EQ(app->zustand(), "startet");
  EXPECT_TRUE(app->laeuft());
  EXPECT_TRUE(app->eingerichtet());
  app->starten();  // a second start while starting: nothing
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("starten"), 1);
  const auto melden = dienst->melder();
  for (const char* schritt : {"Alles wird vorbereitet.", "Die KI wird geladen.", "Der Bot meldet sich bei Discord an.",
                              "Der Bot meldet sich bei Discord an."}) {
    melden({{"phase", "startet"}, {"schritt", schritt}});
  }
  melden({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
  zustellen();
  EXPECT_EQ(app->phasenSchritte(),
            namen({"Alles wird vorbereitet.", "Die KI wird geladen.", "Der Bot meldet sich bei Discord an."}));
  EXPECT_EQ(app->phasenSchritt(), "Der Bot ist bereit.");
  EXPECT_EQ(app->phase(), "bereit");
  ruhig(*app);
  // Ready asks for the channels; the status turning online may ask again.
  EXPECT_GE(dienst->anzahl("kanaele"), 1);
  EXPECT_EQ(dienst->anzahl("ereignisse"), 1);
  EXPECT_EQ(app->verbindung().value("online"), QVariant(true));

  app->stoppen();
  EXPECT_EQ(app->phase(), "bereit");
  ruhig(*app);
  EXPECT_EQ(app->phase(), "aus");
  EXPECT_TRUE(app->phasenSchritte().isEmpty());
  EXPECT_TRUE(app->verbindung().isEmpty());
}

TEST_F(BrueckeTest, EinFehlgeschlagenerStartZeigtSeinBanner) {
  struct Fall {
    QVariant code;
    const char* banner;
    bool abgelehnt;
  };
  for (const Fall& f : {Fall{"discord_anmeldung", "discord_anmeldung", true}, Fall{"", "start", false},
                       Fall{QVariant(), "start", false}, Fall{"port", "port", false}}) {
    auto app = bruecke();
    app->starten();
    ruhig(*app);
    dienst->melder()({{"phase", "fehler"}, {"schritt", "Der Start hat nicht geklappt."},
                      {"fehler", "Discord hat die Anmeldung abgelehnt."}, {"code", f.code}});
    zustellen();
    EXPECT_EQ(app->phase(), "fehler");
    EXPECT_EQ(app->zustand(), "fehler");
    EXPECT_FALSE(app->laeuft());
    EXPECT_EQ(app->meldung(), (QVariantMap{{"code", f.banner}, {"text", "Discord hat die Anmeldung abgelehnt."},
                                           {"quelle", "starten"}}));
    EXPECT_EQ(app->schluesselStand(), f.abgelehnt ? "fehler" : "") << f.banner;
    EXPECT_TRUE(app->phasenSchritte().isEmpty());

    // A new start is allowed and clears the banner.
    app->starten();
    EXPECT_TRUE(app->meldung().isEmpty());
    ruhig(*app);
  }
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "starten") throw DiscordBotFehler("token_fehlt", "Es ist noch kein Bot-Schlüssel gespeichert.");
    return {};
  });
  auto app = bruecke();
  app->starten();
  ruhig(*app);
  EXPECT_EQ(app->phase(), "fehler");
  EXPECT_EQ(app->meldung().value("code").toString(), "token_fehlt");
}

class LiveTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    dienst->verhalten([this](const QString& op, const QVariantList&) -> QVariant {
      if (op == "einstellungen") return einstellungen;
      return {};
    });
    DiscordBotApp::Optionen o;
    o.rueckfall_ms = 100;
    app = bruecke(std::move(o));
    app->aktualisiere();
    ruhig(*app);
    app->starten();
    ruhig(*app);
    dienst->melder()({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
    zustellen();
    ruhig(*app);
    ruf = dienst->ruf();
    ASSERT_TRUE(ruf);
  }
  QVariantMap einstellungen{{"name", "Quorvel"}};
  std::unique_ptr<DiscordBotApp> app;
  BotDienst::Ruf ruf;
};

TEST_F(LiveTest, DerVerlaufNimmtAbschriftenUndAntwortenBisZurGrenze) {
  QSignalSpy verlauf(app.get(), &DiscordBotApp::verlaufChanged);
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  ruf({{"art", "transcript"}, {"text", "  \n "}, {"userName", "Mia"}});
  ruf({{"art", "transcript"}, {"text", "  Hallo Bot "}, {"userName", "Mia"}});
  ruf({{"art", "answer"}, {"text", "Hallo Mia"}, {"userName", ""}});
  ruf({{"art", "transcript"}, {"text", "ohne Namen"}});
  zustellen();
  ASSERT_EQ(app->verlauf().size(), 3);
  const auto erste = app->verlauf().at(0).toMap();
  EXPECT_EQ(erste.value("wer").toString(), "Mia");
  EXPECT_EQ(erste.value("text").toString(), "Hallo Bot");
  EXPECT_FALSE(erste.value("bot").toBool());
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(erste.value("zeit").toString()).hasMatch());
  EXPECT_EQ(app->verlauf().at(1).toMap().value("wer").toString(), "Quorvel");
  EXPECT_TRUE(app->verlauf().at(1).toMap().value("bot").toBool());
  EXPECT_EQ(app->verlauf().at(2).toMap().value("wer").toString(), "");
  EXPECT_EQ(verlauf.count(), 3);
  EXPECT_EQ(geaendert.count(), 0);

  for (int i = 0; i < VERLAUF_MAX; ++i) ruf({{"art", "answer"}, {"text", QString::number(i)}});
  zustellen();
  ASSERT_EQ(app->verlauf().size(), VERLAUF_MAX);
  EXPECT_EQ(app->verlauf().first().toMap().value("text").toString(), "0");
  QVariantList kopie = app->verlauf();
  kopie.clear();
  EXPECT_EQ(app->verlauf().size(), VERLAUF_MAX);
  app->leereVerlauf();
  EXPECT_TRUE(app->verlauf().isEmpty());
  const int n = verlauf.count();
  app->leereVerlauf();
  EXPECT_EQ(verlauf.count(), n);
}

TEST_F(LiveTest, EineAntwortTraegtDenNamenAusDenEinstellungen) {
  app->setzeEinstellungen(QVariantMap{{"name", ""}});
  ruf({{"art", "answer"}, {"text", "Ja"}});
  zustellen();
  EXPECT_EQ(app->verlauf().last().toMap().value("wer").toString(), "Quorvel");
  app->setzeEinstellungen(QVariantMap{{"name", "Kumpel"}});
  ruf({{"art", "answer"}, {"text", "Ja"}});
  zustellen();
  EXPECT_EQ(app->verlauf().last().toMap().value("wer").toString(), "Kumpel");
  ruhig(*app);
}

TEST_F(LiveTest, DerRingFolgtDenZustandswortenUndFaelltZurueck) {
  struct Fall {
    QVariantMap ereignis;
    const char* ring;
  };
  const Fall faelle[] = {
      {{{"art", "status"}, {"state", "SPEAKING"}}, "spricht"},
      {{{"art", "status"}, {"state", "idle"}}, "bereit"},
      {{{"art", "status"}, {"zustand", "hört"}}, "hoert"},
      {{{"art", "status"}, {"state", ""}, {"zustand", "thinking"}}, "denkt"},
      {{{"art", "status"}, {"state", "tanzt"}}, "denkt"},
      {{{"art", "message"}, {"state", "ready"}}, "denkt"},
  };
  for (const auto& f : faelle) {
    ruf(f.ereignis);
    zustellen();
    EXPECT_EQ(app->zustand(), f.ring) << f.ereignis.value("state").toString().toStdString();
  }
  // No further word: the ring falls back to ready.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->zustand() == "bereit"; }, WARTEN_MS));
  ruf({{"art", "status"}, {"state", "speak"}});
  ruf({{"art", "status"}, {"state", "ready"}});
  zustellen();
  EXPECT_EQ(app->zustand(), "bereit");
}

TEST_F(LiveTest, StatusfelderOhneBekanntesWortGehenInDieVerbindung) {
  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  ruf({{"art", "status"}, {"state", "tanzt"}, {"guild", "Eins"}});
  zustellen();
  EXPECT_EQ(app->verbindung().value("guild").toString(), "Eins");
  EXPECT_FALSE(app->verbindung().contains("state"));
  EXPECT_GE(geaendert.count(), 1);
}

TEST_F(LiveTest, DieVerbindungSetztUndNimmtDasStatusbanner) {
  const int kanaele = dienst->anzahl("kanaele");
  ruf({{"art", "status"}, {"online", true}});
  ruf({{"art", "status"}, {"online", true}});
  zustellen();
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("kanaele"), kanaele + 1);  // only the step to online asks again

  struct Fall {
    QVariantMap ereignis;
    QVariantMap banner;
  };
  const QVariantMap status_banner{{"code", "status"}, {"text", ""}, {"quelle", "status"}};
  const Fall faelle[] = {
      {{{"art", "status"}, {"error", "Der Bot antwortet nicht."}}, status_banner},
      {{{"art", "status"}, {"guild", "x"}}, status_banner},
      {{{"art", "status"}, {"error", QVariant()}}, {}},
      {{{"art", "status"}, {"error", QVariantMap{{"code", "voice_join"}}}},
       {{"code", "voice_join"}, {"text", ""}, {"quelle", "status"}}},
      {{{"art", "status"}, {"error", false}}, {}},
  };
  for (const auto& f : faelle) {
    ruf(f.ereignis);
    zustellen();
    EXPECT_EQ(app->meldung(), f.banner) << f.ereignis.keys().join(",").toStdString();
  }
}

TEST_F(LiveTest, BeitretenUndVerlassen) {
  app->beitreten("", "2");
  app->beitreten("1", "");
  EXPECT_TRUE(app->auftraege().isEmpty());
  bool scheitern = true;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "beitreten" && scheitern) throw DiscordBotFehler("steuerung", "Der Bot konnte dem Kanal nicht beitreten.");
    if (op == "verlassen" && scheitern) throw DiscordBotFehler("steuerung", "Nein.");
    if (op == "status") return QVariantMap{{"online", true}, {"channel", "2"}};
    return {};
  });
  app->beitreten("1", "2");
  ruhig(*app);
  EXPECT_EQ(app->meldung().value("quelle").toString(), "beitreten");
  EXPECT_EQ(dienst->letzte("beitreten"), (QVariantList{"1", "2"}));
  app->verlassen();
  ruhig(*app);
  EXPECT_EQ(app->meldung().value("quelle").toString(), "verlassen");
  scheitern = false;
  app->verlassen();
  ruhig(*app);
  EXPECT_EQ(app->meldung().value("quelle").toString(), "verlassen");  // a leave leaves the banner
  app->beitreten("1", "2");
  ruhig(*app);
  EXPECT_TRUE(app->meldung().isEmpty());
  EXPECT_EQ(app->verbindung().value("channel").toString(), "2");
}

TEST_F(LiveTest, NachDemSchliessenAendernMeldungenUndEreignisseNichts) {
  app->schliessen(0.0);
  dienst->melder()({{"phase", "aus"}});
  ruf({{"art", "answer"}, {"text", "spät"}});
  zustellen();
  EXPECT_EQ(app->phase(), "bereit");
  EXPECT_TRUE(app->verlauf().isEmpty());
}

// ---- settings, AI, restart, memory ---------------------------------------------

TEST_F(BrueckeTest, EineAbgelehnteEinstellungNimmtNurIhreNochGezeigtenWerteZurueck) {
  std::mutex m;
  std::map<double, std::shared_ptr<Tuer>> tueren;
  const auto tuer = [&](double v) {
    std::lock_guard l(m);
    auto& t = tueren[v];
    if (!t) t = std::make_shared<Tuer>();
    return t;
  };
  dienst->verhalten([&](const QString& op, const QVariantList& args) -> QVariant {
    if (op == "einstellungen") return QVariantMap{{"volume", 0.8}, {"persona", "kumpel"}};
    if (op != "einstellungen_setzen") return {};
    const auto teil = args.value(0).toMap();
    if (teil.contains("volume")) {
      const double v = teil.value("volume").toDouble();
      tuer(v)->warten();
      if (v > 1) throw DiscordBotFehler("einstellung", "Die Lautstärke muss zwischen 0 und 1 liegen.");
      // The service keeps its own form of a value: the answer is told apart.
      return QVariantMap{{"volume", v == 0.5 ? 0.55 : v}, {"persona", "kumpel"}};
    }
    tuer(-1)->warten();
    return QVariantMap{{"volume", 0.8}, {"persona", teil.value("persona")}};
  });
  auto app = bruecke();
  app->aktualisiere();
  ruhig(*app);

  QSignalSpy geaendert(app.get(), &DiscordBotApp::changed);
  app->setzeEinstellungen(QVariantMap{});
  app->setzeEinstellungen(QVariantList{1});
  EXPECT_EQ(geaendert.count(), 0);

  // Refused while it still shows: the old value comes back.
  app->setzeEinstellungen(QVariantMap{{"volume", 3}});
  EXPECT_EQ(app->einstellungen().value("volume").toInt(), 3);
  EXPECT_EQ(app->auftraege(), namen({"einstellungen"}));
  tuer(3)->oeffnen();
  ruhig(*app);
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 0.8);
  EXPECT_EQ(app->einstellungFehler(), (QVariantMap{{"code", "einstellung"},
                                                   {"text", "Die Lautstärke muss zwischen 0 und 1 liegen."},
                                                   {"felder", QStringList{"volume"}}}));

  // Refused after a later change of the field: the later value stays.
  app->setzeEinstellungen(QVariantMap{{"volume", 5.0}});
  EXPECT_TRUE(app->einstellungFehler().isEmpty());
  app->setzeEinstellungen(QVariantMap{{"volume", 0.3}});
  tuer(5.0)->oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->einstellungFehler().isEmpty(); }, WARTEN_MS));
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 0.3);
  tuer(0.3)->oeffnen();
  ruhig(*app);
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 0.3);

  // Two fields in flight: the first answer brings only its own field.
  app->setzeEinstellungen(QVariantMap{{"volume", 0.5}});
  app->setzeEinstellungen(QVariantMap{{"persona", "frech"}});
  tuer(0.5)->oeffnen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->einstellungen().value("volume").toDouble() == 0.55; }, WARTEN_MS));
  EXPECT_EQ(app->einstellungen().value("persona").toString(), "frech");
  tuer(-1)->oeffnen();
  ruhig(*app);
  EXPECT_EQ(app->einstellungen(), (QVariantMap{{"volume", 0.8}, {"persona", "frech"}}));
}

TEST_F(BrueckeTest, EinAbgelehntesNeuesFeldVerschwindetWieder) {
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "einstellungen_setzen") throw DiscordBotFehler("einstellung", "Nein.");
    return {};
  });
  auto app = bruecke();
  app->setzeEinstellungen(QVariantMap{{"modus", "spiel"}, {"guildId", "x"}});
  EXPECT_EQ(app->einstellungen().value("modus").toString(), "spiel");
  ruhig(*app);
  EXPECT_TRUE(app->einstellungen().isEmpty());
  EXPECT_EQ(app->einstellungFehler().value("felder").toStringList(), (QStringList{"guildId", "modus"}));
  EXPECT_EQ(dienst->anzahl("ki_angebot"), 0);
}

TEST_F(BrueckeTest, EineKiWahlErsetztDenGanzenDatensatz) {
  struct Fall {
    QVariant wahl;
    QVariantMap ki;
  };
  const Fall faelle[] = {
      {QVariantMap{}, {{"art", "stufe"}, {"stufe", ""}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}}},
      {QVariantMap{{"art", "ollama"}, {"ollama", "llama3"}},
       {{"art", "ollama"}, {"stufe", ""}, {"pfad", ""}, {"ollama", "llama3"}, {"anzeige", ""}}},
      {QVariantMap{{"art", false}, {"stufe", "mittel"}, {"pfad", QVariant()}},
       {{"art", "stufe"}, {"stufe", "mittel"}, {"pfad", ""}, {"ollama", ""}, {"anzeige", ""}}},
  };
  for (const auto& f : faelle) {
    dienst->verhalten([](const QString& op, const QVariantList& args) -> QVariant {
      if (op == "einstellungen_setzen") return args.value(0);
      return {};
    });
    auto app = bruecke();
    app->waehleKi(f.wahl);
    EXPECT_EQ(app->einstellungen().value("ki").toMap(), f.ki);
    ruhig(*app);
    EXPECT_EQ(dienst->letzte("einstellungen_setzen").value(0).toMap(), (QVariantMap{{"ki", f.ki}}));
    // A new AI: its components and the offer are asked again.
    EXPECT_EQ(dienst->anzahl("bausteine_stand"), 1);
    EXPECT_EQ(dienst->anzahl("ki_angebot"), 1);
    dienst = std::make_shared<FakeDienst>();
  }
}

TEST_F(BrueckeTest, DieDateipruefungAntwortetSofort) {
  auto app = bruecke();
  EXPECT_EQ(app->dateiFehler(QString()), "Gib den Pfad zu einer GGUF-Datei ein.");
  EXPECT_EQ(app->dateiFehler(QVariant()), "Gib den Pfad zu einer GGUF-Datei ein.");
  EXPECT_EQ(app->dateiFehler("//server/modell.gguf"), "Nur Dateien auf diesem PC.");
  EXPECT_EQ(*fabrik_rufe, 0);
}

TEST_F(BrueckeTest, DerNeustartBietetSichNurFuerEineAndereKiImLaufAn) {
  dienst->verhalten([](const QString& op, const QVariantList& args) -> QVariant {
    if (op == "einstellungen") return QVariantMap{{"ki", QVariantMap{{"art", "stufe"}, {"stufe", "leicht"}}}, {"modus", "vollgas"}};
    if (op == "einstellungen_setzen") {
      if (args.value(0).toMap().value("modus") == "kaputt") throw DiscordBotFehler("einstellung", "Nein.");
      return {};
    }
    return {};
  });
  auto app = bruecke();
  app->aktualisiere();
  ruhig(*app);
  app->setzeEinstellungen(QVariantMap{{"modus", "spiel"}});
  EXPECT_FALSE(app->kiNeustart());  // not running
  ruhig(*app);
  app->setzeEinstellungen(QVariantMap{{"modus", "vollgas"}});
  ruhig(*app);
  app->neuStarten();  // phase "aus": nothing
  EXPECT_TRUE(app->auftraege().isEmpty());

  app->starten();
  EXPECT_FALSE(app->kiNeustart());  // starting
  ruhig(*app);
  dienst->melder()({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
  zustellen();
  ruhig(*app);
  EXPECT_FALSE(app->kiNeustart());
  app->setzeEinstellungen(QVariantMap{{"modus", "kaputt"}});
  EXPECT_TRUE(app->kiNeustart());
  ruhig(*app);
  EXPECT_FALSE(app->kiNeustart());  // the refusal brought the mode back
  app->waehleKi(QVariantMap{{"stufe", "stark"}});
  EXPECT_TRUE(app->kiNeustart());
  ruhig(*app);

  app->neuStarten();
  app->neuStarten();
  ruhig(*app);
  EXPECT_EQ(dienst->anzahl("stoppen"), 1);
  EXPECT_EQ(dienst->anzahl("starten"), 2);
  EXPECT_EQ(app->phase(), "startet");
  dienst->melder()({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
  zustellen();
  EXPECT_FALSE(app->kiNeustart());
  ruhig(*app);
}

TEST_F(BrueckeTest, EinNeustartDessenStoppScheitertStartetNicht) {
  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "stoppen") throw DiscordBotFehler("stopp", "Nicht gestoppt.");
    return {};
  });
  auto app = bruecke();
  app->starten();
  ruhig(*app);
  dienst->melder()({{"phase", "fehler"}, {"code", "start"}});
  zustellen();
  app->neuStarten();
  ruhig(*app);
  EXPECT_EQ(app->phase(), "aus");
  EXPECT_EQ(app->meldung().value("quelle").toString(), "stoppen");
  EXPECT_EQ(dienst->anzahl("starten"), 1);
}

TEST_F(BrueckeTest, ErinnerungenVerschwindenSofortUndKommenNachEinemFehlschlagWieder) {
  const QVariantList alle{QVariantMap{{"id", 3}, {"text", "c"}}, QVariantMap{{"id", 2}, {"text", "b"}},
                          QVariantMap{{"id", 1}, {"text", "a"}}};
  std::atomic<bool> scheitern = false;
  Tuer tuer;
  dienst->verhalten([&](const QString& op, const QVariantList&) -> QVariant {
    if (op == "gedaechtnis") return alle;
    if (op == "gedaechtnis_loeschen") {
      tuer.warten();
      if (scheitern) throw DiscordBotFehler("gedaechtnis", "Das Gedächtnis ist gerade belegt.");
    }
    return {};
  });
  auto app = bruecke();
  app->ladeGedaechtnis();
  ruhig(*app);
  ASSERT_EQ(app->gedaechtnisListe().size(), 3);
  app->loescheErinnerung(2);
  ASSERT_EQ(app->gedaechtnisListe().size(), 2);
  EXPECT_EQ(app->gedaechtnisListe().at(1).toMap().value("id").toInt(), 1);
  EXPECT_EQ(app->auftraege(), namen({"gedaechtnis_loeschen"}));
  scheitern = true;
  tuer.oeffnen();
  ruhig(*app);
  EXPECT_EQ(dienst->letzte("gedaechtnis_loeschen"), QVariantList{qlonglong(2)});
  EXPECT_EQ(app->gedaechtnisListe().size(), 3);  // loaded again after the failure
  EXPECT_TRUE(app->gedaechtnisFehler().isEmpty());

  scheitern = false;
  app->loescheGedaechtnis();
  EXPECT_TRUE(app->gedaechtnisListe().isEmpty());
  ruhig(*app);
  EXPECT_EQ(dienst->letzte("gedaechtnis_loeschen"), QVariantList{QVariant()});
  EXPECT_EQ(app->gedaechtnisListe().size(), 3);  // the service's fresh list

  dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
    if (op == "gedaechtnis") throw DiscordBotFehler("gedaechtnis", "Das Gedächtnis ließ sich nicht lesen.");
    return {};
  });
  app->ladeGedaechtnis();
  ruhig(*app);
  EXPECT_EQ(app->gedaechtnisListe().size(), 3);
  EXPECT_EQ(app->gedaechtnisFehler().value("code").toString(), "gedaechtnis");
}

}  // namespace
}  // namespace quorvel::discord_bot::bruecke
