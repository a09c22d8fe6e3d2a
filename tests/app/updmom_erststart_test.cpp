#include <gtest/gtest.h>

#include <stdexcept>

#include "app/start/start_pruefungen.h"
#include "app_test_support.h"
#include "core/erststart.h"
#include "core/version.h"
#include "update/neuigkeiten.h"

namespace quorvel::start {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Json = nlohmann::ordered_json;

class ErststartNeuigkeiten : public ::quorvel::testing::StartTest {};

// The first-start check reads the previous version before its rules
// overwrite it, so an installer run over an older version still shows the
// news once; the value is saved with the check.
TEST_F(ErststartNeuigkeiten, TheNewsOfThisVersionAreDueAfterAnOlderOneAndSaved) {
  const auto keine = []() -> Json { throw std::runtime_error("kein Audio"); };
  config::Config cfg(Json{{erststart::K_LETZTE_VERSION, "1.0.60"}, {neuigkeiten::K_GESEHEN, ""}});
  CaptureStdout();
  _pruefe_erststart(cfg, false, keine);
  EXPECT_NE(GetCapturedStdout().find(std::string("[neuigkeiten] ausstehend fuer ") + version::VERSION +
                                     " (zuletzt gesehen 1.0.60)"),
            std::string::npos);
  EXPECT_EQ(config::Config::load()->get(neuigkeiten::K_GESEHEN, ""), "1.0.60");

  CaptureStdout();
  _pruefe_erststart(cfg, false, keine);
  EXPECT_NE(GetCapturedStdout().find("[neuigkeiten] ausstehend"), std::string::npos) << "until seen";

  config::Config neu(Json{{neuigkeiten::K_GESEHEN, ""}});
  CaptureStdout();
  _pruefe_erststart(neu, false, keine);
  EXPECT_EQ(GetCapturedStdout().find("[neuigkeiten]"), std::string::npos) << "a new installation passes silently";
  EXPECT_EQ(neu.get(neuigkeiten::K_GESEHEN, ""), version::VERSION);
}

}  // namespace
}  // namespace quorvel::start
