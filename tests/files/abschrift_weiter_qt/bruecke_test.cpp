#include "files/abschrift_weiter/qt/bruecke.h"

#include <gtest/gtest.h>

#include "ai/ki_types.h"
#include "core/logging.h"
#include "data_folders.h"
#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/konverter_ziele/konverter_ziele.h"
#include "files/abschrift_weiter/speicher.h"
#include "log_fang.h"
#include "meine_ki_attrappe.h"
#include "qt_app.h"
#include "test_files.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <thread>

namespace quorvel::abschrift_weiter::bruecke {
namespace {

using sitzung_ki_fehler = std::runtime_error;

template <class R>
const char* typ_name();
template <>
const char* typ_name<QVariantMap>() { return "QVariantMap"; }
template <>
const char* typ_name<QVariantList>() { return "QVariantList"; }
template <>
const char* typ_name<QString>() { return "QString"; }
template <>
const char* typ_name<bool>() { return "bool"; }

// "Meine KI" as the tests set it, with a provider that answers through
// `antwort` (an echo unless a test says otherwise).
struct FakeKi : testing::MeineKiAttrappe {
  std::function<ki_types::Reply(const ki_types::Request&, std::stop_token)> antwort =
      [](const ki_types::Request& r, std::stop_token) { return ki_types::Reply{"echo:" + r.messages()[0].content(), "m1"}; };

  struct Anbieter : ki_types::Provider {
    FakeKi* ki;
    ki_types::Reply generate(const ki_types::Request& r, std::stop_token t,
                             const std::function<void(std::string_view)>&) override {
      return ki->antwort(r, t);
    }
  };
  FakeKi() {
    auto a = std::make_shared<Anbieter>();
    a->ki = this;
    anbieter = a;
  }
};

class Bruecke : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::qt_app<QGuiApplication>();
    basis = work() / "sitzungen";
    fs::create_directories(basis);
  }
  void TearDown() override {
    b.reset();
    DataFolderTest::TearDown();
  }
  Anschluss anschluss() {
    Anschluss a;
    a.meine_ki = [this] { return &ki; };
    a.konto = [] { return std::string("konto-1"); };
    a.basis = [this] { return basis; };
    a.cfg = [this](const std::string& k, const Json& v) { return cfg.contains(k) ? cfg[k] : v; };
    a.cfg_set = [this](const std::string& k, const Json& v) { cfg[k] = v; };
    a.cfg_save = [this] { return speichern_gelingt; };
    a.tr = [](const std::string& k) -> std::string {
      if (k == "weiter.bez.betreff") return "Subject";
      if (k == "weiter.bez.stamm_kurz") return "";
      return k;
    };
    return a;
  }
  // Every kind answers at once, so jobs end on their own.
  static void schnelle_kinds(dienst::DienstOptionen& d) {
    d.kern.kapitel = [](const dienst::KernAufruf& a) -> Json {
      if (a.frage) return {{"youtube", a.frage("Kapitel bitte")}};
      return {{"youtube", ""}};
    };
    d.kern.saeubere = [](const dienst::KernAufruf& a) -> Json { return {{"stufe", "schnell"}, {"saetze", a.saetze}}; };
  }
  void mache(BrueckenOptionen o = {}) {
    if (!o.anpassen) o.anpassen = schnelle_kinds;
    b = std::make_unique<WeiterBruecke>(anschluss(), std::move(o));
  }
  fs::path aufnahme(const std::string& name = "a") {
    const fs::path o = basis / name;
    testing::write_file(o / "erkennung" / "ergebnis.json",
                        R"({"saetze": [{"start_s": 0, "ende_s": 1, "text": "Hallo"}]})");
    return o;
  }
  template <class R, class... A>
  R rufe(const char* slot, A... args) {
    R r{};
    EXPECT_TRUE(QMetaObject::invokeMethod(b.get(), slot, Qt::DirectConnection, QReturnArgument<R>(typ_name<R>(), r),
                                          args...))
        << slot;
    return r;
  }
  template <class... A>
  void rufe_void(const char* slot, A... args) {
    EXPECT_TRUE(QMetaObject::invokeMethod(b.get(), slot, Qt::DirectConnection, args...)) << slot;
  }

  fs::path basis;
  FakeKi ki;
  Json cfg = Json::object();
  bool speichern_gelingt = true;
  std::unique_ptr<WeiterBruecke> b;
};

