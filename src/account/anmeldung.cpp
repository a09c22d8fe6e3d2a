#include "account/anmeldung.h"

namespace quorvel::account {
namespace {

constexpr const char* OFFLINE = "konto.err.offline";

}  // namespace

AccountState login(const std::string&, const std::string&) { return AccountState{"error", OFFLINE, false}; }

AccountState login_2fa(const std::string&, const std::string&, const std::string&) {
  return AccountState{"error", OFFLINE, false};
}

SignupAntwort signup(const std::string&, const std::string&) { return SignupAntwort{false, OFFLINE, false}; }

}  // namespace quorvel::account

namespace quorvel::oauth_google {

account::AccountState login_google() { return account::AccountState{"error", "konto.err.offline", false}; }

}  // namespace quorvel::oauth_google
