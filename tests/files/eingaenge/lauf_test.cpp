#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "data_folders.h"
#include "files/eingaenge/explorer_umwandeln/lauf.h"
#include "files/konverter/ausfuehrung.h"
#include "files/konverter/fehler.h"
#include "files/rechtsklick/menue_texte.h"

namespace ex = quorvel::eingaenge::explorer_umwandeln;
namespace kv = quorvel::konverter;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A stand-in converter steered by the source's name: "*block*" waits for the
// cancel or the release, "*stur*" waits for the release alone, "*halb*"
// reports half its progress first, "*kaputt*" fails, "*passt*" fails with
// the core's "does not fit" sentence; the rest writes "<source>.out".
class Umwandlung : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
  }

  fs::path datei(const std::string& name, const std::string& inhalt = "Hallo Welt\n") {
    std::ofstream(work() / name) << inhalt;
    return work() / name;
  }

  kv::warteschlange::Umwandler umwandler() {
    return [this](const kv::ausfuehrung::Auftrag& a, const kv::ausfuehrung::Fortschritt& f, const kv::fehler::Abbruch& ab) {
      const std::string n = a.quelle.filename().string();
      if (n.find("halb") != std::string::npos && f.wert) f.wert(0.5);
      if (n.find("block") != std::string::npos || n.find("halb") != std::string::npos ||
          n.find("stur") != std::string::npos) {
        const bool stur = n.find("stur") != std::string::npos;
        std::unique_lock l(m_);
        while (!frei_ && (stur || !ab.gesetzt())) cv_.wait_for(l, 20ms);
        if (!frei_) throw kv::fehler::KonverterAbbruch();
      }
      if (n.find("kaputt") != std::string::npos) throw kv::fehler::KonverterFehler(kv::texte::T("Geht nicht."), "", "K-X");
      if (n.find("passt") != std::string::npos) {
        if (n.find("weg") != std::string::npos) fs::remove(a.quelle);
        throw kv::fehler::KonverterFehler(
            kv::texte::T("konv.m.passtNichtZu", "{ziel} passt nicht zu dieser Datei ({name}). Das geht stattdessen:",
                  {{"ziel", std::string("MP3")}, {"name", n}}));
      }
      kv::ausfuehrung::Ergebnis e;
      e.quelle = a.quelle;
      e.ausgabe = a.quelle.string() + ".out";
      std::ofstream(e.ausgabe) << "ok";
      return e;
    };
  }

  std::unique_ptr<ex::Lauf> lauf(double stillstand_s = ex::STILLSTAND_S) {
    ex::LaufOptionen o;
    o.umwandler = umwandler();
    o.stillstand_s = stillstand_s;
    o.cpu_zeit = [] { return 0.0; };  // an idle process: only the test moves the clocks
    o.bei_aenderung = [this] {
      std::lock_guard l(m_);
      ++meldungen_;
      cv_.notify_all();
    };
    return std::make_unique<ex::Lauf>("de", std::move(o));
  }

  template <class P>
  void warte(const ex::Lauf& l, P bedingung) {
    std::unique_lock g(m_);
    ASSERT_TRUE(cv_.wait_for(g, 60s, [&] {
      g.unlock();
      const bool ok = bedingung(l.posten());
      g.lock();
      return ok;
    }));
  }
  static auto status_ist(std::size_t i, std::string s) {
    return [i, s](const std::vector<ex::Posten>& p) { return p.size() > i && p[i].status == s; };
  }

  void freigeben() {
    std::lock_guard l(m_);
    frei_ = true;
    cv_.notify_all();
  }
  int meldungen() {
    std::lock_guard l(m_);
    return meldungen_;
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool frei_ = false;
  int meldungen_ = 0;
};

ex::Anfrage anfrage(const std::string& ziel, std::vector<fs::path> pfade) {
  ex::Anfrage a{ziel, {}};
  for (auto& p : pfade) a.dateien.push_back(p.string());
  return a;
}

}  // namespace

TEST_F(Umwandlung, TheSamePairIsTakenOnce) {
  auto l = lauf();
  const auto f = datei("a-block.txt");
  ASSERT_TRUE(l->hinzu(anfrage("html", {f, f})));
  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  ASSERT_TRUE(l->hinzu(anfrage("pdf", {f})));
  const auto p = l->posten();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].hinweis, "Läuft schon.");
  EXPECT_EQ(p[1].ziel, "pdf");
  EXPECT_TRUE(p[1].hinweis.empty());
  freigeben();
  warte(*l, [](const auto& p) { return p[0].status == "fertig" && p[1].status == "fertig"; });
}

