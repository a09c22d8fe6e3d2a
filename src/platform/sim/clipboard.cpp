#include "platform/sim/clipboard.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "platform/clipboard_synthesis.h"

namespace quorvel::platform::sim {
namespace {

template <class T>
Result<T> fail(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

Result<bool> no(std::uint32_t code, const char* what) { return Result<bool>{false, code, what}; }

bool is_metafile_format(std::uint32_t format) {
  return format == CF_ENHMETAFILE || format == CF_DSPENHMETAFILE;
}

// Windows' own conversions between the text formats; the simulated code
// page is Latin-1, anything beyond it narrows to '?'.
std::vector<std::uint8_t> narrowed(const std::vector<std::uint8_t>& utf16) {
  std::vector<std::uint8_t> narrow;
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const unsigned unit = utf16[i] | (utf16[i + 1] << 8);
    if (unit == 0) break;
    narrow.push_back(unit < 0x100 ? static_cast<std::uint8_t>(unit) : '?');
  }
  narrow.push_back(0);
  return narrow;
}

std::vector<std::uint8_t> widened(const std::vector<std::uint8_t>& narrow) {
  std::vector<std::uint8_t> utf16;
  for (std::uint8_t byte : narrow) {
    if (byte == 0) break;
    utf16.insert(utf16.end(), {byte, 0});
  }
  utf16.insert(utf16.end(), {0, 0});
  return utf16;
}

}  // namespace

bool SimClipboard::held_by_caller() {
  return state_->opener.open && state_->opener.pid == state_->own_pid &&
         state_->opener.tid == caller_thread_id();
}

Result<bool> SimClipboard::open_as(Pid pid, Tid tid, Hwnd owner) {
  std::lock_guard guard(state_->mutex);
  ClipOpener& op = state_->opener;
  if (op.open && (op.pid != pid || op.tid != tid)) {
    state_->note("clip", fmt::format("open refused: held by process {}", op.pid));
    return no(ERROR_ACCESS_DENIED, "clipboard held open by another program");
  }
  if (!op.open) op = ClipOpener{true, pid, tid, owner, false};
  state_->note("clip", fmt::format("opened by process {}", pid), owner);
  return Result<bool>::success(true);
}

Result<bool> SimClipboard::close_as(Pid pid, Tid tid) {
  std::lock_guard guard(state_->mutex);
  ClipOpener& op = state_->opener;
  if (!op.open || op.pid != pid || op.tid != tid) {
    return no(ERROR_CLIPBOARD_NOT_OPEN, "clipboard not open");
  }
  const bool changed = op.changed;
  op = ClipOpener{};
  state_->note("clip", fmt::format("closed by process {}", pid));
  if (changed && pid != state_->manager_pid) after_change();
  return Result<bool>::success(true);
}

void SimClipboard::after_change() {
  if (!state_->manager_hold) return;
  // A clipboard manager reacts to every change and holds the clipboard open
  // for a while to copy it.
  const Pid manager = state_->manager_pid;
  state_->opener = ClipOpener{true, manager, 0, state_->manager_with_window ? state_->manager_hwnd : 0,
                              false};
  state_->note("clip", "clipboard manager holds the clipboard");
  std::weak_ptr<State> weak = state_;
  state_->clock->schedule_after(*state_->manager_hold, [weak, manager] {
    if (auto state = weak.lock()) {
      std::lock_guard guard(state->mutex);
      if (state->opener.open && state->opener.pid == manager) {
        state->opener = ClipOpener{};
        state->note("clip", "clipboard manager let go");
      }
    }
  });
}

Result<bool> SimClipboard::open_clipboard(Hwnd owner) {
  return open_as(state_->own_pid, caller_thread_id(), owner);
}

Result<bool> SimClipboard::close_clipboard() { return close_as(state_->own_pid, caller_thread_id()); }

void SimClipboard::free_slot(const ClipSlot& slot) { state_->handles.erase(slot.handle); }

Result<bool> SimClipboard::empty_clipboard() {
  std::lock_guard guard(state_->mutex);
  if (!held_by_caller()) return no(ERROR_CLIPBOARD_NOT_OPEN, "clipboard not open");
  for (const auto& slot : state_->clip) free_slot(slot);
  state_->clip.clear();
  state_->clip_owner = state_->opener.window;
  ++state_->clip_sequence;
  state_->opener.changed = true;
  state_->note("clip", "emptied");
  return Result<bool>::success(true);
}

Result<Handle> SimClipboard::set_clipboard_data(std::uint32_t format, Handle data) {
  std::lock_guard guard(state_->mutex);
  if (!held_by_caller()) return fail<Handle>(ERROR_CLIPBOARD_NOT_OPEN, "clipboard not open");
  // A clipboard emptied without an owner window accepts nothing.
  if (state_->clip_owner == 0 || state_->clip_owner != state_->opener.window) {
    state_->note("clip", fmt::format("set {} refused: no owner window", format));
    return fail<Handle>(ERROR_CLIPBOARD_NOT_OPEN, "clipboard has no owner window");
  }
  if (std::count(state_->refused_formats.begin(), state_->refused_formats.end(), format)) {
    state_->note("clip", fmt::format("set {} refused", format));
    return fail<Handle>(ERROR_NOT_ENOUGH_MEMORY, "format refused");
  }
  if (data) {
    auto it = state_->handles.find(data);
    if (it == state_->handles.end()) return fail<Handle>(ERROR_INVALID_HANDLE, "unknown handle");
    it->second.clipboard_owned = true;
  }
  ClipSlot slot{format, data, Rendering::none, {}};
  auto same = std::find_if(state_->clip.begin(), state_->clip.end(),
                           [&](const ClipSlot& s) { return s.format == format; });
  if (same != state_->clip.end()) {
    free_slot(*same);
    *same = slot;
  } else {
    state_->clip.push_back(slot);
  }
  ++state_->clip_sequence;
  state_->opener.changed = true;
  state_->note("clip", fmt::format("set {}", format));
  return Result<Handle>::success(data);
}

std::vector<std::uint32_t> SimClipboard::placed_formats() {
  std::vector<std::uint32_t> list;
  for (const auto& slot : state_->clip) list.push_back(slot.format);
  return list;
}

std::vector<std::uint32_t> SimClipboard::listed_formats() {
  std::vector<std::uint32_t> list = placed_formats();
  const auto derived = synthesised_formats(list);
  list.insert(list.end(), derived.begin(), derived.end());
  return list;
}

Result<std::uint32_t> SimClipboard::enum_clipboard_formats(std::uint32_t previous) {
  std::lock_guard guard(state_->mutex);
  if (!held_by_caller()) return fail<std::uint32_t>(ERROR_CLIPBOARD_NOT_OPEN, "not open");
  const auto list = listed_formats();
  auto it = previous == 0 ? list.begin() : std::find(list.begin(), list.end(), previous);
  if (previous != 0 && it != list.end()) ++it;
  return Result<std::uint32_t>::success(it == list.end() ? 0 : *it);
}

Result<std::u16string> SimClipboard::get_clipboard_format_name(std::uint32_t format,
                                                               std::uint32_t capacity) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->registered.find(format);
  if (it == state_->registered.end() || capacity == 0) {
    return fail<std::u16string>(ERROR_INVALID_PARAMETER, "no registered name");
  }
  return Result<std::u16string>::success(it->second.substr(0, capacity - 1));
}

