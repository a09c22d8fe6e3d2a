#pragma once

#include <string>
#include <string_view>
#include <vector>

// Thread names: Linux keeps 15 bytes of one, our logs and accounting want
// the full name. Each named thread is listed here until it ends.
namespace quorvel::fadennamen {

// Names the calling thread: the system gets `kurz` (empty: the name's first
// 15 bytes, never half a character), the registry the full name. Naming a
// thread again replaces its entry; the entry goes when the thread ends.
void benennen(std::string_view name, std::string_view kurz = {});

// The system's form of a name: at most 15 bytes, cut before a character
// that would not fit whole.
std::string kurzform(std::string_view name);

// Full names of the live named threads that begin with `praefix`, sorted by
// code point, duplicates kept.
std::vector<std::string> lebende(std::string_view praefix = {});

}  // namespace quorvel::fadennamen
