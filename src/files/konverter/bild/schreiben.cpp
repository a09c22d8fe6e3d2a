#include "files/konverter/bild/schreiben.h"

#include "core/file_ops.h"
#include "files/konverter/bild/palette.h"
#include "files/konverter/bild/skalieren.h"

#include <avif/avif.h>
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace quorvel::konverter::bild {
namespace {

[[noreturn]] void kaputt(const std::string& was) { throw std::runtime_error("encoder: " + was); }

const std::string EXIF_KOPF("Exif\0\0", 6);

// ---- JPEG: the compressor runs inside a shim that answers a code.

struct JpegLauf {
  jpeg_compress_struct info;
  jpeg_error_mgr mgr;
  std::jmp_buf sprung;
  unsigned char* aus = nullptr;
  unsigned long laenge = 0;
  char meldung[JMSG_LENGTH_MAX] = {};
};

void jpeg_fehler(j_common_ptr info) {
  auto* l = reinterpret_cast<JpegLauf*>(info->client_data);
  info->err->format_message(info, l->meldung);
  std::longjmp(l->sprung, 1);
}

struct JpegEingabe {
  const Raster* im;
  const JpegArt* art;
  const std::string* icc;
  const std::string* exif;
  const unsigned char* zeilen;  // CMYK already inverted
};

int jpeg_lauf(JpegLauf* l, const JpegEingabe* e) {
  if (setjmp(l->sprung)) return 1;
  jpeg_create_compress(&l->info);
  l->info.client_data = l;
  jpeg_mem_dest(&l->info, &l->aus, &l->laenge);
  l->info.image_width = static_cast<JDIMENSION>(e->im->breite);
  l->info.image_height = static_cast<JDIMENSION>(e->im->hoehe);
  const Modus m = e->im->modus;
  l->info.input_components = m == Modus::L ? 1 : m == Modus::CMYK ? 4 : 3;
  l->info.in_color_space = m == Modus::L ? JCS_GRAYSCALE : m == Modus::CMYK ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&l->info);
  jpeg_set_quality(&l->info, e->art->qualitaet, TRUE);
  l->info.optimize_coding = e->art->optimieren ? TRUE : FALSE;
  if (e->art->progressiv) jpeg_simple_progression(&l->info);
  if (m == Modus::RGB) {
    const int s = e->art->voll_farbe ? 1 : 2;
    l->info.comp_info[0].h_samp_factor = s;
    l->info.comp_info[0].v_samp_factor = s;
  }
  jpeg_start_compress(&l->info, TRUE);
  if (!e->exif->empty()) {
    jpeg_write_marker(&l->info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(e->exif->data()),
                      static_cast<unsigned int>(e->exif->size()));
  }
  if (!e->icc->empty()) {
    jpeg_write_icc_profile(&l->info, reinterpret_cast<const JOCTET*>(e->icc->data()), static_cast<unsigned int>(e->icc->size()));
  }
  const std::size_t schritt = e->im->zeile();
  while (l->info.next_scanline < l->info.image_height) {
    JSAMPROW zeile = const_cast<unsigned char*>(e->zeilen) + static_cast<std::size_t>(l->info.next_scanline) * schritt;
    jpeg_write_scanlines(&l->info, &zeile, 1);
  }
  jpeg_finish_compress(&l->info);
  return 0;
}

// ---- PNG into memory.

struct PngLauf {
  std::jmp_buf sprung;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string aus;
  char meldung[128] = {};
};

void png_fehler(png_structp png, png_const_charp text) {
  auto* l = static_cast<PngLauf*>(png_get_error_ptr(png));
  std::snprintf(l->meldung, sizeof l->meldung, "%s", text ? text : "png");
  std::longjmp(l->sprung, 1);
}
void png_warnung(png_structp, png_const_charp) {}
void png_dazu(png_structp png, png_bytep d, png_size_t n) {
  static_cast<PngLauf*>(png_get_io_ptr(png))->aus.append(reinterpret_cast<const char*>(d), n);
}
void png_leeren(png_structp) {}

struct PngEingabe {
  int b, h, farbtyp, tiefe, stufe;
  bool optimieren;
  const png_color* pal;
  int n_pal;
  const png_byte* trns;
  int n_trns;
  const std::string* icc;
  const std::string* exif;
  png_bytepp zeilen;
};

int png_lauf(PngLauf* l, const PngEingabe* e) {
  if (setjmp(l->sprung)) return 1;
  png_set_write_fn(l->png, l, png_dazu, png_leeren);
  png_set_IHDR(l->png, l->info, static_cast<png_uint_32>(e->b), static_cast<png_uint_32>(e->h), e->tiefe, e->farbtyp,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(l->png, e->stufe);
  if (e->optimieren) {
    png_set_compression_mem_level(l->png, 9);
    png_set_filter(l->png, 0, e->farbtyp == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
  }
  if (e->pal) png_set_PLTE(l->png, l->info, e->pal, e->n_pal);
  if (e->trns && e->n_trns > 0) png_set_tRNS(l->png, l->info, e->trns, e->n_trns, nullptr);
  if (!e->icc->empty()) {
    png_set_iCCP(l->png, l->info, "icc", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(e->icc->data()),
                 static_cast<png_uint_32>(e->icc->size()));
  }
  if (!e->exif->empty()) {
    png_set_eXIf_1(l->png, l->info, static_cast<png_uint_32>(e->exif->size()),
                   const_cast<png_bytep>(reinterpret_cast<const png_byte*>(e->exif->data())));
  }
  png_write_info(l->png, l->info);
  if (e->tiefe == 16) png_set_swap(l->png);
  if (e->tiefe == 1) png_set_packing(l->png);
  png_write_image(l->png, e->zeilen);
  png_write_end(l->png, l->info);
  return 0;
}

// ---- GIF through giflib's output callback.

// Answers whether the bytes were taken; never throws, since giflib is C.
using Senke = std::function<bool(const std::uint8_t*, int)>;

int gif_dazu(GifFileType* g, const GifByteType* d, int n) {
  try {
    return (*static_cast<Senke*>(g->UserData))(d, n) ? n : 0;
  } catch (...) {
    return 0;
  }
}

// A frame as palette indices: pixels with alpha below 128 take index 255.
struct GifBild {
  std::vector<GifColorType> farben;
  std::vector<GifPixelType> index;
  int transparent = -1;
};

GifBild gif_bild(const Raster& im) {
  GifBild g;
  Raster rgb = konvertiert(im, Modus::RGB);
  std::vector<bool> weg;
  if (im.modus == Modus::RGBA) {
    weg.resize(static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe));
    for (std::size_t i = 0; i < weg.size(); ++i) weg[i] = im.daten[i * 4 + 3] < 128;
  }
  const bool mit_transparenz = std::find(weg.begin(), weg.end(), true) != weg.end();
  const Raster p = quantisiert(rgb, mit_transparenz ? 255 : 256, Quantisierer::MEDIAN_CUT, false);
  g.farben.assign(256, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < p.palette.size(); ++i) g.farben[i] = {p.palette[i][0], p.palette[i][1], p.palette[i][2]};
  g.index.assign(p.daten.begin(), p.daten.end());
  if (mit_transparenz) {
    g.transparent = 255;
    for (std::size_t i = 0; i < weg.size(); ++i) {
      if (weg[i]) g.index[i] = 255;
    }
  }
  return g;
}

class GifKern {
 public:
  GifKern(Senke senke, int b, int h) : senke_(std::move(senke)), b_(b), h_(h) {
    int fehler = 0;
    g_ = EGifOpen(&senke_, gif_dazu, &fehler);
    if (!g_) kaputt("gif open " + std::to_string(fehler));
    EGifSetGifVersion(g_, true);
    if (EGifPutScreenDesc(g_, b, h, 8, 0, nullptr) != GIF_OK) kaputt("gif screen");
  }
  ~GifKern() {
    if (g_) EGifCloseFile(g_, nullptr);
  }
  void schleife(int n) {
    const unsigned char netscape[] = "NETSCAPE2.0";
    const unsigned char daten[3] = {1, static_cast<unsigned char>(n & 0xff), static_cast<unsigned char>(n >> 8 & 0xff)};
    if (EGifPutExtensionLeader(g_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(g_, 11, netscape) != GIF_OK || EGifPutExtensionBlock(g_, 3, daten) != GIF_OK ||
        EGifPutExtensionTrailer(g_) != GIF_OK) {
      kaputt("gif loop");
    }
  }
  void bild(const Raster& im, std::optional<int> dauer_ms) {
    if (im.breite != b_ || im.hoehe != h_) kaputt("gif frame size");
    const GifBild gb = gif_bild(im);
    if (dauer_ms || gb.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = dauer_ms ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED;
      gcb.DelayTime = dauer_ms ? (*dauer_ms + 5) / 10 : 0;
      gcb.TransparentColor = gb.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      if (EGifPutExtension(g_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) kaputt("gif control");
    }
    ColorMapObject* karte = GifMakeMapObject(256, gb.farben.data());
    if (!karte) throw std::bad_alloc();
    const int r = EGifPutImageDesc(g_, 0, 0, b_, h_, false, karte);
    GifFreeMapObject(karte);
    if (r != GIF_OK) kaputt("gif image");
    for (int y = 0; y < h_; ++y) {
      if (EGifPutLine(g_, const_cast<GifPixelType*>(gb.index.data()) + static_cast<std::size_t>(y) * static_cast<std::size_t>(b_), b_) != GIF_OK) {
        kaputt("gif line");
      }
    }
  }
  void ende() {
    GifFileType* g = g_;
    g_ = nullptr;
    int fehler = 0;
    if (EGifCloseFile(g, &fehler) != GIF_OK) kaputt("gif close " + std::to_string(fehler));
  }

 private:
  Senke senke_;
  int b_, h_;
  GifFileType* g_ = nullptr;
};

class GifAnimation : public AnimationSchreiber {
 public:
  GifAnimation(const std::filesystem::path& ziel, int schleifen) : ziel_(ziel), schleifen_(schleifen) {
    if (auto ec = datei_.open(ziel, false)) throw std::filesystem::filesystem_error("gif", ziel, ec);
  }
  void bild(const Raster& rgba, int dauer_ms) override {
    if (!kern_) {
      kern_ = std::make_unique<GifKern>(
          [this](const std::uint8_t* d, int n) {
            if (!fehler_) fehler_ = datei_.write({reinterpret_cast<const char*>(d), static_cast<std::size_t>(n)});
            return !fehler_;
          },
          rgba.breite, rgba.hoehe);
      pruefen([&] { kern_->schleife(schleifen_); });
    }
    pruefen([&] { kern_->bild(rgba, dauer_ms); });
  }
  void ende() override {
    if (!kern_) kaputt("gif without frames");
    pruefen([&] { kern_->ende(); });
    if (auto ec = datei_.close()) throw std::filesystem::filesystem_error("gif", ziel_, ec);
  }

 private:
  // A failed write shows in giflib as a failed call: the disk's own error
  // is the one to report.
  template <class F>
  void pruefen(F&& f) {
    try {
      f();
    } catch (...) {
      if (fehler_) throw std::filesystem::filesystem_error("gif", ziel_, fehler_);
      throw;
    }
  }

  std::filesystem::path ziel_;
  int schleifen_;
  file_ops::Writer datei_;
  std::error_code fehler_;
  std::unique_ptr<GifKern> kern_;
};

// ---- WebP.

struct WebpBild {
  WebPPicture p;
  explicit WebpBild(const Raster& im) {
    if (!WebPPictureInit(&p)) kaputt("webp picture");
    p.use_argb = 1;
    p.width = im.breite;
    p.height = im.hoehe;
    const int ok = im.modus == Modus::RGBA ? WebPPictureImportRGBA(&p, im.daten.data(), static_cast<int>(im.zeile()))
                                           : WebPPictureImportRGB(&p, im.daten.data(), static_cast<int>(im.zeile()));
    if (!ok) throw std::bad_alloc();
  }
  ~WebpBild() { WebPPictureFree(&p); }
};

WebPConfig webp_config(float qualitaet, int methode) {
  WebPConfig c;
  if (!WebPConfigInit(&c)) kaputt("webp config");
  c.lossless = 0;
  c.quality = qualitaet;
  c.method = methode;
  return c;
}

class WebpAnimation : public AnimationSchreiber {
 public:
  WebpAnimation(std::filesystem::path ziel, int schleifen, float q, int methode)
      : ziel_(std::move(ziel)), schleifen_(schleifen), config_(webp_config(q, methode)) {}
  ~WebpAnimation() override {
    if (enc_) WebPAnimEncoderDelete(enc_);
  }
  void bild(const Raster& rgba, int dauer_ms) override {
    if (!enc_) {
      WebPAnimEncoderOptions o;
      if (!WebPAnimEncoderOptionsInit(&o)) kaputt("webp anim options");
      o.anim_params.loop_count = schleifen_;
      enc_ = WebPAnimEncoderNew(rgba.breite, rgba.hoehe, &o);
      if (!enc_) throw std::bad_alloc();
    }
    WebpBild b(rgba);
    if (!WebPAnimEncoderAdd(enc_, &b.p, zeit_, &config_)) kaputt(std::string("webp anim: ") + WebPAnimEncoderGetError(enc_));
    zeit_ += dauer_ms;
  }
  void ende() override {
    if (!enc_ || !WebPAnimEncoderAdd(enc_, nullptr, zeit_, nullptr)) kaputt("webp anim end");
    WebPData d;
    WebPDataInit(&d);
    if (!WebPAnimEncoderAssemble(enc_, &d)) kaputt("webp anim assemble");
    const std::string bytes(reinterpret_cast<const char*>(d.bytes), d.size);
    WebPDataClear(&d);
    datei_schreiben(ziel_, bytes);
  }

 private:
  std::filesystem::path ziel_;
  int schleifen_;
  WebPConfig config_;
  WebPAnimEncoder* enc_ = nullptr;
  int zeit_ = 0;
};

std::string zahl(double v) {
  char puffer[64];
  const auto r = std::to_chars(puffer, puffer + sizeof puffer, v, std::chars_format::fixed, 4);
  std::string s(puffer, r.ptr);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string jpeg_schreiben(const Raster& im, const JpegArt& art, const std::string& icc, const std::string& exif) {
  if (im.modus != Modus::L && im.modus != Modus::RGB && im.modus != Modus::CMYK) kaputt("jpeg mode");
  std::vector<std::uint8_t> umgekehrt;
  const unsigned char* zeilen = im.daten.data();
  if (im.modus == Modus::CMYK) {
    umgekehrt = im.daten;
    for (auto& b : umgekehrt) b = static_cast<std::uint8_t>(255 - b);
    zeilen = umgekehrt.data();
  }
  const std::string app1 = exif.empty() || exif.size() + 6 > 65533 ? std::string() : EXIF_KOPF + exif;
  JpegLauf l{};
  l.info.err = jpeg_std_error(&l.mgr);
  l.mgr.error_exit = jpeg_fehler;
  l.info.client_data = &l;
  const JpegEingabe e{&im, &art, &icc, &app1, zeilen};
  const int r = jpeg_lauf(&l, &e);
  jpeg_destroy_compress(&l.info);
  std::string aus;
  if (l.aus && r == 0) aus.assign(reinterpret_cast<const char*>(l.aus), l.laenge);
  std::free(l.aus);
  if (r != 0) kaputt(std::string("jpeg: ") + l.meldung);
  return aus;
}

std::string png_schreiben(const Raster& im_in, int stufe, bool optimieren, const std::string& icc, const std::string& exif) {
  const Raster* im = &im_in;
  Raster tief;
  if (im->modus == Modus::I32 || im->modus == Modus::F) {
    tief = konvertiert(*im, Modus::I16);
    im = &tief;
  }
  int farbtyp = PNG_COLOR_TYPE_RGB, tiefe = 8;
  switch (im->modus) {
    case Modus::EINS: farbtyp = PNG_COLOR_TYPE_GRAY; tiefe = 1; break;
    case Modus::L: farbtyp = PNG_COLOR_TYPE_GRAY; break;
    case Modus::LA: farbtyp = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case Modus::P: farbtyp = PNG_COLOR_TYPE_PALETTE; break;
    case Modus::RGB: break;
    case Modus::RGBA: farbtyp = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case Modus::I16: farbtyp = PNG_COLOR_TYPE_GRAY; tiefe = 16; break;
    default: kaputt("png mode");
  }
  std::vector<png_color> pal;
  std::vector<png_byte> trns;
  if (im->modus == Modus::P) {
    for (const auto& c : im->palette) pal.push_back({c[0], c[1], c[2]});
    for (std::size_t i = 0; i < im->palette.size(); ++i) {
      if (im->palette[i][3] != 255) trns.resize(i + 1, 255);
    }
    for (std::size_t i = 0; i < trns.size(); ++i) trns[i] = im->palette[i][3];
    if (pal.empty()) pal.push_back({0, 0, 0});
  }
  std::vector<png_bytep> zeilen(static_cast<std::size_t>(im->hoehe));
  for (int y = 0; y < im->hoehe; ++y) zeilen[static_cast<std::size_t>(y)] = const_cast<png_bytep>(im->px(0, y));
  // One bit a pixel: libpng packs bytes of 0 and 1.
  std::vector<std::uint8_t> bits;
  if (tiefe == 1) {
    bits.resize(im->daten.size());
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = im->daten[i] ? 1 : 0;
    for (int y = 0; y < im->hoehe; ++y) zeilen[static_cast<std::size_t>(y)] = bits.data() + static_cast<std::size_t>(y) * im->zeile();
  }
  PngLauf l;
  l.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &l, png_fehler, png_warnung);
  if (!l.png) throw std::bad_alloc();
  l.info = png_create_info_struct(l.png);
  const PngEingabe e{im->breite, im->hoehe, farbtyp, tiefe, stufe, optimieren, pal.empty() ? nullptr : pal.data(),
                     static_cast<int>(pal.size()), trns.empty() ? nullptr : trns.data(), static_cast<int>(trns.size()),
                     &icc, &exif, zeilen.data()};
  const int r = l.info ? png_lauf(&l, &e) : 1;
  png_destroy_write_struct(&l.png, l.info ? &l.info : nullptr);
  if (r != 0) kaputt(std::string("png: ") + l.meldung);
  return std::move(l.aus);
}

std::string webp_schreiben(const Raster& im, float qualitaet, int methode, const std::string& icc, const std::string& exif) {
  if (im.modus != Modus::RGB && im.modus != Modus::RGBA) kaputt("webp mode");
  WebPConfig c = webp_config(qualitaet, methode);
  WebpBild b(im);
  WebPMemoryWriter w;
  WebPMemoryWriterInit(&w);
  b.p.writer = WebPMemoryWrite;
  b.p.custom_ptr = &w;
  const int ok = WebPEncode(&c, &b.p);
  std::string aus(reinterpret_cast<const char*>(w.mem), w.size);
  WebPMemoryWriterClear(&w);
  if (!ok) {
    if (b.p.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    kaputt("webp " + std::to_string(b.p.error_code));
  }
  if (icc.empty() && exif.empty()) return aus;
  WebPData roh{reinterpret_cast<const uint8_t*>(aus.data()), aus.size()};
  WebPMux* mux = WebPMuxCreate(&roh, 1);
  if (!mux) throw std::bad_alloc();
  const std::unique_ptr<WebPMux, void (*)(WebPMux*)> zu(mux, WebPMuxDelete);
  if (!icc.empty()) {
    WebPData d{reinterpret_cast<const uint8_t*>(icc.data()), icc.size()};
    if (WebPMuxSetChunk(mux, "ICCP", &d, 1) != WEBP_MUX_OK) kaputt("webp icc");
  }
  if (!exif.empty()) {
    WebPData d{reinterpret_cast<const uint8_t*>(exif.data()), exif.size()};
    if (WebPMuxSetChunk(mux, "EXIF", &d, 1) != WEBP_MUX_OK) kaputt("webp exif");
  }
  WebPData fertig;
  WebPDataInit(&fertig);
  if (WebPMuxAssemble(mux, &fertig) != WEBP_MUX_OK) kaputt("webp assemble");
  std::string mit(reinterpret_cast<const char*>(fertig.bytes), fertig.size);
  WebPDataClear(&fertig);
  return mit;
}

int avif_quantisierer(int qualitaet) {
  const int q = std::clamp(qualitaet, 0, 100);
  return ((100 - q) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

std::string avif_schreiben(const Raster& im, int qualitaet, int tempo, const std::string& icc, const std::string& exif) {
  if (im.modus != Modus::RGB && im.modus != Modus::RGBA) kaputt("avif mode");
  avifImage* bild = avifImageCreate(static_cast<uint32_t>(im.breite), static_cast<uint32_t>(im.hoehe), 8, AVIF_PIXEL_FORMAT_YUV420);
  if (!bild) throw std::bad_alloc();
  const std::unique_ptr<avifImage, void (*)(avifImage*)> bild_zu(bild, avifImageDestroy);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, bild);
  rgb.format = im.modus == Modus::RGBA ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  rgb.pixels = const_cast<uint8_t*>(im.daten.data());
  rgb.rowBytes = static_cast<uint32_t>(im.zeile());
  if (avifImageRGBToYUV(bild, &rgb) != AVIF_RESULT_OK) kaputt("avif rgb");
  if (!icc.empty()) avifImageSetProfileICC(bild, reinterpret_cast<const uint8_t*>(icc.data()), icc.size());
  if (!exif.empty()) avifImageSetMetadataExif(bild, reinterpret_cast<const uint8_t*>(exif.data()), exif.size());
  avifEncoder* enc = avifEncoderCreate();
  if (!enc) throw std::bad_alloc();
  const std::unique_ptr<avifEncoder, void (*)(avifEncoder*)> enc_zu(enc, avifEncoderDestroy);
  const int qz = avif_quantisierer(qualitaet);
  enc->minQuantizer = enc->maxQuantizer = qz;
  enc->minQuantizerAlpha = enc->maxQuantizerAlpha = qz;
  enc->speed = std::clamp(tempo, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  // AVIF is slow to encode: a large photo uses the cores there are.
  enc->maxThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  avifRWData aus = AVIF_DATA_EMPTY;
  const avifResult r = avifEncoderWrite(enc, bild, &aus);
  std::string bytes(reinterpret_cast<const char*>(aus.data), aus.size);
  avifRWDataFree(&aus);
  if (r == AVIF_RESULT_OUT_OF_MEMORY) throw std::bad_alloc();
  if (r != AVIF_RESULT_OK) kaputt(std::string("avif: ") + avifResultToString(r));
  return bytes;
}

std::string ico_schreiben(const Raster& leinwand, const std::vector<int>& groessen) {
  std::vector<std::string> bilder;
  for (int g : groessen) {
    const Raster r = leinwand.breite == g && leinwand.hoehe == g ? leinwand : skaliert_auf(leinwand, g, g, Filter::LANCZOS);
    bilder.push_back(png_schreiben(konvertiert(r, Modus::RGBA), 9, true));
  }
  std::string aus;
  auto le = [&aus](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) aus.push_back(static_cast<char>(v >> (8 * i) & 0xff));
  };
  le(0, 2), le(1, 2), le(static_cast<std::uint32_t>(groessen.size()), 2);
  std::uint32_t ab = 6 + 16 * static_cast<std::uint32_t>(groessen.size());
  for (std::size_t i = 0; i < groessen.size(); ++i) {
    const auto g = static_cast<std::uint32_t>(groessen[i] >= 256 ? 0 : groessen[i]);
    le(g, 1), le(g, 1), le(0, 1), le(0, 1), le(1, 2), le(32, 2);
    le(static_cast<std::uint32_t>(bilder[i].size()), 4), le(ab, 4);
    ab += static_cast<std::uint32_t>(bilder[i].size());
  }
  for (const auto& b : bilder) aus += b;
  return aus;
}

std::string pdf_schreiben(const Raster& rgb, double dpi, int jpg_qualitaet) {
  JpegArt art;
  art.qualitaet = jpg_qualitaet;
  const std::string jpeg = jpeg_schreiben(rgb, art);
  const std::string b = zahl(rgb.breite * 72.0 / dpi);
  const std::string h = zahl(rgb.hoehe * 72.0 / dpi);
  const std::string inhalt = "q " + b + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
  std::string aus = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> stellen;
  auto objekt = [&](const std::string& text) {
    stellen.push_back(aus.size());
    aus += std::to_string(stellen.size()) + " 0 obj\n" + text + "\nendobj\n";
  };
  objekt("<< /Type /Catalog /Pages 2 0 R >>");
  objekt("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objekt("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + b + " " + h +
         "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
  objekt("<< /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.breite) + " /Height " +
         std::to_string(rgb.hoehe) + " /ColorSpace /" + (rgb.modus == Modus::L ? "DeviceGray" : "DeviceRGB") +
         " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg +
         "\nendstream");
  objekt("<< /Length " + std::to_string(inhalt.size()) + " >>\nstream\n" + inhalt + "endstream");
  const std::size_t xref = aus.size();
  aus += "xref\n0 " + std::to_string(stellen.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t s : stellen) {
    char zeile[24];
    std::snprintf(zeile, sizeof zeile, "%010zu 00000 n \n", s);
    aus += zeile;
  }
  aus += "trailer\n<< /Size " + std::to_string(stellen.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return aus;
}

std::string gif_schreiben(const Raster& im) {
  std::string aus;
  GifKern kern(
      [&aus](const std::uint8_t* d, int n) {
        aus.append(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n));
        return true;
      },
               im.breite, im.hoehe);
  kern.bild(im, std::nullopt);
  kern.ende();
  return aus;
}

std::unique_ptr<AnimationSchreiber> gif_animation(const std::filesystem::path& ziel, int schleifen) {
  return std::make_unique<GifAnimation>(ziel, schleifen);
}

std::unique_ptr<AnimationSchreiber> webp_animation(const std::filesystem::path& ziel, int schleifen, float qualitaet,
                                                   int methode) {
  return std::make_unique<WebpAnimation>(ziel, schleifen, qualitaet, methode);
}

void datei_schreiben(const std::filesystem::path& ziel, const std::string& daten) {
  file_ops::Writer w;
  std::error_code ec = w.open(ziel, false);
  if (!ec) ec = w.write(daten);
  const std::error_code zu = w.close();
  if (!ec) ec = zu;
  if (ec) throw std::filesystem::filesystem_error("bild", ziel, ec);
}

}  // namespace quorvel::konverter::bild
