#pragma once

#include <memory>

#include "platform/process_control.h"
#include "platform/sim/state.h"

// The simulated desktop's processes as the snapshot, session query, hard end
// and kernel waits see them. Finite waits pass on the virtual clock; a wait
// without a limit blocks until a process ends or an event is set.
namespace quorvel::platform::sim {

class SimProcessControl final : public ProcessControlApi {
 public:
  explicit SimProcessControl(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Result<std::vector<ProcessEntry>> snapshot_processes() override;
  Result<std::uint32_t> process_id_to_session_id(Pid pid) override;
  Result<bool> terminate_process(Handle process, std::uint32_t exit_code) override;
  Result<std::uint32_t> wait_for_single_object(Handle object, std::uint32_t ms) override;
  Result<Handle> create_event(bool manual_reset, bool initial) override;
  Result<bool> set_event(Handle event) override;
  Result<bool> close_event(Handle event) override;
  Result<std::uint32_t> wait_for_any(std::span<const Handle> objects, std::uint32_t ms) override;

 private:
  // Under the state's lock: whether `h` is signalled; none when it cannot
  // be waited on.
  std::optional<bool> signalled(Handle h);

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform::sim
