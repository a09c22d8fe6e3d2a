#include "discord/windows_keys.h"

#include <chrono>
#include <vector>

#include "discord/event_tag.h"
#include "discord/push_mute.h"
#include "platform/backend.h"
#include "platform/sid.h"
#include "platform/window_api.h"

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

constexpr std::uint32_t PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr std::uint32_t TOKEN_QUERY = 8;
constexpr std::uint32_t TOKEN_INTEGRITY_LEVEL = 25;
constexpr std::uint32_t LABEL_MAX = 65536;

[[noreturn]] void keine_rechte() { throw PushMuteError("discord.setup.error.permissions"); }

struct Griff {
  platform::WindowApi& windows;
  platform::Handle handle;
  ~Griff() {
    if (handle) windows.close_handle(handle);
  }
};

// The last sub-authority of the token's mandatory label: 0x2000 for a
// normal user's process, 0x3000 for an elevated one.
std::uint32_t integrity(platform::WindowApi& windows, platform::Handle process) {
  const auto token = windows.open_process_token(process, TOKEN_QUERY);
  if (!token.value) keine_rechte();
  const Griff token_griff{windows, token.value};
  std::uint32_t needed = 0;
  windows.get_token_information(token.value, TOKEN_INTEGRITY_LEVEL, nullptr, 0, &needed);
  if (needed == 0 || needed > LABEL_MAX) keine_rechte();
  std::vector<std::uint8_t> buffer(needed);
  if (!windows.get_token_information(token.value, TOKEN_INTEGRITY_LEVEL, buffer.data(), needed, &needed).value) {
    keine_rechte();
  }
  void* sid = reinterpret_cast<platform::TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  if (!sid) keine_rechte();
  const std::uint8_t* count = platform::get_sid_sub_authority_count(sid);
  if (!count || *count < 1) keine_rechte();
  return *platform::get_sid_sub_authority(sid, *count - 1u);
}

std::uint32_t integrity_of(platform::WindowApi& windows, int pid) {
  const auto process = windows.open_process(PROCESS_QUERY_LIMITED_INFORMATION, false, static_cast<platform::Pid>(pid));
  if (!process.value) keine_rechte();
  const Griff griff{windows, process.value};
  return integrity(windows, process.value);
}

}  // namespace

int WindowsKeys::foreground_pid() const {
  const auto windows = platform::window_api();
  if (!windows) return 0;
  const auto vorne = windows->get_foreground_window();
  if (!vorne.value) return 0;
  return static_cast<int>(windows->get_window_thread_process_id(vorne.value).value.process);
}

void WindowsKeys::verify_targets(const std::vector<int>& process_ids) const {
  const auto windows = platform::window_api();
  if (!windows) keine_rechte();
  const std::uint32_t own = integrity_of(*windows, static_cast<int>(windows->get_current_process_id()));
  for (const int pid : process_ids) {
    if (integrity_of(*windows, pid) > own) keine_rechte();
  }
}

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
