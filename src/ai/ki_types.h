#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The one contract between the program's AI text features and whichever
// provider serves them. Records are immutable and valid once they exist, so
// they pass between threads freely; the cancel signal is the only shared,
// changing object.
namespace quorvel::ki_types {

// Effort levels from the least to the most: the order ranks them.
inline constexpr std::array<std::string_view, 8> STUFEN = {
    "none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"};

// A record built with a value out of range; what() is exactly the code of
// the first failing check ("invalid_role", "model_required", ...). A fault
// of the caller, never a ProviderError.
class InvalidValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class Message {
 public:
  // role: "system", "user" or "assistant"; content may be empty.
  Message(std::string role, std::string content);

  const std::string& role() const { return role_; }
  const std::string& content() const { return content_; }
  bool operator==(const Message&) const = default;

 private:
  std::string role_;
  std::string content_;
};

struct RequestFields {
  std::string model{};  // kept as given, not trimmed
  std::vector<Message> messages{};
  long long max_output_tokens = 2048;
  double timeout_s = 90.0;
  std::optional<double> temperature = std::nullopt;  // absent: the provider's own default
  nlohmann::ordered_json response_schema = nullptr;  // null: absent, else an object
  std::optional<std::string> effort = std::nullopt;  // one of STUFEN
  std::optional<long long> context_tokens = std::nullopt;
  bool operator==(const RequestFields&) const = default;
};

class Request {
 public:
  // Validates in the contract's order; throws InvalidValue.
  explicit Request(RequestFields fields);

  const std::string& model() const { return f_.model; }
  const std::vector<Message>& messages() const { return f_.messages; }
  long long max_output_tokens() const { return f_.max_output_tokens; }
  double timeout_s() const { return f_.timeout_s; }
  const std::optional<double>& temperature() const { return f_.temperature; }
  const nlohmann::ordered_json& response_schema() const { return f_.response_schema; }
  const std::optional<std::string>& effort() const { return f_.effort; }
  const std::optional<long long>& context_tokens() const { return f_.context_tokens; }
  bool operator==(const Request&) const = default;

 private:
  RequestFields f_;
};

// A confirmed, complete answer; not validated.
struct Reply {
  std::string text;
  std::string model;  // the model that answered
  std::optional<long long> input_tokens = std::nullopt;
  std::optional<long long> output_tokens = std::nullopt;
  bool operator==(const Reply&) const = default;
};

// The one error a provider lets out. Its code is always one of CODES and is
// also its whole message: no provider text, status or key ever rides along.
class ProviderError : public std::runtime_error {
 public:
  static constexpr std::array<std::string_view, 13> CODES = {
      "auth",      "rate_limit", "quota",   "model_missing",    "context_limit",
      "timeout",   "network",    "cancelled", "refusal",        "invalid_response",
      "incomplete", "memory",    "internal"};

  // Any word outside CODES becomes "internal".
  explicit ProviderError(std::string_view code);
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// Every transport and every wrapper of one. generate streams increments to
// on_delta and returns only a complete answer; cancellation, running out of
// time and a partial answer raise ProviderError ("cancelled", "timeout",
// "incomplete"); once `cancelled` is set it never returns successfully; no
// retry, no other model, no other provider; nothing sensitive is logged.
class Provider {
 public:
  virtual ~Provider() = default;
  virtual Reply generate(const Request& request, std::stop_token cancelled,
                         const std::function<void(std::string_view)>& on_delta) = 0;
};

// Finds the provider for (provider kind, model, account id, tool id), or
// raises ProviderError.
using ProviderResolver = std::function<std::shared_ptr<Provider>(
    const std::string& kind, const std::string& model, const std::string& account_id,
    const std::string& tool_id)>;

}  // namespace quorvel::ki_types
