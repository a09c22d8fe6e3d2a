#include "dictation/injection/injector/tastatur_eingabe.h"

#include <mutex>
#include <system_error>

#include "platform/backend.h"

namespace quorvel::injector {
namespace {

SendeErgebnis echt_senden(const Ereignisse& ereignisse) {
  auto input = _win32_eingabe();
  if (!input) {
    throw std::system_error(
        std::error_code(static_cast<int>(platform::ERROR_CALL_NOT_IMPLEMENTED), std::system_category()),
        "SendInput gibt es nur unter Windows");
  }
  const auto n = static_cast<std::uint32_t>(ereignisse.size());
  if (n == 0) return {0, 0};
  // The error code belongs to this very call: the platform hands it back
  // with the result instead of leaving it in shared state.
  const auto result =
      input->send_input(n, ereignisse.data(), static_cast<std::int32_t>(sizeof(platform::INPUT)));
  return {result.value, result.value == n ? 0 : result.last_error};
}

struct Slot {
  std::mutex mutex;
  const std::shared_ptr<const RohSender> echt = std::make_shared<const RohSender>(echt_senden);
  std::shared_ptr<const RohSender> aktiv = echt;
};

Slot& slot() {
  static Slot s;
  return s;
}

std::shared_ptr<const RohSender> sender_in_kraft() {
  std::lock_guard guard(slot().mutex);
  return slot().aktiv;
}

}  // namespace

std::shared_ptr<platform::InputApi> _win32_eingabe() { return platform::input_api(); }

std::optional<platform::INPUT> _tasten_ereignis(std::uint16_t vk, std::uint16_t scan,
                                                std::uint32_t flags) {
  if (!_win32_eingabe()) return std::nullopt;
  platform::INPUT record{};
  record.type = INPUT_KEYBOARD;
  record.u.ki = platform::KEYBDINPUT{vk, scan, flags, 0, 0};
  return record;
}

SendeErgebnis _sende_roh(const Ereignisse& ereignisse) { return (*sender_in_kraft())(ereignisse); }

void setze_sende_roh(RohSender ersatz) {
  std::lock_guard guard(slot().mutex);
  slot().aktiv = ersatz ? std::make_shared<const RohSender>(std::move(ersatz)) : slot().echt;
}

bool sende_roh_ist_echt() {
  std::lock_guard guard(slot().mutex);
  return slot().aktiv == slot().echt;
}

std::vector<std::uint16_t> _utf16_einheiten(char32_t zeichen) {
  // Beyond U+10FFFF the split would send a low surrogate as the lead unit.
  if (zeichen > 0x10FFFF) throw std::invalid_argument("kein Unicode-Zeichen");
  if (zeichen <= 0xFFFF) return {static_cast<std::uint16_t>(zeichen)};
  const char32_t d = zeichen - 0x10000;
  return {static_cast<std::uint16_t>(0xD800 + (d >> 10)),
          static_cast<std::uint16_t>(0xDC00 + (d & 0x3FF))};
}

TeilweiseGesendet::TeilweiseGesendet(std::size_t zeichen_, std::string grund_)
    : std::runtime_error("SendInput unvollständig, " + std::to_string(zeichen_) +
                         " Zeichen zugestellt (" + grund_ + ")"),
      zeichen(zeichen_),
      grund(std::move(grund_)) {}

}  // namespace quorvel::injector
