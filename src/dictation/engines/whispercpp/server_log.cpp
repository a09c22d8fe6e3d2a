#include "dictation/engines/whispercpp/server_log.h"

#include <fstream>

#include "core/text/utf.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/whispercpp/programm.h"

namespace quorvel::whispercpp {

std::filesystem::path server_log_pfad() { return engines::appdata_dir() / "whispercpp.log"; }

std::int64_t server_log_begrenzen(const std::filesystem::path& pfad) noexcept {
  try {
    return engines::log_begrenzen(pfad, LOG_MAX_BYTES, LOG_BEHALTEN_BYTES, true);
  } catch (...) {
    return -1;
  }
}

std::string protokoll_ende(const std::filesystem::path& pfad, std::int64_t groesse, std::int64_t ab) {
  std::ifstream in(pfad, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  std::int64_t ende = in.tellg();
  if (ende < 0) return {};
  std::int64_t start = std::max<std::int64_t>(std::max<std::int64_t>(ab, 0), ende - groesse);
  if (start >= ende) return {};
  std::string bytes(static_cast<std::size_t>(ende - start), '\0');
  in.seekg(start);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
  return text::to_utf8(text::from_utf8(bytes));
}

std::string startfehler_text(std::optional<std::int64_t> code) {
  if (ist_ladercode(code.value_or(0))) {
    return ladepruefung::text_de_en(
        "Der Spracherkennung fehlt eine Windows-Systemdatei (Visual C++ Laufzeit). Installiere das 'Microsoft Visual "
        "C++ 2015-2022 Redistributable (x64)' und starte Quorvel neu.",
        "Speech recognition is missing a Windows system file (Visual C++ runtime). Install 'Microsoft Visual C++ "
        "2015-2022 Redistributable (x64)' and restart Quorvel.");
  }
  return ladepruefung::text_de_en(
      "Die Spracherkennung konnte nicht starten. Meist hilft ein Update des Grafiktreibers oder in den Einstellungen "
      "unter „Wo gerechnet wird“ der Prozessor.",
      "Speech recognition could not start. Updating the graphics driver or choosing the processor in the settings "
      "usually helps.");
}

}  // namespace quorvel::whispercpp
