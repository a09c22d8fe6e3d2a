#include "platform/qt/qt_text_clipboard.h"
#include "platform/qt/qt_message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "platform/backend.h"
#include "platform/clipboard_mime.h"
#include "platform/known_folders.h"
#include "platform/run_kind.h"
#include "platform/text_clipboard_formats.h"

namespace quorvel::platform::qt {
namespace {

// How long a worker thread waits for the interface thread to serve the
// clipboard; an interface thread that is blocked (waiting for that very
// worker, say) must not hang it for good.
constexpr std::chrono::seconds GUI_WAIT{2};

// What an X clipboard owner answers besides its data: questions of the
// selection protocol itself, server resources that mean nothing once the
// owner is gone, and the picture form Qt makes up from the real picture
// formats. Kept and handed back, they would come back as formats of their
// own, and with them every picture format Qt can make.
bool real_data_format(const QString& name) {
  static const QStringList NOT_DATA = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                       "INSERT_SELECTION", "INSERT_PROPERTY", "PIXMAP", "BITMAP", "DRAWABLE",
                                       "COLORMAP", "application/x-qt-image"};
  return !NOT_DATA.contains(name);
}

// Runs `work` on the application's thread and returns its answer; none
// without an application or when the interface thread does not get to it.
template <class T, class F>
std::optional<T> on_gui_thread(F work) {
  auto* app = QGuiApplication::instance();
  if (!app) return std::nullopt;
  if (QThread::currentThread() == app->thread()) return work();
  auto answer = std::make_shared<std::promise<T>>();
  auto future = answer->get_future();
  QMetaObject::invokeMethod(
      app,
      [answer, work]() mutable {
        try {
          answer->set_value(work());
        } catch (...) {
          answer->set_exception(std::current_exception());
        }
      },
      Qt::QueuedConnection);
  if (future.wait_for(GUI_WAIT) != std::future_status::ready) return std::nullopt;
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;
  }
}

// A clipboard that is not the machine's: one inside this process, or the
// one of an X server a test run started for itself and named to the
// program it runs there (QUORVEL_TEST_X_DISPLAY, equal to its display).
bool own_clipboard() {
  const QString name = QGuiApplication::platformName();
  if (name == QLatin1String("offscreen") || name == QLatin1String("minimal")) return true;
  const auto own = raw_environment_variable("QUORVEL_TEST_X_DISPLAY");
  return name == QLatin1String("xcb") && own && !own->empty() && raw_environment_variable("DISPLAY") == own;
}

// Test runs write only a clipboard that is not the machine's.
std::optional<Result<bool>> write_refused() {
  if (measurement_run() && !own_clipboard()) {
    return Result<bool>{false, ERROR_ACCESS_DENIED, "test runs never write the machine's clipboard"};
  }
  return std::nullopt;
}

class QtTextClipboard final : public TextClipboard, public TextClipboardFormats, public ClipboardMime {
 public:
  Result<bool> write_text(const std::string& text) override {
    if (auto refused = write_refused()) return *refused;
    const auto done = on_gui_thread<bool>([text] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return false;
      clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      return true;
    });
    if (!done || !*done) return Result<bool>{false, ERROR_ACCESS_DENIED, "no clipboard"};
    return Result<bool>::success(true);
  }

  Result<std::string> read_text() override {
    const auto text = on_gui_thread<std::optional<std::string>>([]() -> std::optional<std::string> {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return std::nullopt;
      return clipboard->text().toStdString();
    });
    if (!text || !*text) return Result<std::string>::failure(ERROR_ACCESS_DENIED, "no clipboard");
    return Result<std::string>::success(**text);
  }

  Result<std::vector<std::string>> formats() override {
    const auto names = on_gui_thread<std::optional<std::vector<std::string>>>(
        []() -> std::optional<std::vector<std::string>> {
          QClipboard* clipboard = QGuiApplication::clipboard();
          const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
          if (!data) return std::nullopt;
          std::vector<std::string> list;
          for (const QString& name : data->formats()) {
            if (real_data_format(name)) list.push_back(name.toStdString());
          }
          return list;
        });
    if (!names || !*names) {
      return Result<std::vector<std::string>>::failure(ERROR_ACCESS_DENIED, "no clipboard");
    }
    return Result<std::vector<std::string>>::success(**names);
  }

  Result<std::vector<Entry>> read_all() override {
    const auto entries = on_gui_thread<std::optional<std::vector<Entry>>>(
        []() -> std::optional<std::vector<Entry>> {
          QClipboard* clipboard = QGuiApplication::clipboard();
          const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
          if (!data) return std::nullopt;
          std::vector<Entry> list;
          for (const QString& name : data->formats()) {
            if (!real_data_format(name)) continue;
            const QByteArray bytes = data->data(name);
            list.emplace_back(name.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
          }
          return list;
        });
    if (!entries || !*entries) return Result<std::vector<Entry>>::failure(ERROR_ACCESS_DENIED, "no clipboard");
    return Result<std::vector<Entry>>::success(**entries);
  }

  Result<bool> write_all(const std::vector<Entry>& entries) override {
    if (auto refused = write_refused()) return *refused;
    const auto done = on_gui_thread<bool>([entries] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return false;
      if (entries.empty()) {
        clipboard->clear();
        return true;
      }
      auto* data = new QMimeData;
      for (const auto& [name, bytes] : entries) {
        data->setData(QString::fromStdString(name),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
      }
      clipboard->setMimeData(data);  // the clipboard owns it from here
      return true;
    });
    if (!done || !*done) return Result<bool>{false, ERROR_ACCESS_DENIED, "no clipboard"};
    return Result<bool>::success(true);
  }
};

}  // namespace

std::shared_ptr<TextClipboard> make_text_clipboard() { return std::make_shared<QtTextClipboard>(); }

bool install_backends() {
  if (!QGuiApplication::instance()) return false;
  register_real_text_clipboard(make_text_clipboard());
  install_message_box();
  return true;
}

}  // namespace quorvel::platform::qt
