// Draws the program's pictures from their drawings in assets/bild at build
// time:
//   quorvel_bildbau start <drawing.svg> <picture.gif>  the animated start picture
//   quorvel_bildbau icon <drawing.svg> <icon.ico>      the icon in four sizes
// The start drawing's root names the number of pictures of one loop
// (data-bilder) and each picture's time in hundredths of a second
// (data-pause-cs); its stars with data-funkeln twinkle with that phase, an
// element with data-kreisen="cx cy" circles that point once per loop. Every
// step is deterministic: the same drawing gives the same bytes.
#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

QDomDocument lesen(const char* pfad) {
  QFile datei(QString::fromLocal8Bit(pfad));
  QDomDocument doc;
  if (!datei.open(QIODevice::ReadOnly) || !doc.setContent(&datei)) {
    std::fprintf(stderr, "bildbau: %s is no readable drawing\n", pfad);
    std::exit(1);
  }
  return doc;
}

QImage zeichnen(const QByteArray& svg, QSize groesse) {
  QSvgRenderer maler(svg);
  if (!maler.isValid()) {
    std::fprintf(stderr, "bildbau: the drawing does not render\n");
    std::exit(1);
  }
  QImage bild(groesse, QImage::Format_ARGB32);
  bild.fill(Qt::transparent);
  QPainter p(&bild);
  p.setRenderHint(QPainter::Antialiasing);
  maler.render(&p, QRectF(QPointF(0, 0), QSizeF(groesse)));
  p.end();
  return bild;
}

void sammeln(const QDomElement& e, const QString& merkmal, std::vector<QDomElement>& alle) {
  if (e.hasAttribute(merkmal)) alle.push_back(e);
  for (QDomElement k = e.firstChildElement(); !k.isNull(); k = k.nextSiblingElement()) sammeln(k, merkmal, alle);
}

std::vector<QDomElement> mit_merkmal(const QDomDocument& doc, const QString& merkmal) {
  std::vector<QDomElement> alle;
  sammeln(doc.documentElement(), merkmal, alle);
  return alle;
}

// One picture of the loop at `t` (0 to 1): each star's brightness follows a
// cosine from its phase, the circling point turns by a full circle.
QImage bild_bei(QDomDocument& doc, double t, QSize groesse) {
  for (QDomElement& stern : mit_merkmal(doc, QStringLiteral("data-funkeln"))) {
    const double phase = stern.attribute(QStringLiteral("data-funkeln")).toDouble();
    const double hell = 0.6 + 0.4 * std::cos(2 * PI * (t - phase));
    stern.setAttribute(QStringLiteral("opacity"), QString::number(hell, 'f', 3));
  }
  for (QDomElement& punkt : mit_merkmal(doc, QStringLiteral("data-kreisen"))) {
    const QStringList mitte = punkt.attribute(QStringLiteral("data-kreisen")).split(QLatin1Char(' '));
    if (mitte.size() != 2) continue;
    punkt.setAttribute(QStringLiteral("transform"),
                       QStringLiteral("rotate(%1 %2 %3)").arg(QString::number(360.0 * t, 'f', 3), mitte[0], mitte[1]));
  }
  return zeichnen(doc.toByteArray(), groesse);
}

