#include "ui/shell/qml_vorwaermen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui_app.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml::qml_vorwaermen {
namespace {

void schreib(const fs::path& p, const std::string& text = "import QtQuick\nItem {}\n") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string lies(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Qt reads its cache place once per process, so the whole binary compiles
// into one folder of its own, set before the first engine exists.
class EigenerCache : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path ordner = fs::temp_directory_path() / "qmlcache";
    fs::create_directories(ordner);
    ::setenv("QML_DISK_CACHE_PATH", ordner.c_str(), 1);
  }
};
const auto* const eigener_cache = ::testing::AddGlobalTestEnvironment(new EigenerCache);

class VorwaermenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wurzel = fs::temp_directory_path() / ("vorwaermen_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(wurzel);
    qml = wurzel / "qml";
    cache = (wurzel / "cache").string();
    fs::create_directories(cache);
    marke = wurzel / "daten" / std::string(MARKE_NAME);
  }
  void TearDown() override { fs::remove_all(wurzel); }
  void cache_dateien(int n) {
    for (int i = 0; i < n; ++i) schreib(fs::path(cache) / ("f" + std::to_string(i) + ".qmlc"), "x");
  }
  void marke_mit(const nlohmann::ordered_json& anzahl) {
    nlohmann::ordered_json m;
    m["fingerabdruck"] = fingerabdruck(qml, "1.0");
    m["cache_dateien"] = anzahl;
    ASSERT_TRUE(marke_schreiben(marke, m));
  }
  // Runs one worker to its end with a compile function that answers from
  // `ergebnis` and records each path.
  std::unique_ptr<QmlVorwaermer> lauf(std::vector<std::string> dateien, std::function<bool(const std::string&)> f) {
    auto w = std::make_unique<QmlVorwaermer>(qml, "1.0", marke, std::move(dateien), std::move(f), cache);
    EXPECT_TRUE(w->starten());
    EXPECT_TRUE(w->warte_fertig(60));
    return w;
  }
  fs::path wurzel, qml, marke;
  std::string cache;
};

TEST_F(VorwaermenTest, FilesComeInPageOrderAndTempoPagesStayOut) {
  for (const char* f : {"Main.qml", "Zeta.qml", "KontoPage.qml", "sub/Main.qml", "tempo_probe.qml", "helfer.js",
                        "pages/Beta.qml", "pages/KontoPage.qml", "pages/EinstellungenPage.qml", "pages/tief/Alpha.qml",
                        "pages/tief/VerlaufPage.qml", "pages/tempo_x.qml"}) {
    schreib(qml / f);
  }
  std::vector<std::string> relativ;
  for (const std::string& p : qml_dateien(qml)) relativ.push_back(fs::path(p).lexically_relative(qml).string());
  const std::vector<std::string> erwartet = {"Main.qml",          "pages/EinstellungenPage.qml",
                                             "pages/KontoPage.qml", "pages/tief/VerlaufPage.qml",
                                             "pages/beta.qml",    "pages/tief/alpha.qml",
                                             "kontopage.qml",     "sub/main.qml",
                                             "zeta.qml"};
  ASSERT_EQ(relativ.size(), erwartet.size());
  for (std::size_t i = 0; i < erwartet.size(); ++i) {
    EXPECT_EQ(QString::fromStdString(relativ[i]).toLower().toStdString(),
              QString::fromStdString(erwartet[i]).toLower().toStdString())
        << i;
  }
  EXPECT_TRUE(qml_dateien(wurzel / "gibtsnicht").empty());
}

