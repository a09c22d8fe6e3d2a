#include "files/konverter/bild/lesen.h"

#include "core/file_ops.h"
#include "files/konverter/bild/bild.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"

#include <avif/avif.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/demux.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace quorvel::konverter::bild {
namespace {

[[noreturn]] void defekt(const std::string& was) { throw BildDefekt(was); }

std::string datei(const std::filesystem::path& pfad) {
  std::string d;
  if (auto ec = file_ops::read(pfad, d)) throw std::filesystem::filesystem_error("bild", pfad, ec);
  return d;
}

void pixel_pruefen(std::uint64_t b, std::uint64_t h) {
  if (b == 0 || h == 0) defekt("empty image");
  if (b * h > MAX_PIXEL) throw fehler::BildZuGross("image above the pixel limit");
}

// ---- PNG. The shims hold only plain data across setjmp.

struct PngLauf {
  std::jmp_buf sprung;
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::string* quelle = nullptr;
  std::size_t pos = 0;
  bool zu_kurz = false;
  char meldung[128] = {};
};

void png_fehler(png_structp png, png_const_charp text) {
  auto* l = static_cast<PngLauf*>(png_get_error_ptr(png));
  std::snprintf(l->meldung, sizeof l->meldung, "%s", text ? text : "png");
  std::longjmp(l->sprung, 1);
}
void png_warnung(png_structp, png_const_charp) {}

void png_lies(png_structp png, png_bytep ziel, png_size_t n) {
  auto* l = static_cast<PngLauf*>(png_get_io_ptr(png));
  if (l->quelle->size() - l->pos < n) {
    l->zu_kurz = true;
    png_error(png, "truncated");
  }
  std::memcpy(ziel, l->quelle->data() + l->pos, n);
  l->pos += n;
}

struct PngKopf {
  png_uint_32 b = 0, h = 0;
  int farbtyp = 0, tiefe = 0, ur_tiefe = 0;
};

int png_kopf(PngLauf* l, PngKopf* k) {
  if (setjmp(l->sprung)) return 1;
  png_set_read_fn(l->png, l, png_lies);
  png_set_user_limits(l->png, 0x7fffffff, 0x7fffffff);
  png_read_info(l->png, l->info);
  k->b = png_get_image_width(l->png, l->info);
  k->h = png_get_image_height(l->png, l->info);
  k->farbtyp = png_get_color_type(l->png, l->info);
  k->tiefe = png_get_bit_depth(l->png, l->info);
  k->ur_tiefe = k->tiefe;
  const bool palette = k->farbtyp == PNG_COLOR_TYPE_PALETTE;
  const bool grau = (k->farbtyp & PNG_COLOR_MASK_COLOR) == 0;
  if (palette) {
    png_set_packing(l->png);
  } else {
    if (grau && k->tiefe < 8) png_set_expand_gray_1_2_4_to_8(l->png);
    if (png_get_valid(l->png, l->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(l->png);
    if (k->tiefe == 16 && !(k->farbtyp == PNG_COLOR_TYPE_GRAY && !png_get_valid(l->png, l->info, PNG_INFO_tRNS))) {
      png_set_strip_16(l->png);
    }
    if (k->tiefe == 16) png_set_swap(l->png);
  }
  png_set_interlace_handling(l->png);
  png_read_update_info(l->png, l->info);
  k->farbtyp = png_get_color_type(l->png, l->info);
  k->tiefe = png_get_bit_depth(l->png, l->info);
  return 0;
}

int png_zeilen(PngLauf* l, png_bytepp zeilen) {
  if (setjmp(l->sprung)) return 1;
  png_read_image(l->png, zeilen);
  png_read_end(l->png, l->info);
  return 0;
}

struct PngZu {
  PngLauf* l;
  ~PngZu() { png_destroy_read_struct(&l->png, l->info ? &l->info : nullptr, nullptr); }
};

[[noreturn]] void png_abbruch(const PngLauf& l) {
  if (l.zu_kurz) throw BildAbgeschnitten("png: data ended early");
  defekt(std::string("png: ") + l.meldung);
}

}  // namespace

Raster png_lesen(const std::string& daten) {
  if (daten.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(daten.data()), 0, 8) != 0) {
    throw fehler::BildUnlesbar("not a png");
  }
  PngLauf l;
  l.quelle = &daten;
  l.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &l, png_fehler, png_warnung);
  if (!l.png) throw std::bad_alloc();
  const PngZu zu{&l};
  l.info = png_create_info_struct(l.png);
  if (!l.info) throw std::bad_alloc();
  PngKopf k;
  if (png_kopf(&l, &k)) png_abbruch(l);
  pixel_pruefen(k.b, k.h);
  Modus m = Modus::RGB;
  switch (k.farbtyp) {
    case PNG_COLOR_TYPE_GRAY: m = k.tiefe == 16 ? Modus::I16 : (k.ur_tiefe == 1 ? Modus::EINS : Modus::L); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: m = Modus::LA; break;
    case PNG_COLOR_TYPE_PALETTE: m = Modus::P; break;
    case PNG_COLOR_TYPE_RGB: m = Modus::RGB; break;
    default: m = Modus::RGBA; break;
  }
  Raster r(m, static_cast<int>(k.b), static_cast<int>(k.h));
  if (png_get_rowbytes(l.png, l.info) != r.zeile()) defekt("png: unexpected row layout");
  if (m == Modus::P) {
    png_colorp pal = nullptr;
    int n = 0;
    png_get_PLTE(l.png, l.info, &pal, &n);
    png_bytep alpha = nullptr;
    int na = 0;
    png_color_16p farbe = nullptr;
    png_get_tRNS(l.png, l.info, &alpha, &na, &farbe);
    for (int i = 0; i < n; ++i) {
      r.palette.push_back({pal[i].red, pal[i].green, pal[i].blue, i < na && alpha ? alpha[i] : std::uint8_t{255}});
    }
  }
  std::vector<png_bytep> zeilen(k.h);
  for (png_uint_32 y = 0; y < k.h; ++y) zeilen[y] = r.px(0, static_cast<int>(y));
  if (png_zeilen(&l, zeilen.data())) png_abbruch(l);
  png_charp name = nullptr;
  int art = 0;
  png_bytep profil = nullptr;
  png_uint_32 laenge = 0;
  if (png_get_iCCP(l.png, l.info, &name, &art, &profil, &laenge) && profil) {
    r.icc.assign(reinterpret_cast<const char*>(profil), laenge);
  }
  png_bytep exif = nullptr;
  png_uint_32 n_exif = 0;
  if (png_get_eXIf_1(l.png, l.info, &n_exif, &exif) && exif) r.exif.assign(reinterpret_cast<const char*>(exif), n_exif);
  return r;
}

