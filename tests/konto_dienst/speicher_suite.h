#pragma once

// The storage tests, written once for every backend. A backend's test file
// instantiates them with a factory that opens a fresh, empty store:
//   INSTANTIATE_TEST_SUITE_P(Sqlite, SpeicherTest, ::testing::Values(SpeicherFabrik{...}));

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher::testing {

struct SpeicherFabrik {
  std::string name;
  // Makes a fresh, empty place for one test's data and names it (a folder,
  // a database URL).
  std::function<std::string()> neuer_ort;
  // Opens the store at such a place; a second call opens the same data
  // again (a restart).
  std::function<std::unique_ptr<Speicher>(const std::string& ort)> oeffnen;
  // Gives the reason when the backend cannot run here (the test skips then).
  std::function<std::string()> nicht_verfuegbar = [] { return std::string(); };
  // The rows of a table at such a place, read outside the store.
  std::function<int64_t(const std::string& ort, const std::string& tabelle)> zeilen;
};

// gtest names a parameter by its bytes otherwise.
inline void PrintTo(const SpeicherFabrik& f, std::ostream* os) { *os << f.name; }

inline std::string fabrik_name(const ::testing::TestParamInfo<SpeicherFabrik>& info) { return info.param.name; }

class SpeicherTest : public ::testing::TestWithParam<SpeicherFabrik> {
 protected:
  void SetUp() override {
    if (auto grund = GetParam().nicht_verfuegbar(); !grund.empty()) GTEST_SKIP() << grund;
    ort_ = GetParam().neuer_ort();
    speicher_ = GetParam().oeffnen(ort_);
  }
  Speicher& s() { return *speicher_; }
  void neu_oeffnen() {
    speicher_.reset();
    speicher_ = GetParam().oeffnen(ort_);
  }

  std::string ort_;
  std::unique_ptr<Speicher> speicher_;
};

}  // namespace quorvel::konto::speicher::testing
