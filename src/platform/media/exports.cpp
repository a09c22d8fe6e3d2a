#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/dxgi.h"
#include "platform/media/ffmpeg.h"
#include "platform/media/media.h"
#include "platform/media/sim.h"

namespace quorvel::platform::media {

namespace {

std::mutex& sim_sperre() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Simulation>& sim_platz() {
  static std::shared_ptr<Simulation> s;
  return s;
}

// S_OK when no simulation fails the step.
HRESULT schritt(const std::shared_ptr<Simulation>& s, const char* name) { return s ? sim::step(*s, name) : S_OK; }

struct Einsprung {
  const char* name;
  void* funktion;
};

template <class F>
void* als_zeiger(F* f) {
  return reinterpret_cast<void*>(f);
}

struct Bibliothek {
  const char* name;
  std::vector<Einsprung> einsprung;
};

const std::vector<Bibliothek>& bibliotheken() {
  static const std::vector<Bibliothek> alle{
      {"mfplat",
       {{"MFStartup", als_zeiger(&MFStartup)},
        {"MFShutdown", als_zeiger(&MFShutdown)},
        {"MFCreateAttributes", als_zeiger(&MFCreateAttributes)},
        {"MFCreateMediaType", als_zeiger(&MFCreateMediaType)},
        {"MFCreateMemoryBuffer", als_zeiger(&MFCreateMemoryBuffer)},
        {"MFCreateSample", als_zeiger(&MFCreateSample)},
        {"MFCreateFile", als_zeiger(&MFCreateFile)},
        {"MFCreateDXGIDeviceManager", als_zeiger(&MFCreateDXGIDeviceManager)},
        {"MFCreateDXGISurfaceBuffer", als_zeiger(&MFCreateDXGISurfaceBuffer)}}},
      {"mf", {{"MFCreateFMPEG4MediaSink", als_zeiger(&MFCreateFMPEG4MediaSink)}}},
      {"mfreadwrite",
       {{"MFCreateSinkWriterFromURL", als_zeiger(&MFCreateSinkWriterFromURL)},
        {"MFCreateSinkWriterFromMediaSink", als_zeiger(&MFCreateSinkWriterFromMediaSink)},
        {"MFCreateSourceReaderFromURL", als_zeiger(&MFCreateSourceReaderFromURL)}}},
  };
  return alle;
}

HRESULT errno_code(int fehler) {
  if (fehler == ENOENT || fehler == ENOTDIR) return hr(0x80070003u);  // path not found
  if (fehler == EACCES || fehler == EPERM || fehler == EROFS) return E_ACCESSDENIED;
  return E_FAIL;
}

}  // namespace

void set_simulation(std::shared_ptr<Simulation> s) {
  std::lock_guard lock(sim_sperre());
  sim_platz() = std::move(s);
}

std::shared_ptr<Simulation> simulation() {
  std::lock_guard lock(sim_sperre());
  return sim_platz();
}

void* library(const std::string& name) {
  for (const auto& b : bibliotheken()) {
    if (name == b.name) return const_cast<Bibliothek*>(&b);
  }
  return nullptr;
}

void* entry(void* lib, const std::string& function) {
  if (!lib) return nullptr;
  for (const auto& e : static_cast<const Bibliothek*>(lib)->einsprung) {
    if (function == e.name) return e.funktion;
  }
  return nullptr;
}

// FFmpeg needs no start; the framework's start and end only count here.
HRESULT MFStartup(unsigned long, unsigned long) { return schritt(simulation(), "MFStartup"); }
HRESULT MFShutdown() { return schritt(simulation(), "MFShutdown"); }

HRESULT MFCreateAttributes(std::shared_ptr<Attributes>* attributes, std::uint32_t) {
  if (!attributes) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateAttributes"); h < 0) return h;
  *attributes = std::make_shared<Attributes>();
  return S_OK;
}

HRESULT MFCreateMediaType(std::shared_ptr<MediaType>* type) {
  if (!type) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateMediaType"); h < 0) return h;
  *type = std::make_shared<MediaType>();
  return S_OK;
}

HRESULT MFCreateMemoryBuffer(std::uint32_t max_length, std::shared_ptr<MediaBuffer>* buffer) {
  if (!buffer) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateMemoryBuffer"); h < 0) return h;
  *buffer = std::make_shared<MediaBuffer>(max_length);
  return S_OK;
}

HRESULT MFCreateSample(std::shared_ptr<Sample>* sample) {
  if (!sample) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateSample"); h < 0) return h;
  *sample = std::make_shared<Sample>();
  return S_OK;
}

HRESULT DxgiDeviceManager::ResetDevice(void* device, std::uint32_t token) {
  if (!device || token != token_) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "ResetDevice"); h < 0) return h;
  device_ = device;
  return S_OK;
}

HRESULT MFCreateDXGIDeviceManager(std::uint32_t* token, std::shared_ptr<DxgiDeviceManager>* manager) {
  if (!token || !manager) return E_INVALIDARG;
  const auto s = simulation();
  // FFmpeg here encodes from memory only; there is no device to share.
  if (!s) return E_NOTIMPL;
  if (const HRESULT h = schritt(s, "MFCreateDXGIDeviceManager"); h < 0) return h;
  static std::atomic<std::uint32_t> naechstes{0x51};
  *token = naechstes++;
  *manager = std::make_shared<DxgiDeviceManager>(*token);
  return S_OK;
}

