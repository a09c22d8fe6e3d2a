#include "dictation/triggers/hotkeys/protokoll.h"

#include <cxxabi.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "core/call_stack.h"

namespace quorvel::hotkeys {
namespace {

std::mutex schreiber_sperre;
std::shared_ptr<const Schreiber> schreiber_jetzt;

std::string fehler_text(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string fehler_art(std::exception_ptr fehler) {
  if (!fehler) return "unknown";
  try {
    std::rethrow_exception(fehler);
  } catch (...) {
    const std::type_info* typ = abi::__cxa_current_exception_type();
    return typ ? call_stack::demangle(typ->name()) : "unknown";
  }
}

void setze_protokoll(Schreiber schreiber) {
  auto neu = schreiber ? std::make_shared<const Schreiber>(std::move(schreiber)) : nullptr;
  std::lock_guard guard(schreiber_sperre);
  schreiber_jetzt = std::move(neu);
}

void _melde(std::string_view kontext, std::exception_ptr fehler) noexcept {
  std::shared_ptr<const Schreiber> schreiber;
  {
    std::lock_guard guard(schreiber_sperre);
    schreiber = schreiber_jetzt;
  }
  try {
    if (schreiber) {
      (*schreiber)(kontext, fehler);
    } else {
      _protokoll_vorgabe(kontext, fehler);
    }
  } catch (...) {
  }
}

void _protokoll_vorgabe(std::string_view kontext, std::exception_ptr fehler) noexcept {
  try {
    std::string zeile = "hotkeys " + std::string(kontext) + ": " + fehler_art(fehler) + ": " + fehler_text(fehler);
    call_stack::walk([&](const call_stack::Frame& f) {
      zeile += "\n  " + call_stack::describe(f);
      return true;
    });
    std::fprintf(stderr, "%s\n", zeile.c_str());
  } catch (...) {
  }
}

}  // namespace quorvel::hotkeys
