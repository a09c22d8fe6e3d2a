#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"

#include <zip.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace quorvel::konverter::erkennung::teile {
namespace {

bool beginnt(std::string_view k, std::string_view mit) { return k.substr(0, mit.size()) == mit; }

std::string_view teil(std::string_view k, std::size_t von, std::size_t laenge) {
  return von >= k.size() ? std::string_view() : k.substr(von, laenge);
}

unsigned char byte(std::string_view k, std::size_t i) { return static_cast<unsigned char>(k[i]); }

std::string riff(std::string_view art) {
  if (art == "WEBP") return "webp";
  if (art == "WAVE") return "wav";
  if (art == std::string_view("AVI ", 4)) return "avi";
  return {};
}

std::string marke(std::string_view brand) {
  if (brand == "avif" || brand == "avis") return "avif";
  for (std::string_view h : {"heic", "heix", "hevc", "hevx", "mif1", "msf1"}) {
    if (brand == h) return "heic";
  }
  if (brand == "M4A " || brand == "M4B " || brand == "M4P ") return "m4a";
  if (brand == "qt  ") return "mov";
  return "mp4";
}

}  // namespace

std::string magic(std::string_view k) {
  k = k.substr(0, 64);
  if (beginnt(k, "%PDF")) return "pdf";
  if (beginnt(k, "\x89PNG\r\n\x1a\n")) return "png";
  if (beginnt(k, "\xFF\xD8\xFF")) return "jpg";
  if (teil(k, 0, 6) == "GIF87a" || teil(k, 0, 6) == "GIF89a") return "gif";
  if (beginnt(k, "BM") && k.size() >= 14 && teil(k, 6, 4) == std::string_view("\0\0\0\0", 4)) return "bmp";
  if (teil(k, 0, 4) == "RIFF" && k.size() >= 12) return riff(teil(k, 8, 4));
  if (beginnt(k, std::string_view("II*\0", 4)) || beginnt(k, std::string_view("MM\0*", 4))) return "tiff";
  if (beginnt(k, std::string_view("\0\0\1\0", 4)) && k.size() >= 6 && (byte(k, 4) | (byte(k, 5) << 8)) > 0) return "ico";
  if (teil(k, 4, 4) == "ftyp") return marke(teil(k, 8, 4));
  if (beginnt(k, "fLaC")) return "flac";
  if (beginnt(k, "OggS")) return "ogg";
  if (beginnt(k, "ID3")) return "mp3";
  if (beginnt(k, "FORM") && (teil(k, 8, 4) == "AIFF" || teil(k, 8, 4) == "AIFC")) return "aiff";
  if (beginnt(k, "\x1A\x45\xDF\xA3")) return k.find("webm") != std::string_view::npos ? "webm" : "mkv";
  if (beginnt(k, "FLV\x01")) return "flv";
  if (beginnt(k, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "wmv";
  if (k.size() >= 2 && byte(k, 0) == 0xFF && (byte(k, 1) & 0xE0) == 0xE0) {
    return ((byte(k, 1) >> 1) & 3) == 0 ? "aac" : "mp3";
  }
  if (beginnt(k, "PK\x03\x04")) return "zip";
  return {};
}

std::string zip_art(const std::filesystem::path& p) {
  int fehler = 0;
  zip_t* roh = zip_open(p.c_str(), ZIP_RDONLY, &fehler);
  if (!roh) {
    switch (fehler) {
      case ZIP_ER_NOZIP:
      case ZIP_ER_INCONS:
        return "zip";
      case ZIP_ER_NOENT:
        throw std::filesystem::filesystem_error("zip_open", p, std::make_error_code(std::errc::no_such_file_or_directory));
      case ZIP_ER_MEMORY:
        throw std::bad_alloc();
      default:
        throw std::filesystem::filesystem_error("zip_open", p, std::error_code(errno ? errno : EIO, std::generic_category()));
    }
  }
  const std::unique_ptr<zip_t, decltype(&zip_discard)> archiv(roh, &zip_discard);
  const zip_int64_t anzahl = zip_get_num_entries(roh, 0);
  bool word = false, excel = false, folien = false;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    const char* name = zip_get_name(roh, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    const std::string_view n(name);
    word = word || n == "word/document.xml";
    excel = excel || n == "xl/workbook.xml";
    folien = folien || n.starts_with("ppt/");
  }
  if (word) return "docx";
  if (excel) return "xlsx";
  if (folien) return "pptx";
  return "zip";
}

}  // namespace quorvel::konverter::erkennung::teile
