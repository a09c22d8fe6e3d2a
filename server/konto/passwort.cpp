#include "konto/passwort.h"

#include <sodium.h>

#include <stdexcept>

namespace quorvel::konto::passwort {

namespace {

// About 50 ms on this kind of machine; see the benchmark for the figure.
constexpr unsigned long long OPS = 2;
constexpr size_t MEM = 32ull * 1024 * 1024;

}  // namespace

std::string hashen(std::string_view passwort) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, passwort.data(), passwort.size(), OPS, MEM, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("[konto] password hash out of memory");
  return out;
}

bool pruefen(std::string_view gespeichert, std::string_view passwort) {
  if (gespeichert.empty()) return false;
  std::string s(gespeichert);
  return crypto_pwhash_str_verify(s.c_str(), passwort.data(), passwort.size()) == 0;
}

void blindpruefung(std::string_view passwort) {
  static const std::string blind = hashen("quorvel-blind");
  pruefen(blind, passwort);
}

}  // namespace quorvel::konto::passwort
