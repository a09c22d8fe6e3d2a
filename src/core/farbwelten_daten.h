#pragma once

#include <string>
#include <utility>
#include <vector>

// The eight colour worlds with all their tokens, in table order. Generated at
// build time from farbwelten_daten.json, the one source of these values.
namespace quorvel::farbwelten_daten {

struct Welt {
  std::string id, name, name_en;
  // The 45 tokens in their stored order, colours as upper-case #RRGGBB.
  std::vector<std::pair<std::string, std::string>> token;

  const std::string& farbe(const std::string& name) const;
};

const std::vector<Welt>& WELTEN();

}  // namespace quorvel::farbwelten_daten
