#include "app/start/faehigkeiten_kind.h"

#include <string>
#include <string_view>

#include "app/anlauf/entscheidung.h"
#include "platform/process.h"

namespace quorvel::start {
namespace {

// The last line of `ausgabe` that reads as capabilities: a library the
// probe loads may print there first.
std::optional<konverter::ziele::Faehigkeiten> letzte_zeile(const std::string& ausgabe) {
  std::size_t ende = ausgabe.size();
  while (ende > 0) {
    const std::size_t anfang = ausgabe.rfind('\n', ende - 1);
    const std::size_t von = anfang == std::string::npos ? 0 : anfang + 1;
    if (auto f = konverter::ziele::faehigkeiten_aus_text(std::string_view(ausgabe).substr(von, ende - von))) return f;
    if (anfang == std::string::npos) break;
    ende = anfang;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> eigenes_startprogramm() {
  const auto exe = platform::own_executable();
  std::error_code ec;
  if (exe.empty() || !std::filesystem::is_regular_file(exe.parent_path() / anlauf::OHNE_QT_DATEI, ec)) {
    return std::nullopt;
  }
  return exe;
}

std::optional<konverter::ziele::Faehigkeiten> faehigkeiten_im_kind(const std::filesystem::path& programm,
                                                                    std::chrono::milliseconds frist) {
  // Always by its path: a bare name would be looked up on the search path.
  if (!programm.has_parent_path()) return std::nullopt;
  platform::ProcessRequest auftrag;
  auftrag.program = programm.string();
  auftrag.arguments = {std::string(anlauf::FAEHIGKEITEN_SCHALTER)};
  auftrag.timeout = frist;
  const auto lauf = platform::run_process(auftrag);
  if (!lauf.ok() || lauf.value.exit_code != 0) return std::nullopt;
  return letzte_zeile(lauf.value.out);
}

}  // namespace quorvel::start
