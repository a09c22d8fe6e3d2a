#pragma once

#include <string_view>

// The test runner sets this variable per test (any non-empty value): an
// interface call from a foreign thread then raises instead of being carried
// to the interface thread, so a test shows the violation. Qt-free, so the
// test runner's main can name it.
namespace quorvel::fadenwache {

inline constexpr std::string_view STRENG_MARKE = "QUORVEL_FADEN_STRENG";

}  // namespace quorvel::fadenwache
