#pragma once

#include <functional>
#include <map>
#include <string>

// The interface's translation as the injector needs it for its sentences to
// the user. Injection links no widget library, so the program installs the
// widget layer's translation here when it wires its parts together.
namespace quorvel::injector {

using Werte = std::map<std::string, std::string>;
using Uebersetzer = std::function<std::string(const std::string& key, const Werte& werte)>;

// Empty: no translation installed, every key comes back as itself.
void setze_uebersetzer(Uebersetzer uebersetzer);

// The key's text with the named values filled into its {name} placeholders.
// Never raises: a translation that fails leaves the key itself.
std::string t(const std::string& key, const Werte& werte = {});

}  // namespace quorvel::injector