namespace {

// ---- JPEG.

struct JpegLauf {
  jpeg_decompress_struct info;
  jpeg_error_mgr mgr;
  std::jmp_buf sprung;
  bool zu_kurz = false;
  char meldung[JMSG_LENGTH_MAX] = {};
};

void jpeg_fehler(j_common_ptr info) {
  auto* l = reinterpret_cast<JpegLauf*>(info->client_data);
  info->err->format_message(info, l->meldung);
  std::longjmp(l->sprung, 1);
}

// libjpeg only warns about data that ends early and pads the rest with grey:
// for us the picture is incomplete.
void jpeg_meldung(j_common_ptr info, int stufe) {
  if (stufe < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegLauf*>(info->client_data)->zu_kurz = true;
}

int jpeg_kopf(JpegLauf* l, const std::string* quelle) {
  if (setjmp(l->sprung)) return 1;
  jpeg_create_decompress(&l->info);
  l->info.client_data = l;
  jpeg_mem_src(&l->info, reinterpret_cast<const unsigned char*>(quelle->data()), static_cast<unsigned long>(quelle->size()));
  jpeg_save_markers(&l->info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&l->info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&l->info, TRUE);
  const J_COLOR_SPACE raum = l->info.jpeg_color_space;
  l->info.out_color_space = raum == JCS_GRAYSCALE ? JCS_GRAYSCALE : (raum == JCS_CMYK || raum == JCS_YCCK) ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&l->info);
  return 0;
}

int jpeg_zeilen(JpegLauf* l, unsigned char* ziel, std::size_t schritt) {
  if (setjmp(l->sprung)) return 1;
  while (l->info.output_scanline < l->info.output_height) {
    JSAMPROW zeile = ziel + static_cast<std::size_t>(l->info.output_scanline) * schritt;
    jpeg_read_scanlines(&l->info, &zeile, 1);
  }
  jpeg_finish_decompress(&l->info);
  return 0;
}

int jpeg_icc(JpegLauf* l, JOCTET** daten, unsigned int* n) {
  if (setjmp(l->sprung)) return 1;
  jpeg_read_icc_profile(&l->info, daten, n);
  return 0;
}

Raster jpeg_lesen(const std::string& quelle) {
  JpegLauf l{};
  l.info.err = jpeg_std_error(&l.mgr);
  l.mgr.error_exit = jpeg_fehler;
  l.mgr.emit_message = jpeg_meldung;
  l.info.client_data = &l;
  const std::unique_ptr<jpeg_decompress_struct, void (*)(jpeg_decompress_struct*)> zu(&l.info, jpeg_destroy_decompress);
  if (jpeg_kopf(&l, &quelle)) {
    if (l.zu_kurz) throw BildAbgeschnitten("jpeg: data ended early");
    defekt(std::string("jpeg: ") + l.meldung);
  }
  pixel_pruefen(l.info.output_width, l.info.output_height);
  const Modus m = l.info.out_color_space == JCS_GRAYSCALE ? Modus::L : l.info.out_color_space == JCS_CMYK ? Modus::CMYK : Modus::RGB;
  Raster r(m, static_cast<int>(l.info.output_width), static_cast<int>(l.info.output_height));
  // The saved markers live in the image's memory pool, which finishing the
  // decompression frees: take them first.
  for (jpeg_saved_marker_ptr mk = l.info.marker_list; mk; mk = mk->next) {
    if (mk->marker == JPEG_APP0 + 1 && mk->data_length > 6 && std::memcmp(mk->data, "Exif\0\0", 6) == 0 && r.exif.empty()) {
      r.exif.assign(reinterpret_cast<const char*>(mk->data) + 6, mk->data_length - 6);
    }
  }
  JOCTET* icc = nullptr;
  unsigned int n = 0;
  if (jpeg_icc(&l, &icc, &n) == 0 && icc) {
    r.icc.assign(reinterpret_cast<const char*>(icc), n);
    std::free(icc);
  }
  if (jpeg_zeilen(&l, r.daten.data(), r.zeile())) defekt(std::string("jpeg: ") + l.meldung);
  if (l.zu_kurz) throw BildAbgeschnitten("jpeg: data ended early");
  // Adobe's CMYK JPEGs store the inks inverted.
  if (m == Modus::CMYK && l.info.saw_Adobe_marker) {
    for (auto& b : r.daten) b = static_cast<std::uint8_t>(255 - b);
  }
  return r;
}

// ---- GIF: frames composited onto the canvas one by one.

struct Speicher {
  const std::string* d;
  std::size_t pos;
};

int gif_lies(GifFileType* g, GifByteType* ziel, int n) {
  auto* s = static_cast<Speicher*>(g->UserData);
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), s->d->size() - s->pos);
  std::memcpy(ziel, s->d->data() + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

[[noreturn]] void gif_abbruch(int code) {
  if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON) throw BildAbgeschnitten("gif: data ended early");
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
  defekt("gif: error " + std::to_string(code));
}

