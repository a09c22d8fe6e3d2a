#include "dictation/correction/ki_correction_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_provider.h"

namespace quorvel::ki_correction_service {
namespace {

using ki_dictation_corrector::testing::FakeProvider;
using ki_dictation_corrector::testing::ResolverCall;

class Bridge : public ::testing::Test {
 protected:
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  std::vector<ResolverCall> calls;
  std::stop_source cancel;
  CorrectionPlan plan{.provider_kind = "local", .model = "m", .account_id = "acc"};
  int context_checks = 0;

  BridgeCall call(std::function<bool()> context = nullptr) {
    provider->cancel = &cancel;
    if (!context) context = [this] { return ++context_checks > 0; };
    return {.resolve_provider = ki_dictation_corrector::testing::recording_resolver(provider, calls),
            .cancelled = cancel.get_token(),
            .context_valid = std::move(context),
            .enabled = true,
            .timeout_s = 60.0};
  }
};

TEST_F(Bridge, InputsAreCheckedBeforeAnyProvider) {
  struct Case {
    const char* why;
    CorrectionPlan plan;
    bool enabled;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"disabled first", {.provider_kind = "", .model = "", .account_id = ""}, false, "skipped"},
      {"blank model", {.provider_kind = "local", .model = "   ", .account_id = "acc"}, true, "review"},
      {"empty account", {.provider_kind = "local", .model = "m", .account_id = ""}, true, "review"},
      {"kind in other case", {.provider_kind = "Local", .model = "m", .account_id = "acc"}, true, "review"},
  };
  for (const auto& c : cases) {
    BridgeCall settings = call();
    settings.enabled = c.enabled;
    EXPECT_EQ(run_correction("Das ist gut", c.plan, settings).status, c.status) << c.why;
  }
  BridgeCall no_resolver = call();
  no_resolver.resolve_provider = nullptr;
  EXPECT_EQ(run_correction("Das ist gut", plan, no_resolver).status, "review");
  BridgeCall no_context = call();
  no_context.context_valid = nullptr;
  EXPECT_EQ(run_correction("Das ist gut", plan, no_context).status, "review");
  BridgeCall no_signal = call();
  no_signal.cancelled = std::stop_token();
  EXPECT_EQ(run_correction("Das ist gut", plan, no_signal).status, "review");
  EXPECT_TRUE(calls.empty());
}

TEST_F(Bridge, CancelAndContextBeforeTheCall) {
  cancel.request_stop();
  EXPECT_EQ(run_correction("Das ist gut", plan, call([] { return false; })).status, "cancelled");
  std::stop_source fresh;
  cancel = fresh;
  EXPECT_EQ(run_correction("Das ist gut", plan, call([]() -> bool { throw std::runtime_error("gone"); })).status,
            "context_changed");
  EXPECT_TRUE(calls.empty());
}

TEST_F(Bridge, ContextChangedDuringACorrectedRun) {
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})";
  const std::string original = "Ich glaube das stimmt";
  EXPECT_EQ(run_correction(original, plan, call()).status, "corrected");
  int checks = 0;
  const auto second_fails = [&checks] { return ++checks < 2; };
  const auto changed = run_correction(original, plan, call(second_fails));
  EXPECT_EQ(changed.status, "context_changed");
  EXPECT_EQ(changed.text, original);
  // Both changed context and cancel during the call: the context wins.
  checks = 0;
  provider->cancel_and_answer = true;
  EXPECT_EQ(run_correction(original, plan, call(second_fails)).status, "context_changed");
  std::stop_source fresh;
  cancel = fresh;
  EXPECT_EQ(run_correction(original, plan, call()).status, "cancelled");
}

TEST_F(Bridge, BasicModeAndPlanValuesReachTheProvider) {
  plan.language = "de";
  run_correction("Das ist gut", plan, call());
  ASSERT_EQ(provider->requests.size(), 1u);
  EXPECT_EQ(provider->requests[0].messages()[0].content().substr(0, 20), "Before emitting JSON");
  EXPECT_EQ(calls.at(0).account_id, "acc");
  EXPECT_EQ(to_string(plan), "CorrectionPlan(provider_kind='local', model='m', language='de')");
}

TEST(RawTextFallback, Table) {
  for (const char* status : {"timeout", "auth", "quota", "review", "error", "unknown", ""}) {
    EXPECT_TRUE(original_einfuegen_erlaubt(status)) << status;
  }
  for (const char* status : {"cancelled", "empty", "context_changed"}) {
    EXPECT_FALSE(original_einfuegen_erlaubt(status)) << status;
  }
}

}  // namespace
}  // namespace quorvel::ki_correction_service
