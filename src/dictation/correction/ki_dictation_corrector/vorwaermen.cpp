#include "dictation/correction/ki_dictation_corrector/vorwaermen.h"

#include <string>

namespace quorvel::ki_dictation_corrector {
namespace {

// Answers at once with one comma, so the reply, the gate and the German rules
// all run; nothing leaves the process.
class Sofort final : public ki_types::Provider {
 public:
  ki_types::Reply generate(const ki_types::Request&, std::stop_token,
                           const std::function<void(std::string_view)>&) override {
    return {.text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})",
            .model = "m",
            .input_tokens = std::nullopt,
            .output_tokens = std::nullopt};
  }
};

}  // namespace

CorrectionCall lokaler_aufruf(std::shared_ptr<ki_types::Provider> provider, std::stop_token cancelled) {
  return {.resolve_provider = [provider = std::move(provider)](const std::string&, const std::string&,
                                                               const std::string&, const std::string&) {
            return provider;
          },
          .model = "m",
          .account_id = "",
          .cancelled = std::move(cancelled),
          .provider_kind = "local",
          .enabled = true,
          .timeout_s = 60.0,
          .language = "de",
          .contextual_review = false,
          .basic_only = true,
          .clock = platform::system_clock()};
}

void vorwaermen() noexcept {
  try {
    std::stop_source nie;
    correct_dictation_result(
        "Ich glaube das Dokumment ist fertig und wir gehen heute Abend mit den Kindern ins Kino weil es regnet", {},
        lokaler_aufruf(std::make_shared<Sofort>(), nie.get_token()));
  } catch (...) {
  }
}

}  // namespace quorvel::ki_dictation_corrector
