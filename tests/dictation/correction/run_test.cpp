#include "dictation/correction/ki_dictation_corrector/run.h"
#include "dictation/correction/ki_dictation_corrector/vorwaermen.h"

#include <gtest/gtest.h>

#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "fake_provider.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using testing::FakeProvider;
using testing::ResolverCall;

class CorrectionRun : public ::testing::Test {
 protected:
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  std::vector<ResolverCall> calls;
  std::stop_source cancel;

  CorrectionCall call(std::string kind = "local") {
    provider->cancel = &cancel;
    return CorrectionCall{.resolve_provider = testing::recording_resolver(provider, calls),
                          .model = "m",
                          .account_id = "acc",
                          .cancelled = cancel.get_token(),
                          .provider_kind = std::move(kind),
                          .enabled = true,
                          .timeout_s = 60.0,
                          .language = "de",
                          .contextual_review = false,
                          .basic_only = true,
                          .clock = provider->clock};
  }

  nlohmann::ordered_json sent_payload() const {
    return json_text::parse(provider->requests.at(0).messages().at(1).content(), {.strict = true});
  }
};

TEST_F(CorrectionRun, EarlyOutcomesAskNoProvider) {
  struct Case {
    const char* why;
    std::string original;
    std::vector<Spelling> spellings;
    std::string kind;
    bool enabled;
    bool cancelled;
    double timeout_s;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"disabled comes first", "", {}, "local", false, false, 60, "skipped"},
      {"blank", " \n\t ", {}, "local", true, false, 60, "empty"},
      {"broken bytes", "Das ist \xff gut", {}, "local", true, false, 60, "review"},
      {"kind in other letter case", "Das ist gut", {}, "LOCAL", true, false, 60, "review"},
      {"unknown kind", "Das ist gut", {}, "azure", true, false, 60, "review"},
      {"cancelled before", "Das ist gut", {}, "local", true, true, 60, "cancelled"},
      {"empty written form", "Das ist gut", {{"gut", ""}}, "local", true, false, 60, "review"},
      {"empty heard form", "Das ist gut", {{"", "gut"}}, "local", true, false, 60, "review"},
      {"broken bytes in a spelling", "Das ist gut", {{"g\xc3", "gut"}}, "local", true, false, 60, "review"},
      {"timeout of 0", "Das ist gut", {}, "local", true, false, 0, "review"},
      {"timeout above 600", "Das ist gut", {}, "local", true, false, 600.5, "review"},
  };
  for (const auto& c : cases) {
    calls.clear();
    provider->requests.clear();
    std::stop_source fresh;
    cancel = fresh;
    if (c.cancelled) cancel.request_stop();
    CorrectionCall settings = call(c.kind);
    settings.enabled = c.enabled;
    settings.timeout_s = c.timeout_s;
    const auto result = correct_dictation_result(c.original, c.spellings, settings);
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(result.text, c.original) << c.why;
    EXPECT_TRUE(provider->requests.empty()) << c.why;
  }
}

TEST_F(CorrectionRun, ProviderOutcomes) {
  struct Case {
    const char* why;
    std::string reply;
    std::string model;
    std::optional<std::string> error;
    double delay_s;
    bool cancel_and_answer;
    std::string status;
  };
  const std::string empty = R"({"complete": true, "edits": []})";
  const std::vector<Case> cases = {
      {"valid, nothing to do", empty, "m", std::nullopt, 0, false, "unchanged"},
      {"other model", empty, "M", std::nullopt, 0, false, "review"},
      {"prose around the JSON", "Sure: " + empty, "m", std::nullopt, 0, false, "review"},
      {"text after the JSON", empty + " ok", "m", std::nullopt, 0, false, "review"},
      {"repeated member", R"({"complete": true, "edits": [], "edits": []})", "m", std::nullopt, 0, false, "review"},
      {"incomplete", R"({"complete": false, "edits": []})", "m", std::nullopt, 0, false, "review"},
      {"provider error", empty, "m", "network", 0, false, "network"},
      {"unknown provider error", empty, "m", "teapot", 0, false, "internal"},
      {"exactly on time", empty, "m", std::nullopt, 60, false, "unchanged"},
      {"late", empty, "m", std::nullopt, 61, false, "timeout"},
      {"cancelled during the call", empty, "m", std::nullopt, 0, true, "cancelled"},
  };
  for (const auto& c : cases) {
    std::stop_source fresh;
    cancel = fresh;
    provider->text = c.reply;
    provider->model = c.model;
    provider->error = c.error;
    provider->delay_s = c.delay_s;
    provider->cancel_and_answer = c.cancel_and_answer;
    const auto result = correct_dictation_result("Das Haus steht", {}, call());
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(result.text, "Das Haus steht") << c.why;
    EXPECT_TRUE(result.suggestion.empty()) << c.why;
  }
}

