#include "ui/shell/engine_bestuecken.h"

#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

#include "core/logging.h"
#include "ui/shell/window.h"
#include "widgets_app.h"

namespace quorvel::ui_qml {
namespace {

class Aufzeichner : public logging::Handler {
 public:
  std::vector<logging::Record> records;

 protected:
  void emit(const logging::Record& r) override { records.push_back(r); }
};

QObject* kontext(QQmlEngine& engine, const char* name) {
  return engine.rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>();
}

bool gesetzt(QQmlEngine& engine, const char* name) {
  return engine.rootContext()->contextProperty(QString::fromLatin1(name)).isValid();
}

// The rows the feature areas make, each a plain object named after its row.
const std::vector<std::string> GEMACHT = {"Mikro",      "Konverter",        "Handy",    "Sitzung",      "SitzungKi",
                                          "Weiter",     "SitzungBibliothek", "Sprachnotizen", "Sprecher", "Verbrauch",
                                          "DatenSicherung", "DatenHinweise", "Modellwahl", "Eingaenge",
                                          "AbschriftAnsicht", "Launcher",    "KopfTraining", "Startseite", "Momente"};

class BestueckenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    for (const std::string& name : GEMACHT) {
      quelle_registrieren(name, {.machen = [this, name](QObject&, QQmlEngine&) {
                                   ++gemacht[name];
                                   auto* o = new QObject(&backend);
                                   o->setObjectName(QString::fromStdString(name));
                                   return QVariant::fromValue(o);
                                 },
                                 .danach = nullptr});
    }
    logging::get("quorvel.sprecher").add_handler(aufzeichner);
  }
  void TearDown() override {
    quellen_vergessen();
    logging::get("quorvel.sprecher").remove_handler(aufzeichner);
  }
  QObject backend;
  std::map<std::string, int> gemacht;
  std::shared_ptr<Aufzeichner> aufzeichner = std::make_shared<Aufzeichner>();
};

TEST_F(BestueckenTest, TheTableNamesEveryContextPropertyInOrder) {
  const auto namen = kontext_namen();
  ASSERT_EQ(namen.size(), 34u);
  EXPECT_EQ(namen.front(), "Backend");
  EXPECT_EQ(namen[8], "Sprachnotizen");
  EXPECT_EQ(namen[32], "WinFenster");
  EXPECT_EQ(namen.back(), "LichtKreisBilder");
}

TEST_F(BestueckenTest, BridgesAreMadeOncePerBackendAndSharedByASecondEngine) {
  QQmlEngine erste, zweite;
  engine_bestuecken(erste, backend);
  engine_bestuecken(zweite, backend);
  for (const char* name : {"Mikro", "Handy", "Sitzung", "Konverter", "Sprachnotizen"}) {
    ASSERT_NE(kontext(erste, name), nullptr) << name;
    EXPECT_EQ(kontext(erste, name), kontext(zweite, name)) << name;
    EXPECT_EQ(gemacht[name], 1) << name;
  }
  EXPECT_EQ(kontext(erste, "Backend"), &backend);
  EXPECT_EQ(kontext(erste, "WinFenster"), &fenster_zustand());
  // The image sources are per engine.
  EXPECT_NE(erste.imageProvider(QStringLiteral("lucide")), zweite.imageProvider(QStringLiteral("lucide")));
  EXPECT_NE(erste.imageProvider(QStringLiteral("pillskin")), nullptr);
}

TEST_F(BestueckenTest, MissingToolsFollowTheirNullRules) {
  QObject ki;
  attribut_setzen(backend, "ki_app", &ki);
  QQmlEngine engine;
  engine_bestuecken(engine, backend);
  for (const char* fehlt : {"ZiziruApp", "MeineKi", "GroqPilot", "LegalGate", "LichtKreisBilder"}) {
    EXPECT_FALSE(gesetzt(engine, fehlt)) << fehlt;
  }
  for (const char* null : {"VorlagenApp", "VorlagenListe", "VorlagenWelt", "WeltListe", "DolmetscherApp",
                           "Dolmetscher", "DiscordBotApp"}) {
    EXPECT_TRUE(gesetzt(engine, null)) << null;
    EXPECT_EQ(kontext(engine, null), nullptr) << null;
  }
  EXPECT_TRUE(gesetzt(engine, "KiSettings"));  // the AI app is there, its settings are not
}

