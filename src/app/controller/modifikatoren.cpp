// The text goes out only once the shortcut's modifiers are up, or a thumb
// still on the Windows key turns typing into shortcuts. A key that hangs
// (a lost release over a remote session) delays the text by 1.5 s at most.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatweg_pruefungen.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "platform/backend.h"

namespace quorvel::controller {
namespace {

// Keys that are no modifiers do not turn text into shortcuts: not waited for.
const std::map<std::string, std::vector<int>>& MOD_VKS() {
  static const std::map<std::string, std::vector<int>> vks{
      {"ctrl", {0xA2, 0xA3}}, {"alt", {0xA4}}, {"altgr", {0xA5}}, {"shift", {0xA0, 0xA1}}, {"win", {0x5B, 0x5C}}};
  return vks;
}

hotkeys::Tastensatz satz_oder_text(hotkeys::Tastensatz satz, const std::string& text) {
  if (!satz.empty()) return satz;
  try {
    return hotkeys::_parse(text);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Unknown counts as released: the opposite would make every dictation wait
// out the whole limit where the key state cannot be read.
bool Controller::_taste_unten(int vk) noexcept {
  try {
    auto eingabe = platform::input_api();
    return eingabe && (eingabe->get_async_key_state(vk) & 0x8000) != 0;
  } catch (...) {
    return false;
  }
}

// Both shortcuts count: a dictation also ends through the toggle shortcut.
std::vector<int> Controller::_kuerzel_vks(Controller& ctl) {
  hotkeys::GlobalHotkeys* hk = ctl.hotkeys();
  if (!hk) return {};
  std::set<std::string> namen;
  for (const auto& satz : {satz_oder_text(hk->ptt(), hk->ptt_key()), satz_oder_text(hk->tog(), hk->toggle_key())}) {
    namen.insert(satz.begin(), satz.end());
  }
  std::set<int> codes;
  for (const auto& name : namen) {
    if (auto it = MOD_VKS().find(name); it != MOD_VKS().end()) codes.insert(it->second.begin(), it->second.end());
  }
  return {codes.begin(), codes.end()};
}

double Controller::_warte_modifikatoren_los(Controller& ctl, std::optional<double> grenze_s,
                                            std::optional<double> takt_s) {
  const double grenze = grenze_s.value_or(MOD_LOS_GRENZE_S);
  const double takt = takt_s.value_or(MOD_LOS_TAKT_S);
  const std::vector<int> codes = _kuerzel_vks(ctl);
  if (codes.empty()) return 0.0;
  const auto uhr = platform::clock();
  const double beginn = uhr->seconds();
  for (;;) {
    std::vector<int> unten;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(unten), [](int vk) { return _taste_unten(vk); });
    const double gewartet = uhr->seconds() - beginn;
    if (unten.empty()) return gewartet;
    if (gewartet >= grenze) {
      verdrahtung::log_zeile("einfuegen", diktat::modifikatoren_zeile(gewartet * 1000, unten));
      return gewartet;
    }
    const double pause = std::max(0.0, std::min(takt, grenze - gewartet));
    uhr->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(pause)));
  }
}

}  // namespace quorvel::controller
