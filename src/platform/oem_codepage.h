#pragma once

#include <string>
#include <string_view>

// Console tools write their output in the system's OEM code page. This
// system has none: the simulated one is code page 850, tests may set another.
namespace quorvel::platform {

// `bytes` in the OEM code page as UTF-8; bytes that do not decode become
// U+FFFD. Never raises.
std::string oem_decode(std::string_view bytes);

// Test seam: the ICU converter name of the OEM code page ("ibm-850" by
// default; the empty text restores it).
void set_oem_codepage(std::string name);

}  // namespace quorvel::platform