void gif_bilder(const std::string& quelle, bool nur_erstes, const std::function<void(Raster&&, int)>& je_bild) {
  Speicher s{&quelle, 0};
  int fehler = 0;
  GifFileType* g = DGifOpen(&s, gif_lies, &fehler);
  if (!g) gif_abbruch(fehler);
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> zu(g, [](GifFileType* x) { DGifCloseFile(x, nullptr); });
  pixel_pruefen(static_cast<std::uint64_t>(std::max(0, g->SWidth)), static_cast<std::uint64_t>(std::max(0, g->SHeight)));
  Raster leinwand(Modus::RGBA, g->SWidth, g->SHeight);
  int schleifen = 0, dauer = 0, entsorgen = 0, transparent = -1;
  bool transparenz_gesehen = false;
  std::vector<GifPixelType> zeile;
  for (;;) {
    GifRecordType art{};
    if (DGifGetRecordType(g, &art) != GIF_OK) gif_abbruch(g->Error);
    if (art == TERMINATE_RECORD_TYPE) break;
    if (art == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) != GIF_OK) gif_abbruch(g->Error);
      bool netscape = false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        DGifExtensionToGCB(block[0], block + 1, &gcb);
        dauer = gcb.DelayTime * 10;
        entsorgen = gcb.DisposalMode;
        transparent = gcb.TransparentColor;
      } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
        netscape = true;
      }
      while (block) {
        if (DGifGetExtensionNext(g, &block) != GIF_OK) gif_abbruch(g->Error);
        if (netscape && block && block[0] >= 3 && block[1] == 1) schleifen = block[2] | block[3] << 8;
      }
      continue;
    }
    if (art != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) != GIF_OK) gif_abbruch(g->Error);
    const GifImageDesc& d = g->Image;
    const ColorMapObject* karte = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!karte || d.Width <= 0 || d.Height <= 0) defekt("gif: frame without colours");
    Raster vorher;
    if (entsorgen == DISPOSE_PREVIOUS) vorher = leinwand;
    zeile.assign(static_cast<std::size_t>(d.Width), 0);
    std::vector<int> reihe;
    if (d.Interlace) {
      for (int start : {0, 4, 2, 1}) {
        for (int y = start; y < d.Height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2) reihe.push_back(y);
      }
    } else {
      for (int y = 0; y < d.Height; ++y) reihe.push_back(y);
    }
    for (int y : reihe) {
      if (DGifGetLine(g, zeile.data(), d.Width) != GIF_OK) gif_abbruch(g->Error);
      const int cy = d.Top + y;
      if (cy < 0 || cy >= leinwand.hoehe) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x;
        if (cx < 0 || cx >= leinwand.breite) continue;
        const int idx = zeile[static_cast<std::size_t>(x)];
        if (idx == transparent) {
          transparenz_gesehen = true;
          continue;
        }
        std::uint8_t* p = leinwand.px(cx, cy);
        if (idx < karte->ColorCount) {
          const GifColorType& c = karte->Colors[idx];
          p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
      }
    }
    Raster bild = leinwand;
    bild.dauer_ms = dauer;
    const bool fertig = nur_erstes;
    if (fertig && !transparenz_gesehen) bild = konvertiert(bild, Modus::RGB);
    je_bild(std::move(bild), schleifen);
    if (fertig) return;
    if (entsorgen == DISPOSE_BACKGROUND) {
      for (int y = std::max(0, d.Top); y < std::min(leinwand.hoehe, d.Top + d.Height); ++y) {
        for (int x = std::max(0, d.Left); x < std::min(leinwand.breite, d.Left + d.Width); ++x) std::memset(leinwand.px(x, y), 0, 4);
      }
    } else if (entsorgen == DISPOSE_PREVIOUS) {
      leinwand = std::move(vorher);
    }
    dauer = 0, entsorgen = 0, transparent = -1;
  }
}

