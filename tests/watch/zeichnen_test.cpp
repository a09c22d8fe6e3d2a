#include "watch/zeichnen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

#include "data_folders.h"
#include "scoped_env.h"

namespace quorvel::zeichnen {
namespace {

using Json = nlohmann::ordered_json;

class Zeichnen : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    for (const char* name : {"QT_QUICK_BACKEND", "QSG_RENDER_LOOP", "QUORVEL_SOFTWARE"}) ::unsetenv(name);
  }
  static std::optional<std::string> env(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? std::optional<std::string>(wert) : std::nullopt;
  }
  quorvel::testing::EnvRestore zurueck_{{"QT_QUICK_BACKEND", "QSG_RENDER_LOOP", "QUORVEL_SOFTWARE"}};
};

class KaputteQuelle : public config::Quelle {
 public:
  Json get(const std::string&, const Json&) const override { throw std::runtime_error("kaputt"); }
};

TEST(ZeichnenWerte, SettingsOutsideTheListMeanTheDefault) {
  struct Fall {
    Json wert;
    std::string zeichnen;
    std::string loop;
  };
  const Fall faelle[] = {
      {" SoftWare ", "software", ""},   {"grafikkarte", "grafikkarte", ""}, {"Threaded", "grafikkarte", "threaded"},
      {"basic\n", "grafikkarte", "basic"}, {"opengl", "grafikkarte", ""},  {nullptr, "grafikkarte", ""},
      {3, "grafikkarte", ""},           {false, "grafikkarte", ""},        {"", "grafikkarte", ""},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(normalisiere_zeichnen(fall.wert), fall.zeichnen) << fall.wert.dump();
    EXPECT_EQ(normalisiere_render_loop(fall.wert), fall.loop) << fall.wert.dump();
  }
}

TEST_F(Zeichnen, EmergencyRequestsComeInTheirOrder) {
  std::filesystem::create_directories(appdata());
  struct Fall {
    std::vector<std::string> argv;
    std::optional<Umgebung> umgebung;
    bool datei;
    std::string grund;
  };
  const Fall faelle[] = {
      {{}, Umgebung{}, false, ""},
      {{" --SOFTWARE "}, Umgebung{}, false, "flag"},
      {{"--darstellung=software"}, Umgebung{}, false, "flag"},
      {{"--software=1", "-software", "--darstellung=Software2"}, Umgebung{}, false, ""},
      {{"--software"}, Umgebung{{"QUORVEL_SOFTWARE", "1"}}, true, "flag"},
      {{}, Umgebung{{"QUORVEL_SOFTWARE", " On "}}, true, "umgebung"},
      {{}, Umgebung{{"QUORVEL_SOFTWARE", "ja"}}, false, "umgebung"},
      {{}, Umgebung{{"QUORVEL_SOFTWARE", "0"}}, false, ""},
      {{}, Umgebung{{"QUORVEL_SOFTWARE", "yes"}}, true, "datei"},
      {{}, Umgebung{}, true, "datei"},
  };
  for (const auto& fall : faelle) {
    std::filesystem::remove(appdata() / "software.txt");
    if (fall.datei) std::ofstream(appdata() / "software.txt") << "egal";
    EXPECT_EQ(notweg_grund(fall.argv, appdata(), fall.umgebung), fall.grund)
        << (fall.argv.empty() ? "" : fall.argv.front());
  }
  // Without a folder the file is not looked for; a folder of that name counts.
  EXPECT_EQ(notweg_grund({}, {}, Umgebung{}), "");
  std::filesystem::remove(appdata() / "software.txt");
  std::filesystem::create_directory(appdata() / "software.txt");
  EXPECT_EQ(notweg_grund({}, appdata(), Umgebung{}), "datei");
}

TEST_F(Zeichnen, TheProcessVariableIsReadWhenNoMappingIsGiven) {
  quorvel::testing::ScopedEnv an("QUORVEL_SOFTWARE", "true");
  EXPECT_EQ(notweg_grund(), "umgebung");
  EXPECT_EQ(notweg_grund({}, {}, Umgebung{}), "");
}

TEST_F(Zeichnen, OnlyWhatWasRequestedIsSetAndNothingPresentIsOverwritten) {
  struct Fall {
    Json einstellungen;
    std::vector<std::string> argv;
    std::optional<std::string> backend_vorher;
    Ergebnis ergebnis;
    std::optional<std::string> backend;
    std::optional<std::string> loop;
  };
  const Fall faelle[] = {
      {Json::object(), {}, std::nullopt, {}, std::nullopt, std::nullopt},
      {{{"zeichnen", " Software "}}, {}, std::nullopt, {{"QT_QUICK_BACKEND", "software"}}, "software", std::nullopt},
      {{{"zeichnen", 7}, {"render_loop", "Threaded"}}, {}, std::nullopt, {{"QSG_RENDER_LOOP", "threaded"}},
       std::nullopt, "threaded"},
      {{{"render_loop", "schnell"}}, {}, std::nullopt, {}, std::nullopt, std::nullopt},
      {{{"zeichnen", "software"}}, {}, "", {}, "", std::nullopt},
      {{{"zeichnen", "grafikkarte"}}, {"--software"}, std::nullopt,
       {{"notweg", "flag"}, {"QT_QUICK_BACKEND", "software"}}, "software", std::nullopt},
      {Json::object(), {"--software"}, "opengl", {{"notweg", "flag"}}, "opengl", std::nullopt},
  };
  for (const auto& fall : faelle) {
    ::unsetenv("QSG_RENDER_LOOP");
    if (fall.backend_vorher) {
      ::setenv("QT_QUICK_BACKEND", fall.backend_vorher->c_str(), 1);
    } else {
      ::unsetenv("QT_QUICK_BACKEND");
    }
    Json vorher = fall.einstellungen;
    config::ObjektQuelle quelle(fall.einstellungen);
    EXPECT_EQ(umgebung_setzen(&quelle, fall.argv, appdata()), fall.ergebnis) << fall.einstellungen.dump();
    EXPECT_EQ(env("QT_QUICK_BACKEND"), fall.backend) << fall.einstellungen.dump();
    EXPECT_EQ(env("QSG_RENDER_LOOP"), fall.loop) << fall.einstellungen.dump();
    EXPECT_EQ(fall.einstellungen, vorher);
  }
}

TEST_F(Zeichnen, ABrokenOrMissingSettingsSourceStillHonoursARequest) {
  KaputteQuelle kaputt;
  EXPECT_EQ(cfg_holen(&kaputt, "zeichnen", "grafikkarte"), "grafikkarte");
  EXPECT_EQ(cfg_holen(nullptr, "zeichnen", "grafikkarte"), "grafikkarte");
  EXPECT_EQ(umgebung_setzen(nullptr), Ergebnis{});
  EXPECT_EQ(umgebung_setzen(&kaputt, {"--software"}), (Ergebnis{{"notweg", "flag"}, {"QT_QUICK_BACKEND", "software"}}));
}

}  // namespace
}  // namespace quorvel::zeichnen
