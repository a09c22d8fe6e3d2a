#pragma once

#include <functional>
#include <string>

// Where the injector's own lines go: one replaceable writer. By default the
// app log's channel "einfuegen", each line read as "[----] einfuegen: "
// followed by the text; the delivery log installs itself here.
namespace quorvel::injector {

using Protokoll = std::function<void(const std::string&)>;

void setze_protokoll(Protokoll schreiber);  // empty: back to the app log
void protokoll_zeile(const std::string& zeile);

}  // namespace quorvel::injector
