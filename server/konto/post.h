#pragma once

// Outgoing mail: SMTP through libcurl when configured, otherwise one .eml
// file per mail in the outbox folder, whose path is logged.

#include <filesystem>
#include <string>

namespace quorvel::konto {

struct Einstellungen;

class Post {
 public:
  explicit Post(const Einstellungen& e);
  // True when the mail went out (or was written).
  bool senden(const std::string& an, const std::string& betreff, const std::string& text) const;
  std::filesystem::path ausgang() const { return ausgang_; }

 private:
  std::filesystem::path ausgang_;
  std::string smtp_url_, absender_, benutzer_, passwort_;
};

}  // namespace quorvel::konto