TEST_F(Bruecke, KindsAndAiInfoThroughTheSlots) {
  ki.zugang_ = "anmelden";
  mache();
  const QVariantList arten = rufe<QVariantList>("arten");
  ASSERT_EQ(arten.size(), 6);
  QStringList namen;
  for (const QVariant& a : arten) namen << a.toMap()["art"].toString();
  EXPECT_EQ(namen, (QStringList{"kurzfassung", "aufgaben", "uebersetzt", "sauber", "antwort", "kapitel"}));
  EXPECT_FALSE(arten[3].toMap()["braucht_ki"].toBool());
  EXPECT_EQ(arten[2].toMap()["optionen"].toList()[0].toMap()["werte"].toList().size(), 20);
  const QVariantMap info = rufe<QVariantMap>("kiInfo");
  EXPECT_FALSE(info["bereit"].toBool());
  EXPECT_EQ(info["grund"].toString(), "keine_ki");
  EXPECT_FALSE(b->property("verfuegbar").toBool());
  ki.zugang_ = "ok";
  QSignalSpy geaendert(b.get(), &WeiterBruecke::geaendert);
  EXPECT_TRUE(rufe<QVariantMap>("kiInfo")["bereit"].toBool());
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_TRUE(b->property("verfuegbar").toBool());
}

// The page announces a change itself: the snapshot follows without any
// slot being called, and a new AI ends the jobs of the old one.
TEST_F(Bruecke, TheSettingsPagesChangeRefreshesTheSnapshot) {
  mache();
  ASSERT_TRUE(b->property("verfuegbar").toBool());
  QSignalSpy geaendert(b.get(), &WeiterBruecke::geaendert);
  ki.aendere([](testing::MeineKiAttrappe& k) { k.zugang_ = "anmelden"; });
  EXPECT_FALSE(b->property("verfuegbar").toBool());
  EXPECT_EQ(geaendert.count(), 1);
  ki.aendere([](testing::MeineKiAttrappe& k) {
    k.zugang_ = "ok";
    k.name_ = "Anderer";
  });
  EXPECT_TRUE(b->property("verfuegbar").toBool());
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(b->dienst()->ki_info()["name"], "Anderer");
}

TEST_F(Bruecke, TheAiSnapshotFollowsTheSettings) {
  struct Fall {
    std::string quelle;
    Json values;
    bool key;
    Json faehig;
    bool da;
    std::string art;
    std::optional<long long> kontext;
  };
  for (const Fall& f : std::vector<Fall>{
           {"openai", {{"cloud_allowed", true}}, false, Json::object(), false, "", std::nullopt},
           {"openai", {{"cloud_allowed", 1}}, true, Json::object(), false, "", std::nullopt},
           {"openai", {{"cloud_allowed", true}}, true, {{"kontext", 32768}}, true, "cloud", 32768},
           {"groq", Json::object(), false, {{"kontext", true}}, true, "cloud", std::nullopt},
           {"ollama", Json::object(), false, {{"kontext", "8192"}}, true, "lokal", std::nullopt},
           {"  ", Json::object(), false, Json::object(), false, "", std::nullopt},
       }) {
    ki.aktiv_ = f.quelle;
    ki.values_ = f.values;
    ki.key_ = f.key;
    ki.faehig_ = f.faehig;
    mache();
    const Json info = b->dienst()->ki_info();
    EXPECT_EQ(info["bereit"], f.da) << f.quelle << f.values;
    if (f.da) {
      EXPECT_EQ(info["art"], f.art) << f.quelle;
    }
    b.reset();
  }
  ki.aktiv_ = "ollama";
  ki.name_ = "";
  mache();
  EXPECT_EQ(b->dienst()->ki_info()["name"], "ollama");
}

