#include "models/gpu_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "scoped_env.h"

namespace quorvel::gpu_engine {
namespace {

namespace pdh = platform::pdh;
using Posten = std::vector<std::pair<std::string, std::optional<double>>>;

TEST(GpuEngine, ValuesAddUpPerEngineTypeAndTheBusiestTypeCounts) {
  const std::pair<Posten, std::optional<double>> faelle[] = {
      {{{"pid_1_engtype_3D", 40.0}, {"pid_2_engtype_3D", 30.0}, {"pid_1_engtype_Copy", 50.0}}, 70.0},
      {{{"a_engtype_3D", 80.0}, {"b_engtype_3D", 70.0}}, 100.0},
      {{{"a_engtype_VideoDecode", 30.0}, {"b_engtype_videodecode", 30.0}, {"c_engtype_3D", 50.0}}, 60.0},
      {{{"ohne typ", 20.0}, {"engtype_", 25.0}}, 45.0},  // both "sonstige"
      {{{"a_engtype_3D", 0.0}, {"b", -4.0}, {"c", std::nullopt}}, 0.0},
      {{}, std::nullopt},
  };
  for (const auto& [posten, erwartet] : faelle) EXPECT_EQ(_werte_zusammenfassen(posten), erwartet);
}

// A scripted library: the items each collection gives, statuses, and calls.
struct Bib {
  std::vector<std::pair<std::u16string, pdh::PDH_FMT_COUNTERVALUE>> posten;
  pdh::PDH_STATUS offnen = pdh::ERROR_SUCCESS, hinzu = pdh::ERROR_SUCCESS, sammeln = pdh::ERROR_SUCCESS;
  bool englisch = true;
  bool waechst = false;  // an instance comes between the sizing call and the read
  int geschlossen = 0, entfernt = 0, gesammelt = 0;
  std::u16string pfad;
  int query = 0, counter = 0;

