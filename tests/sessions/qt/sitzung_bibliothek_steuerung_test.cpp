#include "log_fang.h"
#include "sessions/qt/sitzung_bibliothek_steuerung.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "data_folders.h"
#include "gui_app.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "sessions/sitzung_bibliothek/erzeuger.h"

namespace quorvel::ui_qml::sitzung_bibliothek_steuerung {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace bib = sitzung_bibliothek;

class Riegel {
 public:
  void halt() {
    std::unique_lock l(m_);
    ++da_;
    cv_.notify_all();
    cv_.wait(l, [&] { return offen_; });
  }
  bool erreicht(int n = 1) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return da_ >= n; });
  }
  void oeffnen() {
    std::lock_guard l(m_);
    offen_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int da_ = 0;
  bool offen_ = false;
};

class SitzungBibliothekBruecke : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::gui_app();
    wurzel = quorvel::testing::fresh_directory("bibliothek");
    basis = wurzel / "sitzungen";
    fs::create_directories(basis);
  }

  // A saved recording whose audio lies outside the base; `minute` orders them.
  fs::path aufnahme(const std::string& kennung, int minute, Json kopf = Json::object()) {
    const fs::path o = basis / kennung;
    fs::create_directories(o);
    const fs::path wav = wurzel / "ton" / (kennung + ".wav");
    fs::create_directories(wav.parent_path());
    std::ofstream(wav) << "RIFF";
    char begonnen[40];
    std::snprintf(begonnen, sizeof begonnen, "2026-01-02T10:%02d:00+00:00", minute);
    Json k = {{"zustand", "aufgenommen"}, {"datei", wav.string()}, {"begonnen", begonnen}, {"dauer_s", 60.0}};
    for (auto& [key, v] : kopf.items()) k[key] = v;
    std::ofstream(o / bib::META) << k.dump();
    return o;
  }

  Optionen optionen() {
    Optionen o;
    o.basis = basis;
    o.owner = [] { return std::optional<std::string>("local"); };
    o.bei_ende = false;
    o.tr = [](const std::string& k) { return "<" + k + ">"; };
    o.papierkorb = [this](const fs::path& p) {
      std::lock_guard l(m);
      korb.push_back(p);
      if (korb_kaputt) return false;
      std::error_code ec;
      fs::remove(p, ec);
      return true;
    };
    // No media work in these tests: every picture and waveform fails at once.
    o.erzeuger = [this](bib::ErzeugerOptionen eo) {
      eo.arbeit = [this](const std::string&, const std::string&, const std::string& ziel, const bib::Stop&) {
        if (arbeit) return arbeit(ziel);
        return false;
      };
      eo.pause_s = 0;
      eo.auf_fertig = [this, weiter = eo.auf_fertig](const std::string& k, const std::string& art, bool ok,
                                                     const std::optional<std::vector<double>>& w) {
        weiter(k, art, ok, w);
        if (nach_fertig) nach_fertig();
      };
      return std::make_unique<bib::Erzeuger>(std::move(eo));
    };
    o.jetzt_ms = [this] { return jetzt.load(); };
    return o;
  }

  static void bis(const std::function<bool()>& fertig, QObject& quelle, const char* signal) {
    QSignalSpy spy(&quelle, signal);
    for (int i = 0; i < 300 && !fertig(); ++i) spy.wait(100);
    ASSERT_TRUE(fertig());
  }
  static void geladen(SitzungBibliothek& b) {
    bis([&] { return !b.property("laedt").toBool(); }, b, SIGNAL(ladenGeaendert()));
  }
  static QStringList kennungen(const SitzungBibliothek& b) {
    QStringList l;
    for (const auto& v : b.property("eintraege").toList()) l << v.toMap()["kennung"].toString();
    return l;
  }

  fs::path wurzel;
  fs::path basis;
  std::mutex m;
  std::vector<fs::path> korb;
  std::atomic<bool> korb_kaputt{false};
  std::atomic<std::int64_t> jetzt{1'000'000};
  std::function<bool(const std::string&)> arbeit;
  std::function<void()> nach_fertig;  // on the generator's thread, after its result was posted
};

