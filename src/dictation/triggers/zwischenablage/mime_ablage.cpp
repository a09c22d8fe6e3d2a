#include "dictation/triggers/zwischenablage/mime_ablage.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/backend.h"

namespace quorvel::zwischenablage {
namespace {

struct Namen {
  std::mutex mutex;
  std::vector<std::string> liste;  // index + ERSTE_MIME_NUMMER is the number
};

Namen& namen() {
  static Namen n;
  return n;
}

std::uint32_t nummer(const std::string& name) {
  auto& n = namen();
  std::lock_guard guard(n.mutex);
  const auto it = std::find(n.liste.begin(), n.liste.end(), name);
  if (it != n.liste.end()) return ERSTE_MIME_NUMMER + static_cast<std::uint32_t>(it - n.liste.begin());
  n.liste.push_back(name);
  return ERSTE_MIME_NUMMER + static_cast<std::uint32_t>(n.liste.size() - 1);
}

std::optional<std::string> mime_name(std::uint32_t fmt) {
  auto& n = namen();
  std::lock_guard guard(n.mutex);
  if (fmt < ERSTE_MIME_NUMMER || fmt - ERSTE_MIME_NUMMER >= n.liste.size()) return std::nullopt;
  return n.liste[fmt - ERSTE_MIME_NUMMER];
}

}  // namespace

MimeAblage::MimeAblage(std::shared_ptr<platform::ClipboardMime> ablage) : ablage_(std::move(ablage)) {}

bool MimeAblage::oeffnen() {
  stand_.reset();
  return static_cast<bool>(ablage_);
}

void MimeAblage::schliessen() { stand_.reset(); }

std::vector<std::uint32_t> MimeAblage::formate() {
  auto inhalt = ablage_->read_all();
  if (!inhalt.ok()) throw std::runtime_error(inhalt.error_text);
  stand_.emplace();
  std::vector<std::uint32_t> liste;
  for (auto& [name, bytes] : inhalt.value) {
    const std::uint32_t fmt = nummer(name);
    liste.push_back(fmt);
    stand_->emplace_back(fmt, std::move(bytes));
  }
  return liste;
}

std::string MimeAblage::name(std::uint32_t fmt) { return mime_name(fmt).value_or(""); }

const Bytes* MimeAblage::gelesen(std::uint32_t fmt) const {
  if (!stand_) return nullptr;
  const auto it = std::find_if(stand_->begin(), stand_->end(), [&](const Eintrag& e) { return e.first == fmt; });
  return it == stand_->end() ? nullptr : &it->second;
}

std::optional<std::size_t> MimeAblage::groesse(std::uint32_t fmt) {
  const Bytes* bytes = gelesen(fmt);
  if (!bytes) return std::nullopt;
  return bytes->size();
}

std::optional<Bytes> MimeAblage::inhalt(std::uint32_t fmt) {
  const Bytes* bytes = gelesen(fmt);
  if (!bytes) return std::nullopt;
  return *bytes;
}

bool MimeAblage::zurueckschreiben(const std::vector<Eintrag>& eintraege) {
  std::vector<platform::ClipboardMime::Entry> liste;
  for (const auto& [fmt, bytes] : eintraege) {
    auto name = mime_name(fmt);
    // A number this process never handed out names no MIME type.
    if (!name) return false;
    liste.emplace_back(std::move(*name), bytes);
  }
  const auto geschrieben = ablage_->write_all(liste);
  return geschrieben.ok() && geschrieben.value;
}

std::shared_ptr<MimeAblage> mime_ablage() {
  auto ablage = std::dynamic_pointer_cast<platform::ClipboardMime>(platform::text_clipboard());
  if (!ablage) return nullptr;
  return std::make_shared<MimeAblage>(std::move(ablage));
}

}  // namespace quorvel::zwischenablage
