#include "ai/ki_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorvel::ki_types {
namespace {

std::vector<Message> one_message() { return {Message("user", "hallo")}; }

std::string failure_of(RequestFields fields) {
  try {
    Request request(std::move(fields));
    return "";
  } catch (const InvalidValue& e) {
    return e.what();
  }
}

TEST(KiTypes, ProviderErrorKeepsOnlyFixedCodes) {
  EXPECT_EQ(ProviderError("timeout").code(), "timeout");
  EXPECT_STREQ(ProviderError("timeout").what(), "timeout");
  const ProviderError foreign("HTTP 500: key sk-123 rejected");
  EXPECT_EQ(foreign.code(), "internal");
  EXPECT_STREQ(foreign.what(), "internal");
  // A validation code is the caller's fault, never a provider's.
  EXPECT_EQ(ProviderError("invalid_timeout").code(), "internal");
  EXPECT_EQ(ProviderError("Timeout").code(), "internal");
  for (std::string_view code : ProviderError::CODES) EXPECT_EQ(ProviderError(code).code(), code);
}

TEST(KiTypes, MessageRolesAreExact) {
  EXPECT_NO_THROW(Message("assistant", ""));  // empty content is valid
  EXPECT_NO_THROW(Message("system", "x"));
  EXPECT_THROW(Message("User", "x"), InvalidValue);
  try {
    Message("tool", "x");
  } catch (const InvalidValue& e) {
    EXPECT_STREQ(e.what(), "invalid_role");
  }
}

struct RequestCase {
  const char* name;
  RequestFields fields;
  const char* failure;  // "" = valid
};

TEST(KiTypes, RequestValidatesInContractOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<RequestCase> cases = {
      {"blank model wins over empty messages", {.model = " \u00a0", .messages = {}}, "model_required"},
      {"no messages", {.model = "m", .messages = {}}, "messages_required"},
      {"defaults", {.model = "m", .messages = one_message()}, ""},
      {"tokens 0", {.model = "m", .messages = one_message(), .max_output_tokens = 0}, "invalid_token_limit"},
      {"tokens 1", {.model = "m", .messages = one_message(), .max_output_tokens = 1}, ""},
      {"tokens 32768", {.model = "m", .messages = one_message(), .max_output_tokens = 32768}, ""},
      {"tokens 32769", {.model = "m", .messages = one_message(), .max_output_tokens = 32769}, "invalid_token_limit"},
      {"timeout 0", {.model = "m", .messages = one_message(), .timeout_s = 0}, "invalid_timeout"},
      {"timeout 0.001", {.model = "m", .messages = one_message(), .timeout_s = 0.001}, ""},
      {"timeout 600", {.model = "m", .messages = one_message(), .timeout_s = 600}, ""},
      {"timeout 600.5", {.model = "m", .messages = one_message(), .timeout_s = 600.5}, "invalid_timeout"},
      {"timeout nan", {.model = "m", .messages = one_message(), .timeout_s = nan}, "invalid_timeout"},
      {"timeout inf", {.model = "m", .messages = one_message(), .timeout_s = inf}, "invalid_timeout"},
      {"temperature 0", {.model = "m", .messages = one_message(), .temperature = 0.0}, ""},
      {"temperature 2", {.model = "m", .messages = one_message(), .temperature = 2.0}, ""},
      {"temperature -0.1", {.model = "m", .messages = one_message(), .temperature = -0.1}, "invalid_temperature"},
      {"temperature 2.01", {.model = "m", .messages = one_message(), .temperature = 2.01}, "invalid_temperature"},
      {"temperature nan", {.model = "m", .messages = one_message(), .temperature = nan}, "invalid_temperature"},
      {"schema object", {.model = "m", .messages = one_message(), .response_schema = {{"type", "object"}}}, ""},
      {"schema array", {.model = "m", .messages = one_message(), .response_schema = nlohmann::ordered_json::array()}, "invalid_response_schema"},
      {"effort xhigh", {.model = "m", .messages = one_message(), .effort = "xhigh"}, ""},
      {"effort XHIGH", {.model = "m", .messages = one_message(), .effort = "XHIGH"}, "invalid_effort"},
      {"context 255", {.model = "m", .messages = one_message(), .context_tokens = 255}, "invalid_context"},
      {"context 256", {.model = "m", .messages = one_message(), .context_tokens = 256}, ""},
      {"context 4000000", {.model = "m", .messages = one_message(), .context_tokens = 4000000}, ""},
      {"context 4000001", {.model = "m", .messages = one_message(), .context_tokens = 4000001}, "invalid_context"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.fields), c.failure) << c.name;
}

TEST(KiTypes, RequestKeepsTheModelAsGiven) {
  const Request request({.model = " gpt ", .messages = one_message(), .max_output_tokens = 8192});
  EXPECT_EQ(request.model(), " gpt ");
  EXPECT_EQ(request.max_output_tokens(), 8192);
  EXPECT_DOUBLE_EQ(request.timeout_s(), 90.0);
  EXPECT_FALSE(request.temperature());
  EXPECT_TRUE(request.response_schema().is_null());
  EXPECT_EQ(request, Request({.model = " gpt ", .messages = one_message(), .max_output_tokens = 8192}));
}

}  // namespace
}  // namespace quorvel::ki_types