TEST_F(Bruecke, AnotherAiCancelsJobsAndOldQuestionsFailWithAuth) {
  // The job's worker may still be on its way out when the test ends: it
  // keeps what it touches alive itself.
  auto frei = std::make_shared<core::CancelEvent>();
  auto gebaut = std::make_shared<std::promise<dienst::Frage>>();
  BrueckenOptionen o;
  o.anpassen = [frei, gebaut](dienst::DienstOptionen& d) {
    d.kern.kapitel = [frei, gebaut](const dienst::KernAufruf& a) -> Json {
      gebaut->set_value(a.frage);
      while (!a.abbruch()) frei->wait_for(std::chrono::milliseconds(5));
      throw sitzung_ki_fehler("abgebrochen");
    };
  };
  mache(o);
  const fs::path a = aufnahme();
  QSignalSpy geaendert(b.get(), &WeiterBruecke::geaendert);
  rufe_void("starte", Q_ARG(QString, QString::fromStdString(a.string())), Q_ARG(QString, "kapitel"),
            Q_ARG(QVariantMap, QVariantMap()));
  const dienst::Frage frage = gebaut->get_future().get();
  EXPECT_EQ(frage("x"), "echo:x");
  // Only the context window changes: nothing is cancelled.
  ki.faehig_ = {{"kontext", 4096}};
  b->aktualisiere();
  EXPECT_TRUE(b->laeuft());
  ki.name_ = "Anderer";
  b->aktualisiere();
  EXPECT_FALSE(b->laeuft());
  try {
    frage("y");
    ADD_FAILURE() << "no error";
  } catch (const ki_types::ProviderError& e) {
    EXPECT_EQ(e.code(), "cancelled");
  }
  EXPECT_GE(geaendert.count(), 2);
}

TEST_F(Bruecke, ACancelDuringGenerateIsCancelledEvenWithAReply) {
  mache();
  auto z = b->dienst()->ki_info();
  ASSERT_TRUE(z["bereit"].get<bool>());
  auto abbruch = std::make_shared<core::CancelEvent>();
  ki.antwort = [abbruch](const ki_types::Request&, std::stop_token) {
    abbruch->set();
    return ki_types::Reply{"zu spät", "m1"};
  };
  std::shared_ptr<const dienst::KiZugang> zugang;
  BrueckenOptionen o;
  o.anpassen = [&](dienst::DienstOptionen& d) {
    auto alt = d.ki;
    d.ki = [alt, &zugang] {
      zugang = alt();
      return zugang;
    };
    schnelle_kinds(d);
  };
  b.reset();
  mache(o);
  b->dienst()->ki_info();
  ASSERT_TRUE(zugang);
  const auto frage = zugang->baue_frage(abbruch);
  try {
    frage("x");
    ADD_FAILURE() << "no error";
  } catch (const ki_types::ProviderError& e) {
    EXPECT_EQ(e.code(), "cancelled");
  }
  ki.name_ = "Neu";
  b->aktualisiere();
  try {
    zugang->baue_frage(std::make_shared<core::CancelEvent>())("x");
    ADD_FAILURE() << "no error";
  } catch (const ki_types::ProviderError& e) {
    EXPECT_EQ(e.code(), "auth");
  }
}

TEST_F(Bruecke, JobEventsArriveAsSignalPairs) {
  mache();
  const fs::path a = aufnahme();
  QSignalSpy fertig(b.get(), &WeiterBruecke::fertig);
  QSignalSpy fehler(b.get(), &WeiterBruecke::fehler);
  QSignalSpy ablauf(b.get(), &WeiterBruecke::ablaufGeaendert);
  const QString o = QString::fromStdString(a.string());
  rufe_void("starte", Q_ARG(QString, o), Q_ARG(QString, "kapitel"), Q_ARG(QVariantMap, QVariantMap()));
  ASSERT_TRUE(fertig.wait(60000));
  EXPECT_EQ(fertig[0], (QVariantList{o, "kapitel", ""}));
  EXPECT_EQ(rufe<QString>("zustandVon", Q_ARG(QString, o), Q_ARG(QString, "kapitel"), Q_ARG(QString, "")), "fertig");
  EXPECT_EQ(rufe<QVariantMap>("ergebnisVon", Q_ARG(QString, o), Q_ARG(QString, "kapitel"), Q_ARG(QString, ""))["youtube"]
                .toString(),
            "echo:Kapitel bitte");
  const fs::path leer = basis / "leer";
  fs::create_directories(leer);
  rufe_void("starte", Q_ARG(QString, QString::fromStdString(leer.string())), Q_ARG(QString, "sauber"),
            Q_ARG(QVariantMap, QVariantMap()));
  ASSERT_TRUE(fehler.wait(60000));
  EXPECT_EQ(fehler[0][2].toString(), "empty_session");
  rufe_void("ablaufStarten", Q_ARG(QString, o), Q_ARG(QString, "v_youtube"));
  ASSERT_TRUE(ablauf.wait(60000));
  EXPECT_EQ(ablauf[0][0].toString(), o);
  // An event without a code still names one.
  Q_EMIT b->vomFaden("fehler", o, "kapitel", "", QVariant());
  EXPECT_EQ(fehler.last()[2].toString(), "internal");
}

