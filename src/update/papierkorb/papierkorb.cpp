#include "update/papierkorb/papierkorb.h"

#include <system_error>

#include "platform/papierkorb.h"
#include "update/papierkorb/daten_papierkorb.h"

namespace quorvel::papierkorb {

namespace fs = std::filesystem;

bool in_papierkorb(const fs::path& pfad) {
  try {
    std::error_code ec;
    const auto art = fs::symlink_status(pfad, ec).type();
    if (art != fs::file_type::regular) return art == fs::file_type::not_found;
    const fs::path absolut = fs::absolute(pfad).lexically_normal();
    // Where the bin would delete at once, the file stays.
    if (!daten_papierkorb::papierkorb_aus(absolut.string()).empty()) return false;
    const auto r = platform::papierkorb::verschieben(absolut);
    return r.code == 0 && !r.abgebrochen && fs::symlink_status(absolut, ec).type() == fs::file_type::not_found;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::papierkorb
