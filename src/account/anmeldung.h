#pragma once

#include <string>

// Sign-in, second factor, sign-up and Google sign-in as the sign-in dialog
// calls them. Each blocks its thread for the round trip and answers with a
// result, never an exception. Until the account client exists every call
// answers that there is no connection, as the translation key
// "konto.err.offline" that the caller shows through its translation.
namespace quorvel::account {

struct AccountState {
  // "need_2fa" asks for a second factor (the pending token in `message`),
  // "error" is a failed attempt (a sentence or translation key in `message`).
  std::string status;
  std::string message;
  // A refresh token the server has not rejected.
  bool angemeldet = false;

  bool is_logged_in() const { return angemeldet; }
};

struct SignupAntwort {
  bool ok = false;
  std::string message;
  bool mail_gesendet = false;
};

AccountState login(const std::string& email, const std::string& password);
AccountState login_2fa(const std::string& email, const std::string& pending, const std::string& code);
SignupAntwort signup(const std::string& email, const std::string& password);

}  // namespace quorvel::account

namespace quorvel::oauth_google {

// Google sign-in in the system browser.
account::AccountState login_google();

}  // namespace quorvel::oauth_google