  std::shared_ptr<pdh::Bibliothek> bibliothek() {
    auto b = std::make_shared<pdh::Bibliothek>();
    b->PdhOpenQueryW = [this](const char16_t*, std::uintptr_t, pdh::PDH_HQUERY* q) {
      *q = &query;
      return offnen;
    };
    auto add = [this](pdh::PDH_HQUERY, const char16_t* p, std::uintptr_t, pdh::PDH_HCOUNTER* c) {
      pfad = p;
      *c = &counter;
      return hinzu;
    };
    if (englisch) b->PdhAddEnglishCounterW = add;
    b->PdhAddCounterW = add;
    b->PdhCollectQueryData = [this](pdh::PDH_HQUERY) {
      ++gesammelt;
      return sammeln;
    };
    b->PdhGetFormattedCounterArrayW = [this](pdh::PDH_HCOUNTER, pdh::DWORD, pdh::DWORD* groesse, pdh::DWORD* anzahl,
                                             pdh::PDH_FMT_COUNTERVALUE_ITEM_W* puffer) -> pdh::PDH_STATUS {
      std::size_t noetig = posten.size() * sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W);
      for (auto& [n, v] : posten) noetig += (n.size() + 1) * 2;
      if (!puffer) {
        *groesse = static_cast<pdh::DWORD>(noetig);
        *anzahl = static_cast<pdh::DWORD>(posten.size());
        return pdh::PDH_MORE_DATA;
      }
      if (waechst || *groesse < noetig) return pdh::PDH_MORE_DATA;
      auto* namen = reinterpret_cast<char16_t*>(puffer + posten.size());
      for (std::size_t i = 0; i < posten.size(); ++i) {
        std::memcpy(namen, posten[i].first.c_str(), (posten[i].first.size() + 1) * 2);
        puffer[i] = {namen, posten[i].second};
        namen += posten[i].first.size() + 1;
      }
      *anzahl = static_cast<pdh::DWORD>(posten.size());
      return pdh::ERROR_SUCCESS;
    };
    b->PdhRemoveCounter = [this](pdh::PDH_HCOUNTER) {
      ++entfernt;
      return pdh::ERROR_SUCCESS;
    };
    b->PdhCloseQuery = [this](pdh::PDH_HQUERY) {
      ++geschlossen;
      return pdh::ERROR_SUCCESS;
    };
    return b;
  }
};

class Meter : public ::testing::Test {
 protected:
  void SetUp() override {
    pdh::set_laden([this] { return bib.bibliothek(); });
  }
  void TearDown() override { pdh::set_laden({}); }
  Bib bib;
};

TEST_F(Meter, ProbesTheCounterSetAndClosesOnce) {
  bib.englisch = false;
  bib.posten = {{u"pid_4_engtype_3D", {pdh::PDH_CSTATUS_VALID_DATA, 30.0}},
                {u"pid_5_engtype_3D", {pdh::PDH_CSTATUS_INVALID_DATA, 90.0}},
                {u"pid_5_engtype_Copy", {pdh::PDH_CSTATUS_VALID_DATA, 10.0}}};
  PdhGpuEngineMeter m;
  ASSERT_TRUE(m.verfuegbar());
  EXPECT_EQ(m.grund(), "");
  EXPECT_EQ(bib.pfad, u"\\GPU Engine(*)\\Utilization Percentage") << "the plain add function";
  EXPECT_EQ(bib.gesammelt, 1) << "primed";
  EXPECT_EQ(m.probe(), 30.0) << "invalid items are left out";
  for (auto& p : bib.posten) p.second.CStatus = pdh::PDH_CSTATUS_INVALID_DATA;
  EXPECT_EQ(m.probe(), std::nullopt) << "all invalid is no figure, not 0";
  bib.posten = {{u"a_engtype_3D", {pdh::PDH_CSTATUS_VALID_DATA, 5.0}}};
  bib.waechst = true;
  EXPECT_EQ(m.probe(), std::nullopt) << "grown between the two calls";
  bib.waechst = false;
  bib.sammeln = static_cast<pdh::PDH_STATUS>(0xC0000BBC);
  EXPECT_EQ(m.probe(), std::nullopt);
  bib.sammeln = pdh::ERROR_SUCCESS;
  EXPECT_EQ(m.probe(), 5.0) << "the meter stays open";
  m.schliessen();
  m.schliessen();
  EXPECT_EQ(m.probe(), std::nullopt);
  EXPECT_EQ(bib.entfernt, 1);
  EXPECT_EQ(bib.geschlossen, 1);
}

TEST_F(Meter, ReasonsWhyTheMeterIsNotThere) {
  bib.hinzu = -1;
  {
    PdhGpuEngineMeter m;
    EXPECT_FALSE(m.verfuegbar());
    EXPECT_EQ(m.grund(), "der Windows-Zähler \"GPU Engine\" fehlt (0xFFFFFFFF)");
    EXPECT_EQ(bib.geschlossen, 1) << "the query is closed";
  }
  bib.hinzu = pdh::ERROR_SUCCESS;
  bib.offnen = 5;
  EXPECT_EQ(PdhGpuEngineMeter().grund(), "die Zählerabfrage liess sich nicht öffnen (0x00000005)");
  pdh::set_laden([]() -> std::shared_ptr<pdh::Bibliothek> { throw std::runtime_error("nicht gefunden"); });
  EXPECT_EQ(PdhGpuEngineMeter().grund(), "pdh.dll fehlt (nicht gefunden)");
  pdh::set_laden([] {
    auto b = std::make_shared<pdh::Bibliothek>();
    b->PdhOpenQueryW = [](const char16_t*, std::uintptr_t, pdh::PDH_HQUERY*) { return pdh::ERROR_SUCCESS; };
    return b;
  });
  EXPECT_TRUE(PdhGpuEngineMeter().grund().starts_with("der Windows-Zähler antwortete mit einem Fehler ("));
}

TEST(GpuEngineCim, PiecesOfTheQueryOutput) {
  namespace fs = std::filesystem;
  const fs::path ordner = fs::temp_directory_path() / ("gpu_engine_" + std::to_string(::getpid()));
  fs::create_directories(ordner);
  testing::EnvRestore env({"PATH"});
  ::setenv("PATH", ordner.c_str(), 1);
  const auto antwort = [&](const std::string& text) {
    std::ofstream(ordner / "powershell") << "#!/bin/sh\nprintf '%s' '" << text << "'\n";
    fs::permissions(ordner / "powershell", fs::perms::owner_all);
  };
  EXPECT_EQ(wmi_gpu_engine_percent(), std::nullopt) << "no powershell";
  const std::pair<std::string, std::optional<double>> faelle[] = {
      {"a_engtype_3D=12;b_engtype_3D=5;junk;c=abc", 17.0},
      {"junk", std::nullopt},
      {"", std::nullopt},
      {"x=y_engtype_copy=7", 7.0},
  };
  for (const auto& [text, erwartet] : faelle) {
    antwort(text);
    EXPECT_EQ(wmi_gpu_engine_percent(), erwartet) << text;
  }
  fs::remove_all(ordner);
}

}  // namespace
}  // namespace quorvel::gpu_engine
