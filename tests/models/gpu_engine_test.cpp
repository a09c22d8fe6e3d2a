#include "models/gpu_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/dxgi.h"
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

namespace quorvel::gpu_engine {
namespace {

namespace dx = platform::dxgi;

dx::SimAdapter karte(std::uint64_t vram, bool drei = true, std::uint32_t flags = 0, std::uint64_t belegt = 0) {
  dx::SimAdapter a;
  a.desc.DedicatedVideoMemory = vram;
  a.desc.Flags = flags;
  a.adapter3 = drei;
  a.current_usage = belegt;
  return a;
}

class DxgiSpeicher : public ::testing::Test {
 protected:
  void SetUp() override { dxgi_zuruecksetzen(); }
  void TearDown() override {
    dxgi_zuruecksetzen();
    dx::set_simulation(std::nullopt);
  }
  static void maschine(std::vector<dx::SimAdapter> adapter) {
    dx::Simulation s;
    s.adapter = std::move(adapter);
    dx::set_simulation(s);
  }
};

TEST_F(DxgiSpeicher, TheLargestAdapterWithTheInterfaceIsHeldAndQueried) {
  struct Fall {
    const char* was;
    std::vector<dx::SimAdapter> adapter;
    std::optional<double> erwartet;
  };
  const Fall faelle[] = {
      {"software only", {karte(0, true, dx::DXGI_ADAPTER_FLAG_SOFTWARE, 1ull << 30)}, std::nullopt},
      {"8 GB without the interface, 4 GB with it", {karte(8ull << 30, false, 0, 5ull << 30), karte(4ull << 30, true, 0, 1610612736)}, 1.5},
      {"a tie stays with the lower index", {karte(4ull << 30, true, 0, 1ull << 30), karte(4ull << 30, true, 0, 2ull << 30)}, 1.0},
      {"no dedicated memory still qualifies, a measured zero", {karte(0, true, 0, 0)}, 0.0},
      {"no interface at all", {karte(4ull << 30, false)}, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    dxgi_zuruecksetzen();
    maschine(f.adapter);
    EXPECT_EQ(dxgi_vram_gb(), f.erwartet);
  }
  dxgi_zuruecksetzen();
  EXPECT_EQ(dx::offene_objekte(), 0) << "everything released";
}

TEST_F(DxgiSpeicher, AFailedBuildIsRememberedAFailedQueryIsNot) {
  EXPECT_EQ(dxgi_vram_gb(), std::nullopt) << "no DXGI";
  maschine({karte(4ull << 30, true, 0, 1ull << 30)});
  const int vorher = dx::erzeugte_fabriken();
  EXPECT_EQ(dxgi_vram_gb(), std::nullopt) << "remembered until the reset";
  EXPECT_EQ(dx::erzeugte_fabriken(), vorher);
  dxgi_zuruecksetzen();
  EXPECT_EQ(dxgi_vram_gb(), 1.0);
  auto fehlend = karte(4ull << 30, true, 0, 1ull << 30);
  fehlend.query_status = dx::E_FAIL;
  maschine({fehlend});
  EXPECT_EQ(dxgi_vram_gb(), std::nullopt);
  maschine({karte(4ull << 30, true, 0, 3ull << 30)});
  EXPECT_EQ(dxgi_vram_gb(), 3.0) << "the held adapter is asked again";
  EXPECT_EQ(dx::erzeugte_fabriken(), vorher + 1) << "built once";
}

}  // namespace
}  // namespace quorvel::gpu_engine
