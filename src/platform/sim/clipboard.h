#pragma once

#include <memory>

#include "platform/clipboard_api.h"
#include "platform/sim/state.h"

// The clipboard of the simulated desktop: one opener at a time, an ordered
// list of formats, the formats Windows derives itself, delayed rendering and
// the memory kinds behind the handles.
namespace quorvel::platform::sim {

class SimClipboard final : public ClipboardApi {
 public:
  explicit SimClipboard(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Result<bool> open_clipboard(Hwnd owner) override;
  Result<bool> close_clipboard() override;
  Result<bool> empty_clipboard() override;
  Result<std::uint32_t> enum_clipboard_formats(std::uint32_t previous) override;
  Result<std::u16string> get_clipboard_format_name(std::uint32_t format,
                                                   std::uint32_t capacity) override;
  std::uint32_t register_clipboard_format(const std::u16string& name) override;
  Result<Handle> get_clipboard_data(std::uint32_t format) override;
  Result<Handle> set_clipboard_data(std::uint32_t format, Handle data) override;
  Hwnd get_open_clipboard_window() override;
  bool clipboard_is_open() override;
  Hwnd get_clipboard_owner() override;
  std::uint32_t get_clipboard_sequence_number() override;
  Result<Handle> global_alloc(std::uint32_t flags, std::size_t bytes) override;
  Result<std::uint8_t*> global_lock(Handle block) override;
  Result<bool> global_unlock(Handle block) override;
  Result<std::size_t> global_size(Handle block) override;
  Result<Handle> global_free(Handle block) override;
  Result<std::uint32_t> get_enh_meta_file_bits(Handle metafile, std::uint32_t size,
                                               std::uint8_t* buffer) override;
  Result<Handle> set_enh_meta_file_bits(std::uint32_t size, const std::uint8_t* bytes) override;
  Result<bool> delete_enh_meta_file(Handle metafile) override;

  // The same calls on behalf of another program (the test driver's actors).
  Result<bool> open_as(Pid pid, Tid tid, Hwnd owner);
  Result<bool> close_as(Pid pid, Tid tid);

 private:
  bool held_by_caller();
  std::vector<std::uint32_t> placed_formats();
  std::vector<std::uint32_t> listed_formats();
  Result<Handle> derived_data(std::uint32_t format);
  Result<Handle> render(ClipSlot& slot);
  void free_slot(const ClipSlot& slot);
  void after_change();

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform::sim
