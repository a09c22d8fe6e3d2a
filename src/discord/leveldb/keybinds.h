#pragma once

#include <optional>
#include <string>

#include "discord/leveldb/js_wert.h"

// The pure logic over Discord's decoded key bindings and notification
// settings: our push-to-mute entry on F24 checked, added and taken out, and
// the two push-to-talk sounds switched off and back. Values are read with
// ECMAScript's meaning of truth, property access and equality; arguments are
// never changed.
namespace quorvel::discord::leveldb {

inline constexpr int F24_CODE = 135;
inline constexpr const char16_t* PTT_SOUNDS[] = {u"ptt_start", u"ptt_stop"};

// The own entry without its id, in the member order that reaches the disk.
JsObjekt own_binding(const std::u16string& id);

bool truthy(const JsWert& x);
const JsWert& get(const JsWert& obj, std::u16string_view key);
std::u16string prop_key(const JsWert& x);
bool is_num(const JsWert& x, long long n);
bool same(const JsWert& a, const JsWert& b);
JsObjekt spread(const JsWert& x);

// ProfileError "schema" when the value is not the shape we may change.
void validate(const JsWert& v);
// The key of the first enabled PUSH_TO_MUTE binding on exactly F24.
std::optional<std::u16string> bestehende_stummschaltung(const JsWert& value);

struct TransformErgebnis {
  JsWert value;
  JsWert receipt;  // null: none
  std::optional<std::u16string> fremd;  // a user-made binding on F24 stands
};
// `mode` is "install" or "remove". ProfileError "schema", "ownership",
// "changed" or "conflict".
TransformErgebnis transform(const JsWert& v, const std::string& mode, const JsWert& receipt,
                            const std::u16string& target);

struct SoundErgebnis {
  JsWert value;
  JsObjekt before;  // the sounds we switched off, each false
};
// ProfileError "schema", "ownership" or "arguments".
SoundErgebnis transform_sounds(const JsWert& value, const std::string& mode, const JsWert& receipt);

}  // namespace quorvel::discord::leveldb