std::uint32_t SimClipboard::register_clipboard_format(const std::u16string& name) {
  std::lock_guard guard(state_->mutex);
  for (const auto& [id, known] : state_->registered) {
    if (known == name) return id;
  }
  const std::uint32_t id = state_->next_registered++;
  state_->registered.emplace(id, name);
  return id;
}

Result<Handle> SimClipboard::derived_data(std::uint32_t format) {
  const auto from = synthesis_source(format, placed_formats());
  if (!from) return fail<Handle>(ERROR_INVALID_PARAMETER, "format not on the clipboard");
  const auto slot = std::find_if(state_->clip.begin(), state_->clip.end(),
                                 [&](const ClipSlot& s) { return s.format == *from; });
  const auto source = state_->handles.find(slot->handle);
  if (source == state_->handles.end()) {
    return fail<Handle>(ERROR_INVALID_HANDLE, "its source is not rendered yet");
  }
  const std::vector<std::uint8_t>& bytes = source->second.bytes;
  auto made = [&](HandleKind kind, std::vector<std::uint8_t> data) {
    return Result<Handle>::success(state_->new_handle({kind, 0, std::move(data), 0, true}));
  };
  switch (format) {
    case CF_LOCALE:
      return made(HandleKind::memory, {0x07, 0x04, 0x00, 0x00});
    case CF_TEXT:
    case CF_OEMTEXT:
      return made(HandleKind::memory, *from == CF_UNICODETEXT ? narrowed(bytes) : bytes);
    case CF_UNICODETEXT:
      return made(HandleKind::memory, widened(bytes));
    case CF_BITMAP:
    case CF_METAFILEPICT:
      return made(HandleKind::gdi, bytes);
    case CF_ENHMETAFILE:
      return made(HandleKind::metafile, bytes);
    default:  // one DIB from the other or from the bitmap
      return made(HandleKind::memory, bytes);
  }
}

Result<Handle> SimClipboard::render(ClipSlot& slot) {
  Window* owner = state_->live_window(state_->clip_owner);
  if (!owner || slot.rendering == Rendering::none || slot.rendering == Rendering::empty) {
    state_->note("clip", fmt::format("render {} gave nothing", slot.format));
    return fail<Handle>(ERROR_INVALID_HANDLE, "owner delivered nothing");
  }
  const HandleKind kind = is_metafile_format(slot.format) ? HandleKind::metafile : HandleKind::memory;
  slot.handle = state_->new_handle({kind, 0, slot.render_bytes, 0, true});
  slot.rendering = Rendering::none;
  state_->note("clip", fmt::format("rendered {}", slot.format));
  return Result<Handle>::success(slot.handle);
}

