#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "account/gast_erbe.h"
#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/local_time.h"
#include "data_folders.h"
#include "records/stats.h"

namespace quorvel::stats::testhilfe {

namespace fs = std::filesystem;

// Every case in its own data folder, in Europe/Berlin, at a wall time the
// case sets, with a fixed fingerprint and a count of the files written; the
// disk refuses the file names in `verweigert`.
class StatsTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const char* alt = std::getenv("TZ");
    alte_tz_ = alt ? std::optional<std::string>(alt) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    _test_zuruecksetzen();
    gast_erbe::vergessen();
    _geraet_quellen_setzen([] { return std::string("a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6"); }, {});
    stellen(um(2026, 3, 11, 12));
    local_time::set_clock([this] { return std::chrono::system_clock::time_point(
                                              std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::duration<double>(jetzt_))); });
    atomic_file::set_fault_injector([this](atomic_file::Step step, const fs::path& ziel) {
      const std::string name = ziel.filename().string();
      if (step == atomic_file::Step::Create) ++schreibvorgaenge[name];
      return verweigert.count(name) ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    local_time::set_clock({});
    _geraet_quellen_setzen({}, {});
    _test_zuruecksetzen();
    gast_erbe::vergessen();
    if (alte_tz_) {
      ::setenv("TZ", alte_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    DataFolderTest::TearDown();
  }

  // Local wall time in the zone of the case.
  static double um(int jahr, int monat, int tag, int stunde = 12, int minute = 0, int sekunde = 0) {
    std::tm tm{};
    tm.tm_year = jahr - 1900;
    tm.tm_mon = monat - 1;
    tm.tm_mday = tag;
    tm.tm_hour = stunde;
    tm.tm_min = minute;
    tm.tm_sec = sekunde;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
  }
  void stellen(double t) { jetzt_ = t; }
  double jetzt() const { return jetzt_; }

  fs::path pfad(const std::string& name = "stats.json") const { return appdata() / "Quorvel" / name; }
  std::shared_ptr<Stats> oeffnen(const std::string& key = {}) {
    return std::make_shared<Stats>(std::optional<fs::path>(_path_for(key)), key);
  }
  Json datei(const std::string& key = {}) const {
    return crypto_store::read_json(_path_for(key), nullptr, key);
  }
  void schreiben(const Json& inhalt, const std::string& key = {}) {
    fs::create_directories(_path_for(key).parent_path());
    ASSERT_TRUE(crypto_store::write_json_atomic(_path_for(key), inhalt, key));
    schreibvorgaenge.clear();
  }
  int geschrieben(const std::string& key = {}) const {
    const auto it = schreibvorgaenge.find(_path_for(key).filename().string());
    return it == schreibvorgaenge.end() ? 0 : it->second;
  }
  static Json regel(long long anzahl, const std::string& anker, const std::string& wechsel) {
    return Json{{"version", 1}, {"anchor_day", anker}, {"anchor_count", anzahl}, {"cutover_day", wechsel}};
  }

  std::map<std::string, int> schreibvorgaenge;
  std::set<std::string> verweigert;

 private:
  double jetzt_ = 0.0;
  std::optional<std::string> alte_tz_;
};

}  // namespace quorvel::stats::testhilfe