TEST_F(Bruecke, TheFolderCheckKeepsToTheBase) {
  mache();
  const fs::path a = aufnahme();
  fs::create_directories(a / "tief");
  fs::create_directories(work() / "draussen");
  fs::create_symlink(work() / "draussen", basis / "verweis");
  struct Fall {
    std::string ordner;
    bool ok;
  };
  for (const Fall& f : std::vector<Fall>{{a.string(), true},
                                         {(a / "tief" / "..").string(), true},
                                         {(basis / "A").string(), false},
                                         {basis.string(), false},
                                         {(a / "tief").string(), false},
                                         {(basis / "fehlt").string(), false},
                                         {(basis / "verweis").string(), false},
                                         {"", false}}) {
    EXPECT_EQ(b->ordner_ok(QString::fromStdString(f.ordner)), f.ok) << f.ordner;
  }
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("abschrift_weiter.dienst").add_handler(fang);
  QSignalSpy geaendert(b.get(), &WeiterBruecke::geaendert);
  const QString draussen = QString::fromStdString((basis / "verweis").string());
  rufe_void("starte", Q_ARG(QString, draussen), Q_ARG(QString, "sauber"), Q_ARG(QVariantMap, QVariantMap()));
  rufe_void("aufgabeAbhaken", Q_ARG(QString, draussen), Q_ARG(int, 0), Q_ARG(bool, true));
  logging::get("abschrift_weiter.dienst").remove_handler(fang);
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"weiter: Ordner nicht bei den Aufnahmen"}));
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_FALSE(b->laeuft());
  EXPECT_EQ(rufe<QString>("zustandVon", Q_ARG(QString, draussen), Q_ARG(QString, "sauber"), Q_ARG(QString, "")), "leer");
  EXPECT_TRUE(rufe<QVariantList>("vorhanden", Q_ARG(QString, draussen)).isEmpty());
}

TEST_F(Bruecke, ChainSlotsAndAFailedSave) {
  mache();
  QSignalSpy geaendert(b.get(), &WeiterBruecke::geaendert);
  EXPECT_EQ(rufe<QString>("ablaufKopie", Q_ARG(QString, "v_nichts")), "");
  EXPECT_FALSE(rufe<bool>("ablaufLoeschen", Q_ARG(QString, "a_0")));
  EXPECT_EQ(geaendert.count(), 0);
  const QString kopie = rufe<QString>("ablaufKopie", Q_ARG(QString, "v_youtube"));
  EXPECT_TRUE(kopie.startsWith("a_"));
  EXPECT_EQ(cfg["weiter_ablaeufe"].size(), 1u);
  EXPECT_EQ(rufe<QVariantList>("ablaeufe").size(), 1);
  EXPECT_EQ(rufe<QVariantList>("ablaufVorlagen").size(), 5);
  QVariantMap falsch{{"name", ""}, {"schritte", QVariantList{QVariantMap{{"art", "kapitel"}}}}};
  EXPECT_EQ(rufe<QVariantMap>("ablaufSpeichern", Q_ARG(QVariant, QVariant(falsch))),
            (QVariantMap{{"ok", false}, {"id", ""}, {"fehler", "name_fehlt"}}));
  // Saving the configuration failed: the answer says so instead of ok.
  speichern_gelingt = false;
  QVariantMap gut{{"name", "K"}, {"schritte", QVariantList{QVariantMap{{"art", "kapitel"}}}}};
  EXPECT_EQ(rufe<QVariantMap>("ablaufSpeichern", Q_ARG(QVariant, QVariant(gut)))["fehler"].toString(), "speichern");
  speichern_gelingt = true;
  const int vorher = geaendert.count();
  const QVariantMap ok = rufe<QVariantMap>("ablaufSpeichern", Q_ARG(QVariant, QVariant(gut)));
  EXPECT_TRUE(ok["ok"].toBool());
  EXPECT_EQ(geaendert.count(), vorher + 1);
  EXPECT_TRUE(rufe<bool>("ablaufLoeschen", Q_ARG(QString, ok["id"].toString())));
  EXPECT_EQ(rufe<QVariantMap>("ablaufZustand", Q_ARG(QString, "/nirgends"))["zustand"].toString(), "leer");
}

