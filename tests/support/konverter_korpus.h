#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "data_folders.h"
#include "platform/process.h"
#include "test_files.h"

// Sample files of every kind the converter tells apart, made when the tests
// first ask: media through the ffmpeg program (and libavformat where the
// program cannot: a display matrix), Office and plain archives through
// libzip, texts and signatures byte by byte.
namespace quorvel::testing::korpus {

namespace fs = std::filesystem;

// Runs ffmpeg with `argumente`; a failure fails the calling test.
inline void ffmpeg(std::initializer_list<std::string> argumente) {
  platform::ProcessRequest r;
  r.program = "ffmpeg";
  r.arguments = {"-hide_banner", "-loglevel", "error", "-y"};
  r.arguments.insert(r.arguments.end(), argumente.begin(), argumente.end());
  r.timeout = std::chrono::minutes(5);
  const auto aus = platform::run_process(r);
  ASSERT_TRUE(aus.ok()) << "ffmpeg did not run";
  ASSERT_EQ(aus.value.exit_code, 0) << aus.value.err;
}

// A copy of `quelle` whose first video stream carries a display matrix of
// `grad` degrees counter-clockwise.
inline void mit_drehung(const fs::path& quelle, const fs::path& ziel, double grad) {
  AVFormatContext* ein = nullptr;
  ASSERT_EQ(avformat_open_input(&ein, quelle.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(ein, nullptr), 0);
  AVFormatContext* aus = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&aus, nullptr, nullptr, ziel.c_str()), 0);
  for (unsigned i = 0; i < ein->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(aus, nullptr);
    avcodec_parameters_copy(s->codecpar, ein->streams[i]->codecpar);
    s->codecpar->codec_tag = 0;
    s->time_base = ein->streams[i]->time_base;
    if (ein->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      av_display_rotation_set(matrix, grad);
    }
  }
  ASSERT_GE(avio_open(&aus->pb, ziel.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(aus, nullptr), 0);
  AVPacket* p = av_packet_alloc();
  while (av_read_frame(ein, p) >= 0) {
    av_packet_rescale_ts(p, ein->streams[p->stream_index]->time_base, aus->streams[p->stream_index]->time_base);
    p->pos = -1;
    av_interleaved_write_frame(aus, p);
  }
  av_packet_free(&p);
  av_write_trailer(aus);
  avio_closep(&aus->pb);
  avformat_free_context(aus);
  avformat_close_input(&ein);
}

// A ZIP archive holding `namen` (each with a few bytes).
inline void zip_mit(const fs::path& ziel, std::initializer_list<const char*> namen) {
  int fehler = 0;
  zip_t* z = zip_open(ziel.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  ASSERT_NE(z, nullptr);
  for (const char* name : namen) {
    static const char inhalt[] = "<x/>";
    zip_source_t* q = zip_source_buffer(z, inhalt, sizeof inhalt - 1, 0);
    ASSERT_GE(zip_file_add(z, name, q, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A PNG whose header claims 20000 x 20000 pixels: far above what we open.
inline std::string riesen_png() {
  std::string ihdr("IHDR", 4);
  for (std::uint32_t v : {20000u, 20000u}) {
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xFF);
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  png += ihdr;
  for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((crc >> s) & 0xFF);
  // The header is read up to the first data chunk.
  for (const char* art : {"IDAT", "IEND"}) {
    png += std::string(4, '\0') + art;
    const auto c = ::crc32(0, reinterpret_cast<const Bytef*>(art), 4);
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((c >> s) & 0xFF);
  }
  return png;
}

// The folder of the samples, made once per test binary.
inline const fs::path& ordner() {
  static const fs::path dir = [] {
    const fs::path d = fresh_directory("korpus");
    const auto p = [&](const char* n) { return (d / n).string(); };
    const std::string bild = "testsrc=size=64x48:rate=10";
    const std::string ton = "sine=frequency=440:sample_rate=44100";
    ffmpeg({"-f", "lavfi", "-i", bild, "-f", "lavfi", "-i", ton, "-t", "1", "-c:v", "mpeg4", "-c:a", "aac", p("film.mp4")});
    ffmpeg({"-f", "lavfi", "-i", ton, "-t", "1", "-c:a", "aac", p("ton.mp4")});
    ffmpeg({"-f", "lavfi", "-i", bild, "-f", "lavfi", "-i", ton, "-t", "1", "-c:v", "libtheora", "-c:a", "libvorbis",
            p("clip.ogv")});
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=32x32", "-frames:v", "1", p("cover.png")});
    ffmpeg({"-f", "lavfi", "-i", ton, "-i", p("cover.png"), "-t", "1", "-map", "0", "-map", "1", "-c:a",
            "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3", p("lied.mp3")});
    ffmpeg({"-f", "lavfi", "-i", ton, "-t", "1", "-c:a", "pcm_s16le", p("ton.wav")});
    ffmpeg({"-f", "lavfi", "-i", ton, "-t", "1", "-c:a", "flac", p("ton.flac")});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=40x30:rate=5", "-t", "1", p("bewegt.gif")});
    ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=40x20", "-frames:v", "1", p("bild.bmp")});
    ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=40x20", "-frames:v", "1", p("bild.tif")});
    ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=40x20", "-frames:v", "1", "-c:v", "libwebp", p("bild.webp")});
    mit_drehung(d / "film.mp4", d / "gedreht.mp4", 90);
    mit_drehung(d / "film.mp4", d / "kopfueber.mp4", 180);
    write_file(d / "riesig.png", riesen_png());
    // An icon of one 48 x 48 entry holding a PNG, as icon files do.
    const std::string png = read_file(d / "cover.png");
    std::string ico("\0\0\1\0\1\0" "\x30\x30\0\0\1\0\x20\0", 14);
    for (std::uint32_t v : {static_cast<std::uint32_t>(png.size()), 22u}) {
      for (int s = 0; s < 32; s += 8) ico += static_cast<char>((v >> s) & 0xFF);
    }
    write_file(d / "symbol.ico", ico + png);
    zip_mit(d / "brief.docx", {"[Content_Types].xml", "word/document.xml"});
    zip_mit(d / "brief_als.zip", {"word/document.xml"});
    zip_mit(d / "tabelle.xlsx", {"xl/workbook.xml"});
    zip_mit(d / "folien.pptx", {"ppt/presentation.xml"});
    zip_mit(d / "text.odt", {"mimetype", "content.xml"});
    zip_mit(d / "archiv.zip", {"a.txt"});
    const std::string voll = read_file(d / "archiv.zip");
    write_file(d / "abgeschnitten.zip", voll.substr(0, 40));
    write_file(d / "notiz.txt", "Grüße aus Köln\nZweite Zeile\n");
    write_file(d / "notiz16.txt", std::string("\xFF\xFE" "H\0a\0l\0l\0o\0\n\0", 14));
    write_file(d / "alt.txt", "Gr\xFC\xDF" "e, sch\xF6n\n");
    write_file(d / "binaer.dat", std::string("\xFF\xFE\x01\xD8\x00\x00\x13\x37", 8));
    write_file(d / "foto.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    write_file(d / "kaputt.jpg", std::string("\xFF\xD8\xFF\xE0" "nichts weiter", 17));
    write_file(d / "leer.mp4", "");
    write_file(d / "seite.txt", "<!DOCTYPE html><html><body>x</body></html>");
    write_file(d / "daten", "a;b;c\n1;2;3\n");
    write_file(d / "rauschen.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x10\x11", 11));
    return d;
  }();
  return dir;
}

}  // namespace quorvel::testing::korpus
