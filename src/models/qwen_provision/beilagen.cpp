#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/zufall.h"
#include "models/qwen_provision/intern.h"

// Licence and notice copies: shipped with the program, repeated beside what
// they belong to, rewritten only when their bytes differ.
namespace quorvel::qwen_provision::intern {

std::string quelle_lesen(const fs::path& pfad) {
  std::string bytes;
  if (auto ec = file_ops::read(pfad, bytes)) throw std::system_error(ec, "licence source");
  return bytes;
}

bool leer(std::string_view bytes) { return bytes.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

void beilage_setzen(const fs::path& ziel, std::string_view bytes, std::string_view praefix) {
  std::string da;
  if (auto ec = file_ops::read(ziel, da)) {
    if (ec != std::errc::no_such_file_or_directory) throw std::system_error(ec, "licence copy");
  } else if (da == bytes) {
    return;
  }
  // A name no second writer can meet: both instances write the same bytes,
  // and the rename puts one whole copy in place.
  atomic_file::Options teil;
  teil.partial = ziel.parent_path() / (std::string(praefix) + zufall::hex(16));
  if (auto ec = atomic_file::replace(ziel, bytes, teil)) throw std::system_error(ec, "licence copy");
}

}  // namespace quorvel::qwen_provision::intern
