#include "platform/sim/clipboard.h"

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

using std::chrono::milliseconds;

class SimClipboardTest : public ::testing::Test {
 protected:
  std::vector<std::uint32_t> listed() {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t f = clip.enum_clipboard_formats(0).value; f;
         f = clip.enum_clipboard_formats(f).value) {
      formats.push_back(f);
    }
    return formats;
  }
  std::vector<std::uint8_t> bytes_of(std::uint32_t format) {
    const Handle h = clip.get_clipboard_data(format).value;
    const auto size = clip.global_size(h).value;
    std::uint8_t* p = clip.global_lock(h).value;
    std::vector<std::uint8_t> out(p, p + size);
    clip.global_unlock(h);
    return out;
  }

  Desktop desk;
  SimClipboard& clip = *desk.clipboard();
  Hwnd source = desk.add_window({.class_name = "Word"});
};

TEST_F(SimClipboardTest, ListsFormatsInOrderWithTheDerivedOnesAfter) {
  const std::uint32_t html = desk.register_format("HTML Format");
  EXPECT_EQ(html, CF_REGISTERED_FIRST);
  EXPECT_EQ(desk.register_format("HTML Format"), html);
  desk.program_copy(source, {ClipItem::data(html, {'<', 0, 'b'}), ClipItem::text("hi"),
                             ClipItem::data(CF_DIB, {1, 2, 3})});
  ASSERT_TRUE(clip.open_clipboard(0).value);
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{html, CF_UNICODETEXT, CF_DIB, CF_LOCALE, CF_TEXT,
                                                  CF_OEMTEXT, CF_BITMAP, CF_DIBV5}));
  EXPECT_EQ(clip.get_clipboard_format_name(html, 128).value, u"HTML Format");
  EXPECT_FALSE(clip.get_clipboard_format_name(CF_UNICODETEXT, 128).ok());
  EXPECT_EQ(bytes_of(html), (std::vector<std::uint8_t>{'<', 0, 'b'}));
  EXPECT_EQ(bytes_of(CF_TEXT), (std::vector<std::uint8_t>{'h', 'i', 0}));
  const Handle bitmap = clip.get_clipboard_data(CF_BITMAP).value;
  EXPECT_NE(bitmap, 0u);
  EXPECT_EQ(clip.global_size(bitmap).value, 0u);
  clip.close_clipboard();
}

TEST_F(SimClipboardTest, EachFamilyIsDerivedFromTheMemberAProgramPut) {
  struct Case {
    ClipItem put;
    std::vector<std::uint32_t> listed;
    std::uint32_t derived;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {ClipItem::data(CF_TEXT, {'h', 'i', 0}), {CF_TEXT, CF_LOCALE, CF_OEMTEXT, CF_UNICODETEXT},
       CF_UNICODETEXT, {'h', 0, 'i', 0, 0, 0}},
      {ClipItem::data(CF_OEMTEXT, {'h', 'i', 0}), {CF_OEMTEXT, CF_LOCALE, CF_TEXT, CF_UNICODETEXT},
       CF_TEXT, {'h', 'i', 0}},
      {ClipItem::data(CF_DIBV5, {7, 7}), {CF_DIBV5, CF_BITMAP, CF_DIB}, CF_DIB, {7, 7}},
      {ClipItem::gdi(CF_BITMAP, {5, 6}), {CF_BITMAP, CF_DIB, CF_DIBV5}, CF_DIBV5, {5, 6}},
  };
  for (const auto& c : cases) {
    desk.program_copy(source, {c.put});
    ASSERT_TRUE(clip.open_clipboard(0).value);
    EXPECT_EQ(listed(), c.listed) << c.put.format;
    EXPECT_EQ(bytes_of(c.derived), c.bytes) << c.put.format;
    clip.close_clipboard();
  }
  desk.program_copy(source, {ClipItem::gdi(CF_METAFILEPICT, {1, 2})});
  ASSERT_TRUE(clip.open_clipboard(0).value);
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{CF_METAFILEPICT, CF_ENHMETAFILE}));
  EXPECT_EQ(clip.get_enh_meta_file_bits(clip.get_clipboard_data(CF_ENHMETAFILE).value, 0, nullptr).value, 2u);
  EXPECT_EQ(clip.get_clipboard_data(CF_BITMAP).value, 0u);  // nothing to derive it from
  clip.close_clipboard();
  // What was put stays apart from what Windows derives.
  EXPECT_EQ(desk.clipboard_contents().size(), 1u);
}

