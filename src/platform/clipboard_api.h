#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/win32_types.h"

// The Windows clipboard and the two kinds of memory behind its formats
// (movable global blocks, enhanced metafiles), shaped like the Windows calls.
namespace quorvel::platform {

class ClipboardApi {
 public:
  virtual ~ClipboardApi() = default;

  virtual Result<bool> open_clipboard(Hwnd owner) = 0;
  virtual Result<bool> close_clipboard() = 0;
  virtual Result<bool> empty_clipboard() = 0;
  // 0 ends the list (and reports a failure with its error code).
  virtual Result<std::uint32_t> enum_clipboard_formats(std::uint32_t previous) = 0;
  virtual Result<std::u16string> get_clipboard_format_name(std::uint32_t format,
                                                           std::uint32_t capacity) = 0;
  virtual std::uint32_t register_clipboard_format(const std::u16string& name) = 0;
  virtual Result<Handle> get_clipboard_data(std::uint32_t format) = 0;
  virtual Result<Handle> set_clipboard_data(std::uint32_t format, Handle data) = 0;
  // The window that holds the clipboard open (0 also when it is open
  // without an owner window), and whether anyone holds it open at all.
  virtual Hwnd get_open_clipboard_window() = 0;
  virtual bool clipboard_is_open() = 0;
  virtual Hwnd get_clipboard_owner() = 0;
  virtual std::uint32_t get_clipboard_sequence_number() = 0;

  virtual Result<Handle> global_alloc(std::uint32_t flags, std::size_t bytes) = 0;
  virtual Result<std::uint8_t*> global_lock(Handle block) = 0;
  virtual Result<bool> global_unlock(Handle block) = 0;
  virtual Result<std::size_t> global_size(Handle block) = 0;
  virtual Result<Handle> global_free(Handle block) = 0;

  // GetEnhMetaFileBits (buffer null: the size only), SetEnhMetaFileBits,
  // DeleteEnhMetaFile.
  virtual Result<std::uint32_t> get_enh_meta_file_bits(Handle metafile, std::uint32_t size,
                                                       std::uint8_t* buffer) = 0;
  virtual Result<Handle> set_enh_meta_file_bits(std::uint32_t size, const std::uint8_t* bytes) = 0;
  virtual Result<bool> delete_enh_meta_file(Handle metafile) = 0;
};

}  // namespace quorvel::platform
