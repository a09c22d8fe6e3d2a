#include <sys/syscall.h>
#include <unistd.h>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {

fs::path _neben(const fs::path& pfad) {
  fs::path neben = pfad;
  return neben.replace_extension(".json");
}

namespace intern {

Json lies_neben(const fs::path& pfad) noexcept {
  try {
    std::string text;
    if (file_ops::read(_neben(pfad), text)) return Json::object();
    Json daten = json_text::parse(text);
    return daten.is_object() ? daten : Json::object();
  } catch (...) {
    return Json::object();
  }
}

void schreibe_neben(const fs::path& pfad, const Json& daten) {
  const fs::path neben = _neben(pfad);
  // Named after the writer, so two threads never share a partial file.
  const fs::path teil = neben.string() + "." + std::to_string(::getpid()) + "." +
                        std::to_string(::syscall(SYS_gettid)) + ".teil";
  json_text::DumpOptions roh;
  roh.ensure_ascii = false;
  atomic_file::Options wie;
  wie.partial = teil;
  if (auto ec = atomic_file::replace(neben, json_text::dump(daten, roh), wie)) {
    throw fs::filesystem_error("side file", neben, ec);
  }
}

std::string als_text(const Json& daten, const char* key) {
  if (!daten.contains(key)) return {};
  const Json& wert = daten[key];
  if (wert.is_string()) return wert.get<std::string>();
  const bool leer = wert.is_null() || wert == false || wert == 0 || (wert.is_structured() && wert.empty());
  return leer ? std::string() : json_text::dump(wert);
}

}  // namespace intern
}  // namespace quorvel::rettung
