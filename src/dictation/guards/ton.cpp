#include "dictation/guards/ton.h"

namespace quorvel::ton {

Stueck Ton::lies(std::size_t start, std::size_t end) const {
  if (!quelle_) return Stueck(memory_.subspan(start, end - start));
  return Stueck(quelle_->slice(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)));
}

Ton Ton::ohne_ende(std::size_t k) const {
  const std::size_t keep = laenge() > k ? laenge() - k : 0;
  if (!quelle_) return Ton(memory_.first(keep));
  auto view = std::make_shared<const aufnahme_speicher::TonAusschnitt>(quelle_->view(0, keep));
  Ton cut(*view);
  cut.view_ = std::move(view);
  return cut;
}

}  // namespace quorvel::ton
