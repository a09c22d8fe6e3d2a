#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// The one way to the model server: one completion request, its text back.
// Every failure is raised to the caller, who decides what it costs.
namespace quorvel::nachbearbeitung_modell {

struct Antwort {
  std::string text;  // trimmed at both ends
  double dauer_s;    // from sending until the answer was decoded
};

// The server answered something that is no completion.
class AntwortFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One request to the model at a time, whoever sends it: the stage's pieces
// and the speed measurement alike.
std::mutex& anfrage_sperre();

// Whatever answers a prompt the way a channel does (the channel itself, or a
// test's stand-in).
using Frage = std::function<Antwort(const std::string& prompt, int hoechstens_token,
                                    std::optional<double> zeitgrenze_s)>;

inline constexpr double STANDARD_ZEITGRENZE_S = 12.0;

class Kanal {
 public:
  // `schluessel`: the server's API key, sent with every request.
  explicit Kanal(std::string basis_url, double zeitgrenze_s = STANDARD_ZEITGRENZE_S, std::string schluessel = {});

  // `zeitgrenze_s` may shorten the channel's limit for this call (none or 0:
  // the channel's own), never lengthen it.
  Antwort frage(const std::string& prompt, int hoechstens_token,
                std::optional<double> zeitgrenze_s = std::nullopt) const;

  const std::string& basis_url() const { return basis_url_; }
  double zeitgrenze_s() const { return zeitgrenze_s_; }

 private:
  std::string basis_url_;
  double zeitgrenze_s_;
  std::string schluessel_;
};

}  // namespace quorvel::nachbearbeitung_modell
