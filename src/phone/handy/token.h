#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// The one-time pairing tokens behind every pairing code: issued with an
// absolute expiry, each spent exactly once (also when the pairing fails
// afterwards), kept only in memory. Qt-free.
namespace quorvel::handy::token {

inline constexpr int TOKEN_SEKUNDEN = 600;

class TokenVerwaltung {
 public:
  // `uhr`: Unix seconds with fraction; the wall clock unless a test passes
  // a virtual one.
  explicit TokenVerwaltung(int gueltig_sekunden = TOKEN_SEKUNDEN, std::function<double()> uhr = {});

  // A fresh 16-byte token and its expiry: valid while the clock reads below
  // trunc(now) + validity.
  std::pair<std::string, std::int64_t> neu();
  bool verbrauche(const std::string& token);
  void widerrufe_alle();
  std::size_t anzahl_offen();

 private:
  void aufraeumen(double jetzt);

  int gueltig_;
  std::function<double()> uhr_;
  std::mutex lock_;
  std::map<std::string, std::int64_t> offen_;
};

}  // namespace quorvel::handy::token
