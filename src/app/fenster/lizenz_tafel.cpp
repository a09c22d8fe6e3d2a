#include "app/fenster/lizenz_tafel.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace quorvel::fenster::lizenz_tafel {

namespace {

constexpr const char* OSI_MIT = "https://opensource.org/license/mit";
constexpr const char* APACHE = "https://www.apache.org/licenses/LICENSE-2.0.txt";
constexpr const char* LGPL3 = "https://www.gnu.org/licenses/lgpl-3.0.txt";
constexpr const char* LGPL21 = "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.txt";
constexpr const char* GPL2 = "https://www.gnu.org/licenses/old-licenses/gpl-2.0.txt";
constexpr const char* BSD3 = "https://opensource.org/license/bsd-3-clause";
constexpr const char* GPL3 = "https://www.gnu.org/licenses/gpl-3.0.txt";
constexpr const char* CC0 = "https://creativecommons.org/publicdomain/zero/1.0/";
constexpr const char* GCC_AUSNAHME = "https://www.gnu.org/licenses/gcc-exception-3.1.html";
constexpr const char* OFL = "https://openfontlicense.org/open-font-license-official-text/";

// The models and the programs that run them, then the programs and
// libraries of this build: the software rows name what `readelf -d` lists
// for the program and its start program, and what the build compiles in.
// A library the program loads on its first use (libavif, libtiff, libexif,
// onnxruntime, libcurl, Poppler in its module) names nothing the loader is asked for
// at start, so its row names no file.
constexpr Zeile ZEILEN[] = {
    {"modelle", "whisper.cpp", "The ggml authors", "MIT", OSI_MIT, "", ""},
    {"modelle", "OpenAI Whisper large-v3-turbo", "OpenAI", "MIT", OSI_MIT, "", ""},
    {"modelle", "OpenAI Whisper large-v3", "OpenAI", "Apache-2.0", APACHE, "", ""},
    {"modelle", "Qwen3-ASR-1.7B", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "GGUF-Konvertierung, Q8_0-Quantisierung", ""},
    {"modelle", "llama.cpp", "The ggml authors", "MIT", OSI_MIT, "", ""},
    {"modelle", "Systran Whisper large-v3 CT2", "SYSTRAN", "MIT", OSI_MIT, "Konvertierung nach CTranslate2", ""},
    {"modelle", "Whisper large-v3 (GGML)", "Georgi Gerganov", "MIT", OSI_MIT, "Konvertierung nach GGML", ""},
    {"modelle", "Whisper large-v3 turbo German", "primeline", "Apache-2.0", APACHE, "", ""},
    {"modelle", "CTranslate2 / faster-whisper", "SYSTRAN", "MIT", OSI_MIT, "", ""},
    {"modelle", "onnxruntime", "Microsoft Corporation", "MIT", OSI_MIT, "", ""},
    {"modelle", "Silero VAD", "Silero Team", "MIT", OSI_MIT, "", ""},
    {"modelle", "Qwen3-4B-Instruct-2507 (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "Q4_K_M-Quantisierung durch Dritte", ""},
    {"modelle", "Qwen3-8B (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "nur mit der Modellstufe Mittel; Q4_K_M-Quantisierung durch Dritte", ""},
    {"modelle", "Qwen3-30B-A3B-Instruct-2507 (GGUF)", "Qwen Team / Alibaba Cloud", "Apache-2.0", APACHE,
     "nur mit der Modellstufe Stark; Q4_K_M-Quantisierung durch Dritte", ""},
    {"modelle", "Piper", "Michael Hansen", "MIT", OSI_MIT, "", ""},
    {"modelle", "espeak-ng (in Piper)", "eSpeak NG Mitwirkende", "GPL-3.0", GPL3, "unverändert, als eigenes Programm",
     ""},
    {"modelle", "Stimme de_DE thorsten-medium", "Thorsten Müller", "CC0-1.0", CC0, "", ""},
    {"modelle", "Stimme en_US ljspeech-high (Dolmetscher)", "Keith Ito", "Public Domain",
     "https://keithito.com/LJ-Speech-Dataset/", "", ""},
    {"modelle", "Piper (Dolmetscher, eigenes Programm)", "Michael Hansen", "MIT", OSI_MIT, "", ""},
    {"modelle", "Opus-MT de-en (Dolmetscher)", "Helsinki-NLP / OPUS-MT", "Apache-2.0", APACHE,
     "nach CTranslate2 umgewandelt", ""},
    {"modelle", "Opus-MT en-de (Dolmetscher)", "Helsinki-NLP / OPUS-MT", "CC-BY-4.0",
     "https://creativecommons.org/licenses/by/4.0/", "nach CTranslate2 umgewandelt", ""},
    {"software", "Node.js", "OpenJS Foundation und Mitwirkende", "MIT", OSI_MIT, "", ""},
    {"software", "discord.js und @discordjs/voice", "Discord.js Mitwirkende", "Apache-2.0", APACHE, "", ""},
    {"software", "Qt", "The Qt Company", "LGPL-3.0", LGPL3, "", "libQt6*"},
    // whisper.cpp's CPU back end runs its threads on GCC's OpenMP runtime.
    {"software", "GCC runtime libraries (libstdc++, libgcc, libgomp)", "Free Software Foundation",
     "GPL-3.0-with-GCC-exception", GCC_AUSNAHME, "", "libstdc++ libgcc_s libgomp"},
    {"software", "FFmpeg (LGPL-2.1 oder neuer)", "FFmpeg-Entwickler", "LGPL-2.1", LGPL21, "",
     "libavutil libavcodec libavformat libswscale libswresample libavfilter"},
    {"software", "GNU C Library", "Free Software Foundation", "LGPL-2.1", LGPL21, "",
     "libc libm libdl libpthread librt ld-linux-x86-64"},
    {"software", "PortAudio", "Ross Bencina, Phil Burk", "MIT", OSI_MIT, "", "libportaudio"},
    {"software", "ALSA library", "The ALSA project", "LGPL-2.1", LGPL21, "", "libasound"},
    {"software", "JACK Audio Connection Kit", "The JACK developers", "LGPL-2.1", LGPL21, "", "libjack"},
    {"software", "PulseAudio client library", "The PulseAudio developers", "LGPL-2.1", LGPL21, "", "libpulse"},
    {"software", "D-Bus", "The D-Bus developers", "GPL-2.0", GPL2, "", "libdbus-1"},
    {"software", "GLib / GObject", "The GNOME project", "LGPL-2.1", LGPL21, "", "libglib-2.0 libgobject-2.0"},
    {"software", "AT-SPI", "The GNOME project", "LGPL-2.1", LGPL21, "", "libatspi"},
    {"software", "libsecret", "The GNOME project", "LGPL-2.1", LGPL21, "", "libsecret-1"},
    {"software", "X11, XCB and their extensions", "The X.Org Foundation", "MIT", OSI_MIT, "",
     "libX11 libXext libXfixes libXi libXrandr libXss libXtst libXRes libxcb"},
    {"software", "xkbcommon", "The xkbcommon authors", "MIT", OSI_MIT, "", "libxkbcommon"},
    {"software", "OpenSSL", "The OpenSSL Project Authors", "Apache-2.0", APACHE, "", "libcrypto libssl"},
    {"software", "curl (libcurl)", "Daniel Stenberg and the curl contributors", "curl",
     "https://curl.se/docs/copyright.html", "", ""},
    {"software", "ICU", "Unicode, Inc.", "Unicode-3.0", "https://www.unicode.org/license.txt", "",
     "libicuuc libicui18n libicudata"},
    {"software", "PCRE2", "University of Cambridge", "BSD-3-Clause", BSD3, "", "libpcre2-32"},
    {"software", "libzip", "Dieter Baron, Thomas Klausner", "BSD-3-Clause", BSD3, "", "libzip"},
    {"software", "zlib", "Jean-loup Gailly, Mark Adler", "Zlib", "https://zlib.net/zlib_license.html", "", "libz"},
    {"software", "libpng", "The PNG Reference Library Authors", "Libpng", "https://www.libpng.org/pub/png/src/libpng-LICENSE.txt",
     "", "libpng16"},
    {"software", "libwebp", "Google", "BSD-3-Clause", BSD3, "", "libwebp libwebpdemux libwebpmux libsharpyuv"},
    {"software", "libjpeg-turbo", "The libjpeg-turbo Project, the Independent JPEG Group", "IJG",
     "https://github.com/libjpeg-turbo/libjpeg-turbo/blob/main/LICENSE.md", "", "libjpeg"},
    {"software", "giflib", "Eric S. Raymond and the giflib authors", "MIT", OSI_MIT, "", "libgif"},
    {"software", "libtiff", "Sam Leffler, Silicon Graphics, Inc.", "libtiff",
     "https://libtiff.gitlab.io/libtiff/project/license.html", "", ""},
    {"software", "libavif", "Alliance for Open Media, Joe Drago", "BSD-2-Clause",
     "https://opensource.org/license/bsd-2-clause", "", ""},
    {"software", "libexif", "The libexif authors", "LGPL-2.1", LGPL21, "", ""},
    {"software", "Poppler", "The Poppler developers", "GPL-2.0", GPL2, "", ""},
    {"software", "Expat", "The Expat maintainers", "MIT", OSI_MIT, "", "libexpat"},
    {"software", "libb2 (BLAKE2)", "Samuel Neves and the BLAKE2 authors", "CC0-1.0", CC0, "", "libb2"},
    {"software", "{fmt}", "Victor Zverovich und Mitwirkende", "MIT", OSI_MIT, "", "libfmt"},
    {"software", "JSON for Modern C++", "Niels Lohmann", "MIT", OSI_MIT, "", ""},
    {"software", "cpp-httplib", "Yuji Hirose", "MIT", OSI_MIT, "", "libcpp-httplib"},
    {"software", "QR Code generator", "Project Nayuki", "MIT", OSI_MIT, "", "libqrcodegencpp"},
    {"software", "Eigen", "Eigen-Mitwirkende", "MPL-2.0", "https://www.mozilla.org/MPL/2.0/", "", ""},
    {"software", "SQLite", "SQLite-Autoren", "Public Domain", "https://www.sqlite.org/copyright.html", "",
     "libsqlite3"},
    {"software", "libbacktrace", "Free Software Foundation", "BSD-3-Clause", BSD3, "", ""},
    {"software", "Geist", "Vercel", "OFL-1.1", OFL, "", ""},
    {"software", "Geologica", "Monokrom", "OFL-1.1", OFL, "", ""},
    {"software", "Lucide", "Lucide Icons and Contributors", "ISC", "https://opensource.org/license/isc-license-txt",
     "", ""},
    {"software", "FlatBuffers (in onnxruntime)", "Google", "Apache-2.0", "https://www.apache.org/licenses/LICENSE-2.0",
     "", ""},
    {"software", "Unicode CLDR (Zeitzonen)", "Unicode, Inc.", "Unicode-3.0", "https://www.unicode.org/license.txt", "",
     ""},
    {"software", "FreeType (GPL-2.0 of its two licences)", "The FreeType Project", "GPL-2.0", GPL2, "", "libfreetype"},
    {"software", "Fontconfig", "Keith Packard and the Fontconfig authors", "MIT", OSI_MIT, "", "libfontconfig"},
    {"software", "Inter", "Rasmus Andersson", "OFL-1.1", OFL, "", ""},
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> SCHLUESSEL{{
    {"GGUF-Konvertierung, Q8_0-Quantisierung", "lic.bearb.gguf_q8"},
    {"Konvertierung nach CTranslate2", "lic.bearb.nach_ct2"},
    {"Konvertierung nach GGML", "lic.bearb.nach_ggml"},
    {"Q4_K_M-Quantisierung durch Dritte", "lic.bearb.q4_dritte"},
    {"nur mit der Modellstufe Mittel; Q4_K_M-Quantisierung durch Dritte", "lic.bearb.q4_mittel"},
    {"nur mit der Modellstufe Stark; Q4_K_M-Quantisierung durch Dritte", "lic.bearb.q4_stark"},
    {"unverändert, als eigenes Programm", "lic.bearb.eigenes_programm"},
    {"nach CTranslate2 umgewandelt", "lic.bearb.ct2_umgewandelt"},
    {"ONNX-Export, int8-Quantisierung", "lic.bearb.onnx_int8"},
}};

}  // namespace

std::span<const Zeile> zeilen() { return {std::begin(ZEILEN), std::end(ZEILEN)}; }

std::string_view bearbeitung_schluessel(std::string_view bearbeitung) {
  const auto it = std::find_if(SCHLUESSEL.begin(), SCHLUESSEL.end(),
                               [bearbeitung](const auto& paar) { return paar.first == bearbeitung; });
  return it == SCHLUESSEL.end() ? std::string_view() : it->second;
}

}  // namespace quorvel::fenster::lizenz_tafel
