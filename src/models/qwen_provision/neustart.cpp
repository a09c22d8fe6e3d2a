#include "models/qwen_provision/intern.h"

// Starting the first download over: only unfinished files go, and only once
// the writer of each target has let go of it.
namespace quorvel::qwen_provision {

namespace {

// Holds the target's two locks, as its writer does, without a callback.
template <class Tun>
void wie_der_schreiber(const std::string& ziel, Tun&& tun) {
  model_manager::_thread_download faden(ziel, {});
  asr_integrity::process_lock sperre(ziel, {}, model_manager::_lock_optionen());
  tun();
}

}  // namespace

std::vector<std::string> restart_partial_download(const std::string& variant) {
  const std::string v = _variante(variant);
  const fs::path m = _ordner();
  std::vector<std::string> removed;
  wie_der_schreiber(model_path(), [&] {
    for (auto name : MODELL_NAMEN) model_manager::_remove_own_partial((m / name).string() + ".part", removed);
    model_manager::_remove_own_partial((m / MODELL_MARKER).string() + ".tmp", removed);
  });
  wie_der_schreiber(runtime_exe(v), [&] { model_manager::_remove_own_partial((m / RUNTIME().at(v).name).string() + ".part", removed); });
  return removed;
}

}  // namespace quorvel::qwen_provision
