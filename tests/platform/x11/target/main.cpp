// A target for typing tests: a window with a plain line edit, a multi-line
// edit and a password line edit, and a second window with one line edit.
// It answers line commands on the local socket named by its argument:
//   focus <field>   activates the field's window and focuses the field
//   text <field>    the field's text;  text  the focused field's text
//   clear           empties every field
//   window <field>  the X window id of the field's window
//   paste <field>   pastes the clipboard into the field
//   hide <field>    unmaps the field's window
//   copy            puts a picture (PNG) and a text into the clipboard
//   copy formatiert puts formatted text (HTML), its plain text and a
//                   format of the program's own (bytes with NUL) there
//   stirb <field> <n>  ends the program with SIGKILL as it reads the n-th
//                   key press for <field>'s window from the X server
//   wechsel <field> <other> <n>  focuses <other> (and activates its window)
//                   once <field> holds n characters, while it handles the
//                   key that made them n
//   clipboard <mime>  the clipboard's bytes of that format
//   formats         the clipboard's formats, one a line
// Each answer is "<byte count>\n<bytes>".
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "line_server.h"

namespace {

QMap<QString, QWidget*> fields;

// Dies on the key press itself, as it comes off the X connection: Qt hands
// a key to the widget later, from a queue of its own, while it answers a
// window manager's ping at once, so a death on the field's text change
// would come after pings for keys read behind the deadly one, a number of
// them that depends on how the events happened to be batched. Read in
// order, every ping after the deadly key stays unanswered.
class KeyDeath final : public QAbstractNativeEventFilter {
 public:
  void arm(unsigned long window, int presses) {
    window_ = window;
    left_ = presses;
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (left_ <= 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    if (static_cast<const xcb_key_press_event_t*>(message)->event != window_) return false;
    if (--left_ == 0) ::kill(::getpid(), SIGKILL);
    return false;
  }

 private:
  unsigned long window_ = 0;
  int left_ = 0;
};

KeyDeath key_death;

QString text_of(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
  return {};
}

QByteArray run(const QString& line) {
  const QString command = line.section(' ', 0, 0);
  QWidget* field = fields.value(line.section(' ', 1, 1));
  if (command == "text") {
    QWidget* target = field ? field : QApplication::focusWidget();
    return text_of(target).toUtf8();
  }
  if (command == "clear") {
    for (QWidget* f : fields) {
      if (auto* l = qobject_cast<QLineEdit*>(f)) l->clear();
      if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->clear();
    }
    return "ok";
  }
  if (command == "copy" && line.section(' ', 1, 1) == "formatiert") {
    auto* data = new QMimeData;
    data->setHtml(QString::fromUtf8("<p><b>Fett</b> und <i>kursiv</i>: Grüße €</p>"));
    data->setText(QString::fromUtf8("Fett und kursiv: Grüße €"));
    static const char eigen[] = "eigen\0\x01\xff\nzwei";
    data->setData("application/x-ziel-eigen", QByteArray(eigen, sizeof eigen - 1));
    QApplication::clipboard()->setMimeData(data);
    return "ok";
  }
  if (command == "copy") {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    image.setPixelColor(1, 1, QColor(250, 0, 90));
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setData("image/png", png);
    data->setText(QString::fromUtf8("Bild und Text: Grüße €"));
    QApplication::clipboard()->setMimeData(data);
    return "ok";
  }
  if (command == "formats") {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->formats().join('\n').toUtf8() : QByteArray();
  }
  if (command == "clipboard") {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->data(line.section(' ', 1)) : QByteArray();
  }
  if (!field) return "unknown field";
  if (command == "focus") {
    QWidget* window = field->window();
    window->show();
    window->raise();
    window->activateWindow();
    field->setFocus();
    return "ok";
  }
  if (command == "window") return QByteArray::number(static_cast<qulonglong>(field->window()->winId()));
  if (command == "paste") {
    if (auto* l = qobject_cast<QLineEdit*>(field)) l->paste();
    if (auto* p = qobject_cast<QPlainTextEdit*>(field)) p->paste();
    return "ok";
  }
  if (command == "stirb") {
    const int n = line.section(' ', 2, 2).toInt();
    if (n <= 0) return "bad count";
    key_death.arm(static_cast<unsigned long>(field->window()->winId()), n);
    return "ok";
  }
  if (command == "wechsel") {
    QWidget* other = fields.value(line.section(' ', 2, 2));
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (!other || !edit) return "unknown field";
    const int n = line.section(' ', 3, 3).toInt();
    auto* once = new QObject(edit);
    QObject::connect(edit, &QLineEdit::textChanged, once, [=](const QString& text) {
      if (text.size() < n) return;
      // A field of the other window takes that window to the front, as a
      // window that opens by itself does.
      if (other->window() != edit->window()) {
        other->window()->raise();
        other->window()->activateWindow();
      }
      other->setFocus();
      once->deleteLater();
    });
    return "ok";
  }
  if (command == "hide") {
    field->window()->hide();
    return "ok";
  }
  return "unknown command";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  app.installNativeEventFilter(&key_death);
  QWidget first;
  first.setWindowTitle("Ziel eins");
  auto* layout = new QVBoxLayout(&first);
  auto* line = new QLineEdit;
  auto* multi = new QPlainTextEdit;
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  for (QWidget* w : {static_cast<QWidget*>(line), static_cast<QWidget*>(multi), static_cast<QWidget*>(password)}) {
    layout->addWidget(w);
  }
  QWidget second;
  second.setWindowTitle("Ziel zwei");
  auto* other = new QLineEdit(&second);
  fields = {{"zeile", line}, {"mehrzeilig", multi}, {"passwort", password}, {"zweites", other}};
  first.show();
  second.move(700, 0);
  second.show();

  QLocalServer server;
  if (!quorvel::testing::serve_lines(server, argv[1], run)) return 3;
  return app.exec();
}