// ---- WebP, still or animated, composited by libwebp's animation decoder.

std::string webp_teil(WebPDemuxer* demux, const char* name) {
  WebPChunkIterator it{};
  std::string aus;
  if (WebPDemuxGetChunk(demux, name, 1, &it)) aus.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return aus;
}

void webp_bilder(const std::string& quelle, bool nur_erstes, const std::function<void(Raster&&, int)>& je_bild) {
  WebPData daten{reinterpret_cast<const uint8_t*>(quelle.data()), quelle.size()};
  WebPAnimDecoderOptions o;
  WebPAnimDecoderOptionsInit(&o);
  o.color_mode = MODE_RGBA;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&daten, &o);
  if (!dec) {
    WebPDemuxState zustand{};
    WebPDemuxer* teil = WebPDemuxPartial(&daten, &zustand);
    if (teil) WebPDemuxDelete(teil);
    if (zustand == WEBP_DEMUX_PARSING_HEADER || zustand == WEBP_DEMUX_PARSED_HEADER) throw BildAbgeschnitten("webp: data ended early");
    defekt("webp: cannot decode");
  }
  const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> zu(dec, WebPAnimDecoderDelete);
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(dec, &info)) defekt("webp: no info");
  pixel_pruefen(info.canvas_width, info.canvas_height);
  const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(dec);
  const bool alpha = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  int zeit_vorher = 0;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    uint8_t* pixel = nullptr;
    int zeit = 0;
    if (!WebPAnimDecoderGetNext(dec, &pixel, &zeit)) defekt("webp: frame does not decode");
    Raster r(Modus::RGBA, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
    std::memcpy(r.daten.data(), pixel, r.daten.size());
    r.dauer_ms = zeit - zeit_vorher;
    zeit_vorher = zeit;
    if (nur_erstes) {
      if (!alpha) r = konvertiert(r, Modus::RGB);
      r.icc = webp_teil(const_cast<WebPDemuxer*>(demux), "ICCP");
      r.exif = webp_teil(const_cast<WebPDemuxer*>(demux), "EXIF");
      if (r.exif.size() > 6 && r.exif.compare(0, 6, std::string("Exif\0\0", 6)) == 0) r.exif.erase(0, 6);
      je_bild(std::move(r), static_cast<int>(info.loop_count));
      return;
    }
    je_bild(std::move(r), static_cast<int>(info.loop_count));
  }
}

