#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every sentence the program addresses to the user through the main window's
// banner, with its severity. Only a severe message may show the banner; the
// others are collected quietly for the settings page. The same wording is
// kept once, with a count. The severity is settled at each calling place,
// never derived from the wording.
namespace quorvel::meldungen {

inline constexpr std::string_view SCHLIMM = "schlimm";
inline constexpr std::string_view LEISE = "leise";
inline constexpr std::size_t DECKEL = 200;

// The contract with the settings page: these four fields, in this order.
struct Eintrag {
  double zeit = 0;  // seconds since 1970; 0: no point in time
  std::string text;
  long anzahl = 1;
  std::string stufe;
};

// SCHLIMM for "schlimm" in any case with blanks around it, else LEISE: a
// mistyped severity silences a message rather than raising a banner.
std::string_view normstufe(std::optional<std::string_view> stufe);

class Meldungslog {
 public:
  explicit Meldungslog(long deckel = static_cast<long>(DECKEL));

  // Stores or merges the message; true when it may show the banner. A blank
  // text changes nothing and answers false. Without `zeit`, the current time.
  bool melde(std::string_view text, std::optional<std::string_view> stufe = LEISE,
             std::optional<double> zeit = std::nullopt);
  void leeren();
  // Copies, most recently reported first; at most max(0, grenze) of them.
  std::vector<Eintrag> eintraege(std::optional<long> grenze = std::nullopt) const;
  std::size_t size() const;

 private:
  std::size_t deckel_;
  mutable std::recursive_mutex lock_;
  std::vector<Eintrag> eintraege_;  // newest first
};

// The one log of the process.
Meldungslog& LOG();
bool melde(std::string_view text, std::optional<std::string_view> stufe = LEISE);
std::vector<Eintrag> eintraege(std::optional<long> grenze = std::nullopt);

}  // namespace quorvel::meldungen
