#include "files/konverter/bild/bild.h"

#include "core/file_ops.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"

#include <avif/avif.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

namespace quorvel::konverter::bild {
namespace {

[[noreturn]] void unlesbar() { throw fehler::BildUnlesbar("image not identified"); }

struct Datei {
  std::FILE* f = nullptr;
  explicit Datei(const std::filesystem::path& p) : f(std::fopen(p.c_str(), "rb")) {
    if (!f) throw std::filesystem::filesystem_error("bild", p, std::error_code(errno, std::generic_category()));
  }
  ~Datei() { std::fclose(f); }
};

// What the reader found lives beside the jump buffer, out of the registers a
// long jump may clobber.
struct PngFehler {
  std::jmp_buf sprung;
  png_uint_32 w = 0, h = 0;
  bool ok = false;
};

void png_fehler(png_structp png, png_const_charp) { std::longjmp(static_cast<PngFehler*>(png_get_error_ptr(png))->sprung, 1); }
void png_still(png_structp, png_const_charp) {}

Kopf png(const std::filesystem::path& pfad) {
  Datei d(pfad);
  PngFehler fehler;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fehler, png_fehler, png_still);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info && setjmp(fehler.sprung) == 0) {
    png_init_io(png, d.f);
    png_read_info(png, info);
    fehler.w = png_get_image_width(png, info);
    fehler.h = png_get_image_height(png, info);
    fehler.ok = true;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!fehler.ok) unlesbar();
  return {static_cast<int>(fehler.w), static_cast<int>(fehler.h), 1};
}

struct JpegFehler {
  jpeg_error_mgr mgr;
  std::jmp_buf sprung;
  Kopf k;
  bool ok = false;
};

void jpeg_fehler(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFehler*>(info->err)->sprung, 1); }
void jpeg_still(j_common_ptr, int) {}

Kopf jpeg(const std::filesystem::path& pfad) {
  Datei d(pfad);
  jpeg_decompress_struct info{};
  JpegFehler fehler{};
  info.err = jpeg_std_error(&fehler.mgr);
  fehler.mgr.error_exit = jpeg_fehler;
  fehler.mgr.emit_message = jpeg_still;
  if (setjmp(fehler.sprung) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, d.f);
    jpeg_read_header(&info, TRUE);
    fehler.k = {static_cast<int>(info.image_width), static_cast<int>(info.image_height), 1};
    fehler.ok = true;
  }
  jpeg_destroy_decompress(&info);
  if (!fehler.ok) unlesbar();
  return fehler.k;
}

Kopf gif(const std::filesystem::path& pfad) {
  int fehler = 0;
  GifFileType* g = DGifOpenFileName(pfad.c_str(), &fehler);
  if (!g) unlesbar();
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> zu(g, [](GifFileType* x) { DGifCloseFile(x, nullptr); });
  Kopf k{g->SWidth, g->SHeight, 0};
  GifRecordType art{};
  while (k.bilder < 2 && DGifGetRecordType(g, &art) == GIF_OK && art != TERMINATE_RECORD_TYPE) {
    GifByteType* block = nullptr;
    if (art == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) break;
      ++k.bilder;
      int code = 0;
      if (DGifGetCode(g, &code, &block) != GIF_OK) break;
      while (block && DGifGetCodeNext(g, &block) == GIF_OK) {
      }
    } else if (art == EXTENSION_RECORD_TYPE) {
      int code = 0;
      if (DGifGetExtension(g, &code, &block) != GIF_OK) break;
      while (block && DGifGetExtensionNext(g, &block) == GIF_OK) {
      }
    }
  }
  if (k.bilder == 0) unlesbar();
  return k;
}

Kopf webp(const std::filesystem::path& pfad) {
  std::string kopf;
  if (auto ec = file_ops::read_head(pfad, 1 << 16, kopf)) throw std::filesystem::filesystem_error("bild", pfad, ec);
  WebPData daten{reinterpret_cast<const uint8_t*>(kopf.data()), kopf.size()};
  WebPDemuxState zustand{};
  WebPDemuxer* demux = WebPDemuxPartial(&daten, &zustand);
  if (!demux) unlesbar();
  const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> zu(demux, WebPDemuxDelete);
  if (zustand < WEBP_DEMUX_PARSED_HEADER) unlesbar();
  Kopf k{static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
         static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)), 1};
  if (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) {
    k.bilder = std::max(2, static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT)));
  }
  return k;
}

