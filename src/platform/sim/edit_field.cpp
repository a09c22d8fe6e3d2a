#include "platform/sim/edit_field.h"

#include <algorithm>

namespace quorvel::platform::sim {

void EditField::set_text(std::u16string text) {
  text_ = std::move(text);
  start_ = end_ = static_cast<std::uint32_t>(text_.size());
}

void EditField::select(std::uint32_t start, std::uint32_t end) {
  const auto size = static_cast<std::uint32_t>(text_.size());
  start_ = std::min({start, end, size});
  end_ = std::min(std::max(start, end), size);
}

void EditField::insert(std::u16string_view units) {
  text_.replace(start_, end_ - start_, units);
  start_ = end_ = start_ + static_cast<std::uint32_t>(units.size());
}

void EditField::backspace() {
  if (start_ == end_) {
    if (start_ == 0) return;
    --start_;
    const bool low = text_[start_] >= 0xDC00 && text_[start_] <= 0xDFFF;
    if (low && start_ > 0 && text_[start_ - 1] >= 0xD800 && text_[start_ - 1] <= 0xDBFF) --start_;
  }
  insert(u"");
}

}  // namespace quorvel::platform::sim
