#include "files/abschrift/ansicht/abschrift_ansicht.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>

#include "data_folders.h"
#include "files/abschrift/suche/suche.h"
#include "gui_app.h"
#include "log_fang.h"
#include "test_files.h"

namespace quorvel::ui_qml::abschrift_ansicht {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class AbschriftAnsichtBruecke : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::gui_app();
    wurzel = quorvel::testing::fresh_directory("abschrift");
    basis = wurzel / "sitzungen";
    ziel = wurzel / "export";
    fs::create_directories(basis);
  }
  fs::path aufnahme(const std::string& name, const Json& saetze, Json kopf = Json::object()) {
    const fs::path o = basis / name;
    fs::create_directories(o / "erkennung");
    kopf["zustand"] = "aufgenommen";
    std::ofstream(o / "sitzung.json") << kopf.dump();
    std::ofstream(o / "erkennung" / "ergebnis.json") << Json{{"saetze", saetze}}.dump();
    return o;
  }
  Optionen optionen() {
    Optionen o;
    o.basis = basis;
    o.besitzer = "local";
    o.export_ordner = [this] { return ziel; };
    o.uhr_s = [this] { return uhr.load(); };
    return o;
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  // The answer to request `nr`, waiting on the bridge's signal.
  static QVariantList antwort(AbschriftAnsicht&, QSignalSpy& spy, int nr) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& r : spy)
        if (r[0].toInt() == nr) return r[2].toList();
      spy.wait(100);
    }
    ADD_FAILURE() << "no answer to " << nr;
    return {};
  }

  fs::path wurzel, basis, ziel;
  std::atomic<double> uhr{100.0};
};

Json satz(const char* text, double start, const char* spur, const char* sprecher = "") {
  return {{"text", text}, {"start_s", start}, {"ende_s", start + 1}, {"spur", spur}, {"sprecher", sprecher}};
}

TEST_F(AbschriftAnsichtBruecke, SaetzeNamenWacheUndZwischenspeicher) {
  const auto o = aufnahme("a", Json::array({satz("Zwei", 5, "desktop"), satz("Eins", 1, "mikro")}),
                          {{"sprecher_namen", {{"S1", "Anna"}}}});
  fs::create_directories(o / "tiefer");
  std::ofstream(o / "tiefer" / "sitzung.json") << "{}";
  fs::create_directories(basis / "ohne_kopf");
  AbschriftAnsicht a(nullptr, optionen());
  for (const auto& p : {fs::path(), basis, o / "tiefer", basis / "ohne_kopf", wurzel})
    EXPECT_TRUE(a.saetzeVon(q(p)).isEmpty()) << p;
  const auto s = a.saetzeVon(q(basis / "x" / ".." / "a" / ""));
  ASSERT_EQ(s.size(), 2);
  EXPECT_EQ(s[0].toMap()["text"].toString(), "Eins");
  EXPECT_EQ(s[0].toMap()["nr"].toInt(), 1);
  EXPECT_EQ(a.namenVon(q(o))["S1"].toString(), "Anna");
  // A rewritten result file of another size is read again.
  std::ofstream(o / "erkennung" / "ergebnis.json") << Json{{"saetze", Json::array({satz("Neu und laenger", 2, "mikro")})}}.dump();
  EXPECT_EQ(a.saetzeVon(q(o))[0].toMap()["text"].toString(), "Neu und laenger");
}

TEST_F(AbschriftAnsichtBruecke, SprungNurEinmalUndNurFuerSeineAufnahme) {
  AbschriftAnsicht a(nullptr, optionen());
  QSignalSpy spy(&a, &AbschriftAnsicht::sprungGeaendert);
  a.sprungMerken("a", std::nan(""), 3);
  EXPECT_EQ(a.property("sprungKennung").toString(), "a");
  EXPECT_TRUE(a.nimmSprung("b").isEmpty());
  const auto s = a.nimmSprung("a");
  EXPECT_EQ(s["sekunde"].toDouble(), -1.0);
  EXPECT_EQ(s["satz"].toInt(), 3);
  EXPECT_TRUE(a.nimmSprung("a").isEmpty());
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(AbschriftAnsichtBruecke, KopierenGenauerText) {
  const auto o = aufnahme("a", Json::array({satz("Hallo", 1, "mikro"), satz("wie geht's", 2, "mikro"),
                                            satz("Gut", 72, "desktop"), satz("Ich auch", 80, "desktop", "S2"),
                                            satz("Und", 90, "datei", "S1")}),
                          {{"sprecher_namen", {{"S1", "Anna"}}}});
  Optionen opt = optionen();
  opt.tr = [](const std::string& k) { return k == "sitzung.text.du" ? std::string("You") : k; };
  AbschriftAnsicht a(nullptr, opt);
  ASSERT_TRUE(a.kopieren(q(o)));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "[00:00:01] You: Hallo wie geht's\n\n[00:01:12] Andere: Gut\n\n[00:01:20] Sprecher 2: Ich auch\n\n"
            "[00:01:30] Anna: Und");
  EXPECT_FALSE(a.kopieren(q(basis / "fehlt")));
}

