#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The media framework the screen capture core writes and reads its files
// with, shaped like the sink writer and source reader it was designed
// against: attribute stores, media types, buffers and timed samples; a sink
// writer on a path or on a fragmented-MP4 sink; a source reader that hands
// out stored samples or decodes them. Results are HRESULTs. The real
// backend runs on libavformat/libavcodec; a simulation installed by tests
// stands in front of it and fails the steps it is told to. References are
// shared pointers: the last owner to let go releases.
namespace quorvel::platform::media {

using HRESULT = std::int32_t;
constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = hr(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001u);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000Eu);
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005u);
inline constexpr HRESULT HR_FILE_NOT_FOUND = hr(0x80070002u);
inline constexpr HRESULT MF_E_INVALIDREQUEST = hr(0xC00D36B2u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = hr(0xC00D36B3u);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = hr(0xC00D36B4u);
inline constexpr HRESULT MF_E_NO_MORE_TYPES = hr(0xC00D36B9u);
inline constexpr HRESULT MF_E_UNSUPPORTED_SERVICE = hr(0xC00D36BAu);
inline constexpr HRESULT MF_E_INVALIDTYPE = hr(0xC00D36BDu);
inline constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = hr(0xC00D36C4u);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = hr(0xC00D36E6u);
inline constexpr HRESULT MF_E_TOPO_CODEC_NOT_FOUND = hr(0xC00D5212u);
inline constexpr HRESULT MF_E_UNSUPPORTED_D3D_TYPE = hr(0xC00D6D76u);

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  bool operator==(const GUID&) const = default;
  auto operator<=>(const GUID&) const = default;
};

// A format GUID: the code in Data1 on the framework's common base.
constexpr GUID format_guid(std::uint32_t code) {
  return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr GUID GUID_NULL{};
inline constexpr GUID MFMediaType_Video = format_guid(0x73646976);
inline constexpr GUID MFMediaType_Audio = format_guid(0x73647561);
inline constexpr GUID MFVideoFormat_H264 = format_guid(0x34363248);
inline constexpr GUID MFVideoFormat_HEVC = format_guid(0x43564548);
inline constexpr GUID MFVideoFormat_RGB32 = format_guid(22);
inline constexpr GUID MFVideoFormat_NV12 = format_guid(0x3231564E);
inline constexpr GUID MFAudioFormat_PCM = format_guid(1);
inline constexpr GUID MFAudioFormat_AAC = format_guid(0x1610);

inline constexpr GUID MF_MT_MAJOR_TYPE{0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}};
inline constexpr GUID MF_MT_SUBTYPE{0xf7e34c9a, 0x42e8, 0x4714, {0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5}};
inline constexpr GUID MF_MT_FRAME_SIZE{0x1652c33d, 0xd6b2, 0x4012, {0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d}};
inline constexpr GUID MF_MT_FRAME_RATE{0xc459a2e8, 0x3d2c, 0x4e44, {0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0}};
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO{0xc6376a1e, 0x8d0a, 0x4027, {0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6}};
inline constexpr GUID MF_MT_INTERLACE_MODE{0xe2724bb8, 0xe676, 0x4806, {0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd}};
inline constexpr GUID MF_MT_AVG_BITRATE{0x20332624, 0xfb0d, 0x4d9e, {0xbd, 0x0d, 0xcb, 0xf6, 0x78, 0x6c, 0x10, 0x2e}};
inline constexpr GUID MF_MT_DEFAULT_STRIDE{0x644b4e48, 0x1e02, 0x4516, {0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6}};
inline constexpr GUID MF_MT_MPEG_SEQUENCE_HEADER{0x3c036de7, 0x3ad0, 0x4c9e, {0x92, 0x16, 0xee, 0x6d, 0x6a, 0xc2, 0x1c, 0xb3}};
inline constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE{0xf2deb57f, 0x40fa, 0x4764, {0xaa, 0x33, 0xed, 0x4f, 0x2d, 0x1f, 0xf6, 0x69}};
inline constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND{0x5faeeae7, 0x0290, 0x4c31, {0x9e, 0x8a, 0xc5, 0x34, 0xf6, 0x8d, 0x9d, 0xba}};
inline constexpr GUID MF_MT_AUDIO_NUM_CHANNELS{0x37e48bf5, 0x645e, 0x4c5b, {0x89, 0xde, 0xad, 0xa9, 0xe2, 0x9b, 0x69, 0x6a}};
inline constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND{0x1aab75c8, 0xcfef, 0x451c, {0xab, 0x95, 0xac, 0x03, 0x4b, 0x8e, 0x17, 0x31}};
inline constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT{0x322de230, 0x9eeb, 0x43bd, {0xab, 0x7a, 0xff, 0x41, 0x22, 0x51, 0x54, 0x1d}};
inline constexpr GUID MF_PD_DURATION{0x6c990d33, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};
inline constexpr GUID MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS{0xa634a91c, 0x822b, 0x41b9, {0xa4, 0x94, 0x4d, 0xe4, 0x64, 0x36, 0x12, 0xb0}};
inline constexpr GUID MF_SINK_WRITER_D3D_MANAGER{0xec822da2, 0xe1e9, 0x4b29, {0xa0, 0xd8, 0x56, 0x3c, 0x71, 0x9f, 0x52, 0x69}};
inline constexpr GUID MF_LOW_LATENCY{0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};
inline constexpr GUID MFT_FRIENDLY_NAME_Attribute{0x314ffbae, 0x5b41, 0x4c95, {0x9c, 0x19, 0x4e, 0x7d, 0x58, 0x6f, 0xac, 0xe3}};
inline constexpr GUID MFT_ENUM_HARDWARE_URL_Attribute{0x2fb866ac, 0xb078, 0x4942, {0xab, 0x6c, 0x00, 0x3d, 0x05, 0xcd, 0xa6, 0x74}};
inline constexpr GUID CODECAPI_AVEncCommonRateControlMode{0x1c0608e9, 0x370c, 0x4710, {0x8a, 0x58, 0xcb, 0x61, 0x81, 0xc4, 0x24, 0x23}};
inline constexpr GUID MFSampleExtension_CleanPoint{0x9cdf01d8, 0xa0f0, 0x43ba, {0xb0, 0x77, 0xea, 0xa0, 0x6c, 0xbd, 0x72, 0x8a}};