HRESULT MFCreateDXGISurfaceBuffer(const GUID& riid, void* surface, std::uint32_t subresource, bool bottom_up,
                                  std::shared_ptr<MediaBuffer>* buffer) {
  if (!buffer || !surface || riid != IID_ID3D11Texture2D || bottom_up) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateDXGISurfaceBuffer"); h < 0) return h;
  auto* textur = static_cast<dxgi::ID3D11Texture2D*>(surface);
  std::vector<std::uint8_t> bytes;
  if (const HRESULT h = dxgi::textur_lesen(textur, subresource, bytes); h < 0) return h;
  if (const HRESULT h = dxgi::textur_halten(textur); h < 0) return h;
  std::shared_ptr<void> halt(textur, [](void* t) { static_cast<dxgi::ID3D11Texture2D*>(t)->Release(); });
  *buffer = std::make_shared<MediaBuffer>(std::move(bytes), std::move(halt));
  return S_OK;
}

HRESULT MFCreateFile(std::uint32_t access, std::uint32_t open, std::uint32_t, const std::string& path,
                     std::shared_ptr<ByteStream>* stream) {
  if (!stream || access != MF_ACCESSMODE_WRITE || open != MF_OPENMODE_DELETE_IF_EXIST) return E_INVALIDARG;
  if (const HRESULT h = schritt(simulation(), "MFCreateFile"); h < 0) return h;
  // Made anew at once, as the framework does: a later failure leaves it empty.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return errno_code(errno);
  std::fclose(f);
  *stream = std::make_shared<ByteStream>(ByteStream{path});
  return S_OK;
}

HRESULT MFCreateFMPEG4MediaSink(std::shared_ptr<ByteStream> stream, const MediaType* video, const MediaType* audio,
                                std::shared_ptr<MediaSink>* sink) {
  if (!stream || !video || audio || !sink) return E_INVALIDARG;
  const auto s = simulation();
  if (const HRESULT h = schritt(s, "MFCreateFMPEG4MediaSink"); h < 0) return h;
  if (s && s->no_fragmented_sink) return MF_E_TOPO_CODEC_NOT_FOUND;
  GUID unter;
  video->GetGUID(MF_MT_SUBTYPE, &unter);
  if (unter != MFVideoFormat_H264) return MF_E_INVALIDMEDIATYPE;
  *sink = std::make_shared<MediaSink>(MediaSink{std::move(stream), *video});
  return S_OK;
}

HRESULT MFCreateSinkWriterFromURL(const std::string& path, ByteStream*, const Attributes* attributes,
                                  std::shared_ptr<SinkWriter>* writer) {
  if (!writer) return E_INVALIDARG;
  const auto s = simulation();
  if (const HRESULT h = schritt(s, "MFCreateSinkWriterFromURL"); h < 0) return h;
  // The framework makes the file at once; an unwritable place fails here.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fclose(f);
  } else {
    return errno_code(errno);
  }
  if (!s) return ffmpeg::open_writer(path, false, attributes, nullptr, writer);
  const Attributes echt = sim::filtered(*s, attributes);
  std::shared_ptr<SinkWriter> real;
  if (const HRESULT h = ffmpeg::open_writer(path, false, &echt, nullptr, &real); h < 0) return h;
  *writer = sim::wrap(s, std::move(real), attributes);
  return S_OK;
}

HRESULT MFCreateSinkWriterFromMediaSink(std::shared_ptr<MediaSink> sink, const Attributes* attributes,
                                        std::shared_ptr<SinkWriter>* writer) {
  if (!sink || !writer) return E_INVALIDARG;
  const auto s = simulation();
  if (const HRESULT h = schritt(s, "MFCreateSinkWriterFromMediaSink"); h < 0) return h;
  if (!s) return ffmpeg::open_writer(sink->stream->path, true, attributes, &sink->video, writer);
  const Attributes echt = sim::filtered(*s, attributes);
  std::shared_ptr<SinkWriter> real;
  if (const HRESULT h = ffmpeg::open_writer(sink->stream->path, true, &echt, &sink->video, &real); h < 0) return h;
  *writer = sim::wrap(s, std::move(real), attributes, &sink->video);
  return S_OK;
}

HRESULT MFCreateSourceReaderFromURL(const std::string& path, const Attributes*, std::shared_ptr<SourceReader>* reader) {
  if (!reader) return E_INVALIDARG;
  const auto s = simulation();
  if (const HRESULT h = schritt(s, "MFCreateSourceReaderFromURL"); h < 0) return h;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return HR_FILE_NOT_FOUND;
  std::shared_ptr<SourceReader> real;
  if (const HRESULT h = ffmpeg::open_reader(path, &real); h < 0) return h;
  *reader = s ? sim::wrap(s, std::move(real)) : std::move(real);
  return S_OK;
}

}  // namespace quorvel::platform::media
