#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// The badge showcase: which of the pieces a user chose or stored are kept.
// Qt-free.
namespace quorvel::fenster::vitrine {

// The pieces trimmed, in their order, keeping only reached ones, each once,
// and at most `hoechstens`.
std::vector<std::string> filtern(const std::vector<std::string>& stuecke, const std::set<std::string>& erreicht,
                                 std::size_t hoechstens);

// The stored setting cut at every ",".
std::vector<std::string> zerlegen(const std::string& gespeichert);

// Joined with "," and no blanks, as it is stored.
std::string verbinden(const std::vector<std::string>& kennungen);

}  // namespace quorvel::fenster::vitrine
