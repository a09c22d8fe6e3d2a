#include "discord/windows_keys.h"

#include <chrono>
#include <vector>

#include "discord/event_tag.h"
#include "discord/push_mute.h"
#include "platform/backend.h"

namespace quorvel::discord_pushmute {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t MAPVK_VK_TO_VSC = 0;
constexpr std::uint32_t WINDOWS_KEYS[] = {platform::VK_LWIN, platform::VK_RWIN};

platform::INPUT taste(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
  platform::INPUT record{};
  record.type = platform::INPUT_KEYBOARD;
  record.u.ki.wVk = vk;
  record.u.ki.wScan = scan;
  record.u.ki.dwFlags = flags;
  record.u.ki.time = 0;
  record.u.ki.dwExtraInfo = EVENT_TAG;
  return record;
}

}  // namespace

WindowsKeys::WindowsKeys(WindowsState windows_state)
    : input_(platform::input_api()), clock_(platform::clock()), windows_state_(std::move(windows_state)) {}

bool WindowsKeys::down() const { return input_ && (input_->get_async_key_state(VK_F24) & 0x8000); }

void WindowsKeys::send(bool release) {
  if (release || !input_) return einzeln(release);
  const auto frist = clock_->now() + 300ms;
  for (;;) {
    std::set<std::uint32_t> held;
    for (const std::uint32_t vk : WINDOWS_KEYS) {
      if (input_->get_async_key_state(static_cast<int>(vk)) & 0x8000) held.insert(vk);
    }
    if (held.empty()) return einzeln(false);
    const auto tracked = windows_state_ ? windows_state_() : std::nullopt;
    if (tracked && *tracked == held) return _send_with_windows(held);
    if (clock_->now() >= frist) throw PushMuteError("discord.setup.error.windows_key");
    clock_->sleep_for(10ms);
  }
}

void WindowsKeys::einzeln(bool release) {
  const char* grund = release ? "discord.setup.error.release" : "discord.setup.error.key";
  if (!input_) throw PushMuteError(grund);
  const std::uint32_t scan = input_->map_virtual_key(VK_F24, MAPVK_VK_TO_VSC);
  if (scan == 0 || scan > 255) throw PushMuteError(grund);
  const platform::INPUT record =
      taste(VK_F24, static_cast<std::uint16_t>(scan), release ? platform::KEYEVENTF_KEYUP : 0);
  if (input_->send_input(1, &record, sizeof(platform::INPUT)).value != 1) throw PushMuteError(grund);
}

// Windows opens the Start menu for a lone Windows-key tap and reads F24 with
// a held Windows key as a shortcut: the first F24 tap spoils the lone tap,
// and F24 goes down once without and once more with the Windows keys held.
void WindowsKeys::_send_with_windows(const std::set<std::uint32_t>& held) {
  const auto scan_von = [this](std::uint32_t vk) {
    const std::uint32_t scan = input_->map_virtual_key(vk, MAPVK_VK_TO_VSC);
    if (scan == 0 || scan > 255) throw PushMuteError("discord.setup.error.key");
    return static_cast<std::uint16_t>(scan);
  };
  const std::uint16_t f24 = scan_von(VK_F24);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> windows;
  for (const std::uint32_t vk : held) windows.emplace_back(static_cast<std::uint16_t>(vk), scan_von(vk));
  std::vector<platform::INPUT> folge{taste(VK_F24, f24, 0), taste(VK_F24, f24, platform::KEYEVENTF_KEYUP)};
  for (const auto& [vk, scan] : windows) {
    folge.push_back(taste(vk, scan, platform::KEYEVENTF_EXTENDEDKEY | platform::KEYEVENTF_KEYUP));
  }
  folge.push_back(taste(VK_F24, f24, 0));
  for (const auto& [vk, scan] : windows) folge.push_back(taste(vk, scan, platform::KEYEVENTF_EXTENDEDKEY));
  folge.push_back(taste(VK_F24, f24, 0));
  const auto zahl = static_cast<std::uint32_t>(folge.size());
  if (input_->send_input(zahl, folge.data(), sizeof(platform::INPUT)).value != zahl) {
    throw PushMuteError("discord.setup.error.key");
  }
}

}  // namespace quorvel::discord_pushmute