// Reader selectors and stream flags.
inline constexpr std::uint32_t MF_SOURCE_READER_MEDIASOURCE = 0xFFFFFFFF;
inline constexpr std::uint32_t MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFC;
inline constexpr std::uint32_t MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFD;
inline constexpr std::uint32_t MF_SOURCE_READERF_ENDOFSTREAM = 2;

inline constexpr std::uint32_t MF_ACCESSMODE_WRITE = 2;
inline constexpr std::uint32_t MF_OPENMODE_DELETE_IF_EXIST = 4;
inline constexpr std::uint32_t MF_FILEFLAGS_NONE = 0;

// An attribute store; media types and samples are stores too. Items keep
// the order they were first set in.
class Attributes {
 public:
  virtual ~Attributes() = default;
  HRESULT SetUINT32(const GUID& key, std::uint32_t value);
  HRESULT SetUINT64(const GUID& key, std::uint64_t value);
  HRESULT SetGUID(const GUID& key, const GUID& value);
  HRESULT SetString(const GUID& key, const std::u16string& value);
  HRESULT SetBlob(const GUID& key, const std::vector<std::uint8_t>& value);
  HRESULT SetUnknown(const GUID& key, std::shared_ptr<void> value);
  // A missing key gives MF_E_ATTRIBUTENOTFOUND, another kind MF_E_INVALIDTYPE.
  HRESULT GetUINT32(const GUID& key, std::uint32_t* value) const;
  HRESULT GetUINT64(const GUID& key, std::uint64_t* value) const;
  HRESULT GetGUID(const GUID& key, GUID* value) const;
  HRESULT GetAllocatedString(const GUID& key, std::u16string* value) const;
  HRESULT GetBlob(const GUID& key, std::vector<std::uint8_t>* value) const;
  HRESULT GetUnknown(const GUID& key, std::shared_ptr<void>* value) const;
  std::uint32_t GetCount() const { return static_cast<std::uint32_t>(items_.size()); }
  bool has(const GUID& key) const;

 private:
  using Value = std::variant<std::uint32_t, std::uint64_t, GUID, std::u16string, std::vector<std::uint8_t>,
                             std::shared_ptr<void>>;
  template <class T>
  HRESULT put(const GUID& key, T value);
  template <class T>
  HRESULT take(const GUID& key, T* value) const;
  std::vector<std::pair<GUID, Value>> items_;
};

