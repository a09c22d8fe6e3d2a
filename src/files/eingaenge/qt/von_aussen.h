#pragma once

#include <string>
#include <vector>

// The one door for files delivered from outside the converter's page; no Qt
// here, so start-up can hand files over before any interface exists.
namespace quorvel::eingaenge::bruecke {

// Any thread. Before a bridge exists the delivery waits and the bridge
// replays it on construction; afterwards it reaches the bridge's
// dateienAnnehmen on the interface thread. An empty list does nothing.
void von_aussen(const std::vector<std::string>& dateien, const std::string& quelle = "explorer");

}  // namespace quorvel::eingaenge::bruecke
