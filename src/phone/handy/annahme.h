#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "phone/handy/umschlag.h"

// The roles of the home-network receiver that the mailbox fetcher hands its
// envelopes to: the acceptance chain and its note store. The receiver itself
// lives elsewhere; here only what the fetcher calls. Qt-free.
namespace quorvel::handy::empfang {

class Ablage {
 public:
  virtual ~Ablage() = default;
  // The stored note entry of that id, or none; never raises for an unknown id.
  virtual std::optional<nlohmann::ordered_json> finde(const std::string& notiz_id) const = 0;
};

class Annahme {
 public:
  virtual ~Annahme() = default;
  virtual const Ablage& ablage() const = 0;
  // The receiver's check chain: (code, answer); every answer but a 200
  // holds "fehler". A bad envelope raises nothing.
  virtual std::pair<int, nlohmann::ordered_json> nimm(std::string_view roh,
                                                      const std::optional<umschlag::Kopf>& kopf) = 0;
};

}  // namespace quorvel::handy::empfang
