#include "platform/oem_codepage.h"

#include <unicode/ucnv.h>

#include <mutex>
#include <vector>

namespace quorvel::platform {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::string& codepage() {
  static std::string name = "ibm-850";
  return name;
}

}  // namespace

void set_oem_codepage(std::string name) {
  std::lock_guard guard(lock());
  codepage() = name.empty() ? "ibm-850" : std::move(name);
}

std::string oem_decode(std::string_view bytes) {
  std::string name;
  {
    std::lock_guard guard(lock());
    name = codepage();
  }
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  UConverter* from = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) return std::string(bytes);
  UConverter* to = ucnv_open("utf-8", &status);
  if (U_FAILURE(status)) {
    ucnv_close(from);
    return std::string(bytes);
  }
  // Undecodable bytes become U+FFFD, which is ICU's default substitution
  // towards Unicode.
  std::vector<char> out(bytes.size() * 4 + 4);
  char* target = out.data();
  const char* source = bytes.data();
  ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &status);
  ucnv_close(from);
  ucnv_close(to);
  if (U_FAILURE(status)) return std::string(bytes);
  return std::string(out.data(), target);
}

}  // namespace quorvel::platform
