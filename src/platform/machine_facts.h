#pragma once

#include <string>

// Facts of this computer as Windows reports them, each read without a child
// process and the same in every run of one installation. None of them
// raises: a fact that cannot be read is the empty text.
namespace quorvel::platform {

// The network host name (GetComputerNameEx, physical DNS host name).
std::string host_name();
// PROCESSOR_ARCHITECTURE as Windows names it: "AMD64", "ARM64", "x86".
std::string processor_architecture();
// PROCESSOR_IDENTIFIER: the processor's family and maker, as in
// "Family 6, GenuineIntel".
std::string processor_identifier();

}  // namespace quorvel::platform
