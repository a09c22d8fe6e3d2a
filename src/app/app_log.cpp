#include "app/app_log.h"

#include <fmt/format.h>

#include <cstdint>

#include "app/fehler.h"
#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"

namespace quorvel::start {
namespace {

std::string kurzcode(std::string_view kontext) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : kontext) h = (h ^ c) * 16777619u;
  return fmt::format("I-{:04x}", (h ^ (h >> 16)) & 0xffff);
}

}  // namespace

void log_zeile(std::string_view kontext, std::string_view text) noexcept {
  try {
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log",
                        "[----] " + std::string(kontext) + ": " + log_schwaerzen::schwaerzen(std::string(text)));
  } catch (...) {
  }
}

std::string log_internal(std::string_view kontext, std::exception_ptr fehler) noexcept {
  std::string code;
  try {
    code = kurzcode(kontext);
    Fehler f = beschreibe(fehler);
    log_zeile(kontext, "[" + code + "] " + f.art + ": " + f.text);
  } catch (...) {
  }
  return code;
}

}  // namespace quorvel::start