TEST_F(Umwandlung, AFinishedPairIsConvertedAgainOnlyWhenItsOutputIsGone) {
  auto l = lauf();
  const auto f = datei("b.txt");
  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  warte(*l, status_ist(0, "fertig"));
  EXPECT_EQ(l->posten()[0].ausgabe, f.string() + ".out");
  EXPECT_DOUBLE_EQ(l->posten()[0].fortschritt, 1.0);

  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  ASSERT_EQ(l->posten().size(), 1u);
  EXPECT_EQ(l->posten()[0].hinweis, "Schon umgewandelt.");

  fs::remove(f.string() + ".out");
  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  ASSERT_EQ(l->posten().size(), 2u);
  warte(*l, status_ist(1, "fertig"));
  EXPECT_EQ(l->posten()[0].status, "fertig");
  EXPECT_TRUE(fs::exists(f.string() + ".out"));
}

TEST_F(Umwandlung, AFailedPairIsConvertedAgain) {
  auto l = lauf();
  const auto f = datei("kaputt.txt");
  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  warte(*l, status_ist(0, "fehler"));
  EXPECT_EQ(l->posten()[0].meldung, "Geht nicht.");
  ASSERT_TRUE(l->hinzu(anfrage("html", {f})));
  EXPECT_EQ(l->posten().size(), 2u);
  warte(*l, status_ist(1, "fehler"));
}

TEST_F(Umwandlung, RefusedAtIntakeWithTheirReason) {
  auto l = lauf();
  EXPECT_TRUE(l->hinzu(anfrage("html", {})));
  EXPECT_TRUE(l->posten().empty());
  EXPECT_FALSE(l->wache_laeuft());
  EXPECT_EQ(meldungen(), 1);

  const auto f = datei("c.txt");
  ASSERT_TRUE(l->hinzu(anfrage("gibtsnicht", {f, work() / "x", work() / "y"})));
  fs::create_directories(work() / "ordner");
  ASSERT_TRUE(l->hinzu(anfrage("html", {work() / "ordner", work() / "fehlt.txt"})));
  const auto p = l->posten();
  ASSERT_EQ(p.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i].meldung, "Dieses Ziel kennt Quorvel nicht.");
  for (int i = 3; i < 5; ++i) EXPECT_EQ(p[i].meldung, "Die Datei gibt es nicht mehr.");
  for (const auto& x : p) EXPECT_EQ(x.status, "fehler");
  EXPECT_TRUE(l->wache_laeuft());
  EXPECT_TRUE(l->fertig());
}

TEST_F(Umwandlung, CancelEndsWaitingItemsAtOnceAndRefusesLaterRequests) {
  auto l = lauf();
  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("1-block.txt"), datei("2.txt"), datei("3.txt")})));
  warte(*l, status_ist(0, "laeuft"));
  l->abbrechen();
  auto p = l->posten();
  EXPECT_EQ(p[1].status, "abgebrochen");
  EXPECT_EQ(p[2].status, "abgebrochen");
  warte(*l, status_ist(0, "abgebrochen"));
  EXPECT_TRUE(l->abgebrochen());
  EXPECT_FALSE(l->hinzu(anfrage("html", {datei("4.txt")})));
  EXPECT_EQ(l->posten().size(), 3u);
  const auto z = l->zahlen();
  EXPECT_EQ(z.abgebrochen, 3);
  EXPECT_DOUBLE_EQ(z.anteil, 1.0);
}

