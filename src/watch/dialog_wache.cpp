#include "watch/dialog_wache.h"

#include <typeinfo>

#include "core/call_stack.h"
#include "core/logging.h"

namespace quorvel::dialog_wache {

std::string DialogWache::name() const {
  std::lock_guard lock(lock_);
  return name_;
}

std::optional<std::int64_t> DialogWache::belegen(const std::string& name) noexcept {
  {
    std::lock_guard lock(lock_);
    if (offen_marke_ == 0) {
      try {
        name_ = name;
      } catch (...) {
      }
      offen_marke_ = ++marke_;
      return offen_marke_.load();
    }
    ++abgewiesen;
  }
  hole_nach_vorn();
  return std::nullopt;
}

void DialogWache::freigeben(std::optional<std::int64_t> marke) noexcept {
  if (!marke || *marke == 0) return;
  std::lock_guard lock(lock_);
  if (offen_marke_ != *marke) return;
  offen_marke_ = 0;
  name_.clear();
}

void DialogWache::zuruecksetzen() noexcept {
  std::lock_guard lock(lock_);
  offen_marke_ = 0;
  name_.clear();
  abgewiesen = 0;
}

void DialogWache::hole_nach_vorn() noexcept {
  if (!nach_vorn_) return;
  try {
    nach_vorn_();
  } catch (const std::exception& e) {
    logging::get("dialog_wache")
        .log(logging::Level::Debug, "Dialog nach vorn holen ging nicht",
             call_stack::demangle(typeid(e).name()) + ": " + e.what());
  } catch (...) {
    logging::get("dialog_wache").log(logging::Level::Debug, "Dialog nach vorn holen ging nicht");
  }
}

}  // namespace quorvel::dialog_wache