TEST_F(BestueckenTest, APilotOnlyWithTheChatWindowAndWhenThereIsOne) {
  QObject ki, chat, pilot;
  ki.setProperty("groq_pilot", QVariant::fromValue(&pilot));
  attribut_setzen(backend, "ki_app", &ki);
  QQmlEngine ohne_chat;
  engine_bestuecken(ohne_chat, backend);
  EXPECT_FALSE(gesetzt(ohne_chat, "GroqPilot"));
  attribut_setzen(backend, "ziziru_app", &chat);
  QQmlEngine mit_chat;
  engine_bestuecken(mit_chat, backend);
  EXPECT_EQ(kontext(mit_chat, "GroqPilot"), &pilot);
  EXPECT_EQ(kontext(mit_chat, "ZiziruApp"), &chat);
  EXPECT_TRUE(gesetzt(mit_chat, "MeineKi"));
}

TEST_F(BestueckenTest, AFailingBridgeEndsOnlyItsStep) {
  quelle_registrieren("Sitzung", {.machen = [](QObject&, QQmlEngine&) -> QVariant { throw std::runtime_error("s"); },
                                  .danach = nullptr});
  QObject* verbunden_mit = &backend;
  quelle_registrieren("SitzungBibliothek",
                      {.machen = [this](QObject&, QQmlEngine&) { return QVariant::fromValue(new QObject(&backend)); },
                       .danach = [&verbunden_mit](QObject&, QObject& b, QQmlEngine&) {
                         verbunden_mit = attribut(b, "sitzung_steuerung");
                       }});
  quelle_registrieren("Sprecher", {.machen = [](QObject&, QQmlEngine&) -> QVariant { throw std::runtime_error("weg"); },
                                   .danach = nullptr});
  quelle_registrieren("LichtKreisBilder",
                      {.machen = [](QObject&, QQmlEngine&) -> QVariant { throw std::runtime_error("kein Ring"); },
                       .danach = nullptr});
  QQmlEngine engine;
  engine_bestuecken(engine, backend);
  EXPECT_FALSE(gesetzt(engine, "Sitzung"));
  EXPECT_NE(kontext(engine, "SitzungBibliothek"), nullptr);
  EXPECT_EQ(verbunden_mit, nullptr);
  EXPECT_FALSE(gesetzt(engine, "Sprecher"));
  EXPECT_NE(kontext(engine, "Momente"), nullptr);
  EXPECT_FALSE(gesetzt(engine, "LichtKreisBilder"));
  ASSERT_EQ(aufzeichner->records.size(), 1u);
  EXPECT_EQ(aufzeichner->records[0].message, "Sprecher-Bruecke nicht angehaengt");
  EXPECT_EQ(aufzeichner->records[0].level, logging::Level::Error);
  EXPECT_EQ(aufzeichner->records[0].exception_text, "weg");
}

TEST_F(BestueckenTest, TheDataBridgesShareOneGuard) {
  quelle_registrieren("DatenSicherung",
                      {.machen = [](QObject&, QQmlEngine&) -> QVariant { throw std::runtime_error("d"); },
                       .danach = nullptr});
  QQmlEngine engine;
  engine_bestuecken(engine, backend);
  EXPECT_FALSE(gesetzt(engine, "DatenSicherung"));
  EXPECT_FALSE(gesetzt(engine, "DatenHinweise"));
  EXPECT_EQ(gemacht["DatenHinweise"], 0);
  // A maker that finds no configuration makes nothing: both are null.
  quelle_registrieren("DatenSicherung", {.machen = [](QObject&, QQmlEngine&) { return QVariant(); }, .danach = nullptr});
  quelle_registrieren("DatenHinweise", {.machen = [](QObject&, QQmlEngine&) { return QVariant(); }, .danach = nullptr});
  QQmlEngine ohne_config;
  engine_bestuecken(ohne_config, backend);
  EXPECT_TRUE(gesetzt(ohne_config, "DatenSicherung"));
  EXPECT_EQ(kontext(ohne_config, "DatenHinweise"), nullptr);
}

TEST_F(BestueckenTest, UnregisteredRowsBehaveAsMissing) {
  quellen_vergessen();
  QQmlEngine engine;
  engine_bestuecken(engine, backend);
  EXPECT_FALSE(gesetzt(engine, "Mikro"));
  EXPECT_FALSE(gesetzt(engine, "Konverter"));
  EXPECT_TRUE(aufzeichner->records.empty());
  EXPECT_EQ(kontext(engine, "Backend"), &backend);
}

}  // namespace
}  // namespace quorvel::ui_qml
