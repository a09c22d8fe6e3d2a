#pragma once

#include <string>
#include <string_view>

#include "files/rechtsklick/menue_layout.h"

namespace quorvel::rechtsklick::intern_layout {

inline std::string klein(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
inline bool im_test() { return layout::im_test(); }

}  // namespace quorvel::rechtsklick::intern_layout
