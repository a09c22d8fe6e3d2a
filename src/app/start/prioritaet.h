#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The interactive start runs above normal priority until its window stands,
// so programs beside it are not slowed for longer than the start. The first
// lowering acts; a priority the user changed in between stays.
namespace quorvel::start {

inline constexpr std::uint32_t PRIO_NORMAL = 0x20;
inline constexpr std::uint32_t PRIO_UEBER_NORMAL = 0x8000;
inline constexpr double PRIORITAET_FRIST_S = 60.0;

// The entry identity of the interactive program itself; the other roles of
// the executable pass their own.
inline constexpr const char* HAUPTPROGRAMM = "hauptprogramm";

// Whether the start of `name` is to be raised: only the interactive program,
// and not while QUORVEL_PRIORITAET is "normal" (trimmed, any case).
// `umgebung` replaces the process environment. Never raises.
bool _start_vorrang_gewuenscht(const std::string& name,
                               const std::optional<std::map<std::string, std::string>>& umgebung = std::nullopt);

// The process-priority calls of the system, as Windows names them:
// SetPriorityClass answers non-zero on success, GetPriorityClass 0 on failure.
struct PrioritaetApi {
  using HANDLE = std::intptr_t;
  std::function<HANDLE()> GetCurrentProcess;
  std::function<int(HANDLE, std::uint32_t)> SetPriorityClass;
  std::function<std::uint32_t(HANDLE)> GetPriorityClass;
};

// Prepared anew on every call; throws when the calls cannot be had.
PrioritaetApi _prioritaet_api();
// Test seam: where the calls come from; empty restores the platform's.
void set_prioritaet_api(std::function<PrioritaetApi()> quelle);

// How the fall-back is armed: run `aktion` after `sekunden`. The default is
// the owned thread "prioritaet-frist"; tests hand in the virtual clock.
using FristPlaner = std::function<void(double sekunden, std::function<void()> aktion)>;
void set_frist_planer(FristPlaner planer);

// Raises the interactive start (no `name`) and arms the fall-back that lowers
// again after `frist_s` (at once when negative). True when raised.
bool prioritaet_anheben(const std::optional<std::string>& name = std::nullopt,
                         double frist_s = PRIORITAET_FRIST_S) noexcept;
// True when this call lowered; at most one call ever acts.
bool prioritaet_nach_start() noexcept;

// Ends the fall-back thread without acting (quit sequence, tests).
void prioritaet_frist_beenden() noexcept;
// Test seam: also forgets that the start raised and restores the seams.
void prioritaet_zuruecksetzen() noexcept;

}  // namespace quorvel::start
