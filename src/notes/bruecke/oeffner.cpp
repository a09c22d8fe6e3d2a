#include "notes/bruecke/oeffner.h"

#include <string_view>

#include "platform/shell_open.h"

namespace quorvel::sprachnotizen_bruecke {

void oeffnen_im_explorer(const std::string& argument, bool roh) {
  constexpr std::string_view MARKE = "/select,";
  if (roh && argument.rfind(MARKE, 0) == 0) {
    std::string datei = argument.substr(MARKE.size());
    if (datei.size() >= 2 && datei.front() == '"' && datei.back() == '"') datei = datei.substr(1, datei.size() - 2);
    platform::im_dateimanager_zeigen(datei);
    return;
  }
  // A failed start goes unnoticed, as a click on a dead link would.
  platform::shell_open(argument);
}

}  // namespace quorvel::sprachnotizen_bruecke