TEST_F(Umwandlung, CountsShareAndReport) {
  auto l = lauf();
  auto z = l->zahlen();
  EXPECT_EQ(z.gesamt, 0);
  EXPECT_DOUBLE_EQ(z.anteil, 1.0);
  EXPECT_FALSE(l->fertig());
  EXPECT_TRUE(l->bericht()["posten"].empty());

  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("a.txt"), datei("b-halb.txt"), datei("c.txt")})));
  warte(*l, [](const auto& p) { return p[0].status == "fertig" && p[1].fortschritt == 0.5; });
  z = l->zahlen();
  EXPECT_EQ(z.fertig, 1);
  EXPECT_EQ(z.laeuft, 1);
  EXPECT_EQ(z.wartet, 1);
  EXPECT_DOUBLE_EQ(z.anteil, 0.5);
  EXPECT_FALSE(l->fertig());

  auto kopie = l->posten();
  kopie[0].status = "wartet";
  EXPECT_EQ(l->posten()[0].status, "fertig");

  freigeben();
  warte(*l, status_ist(2, "fertig"));
  const auto b = l->bericht();
  EXPECT_EQ(b["pid"], ::getpid());
  ASSERT_EQ(b["posten"].size(), 3u);
  EXPECT_EQ(b["posten"][0].dump(), nlohmann::ordered_json({{"quelle", (work() / "a.txt").string()},
                                                           {"ziel", "html"},
                                                           {"status", "fertig"},
                                                           {"ausgabe", (work() / "a.txt").string() + ".out"},
                                                           {"meldung", ""}})
                                       .dump());
}

TEST_F(Umwandlung, ADoesNotFitSentenceListsWhatWouldWork) {
  auto l = lauf();
  ASSERT_TRUE(l->hinzu(anfrage("mp3", {datei("passt.txt"), datei("passt-weg.txt"), datei("kaputt.txt")})));
  warte(*l, status_ist(2, "fehler"));
  const auto p = l->posten();
  const std::string& mit = p[0].meldung;
  EXPECT_TRUE(mit.starts_with("MP3 passt nicht zu dieser Datei (passt.txt). Das geht stattdessen: ")) << mit;
  EXPECT_TRUE(mit.ends_with(".")) << mit;
  EXPECT_NE(mit.find(", "), std::string::npos) << mit;
  int kommas = 0;
  for (char c : mit) kommas += c == ',';
  EXPECT_LE(kommas, 7);
  // Nothing detected: no colon that announces nothing.
  EXPECT_EQ(p[1].meldung, "MP3 passt nicht zu dieser Datei (passt-weg.txt). Das geht stattdessen.");
  EXPECT_EQ(p[2].meldung, "Geht nicht.");
}

TEST_F(Umwandlung, TheCallbackIsToldAtOnceAndCanBeDetached) {
  auto l = lauf();
  const int vorher = meldungen();
  int eigene = 0;
  l->aenderung_setzen([&] { ++eigene; });
  EXPECT_EQ(eigene, 1);
  l->aenderung_setzen({});
  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("n.txt")})));
  EXPECT_EQ(eigene, 1);
  EXPECT_EQ(meldungen(), vorher);
  l->aenderung_setzen([] { throw std::runtime_error("kaputt"); });
  EXPECT_TRUE(l->hinzu(anfrage("html", {datei("m.txt")})));
}

TEST_F(Umwandlung, TheStallWatchGivesUpOnAStillConversion) {
  auto l = lauf();
  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("a-block.txt"), datei("b.txt")})));
  warte(*l, status_ist(0, "laeuft"));
  const double seit = l->posten()[0].seit;
  // Just inside the limit: on the monotonic clock's large values,
  // seit + 600 - seit is not always exactly 600.
  l->stillstand_pruefen(seit + 599.99);
  EXPECT_FALSE(l->posten()[0].haengt);
  l->stillstand_pruefen(seit + 600.1);
  EXPECT_TRUE(l->posten()[0].haengt);
  EXPECT_EQ(l->posten()[0].meldung, "Die Umwandlung kam nicht mehr voran und wurde beendet.");
  // The cancelled job ends as a failure with the watch's sentence; the next
  // one runs on.
  warte(*l, status_ist(0, "fehler"));
  EXPECT_EQ(l->posten()[0].meldung, "Die Umwandlung kam nicht mehr voran und wurde beendet.");
  warte(*l, status_ist(1, "fertig"));
}

TEST_F(Umwandlung, AJobThatIgnoresItsCancelEndsTheRunAfterTheGrace) {
  auto l = lauf();
  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("a-stur.txt"), datei("b.txt"), datei("fertig.txt")})));
  warte(*l, status_ist(0, "laeuft"));
  const double seit = l->posten()[0].seit;
  const int vorher = meldungen();
  l->stillstand_pruefen(seit + 600.1);
  l->stillstand_pruefen(seit + 629.99);  // just inside the grace
  EXPECT_EQ(l->posten()[0].status, "laeuft");
  l->stillstand_pruefen(seit + 630.2);
  const auto p = l->posten();
  EXPECT_EQ(p[0].status, "fehler");
  EXPECT_EQ(p[1].status, "abgebrochen");
  EXPECT_EQ(p[2].status, "abgebrochen");
  EXPECT_TRUE(l->fertig());
  EXPECT_GT(meldungen(), vorher);
  freigeben();
  // The job that finishes late leaves its failed item as it is.
  l->beenden();
  EXPECT_EQ(l->posten()[0].status, "fehler");
}

