#include "platform/clipboard_synthesis.h"

#include <algorithm>

#include "platform/win32_types.h"

namespace quorvel::platform {
namespace {

// Windows derives every member of a family from any source in it.
struct Family {
  std::vector<std::uint32_t> sources;  // the one Windows prefers first
  std::vector<std::uint32_t> listed;   // the order it lists the derived ones in
};

const std::vector<Family>& families() {
  static const std::vector<Family> table = {
      {{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}, {CF_LOCALE, CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}},
      {{CF_DIB, CF_DIBV5, CF_BITMAP}, {CF_BITMAP, CF_DIB, CF_DIBV5}},
      {{CF_ENHMETAFILE, CF_METAFILEPICT}, {CF_METAFILEPICT, CF_ENHMETAFILE}},
  };
  return table;
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

std::optional<std::uint32_t> placed_source(const Family& family,
                                           const std::vector<std::uint32_t>& placed) {
  for (std::uint32_t source : family.sources) {
    if (contains(placed, source)) return source;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> synthesised_formats(const std::vector<std::uint32_t>& placed) {
  std::vector<std::uint32_t> derived;
  for (const auto& family : families()) {
    if (!placed_source(family, placed)) continue;
    for (std::uint32_t format : family.listed) {
      if (!contains(placed, format)) derived.push_back(format);
    }
  }
  return derived;
}

std::optional<std::uint32_t> synthesis_source(std::uint32_t format,
                                              const std::vector<std::uint32_t>& placed) {
  if (contains(placed, format)) return std::nullopt;
  for (const auto& family : families()) {
    if (contains(family.listed, format)) return placed_source(family, placed);
  }
  return std::nullopt;
}

}  // namespace quorvel::platform
