#include "watch/bild_sicher.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace quorvel::bild_sicher {
namespace {

constexpr unsigned char PNG_SIGNATUR[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t be32(std::string_view d, std::size_t o) {
  return (std::uint32_t(static_cast<unsigned char>(d[o])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(d[o + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(d[o + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(d[o + 3]));
}
std::uint32_t le(std::string_view d, std::size_t o, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[o + static_cast<std::size_t>(i)]);
  return v;
}

// A tag as a quoted byte literal: b'ALPH', b'\x00ab'.
std::string byte_literal(std::string_view tag) {
  std::string out = "b'";
  for (unsigned char c : tag) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "'";
}

[[noreturn]] void unlesbar(const char* art, const std::string& text) {
  throw BildFehler("nicht lesbar: " + std::string(art) + ": " + text);
}

void pixelgrenze(std::uint64_t breite, std::uint64_t hoehe) {
  if (breite * hoehe > static_cast<std::uint64_t>(MAX_PIXEL)) {
    unlesbar("Pixelgrenze", "das Bild hat " + std::to_string(breite * hoehe) + " Pixel, mehr als " +
                                std::to_string(MAX_PIXEL));
  }
}

struct Rgb {
  int breite = 0;
  int hoehe = 0;
  std::vector<unsigned char> pixel;  // rows top to bottom, R G B
};

// RGBA to RGB: the alpha byte is dropped, the stored colour stays.
Rgb ohne_alpha(const unsigned char* rgba, int breite, int hoehe) {
  Rgb b{breite, hoehe, std::vector<unsigned char>(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3)};
  const std::size_t n = static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    b.pixel[i * 3] = rgba[i * 4];
    b.pixel[i * 3 + 1] = rgba[i * 4 + 1];
    b.pixel[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return b;
}

// The number of frames an animation control chunk before the image data
// announces; 1 without one.
std::uint32_t png_bilder(std::string_view d) {
  std::size_t o = 8;
  while (o + 8 <= d.size()) {
    const std::uint32_t laenge = be32(d, o);
    const std::string_view typ = d.substr(o + 4, 4);
    if (typ == "IDAT" || typ == "IEND") break;
    if (typ == "acTL" && laenge >= 8 && o + 12 <= d.size()) return be32(d, o + 8);
    if (laenge > d.size()) break;
    o += 12 + static_cast<std::size_t>(laenge);
  }
  return 1;
}

Rgb png_lesen(std::string_view daten) {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  struct Ende {
    png_image* b;
    ~Ende() { png_image_free(b); }
  } ende{&bild};
  if (!png_image_begin_read_from_memory(&bild, daten.data(), daten.size())) unlesbar("PngFehler", bild.message);
  pixelgrenze(bild.width, bild.height);
  if (png_bilder(daten) > 1) throw BildFehler("mehrere Einzelbilder");
  bild.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(bild));
  if (!png_image_finish_read(&bild, nullptr, rgba.data(), 0, nullptr)) unlesbar("PngFehler", bild.message);
  return ohne_alpha(rgba.data(), static_cast<int>(bild.width), static_cast<int>(bild.height));
}

struct DemuxLoeschen {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
using Demux = std::unique_ptr<WebPDemuxer, DemuxLoeschen>;

Demux webp_oeffnen(std::string_view daten) {
  const WebPData roh{reinterpret_cast<const std::uint8_t*>(daten.data()), daten.size()};
  return Demux(WebPDemux(&roh));
}

Rgb webp_lesen(std::string_view daten) {
  const Demux demux = webp_oeffnen(daten);
  if (!demux) unlesbar("WebPFehler", "der Container ist nicht lesbar");
  pixelgrenze(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  if (WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) > 1) throw BildFehler("mehrere Einzelbilder");
  int breite = 0;
  int hoehe = 0;
  const auto* d = reinterpret_cast<const std::uint8_t*>(daten.data());
  std::unique_ptr<std::uint8_t, void (*)(void*)> rgba(WebPDecodeRGBA(d, daten.size(), &breite, &hoehe), WebPFree);
  if (!rgba) unlesbar("WebPFehler", "die Bilddaten sind nicht lesbar");
  return ohne_alpha(rgba.get(), breite, hoehe);
}

// Lanczos on planar RGB, so no colour conversion happens on the way.
Rgb verkleinern(const Rgb& b, int breite, int hoehe) {
  SwsContext* ctx = sws_getContext(b.breite, b.hoehe, AV_PIX_FMT_GBRP, breite, hoehe, AV_PIX_FMT_GBRP,
                                   SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!ctx) throw std::runtime_error("Verkleinern nicht moeglich");
  std::unique_ptr<SwsContext, void (*)(SwsContext*)> halter(ctx, sws_freeContext);
  const auto ebene = [](int w, int h) { return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)); };
  // GBRP's planes: G, B, R.
  std::vector<std::uint8_t> quelle[3] = {ebene(b.breite, b.hoehe), ebene(b.breite, b.hoehe), ebene(b.breite, b.hoehe)};
  std::vector<std::uint8_t> ziel[3] = {ebene(breite, hoehe), ebene(breite, hoehe), ebene(breite, hoehe)};
  constexpr int KANAL[3] = {1, 2, 0};
  const std::size_t n = quelle[0].size();
  for (std::size_t i = 0; i < n; ++i)
    for (int e = 0; e < 3; ++e) quelle[e][i] = b.pixel[i * 3 + static_cast<std::size_t>(KANAL[e])];
  const std::uint8_t* const q[3] = {quelle[0].data(), quelle[1].data(), quelle[2].data()};
  std::uint8_t* const z[3] = {ziel[0].data(), ziel[1].data(), ziel[2].data()};
  const int q_schritt[3] = {b.breite, b.breite, b.breite};
  const int z_schritt[3] = {breite, breite, breite};
  if (sws_scale(ctx, q, q_schritt, 0, b.hoehe, z, z_schritt) != hoehe) throw std::runtime_error("Verkleinern gescheitert");
  Rgb out{breite, hoehe, std::vector<unsigned char>(ziel[0].size() * 3)};
  for (std::size_t i = 0; i < ziel[0].size(); ++i)
    for (int e = 0; e < 3; ++e) out.pixel[i * 3 + static_cast<std::size_t>(KANAL[e])] = ziel[e][i];
  return out;
}

Bytes kodieren(const Rgb& b, int qualitaet) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("WebP-Kodierer nicht bereit");
  config.lossless = 0;
  config.quality = static_cast<float>(qualitaet);
  config.method = 4;
  if (!WebPValidateConfig(&config)) throw std::runtime_error("WebP-Einstellungen ungueltig");
  WebPPicture bild;
  if (!WebPPictureInit(&bild)) throw std::runtime_error("WebP-Kodierer nicht bereit");
  bild.width = b.breite;
  bild.height = b.hoehe;
  WebPMemoryWriter schreiber;
  WebPMemoryWriterInit(&schreiber);
  struct Aufraeumen {
    WebPPicture* b;
    WebPMemoryWriter* s;
    ~Aufraeumen() {
      WebPPictureFree(b);
      WebPMemoryWriterClear(s);
    }
  } aufraeumen{&bild, &schreiber};
  if (!WebPPictureImportRGB(&bild, b.pixel.data(), b.breite * 3)) throw std::runtime_error("WebP: Bild nicht uebernommen");
  bild.writer = WebPMemoryWrite;
  bild.custom_ptr = &schreiber;
  if (!WebPEncode(&config, &bild)) {
    throw std::runtime_error("WebP-Kodierung gescheitert (Fehler " + std::to_string(static_cast<int>(bild.error_code)) + ")");
  }
  return Bytes(reinterpret_cast<const char*>(schreiber.mem), schreiber.size);
}

}  // namespace

std::pair<std::int64_t, std::int64_t> _masse_png(std::string_view d) {
  if (d.size() < 24 || d.substr(0, 8) != std::string_view(reinterpret_cast<const char*>(PNG_SIGNATUR), 8)) {
    throw BildFehler("keine PNG-Signatur");
  }
  if (d.substr(12, 4) != "IHDR") throw BildFehler("PNG ohne IHDR an der erwarteten Stelle");
  return {be32(d, 16), be32(d, 20)};
}

std::pair<std::int64_t, std::int64_t> _masse_webp(std::string_view d) {
  if (d.size() < 30 || d.substr(0, 4) != "RIFF" || d.substr(8, 4) != "WEBP") throw BildFehler("keine WebP-Signatur");
  const std::string_view tag = d.substr(12, 4);
  if (tag == "VP8X") return {std::int64_t(le(d, 24, 3)) + 1, std::int64_t(le(d, 27, 3)) + 1};
  if (tag == "VP8 ") return {le(d, 26, 2) & 16383, le(d, 28, 2) & 16383};
  if (tag == "VP8L") throw BildFehler("verlustfreies WebP wird nicht angenommen");
  throw BildFehler("unbekannte WebP-Art: " + byte_literal(tag));
}

std::pair<std::int64_t, std::int64_t> pruefe_kopf(std::string_view daten, std::string_view art) {
  if (daten.empty()) throw BildFehler("leer");
  if (static_cast<std::int64_t>(daten.size()) > MAX_ROH) throw BildFehler("zu gross: " + std::to_string(daten.size()) + " Byte");
  const auto [breite, hoehe] = art == "PNG" ? _masse_png(daten) : _masse_webp(daten);
  if (breite <= 0 || hoehe <= 0) throw BildFehler("Masse unbrauchbar");
  if (breite > MAX_KANTE_ROH || hoehe > MAX_KANTE_ROH) {
    throw BildFehler("Kante zu lang: " + std::to_string(breite) + "x" + std::to_string(hoehe));
  }
  if (breite * hoehe > MAX_PIXEL) throw BildFehler("zu viele Pixel: " + std::to_string(breite * hoehe));
  return {breite, hoehe};
}

Bytes _bereite_auf(std::string_view daten, std::string_view art, int qualitaet, std::size_t max_fertig,
                   const std::function<void(int)>& bei_versuch) {
  (void)pruefe_kopf(daten, art);
  Rgb bild;
  try {
    bild = art == "PNG" ? png_lesen(daten) : webp_lesen(daten);
  } catch (const BildFehler&) {
    throw;
  } catch (const std::exception& e) {
    unlesbar("Ausnahme", e.what());
  }
  const int laenger = std::max(bild.breite, bild.hoehe);
  if (laenger > MAX_KANTE) {
    const double faktor = static_cast<double>(MAX_KANTE) / laenger;
    const int breite = std::max(1, static_cast<int>(bild.breite * faktor));
    const int hoehe = std::max(1, static_cast<int>(bild.hoehe * faktor));
    bild = verkleinern(bild, breite, hoehe);
  }
  for (const int q : {qualitaet, 60, 45, 30}) {
    if (bei_versuch) bei_versuch(q);
    Bytes webp = kodieren(bild, q);
    if (webp.size() <= max_fertig) return webp;
  }
  throw BildFehler("laesst sich nicht klein genug komprimieren");
}

Bytes bereite_auf(std::string_view daten, std::string_view art, int qualitaet) {
  return _bereite_auf(daten, art, qualitaet, MAX_FERTIG, {});
}

bool ist_sauber(std::string_view daten) {
  const Demux demux = webp_oeffnen(daten);
  if (!demux) throw std::runtime_error("WebP nicht lesbar");
  const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  if (flags & (ICCP_FLAG | EXIF_FLAG | XMP_FLAG)) return false;
  for (const char* chunk : {"ICCP", "EXIF", "XMP "}) {
    WebPChunkIterator it;
    const bool da = WebPDemuxGetChunk(demux.get(), chunk, 1, &it) != 0;
    WebPDemuxReleaseChunkIterator(&it);
    if (da) return false;
  }
  return true;
}

}  // namespace quorvel::bild_sicher