TEST_F(AbschriftAnsichtBruecke, SucheAntwortetImmerNachDemAufruf) {
  aufnahme("a", Json::array({satz("Die Autobahn war voll", 3, "mikro")}));
  AbschriftAnsicht a(nullptr, optionen());
  QSignalSpy spy(&a, &AbschriftAnsicht::trefferGeliefert);
  const int kurz = a.suchen(" a ", 0);
  EXPECT_EQ(spy.count(), 0);  // never before suchen returned
  EXPECT_TRUE(antwort(a, spy, kurz).isEmpty());
  const int nr = a.suchen("Autobahn", 0);
  EXPECT_EQ(nr, kurz + 1);
  const auto t = antwort(a, spy, nr);
  ASSERT_EQ(t.size(), 1);
  const auto h = t[0].toMap();
  EXPECT_EQ(h["kennung"].toString(), "a");
  EXPECT_EQ(h["nr"].toInt(), 0);
  EXPECT_EQ(h["start_s"].toDouble(), 3.0);
  EXPECT_FALSE(h["markierungen"].toList().isEmpty());

  // A new recording shows only once the index is refreshed, after 10 s.
  aufnahme("b", Json::array({satz("Noch eine Autobahn", 1, "mikro")}));
  uhr = 105.0;
  EXPECT_EQ(antwort(a, spy, a.suchen("autobahn", 50)).size(), 1);
  uhr = 115.5;
  EXPECT_EQ(antwort(a, spy, a.suchen("autobahn", 50)).size(), 2);
}

TEST_F(AbschriftAnsichtBruecke, ExportMitAliasUndNurEinerZurZeit) {
  const auto o = aufnahme("a", Json::array({satz("Hallo Welt", 1, "mikro")}), {{"titel", "Runde"}});
  AbschriftAnsicht a(nullptr, optionen());
  EXPECT_FALSE(a.exportieren(q(o), " md"));
  EXPECT_FALSE(a.exportieren(q(o), "odt"));
  EXPECT_FALSE(a.exportieren(q(wurzel), "md"));
  QSignalSpy spy(&a, &AbschriftAnsicht::exportGeaendert);
  ASSERT_TRUE(a.exportieren(q(o), "Markdown"));
  EXPECT_TRUE(a.property("exportLaeuft").toBool());
  EXPECT_FALSE(a.exportieren(q(o), "txt"));
  for (int i = 0; i < 300 && a.property("exportLaeuft").toBool(); ++i) spy.wait(100);
  const auto datei = a.property("exportDatei").toString().toStdString();
  EXPECT_EQ(a.property("exportFehler").toString(), "");
  ASSERT_FALSE(datei.empty());
  EXPECT_EQ(fs::path(datei).extension(), ".md");
  // A recording without a source file exports into the default folder.
  EXPECT_TRUE(fs::is_regular_file(datei));
  EXPECT_NE(fs::path(datei).parent_path(), o);
  a.exportVergessen();
  EXPECT_EQ(a.property("exportDatei").toString(), "");
  EXPECT_EQ(a.property("formate").toStringList(), (QStringList{"txt", "docx", "pdf", "srt", "vtt", "md"}));
}

// An index search that answers with a hit of its own, or fails where the
// test says; it counts what it was asked.
struct IndexAttrappe : IndexSuche {
  struct Zaehler {
    std::atomic<int> gemacht{0}, aufgefrischt{0}, gefunden{0};
  };
  std::shared_ptr<Zaehler> z;
  bool auffrischen_scheitert = false, finden_scheitert = false;
  void aktualisiere() override {
    ++z->aufgefrischt;
    if (auffrischen_scheitert) throw std::runtime_error("kaputt");
  }
  std::vector<abschrift::suche::Treffer> finde(const std::string&, int) override {
    ++z->gefunden;
    if (finden_scheitert) throw std::runtime_error("kaputt");
    abschrift::suche::Treffer t;
    t.kennung = "aus-dem-index";
    t.text = "Autobahn";
    return {t};
  }
};