TEST_F(Bruecke, QmlHandsAScriptObjectToSave) {
  mache();
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Weiter", b.get());
  QQmlComponent c(&engine);
  c.setData(R"(import QtQml
QtObject {
  property var antwort: Weiter.ablaufSpeichern({name: "Aus QML", schritte: [{art: "sauber", optionen: {stufe: "schnell"}},
                                                                              {art: "datei", optionen: {format: "srt"}}]})
})",
            QUrl());
  std::unique_ptr<QObject> o(c.create());
  ASSERT_TRUE(o) << c.errorString().toStdString();
  const QVariantMap antwort = o->property("antwort").toMap();
  EXPECT_TRUE(antwort["ok"].toBool()) << antwort["fehler"].toString().toStdString();
  ASSERT_EQ(cfg["weiter_ablaeufe"].size(), 1u);
  EXPECT_EQ(cfg["weiter_ablaeufe"][0]["name"], "Aus QML");
  EXPECT_EQ(cfg["weiter_ablaeufe"][0]["schritte"][1]["optionen"]["format"], "srt");
}

TEST_F(Bruecke, WorkersWaitABoundedTimeForTheInterfaceThread) {
  BrueckenOptionen o;
  o.warte = std::chrono::milliseconds(20);
  mache(o);
  // The interface thread is busy here and handles no events meanwhile.
  Json info;
  bool kopiert = true;
  std::thread faden([&] {
    info = b->dienst()->ki_info();
    kopiert = b->dienst()->kopiere("Text");
  });
  faden.join();
  EXPECT_EQ(info["bereit"], true);  // the last snapshot
  EXPECT_FALSE(kopiert);
  // On the interface thread the copy reaches the clipboard.
  EXPECT_TRUE(b->dienst()->kopiere("Auf der Ablage"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Auf der Ablage");
  // A worker whose request is answered in time sees the fresh snapshot.
  BrueckenOptionen lang;
  b.reset();
  mache(lang);
  ki.name_ = "Frisch";
  std::atomic<bool> fertig{false};
  std::thread spaet([&] {
    info = b->dienst()->ki_info();
    fertig = true;
  });
  while (!fertig) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  spaet.join();
  EXPECT_EQ(info["name"], "Frisch");
}

// A recording with enough said for the AI kinds.
fs::path besprechung(const fs::path& basis) {
  const fs::path o = basis / "besprechung";
  testing::write_file(o / "erkennung" / "ergebnis.json",
                      R"({"saetze": [{"start_s": 0, "ende_s": 20, "text": "Wir treffen uns morgen."},
                                     {"start_s": 20, "ende_s": 60, "text": "Ich schicke das Angebot."}]})");
  return o;
}

constexpr const char* KURZ_ANTWORT =
    R"({"title": "Treffen", "gist": "Ein Plan.", "points": ["Morgen treffen"], "kind": "meeting"})";

