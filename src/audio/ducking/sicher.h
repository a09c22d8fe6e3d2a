#pragma once

#include <functional>
#include <optional>

// One audio call that may fail without ending the job around it: the failure
// is logged at debug and the caller goes on with its fallback.
namespace quorvel::daempfung {

bool _sicher(const std::function<void()>& fn) noexcept;
std::optional<double> _sicher(const std::function<double()>& fn) noexcept;

}  // namespace quorvel::daempfung
