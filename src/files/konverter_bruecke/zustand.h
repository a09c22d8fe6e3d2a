#pragma once

#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/einstellungen.h"
#include "core/logging.h"
#include "files/konverter_bruecke/konverter_bruecke.h"

// The bridge's private state, shared by its source files only.
namespace quorvel::konverter_bruecke {

struct KonverterBruecke::Zustand {
  config::Einstellungen* config = nullptr;
  // Guards the job bookkeeping; never held while the core, the queue or the
  // file system is asked or a signal is sent.
  mutable std::mutex lock;
  std::map<std::string, Akte> akten;
  bool geschlossen = false;
  // The tile's rule; interface thread only.
  std::string voreinstellung;
  std::string stufe;
  std::string art;
};

logging::Channel& log();
// One error line with the failure's kind (never its text, which may name a
// file) in place of the exception.
void log_fehler(std::string_view meldung, const std::exception_ptr& fehler);

}  // namespace quorvel::konverter_bruecke
