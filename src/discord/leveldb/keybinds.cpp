#include "discord/leveldb/keybinds.h"

#include <algorithm>
#include <cmath>

#include "discord/leveldb/fehler.h"

namespace quorvel::discord::leveldb {
namespace {

constexpr std::uint64_t GRENZE = 9007199254740992ull;  // 2^53: ids beyond it are not exact in the script

[[noreturn]] void schema() { throw ProfileError("schema"); }

bool ist_zahl(const JsWert& x) { return x.ist<Ganzzahl>() || x.ist<double>(); }

// A key of digits only, leading zeros allowed, below 2^53; none otherwise.
std::optional<std::uint64_t> key_wert(std::u16string_view key) {
  if (key.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  for (const char16_t c : key) {
    if (c < u'0' || c > u'9') return std::nullopt;
    wert = wert * 10 + static_cast<std::uint64_t>(c - u'0');
    if (wert >= GRENZE) return std::nullopt;
  }
  return wert;
}

std::u16string dezimal(std::uint64_t n) {
  const std::string s = std::to_string(n);
  return {s.begin(), s.end()};
}

}  // namespace

JsObjekt own_binding(const std::u16string& id) {
  JsObjekt b;
  b.set(u"id", id);
  b.set(u"enabled", true);
  b.set(u"action", u"PUSH_TO_MUTE");
  b.set(u"shortcut", JsArray{JsArray{0, F24_CODE, 1}});
  b.set(u"managed", false);
  b.set(u"params", JsObjekt{});
  return b;
}

bool truthy(const JsWert& x) {
  if (x.ist<Undefined>() || x.ist<std::nullptr_t>()) return false;
  if (const auto* b = x.als<bool>()) return *b;
  if (const auto* g = x.als<Ganzzahl>()) return g->ziffern != "0";
  if (const auto* d = x.als<double>()) return *d != 0 && !std::isnan(*d);
  if (const auto* s = x.als<std::u16string>()) return !s->empty();
  return true;
}

const JsWert& get(const JsWert& obj, std::u16string_view key) {
  if (const auto* o = obj.als<JsObjekt>()) {
    if (const JsWert* w = o->find(key)) return *w;
  }
  return UNDEFINED;
}

std::u16string prop_key(const JsWert& x) {
  if (const auto* s = x.als<std::u16string>()) return *s;
  if (const auto* b = x.als<bool>()) return *b ? u"true" : u"false";
  if (x.ist<std::nullptr_t>()) return u"null";
  if (x.ist<Undefined>()) return u"undefined";
  if (ist_zahl(x)) return js_number(x);
  return u"[object Object]";
}

bool is_num(const JsWert& x, long long n) {
  if (const auto* g = x.als<Ganzzahl>()) return g->ziffern == std::to_string(n);
  if (const auto* d = x.als<double>()) return *d == static_cast<double>(n);
  return false;
}

bool same(const JsWert& a, const JsWert& b) { return js_stringify(a) == js_stringify(b); }

JsObjekt spread(const JsWert& x) {
  if (const auto* o = x.als<JsObjekt>()) return *o;
  JsObjekt out;
  std::uint64_t i = 0;
  if (const auto* a = x.als<JsArray>()) {
    for (const JsWert& w : *a) out.set(dezimal(i++), w);
  } else if (const auto* s = x.als<std::u16string>()) {
    for (std::size_t p = 0; p < s->size(); ++p) {
      const bool paar = (*s)[p] >= 0xD800 && (*s)[p] <= 0xDBFF && p + 1 < s->size() && (*s)[p + 1] >= 0xDC00 &&
                        (*s)[p + 1] <= 0xDFFF;
      out.set(dezimal(i++), s->substr(p, paar ? 2 : 1));
      if (paar) ++p;
    }
  }
  return out;
}

void validate(const JsWert& v) {
  const auto* state = get(v, u"_state").als<JsObjekt>();
  if (!is_num(get(v, u"_version"), 5) || !state) schema();
  for (const auto& [key, binding] : state->eintraege()) {
    if (!binding.ist<JsObjekt>()) schema();
    const auto* id = get(binding, u"id").als<std::u16string>();
    if (!id || *id != key) schema();
    const auto* shortcut = get(binding, u"shortcut").als<JsArray>();
    if (!shortcut) schema();
    for (const JsWert& element : *shortcut) {
      const auto* triple = element.als<JsArray>();
      if (!triple || triple->size() != 3) schema();
    }
  }
}

std::optional<std::u16string> bestehende_stummschaltung(const JsWert& value) {
  const auto* state = get(value, u"_state").als<JsObjekt>();
  if (!state) return std::nullopt;
  for (const auto& [key, b] : state->eintraege()) {
    const auto* action = get(b, u"action").als<std::u16string>();
    const auto* enabled = get(b, u"enabled").als<bool>();
    if (b.ist<JsObjekt>() && action && *action == u"PUSH_TO_MUTE" && enabled && *enabled &&
        js_stringify(get(b, u"shortcut")) == u"[[0,135,1]]") {
      return key;
    }
  }
  return std::nullopt;
}

TransformErgebnis transform(const JsWert& v, const std::string& mode, const JsWert& receipt,
                            const std::u16string& target) {
  validate(v);
  JsWert out = v;
  JsObjekt& state = *out.als<JsObjekt>()->find(u"_state")->als<JsObjekt>();
  const auto entries = state.eintraege();
  if (truthy(receipt)) {
    const auto* ziel = get(receipt, u"target").als<std::u16string>();
    if (!ziel || *ziel != target) throw ProfileError("ownership");
    const std::u16string id = prop_key(get(receipt, u"id"));
    const JsWert* current = state.find(id);
    if (current && !same(*current, get(receipt, u"binding"))) throw ProfileError("changed");
    if (mode == "install" && current) return {std::move(out), receipt, std::nullopt};
    if (mode == "remove") {
      if (current) state.erase(id);
      return {std::move(out), nullptr, std::nullopt};
    }
  }
  if (mode == "remove") return {std::move(out), nullptr, std::nullopt};
  if (auto fremd = bestehende_stummschaltung(out)) return {std::move(out), nullptr, std::move(fremd)};
  for (const auto& [key, binding] : entries) {
    for (const JsWert& element : *get(binding, u"shortcut").als<JsArray>()) {
      const JsArray& triple = *element.als<JsArray>();
      if (is_num(triple[0], 0) && is_num(triple[1], F24_CODE)) throw ProfileError("conflict");
    }
  }
  std::uint64_t groesste = 0;
  for (const auto& [key, binding] : entries) {
    const auto wert = key_wert(key);
    if (!wert) schema();
    groesste = std::max(groesste, *wert);
  }
  const std::uint64_t neu = groesste + 1;
  if (neu >= GRENZE) schema();
  const std::u16string id = dezimal(neu);
  JsObjekt eigen = own_binding(id);
  state.set(id, eigen);
  JsObjekt beleg;
  beleg.set(u"schema", 1);
  beleg.set(u"target", target);
  beleg.set(u"id", id);
  beleg.set(u"binding", std::move(eigen));
  return {std::move(out), std::move(beleg), std::nullopt};
}

SoundErgebnis transform_sounds(const JsWert& value, const std::string& mode, const JsWert& receipt) {
  const JsWert& state = get(value, u"_state");
  const auto* liste = get(state, u"disabledSounds").als<JsArray>();
  if (!is_num(get(value, u"_version"), 1) || !state.ist<JsObjekt>() || !liste ||
      !std::all_of(liste->begin(), liste->end(), [](const JsWert& w) { return w.ist<std::u16string>(); })) {
    schema();
  }
  const JsWert& sounds = get(receipt, u"sounds");
  JsObjekt before = truthy(sounds) ? spread(sounds) : JsObjekt{};
  for (const auto& [name, wert] : before.eintraege()) {
    const bool ptt = name == PTT_SOUNDS[0] || name == PTT_SOUNDS[1];
    if (!ptt || wert != JsWert(false)) throw ProfileError("ownership");
  }
  JsWert out = value;
  JsArray& disabled = *out.als<JsObjekt>()->find(u"_state")->als<JsObjekt>()->find(u"disabledSounds")->als<JsArray>();
  if (mode == "install") {
    for (const char16_t* name : PTT_SOUNDS) {
      if (std::find(disabled.begin(), disabled.end(), JsWert(std::u16string(name))) != disabled.end()) continue;
      before.set(name, false);
      disabled.emplace_back(std::u16string(name));
    }
  } else if (mode == "remove") {
    std::erase_if(disabled, [&](const JsWert& w) { return before.find(*w.als<std::u16string>()) != nullptr; });
  } else {
    throw ProfileError("arguments");
  }
  return {std::move(out), std::move(before)};
}

}  // namespace quorvel::discord::leveldb