void tiff_still(const char*, const char*, va_list) {}

Kopf tiff(const std::filesystem::path& pfad) {
  TIFFSetErrorHandler(tiff_still);
  TIFFSetWarningHandler(tiff_still);
  TIFF* t = TIFFOpen(pfad.c_str(), "r");
  if (!t) unlesbar();
  const std::unique_ptr<TIFF, void (*)(TIFF*)> zu(t, TIFFClose);
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) unlesbar();
  return {static_cast<int>(w), static_cast<int>(h), static_cast<int>(TIFFNumberOfDirectories(t))};
}

Kopf avif(const std::filesystem::path& pfad) {
  avifDecoder* dec = avifDecoderCreate();
  if (!dec) throw std::bad_alloc();
  const std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> zu(dec, avifDecoderDestroy);
  if (avifDecoderSetIOFile(dec, pfad.c_str()) != AVIF_RESULT_OK || avifDecoderParse(dec) != AVIF_RESULT_OK) unlesbar();
  return {static_cast<int>(dec->image->width), static_cast<int>(dec->image->height), std::max(1, dec->imageCount)};
}

std::int64_t zahl_le(const std::string& k, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(k[at + static_cast<std::size_t>(i)]);
  if (bytes == 4) return static_cast<std::int32_t>(v);
  return static_cast<std::int64_t>(v);
}

// Bitmaps and icons have headers of a few fixed fields and no library of
// their own here.
Kopf bmp(const std::string& k) {
  if (k.size() < 26) unlesbar();
  const auto kopfgroesse = zahl_le(k, 14, 4);
  if (kopfgroesse == 12) return {static_cast<int>(zahl_le(k, 18, 2)), static_cast<int>(zahl_le(k, 20, 2)), 1};
  if (kopfgroesse < 40 || k.size() < 26) unlesbar();
  const auto w = zahl_le(k, 18, 4);
  const auto h = zahl_le(k, 22, 4);
  if (w <= 0 || h == 0) unlesbar();
  return {static_cast<int>(w), static_cast<int>(h < 0 ? -h : h), 1};
}

Kopf ico(const std::string& k) {
  if (k.size() < 22) unlesbar();
  const int w = static_cast<unsigned char>(k[6]);
  const int h = static_cast<unsigned char>(k[7]);
  return {w == 0 ? 256 : w, h == 0 ? 256 : h, 1};
}

}  // namespace

Kopf oeffnen(const std::filesystem::path& pfad) {
  std::string kopf;
  if (auto ec = file_ops::read_head(pfad, 64, kopf)) throw std::filesystem::filesystem_error("bild", pfad, ec);
  const std::string art = erkennung::teile::magic(kopf);
  Kopf k;
  if (art == "png") {
    k = png(pfad);
  } else if (art == "jpg") {
    k = jpeg(pfad);
  } else if (art == "gif") {
    k = gif(pfad);
  } else if (art == "webp") {
    k = webp(pfad);
  } else if (art == "tiff") {
    k = tiff(pfad);
  } else if (art == "avif") {
    k = avif(pfad);
  } else if (art == "bmp") {
    k = bmp(kopf);
  } else if (art == "ico") {
    k = ico(kopf);
  } else {
    unlesbar();
  }
  if (k.breite <= 0 || k.hoehe <= 0) unlesbar();
  if (static_cast<std::uint64_t>(k.breite) * static_cast<std::uint64_t>(k.hoehe) > MAX_PIXEL) {
    throw fehler::BildZuGross("image above the pixel limit");
  }
  return k;
}

bool kann_webp() { return WebPGetEncoderVersion() > 0; }

bool kann_avif() { return avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr; }

}  // namespace quorvel::konverter::bild