TEST_F(VorwaermenTest, TheFingerprintFollowsFilesVersionAndFolder) {
  schreib(qml / "Main.qml");
  schreib(qml / "helfer.js", "var a = 1");
  const std::string basis = fingerabdruck(qml, "1.0");
  EXPECT_EQ(basis.size(), 40u);
  EXPECT_EQ(fingerabdruck(qml, "1.0"), basis);
  EXPECT_NE(fingerabdruck(qml, "1.1"), basis);
  std::string vorher = basis;
  auto geaendert = [&] {
    const std::string jetzt = fingerabdruck(qml, "1.0");
    const bool anders = jetzt != vorher;
    vorher = jetzt;
    return anders;
  };
  schreib(qml / "helfer.js", "var a = 22");
  EXPECT_TRUE(geaendert());
  schreib(qml / "qmldir", "module X");
  EXPECT_TRUE(geaendert());
  schreib(qml / "pages/tempo_neu.qml");
  EXPECT_TRUE(geaendert());
  schreib(qml / "notiz.txt", "nicht QML");
  EXPECT_FALSE(geaendert());
  fs::copy(qml, wurzel / "anderswo", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  EXPECT_NE(fingerabdruck(wurzel / "anderswo", "1.0"), fingerabdruck(qml, "1.0"));
}

TEST_F(VorwaermenTest, WarmNeedsTheFingerprintAndNineTenthsOfTheCache) {
  schreib(qml / "Main.qml");
  EXPECT_FALSE(ist_warm(qml, "1.0", marke, cache));  // no marker
  struct Fall {
    nlohmann::ordered_json erwartet;
    int vorhanden;
    bool warm;
  };
  for (const Fall& f : {Fall{10, 9, true}, Fall{10, 8, false}, Fall{1, 0, true}, Fall{0, 5, false},
                        Fall{nullptr, 5, false}, Fall{"10", 9, true}, Fall{10.9, 9, true}, Fall{"zehn", 50, false},
                        Fall{5, 4, true}}) {
    fs::remove_all(cache);
    fs::create_directories(cache);
    cache_dateien(f.vorhanden);
    marke_mit(f.erwartet);
    EXPECT_EQ(ist_warm(qml, "1.0", marke, cache), f.warm) << f.erwartet.dump() << " / " << f.vorhanden;
  }
  EXPECT_FALSE(ist_warm(qml, "2.0", marke, cache));
  schreib(marke, "kein json");
  EXPECT_TRUE(marke_lesen(marke).empty());
  EXPECT_FALSE(ist_warm(qml, "1.0", marke, cache));
}

TEST_F(VorwaermenTest, CacheFilesCountByTheirEndingInTheTopFolder) {
  for (const char* f : {"a.qmlc", "b.jsc", "c.QMLC", "d.txt", "unter/e.qmlc"}) schreib(fs::path(cache) / f, "x");
  EXPECT_EQ(zaehle_cache(cache), 2);
  EXPECT_EQ(zaehle_cache(""), 0);
  EXPECT_EQ(zaehle_cache((wurzel / "fehlt").string()), 0);
  const std::string vorher = qEnvironmentVariable("QML_DISK_CACHE_PATH").toStdString();
  ::setenv("QML_DISK_CACHE_PATH", "   ", 1);
  EXPECT_FALSE(cache_ordner().empty());
  EXPECT_NE(cache_ordner(), "   ");
  ::setenv("QML_DISK_CACHE_PATH", " /da/drueben ", 1);
  EXPECT_EQ(cache_ordner(), "/da/drueben");
  ::setenv("QML_DISK_CACHE_PATH", vorher.c_str(), 1);
}

TEST_F(VorwaermenTest, ACompletedRunWritesTheMarkerEvenWithFailures) {
  schreib(qml / "Main.qml");
  cache_dateien(3);
  auto w = lauf({"a", "b", "c"}, [](const std::string& p) {
    if (p == "b") throw std::runtime_error("kaputt");
    return p != "c";
  });
  EXPECT_EQ(w->geschafft(), 1);
  EXPECT_EQ(w->fehler(), 2);
  EXPECT_FALSE(w->abgebrochen());
  const std::string text = lies(marke);
  const std::string kopf = "{\"fingerabdruck\": \"" + fingerabdruck(qml, "1.0") +
                           "\", \"cache_dateien\": 3, \"dateien\": 1, \"fehler\": 2, \"dauer_s\": ";
  EXPECT_EQ(text.substr(0, kopf.size()), kopf);
  EXPECT_EQ(text.back(), '}');
  EXPECT_FALSE(fs::exists(marke.string() + ".tmp"));
  // The next start finds the cache warm and compiles nothing.
  auto danach = lauf({"a"}, [](const std::string&) { return true; });
  EXPECT_TRUE(danach->uebersprungen());
  EXPECT_EQ(danach->geschafft(), 0);
}

TEST_F(VorwaermenTest, NoMarkerAfterAStopOrWhenEverythingFailed) {
  schreib(qml / "Main.qml");
  auto alle_falsch = lauf({"a", "b"}, [](const std::string&) { return false; });
  EXPECT_EQ(alle_falsch->fehler(), 2);
  EXPECT_FALSE(fs::exists(marke));

  auto leer = lauf({}, nullptr);
  EXPECT_EQ(leer->geschafft(), 0);
  EXPECT_FALSE(fs::exists(marke));

  // Stopped while Main.qml compiles: that file ends, the second never starts.
  QmlVorwaermer* selbst = nullptr;
  std::vector<std::string> gesehen;
  auto w = std::make_unique<QmlVorwaermer>(qml, "1.0", marke, std::vector<std::string>{"Main", "zwei"},
                                           [&](const std::string& p) {
                                             gesehen.push_back(p);
                                             selbst->abbrechen();
                                             selbst->beenden(10.0);  // on the worker itself: returns at once
                                             return true;
                                           },
                                           cache);
  selbst = w.get();
  ASSERT_TRUE(w->starten());
  ASSERT_TRUE(w->warte_fertig(60));
  EXPECT_EQ(gesehen, std::vector<std::string>{"Main"});
  EXPECT_TRUE(w->abgebrochen());
  EXPECT_EQ(w->geschafft(), 1);
  EXPECT_FALSE(fs::exists(marke));
}

TEST_F(VorwaermenTest, AStopBeforeTheFirstFileCompilesNothing) {
  int aufrufe = 0;
  QmlVorwaermer w(qml, "1.0", marke, std::vector<std::string>{"a"}, [&](const std::string&) { return ++aufrufe > 0; },
                  cache);
  w.abbrechen();
  EXPECT_TRUE(w.starten());
  EXPECT_FALSE(w.starten());
  ASSERT_TRUE(w.warte_fertig(60));
  EXPECT_TRUE(w.abgebrochen());
  EXPECT_EQ(aufrufe, 0);
  EXPECT_FALSE(w.starten());
  w.beenden(-1.0);
  EXPECT_FALSE(w.laeuft());
}

TEST_F(VorwaermenTest, ARealEngineFillsTheDiskCache) {
  testing::gui_app();
  schreib(qml / "Main.qml", "import QtQuick\nItem { property int a: 1 }\n");
  schreib(qml / "pages" / "KontoPage.qml", "import QtQuick\nRectangle { color: \"red\" }\n");
  schreib(qml / "Kaputt.qml", "import QtQuick\nItem { nichtDa: 1 }\n");
  const std::string qt_cache = cache_ordner();
  const int vorher = zaehle_cache(qt_cache);
  {
    QmlVorwaermer w(qml, "1.0", marke);
    ASSERT_TRUE(w.starten());
    ASSERT_TRUE(w.warte_fertig(120));
    EXPECT_EQ(w.geschafft(), 2);
    EXPECT_EQ(w.fehler(), 1);
  }
  EXPECT_GE(zaehle_cache(qt_cache), vorher + 2);
  EXPECT_EQ(marke_lesen(marke)["cache_dateien"].get<int>(), zaehle_cache(qt_cache));
  EXPECT_TRUE(ist_warm(qml, "1.0", marke));
}

}  // namespace
}  // namespace quorvel::ui_qml::qml_vorwaermen