TEST_F(CorrectionRun, RequestAndResolverArguments) {
  const auto result = correct_dictation_result("Miro kommt. Anna geht", {{"Miro", "Mirow"}, {"Lars", "Larz"}},
                                               call("local"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "local");
  EXPECT_EQ(calls[0].model, "m");
  EXPECT_EQ(calls[0].account_id, "acc");
  EXPECT_EQ(calls[0].tool_id, "dictation.correct");
  const auto payload = sent_payload();
  EXPECT_EQ(payload["segments"].size(), 2u);
  EXPECT_EQ(payload["confirmed_spellings"].dump(), R"([{"heard":"Miro","write":"Mirow"}])");
  EXPECT_EQ(payload["language"], "de");
  EXPECT_EQ(provider->requests[0].max_output_tokens(), 8192);
  // The spelling was not applied by the provider, so the result is refused.
  EXPECT_EQ(result.status, "review");

  provider->requests.clear();
  correct_dictation_result("Miro kommt", {{"Miro", "Mirow"}}, call("openai"));
  EXPECT_TRUE(sent_payload()["confirmed_spellings"].empty());
}

TEST_F(CorrectionRun, GermanRulesAndProviderEditsTogether) {
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})";
  const auto result = correct_dictation_result("Ich glaube das Dokumment ist fertig", {}, call());
  EXPECT_EQ(result.status, "corrected");
  EXPECT_EQ(result.text, "Ich glaube, das Dokument ist fertig.");
  EXPECT_TRUE(result.accepted());
}

// The start warms the patterns on a worker while a first dictation may
// already be corrected; both build the same tables on first use.
TEST_F(CorrectionRun, TheWarmUpBesideACorrectionChangesNothing) {
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})";
  std::thread warm([] { vorwaermen(); });
  const auto result = correct_dictation_result("Ich glaube das Dokumment ist fertig", {}, call());
  warm.join();
  EXPECT_EQ(result.text, "Ich glaube, das Dokument ist fertig.");
  vorwaermen();
  EXPECT_EQ(correct_dictation_result("Ich glaube das Dokumment ist fertig", {}, call()).text, result.text);
}

TEST_F(CorrectionRun, RulesAloneWhenTheProviderEditIsRefused) {
  // A word change the gate refuses sinks the provider's reply; the German
  // rules still correct what they prove.
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "fertig", "replacement": "bereit"}]})";
  const auto result = correct_dictation_result("Ich öffne das Dokumment, es ist fertig", {}, call());
  EXPECT_EQ(result.status, "corrected");
  EXPECT_EQ(result.text, "Ich öffne das Dokument, es ist fertig");
}

// A cloud provider never sees the confirmed spellings and the run does not
// apply them itself, so a dictation holding a heard form ends in "review".
TEST_F(CorrectionRun, CloudCorrectionOfAHeardFormEndsInReview) {
  const auto result = correct_dictation_result("Miro kommt", {{"Miro", "Mirow"}}, call("groq"));
  EXPECT_EQ(result.status, "review");
  EXPECT_EQ(result.text, "Miro kommt");
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "Miro", "replacement": "Mirow"}]})";
  EXPECT_EQ(correct_dictation_result("Miro kommt", {{"Miro", "Mirow"}}, call("local")).text, "Mirow kommt");
}

TEST_F(CorrectionRun, ReviewSuggestionOutsideTheBasicMode) {
  provider->text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "Kalendar", "replacement": "Kalender"}]})";
  CorrectionCall settings = call();
  settings.basic_only = false;
  const auto result = correct_dictation_result("Der Kalendar ist voll", {}, settings);
  EXPECT_EQ(result.status, "review");
  EXPECT_EQ(result.text, "Der Kalendar ist voll");
  EXPECT_EQ(result.suggestion, "Der Kalender ist voll");
  EXPECT_FALSE(result.accepted());
}

}  // namespace
}  // namespace quorvel::ki_dictation_corrector
