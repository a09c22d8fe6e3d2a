#include <gtest/gtest.h>

#include <cstring>

#include "notes/verbrauch/windows_quelle.h"
#include "platform/pdh.h"
#include "platform/sim/process_counters.h"
#include "platform/utf16.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace pdh = platform::pdh;

// A performance data library whose two counter arrays a test fills.
struct FakePdh {
  std::vector<std::pair<std::string, double>> reihen[2];
  pdh::PDH_STATUS oeffnen = pdh::ERROR_SUCCESS;
  pdh::PDH_STATUS hinzufuegen[2] = {pdh::ERROR_SUCCESS, pdh::ERROR_SUCCESS};
  pdh::PDH_STATUS sammeln = pdh::ERROR_SUCCESS;
  pdh::PDH_STATUS lesen[2] = {pdh::ERROR_SUCCESS, pdh::ERROR_SUCCESS};
  int geoeffnet = 0, geschlossen = 0, gesammelt = 0;
  std::vector<std::u16string> namen_puffer;
  int zaehler_ids[2] = {0, 1};

  std::shared_ptr<pdh::Bibliothek> bibliothek() {
    auto b = std::make_shared<pdh::Bibliothek>();
    b->PdhOpenQueryW = [this](const char16_t*, std::uintptr_t, pdh::PDH_HQUERY* q) {
      ++geoeffnet;
      *q = this;
      return oeffnen;
    };
    b->PdhAddEnglishCounterW = [this](pdh::PDH_HQUERY, const char16_t* pfad, std::uintptr_t, pdh::PDH_HCOUNTER* z) {
      const int i = std::u16string_view(pfad).find(u"Memory") == std::u16string_view::npos ? 0 : 1;
      *z = &zaehler_ids[i];
      return hinzufuegen[i];
    };
    b->PdhCollectQueryData = [this](pdh::PDH_HQUERY) {
      ++gesammelt;
      return sammeln;
    };
    b->PdhGetFormattedCounterArrayW = [this](pdh::PDH_HCOUNTER z, pdh::DWORD, pdh::DWORD* groesse, pdh::DWORD* anzahl,
                                             pdh::PDH_FMT_COUNTERVALUE_ITEM_W* puffer) {
      const int i = *static_cast<int*>(z);
      const auto& r = reihen[i];
      const auto noetig = static_cast<pdh::DWORD>(r.size() * sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W));
      if (!puffer) {
        *groesse = noetig;
        *anzahl = static_cast<pdh::DWORD>(r.size());
        return pdh::PDH_MORE_DATA;
      }
      if (lesen[i] != pdh::ERROR_SUCCESS) return lesen[i];
      namen_puffer.clear();
      namen_puffer.reserve(r.size());
      for (std::size_t k = 0; k < r.size(); ++k) {
        namen_puffer.push_back(platform::to_utf16(r[k].first));
        puffer[k].szName = r[k].first.empty() ? nullptr : namen_puffer.back().c_str();
        puffer[k].FmtValue = {pdh::PDH_CSTATUS_INVALID_DATA, r[k].second};
      }
      return pdh::ERROR_SUCCESS;
    };
    b->PdhCloseQuery = [this](pdh::PDH_HQUERY) {
      ++geschlossen;
      return pdh::ERROR_SUCCESS;
    };
    return b;
  }
};

class WindowsQuelleGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    pdh::set_laden([this] { return fake.bibliothek(); });
  }
  void TearDown() override { pdh::set_laden({}); }
  FakePdh fake;
  WindowsQuelle q{std::make_shared<platform::sim::SimProcessCounters>()};
};

