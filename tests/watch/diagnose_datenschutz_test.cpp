#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "watch/diagnose_datenschutz.h"
#include "watch/fehlermelder.h"

namespace quorvel::diagnose_datenschutz {
namespace {

// One entry through the filter: its stored value, or null when dropped.
Json eins(const std::string& feld, const Json& wert) {
  Json d;
  d[feld] = wert;
  Json out = berichtwerte(d);
  return out.contains(feld) ? out[feld] : Json();
}

TEST(Berichtwerte, EachFieldKeepsOnlyItsForm) {
  struct Fall {
    std::string feld;
    Json wert;
    Json soll;  // null: dropped
  };
  const Fall faelle[] = {
      {"warmhalten", true, true},
      {"gerettet", true, nullptr},
      {"diktat_offen", 1, nullptr},
      {"laufzeit_s", true, nullptr},
      {"laufzeit_s", 999999999999999LL, 999999999999999LL},
      {"laufzeit_s", 1e15, nullptr},
      {"laufzeit_s", 1000000000000000LL, nullptr},
      {"laufzeit_s", -5, -5},
      {"laufzeit_s", std::numeric_limits<double>::quiet_NaN(), nullptr},
      {"laufzeit_s", std::numeric_limits<double>::infinity(), nullptr},
      {"win_build", 19045, 19045},
      {"win_build", "19045", nullptr},
      {"code", 105, nullptr},
      {"code", "A-105", "A-105"},
      {"code", "E12", "E12"},
      {"code", "a-105", nullptr},
      {"modul", "QT6CORE.DLL", "Qt6Core.dll"},
      {"modul", "C:/Qt/Qt6Core.dll", nullptr},
      {"modul", "libfoo.so", nullptr},
      {"gpu_name", "NVIDIA GeForce RTX 4090", "NVIDIA"},
      {"gpu_name", "ATI Radeon", "AMD"},
      {"gpu_name", "Intel(R) UHD", "Intel"},
      {"gpu_name", " NVIDIA", nullptr},
      {"gpu_name", "GeForce RTX", nullptr},
      {"gpu_name", "NVIDIA4090", nullptr},
      {"stationen", "aufgenommen,gesichert,erkannt", "aufgenommen,gesichert,erkannt"},
      {"stationen", "aufgenommen, gesichert", nullptr},
      {"stationen", "aufgenommen,,erkannt", nullptr},
      {"stationen", "", nullptr},
      {"signatur", "qt6core.dll|6.4.2|0x1b2a", "qt6core.dll|6.4.2|0x1b2a"},
      {"signatur", "qt6core.dll|-|-", "qt6core.dll|-|-"},
      {"signatur", "a-105|-|-", "a-105|-|-"},
      {"signatur", "Qt6Core.dll|-|-", nullptr},
      {"signatur", "foo.dll|1|0x1", nullptr},
      {"backend", "Whispercpp", nullptr},
      {"backend", "faster-whisper", "faster-whisper"},
      {"perf_klasse", "", ""},
      {"app_version", "2.1.0-beta.1", "2.1.0-beta.1"},
      {"app_version", "2", nullptr},
      {"offset", "0x00ab", "0x00ab"},
      {"offset", 12, nullptr},
      {"sprache", "de", "de"},
  };
  for (const auto& f : faelle) EXPECT_EQ(eins(f.feld, f.wert), f.soll) << f.feld << " " << f.wert.dump();
}

TEST(Berichtwerte, SecretsAndPathsAreDroppedWhateverTheField) {
  for (const char* s : {"a@b", "C:/x", "x\\y", "https://x", "Bearer abc", "sk-abc", "Access-Token", "refresh token",
                        "APIKEY", "zeile\nzwei"}) {
    EXPECT_TRUE(eins("code", s).is_null()) << s;
    EXPECT_TRUE(eins("stationen", s).is_null()) << s;
  }
}

TEST(Berichtwerte, ADroppedSignatureFallsBackToTheCode) {
  Json d = {{"signatur", "bad|x|y"}, {"code", "A-105"}, {"modul", "x.dll"}};
  EXPECT_EQ(berichtwerte(d).dump(), R"({"code":"A-105","signatur":"a-105|-|-"})");
  EXPECT_EQ(berichtwerte(Json{{"signatur", 5}}).dump(), "{}");
  EXPECT_EQ(berichtwerte(Json{{"code", "A-105"}}).dump(), R"({"code":"A-105"})");
  EXPECT_EQ(berichtwerte(Json::object()).dump(), "{}");
}

TEST(Felder, OnlyPermittedNamesInTheirNarrowForms) {
  Json d = {{"code", "E12"}, {"app_version", "2.10000.1"}, {"version", "2.1.0"}, {"gerettet", true},
            {"perf_klasse", ""}, {"k", "2026-123456-7"}, {"cpu_threads", 8}, {"theme", "dark"}};
  EXPECT_EQ(felder(d, {"theme", "k", "cpu_threads", "gerettet", "version", "app_version", "perf_klasse", "code",
                       "fehlt"})
                .dump(),
            R"({"theme":"dark","k":"2026-123456-7","cpu_threads":8,"gerettet":true,"version":"2.1.0"})");
  EXPECT_EQ(felder(Json{{"code", "OK"}}, {"code"}).dump(), R"({"code":"OK"})");
  EXPECT_EQ(felder(Json::array({1}), {"code"}).dump(), "{}");
}

}  // namespace
}  // namespace quorvel::diagnose_datenschutz

