#include "dictation/engines/whispercpp/protokoll.h"

#include <string>

#include "core/logdatei.h"
#include "core/text/utf.h"
#include "dictation/engines/dienste.h"

namespace quorvel::whispercpp {

namespace {

std::string zeile_bauen(std::string_view zeile, std::string_view code) {
  std::string line = "[" + std::string(code.empty() ? "----" : code) + "] " + std::string(zeile) + "\n";
  return text::to_utf8(text::from_utf8(line));
}

}  // namespace

void protokoll(std::string_view zeile, std::string_view code) noexcept {
  try {
    // Through the log file helper, which keeps the file within its size.
    (void)logdatei::anhaengen(engines::appdata_dir() / "quorvel.log", zeile_bauen(zeile, code));
  } catch (...) {
  }
}

}  // namespace quorvel::whispercpp
