#include "records/diktat_journal/intern.h"

#include <sys/stat.h>

#include <cxxabi.h>

#include <exception>

#include "core/call_stack.h"

namespace quorvel::diktat_journal {

std::optional<double> mtime(const std::filesystem::path& pfad) {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string fehler_text() {
  const std::type_info* typ = abi::__cxa_current_exception_type();
  std::string text = typ != nullptr ? call_stack::demangle(typ->name()) : std::string("unbekannt");
  try {
    throw;
  } catch (const std::exception& e) {
    text += std::string(": ") + e.what();
  } catch (...) {
    text += ": ";
  }
  return text;
}

}  // namespace quorvel::diktat_journal