TEST_F(SitzungBibliothekBruecke, FrischUndErsteListe) {
  SitzungBibliothek b(nullptr, optionen());
  EXPECT_TRUE(b.property("eintraege").toList().isEmpty());
  EXPECT_EQ(b.property("anzahl").toInt(), 0);
  EXPECT_EQ(b.property("gesamtDauerS").toDouble(), 0.0);
  EXPECT_FALSE(b.property("laedt").toBool());
  EXPECT_EQ(b.property("rueckgaengigKennung").toString(), "");
  EXPECT_EQ(b.property("rueckgaengigBisMs").toDouble(), 0.0);
  EXPECT_EQ(b.property("rueckgaengigFristS").toDouble(), 30.0);

  for (int i = 0; i < 13; ++i) aufnahme("s" + std::to_string(i), i);
  // One missing file: listed and counted, no length.
  fs::remove(wurzel / "ton" / "s0.wav");
  QSignalSpy geaendert(&b, &SitzungBibliothek::geaendert);
  QSignalSpy laden(&b, &SitzungBibliothek::ladenGeaendert);
  std::vector<int> groessen;
  QObject::connect(&b, &SitzungBibliothek::geaendert, [&] { groessen.push_back(b.property("anzahl").toInt()); });
  b.aktualisieren();
  EXPECT_TRUE(b.property("laedt").toBool());
  geladen(b);
  EXPECT_EQ(laden.count(), 2);
  ASSERT_EQ(groessen.size(), 2u);
  EXPECT_EQ(groessen[0], 12);
  EXPECT_EQ(groessen[1], 13);
  EXPECT_EQ(kennungen(b).front(), "s12");
  EXPECT_EQ(b.property("gesamtDauerS").toDouble(), 12 * 60.0);
}

TEST_F(SitzungBibliothekBruecke, AnfragenWaehrendDesLesensWerdenEine) {
  aufnahme("a", 1);
  Riegel riegel;
  std::atomic<int> gelesen{0};
  auto o = optionen();
  o.owner = [&] {
    if (gelesen++ == 0) riegel.halt();
    return std::optional<std::string>("local");
  };
  SitzungBibliothek b(nullptr, o);
  QSignalSpy laden(&b, &SitzungBibliothek::ladenGeaendert);
  b.aktualisieren();
  ASSERT_TRUE(riegel.erreicht());
  b.aktualisieren();
  b.aktualisieren();
  b.aktualisieren();
  riegel.oeffnen();
  bis([&] { return gelesen == 2 && !b.property("laedt").toBool(); }, b, SIGNAL(ladenGeaendert()));
  EXPECT_EQ(gelesen.load(), 2);
  EXPECT_EQ(laden.count(), 2);
}

TEST_F(SitzungBibliothekBruecke, LoeschenMitRueckgaengig) {
  const auto a = aufnahme("a", 1, {{"titel", "Erste"}});
  const auto bo = aufnahme("b", 2);
  // The deadline is read on the test's clock; the timer only wakes the check.
  auto o = optionen();
  o.frist_s = 0.05;
  SitzungBibliothek b(nullptr, o);
  b.aktualisieren();
  geladen(b);
  b.loesche("a");
  b.loesche("b");
  EXPECT_EQ(b.property("anzahl").toInt(), 0);
  EXPECT_EQ(b.property("rueckgaengigKennung").toString(), "b");
  EXPECT_EQ(b.property("rueckgaengigBisMs").toDouble(), 1'000'050.0);
  b.rueckgaengig();
  EXPECT_EQ(kennungen(b), QStringList{"b"});
  EXPECT_EQ(b.property("rueckgaengigKennung").toString(), "a");
  EXPECT_EQ(b.property("rueckgaengigTitel").toString(), "Erste");
  // A hidden card cannot be deleted twice or renamed.
  b.loesche("a");
  b.benenne("a", "x");
  EXPECT_EQ(b.property("rueckgaengigKennung").toString(), "a");

  // Past the window the deletion is carried out; the folder and its audio go.
  jetzt += 50;
  bis([&] { return !fs::exists(a); }, b, SIGNAL(rueckgaengigGeaendert()));
  bis([&] {
    std::lock_guard l(m);
    return korb.size() == 1;
  }, b, SIGNAL(geaendert()));
  EXPECT_EQ(b.property("rueckgaengigKennung").toString(), "");
  EXPECT_TRUE(fs::exists(bo));
  // A rescan never brings a deleted card back.
  b.aktualisieren();
  geladen(b);
  EXPECT_EQ(kennungen(b), QStringList{"b"});
}

