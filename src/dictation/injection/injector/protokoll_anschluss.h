#pragma once

#include <functional>
#include <string>

// Where the injector's own lines go: one replaceable writer. By default the
// delivery log (`_protokoll`), so every line of the injector's layers lands
// in quorvel.log as "[----] einfuegen: " followed by the text; tests put a
// collector here.
namespace quorvel::injector {

using Protokoll = std::function<void(const std::string&)>;

void setze_protokoll(Protokoll schreiber);  // empty: back to the app log
void protokoll_zeile(const std::string& zeile);

}  // namespace quorvel::injector
