#include "dictation/correction/ki_dictation_corrector/contract.h"

#include <algorithm>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/prompts.h"
#include "dictation/correction/ki_dictation_corrector/schema.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

std::string payload_text(const ojson& payload) {
  return json_text::dump(payload, {.ensure_ascii = false});
}

bool language_tag(std::string_view language) {
  static const text::Regex tag = compile(U"[a-zA-Z]{2,3}(?:[-_][a-zA-Z]{2})?");
  return tag.fullmatch(text::from_utf8(language)).has_value();
}

bool has_exactly(const ojson& object, std::initializer_list<std::string_view> keys) {
  return object.is_object() && object.size() == keys.size() &&
         std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return object.contains(key); });
}

// Control, format, surrogate, private-use and unassigned characters, and
// line and paragraph separators: an edit never carries a tab or a break.
bool forbidden_in_edit(char32_t c) {
  const std::string_view category = text::general_category(c);
  return category.front() == 'C' || category == "Zl" || category == "Zp";
}

std::optional<std::u32string> edit_text(const ojson& value, std::size_t cap) {
  if (!value.is_string()) return std::nullopt;
  std::u32string text = text::from_utf8(value.get_ref<const std::string&>());
  if (text.empty() || text.size() > cap) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), forbidden_in_edit)) return std::nullopt;
  return text;
}

std::optional<ReplyEdit> shaped_edit(const ojson& item, const std::vector<Segment>& segments,
                                     bool contextual, bool basic_only) {
  const bool plain = has_exactly(item, {"segment_id", "source", "replacement"});
  if (!plain && !(contextual && has_exactly(item, {"segment_id", "source", "replacement", "occurrence"}))) {
    return std::nullopt;
  }
  const ojson& id = item["segment_id"];
  if (!id.is_string() || std::none_of(segments.begin(), segments.end(),
                                      [&](const Segment& s) { return s.id == id.get_ref<const std::string&>(); })) {
    return std::nullopt;
  }
  auto source = edit_text(item["source"], basic_only ? MAX_BASIC_ANCHOR_LENGTH : MAX_SOURCE_LENGTH);
  auto replacement = edit_text(item["replacement"], basic_only ? MAX_BASIC_ANCHOR_LENGTH : MAX_REPLACEMENT_LENGTH);
  if (!source || !replacement) return std::nullopt;
  return ReplyEdit{id.get<std::string>(), std::move(*source), std::move(*replacement),
                   plain ? ojson(nullptr) : item["occurrence"]};
}

}  // namespace

std::string to_string(const CorrectionResult& result) {
  return "CorrectionResult(status='" + result.status + "')";
}

std::string _user_payload(const std::vector<Segment>& segments, const std::vector<Spelling>& spellings,
                          std::string_view language) {
  ojson payload = {{"segments", ojson::array()}, {"confirmed_spellings", ojson::array()}};
  for (const Segment& s : segments) {
    payload["segments"].push_back({{"id", s.id}, {"text", text::to_utf8(s.text)}});
  }
  for (const auto& [heard, written] : spellings) {
    payload["confirmed_spellings"].push_back({{"heard", heard}, {"write", written}});
  }
  if (language_tag(language)) payload["language"] = language;
  return payload_text(payload);
}

std::string _system_prompt(bool basic_only, bool contextual_review) {
  if (basic_only) return BASIC_SYSTEM;
  if (contextual_review) return std::string(SYSTEM) + std::string(MANUAL_CONTEXT);
  return std::string(SYSTEM);
}

const nlohmann::ordered_json& _response_schema(bool contextual_review) {
  return contextual_review ? MANUAL_SCHEMA : SCHEMA;
}

ki_types::Request _correction_request(const std::string& model, std::string user_payload,
                                      double timeout_s, bool basic_only, bool contextual_review) {
  return ki_types::Request({.model = model,
                            .messages = {ki_types::Message("system", _system_prompt(basic_only, contextual_review)),
                                         ki_types::Message("user", std::move(user_payload))},
                            .max_output_tokens = 8192,
                            .timeout_s = timeout_s,
                            .response_schema = _response_schema(contextual_review)});
}

ki_types::Request preparation_request(const std::string& model, double timeout_s) {
  const ojson empty = {{"segments", ojson::array()}, {"confirmed_spellings", ojson::array()}};
  return ki_types::Request({.model = model,
                            .messages = {ki_types::Message("system", std::string(SYSTEM)),
                                         ki_types::Message("user", payload_text(empty))},
                            .max_output_tokens = 32,
                            .timeout_s = timeout_s,
                            .temperature = 0.0,
                            .response_schema = SCHEMA});
}

std::optional<nlohmann::ordered_json> _reply_payload(const ki_types::Reply& reply, std::string_view model) {
  if (reply.model != model) return std::nullopt;
  try {
    return json_text::parse(reply.text, {.strict = true});
  } catch (const json_text::ParseError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<ReplyEdit>> _reply_edits(const nlohmann::ordered_json& payload,
                                                   const std::vector<Segment>& segments,
                                                   bool contextual, bool basic_only) {
  if (!has_exactly(payload, {"complete", "edits"})) return std::nullopt;
  const ojson& complete = payload["complete"];
  const ojson& edits = payload["edits"];
  if (!complete.is_boolean() || !complete.get<bool>()) return std::nullopt;
  if (!edits.is_array() || edits.size() > MAX_EDITS) return std::nullopt;
  std::vector<ReplyEdit> out;
  out.reserve(edits.size());
  for (const ojson& item : edits) {
    auto edit = shaped_edit(item, segments, contextual, basic_only);
    if (!edit) return std::nullopt;
    out.push_back(std::move(*edit));
  }
  return out;
}

}  // namespace quorvel::ki_dictation_corrector
