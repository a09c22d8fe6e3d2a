#pragma once

#include <string>

#include "account/account.h"

// Switching time-based one-time codes on and off for the signed-in account.
// The client keeps no two-factor state: the server knows whether it is on.
// Each call is one authorised request on a worker thread and never raises;
// `fehler` is empty on success and otherwise the sentence to show. Secrets,
// codes and backup codes are passed through, never stored or logged.
namespace quorvel::account {

struct TwofaEnroll {
  bool ok = false;
  // The new secret and its set-up link for authenticator apps, as the
  // server made them; two-factor is not on yet.
  std::string secret;
  std::string otpauth_url;
  std::string fehler;
};

struct TwofaVerify {
  bool ok = false;
  // As the server returned them.
  Json backup_codes = Json::array();
  std::string fehler;
};

struct TwofaDisable {
  bool ok = false;
  std::string fehler;
};

TwofaEnroll twofa_enroll();
// Switches two-factor on with the first code of the authenticator.
TwofaVerify twofa_verify(const std::string& code);
// Switches it off with a current code or a backup code.
TwofaDisable twofa_disable(const std::string& code);
// False whenever the answer is missing.
bool twofa_enabled();

}  // namespace quorvel::account