// ---- AVIF: the first image.

Raster avif_lesen(const std::string& quelle) {
  avifDecoder* dec = avifDecoderCreate();
  if (!dec) throw std::bad_alloc();
  const std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> zu(dec, avifDecoderDestroy);
  dec->imageSizeLimit = static_cast<uint32_t>(std::min<std::uint64_t>(MAX_PIXEL, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  avifResult r = avifDecoderSetIOMemory(dec, reinterpret_cast<const uint8_t*>(quelle.data()), quelle.size());
  if (r == AVIF_RESULT_OK) r = avifDecoderParse(dec);
  if (r == AVIF_RESULT_OK) r = avifDecoderNextImage(dec);
  if (r == AVIF_RESULT_TRUNCATED_DATA) throw BildAbgeschnitten("avif: data ended early");
  if (r == AVIF_RESULT_OUT_OF_MEMORY) throw std::bad_alloc();
  if (r != AVIF_RESULT_OK) defekt(std::string("avif: ") + avifResultToString(r));
  pixel_pruefen(dec->image->width, dec->image->height);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, dec->image);
  const bool alpha = dec->image->alphaPlane != nullptr;
  rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  Raster bild(alpha ? Modus::RGBA : Modus::RGB, static_cast<int>(dec->image->width), static_cast<int>(dec->image->height));
  rgb.pixels = bild.daten.data();
  rgb.rowBytes = static_cast<uint32_t>(bild.zeile());
  if (avifImageYUVToRGB(dec->image, &rgb) != AVIF_RESULT_OK) defekt("avif: colour conversion");
  if (dec->image->icc.size) bild.icc.assign(reinterpret_cast<const char*>(dec->image->icc.data), dec->image->icc.size);
  if (dec->image->exif.size) {
    bild.exif.assign(reinterpret_cast<const char*>(dec->image->exif.data), dec->image->exif.size);
    if (bild.exif.size() > 6 && bild.exif.compare(0, 6, std::string("Exif\0\0", 6)) == 0) bild.exif.erase(0, 6);
  }
  return bild;
}

// ---- TIFF: the first page as RGB(A), 16-bit grey kept.

void tiff_still(const char*, const char*, va_list) {}

Raster tiff_lesen(const std::filesystem::path& pfad) {
  TIFFSetErrorHandler(tiff_still);
  TIFFSetWarningHandler(tiff_still);
  TIFF* t = TIFFOpen(pfad.c_str(), "r");
  if (!t) defekt("tiff: cannot open");
  const std::unique_ptr<TIFF, void (*)(TIFF*)> zu(t, TIFFClose);
  uint32_t w = 0, h = 0;
  uint16_t bits = 8, proben = 1, photo = 0, extra = 0;
  uint16_t* extra_art = nullptr;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &proben);
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photo);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra, &extra_art);
  pixel_pruefen(w, h);
  Raster r;
  if (bits == 16 && proben == 1 && photo == PHOTOMETRIC_MINISBLACK && !TIFFIsTiled(t)) {
    r = Raster(Modus::I16, static_cast<int>(w), static_cast<int>(h));
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t, r.px(0, static_cast<int>(y)), y, 0) < 0) defekt("tiff: scanline");
    }
  } else {
    Raster rgba(Modus::RGBA, static_cast<int>(w), static_cast<int>(h));
    if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(rgba.daten.data()), ORIENTATION_TOPLEFT, 0)) {
      defekt("tiff: pixels");
    }
    r = extra > 0 ? std::move(rgba) : konvertiert(rgba, Modus::RGB);
  }
  uint32_t n = 0;
  void* profil = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &profil) && profil) r.icc.assign(static_cast<const char*>(profil), n);
  return r;
}

