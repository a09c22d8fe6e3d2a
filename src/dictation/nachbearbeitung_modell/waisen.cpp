#include "dictation/nachbearbeitung_modell/waisen.h"

#include "core/config_appdata.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

namespace quorvel::nachbearbeitung_modell {

std::filesystem::path _pid_datei() { return config::appdata_dir() / "nachbearbeitung-server.pid"; }

void waisen_aufraeumen(std::chrono::milliseconds warten) {
  whispercpp::orphan_beenden(_pid_datei(), SERVER_EXE, warten);
}

}  // namespace quorvel::nachbearbeitung_modell
