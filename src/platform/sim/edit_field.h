#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text of a simulated edit control: UTF-16 units and a selection, the
// way Windows keeps them, so what was typed or pasted can be read back.
namespace quorvel::platform::sim {

class EditField {
 public:
  const std::u16string& text() const { return text_; }
  std::uint32_t selection_start() const { return start_; }
  std::uint32_t selection_end() const { return end_; }

  void set_text(std::u16string text);
  // Positions past the end count as the end; start and end may come reversed.
  void select(std::uint32_t start, std::uint32_t end);
  // Replaces the selection; the caret stands after the inserted units.
  void insert(std::u16string_view units);
  // Removes the selection, else the character before the caret (both units
  // of a surrogate pair).
  void backspace();

 private:
  std::u16string text_;
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
};

}  // namespace quorvel::platform::sim
