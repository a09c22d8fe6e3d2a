#pragma once

#include <string>
#include <string_view>

#include "models/asr_integrity.h"
#include "models/model_manager/koordination.h"
#include "models/qwen_provision.h"

// Shared by the Qwen provisioning's own files.
namespace quorvel::qwen_provision::intern {

// All bytes of a shipped source; a missing or unreadable file raises
// std::system_error with the system's error.
std::string quelle_lesen(const fs::path& pfad);

// Empty, or nothing but ASCII white space.
bool leer(std::string_view bytes);

// Puts `bytes` at `ziel` unless it holds them already: through a fresh
// temporary file beside it whose name begins with `praefix`, forced to disk
// and renamed over the target. Nothing of the temporary file stays. Raises
// std::system_error.
void beilage_setzen(const fs::path& ziel, std::string_view bytes, std::string_view praefix);

// Runs `tun(report)` holding both download locks of `ziel`, the thread
// lock first: `report` is the lock file's heartbeat, feeding the target's
// waiters and then `progress`.
template <class Tun>
auto unter_sperren(const std::string& ziel, const downloader::Progress& progress, Tun&& tun) {
  model_manager::_thread_download faden(ziel, progress);
  asr_integrity::process_lock sperre(ziel, model_manager::_fanout(ziel, progress), model_manager::_lock_optionen());
  return tun(sperre.report());
}

}  // namespace quorvel::qwen_provision::intern