Result<Handle> SimClipboard::get_clipboard_data(std::uint32_t format) {
  std::shared_ptr<VirtualClock> clock;
  Micros hang{0};
  {
    std::lock_guard guard(state_->mutex);
    if (!held_by_caller()) return fail<Handle>(ERROR_CLIPBOARD_NOT_OPEN, "clipboard not open");
    auto slot = std::find_if(state_->clip.begin(), state_->clip.end(),
                             [&](const ClipSlot& s) { return s.format == format; });
    if (slot == state_->clip.end()) return derived_data(format);
    if (slot->handle) return Result<Handle>::success(slot->handle);
    if (slot->rendering != Rendering::hangs) return render(*slot);
    state_->note("clip", fmt::format("render {} hangs", format));
    clock = state_->clock;
    hang = state_->render_hang;
  }
  // Windows waits for the owner's answer, then gives up with nothing.
  clock->advance(hang);
  return fail<Handle>(ERROR_TIMEOUT, "owner did not render in time");
}

Hwnd SimClipboard::get_open_clipboard_window() {
  std::lock_guard guard(state_->mutex);
  return state_->opener.open ? state_->opener.window : 0;
}

bool SimClipboard::clipboard_is_open() {
  std::lock_guard guard(state_->mutex);
  return state_->opener.open;
}

Hwnd SimClipboard::get_clipboard_owner() {
  std::lock_guard guard(state_->mutex);
  return state_->clip_owner;
}

std::uint32_t SimClipboard::get_clipboard_sequence_number() {
  std::lock_guard guard(state_->mutex);
  return state_->clip_sequence;
}

Result<Handle> SimClipboard::global_alloc(std::uint32_t, std::size_t bytes) {
  std::lock_guard guard(state_->mutex);
  if (state_->fail_alloc_at && --*state_->fail_alloc_at == 0) {
    state_->fail_alloc_at.reset();
    state_->note("clip", "GlobalAlloc failed");
    return fail<Handle>(ERROR_NOT_ENOUGH_MEMORY, "no memory");
  }
  return Result<Handle>::success(
      state_->new_handle({HandleKind::memory, 0, std::vector<std::uint8_t>(bytes), 0}));
}

Result<std::uint8_t*> SimClipboard::global_lock(Handle block) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(block, HandleKind::memory);
  if (!h) return fail<std::uint8_t*>(ERROR_INVALID_HANDLE, "not a memory block");
  ++h->locks;
  return Result<std::uint8_t*>::success(h->bytes.data());
}

Result<bool> SimClipboard::global_unlock(Handle block) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(block, HandleKind::memory);
  if (!h || h->locks == 0) return no(ERROR_INVALID_HANDLE, "not locked");
  --h->locks;
  return Result<bool>{h->locks > 0, ERROR_SUCCESS, {}};
}

Result<std::size_t> SimClipboard::global_size(Handle block) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(block, HandleKind::memory);
  if (!h) return fail<std::size_t>(ERROR_INVALID_HANDLE, "not a memory block");
  return Result<std::size_t>::success(h->bytes.size());
}

Result<Handle> SimClipboard::global_free(Handle block) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(block, HandleKind::memory);
  if (!h) {
    state_->note("fault", "GlobalFree of something that is no memory block");
    return Result<Handle>{block, ERROR_INVALID_HANDLE, "not a memory block"};
  }
  if (h->clipboard_owned) state_->note("fault", "GlobalFree of memory the clipboard owns");
  state_->handles.erase(block);
  return Result<Handle>::success(0);
}

Result<std::uint32_t> SimClipboard::get_enh_meta_file_bits(Handle metafile, std::uint32_t size,
                                                           std::uint8_t* buffer) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(metafile, HandleKind::metafile);
  if (!h) return fail<std::uint32_t>(ERROR_INVALID_HANDLE, "not a metafile");
  const auto n = static_cast<std::uint32_t>(h->bytes.size());
  if (!buffer) return Result<std::uint32_t>::success(n);
  const std::uint32_t copied = std::min(size, n);
  std::memcpy(buffer, h->bytes.data(), copied);
  const std::uint32_t drift = state_->metafile_drift.value_or(0);
  return Result<std::uint32_t>::success(copied + drift);
}

Result<Handle> SimClipboard::set_enh_meta_file_bits(std::uint32_t size, const std::uint8_t* bytes) {
  std::lock_guard guard(state_->mutex);
  if (size == 0 || !bytes) return fail<Handle>(ERROR_INVALID_DATA, "no metafile records");
  return Result<Handle>::success(state_->new_handle(
      {HandleKind::metafile, 0, std::vector<std::uint8_t>(bytes, bytes + size), 0}));
}

Result<bool> SimClipboard::delete_enh_meta_file(Handle metafile) {
  std::lock_guard guard(state_->mutex);
  HandleEntry* h = state_->handle(metafile, HandleKind::metafile);
  if (!h) {
    state_->note("fault", "DeleteEnhMetaFile of something that is no metafile");
    return no(ERROR_INVALID_HANDLE, "not a metafile");
  }
  if (h->clipboard_owned) state_->note("fault", "DeleteEnhMetaFile of a metafile the clipboard owns");
  state_->handles.erase(metafile);
  return Result<bool>::success(true);
}

}  // namespace quorvel::platform::sim
