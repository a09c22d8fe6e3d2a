#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "core/local_time.h"
#include "data_folders.h"
#include "platform/data_protection.h"
#include "update/datensicherung/datensicherung.h"

namespace quorvel::datensicherung::testing {

// A data folder and an install folder of the test's own, on a clock that
// stands still unless the test moves it.
class Fixture : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(daten());
    fs::create_directories(lokal());
    uhr_stellen(2026, 3, 1, 9, 0, 0);
    local_time::set_clock([this] { return jetzt; });
  }
  void TearDown() override {
    local_time::set_clock(nullptr);
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    set_grenzen_fuer_tests({});
    DataFolderTest::TearDown();
  }

  fs::path daten() const { return appdata() / "Quorvel"; }
  fs::path lokal() const { return localappdata() / "Quorvel"; }

  void uhr_stellen(int j, int mo, int t, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = j - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = t;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    jetzt = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }
  void weiter(int sekunden) { jetzt += std::chrono::seconds(sekunden); }

  static void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
  }
  static std::string lesen_datei(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::chrono::system_clock::time_point jetzt;
};

inline const std::string FACH = "0123456789abcdef01234567";
inline const std::string CHAT = "0123456789abcdef0123456789abcdef";

}  // namespace quorvel::datensicherung::testing
