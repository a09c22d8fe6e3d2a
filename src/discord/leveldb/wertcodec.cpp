#include "discord/leveldb/wertcodec.h"

#include "discord/leveldb/fehler.h"
#include "discord/leveldb/log.h"

namespace quorvel::discord::leveldb {

JsWert decode(const std::optional<std::string>& raw) {
  if (!raw || raw->empty() || ((*raw)[0] != 0 && (*raw)[0] != 1)) throw ProfileError("schema");
  const std::string_view body = std::string_view(*raw).substr(1);
  std::u16string text;
  if ((*raw)[0] == 1) {
    text.assign(body.begin(), body.end());
    for (char16_t& c : text) c = static_cast<char16_t>(c & 0xFF);
  } else {
    if (body.size() % 2 != 0) throw ProfileError("storage");
    text.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(body[i]) |
                                           (static_cast<std::uint8_t>(body[i + 1]) << 8)));
    }
  }
  try {
    return js_parse(text);
  } catch (const JsParseError&) {
    throw ProfileError("storage");
  }
}

std::string encode(const JsWert& wert, std::uint8_t prefix) {
  if (wert.ist<Undefined>()) throw ProfileError("schema");
  const std::u16string text = js_stringify(wert);
  std::string out(1, static_cast<char>(prefix));
  if (prefix != 0) {
    out.reserve(1 + text.size());
    for (const char16_t c : text) {
      if (c > 0xFF) throw ProfileError("schema");
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
  out.reserve(1 + 2 * text.size());
  for (const char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string resize(const std::string& raw, std::int64_t delta) {
  const auto [key1, p1] = get_varint(raw, 0);
  if (key1 != 8) throw ProfileError("schema");
  const auto [zeit, p2] = get_varint(raw, p1);
  (void)zeit;
  const auto [key2, p3] = get_varint(raw, p2);
  if (key2 != 16) throw ProfileError("schema");
  const auto [groesse, p4] = get_varint(raw, p3);
  if (p4 != raw.size()) throw ProfileError("schema");
  // Checked both ways: the counter is unsigned on disk, the change signed.
  std::uint64_t neu = groesse;
  if (delta < 0) {
    const auto weniger = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    if (weniger > groesse) throw ProfileError("schema");
    neu -= weniger;
  } else {
    if (static_cast<std::uint64_t>(delta) > UINT64_MAX - groesse) throw ProfileError("schema");
    neu += static_cast<std::uint64_t>(delta);
  }
  return raw.substr(0, p3) + put_varint(neu);
}

}  // namespace quorvel::discord::leveldb
