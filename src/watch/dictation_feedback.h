#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "core/http_client.h"

// One explicit rating of one dictation as a report: the texts the user saw
// in the rating dialog and a few fields, sealed for the operator and sent
// once through the feedback mailbox, bound to the signed-in account.
namespace quorvel::dictation_feedback {

inline constexpr std::size_t MAX_REPORT_BYTES = 200000;

// A refusal of this module; its text is its category ("invalid", "secret",
// "too_long", "account", "unavailable", "network") and never any content.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Felder {
  std::string status;
  std::string model;
  std::string provider;
};

// Whether a text holds something that looks like a key or a token.
bool _geheim(const std::string& text);

// The report text. Raises ReportError "invalid", "secret" or "too_long".
std::string report_text(const std::string& original, const std::string& result, const std::string& rating,
                        const std::string& comment, const Felder& felder = {});

struct Versand {
  // The operator's public key (32 raw bytes), empty when none is at hand.
  std::function<std::string()> mailbox_key;
  // False once this report may no longer be sent.
  std::function<bool()> still_valid;
  std::string version;
  std::string language;
  std::string request_id;
  // Sends the prepared request (tests); none: the program's HTTP client,
  // which follows no redirect.
  std::function<http::Antwort(const http::Anfrage&)> opener;
};

// Sends the report of the account `owner` (its account key). Returns when
// the mailbox accepted it; raises ReportError for a refusal of its own, and
// lets envelope and HTTP errors pass.
void send_report(const std::string& text, const std::string& owner, const Versand& versand);

}  // namespace quorvel::dictation_feedback