// As a new user meets it: the own AI is chosen on its page, a click on the
// summary asks exactly that AI once through the service's own kinds, and
// the stored result is what the page then shows, copies and exports.
TEST_F(Bruecke, ANewUserSummarisesARecordingWithTheirOwnAi) {
  auto skript = std::make_shared<testing::SkriptAnbieter>(
      std::vector<testing::SkriptAnbieter::Schritt>{testing::SkriptAnbieter::text(KURZ_ANTWORT)});
  ki.anbieter = skript;
  Anschluss a = anschluss();
  const fs::path downloads = work() / "Downloads";
  a.export_ersatz = [downloads] { return std::optional(downloads); };
  BrueckenOptionen o;
  o.anpassen = [](dienst::DienstOptionen&) {};  // the real kinds
  b = std::make_unique<WeiterBruecke>(a, std::move(o));
  const QString ordner = QString::fromStdString(besprechung(basis).string());
  const QVariantMap info = rufe<QVariantMap>("kiInfo");
  EXPECT_TRUE(info["bereit"].toBool());
  EXPECT_EQ(info["name"].toString(), "Lama");
  EXPECT_EQ(info["art"].toString(), "lokal");
  EXPECT_EQ(rufe<QString>("zustandVon", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QString, "")),
            "leer");
  EXPECT_TRUE(rufe<QVariantList>("vorhanden", Q_ARG(QString, ordner)).isEmpty());

  QSignalSpy fertig(b.get(), &WeiterBruecke::fertig);
  QSignalSpy fehler(b.get(), &WeiterBruecke::fehler);
  rufe_void("starte", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QVariantMap, QVariantMap()));
  ASSERT_TRUE(fertig.count() > 0 || fertig.wait(60000));
  EXPECT_EQ(fehler.count(), 0);
  EXPECT_EQ(fertig[0], (QVariantList{ordner, "kurzfassung", ""}));
  EXPECT_FALSE(b->laeuft());
  EXPECT_EQ(rufe<QString>("zustandVon", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QString, "")),
            "fertig");
  EXPECT_EQ(rufe<QString>("fehlerVon", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung")), "");

  // Exactly the chosen AI, once, with the request the contract asks for.
  EXPECT_EQ(ki.aufgeloest(), (std::vector<std::string>{"ollama|m1|konto-1|assistant.chat"}));
  const auto anfragen = skript->anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].model(), "m1");
  ASSERT_EQ(anfragen[0].messages().size(), 1u);
  EXPECT_EQ(anfragen[0].messages()[0].role(), "user");
  EXPECT_NE(anfragen[0].messages()[0].content().find("Ich schicke das Angebot."), std::string::npos);
  EXPECT_EQ(anfragen[0].max_output_tokens(), MAX_AUSGABE_TOKENS);

  // What is stored is what the page shows.
  const auto gespeichert = speicher::lies(fs::path(ordner.toStdString()), "kurzfassung");
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ((*gespeichert)["daten"]["titel"], "Treffen");
  const QVariantMap e =
      rufe<QVariantMap>("ergebnisVon", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QString, ""));
  EXPECT_EQ(e["titel"].toString(), "Treffen");
  EXPECT_EQ(e["worum"].toString(), "Ein Plan.");
  ASSERT_EQ(e["punkte"].toList().size(), 1);
  EXPECT_EQ(e["punkte"].toList()[0].toMap()["text"].toString(), "Morgen treffen");
  const QVariantList da = rufe<QVariantList>("vorhanden", Q_ARG(QString, ordner));
  ASSERT_EQ(da.size(), 1);
  EXPECT_EQ(da[0].toMap()["art"].toString(), "kurzfassung");
  EXPECT_TRUE(rufe<bool>("kopieren", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QString, "")));
  EXPECT_NE(QGuiApplication::clipboard()->text().indexOf("Ein Plan."), -1);
  const QString datei = rufe<QString>("exportieren", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"),
                                      Q_ARG(QString, ""), Q_ARG(QString, "md"));
  ASSERT_FALSE(datei.isEmpty());
  EXPECT_EQ(fs::path(datei.toStdString()).parent_path(), downloads);
  EXPECT_NE(testing::read_file(datei.toStdString()).find("Ein Plan."), std::string::npos);
}