TEST_F(SitzungBibliothekBruecke, FehlschlagBringtDieKarteMitFehlerZurueck) {
  const auto a = aufnahme("a", 1);
  auto o = optionen();
  o.frist_s = 0;
  SitzungBibliothek b(nullptr, o);
  b.aktualisieren();
  geladen(b);
  korb_kaputt = true;
  b.loesche("a");
  bis([&] { return !b.property("fehlerText").toString().isEmpty(); }, b, SIGNAL(fehlerGeaendert()));
  EXPECT_EQ(b.property("fehlerText").toString(), "<sitzung.err.loeschen>");
  geladen(b);
  EXPECT_EQ(kennungen(b), QStringList{"a"});
  EXPECT_TRUE(fs::exists(a));
  QSignalSpy fehler(&b, &SitzungBibliothek::fehlerGeaendert);
  b.fehlerWeg();
  b.fehlerWeg();
  EXPECT_EQ(fehler.count(), 1);
}

TEST_F(SitzungBibliothekBruecke, BeendenFuehrtAusstehendeLoeschungenAus) {
  const auto a = aufnahme("a", 1);
  SitzungBibliothek b(nullptr, optionen());
  b.aktualisieren();
  geladen(b);
  b.loesche("a");
  b.beenden();
  EXPECT_FALSE(fs::exists(a));
  b.aktualisieren();
  EXPECT_FALSE(b.property("laedt").toBool());
  b.beenden();
}

TEST_F(SitzungBibliothekBruecke, UmbenennenUndZurueckBeiFehler) {
  const auto a = aufnahme("a", 1);
  SitzungBibliothek b(nullptr, optionen());
  b.aktualisieren();
  geladen(b);
  const std::pair<QString, std::string> faelle[] = {
      {"  Team\tRunde \n Mai ", "Team Runde Mai"}, {QString(90, 'x'), std::string(80, 'x')}};
  for (const auto& [eingabe, erwartet] : faelle) {
    b.benenne("a", eingabe);
    EXPECT_EQ(b.property("eintraege").toList()[0].toMap()["titel"].toString().toStdString(), erwartet);
    bis([&] { return bib::_lies_json(a / bib::META)->value("titel", std::string()) == erwartet; }, b,
        SIGNAL(geaendert()));
  }
  // The header vanished: the old title comes back with the error.
  fs::remove(a / bib::META);
  b.benenne("a", "Neu");
  bis([&] { return !b.property("fehlerText").toString().isEmpty(); }, b, SIGNAL(fehlerGeaendert()));
  EXPECT_EQ(b.property("fehlerText").toString(), "<sitzung.bibliothek.err.benennen>");
  const auto karte = b.property("eintraege").toList()[0].toMap();
  EXPECT_EQ(karte["titel"].toString().toStdString(), std::string(80, 'x'));
  EXPECT_TRUE(karte["titelEigen"].toBool());
}

