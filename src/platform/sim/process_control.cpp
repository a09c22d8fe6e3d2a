#include "platform/sim/process_control.h"

#include <fmt/format.h>

#include <mutex>

namespace quorvel::platform::sim {

namespace {

template <class T>
Result<T> fail(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

// The program's file name without its folder, as szExeFile holds it.
std::u16string file_name(const std::u16string& image) {
  const auto cut = image.find_last_of(u"\\/");
  return cut == std::u16string::npos ? image : image.substr(cut + 1);
}

}  // namespace

Result<std::vector<ProcessEntry>> SimProcessControl::snapshot_processes() {
  std::lock_guard guard(state_->mutex);
  std::vector<ProcessEntry> out;
  for (const auto& [pid, p] : state_->processes) {
    if (p.alive) out.push_back({pid, file_name(p.image)});
  }
  return Result<std::vector<ProcessEntry>>::success(std::move(out));
}

Result<std::uint32_t> SimProcessControl::process_id_to_session_id(Pid pid) {
  std::lock_guard guard(state_->mutex);
  Process* p = state_->process(pid);
  if (!p || !p->alive) return fail<std::uint32_t>(ERROR_INVALID_PARAMETER, "no such process");
  if (!p->session) return fail<std::uint32_t>(ERROR_ACCESS_DENIED, "session not readable");
  return Result<std::uint32_t>::success(*p->session);
}

Result<bool> SimProcessControl::terminate_process(Handle process, std::uint32_t exit_code) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(process, HandleKind::process);
  if (!h) return fail<bool>(ERROR_INVALID_HANDLE, "not a process handle");
  if (!(h->access & PROCESS_TERMINATE)) return fail<bool>(ERROR_ACCESS_DENIED, "handle lacks PROCESS_TERMINATE");
  Process* p = state_->process(h->pid);
  if (!p || !p->alive || p->serial != h->serial) return fail<bool>(ERROR_ACCESS_DENIED, "process has ended");
  if (!p->can_end) return fail<bool>(ERROR_ACCESS_DENIED, "process refuses to end");
  p->alive = false;
  for (auto& [hwnd, w] : state_->windows) {
    if (w.pid == h->pid) w.alive = false;
  }
  state_->note("terminate", fmt::format("process {} exit code {}", h->pid, exit_code));
  state_->changed.notify_all();
  return Result<bool>::success(true);
}

std::optional<bool> SimProcessControl::signalled(Handle handle) {
  auto it = state_->handles.find(handle);
  if (it == state_->handles.end()) return std::nullopt;
  const HandleEntry& h = it->second;
  if (h.kind == HandleKind::event) return h.signalled;
  if (h.kind != HandleKind::process || !(h.access & SYNCHRONIZE)) return std::nullopt;
  const Process* p = state_->process(h.pid);
  return !p || !p->alive || p->serial != h.serial;
}

Result<std::uint32_t> SimProcessControl::wait_for_single_object(Handle object, std::uint32_t ms) {
  return wait_for_any(std::span<const Handle>(&object, 1), ms);
}

Result<Handle> SimProcessControl::create_event(bool manual_reset, bool initial) {
  std::lock_guard guard(state_->mutex);
  HandleEntry e;
  e.kind = HandleKind::event;
  e.manual_reset = manual_reset;
  e.signalled = initial;
  return Result<Handle>::success(state_->new_handle(std::move(e)));
}

Result<bool> SimProcessControl::set_event(Handle event) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(event, HandleKind::event);
  if (!h) return fail<bool>(ERROR_INVALID_HANDLE, "not an event");
  h->signalled = true;
  state_->changed.notify_all();
  return Result<bool>::success(true);
}

Result<bool> SimProcessControl::close_event(Handle event) {
  std::lock_guard guard(state_->mutex);
  if (!state_->handle(event, HandleKind::event)) return fail<bool>(ERROR_INVALID_HANDLE, "not an event");
  state_->handles.erase(event);
  state_->note("handle", "event closed");
  return Result<bool>::success(true);
}

Result<std::uint32_t> SimProcessControl::wait_for_any(std::span<const Handle> objects, std::uint32_t ms) {
  std::unique_lock lock(state_->mutex);
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
    return Result<std::uint32_t>{WAIT_FAILED, ERROR_INVALID_PARAMETER, "wait takes 1 to 64 handles"};
  }
  state_->note("wait", fmt::format("{} handles, {}", objects.size(),
                                   ms == INFINITE ? std::string("infinite") : std::to_string(ms) + " ms"));
  bool limit_passed = false;
  for (;;) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const auto s = signalled(objects[i]);
      if (!s) return Result<std::uint32_t>{WAIT_FAILED, ERROR_INVALID_HANDLE, "handle cannot be waited on"};
      if (*s) {
        HandleEntry& h = state_->handles.at(objects[i]);
        if (h.kind == HandleKind::event && !h.manual_reset) h.signalled = false;
        return Result<std::uint32_t>::success(WAIT_OBJECT_0 + static_cast<std::uint32_t>(i));
      }
    }
    if (ms != INFINITE) {
      // The limit passes on the virtual clock; what the test scheduled for
      // that span happens meanwhile and is looked at once more.
      if (limit_passed) return Result<std::uint32_t>::success(WAIT_TIMEOUT);
      state_->clock->advance(Micros{static_cast<std::int64_t>(ms) * 1000});
      limit_passed = true;
      continue;
    }
    state_->changed.wait(lock);
  }
}

}  // namespace quorvel::platform::sim
