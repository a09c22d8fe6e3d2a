#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ki_types.h"
#include "platform/clock.h"

namespace quorvel::ki_dictation_corrector::testing {

// Answers with a scripted reply or ProviderError code after a delay on the
// virtual clock, and keeps the request it was asked.
class FakeProvider final : public ki_types::Provider {
 public:
  std::string text = R"({"complete": true, "edits": []})";
  std::string model = "m";
  std::optional<std::string> error;
  double delay_s = 0;
  // Sets `cancel` and answers anyway, as a provider that breaks its
  // contract would: the run must still not use the reply.
  bool cancel_and_answer = false;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::stop_source* cancel = nullptr;
  std::vector<ki_types::Request> requests;

  ki_types::Reply generate(const ki_types::Request& request, std::stop_token cancelled,
                           const std::function<void(std::string_view)>&) override {
    requests.push_back(request);
    clock->advance(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(delay_s)));
    if (error) throw ki_types::ProviderError(*error);
    if (cancel_and_answer && cancel) {
      cancel->request_stop();
    } else if (cancelled.stop_requested()) {
      throw ki_types::ProviderError("cancelled");
    }
    return {.text = text, .model = model, .input_tokens = std::nullopt, .output_tokens = std::nullopt};
  }
};

struct ResolverCall {
  std::string kind, model, account_id, tool_id;
};

// A resolver that hands out `provider` and records its arguments.
inline ki_types::ProviderResolver recording_resolver(std::shared_ptr<FakeProvider> provider,
                                                     std::vector<ResolverCall>& calls) {
  return [provider, &calls](const std::string& kind, const std::string& model, const std::string& account,
                            const std::string& tool) -> std::shared_ptr<ki_types::Provider> {
    calls.push_back({kind, model, account, tool});
    return provider;
  };
}

}  // namespace quorvel::ki_dictation_corrector::testing
