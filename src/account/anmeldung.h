#pragma once

#include <string>

#include "account/account.h"

// Sign-in, second factor and sign-up for a person not signed in on this PC,
// as the sign-in dialog calls them, and Google sign-in. Each blocks its
// worker thread for the round trip and answers with a result the interface
// shows directly, never an exception. Only a successful sign-in changes
// anything on disk.
namespace quorvel::account {

// The outcome of sign-up: whether the account was created, the sentence to
// show, and whether the confirmation mail went out (a created account whose
// mail did not go out is no plain success).
struct SignupAntwort {
  bool ok = false;
  std::string message;
  bool mail_gesendet = false;
};

// The signed-in state; or, storing nothing, "need_2fa" (the pending token in
// `message`), "device_limit" (the sentence, and the account's device
// sessions in `devices`) or "error" (the sentence). `replace` names the
// device session of an earlier device-limit answer this sign-in takes the
// place of.
AccountState login(const std::string& email, const std::string& password, const std::string& replace = {});
// The second step with the pending token of `login` and the code as typed;
// the e-mail is not sent.
AccountState login_2fa(const std::string& email, const std::string& pending, const std::string& code,
                       const std::string& replace = {});
SignupAntwort signup(const std::string& email, const std::string& password);

// A result that stores nothing: every field at its default but these.
AccountState ergebnis_zustand(const std::string& status, const std::string& message);

}  // namespace quorvel::account

namespace quorvel::oauth_google {

// Google sign-in in the system browser.
account::AccountState login_google();

}  // namespace quorvel::oauth_google