namespace quorvel::diagnose_datenschutz {
namespace {

TEST(Protokoll, AnEmptyLogGivesTheBareSummary) {
  EXPECT_EQ(protokoll(""),
            R"({"format": 3, "zeilen": 0, "fehlercodes": [], "fehlercodes_anzahl": {}, "beendigungscodes": [], )"
            R"("ausnahmeklassen": [], "ausnahmen_anzahl": {}, "diktate": [], "stellen": {}, "freitext_entfernt": true})");
}

TEST(Protokoll, OnlyCountersAndFixedFeaturesLeave) {
  fehlermelder::set_eigener_ordner("/src/quorvel");
  const std::string log =
      "2026-12-01 [whisper] Fehler (D-401) beim Laden von C:\\Users\\ann\\geheim.wav\n"
      "xD-402 D-4033 D-401 A-105\n"
      "Server beendet, Beendigungscode (-1073741819)\nBeendigungscode 0\nBeendigungscode 00\n"
      "diktat_ende: 2026-123456-7 zugestellt D-000\ndiktat_ende: 2026-123456-8 gemeldet D-401x\n"
      "Traceback (most recent call last):\n"
      "  File \"/src/quorvel/src/audio/mikro.cpp\", line 12, in lesen\n"
      "  File \"/usr/lib/x.py\", line 3, in fremd\n"
      "  File \"/src/quorvel/src/audio/mikro.cpp\", line 12 in lesen\n"
      "ValueError: kaputt bei ann\nValueError\nValueError:weiter\nNachnameError: x\nmy.mod.FooError: y\n"
      "TypeErrors sind keine\n";
  nlohmann::ordered_json s = nlohmann::ordered_json::parse(protokoll(log));
  EXPECT_EQ(s["zeilen"], 17);
  EXPECT_EQ(s["fehlercodes"], nlohmann::ordered_json::array({"A-105", "D-000", "D-401"}));
  EXPECT_EQ(s["fehlercodes_anzahl"].dump(), R"({"D-401":2,"A-105":1,"D-000":1})");
  EXPECT_EQ(s["beendigungscodes"], nlohmann::ordered_json::array({-1073741819, 0}));
  EXPECT_EQ(s["ausnahmeklassen"], nlohmann::ordered_json::array({"ValueError"}));
  EXPECT_EQ(s["ausnahmen_anzahl"].dump(), R"({"ValueError":2})");
  EXPECT_EQ(s["diktate"].dump(), R"([["2026-123456-7","zugestellt","D-000"]])");
  EXPECT_EQ(s["stellen"].dump(), R"({"mikro.lesen:12":2})");
  EXPECT_EQ(protokoll(log).find("ann"), std::string::npos);
}

TEST(Protokoll, TheListsAreBounded) {
  std::string log;
  for (int i = 0; i < 150; ++i) log += "E-" + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 25; ++i) log += "Beendigungscode " + std::to_string(i) + "\n";
  for (int i = 0; i < 250; ++i) log += "diktat_ende: 2026-123456-" + std::to_string(i) + " zugestellt D-000\n";
  auto s = nlohmann::ordered_json::parse(protokoll(log));
  EXPECT_EQ(s["fehlercodes"].size(), 100u);
  // The dictation ends' D-000 sorts first.
  EXPECT_EQ(s["fehlercodes"].front(), "D-000");
  EXPECT_EQ(s["fehlercodes"].back(), "E-198");
  EXPECT_EQ(s["fehlercodes_anzahl"].count("E-199"), 0u);
  EXPECT_EQ(s["beendigungscodes"].size(), 20u);
  EXPECT_EQ(s["diktate"].size(), 200u);
  EXPECT_EQ(s["diktate"][0][0], "2026-123456-50");
}

}  // namespace
}  // namespace quorvel::diagnose_datenschutz