// When the own AI is ready, through the page as the user leaves it. A kind
// that needs it is then refused at once with "keine_ki": nothing is asked.
TEST_F(Bruecke, ReadinessThroughTheSettingsPage) {
  std::string konto = "konto-1";
  struct Fall {
    const char* name;
    std::function<void(testing::MeineKiAttrappe&, std::string&)> aendern;
    bool bereit;
  };
  const Fall faelle[] = {
      {"a local source as chosen", [](auto&, auto&) {}, true},
      {"not signed in", [](auto& k, auto&) { k.zugang_ = "anmelden"; }, false},
      {"no source", [](auto& k, auto&) { k.aktiv_ = ""; }, false},
      {"a model of blanks", [](auto& k, auto&) { k.modell_ = " \t"; }, false},
      {"no account for the AI", [](auto&, auto& kt) { kt.clear(); }, false},
      {"the cloud with consent and key", [](auto& k, auto&) {
         k.aktiv_ = "openai";
         k.values_ = {{"cloud_allowed", true}};
         k.key_ = true;
       }, true},
      {"the cloud with the consent as text", [](auto& k, auto&) {
         k.aktiv_ = "openai";
         k.values_ = {{"cloud_allowed", "true"}};
         k.key_ = true;
       }, false},
      {"the cloud without a key", [](auto& k, auto&) {
         k.aktiv_ = "openai";
         k.values_ = {{"cloud_allowed", true}};
       }, false},
  };
  auto skript = std::make_shared<testing::SkriptAnbieter>(
      std::vector<testing::SkriptAnbieter::Schritt>{testing::SkriptAnbieter::text(KURZ_ANTWORT)});
  const QString ordner = QString::fromStdString(besprechung(basis).string());
  for (const Fall& f : faelle) {
    ki.zugang_ = "ok";
    ki.aktiv_ = "ollama";
    ki.modell_ = "m1";
    ki.values_ = Json::object();
    ki.key_ = false;
    ki.anbieter = skript;
    konto = "konto-1";
    f.aendern(ki, konto);
    Anschluss a = anschluss();
    a.konto = [&konto] { return konto; };
    BrueckenOptionen o;
    o.anpassen = [](dienst::DienstOptionen&) {};
    b = std::make_unique<WeiterBruecke>(a, std::move(o));
    const QVariantMap info = rufe<QVariantMap>("kiInfo");
    EXPECT_EQ(info["bereit"].toBool(), f.bereit) << f.name;
    EXPECT_EQ(b->property("verfuegbar").toBool(), f.bereit) << f.name;
    if (!f.bereit) {
      EXPECT_EQ(info["grund"].toString(), "keine_ki") << f.name;
      QSignalSpy fehler(b.get(), &WeiterBruecke::fehler);
      const std::size_t vorher = skript->anfragen().size();
      rufe_void("starte", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QVariantMap, QVariantMap()));
      ASSERT_TRUE(fehler.count() > 0 || fehler.wait(60000)) << f.name;
      EXPECT_EQ(fehler[0][2].toString(), "keine_ki") << f.name;
      EXPECT_EQ(skript->anfragen().size(), vorher) << f.name;
    }
    b.reset();
  }
}

// The choice moved on between the click and the question (the model was
// removed): the run ends with the page's own error and no other AI is
// asked in its place.
TEST_F(Bruecke, AVanishedChoiceEndsTheJobWithoutAnotherAi) {
  auto skript = std::make_shared<testing::SkriptAnbieter>(
      std::vector<testing::SkriptAnbieter::Schritt>{testing::SkriptAnbieter::text(KURZ_ANTWORT)});
  ki.anbieter = skript;
  ki.nur_noch("ollama", "m2");
  BrueckenOptionen o;
  o.anpassen = [](dienst::DienstOptionen&) {};
  mache(o);
  const QString ordner = QString::fromStdString(besprechung(basis).string());
  QSignalSpy fehler(b.get(), &WeiterBruecke::fehler);
  rufe_void("starte", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung"), Q_ARG(QVariantMap, QVariantMap()));
  ASSERT_TRUE(fehler.count() > 0 || fehler.wait(60000));
  EXPECT_EQ(fehler[0][2].toString(), "model_missing");
  EXPECT_EQ(ki.aufgeloest(), (std::vector<std::string>{"ollama|m1|konto-1|assistant.chat"}));
  EXPECT_TRUE(skript->anfragen().empty());
  EXPECT_FALSE(speicher::lies(fs::path(ordner.toStdString()), "kurzfassung"));
  EXPECT_EQ(rufe<QString>("fehlerVon", Q_ARG(QString, ordner), Q_ARG(QString, "kurzfassung")), "model_missing");
}

TEST_F(Bruecke, LabelsLeaveOutWhatHasNoTranslation) {
  mache();
  EXPECT_EQ(b->bez(), Json::parse(R"({"betreff": "Subject"})"));
  const auto erster = b->dienst();
  {
    Anschluss ohne;
    WeiterBruecke nackt(ohne, {});
    EXPECT_EQ(nackt.bez(), Json::object());
    EXPECT_FALSE(nackt.verfuegbar());
    EXPECT_EQ(nackt.dienst()->sprache(), "de");
    konverter_ziele::setze_dienst(erster);
  }
  // The second bridge going leaves the first one's service to the converter.
  konverter::erkennung::Erkannt e("/x/a.srt", konverter::erkennung::Typ::DOKUMENT, "", "a.srt");
  EXPECT_NE(konverter::ziele_verstehen::finde("v_sauber")->pruefe(e).grund.text(), "Das Weiterdenken ist noch nicht bereit.");
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::bruecke
