#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Our HTML tokenizer, on the model the document reader was written for: start
// tags with lower-case names and attributes in source order, end tags, and one
// text event for the text between two pieces of markup with character
// references decoded (the HTML5 table); script and style hold raw text up to
// their end tag; comments, declarations and processing instructions give no
// event; broken markup gives events as far as it goes and never an error.
// It builds no tree and repairs nothing.
namespace quorvel::konverter::dokumente {

struct HtmlEreignisse {
  virtual ~HtmlEreignisse() = default;
  using Attribute = std::vector<std::pair<std::string, std::optional<std::string>>>;
  virtual void start(const std::string& tag, const Attribute& attrs) = 0;
  virtual void ende(const std::string& tag) = 0;
  virtual void text(const std::string& text) = 0;
};

// Feeds the whole document and ends the input.
void html_zerlegen(std::string_view html, HtmlEreignisse& ziel);

// Character references decoded as HTML5 does in text (named ones also without
// their ";" where the standard allows, numeric ones with its replacements).
std::string html_entschluesseln(std::string_view s);

}  // namespace quorvel::konverter::dokumente
