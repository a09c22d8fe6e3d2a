#include "dictation/triggers/zwischenablage/lesen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "dictation/triggers/zwischenablage/einmal_gebaut.h"
#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::zwischenablage {
namespace {

const std::array<std::pair<std::uint32_t, const char*>, 22> NAMEN = {{
    {1, "Text"},
    {2, "Bild"},
    {3, "Metafile"},
    {4, "SYLK"},
    {5, "DIF"},
    {6, "TIFF"},
    {7, "Text (OEM)"},
    {8, "Bild (DIB)"},
    {9, "Farbtafel"},
    {10, "Stiftdaten"},
    {11, "RIFF"},
    {12, "Ton"},
    {13, "Text (Unicode)"},
    {14, "Metafile (EMF)"},
    {15, "Dateien"},
    {16, "Sprachkennung"},
    {17, "Bild (DIBv5)"},
    {128, "vom Programm gezeichnet"},
    {129, "Anzeigetext"},
    {130, "Anzeigebild"},
    {131, "Anzeige-Metafile"},
    {142, "Anzeige-Metafile (EMF)"},
}};

const std::array<std::uint32_t, 5> HANDLE_FORMATE = {CF_BITMAP, CF_PALETTE, CF_METAFILEPICT,
                                                     CF_DSPBITMAP, CF_DSPMETAFILEPICT};

constexpr std::size_t HOECHSTENS_FORMATE = 256;

EinmalGebaut<LeseSchnittstelle>& lese_api() {
  static EinmalGebaut<LeseSchnittstelle> api;
  return api;
}

}  // namespace

WindowsAblage::WindowsAblage(std::shared_ptr<platform::ClipboardApi> api)
    : api_(api ? std::move(api) : platform::clipboard_api()), uhr_(platform::clock()) {
  if (!api_) throw KeinWindows("ohne Windows gibt es keine Zwischenablage");
}

std::optional<platform::Hwnd> WindowsAblage::_fenster() { return std::nullopt; }

bool WindowsAblage::oeffnen() {
  const platform::Hwnd fenster = _fenster().value_or(0);
  for (int k = 1; k <= VERSUCHE; ++k) {
    if (api_->open_clipboard(fenster).value) return true;
    uhr_->sleep_for(std::chrono::duration_cast<platform::Micros>(
        std::chrono::duration<double>(PAUSE_S * k)));
  }
  return false;
}

void WindowsAblage::schliessen() {
  try {
    api_->close_clipboard();
  } catch (...) {
  }
}

std::vector<std::uint32_t> WindowsAblage::formate() {
  std::vector<std::uint32_t> liste;
  for (std::uint32_t fmt = api_->enum_clipboard_formats(0).value;
       fmt != 0 && liste.size() < HOECHSTENS_FORMATE; fmt = api_->enum_clipboard_formats(fmt).value) {
    liste.push_back(fmt);
  }
  return liste;
}

std::string WindowsAblage::name(std::uint32_t fmt) {
  if (fmt < platform::CF_REGISTERED_FIRST) return "";
  const auto name = api_->get_clipboard_format_name(fmt, 128);
  return name.ok() && !name.value.empty() ? platform::to_utf8(name.value) : "";
}

std::optional<std::size_t> WindowsAblage::groesse(std::uint32_t fmt) {
  const auto handle = api_->get_clipboard_data(fmt);
  if (!handle.value) return std::nullopt;
  if (_ist_emf(fmt)) return _emf_groesse(handle.value);
  // A bitmap or palette handle answers 0 here: no memory behind it.
  const auto size = api_->global_size(handle.value);
  if (!size.ok() || size.value == 0) return std::nullopt;
  return size.value;
}

std::optional<std::size_t> WindowsAblage::_emf_groesse(platform::Handle handle) {
  const auto n = api_->get_enh_meta_file_bits(handle, 0, nullptr);
  if (!n.ok() || n.value == 0) return std::nullopt;
  return n.value;
}

std::optional<Bytes> WindowsAblage::inhalt(std::uint32_t fmt) {
  const auto handle = api_->get_clipboard_data(fmt);
  if (!handle.value) return std::nullopt;
  if (_ist_emf(fmt)) return _emf_inhalt(handle.value);
  const auto size = api_->global_size(handle.value);
  if (!size.ok() || size.value == 0) return std::nullopt;
  const auto memory = api_->global_lock(handle.value);
  if (!memory.ok() || !memory.value) return std::nullopt;
  // The full size Windows keeps, not up to a NUL: no one knows how a
  // program's own format ends.
  Bytes bytes(memory.value, memory.value + size.value);
  api_->global_unlock(handle.value);
  return bytes;
}

std::optional<Bytes> WindowsAblage::_emf_inhalt(platform::Handle handle) {
  const auto laenge = _emf_groesse(handle);
  if (!laenge) return std::nullopt;
  Bytes buffer(*laenge);
  const auto n =
      api_->get_enh_meta_file_bits(handle, static_cast<std::uint32_t>(*laenge), buffer.data());
  // A half-filled buffer is a broken picture nobody would notice.
  if (!n.ok() || n.value != *laenge) return std::nullopt;
  return buffer;
}

bool _ist_emf(std::uint32_t fmt) { return fmt == CF_ENHMETAFILE || fmt == CF_DSPENHMETAFILE; }

bool _ist_handle(std::uint32_t fmt) {
  if (_ist_emf(fmt)) return false;
  return std::find(HANDLE_FORMATE.begin(), HANDLE_FORMATE.end(), fmt) != HANDLE_FORMATE.end() ||
         (fmt >= CF_GDIOBJFIRST && fmt <= CF_GDIOBJLAST);
}

std::string benenne(std::uint32_t fmt, LeseSchnittstelle* api) {
  for (const auto& [nummer, name] : NAMEN) {
    if (nummer == fmt) return name;
  }
  std::string name;
  try {
    std::shared_ptr<LeseSchnittstelle> standard;
    if (!api) {
      standard = schnittstelle();
      api = standard.get();
    }
    if (api) name = api->name(fmt);
  } catch (...) {
    name.clear();
  }
  return name.empty() ? "Format " + std::to_string(fmt) : name;
}

std::shared_ptr<LeseSchnittstelle> schnittstelle() {
  return lese_api().holen([] { return std::make_shared<WindowsAblage>(); });
}

void setze_schnittstelle(std::shared_ptr<LeseSchnittstelle> neu) { lese_api().setzen(std::move(neu)); }

}  // namespace quorvel::zwischenablage