using MediaType = Attributes;

// A system-memory buffer; a surface buffer also holds the texture its
// bytes were read from, for as long as it lives.
class MediaBuffer {
 public:
  explicit MediaBuffer(std::uint32_t max_length) : bytes_(max_length) {}
  MediaBuffer(std::vector<std::uint8_t> bytes, std::shared_ptr<void> surface)
      : bytes_(std::move(bytes)), surface_(std::move(surface)) {}
  HRESULT Lock(std::uint8_t** data, std::uint32_t* max_length, std::uint32_t* current_length);
  HRESULT Unlock();
  HRESULT SetCurrentLength(std::uint32_t length);
  HRESULT GetCurrentLength(std::uint32_t* length) const;
  const std::uint8_t* data() const { return bytes_.data(); }
  const std::shared_ptr<void>& surface() const { return surface_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<void> surface_;
  std::uint32_t current_ = 0;
  bool locked_ = false;
};

class Sample : public Attributes {
 public:
  HRESULT AddBuffer(std::shared_ptr<MediaBuffer> buffer);
  HRESULT SetSampleTime(std::int64_t time);
  HRESULT GetSampleTime(std::int64_t* time) const;
  HRESULT SetSampleDuration(std::int64_t duration);
  HRESULT GetSampleDuration(std::int64_t* duration) const;
  // One buffer holding the bytes of all in order.
  HRESULT ConvertToContiguousBuffer(std::shared_ptr<MediaBuffer>* buffer) const;

 private:
  std::vector<std::shared_ptr<MediaBuffer>> buffers_;
  std::int64_t time_ = 0;
  std::int64_t duration_ = 0;
};

// A file opened for writing; a fragmented-MP4 sink writes through it.
struct ByteStream {
  std::string path;
};

// The fragmented-MP4 sink on a byte stream, holding its one video stream.
struct MediaSink {
  std::shared_ptr<ByteStream> stream;
  MediaType video;
};

class SinkWriter {
 public:
  virtual ~SinkWriter() = default;
  virtual HRESULT AddStream(const MediaType& output, std::uint32_t* index) = 0;
  // Chooses the transform between what comes in and what the stream stores;
  // `encoding` (may be null) carries wishes for the encoder.
  virtual HRESULT SetInputMediaType(std::uint32_t index, const MediaType& input, const Attributes* encoding) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT WriteSample(std::uint32_t index, const Sample& sample) = 0;
  virtual HRESULT SendStreamTick(std::uint32_t index, std::int64_t time) = 0;
  virtual HRESULT Finalize() = 0;
  // The attributes of the encoder in use on a stream (its friendly name,
  // its hardware URL); MF_E_UNSUPPORTED_SERVICE where nothing encodes.
  virtual HRESULT GetServiceForStream(std::uint32_t index, std::shared_ptr<Attributes>* encoder) = 0;
};

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  // MF_PD_DURATION of MF_SOURCE_READER_MEDIASOURCE, in 100 ns.
  virtual HRESULT GetPresentationAttribute(std::uint32_t index, const GUID& key, std::uint64_t* value) = 0;
  virtual HRESULT GetNativeMediaType(std::uint32_t index, std::uint32_t type_index,
                                     std::shared_ptr<MediaType>* type) = 0;
  virtual HRESULT SetCurrentMediaType(std::uint32_t index, const MediaType& type) = 0;
  virtual HRESULT GetCurrentMediaType(std::uint32_t index, std::shared_ptr<MediaType>* type) = 0;
  virtual HRESULT ReadSample(std::uint32_t index, std::uint32_t control, std::uint32_t* actual,
                             std::uint32_t* flags, std::int64_t* time, std::shared_ptr<Sample>* sample) = 0;
};

// The device manager through which an encoder shares the capture device
// (IMFDXGIDeviceManager). It keeps the device it was reset to without a
// reference of its own: the device's owner outlives it.
class DxgiDeviceManager {
 public:
  explicit DxgiDeviceManager(std::uint32_t token) : token_(token) {}
  HRESULT ResetDevice(void* device, std::uint32_t token);
  void* device() const { return device_; }

 private:
  std::uint32_t token_;
  void* device_ = nullptr;
};

