#include "dictation/correction/ki_dictation_corrector/vorwaermen.h"

#include <memory>
#include <stop_token>
#include <string>

#include "dictation/correction/ki_dictation_corrector/run.h"

namespace quorvel::ki_dictation_corrector {
namespace {

// Answers at once with one comma, so the reply, the gate and the German rules
// all run; nothing leaves the process.
class Sofort final : public ki_types::Provider {
 public:
  ki_types::Reply generate(const ki_types::Request&, std::stop_token,
                           const std::function<void(std::string_view)>&) override {
    return {.text = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})",
            .model = "vorwaermen",
            .input_tokens = std::nullopt,
            .output_tokens = std::nullopt};
  }
};

}  // namespace

void vorwaermen() noexcept {
  try {
    auto sofort = std::make_shared<Sofort>();
    std::stop_source nie;
    correct_dictation_result(
        "Ich glaube das Dokumment ist fertig und wir gehen heute Abend mit den Kindern ins Kino weil es regnet",
        {},
        {.resolve_provider = [sofort](const std::string&, const std::string&, const std::string&,
                                      const std::string&) -> std::shared_ptr<ki_types::Provider> { return sofort; },
         .model = "vorwaermen",
         .account_id = "",
         .cancelled = nie.get_token(),
         .provider_kind = "local",
         .enabled = true,
         .timeout_s = 60.0,
         .language = "de",
         .contextual_review = false,
         .basic_only = true,
         .clock = platform::system_clock()});
  } catch (...) {
  }
}

}  // namespace quorvel::ki_dictation_corrector
