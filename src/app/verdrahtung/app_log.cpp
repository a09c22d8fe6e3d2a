#include "app/verdrahtung/app_log.h"

#include <blake2.h>
#include <fmt/format.h>

#include <filesystem>

#include "core/call_stack.h"
#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "core/text/utf8_text.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::start {
namespace {

std::filesystem::path logpfad() { return config::appdata_dir() / "quorvel.log"; }

// A C++ failure carries no trace of where it was raised, so the locations
// are those of the place that caught it, from that frame outwards.
std::vector<std::string> orte_hier() {
  std::vector<std::string> orte;
  call_stack::walk([&](const call_stack::Frame& f) {
    // The frames of this file only show how the record was made.
    if (f.file.ends_with("app/verdrahtung/app_log.cpp")) return true;
    orte.push_back(std::filesystem::path(f.file).filename().string() + ":" + std::to_string(f.line) + ":" +
                   f.function);
    return true;
  });
  return orte;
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

std::string log_internal(std::string_view kontext, std::exception_ptr fehler) noexcept {
  std::string kennung;
  try {
    const std::string art = hotkeys::fehler_art(fehler);
    const std::vector<std::string> orte = orte_hier();
    kennung = fehler_kennung(kontext, art, orte);
    std::string block = "[" + kennung + "] " + std::string(kontext) + ": " + art + "\n";
    for (const auto& ort : orte) block += "  " + ort + "\n";
    logdatei::anhaengen(logpfad(), block + "\n");
  } catch (...) {
  }
  return kennung;
}

}  // namespace quorvel::start
