#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/gast_erbe.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::history::testhilfe {

using J = nlohmann::ordered_json;

// Statistics that remember what they were asked to book.
struct Buchungen : stats::Stats {
  using Stats::Stats;
  struct Buchung {
    long long words;
    double duration;
    std::optional<double> ts;
    std::optional<std::vector<double>> activity_ts;
  };
  std::vector<Buchung> gebucht;
  int merker = 0;
  bool werfen = false;
  void record(long long words, double duration, std::optional<double> ts,
              const std::optional<std::vector<double>>& activity_ts) override {
    if (werfen) throw std::runtime_error("statistik");
    gebucht.push_back({words, duration, ts, activity_ts});
  }
  bool merker_setzen(std::string_view id) override {
    if (werfen) throw std::runtime_error("statistik");
    merker += id == stats::MERKER_EXPORT;
    return true;
  }
};

// Every case in its own data folder, a wall clock of its own and a fixed time
// zone; the disk refuses what `verweigert` names.
class HistoryTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    zone_.emplace(std::vector<std::string>{"TZ"});
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    pfade_neu_bestimmen();
    gast_erbe::vergessen();
    statistik = std::make_shared<Buchungen>();
    stats::binden(statistik);
    atomic_file::set_fault_injector([this](atomic_file::Step step, const fs::path& ziel) {
      if (step == atomic_file::Step::Create) ++schreibvorgaenge[ziel.filename().string()];
      return verweigert.count(ziel.filename().string()) ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code();
    });
    file_ops::set_fault_injector([this](file_ops::Op op, const fs::path& ziel) {
      if (op == file_ops::Op::Read && beim_lesen) beim_lesen(ziel);
      const bool nein = op == file_ops::Op::Append && verweigert.count(ziel.filename().string());
      return nein ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    stats::binden(nullptr);
    zone_.reset();
    ::tzset();
    DataFolderTest::TearDown();
  }

  std::unique_ptr<History> neu() {
    return std::make_unique<History>([this] { return jetzt; });
  }
  fs::path ordner() const { return config::appdata_dir(); }
  fs::path datei(const std::string& name) const { return ordner() / name; }
  static J liste(const Liste& l) { return J(l); }
  static J eintrag(double ts, const std::string& text = "t") {
    return J{{"ts", ts}, {"text", text}, {"language", "de"}, {"duration", 1.0}, {"words", 1}};
  }
  std::vector<std::string> namen_mit(const std::string& praefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(ordner())) {
      if (e.path().filename().string().starts_with(praefix)) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string inhalt(const fs::path& pfad) {
    std::string s;
    (void)file_ops::read(pfad, s);
    return s;
  }

  double jetzt = 1'750'000'000.0;
  std::shared_ptr<Buchungen> statistik;
  std::set<std::string> verweigert;  // whole writes and appends of these names fail
  std::function<void(const fs::path&)> beim_lesen;
  std::map<std::string, int> schreibvorgaenge;

 private:
  std::optional<testing::EnvRestore> zone_;
};

}  // namespace quorvel::history::testhilfe
