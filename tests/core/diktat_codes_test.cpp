#include "core/diktat_codes.h"

#include <gtest/gtest.h>

#include "core/local_time.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <regex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel::diktat_codes {
namespace {

TEST(DiktatCodes, TableHoldsEveryCodeOnceInCodeOrderWithTwoTexts) {
  std::set<std::string_view> seen;
  std::string_view previous;
  for (const auto& row : CODES) {
    EXPECT_TRUE(seen.insert(row.code).second) << row.code;
    EXPECT_LT(previous, row.code);
    EXPECT_FALSE(row.kurz.empty());
    EXPECT_FALSE(row.bedeutung.empty());
    previous = row.code;
  }
  EXPECT_EQ(CODES.front().code, OK);
  EXPECT_EQ(CODES.front().kurz, "zugestellt");
  EXPECT_EQ(CODES.back().code, "D-906");
  EXPECT_EQ(CODES.back().kurz, "start_fehler");
}

TEST(DiktatCodes, MitCodePutsTheTagBehindTheTrimmedSentenceOnce) {
  struct Case {
    std::string_view text, code, result;
  };
  const Case cases[] = {
      {"Nichts erkannt.", "D-305", "Nichts erkannt. [D-305]"},
      {"  Nichts erkannt. [D-305] ", "D-305", "Nichts erkannt. [D-305]"},
      {"[D-305] steht vorn", "D-305", "[D-305] steht vorn"},
      {"Ton weg.\t\n", "D-201", "Ton weg. [D-201]"},
      {"", "D-305", "[D-305]"},
      {"   ", "D-305", "[D-305]"},
      {"Anderer Code [D-201]", "D-305", "Anderer Code [D-201] [D-305]"},
  };
  for (const auto& c : cases) EXPECT_EQ(mit_code(c.text, c.code), c.result) << c.text;
}

TEST(DiktatCodes, ShortWordsAndCodeSetsAnswerForKnownAndUnknownCodes) {
  EXPECT_EQ(ergebnis("D-305"), "nichts_erkannt");
  EXPECT_EQ(ergebnis("D-999"), "unbekannt");
  EXPECT_EQ(leer_code("gescheitert"), "D-303");
  EXPECT_EQ(leer_code("streng"), "D-307");
  for (std::string_view grund : {"", "irgendwas", "Gescheitert"}) EXPECT_EQ(leer_code(grund), "D-305") << grund;

  for (std::string_view code : {"D-000", "D-302", "D-201"}) EXPECT_FALSE(ton_sichern(code)) << code;
  for (std::string_view code : {"D-304", "D-305", "D-401", "D-999"}) EXPECT_TRUE(ton_sichern(code)) << code;
  for (std::string_view code : {"D-604", "D-701", "D-905"}) EXPECT_FALSE(direkter_neuversuch(code)) << code;
  for (std::string_view code : {"D-101", "D-401", "D-999"}) EXPECT_TRUE(direkter_neuversuch(code)) << code;
  EXPECT_TRUE(text_im_verlauf("D-108"));
  EXPECT_FALSE(text_im_verlauf("D-000"));
  EXPECT_TRUE(still("D-603"));
  EXPECT_FALSE(still("D-301"));
}

class Ausnahmecodes : public ::testing::Test {
 protected:
  void SetUp() override {
    setze_melder([this](std::string_view code, std::exception_ptr fehler) {
      gemeldet.emplace_back(std::string(code), fehler);
      return true;
    });
  }
  void TearDown() override { setze_melder({}); }

  template <class E>
  static std::exception_ptr als_ptr(E fehler) {
    return std::make_exception_ptr(std::move(fehler));
  }
  static std::exception_ptr system(int nummer) {
    return als_ptr(std::system_error(std::make_error_code(static_cast<std::errc>(nummer)), "x"));
  }

  std::vector<std::pair<std::string, std::exception_ptr>> gemeldet;
};

struct EigeneZeitueberschreitung : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Abgeleitet : EigeneZeitueberschreitung {
  using EigeneZeitueberschreitung::EigeneZeitueberschreitung;
};
struct RohrBruch : std::system_error {
  RohrBruch() : std::system_error(std::make_error_code(std::errc::broken_pipe)) {}
};

TEST_F(Ausnahmecodes, ErrorsMapByTheirExactTypeAndNumberAndUnknownOnesAreReported) {
  registriere_ausnahme(typeid(EigeneZeitueberschreitung), "D-402");
  struct Fall {
    std::exception_ptr fehler;
    std::string_view code;
    bool gemeldet;
  };
  const Fall faelle[] = {
      {nullptr, "D-401", false},
      {als_ptr(EigeneZeitueberschreitung("zu spaet")), "D-402", false},
      {als_ptr(std::bad_alloc()), "D-404", false},
      {system(ETIMEDOUT), "D-402", false},
      {system(ECONNREFUSED), "D-403", false},
      {system(ECONNRESET), "D-403", false},
      {system(ENOMEM), "D-404", false},
      {system(ENOENT), "D-405", false},
      {als_ptr(std::filesystem::filesystem_error("fehlt", std::make_error_code(std::errc::no_such_file_or_directory))),
       "D-405", false},
      // A subclass of a mapped type is not mapped through its base.
      {als_ptr(Abgeleitet("zu spaet")), "D-401", true},
      {als_ptr(RohrBruch()), "D-401", true},
      {system(EPIPE), "D-401", true},
      {als_ptr(std::invalid_argument("wert")), "D-401", true},
      {als_ptr(42), "D-401", true},
  };
  for (const auto& f : faelle) {
    gemeldet.clear();
    EXPECT_EQ(code_fuer_ausnahme(f.fehler), f.code);
    ASSERT_EQ(gemeldet.size(), f.gemeldet ? 1u : 0u) << f.code;
    if (f.gemeldet) {
      EXPECT_EQ(gemeldet[0].first, "D-401");
      EXPECT_EQ(gemeldet[0].second, f.fehler);
    }
  }
}

TEST_F(Ausnahmecodes, AFailingReporterStillGivesTheCollectiveCode) {
  setze_melder([](std::string_view, std::exception_ptr) -> bool { throw std::runtime_error("melder weg"); });
  EXPECT_EQ(code_fuer_ausnahme(als_ptr(std::logic_error("x"))), "D-401");
  EXPECT_THROW(registriere_ausnahme(typeid(std::logic_error), "D-999"), std::invalid_argument);
}

TEST(DiktatCodes, NewIdsCarryTheTimeOfDayAndDistinctNumbersAcrossThreads) {
  local_time::set_clock([] { return std::chrono::system_clock::from_time_t(0); });
  std::string erste = neue_kennung();
  local_time::set_clock({});
  EXPECT_TRUE(std::regex_match(erste, std::regex(R"(\d{6}-\d{3,})"))) << erste;

  std::vector<std::future<std::vector<std::string>>> faeden;
  for (int f = 0; f < 4; ++f) {
    faeden.push_back(std::async(std::launch::async, [] {
      std::vector<std::string> ids;
      for (int i = 0; i < 300; ++i) ids.push_back(neue_kennung());
      return ids;
    }));
  }
  std::set<std::string> nummern;
  for (auto& f : faeden) {
    for (const auto& id : f.get()) nummern.insert(id.substr(id.find('-') + 1));
  }
  EXPECT_EQ(nummern.size(), 1200u);
}

}  // namespace
}  // namespace quorvel::diktat_codes
