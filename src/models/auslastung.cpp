#include "models/auslastung.h"

#include <algorithm>
#include <string>

#include "core/text/utf8_text.h"

namespace quorvel::auslastung {

bool rechnet_auf_gpu(std::string_view backend, std::optional<std::string_view> variant) {
  if (backend != "whispercpp") return false;
  const std::string bauart = text::lower_utf8(text::strip_utf8(variant.value_or("")));
  return bauart.empty() || std::find(GPU_BAUARTEN.begin(), GPU_BAUARTEN.end(), bauart) != GPU_BAUARTEN.end();
}

}  // namespace quorvel::auslastung
