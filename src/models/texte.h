#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The interface's texts for what this area phrases itself (reason texts of
// the engine choice, the performance card): a translator the program
// registers, so this area stays free of the interface libraries.
namespace quorvel::modelltexte {

// Named values for a text's placeholders, already formatted.
using Werte = std::vector<std::pair<std::string, std::string>>;

// The translated text of `key`; the key itself while no translator is
// registered or when it fails.
std::string t(std::string_view key, const Werte& werte = {});
void set_uebersetzer(std::function<std::string(std::string_view key, const Werte& werte)> uebersetzer);

}  // namespace quorvel::modelltexte
