#include "ai/ki_types.h"

#include <algorithm>
#include <cmath>

#include "core/text/utf8_text.h"

namespace quorvel::ki_types {
namespace {

bool one_of(std::string_view word, const auto& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

void check(bool ok, const char* code) {
  if (!ok) throw InvalidValue(code);
}

}  // namespace

Message::Message(std::string role, std::string content)
    : role_(std::move(role)), content_(std::move(content)) {
  constexpr std::array<std::string_view, 3> ROLES = {"system", "user", "assistant"};
  check(one_of(role_, ROLES), "invalid_role");
}

Request::Request(RequestFields fields) : f_(std::move(fields)) {
  check(!text::strip_utf8(f_.model).empty(), "model_required");
  check(!f_.messages.empty(), "messages_required");
  check(f_.max_output_tokens >= 1 && f_.max_output_tokens <= 32768, "invalid_token_limit");
  check(std::isfinite(f_.timeout_s) && f_.timeout_s > 0 && f_.timeout_s <= 600, "invalid_timeout");
  check(!f_.temperature || (std::isfinite(*f_.temperature) && *f_.temperature >= 0 &&
                            *f_.temperature <= 2),
        "invalid_temperature");
  check(f_.response_schema.is_null() || f_.response_schema.is_object(), "invalid_response_schema");
  check(!f_.effort || one_of(*f_.effort, STUFEN), "invalid_effort");
  check(!f_.context_tokens || (*f_.context_tokens >= 256 && *f_.context_tokens <= 4000000),
        "invalid_context");
}

ProviderError::ProviderError(std::string_view code)
    : std::runtime_error(one_of(code, CODES) ? std::string(code) : "internal"),
      code_(what()) {}

}  // namespace quorvel::ki_types
