#include "account/konto_protokoll.h"

#include <string>

#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"

namespace quorvel::account::konto_protokoll {

void zeile(std::string_view text, std::string_view zeilenende) noexcept {
  try {
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log",
                        log_schwaerzen::schwaerzen("[----] " + std::string(text)) + std::string(zeilenende));
  } catch (...) {
  }
}

}  // namespace quorvel::account::konto_protokoll