// When the index search cannot be made, the search without index serves
// quietly and for good; when it fails on a request, that failure is logged
// once and the request is answered without index, and the next request
// tries the index again (a failed refresh is tried again at once).
TEST_F(AbschriftAnsichtBruecke, OhneIndexUndBeiIndexfehlernAntwortetDieErsatzsuche) {
  aufnahme("a", Json::array({satz("Die Autobahn war voll", 3, "mikro")}));
  struct Fall {
    const char* name;
    bool machen_scheitert, auffrischen_scheitert, finden_scheitert;
    const char* erste_kennung;  // who answered each of the two requests
    const char* zweite_kennung;
    int gemacht, aufgefrischt, gefunden;
    std::size_t log_zeilen;
  };
  const Fall faelle[] = {
      {"the index serves", false, false, false, "aus-dem-index", "aus-dem-index", 1, 1, 2, 0},
      {"no index to be had", true, false, false, "a", "a", 1, 0, 0, 0},
      {"the index fails to find", false, false, true, "a", "a", 1, 1, 2, 2},
      {"the refresh fails", false, true, false, "a", "a", 1, 2, 0, 2},
  };
  for (const Fall& f : faelle) {
    auto z = std::make_shared<IndexAttrappe::Zaehler>();
    Optionen o = optionen();
    o.index_suche = [&f, z](const fs::path&, const std::string& besitzer) -> std::unique_ptr<IndexSuche> {
      ++z->gemacht;
      EXPECT_EQ(besitzer, "local");
      if (f.machen_scheitert) throw std::runtime_error("kein Index");
      auto i = std::make_unique<IndexAttrappe>();
      i->z = z;
      i->auffrischen_scheitert = f.auffrischen_scheitert;
      i->finden_scheitert = f.finden_scheitert;
      return i;
    };
    auto fang = std::make_shared<quorvel::testing::LogFang>();
    logging::get("quorvel.abschrift.ansicht").add_handler(fang);
    {
      AbschriftAnsicht a(nullptr, o);
      QSignalSpy spy(&a, &AbschriftAnsicht::trefferGeliefert);
      const auto erste = antwort(a, spy, a.suchen("Autobahn", 0));
      uhr = uhr + 1.0;  // well inside the refresh interval
      const auto zweite = antwort(a, spy, a.suchen("Autobahn", 0));
      ASSERT_EQ(erste.size(), 1) << f.name;
      ASSERT_EQ(zweite.size(), 1) << f.name;
      EXPECT_EQ(erste[0].toMap()["kennung"].toString(), f.erste_kennung) << f.name;
      EXPECT_EQ(zweite[0].toMap()["kennung"].toString(), f.zweite_kennung) << f.name;
      // The fallback's hit has the full form: sentence number and marks.
      if (std::string(f.erste_kennung) == "a") {
        EXPECT_EQ(erste[0].toMap()["nr"].toInt(), 0) << f.name;
        EXPECT_FALSE(erste[0].toMap()["markierungen"].toList().isEmpty()) << f.name;
      }
    }
    logging::get("quorvel.abschrift.ansicht").remove_handler(fang);
    EXPECT_EQ(z->gemacht.load(), f.gemacht) << f.name;
    EXPECT_EQ(z->aufgefrischt.load(), f.aufgefrischt) << f.name;
    EXPECT_EQ(z->gefunden.load(), f.gefunden) << f.name;
    std::size_t zeilen = 0;
    for (const auto& zeile : fang->zeilen())
      if (zeile.rfind("Suche in Aufnahmen", 0) == 0) ++zeilen;
    EXPECT_EQ(zeilen, f.log_zeilen) << f.name;
  }
}

