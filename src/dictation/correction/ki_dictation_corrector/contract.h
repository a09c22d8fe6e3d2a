#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/ki_types.h"
#include "dictation/correction/ki_dictation_corrector/segments.h"

// The correction's side of the exchange with a provider: what it sends, what
// it takes back, and the result record. The model only proposes exact edits;
// anything doubtful about a reply refuses it whole.
namespace quorvel::ki_dictation_corrector {

inline constexpr bool DEFAULT_ENABLED = false;
inline constexpr std::size_t MAX_EDITS = 128;
inline constexpr std::size_t MAX_SOURCE_LENGTH = 96;
inline constexpr std::size_t MAX_REPLACEMENT_LENGTH = 128;
// Basic mode cuts long anchored edits into minimal patches itself.
inline constexpr std::size_t MAX_BASIC_ANCHOR_LENGTH = 4096;

// Pattern texts of the edit checks, as their rules state them (compile()).
inline constexpr std::u32string_view QUOTE = UR"(„[^“]*“|“[^”]*”|«[^»]*»|‹[^›]*›|"[^"]*"|「[^」]*」|『[^』]*』|‘[^’]*’)";
inline constexpr std::u32string_view TERMINAL_PAIRS = UR"(([,.;:!?،؛，。！？؟।])\s*(?=[,.;:!?،؛，。！？؟।]))";
inline constexpr std::u32string_view CONDITION =  // caseless
    UR"((?<!\w)(?:nur\s+wenn|wenn|falls|sofern|solange|außer|only\s+if|if|unless|provided\s+that|si|se|sauf\s+si|cuando|quando|als|indien|om|если|якщо|jeśli|jeżeli|eğer|eger|nếu|jika|kalau|ถ้า|もし|만약|如果|إذا|जब|यदि|अगर)\b[^.!?。！？؟;]*)";
inline constexpr std::u32string_view UNSPACED_CONDITION = UR"((?:ถ้า|もし|만약|如果)[^.!?。！？؟;]*)";
// Sets of single marks. The ASCII apostrophe is no quote mark.
inline constexpr std::u32string_view QUOTE_MARKS = U"\"«»‘’“”„‹›「」『』";
inline constexpr std::u32string_view SEAM_PUNCTUATION = U"!,.:;?،؛؟。！，？";
inline constexpr std::u32string_view INTENT_PUNCTUATION = U"!:;?؛؟！？";

// Only "corrected" and "unchanged" may be inserted without a user preview.
struct CorrectionResult {
  std::string text;        // the corrected text, else the dictation as passed
  std::string status;
  std::string suggestion;  // only with "review": a full proposal, or empty
  bool accepted() const { return status == "corrected" || status == "unchanged"; }
  bool operator==(const CorrectionResult&) const = default;
};
// The printable form: the status only, never a text.
std::string to_string(const CorrectionResult& result);

using Spelling = std::pair<std::string, std::string>;  // (heard, written)

// The user message: one line, ", " and ": ", non-ASCII written as itself.
// `spellings` are those the provider may see; `language` is sent only when
// it looks like a language tag ("de", "deu", "de-DE", "en_US").
std::string _user_payload(const std::vector<Segment>& segments, const std::vector<Spelling>& spellings,
                          std::string_view language);

// basic_only wins; a contextual review adds MANUAL_CONTEXT to SYSTEM.
std::string _system_prompt(bool basic_only, bool contextual_review);
const nlohmann::ordered_json& _response_schema(bool contextual_review);

ki_types::Request _correction_request(const std::string& model, std::string user_payload,
                                      double timeout_s, bool basic_only, bool contextual_review);

// The fixed product task without any dictation or account data, for the
// local runtime to work out ahead of the first correction.
ki_types::Request preparation_request(const std::string& model, double timeout_s = 60.0);

// The reply's JSON value; none (a "review") when another model answered,
// letter case included, or when the text is not exactly one JSON value
// without repeated members.
std::optional<nlohmann::ordered_json> _reply_payload(const ki_types::Reply& reply, std::string_view model);

struct ReplyEdit {
  std::string segment_id;
  std::u32string source;
  std::u32string replacement;
  nlohmann::ordered_json occurrence = nullptr;  // as sent; only in a contextual review
  bool operator==(const ReplyEdit&) const = default;
};

// The edits of a reply whose shape holds, or none: the reply is refused
// whole, no single bad edit is dropped quietly.
std::optional<std::vector<ReplyEdit>> _reply_edits(const nlohmann::ordered_json& payload,
                                                   const std::vector<Segment>& segments,
                                                   bool contextual, bool basic_only);

}  // namespace quorvel::ki_dictation_corrector
