#include "core/text/utf8_text.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::text {
namespace {

// Calls `each(step, sequence)` for every sequence of `bytes` in order until it
// returns false.
template <class Each>
void walk(std::string_view bytes, Each each) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (!each(step, bytes.substr(i, step.length))) return;
    i += step.length;
  }
}

}  // namespace

std::string repair_utf8(std::string_view bytes, std::string_view replacement) {
  std::string out;
  out.reserve(bytes.size());
  walk(bytes, [&](const Utf8Step& step, std::string_view sequence) {
    out += step.valid ? sequence : replacement;
    return true;
  });
  return out;
}

std::size_t utf8_length(std::string_view bytes) {
  std::size_t n = 0;
  walk(bytes, [&](const Utf8Step&, std::string_view) { return ++n, true; });
  return n;
}

std::string_view utf8_prefix(std::string_view bytes, std::size_t n) {
  std::size_t end = 0;
  std::size_t taken = 0;
  walk(bytes, [&](const Utf8Step& step, std::string_view) {
    if (taken == n) return false;
    ++taken;
    end += step.length;
    return true;
  });
  return bytes.substr(0, end);
}

std::string_view strip_utf8(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  walk(text, [&](const Utf8Step& step, std::string_view) {
    if (!step.valid || !is_space(step.value)) {
      begin = std::min(begin, at);
      end = at + step.length;
    }
    at += step.length;
    return true;
  });
  return begin < end ? text.substr(begin, end - begin) : text.substr(0, 0);
}

std::string lower_utf8(std::string_view text) { return to_utf8(lower(from_utf8(text))); }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string zitiert(std::string_view text) {
  const char q = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"' : '\'';
  std::string out(1, q);
  for (unsigned char c : text) {
    if (c == '\\' || c == static_cast<unsigned char>(q)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += q;
  return out;
}

std::string repr(std::string_view text) {
  const char q = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"' : '\'';
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(1, q);
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    const char32_t c = step.valid ? step.value : REPLACEMENT;
    const std::string_view roh = step.valid ? text.substr(i, step.length) : std::string_view("\xEF\xBF\xBD");
    i += step.length;
    if (c == U'\\' || c == static_cast<char32_t>(q)) {
      out += '\\';
      out += static_cast<char>(c);
      continue;
    }
    if (c == U'\t' || c == U'\n' || c == U'\r') {
      out += c == U'\t' ? "\\t" : c == U'\n' ? "\\n" : "\\r";
      continue;
    }
    const std::string_view kat = general_category(c);
    const bool unsichtbar = kat == "Cc" || kat == "Cf" || kat == "Cs" || kat == "Co" || kat == "Cn" || kat == "Zl" ||
                            kat == "Zp" || (kat == "Zs" && c != U' ');
    if (!unsichtbar) {
      out += roh;
      continue;
    }
    const int ziffern = c <= 0xff ? 2 : c <= 0xffff ? 4 : 8;
    out += ziffern == 2 ? "\\x" : ziffern == 4 ? "\\u" : "\\U";
    for (int k = ziffern - 1; k >= 0; --k) out += HEX[(c >> (4 * k)) & 15];
  }
  out += q;
  return out;
}

}  // namespace quorvel::text
