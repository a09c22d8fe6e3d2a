#include "files/rechtsklick/programm.h"

#include <regex>
#include <system_error>
#include <typeinfo>

#include "core/logging.h"
#include "core/paths.h"

namespace quorvel::rechtsklick::programm {

bool ist_laufzeit_programm(const std::string& dateiname) {
  static const std::regex LAUFZEIT(R"((python|pythonw|py|pyw)(\d+(\.\d+)*)?\.exe)", std::regex::icase);
  return std::regex_match(dateiname, LAUFZEIT);
}

std::string symbol_fuer(const std::string& programm, const std::filesystem::path& app_wurzel) {
  if (programm.empty()) return {};
  if (!ist_laufzeit_programm(std::filesystem::path(programm).filename().string())) return programm;
  const auto ico = app_wurzel / "assets" / "quorvel.ico";
  std::error_code ec;
  return std::filesystem::is_regular_file(ico, ec) ? ico.string() : std::string();
}

std::optional<Basis> programm_basis(const Teile& teile) {
  try {
    Basis b;
    b.teile = teile();
    if (b.teile.empty()) throw std::runtime_error("no part");
    for (const auto& t : b.teile) {
      if (!b.basis.empty()) b.basis += ' ';
      b.basis += '"' + t.string() + '"';
    }
    b.symbol = symbol_fuer(b.teile.front().string(), paths::app_root());
    return b;
  } catch (const std::exception& e) {
    // The error text names the missing file; its kind says enough.
    logging::get("quorvel.eingaenge").info("Rechtsklick: kein startbares Programm ({})", typeid(e).name());
    return std::nullopt;
  }
}

}  // namespace quorvel::rechtsklick::programm
