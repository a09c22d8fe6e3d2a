#pragma once

#include <exception>
#include <string>

namespace quorvel::core {

// The text of a caught error for a log line or a status, whatever was thrown.
inline std::string ausnahme_text(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

}  // namespace quorvel::core
