#include "app/verdrahtung/app_log.h"

#include <blake2.h>
#include <fmt/format.h>

#include <filesystem>

#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "core/text/utf8_text.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::verdrahtung {
namespace {

std::filesystem::path logpfad() { return config::appdata_dir() / "quorvel.log"; }

// A C++ failure carries no trace of where it was raised, so the location is
// the place that caught it.
std::string ort_text(const std::source_location& ort) {
  return std::filesystem::path(ort.file_name()).filename().string() + ":" + std::to_string(ort.line()) + ":" +
         ort.function_name();
}

}  // namespace

std::string fehler_kennung(std::string_view kontext, std::string_view art, const std::vector<std::string>& orte) {
  std::string text = std::string(kontext) + "|" + std::string(art) + "|";
  for (std::size_t i = 0; i < orte.size(); ++i) text += (i ? "|" : "") + orte[i];
  text = text::repair_utf8(text, "?");
  unsigned char digest[3];
  blake2s(digest, text.data(), nullptr, sizeof digest, text.size(), 0);
  return fmt::format("{:02x}{:02x}{:02x}", digest[0], digest[1], digest[2]);
}

void log_zeile(std::string_view kontext, std::string_view text) noexcept {
  try {
    logdatei::anhaengen(logpfad(),
                        "[----] " + std::string(kontext) + ": " + log_schwaerzen::schwaerzen(std::string(text)));
  } catch (...) {
  }
}

std::string log_internal(std::string_view kontext, std::exception_ptr fehler, std::source_location ort) noexcept {
  std::string kennung;
  try {
    const std::string art = hotkeys::fehler_art(fehler);
    const std::vector<std::string> orte{ort_text(ort)};
    kennung = fehler_kennung(kontext, art, orte);
    std::string block = "[" + kennung + "] " + std::string(kontext) + ": " + art + "\n";
    for (const auto& ort : orte) block += "  " + ort + "\n";
    logdatei::anhaengen(logpfad(), block + "\n");
  } catch (...) {
  }
  return kennung;
}

}  // namespace quorvel::verdrahtung