bool gif_schreiben(const char* pfad, const std::vector<QImage>& bilder, int pause_cs) {
  // One palette for the whole loop, from all pictures at once, without
  // dithering: smooth areas stay smooth and no picture flickers.
  const QSize g = bilder.front().size();
  QImage alle(g.width(), g.height() * static_cast<int>(bilder.size()), QImage::Format_RGB32);
  QPainter p(&alle);
  for (std::size_t i = 0; i < bilder.size(); ++i) p.drawImage(0, g.height() * static_cast<int>(i), bilder[i]);
  p.end();
  const QVector<QRgb> farben =
      alle.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither).colorTable();

  std::vector<GifColorType> tafel(256, GifColorType{0, 0, 0});
  for (int i = 0; i < farben.size() && i < 256; ++i) {
    tafel[i] = GifColorType{static_cast<GifByteType>(qRed(farben[i])), static_cast<GifByteType>(qGreen(farben[i])),
                            static_cast<GifByteType>(qBlue(farben[i]))};
  }
  int fehler = 0;
  GifFileType* gif = EGifOpenFileName(pfad, false, &fehler);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  ColorMapObject* karte = GifMakeMapObject(256, tafel.data());
  bool gut = EGifPutScreenDesc(gif, g.width(), g.height(), 8, 0, karte) == GIF_OK;
  // The loop repeats for ever.
  static const unsigned char netscape[] = "NETSCAPE2.0";
  static const unsigned char endlos[] = {1, 0, 0};
  gut = gut && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
        EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK && EGifPutExtensionBlock(gif, 3, endlos) == GIF_OK &&
        EGifPutExtensionTrailer(gif) == GIF_OK;
  for (const QImage& bild : bilder) {
    if (!gut) break;
    const QImage stufen = bild.convertToFormat(QImage::Format_RGB32)
                              .convertToFormat(QImage::Format_Indexed8, farben, Qt::ThresholdDither | Qt::AvoidDither);
    GraphicsControlBlock steuer{DISPOSE_DO_NOT, false, pause_cs, NO_TRANSPARENT_COLOR};
    GifByteType erweiterung[4];
    const std::size_t laenge = EGifGCBToExtension(&steuer, erweiterung);
    gut = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(laenge), erweiterung) == GIF_OK &&
          EGifPutImageDesc(gif, 0, 0, g.width(), g.height(), false, nullptr) == GIF_OK;
    for (int y = 0; gut && y < g.height(); ++y) {
      gut = EGifPutLine(gif, const_cast<GifByteType*>(stufen.constScanLine(y)), g.width()) == GIF_OK;
    }
  }
  GifFreeMapObject(karte);
  gut = EGifCloseFile(gif, &fehler) == GIF_OK && gut;
  // The library makes the file for its owner only; the picture is an asset.
  return gut && QFile::setPermissions(QString::fromLocal8Bit(pfad), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ReadGroup | QFile::ReadOther);
}

int start_bild(const char* zeichnung, const char* ziel) {
  QDomDocument doc = lesen(zeichnung);
  const QDomElement wurzel = doc.documentElement();
  const int anzahl = std::max(1, wurzel.attribute(QStringLiteral("data-bilder"), QStringLiteral("1")).toInt());
  const int pause = std::max(2, wurzel.attribute(QStringLiteral("data-pause-cs"), QStringLiteral("10")).toInt());
  const QSize groesse = QSvgRenderer(doc.toByteArray()).defaultSize();
  std::vector<QImage> bilder;
  for (int i = 0; i < anzahl; ++i) bilder.push_back(bild_bei(doc, static_cast<double>(i) / anzahl, groesse));
  if (!gif_schreiben(ziel, bilder, pause)) {
    std::fprintf(stderr, "bildbau: %s could not be written\n", ziel);
    return 1;
  }
  return 0;
}

void klein16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v & 0xFF));
  b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void klein32(std::vector<unsigned char>& b, unsigned v) {
  klein16(b, v & 0xFFFF);
  klein16(b, v >> 16);
}

// An icon file of PNG pictures: the header, one directory entry per size,
// then the pictures.
int icon(const char* zeichnung, const char* ziel) {
  const QByteArray svg = lesen(zeichnung).toByteArray();
  std::vector<QByteArray> pngs;
  const int groessen[] = {16, 32, 48, 256};
  for (int seite : groessen) {
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    zeichnen(svg, QSize(seite, seite)).save(&puffer, "PNG");
    pngs.push_back(png);
  }
  std::vector<unsigned char> datei;
  klein16(datei, 0);
  klein16(datei, 1);
  klein16(datei, static_cast<unsigned>(pngs.size()));
  unsigned versatz = 6 + 16 * static_cast<unsigned>(pngs.size());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const int seite = groessen[i];
    datei.push_back(static_cast<unsigned char>(seite >= 256 ? 0 : seite));
    datei.push_back(static_cast<unsigned char>(seite >= 256 ? 0 : seite));
    datei.push_back(0);
    datei.push_back(0);
    klein16(datei, 1);
    klein16(datei, 32);
    klein32(datei, static_cast<unsigned>(pngs[i].size()));
    klein32(datei, versatz);
    versatz += static_cast<unsigned>(pngs[i].size());
  }
  for (const QByteArray& png : pngs) datei.insert(datei.end(), png.begin(), png.end());
  QFile aus(QString::fromLocal8Bit(ziel));
  if (!aus.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      aus.write(reinterpret_cast<const char*>(datei.data()), static_cast<qint64>(datei.size())) !=
          static_cast<qint64>(datei.size())) {
    std::fprintf(stderr, "bildbau: %s could not be written\n", ziel);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "icon") != 0)) {
    std::fprintf(stderr, "usage: quorvel_bildbau start|icon <drawing.svg> <target>\n");
    return 2;
  }
  // Text needs the font system, which needs a GUI application; no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return std::strcmp(argv[1], "start") == 0 ? start_bild(argv[2], argv[3]) : icon(argv[2], argv[3]);
}
