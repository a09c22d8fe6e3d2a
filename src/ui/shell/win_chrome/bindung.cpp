#include "ui/shell/win_chrome/bindung.h"

namespace quorvel::ui_qml::win_chrome::bindung {

std::shared_ptr<platform::ChromeApi> user32() {
  auto api = platform::chrome_api();
  if (!api) throw KeinFenstersystem();
  return api;
}

}  // namespace quorvel::ui_qml::win_chrome::bindung