TEST_F(Umwandlung, ActivityOfTheProcessCountsAsLife) {
  auto l = lauf();
  ASSERT_TRUE(l->hinzu(anfrage("html", {datei("a-block.txt")})));
  warte(*l, status_ist(0, "laeuft"));
  struct Fall {
    double cpu_s, dt_s;
    bool frisch;
  };
  for (const auto& f : {Fall{0.99, 4.0, false}, Fall{5.0, 0.0, false}, Fall{1.0, 4.0, true}}) {
    const double vorher = l->posten()[0].seit;
    l->aktivitaet_merken(f.cpu_s, f.dt_s);
    EXPECT_EQ(l->posten()[0].seit > vorher, f.frisch) << f.cpu_s << "/" << f.dt_s;
  }
  l->stillstand_pruefen(l->posten()[0].seit + 601.0);
  ASSERT_TRUE(l->posten()[0].haengt);
  const double haengt_seit = l->posten()[0].seit;
  l->aktivitaet_merken(4.0, 4.0);
  EXPECT_EQ(l->posten()[0].seit, haengt_seit);
}

TEST(UmwandlungWache, CheckIntervalAndQualitySetting) {
  EXPECT_DOUBLE_EQ(ex::Lauf::wach_pause(0.04), 0.02);
  EXPECT_DOUBLE_EQ(ex::Lauf::wach_pause(1.0), 0.25);
  EXPECT_DOUBLE_EQ(ex::Lauf::wach_pause(100.0), 5.0);
  EXPECT_DOUBLE_EQ(ex::Lauf::wach_pause(ex::STILLSTAND_S), 5.0);
  using Q = kv::ziele::Qualitaet;
  struct Fall {
    nlohmann::json daten;
    Q q;
  };
  const Fall faelle[] = {{{{"konverter/qualitaet", "beste"}}, Q::BESTE},  {{{"konverter/qualitaet", "klein"}}, Q::KLEINSTE},
                         {{{"konverter/qualitaet", "kleinste"}}, Q::KLEINSTE}, {{{"konverter/qualitaet", "Klein"}}, Q::AUSGEWOGEN},
                         {{{"konverter/qualitaet", false}}, Q::AUSGEWOGEN}, {nlohmann::json::object(), Q::AUSGEWOGEN}};
  for (const auto& f : faelle) EXPECT_EQ(ex::qualitaet_aus(f.daten), f.q) << f.daten.dump();
}

TEST(UmwandlungTexte, TargetNames) {
  ex::Lauf l("de");
  EXPECT_EQ(l.ziel_name("klein"), "Kleiner machen");
  EXPECT_EQ(l.ziel_name("mp3"), "MP3");
  EXPECT_EQ(l.ziel_name("unbekannt7"), "unbekannt7");
}

TEST_F(Umwandlung, TheRunSpeaksTheInterfaceLanguage) {
  quorvel::rechtsklick::menue_texte::katalog_ordner_setzen(fs::path(QUORVEL_LOCALE_DIR));
  ex::LaufOptionen o;
  o.umwandler = umwandler();
  ex::Lauf l("en", std::move(o));
  const auto f = datei("e-block.txt");
  ASSERT_TRUE(l.hinzu(anfrage("html", {f, f, work() / "fehlt.txt"})));
  ASSERT_TRUE(l.hinzu(anfrage("unbekannt", {f})));
  const auto p = l.posten();
  EXPECT_EQ(p[0].hinweis, "Already running.");
  EXPECT_EQ(p[1].meldung, "The file no longer exists.");
  EXPECT_EQ(p[2].meldung, "Quorvel does not know this target.");
  EXPECT_EQ(l.ziel_name("klein"), l.text(kv::texte::T("konv.ziel.klein", "Kleiner machen")));
  EXPECT_NE(l.ziel_name("klein"), "Kleiner machen");
  quorvel::rechtsklick::menue_texte::katalog_ordner_setzen(std::nullopt);
}