TEST_F(SitzungBibliothekBruecke, OeffnenUndZeigen) {
  const auto a = aufnahme("a", 1);
  const auto video = wurzel / "ton" / "a.mp4";
  std::vector<std::pair<fs::path, bool>> gezeigt;
  std::vector<fs::path> geoeffnet;
  auto o = optionen();
  o.zeigen = [&](const fs::path& p, bool markieren) { gezeigt.emplace_back(p, markieren); };
  o.oeffnen = [&](const fs::path& p) { geoeffnet.push_back(p); };
  SitzungBibliothek b(nullptr, o);
  b.aktualisieren();
  geladen(b);
  b.oeffnen("a");
  b.imOrdnerZeigen("a");
  b.setAufnahmeLaeuft(true);
  b.oeffnen("a");  // not while recording
  b.oeffnen("unbekannt");
  ASSERT_EQ(geoeffnet.size(), 1u);
  EXPECT_EQ(geoeffnet[0], wurzel / "ton" / "a.wav");
  ASSERT_EQ(gezeigt.size(), 1u);
  EXPECT_EQ(gezeigt[0], std::make_pair(wurzel / "ton" / "a.wav", true));
  // The audio gone: its folder is shown instead.
  fs::remove(wurzel / "ton" / "a.wav");
  b.imOrdnerZeigen("a");
  EXPECT_EQ(gezeigt.back(), std::make_pair(wurzel / "ton", false));
  (void)video;
}

TEST_F(SitzungBibliothekBruecke, ZehnVorschauenEinGeaendert) {
  std::atomic<int> fertig{0};
  std::mutex mm;
  std::condition_variable cv;
  arbeit = [&](const std::string& ziel) {
    fs::create_directories(fs::path(ziel).parent_path());
    std::ofstream(ziel) << "jpg";
    return true;
  };
  nach_fertig = [&] {
    {
      std::lock_guard l(mm);
      ++fertig;
    }
    cv.notify_all();
  };
  for (int i = 0; i < 10; ++i) {
    const auto v = wurzel / "ton" / ("v" + std::to_string(i) + ".mp4");
    fs::create_directories(v.parent_path());
    std::ofstream(v) << "mp4";
    aufnahme("s" + std::to_string(i), i, {{"video", v.string()}});
  }
  SitzungBibliothek b(nullptr, optionen());
  QSignalSpy vorschau(&b, &SitzungBibliothek::vorschauFertig);
  b.aktualisieren();
  geladen(b);
  // The interface thread takes nothing until all ten results are posted, so
  // they arrive together.
  {
    std::unique_lock l(mm);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return fertig == 10; }));
  }
  QSignalSpy geaendert(&b, &SitzungBibliothek::geaendert);
  bis([&] { return vorschau.count() == 10 && geaendert.count() == 1; }, b, SIGNAL(geaendert()));
  EXPECT_EQ(vorschau.count(), 10);
  EXPECT_EQ(geaendert.count(), 1);
  for (const auto& v : b.property("eintraege").toList())
    EXPECT_TRUE(v.toMap()["vorschauUrl"].toString().startsWith("file://"));
}

TEST_F(SitzungBibliothekBruecke, VideoLaesstSichNichtWegwerfenNichtsAnderesAngefasst) {
  const auto video = wurzel / "ton" / "a.mp4";
  fs::create_directories(video.parent_path());
  std::ofstream(video) << "mp4";
  const auto a = aufnahme("a", 1, {{"video", video.string()}});
  auto o = optionen();
  o.frist_s = 0;
  o.papierkorb = [&](const fs::path& p) {
    std::lock_guard l(m);
    korb.push_back(p);
    return p.extension() != ".mp4";
  };
  SitzungBibliothek b(nullptr, o);
  b.aktualisieren();
  geladen(b);
  b.loesche("a");
  bis([&] { return !b.property("fehlerText").toString().isEmpty(); }, b, SIGNAL(fehlerGeaendert()));
  geladen(b);
  {
    std::lock_guard l(m);
    ASSERT_EQ(korb.size(), 1u);
    EXPECT_EQ(korb[0], video);
  }
  EXPECT_TRUE(fs::exists(wurzel / "ton" / "a.wav"));
  EXPECT_TRUE(fs::exists(a / bib::META));
  EXPECT_EQ(kennungen(b), QStringList{"a"});
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_bibliothek_steuerung