// {6f15aaf2-d208-4e89-9ab4-489535d34f9c}
inline constexpr GUID IID_ID3D11Texture2D{0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};

// The framework's flat functions, as the libraries export them.
HRESULT MFStartup(unsigned long version, unsigned long flags);
HRESULT MFShutdown();
HRESULT MFCreateAttributes(std::shared_ptr<Attributes>* attributes, std::uint32_t initial_size);
HRESULT MFCreateMediaType(std::shared_ptr<MediaType>* type);
HRESULT MFCreateMemoryBuffer(std::uint32_t max_length, std::shared_ptr<MediaBuffer>* buffer);
HRESULT MFCreateSample(std::shared_ptr<Sample>* sample);
// Only where a graphics device can feed the encoder: the simulation's;
// E_NOTIMPL on this system otherwise.
HRESULT MFCreateDXGIDeviceManager(std::uint32_t* token, std::shared_ptr<DxgiDeviceManager>* manager);
// A buffer over a texture of the simulated graphics stack (a
// platform::dxgi::ID3D11Texture2D), holding its own reference on it; the
// picture reaches the encoder as memory all the same.
HRESULT MFCreateDXGISurfaceBuffer(const GUID& riid, void* surface, std::uint32_t subresource, bool bottom_up,
                                  std::shared_ptr<MediaBuffer>* buffer);
HRESULT MFCreateFile(std::uint32_t access, std::uint32_t open, std::uint32_t flags, const std::string& path,
                     std::shared_ptr<ByteStream>* stream);
HRESULT MFCreateFMPEG4MediaSink(std::shared_ptr<ByteStream> stream, const MediaType* video, const MediaType* audio,
                                std::shared_ptr<MediaSink>* sink);
HRESULT MFCreateSinkWriterFromURL(const std::string& path, ByteStream* stream, const Attributes* attributes,
                                  std::shared_ptr<SinkWriter>* writer);
HRESULT MFCreateSinkWriterFromMediaSink(std::shared_ptr<MediaSink> sink, const Attributes* attributes,
                                        std::shared_ptr<SinkWriter>* writer);
HRESULT MFCreateSourceReaderFromURL(const std::string& path, const Attributes* attributes,
                                    std::shared_ptr<SourceReader>* reader);

// The libraries by name ("mfplat", "mfreadwrite", "mf"): a handle, or null
// for a name this framework does not know; and an export of one by name,
// null when it has none.
void* library(const std::string& name);
void* entry(void* library, const std::string& function);

// The simulation's knobs. The real backend does the work; these fail
// chosen steps before it sees them.
struct Simulation {
  // Fails the n-th call (from 1) of any function or writer/reader method
  // with `code`; 0 fails none.
  int fail_at_step = 0;
  // Fails the named step ("SetInputMediaType", "BeginWriting", ...) on its
  // n-th call (from 1; 0: every call).
  std::map<std::string, int> fail_step;
  HRESULT code = E_FAIL;
  // AAC levels (average bytes per second) the encoder refuses.
  std::vector<std::uint32_t> refused_aac;
  // The encoder refuses any encoding wish.
  bool refuse_rate_control = false;
  // MFCreateFMPEG4MediaSink fails.
  bool no_fragmented_sink = false;
  // Texture input (a writer given a device manager) opens; the frames then
  // come as memory all the same.
  bool textures = false;
  // A hardware encoder opens where the writer allows one.
  bool hardware_encoder = false;
  // What the encoder in use reports (empty: nothing for that attribute).
  std::u16string hardware_name, hardware_url = u"sim://hardware";
  std::u16string software_name = u"Software-H.264";
  // Every step seen, in order, for tests that check a path.
  std::shared_ptr<std::vector<std::string>> trace = std::make_shared<std::vector<std::string>>();
  // Every sample and stream tick the writers passed on: step, stream, time.
  struct Written {
    std::string step;
    std::uint32_t stream = 0;
    std::int64_t time = 0;
  };
  std::shared_ptr<std::vector<Written>> written = std::make_shared<std::vector<Written>>();
  // How often each step was called so far, for the knobs that count.
  struct Counts {
    std::mutex m;
    int total = 0;
    std::map<std::string, int> by_name;
  };
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};
// Null removes it.
void set_simulation(std::shared_ptr<Simulation> simulation);
std::shared_ptr<Simulation> simulation();

}  // namespace quorvel::platform::media