// Without the file transcription's exporter the session exporter writes
// the stored sentences into the export folder, named from title and start.
TEST_F(AbschriftAnsichtBruecke, OhneDateiExporteurSchreibtDerSitzungsExporteur) {
  const auto mit_titel = aufnahme("a", Json::array({satz("Hallo Welt", 1, "mikro"), satz("Guten Tag", 2, "desktop")}),
                                  {{"titel", "Runde"}, {"begonnen", "2026-05-01T09:30:00"}, {"dauer_s", 12.5},
                                   {"sprecher_namen", {{"S1", "Anna"}}}});
  const auto ohne_titel = aufnahme("b", Json::array({satz("Nur ich", 1, "mikro")}));
  Optionen o = optionen();
  o.datei_exporteur = false;
  o.tr = [](const std::string& k) { return k == "sitzung.text.titel" ? std::string("Mitschrift") : k; };
  AbschriftAnsicht a(nullptr, o);
  QSignalSpy spy(&a, &AbschriftAnsicht::exportGeaendert);
  const auto exportiere = [&](const fs::path& ordner, const char* format) {
    EXPECT_TRUE(a.exportieren(q(ordner), format)) << format;
    for (int i = 0; i < 300 && a.property("exportLaeuft").toBool(); ++i) spy.wait(100);
    EXPECT_EQ(a.property("exportFehler").toString(), "") << format;
    return fs::path(a.property("exportDatei").toString().toStdString());
  };
  const fs::path txt = exportiere(mit_titel, "txt");
  EXPECT_EQ(txt.parent_path(), ziel);
  EXPECT_NE(txt.filename().string().find("Runde"), std::string::npos) << txt;
  EXPECT_NE(txt.filename().string().find("2026-05-01"), std::string::npos) << txt;
  const std::string inhalt = quorvel::testing::read_file(txt);
  EXPECT_NE(inhalt.find("Hallo Welt"), std::string::npos);
  EXPECT_NE(inhalt.find("Guten Tag"), std::string::npos);
  const fs::path md = exportiere(ohne_titel, "Markdown");
  EXPECT_EQ(md.parent_path(), ziel);
  EXPECT_EQ(md.extension(), ".md");
  EXPECT_NE(md.filename().string().find("Mitschrift"), std::string::npos) << md;
  // Nothing is overwritten: the same export again is a second file.
  const fs::path noch_einmal = exportiere(mit_titel, "txt");
  EXPECT_NE(noch_einmal, txt);
  EXPECT_TRUE(fs::is_regular_file(txt));
  for (const char* f : {"docx", "pdf", "srt", "vtt"}) {
    const fs::path p = exportiere(mit_titel, f);
    EXPECT_EQ(p.extension(), std::string(".") + f);
    EXPECT_TRUE(fs::is_regular_file(p)) << f;
  }
}

TEST(AbschriftAnsichtQml, EveryPropertyAndSlotIsReachableFromQml) {
  quorvel::testing::gui_app();
  const auto basis = quorvel::testing::fresh_directory("sitzungen");
  Optionen o;
  o.basis = basis;
  o.besitzer = "local";
  AbschriftAnsicht a(nullptr, o);

  QQmlEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
  engine.rootContext()->setContextProperty(QStringLiteral("AbschriftAnsicht"), &a);
  QQmlComponent c(&engine);
  c.setData(R"(
import QtQml 2.15
QtObject {
  property var werte: [AbschriftAnsicht.exportLaeuft, AbschriftAnsicht.exportDatei, AbschriftAnsicht.exportFehler,
    AbschriftAnsicht.formate, AbschriftAnsicht.sprungKennung]
  property int nr: 0
  property var sprung: ({})
  Component.onCompleted: {
    var x = AbschriftAnsicht.saetzeVon("x").length + Object.keys(AbschriftAnsicht.namenVon("x")).length
    if (AbschriftAnsicht.kopieren("x") || AbschriftAnsicht.exportieren("x", "md")) x = 0
    nr = AbschriftAnsicht.suchen("a", 0)
    AbschriftAnsicht.exportZeigen(); AbschriftAnsicht.exportVergessen()
    AbschriftAnsicht.sprungMerken("k", 2.5, 4); sprung = AbschriftAnsicht.nimmSprung("k")
  }
}
)",
            QUrl(QStringLiteral("qrc:/abschrift_test.qml")));
  std::unique_ptr<QObject> wurzel(c.create());
  ASSERT_TRUE(wurzel) << c.errorString().toStdString();
  for (const auto& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  EXPECT_EQ(wurzel->property("werte").toList().size(), 5);
  EXPECT_EQ(wurzel->property("nr").toInt(), 1);
  EXPECT_EQ(wurzel->property("sprung").toMap()["satz"].toInt(), 4);
}

}  // namespace
}  // namespace quorvel::ui_qml::abschrift_ansicht