TEST_F(SimClipboardTest, OneOpenerAtATimeAndOpensWithoutOwnerAreVisible) {
  const Pid other = desk.pid_of(source);
  desk.hold_clipboard(other);
  EXPECT_EQ(clip.get_open_clipboard_window(), 0u);
  EXPECT_TRUE(clip.clipboard_is_open());
  EXPECT_EQ(clip.open_clipboard(0).last_error, ERROR_ACCESS_DENIED);
  desk.release_clipboard(other);
  EXPECT_TRUE(clip.open_clipboard(0).value);
  EXPECT_TRUE(clip.close_clipboard().value);
}

TEST_F(SimClipboardTest, WritingNeedsAnOwnerWindow) {
  const Handle block = clip.global_alloc(GMEM_MOVEABLE, 4).value;
  ASSERT_TRUE(clip.open_clipboard(0).value);
  ASSERT_TRUE(clip.empty_clipboard().value);
  EXPECT_EQ(clip.set_clipboard_data(CF_UNICODETEXT, block).value, 0u);
  clip.close_clipboard();
  const Hwnd owner = desk.windows()->create_window(u"STATIC", HWND_MESSAGE).value;
  ASSERT_TRUE(clip.open_clipboard(owner).value);
  ASSERT_TRUE(clip.empty_clipboard().value);
  EXPECT_EQ(clip.set_clipboard_data(CF_UNICODETEXT, block).value, block);
  clip.close_clipboard();
  EXPECT_EQ(clip.get_clipboard_owner(), owner);
  clip.global_free(block);
  EXPECT_EQ(desk.trace().count("fault"), 1u);
}

TEST_F(SimClipboardTest, DelayedRenderingDeliversEmptiesOrHangs) {
  desk.set_render_hang(milliseconds(5000));
  desk.program_copy(source, {ClipItem::delayed(CF_DIB, Rendering::delivers, {9, 9}),
                             ClipItem::delayed(CF_RIFF, Rendering::empty),
                             ClipItem::delayed(CF_WAVE, Rendering::hangs)});
  ASSERT_TRUE(clip.open_clipboard(0).value);
  EXPECT_EQ(bytes_of(CF_DIB), (std::vector<std::uint8_t>{9, 9}));
  EXPECT_EQ(clip.get_clipboard_data(CF_RIFF).value, 0u);
  const Micros before = desk.clock().now();
  EXPECT_EQ(clip.get_clipboard_data(CF_WAVE).value, 0u);
  EXPECT_EQ(desk.clock().now() - before, milliseconds(5000));
  clip.close_clipboard();
}

TEST_F(SimClipboardTest, ClipboardManagerHoldsTheClipboardAfterEachChange) {
  desk.enable_clipboard_manager(milliseconds(150), false);
  desk.program_copy(source, {ClipItem::text("x")});
  EXPECT_TRUE(clip.clipboard_is_open());
  EXPECT_EQ(clip.get_open_clipboard_window(), 0u);
  EXPECT_FALSE(clip.open_clipboard(0).value);
  desk.clock().advance(milliseconds(150));
  EXPECT_TRUE(clip.open_clipboard(0).value);
  clip.close_clipboard();
  EXPECT_FALSE(clip.clipboard_is_open());  // reading changes nothing, so no new hold
}

TEST_F(SimClipboardTest, MetafilesAndFaultKnobs) {
  const std::vector<std::uint8_t> records{1, 2, 3, 4};
  const Handle emf = clip.set_enh_meta_file_bits(4, records.data()).value;
  EXPECT_EQ(clip.get_enh_meta_file_bits(emf, 0, nullptr).value, 4u);
  EXPECT_FALSE(clip.global_size(emf).ok());
  desk.metafile_drift(2);
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(clip.get_enh_meta_file_bits(emf, 4, buffer.data()).value, 6u);
  EXPECT_TRUE(clip.delete_enh_meta_file(emf).value);
  desk.fail_global_alloc_at(2);
  EXPECT_TRUE(clip.global_alloc(GMEM_MOVEABLE, 1).ok());
  EXPECT_EQ(clip.global_alloc(GMEM_MOVEABLE, 1).last_error, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(clip.global_alloc(GMEM_MOVEABLE, 1).ok());
}

}  // namespace
}  // namespace quorvel::platform::sim