// ---- BMP and ICO: a few fixed header fields, read here.

std::uint32_t le(const std::string& d, std::size_t at, int n) {
  if (at + static_cast<std::size_t>(n) > d.size()) throw BildAbgeschnitten("bmp: header ends early");
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  return v;
}

// A device-independent bitmap: `kopf` is where its info header starts,
// `pixel` where its rows start (0: right behind the palette). In an icon the
// height counts the mask too, and the mask gives the alpha of 24-bit rows.
Raster dib_lesen(const std::string& d, std::size_t kopf, std::size_t pixel, bool icon) {
  const std::uint32_t groesse = le(d, kopf, 4);
  if (groesse < 40) defekt("bmp: old header");
  const auto w = static_cast<std::int32_t>(le(d, kopf + 4, 4));
  auto h = static_cast<std::int32_t>(le(d, kopf + 8, 4));
  const int bpp = static_cast<int>(le(d, kopf + 14, 2));
  const std::uint32_t kompression = le(d, kopf + 16, 4);
  std::uint32_t farben = le(d, kopf + 32, 4);
  if (icon) h /= 2;
  const bool oben_zuerst = h < 0;
  if (oben_zuerst) h = -h;
  if (w <= 0 || h <= 0) defekt("bmp: size");
  pixel_pruefen(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
  if (kompression != 0 && !(kompression == 3 && bpp == 32)) defekt("bmp: compressed rows are not read");
  if (bpp != 8 && bpp != 24 && bpp != 32) defekt("bmp: bit depth");
  std::vector<std::array<std::uint8_t, 4>> pal;
  const std::size_t palette_ab = kopf + groesse + (kompression == 3 && groesse == 40 ? 12 : 0);
  if (bpp == 8) {
    if (farben == 0 || farben > 256) farben = 256;
    for (std::uint32_t i = 0; i < farben; ++i) {
      const std::uint32_t c = le(d, palette_ab + 4 * i, 4);
      pal.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 255});
    }
  }
  if (pixel == 0) pixel = palette_ab + 4 * pal.size();
  const std::size_t schritt = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
  const bool mit_alpha = bpp == 32 || icon;
  Raster r(bpp == 8 && !icon ? Modus::P : mit_alpha ? Modus::RGBA : Modus::RGB, w, h);
  r.palette = pal;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::size_t at = pixel + static_cast<std::size_t>(y) * schritt;
    if (at + schritt > d.size()) throw BildAbgeschnitten("bmp: rows end early");
    const int zy = oben_zuerst ? y : h - 1 - y;
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = r.px(x, zy);
      const auto* q = reinterpret_cast<const std::uint8_t*>(d.data() + at);
      if (bpp == 8) {
        const std::uint8_t i = q[x];
        if (r.modus == Modus::P) {
          p[0] = i;
        } else {
          const auto c = i < pal.size() ? pal[i] : std::array<std::uint8_t, 4>{0, 0, 0, 255};
          std::memcpy(p, c.data(), 4);
        }
      } else {
        const int n = bpp / 8;
        p[0] = q[x * n + 2], p[1] = q[x * n + 1], p[2] = q[x * n];
        if (r.modus == Modus::RGBA) p[3] = bpp == 32 ? q[x * 4 + 3] : 255;
      }
    }
  }
  if (icon && bpp != 32) {
    const std::size_t maske = pixel + static_cast<std::size_t>(h) * schritt;
    const std::size_t mschritt = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    for (std::int32_t y = 0; y < h && maske + static_cast<std::size_t>(y + 1) * mschritt <= d.size(); ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const auto byte = static_cast<unsigned char>(d[maske + static_cast<std::size_t>(y) * mschritt + static_cast<std::size_t>(x / 8)]);
        if (byte & (0x80 >> (x % 8))) r.px(x, oben_zuerst ? y : h - 1 - y)[3] = 0;
      }
    }
  }
  return r;
}

