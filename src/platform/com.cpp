#include "platform/com_api.h"

namespace quorvel::platform::com {
namespace {

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// `digits` hexadecimal digits from `text` at `at`; false on anything else.
bool read_hex(std::u16string_view text, std::size_t at, int digits, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hex_digit(text[at + static_cast<std::size_t>(i)]);
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return true;
}

class NoCoreAudio final : public ComApi {
 public:
  HRESULT RoInitialize(std::int32_t) override { return COM_S_OK; }
  void RoUninitialize() override {}
  HRESULT RoGetActivationFactory(HSTRING, const Guid&, void** factory) override {
    if (factory != nullptr) *factory = nullptr;
    return COM_REGDB_E_CLASSNOTREG;
  }
  HRESULT CoInitializeEx(void*, std::uint32_t) override { return COM_S_OK; }
  void CoUninitialize() override {}
  HRESULT CoCreateInstance(const Guid&, IUnknown*, std::uint32_t, const Guid&, void** out) override {
    if (out != nullptr) *out = nullptr;
    return COM_REGDB_E_CLASSNOTREG;
  }
  void CoTaskMemFree(void*) override {}
  HRESULT PropVariantClear(PropVariant* value) override {
    if (value != nullptr) *value = PropVariant();
    return COM_S_OK;
  }
};

}  // namespace

struct HStringData {
  std::u16string text;
};

HSTRING make_hstring(std::u16string_view text) { return new HStringData{std::u16string(text)}; }

const char16_t* hstring_buffer(HSTRING h, std::uint32_t* length) {
  if (length != nullptr) *length = h == nullptr ? 0 : static_cast<std::uint32_t>(h->text.size());
  return h == nullptr ? u"" : h->text.c_str();
}

void free_hstring(HSTRING h) { delete h; }

HRESULT CLSIDFromString(std::u16string_view text, Guid* out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (out == nullptr) return COM_E_INVALIDARG;
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}') return COM_CO_E_CLASSSTRING;
  for (std::size_t dash : {9U, 14U, 19U, 24U}) {
    if (text[dash] != u'-') return COM_CO_E_CLASSSTRING;
  }
  Guid g;
  std::uint64_t v = 0;
  if (!read_hex(text, 1, 8, v)) return COM_CO_E_CLASSSTRING;
  g.Data1 = static_cast<std::uint32_t>(v);
  if (!read_hex(text, 10, 4, v)) return COM_CO_E_CLASSSTRING;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!read_hex(text, 15, 4, v)) return COM_CO_E_CLASSSTRING;
  g.Data3 = static_cast<std::uint16_t>(v);
  const std::size_t bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!read_hex(text, bytes[i], 2, v)) return COM_CO_E_CLASSSTRING;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  *out = g;
  return COM_S_OK;
}

std::shared_ptr<ComApi> no_core_audio() {
  static const auto einzig = std::make_shared<NoCoreAudio>();
  return einzig;
}

}  // namespace quorvel::platform::com