TEST_F(WindowsQuelleGpu, FirstCallPrimesThenSumsPerEngineTypeAndTakesTheLargest) {
  fake.reihen[0] = {{"pid_42_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 20.0},
                    {"pid_42_luid_0x0_0x1_phys_0_eng_1_engtype_3D", 15.0},
                    {"pid_42_luid_0x0_0x1_phys_0_eng_2_engtype_Copy", 40.0},
                    {"pid_7_eng_0_engtype_3D", 70.0},
                    {"pid_7_eng_1_engtype_3D", 60.0},
                    {"pid_99_eng_0_engtype_3D", 50.0},
                    {"", 99.0}};
  fake.reihen[1] = {{"pid_42_luid_a_phys_0", 100.0}, {"pid_42_luid_b_phys_0", 28.0}, {"pid_5_luid", 7.0},
                    {"pid_99_luid", 1.0}};
  EXPECT_FALSE(q.gpu({42, 7, 5}));
  EXPECT_EQ(fake.gesammelt, 1);
  const auto a = q.gpu({42, 7, 5});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->auslastung, (std::map<Pid, double>{{7, 130.0}, {42, 40.0}})) << "no cap here";
  EXPECT_EQ(a->speicher, (std::map<Pid, double>{{5, 7.0}, {42, 128.0}}));
  EXPECT_EQ(q.gpu({})->auslastung.size(), 0u);
  EXPECT_EQ(fake.geoeffnet, 1);
}

TEST_F(WindowsQuelleGpu, AnyRefusalAnswersNoneAndNeverAHalfResult) {
  fake.reihen[0] = {{"pid_1_engtype_3D", 5.0}};
  fake.reihen[1] = {{"pid_1", 5.0}};
  fake.hinzufuegen[1] = pdh::PDH_CSTATUS_NO_OBJECT;
  EXPECT_FALSE(q.gpu({1}));
  EXPECT_FALSE(q.gpu({1})) << "set-up failed, tried again, still priming";
  EXPECT_EQ(fake.geoeffnet, 2);
  fake.hinzufuegen[1] = pdh::ERROR_SUCCESS;
  EXPECT_FALSE(q.gpu({1}));
  EXPECT_TRUE(q.gpu({1}));
  fake.sammeln = pdh::PDH_NO_DATA;
  EXPECT_FALSE(q.gpu({1}));
  fake.sammeln = pdh::ERROR_SUCCESS;
  fake.lesen[1] = pdh::PDH_MORE_DATA;
  EXPECT_FALSE(q.gpu({1}));
  fake.lesen[1] = pdh::ERROR_SUCCESS;
  EXPECT_TRUE(q.gpu({1}));
  EXPECT_EQ(fake.geoeffnet, 3) << "a set-up query stays";
}

TEST_F(WindowsQuelleGpu, ClosingDropsTheQuerySoTheNextCallPrimesAgain) {
  q.schliessen();
  EXPECT_EQ(fake.geschlossen, 0) << "no PDH call without a query";
  EXPECT_FALSE(q.gpu({1}));
  EXPECT_TRUE(q.gpu({1}));
  q.schliessen();
  EXPECT_EQ(fake.geschlossen, 1);
  EXPECT_FALSE(q.gpu({1}));
  EXPECT_TRUE(q.gpu({1}));
}

TEST(WindowsQuelleGpuOhne, MissingLibraryOrCountersAnswerNone) {
  pdh::set_laden([] { return std::shared_ptr<pdh::Bibliothek>(); });
  WindowsQuelle q{std::make_shared<platform::sim::SimProcessCounters>()};
  EXPECT_FALSE(q.gpu({1}));
  EXPECT_FALSE(q.gpu({1}));
  pdh::set_laden(
      [] { return std::make_shared<pdh::Bibliothek>(); });  // no entry points at all
  EXPECT_FALSE(q.gpu({1}));
  pdh::set_laden({});
}

TEST(PidAus, Names) {
  const struct {
    std::string name;
    std::optional<Pid> pid;
  } faelle[] = {
      {"pid_42_luid_0x0_0x1_phys_0_eng_3_engtype_VideoDecode", 42},
      {"pid_42", 42},
      {"pid_x1_luid", std::nullopt},
      {"pid__luid", std::nullopt},
      {"luid_pid_42", std::nullopt},
      {"pid_12a_x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(pid_aus(f.name), f.pid) << f.name;
}

TEST_F(WindowsQuelleGpu, EngineTypeIsTheTextAfterTheLastMarker) {
  fake.reihen[0] = {{"pid_3_engtype_a_engtype_X", 10.0}, {"pid_3_engtype_X", 15.0}, {"pid_3_ohne", 20.0}};
  q.gpu({3});
  EXPECT_EQ(q.gpu({3})->auslastung.at(3), 25.0);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