Raster ico_lesen(const std::string& d) {
  const std::uint32_t n = le(d, 4, 2);
  if (n == 0) defekt("ico: no entries");
  std::uint32_t beste = 0;
  std::uint64_t beste_flaeche = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
    const std::uint64_t b = le(d, at, 1) == 0 ? 256 : le(d, at, 1);
    const std::uint64_t h = le(d, at + 1, 1) == 0 ? 256 : le(d, at + 1, 1);
    if (b * h > beste_flaeche) beste_flaeche = b * h, beste = i;
  }
  const std::size_t at = 6 + 16 * static_cast<std::size_t>(beste);
  const std::uint32_t laenge = le(d, at + 8, 4);
  const std::uint32_t ab = le(d, at + 12, 4);
  if (ab > d.size() || laenge > d.size() - ab) throw BildAbgeschnitten("ico: entry ends early");
  const std::string eintrag = d.substr(ab, laenge);
  if (eintrag.size() >= 8 && eintrag.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return png_lesen(eintrag);
  return dib_lesen(eintrag, 0, 0, true);
}

void alle(const std::filesystem::path& pfad, bool nur_erstes, const std::function<void(Raster&&, int)>& je_bild) {
  const std::string d = datei(pfad);
  const std::string art = erkennung::teile::magic(d.substr(0, 64));
  if (art == "gif") return gif_bilder(d, nur_erstes, je_bild);
  if (art == "webp") return webp_bilder(d, nur_erstes, je_bild);
  Raster r;
  if (art == "png") {
    r = png_lesen(d);
  } else if (art == "jpg") {
    r = jpeg_lesen(d);
  } else if (art == "avif") {
    r = avif_lesen(d);
  } else if (art == "tiff") {
    r = tiff_lesen(pfad);
  } else if (art == "bmp") {
    r = dib_lesen(d, 14, le(d, 10, 4), false);
  } else if (art == "ico") {
    r = ico_lesen(d);
  } else {
    throw fehler::BildUnlesbar("image not identified");
  }
  je_bild(std::move(r), 0);
}

int gif_zaehlen(const std::string& quelle) {
  Speicher s{&quelle, 0};
  int fehler = 0;
  GifFileType* g = DGifOpen(&s, gif_lies, &fehler);
  if (!g) gif_abbruch(fehler);
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> zu(g, [](GifFileType* x) { DGifCloseFile(x, nullptr); });
  int n = 0;
  GifRecordType art{};
  // A damaged tail ends the count; decoding reports it.
  while (DGifGetRecordType(g, &art) == GIF_OK && art != TERMINATE_RECORD_TYPE) {
    GifByteType* block = nullptr;
    int code = 0;
    if (art == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK || DGifGetCode(g, &code, &block) != GIF_OK) break;
      ++n;
      while (block && DGifGetCodeNext(g, &block) == GIF_OK) {
      }
    } else if (art == EXTENSION_RECORD_TYPE) {
      if (DGifGetExtension(g, &code, &block) != GIF_OK) break;
      while (block && DGifGetExtensionNext(g, &block) == GIF_OK) {
      }
    }
  }
  return std::max(1, n);
}

int webp_zaehlen(const std::string& quelle) {
  WebPData daten{reinterpret_cast<const uint8_t*>(quelle.data()), quelle.size()};
  WebPDemuxState zustand{};
  WebPDemuxer* demux = WebPDemuxPartial(&daten, &zustand);
  if (!demux) return 1;
  const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> zu(demux, WebPDemuxDelete);
  return std::max(1, static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT)));
}

}  // namespace

int bilder_zaehlen(const std::filesystem::path& pfad) {
  const Kopf k = oeffnen(pfad);
  std::string kopf;
  if (auto ec = file_ops::read_head(pfad, 64, kopf)) throw std::filesystem::filesystem_error("bild", pfad, ec);
  const std::string art = erkennung::teile::magic(kopf);
  if (art == "gif") return gif_zaehlen(datei(pfad));
  if (art == "webp") return webp_zaehlen(datei(pfad));
  return k.bilder;
}

Raster lesen(const std::filesystem::path& pfad) {
  Raster aus;
  alle(pfad, true, [&](Raster&& r, int) { aus = std::move(r); });
  if (aus.breite == 0) defekt("no frame");
  return aus;
}

void bilder_lesen(const std::filesystem::path& pfad, const std::function<void(Raster&&, int)>& je_bild) {
  alle(pfad, false, je_bild);
}

}  // namespace quorvel::konverter::bild
