#include "ui/widgets/controls.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

namespace {
constexpr char kFontFamily[] = "MS Sans Serif";
}  // namespace

QFont SansSerifFont(int pixel_size) {
  QFont font(kFontFamily);
  font.setPixelSize(pixel_size);
  return font;
}

void SubstituteSansSerifFont() {
  QFont::insertSubstitutions(kFontFamily,
                             {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Sans Serif"});
}

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* button = Place(new QToolButton(parent), name, geometry);
  button->setText(caption);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void UseButtonFaceBackground(QWidget* window) {
  QPalette face = window->palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  window->setPalette(face);
}

namespace {

// A window manager reports the frame it draws only after the window is
// mapped, and Qt learns it without any event to the window. So the window
// is placed when it first shows, and the frame is looked at for a moment
// after; when it turns out to be another, the window is placed again.
class OuterPlacement : public QObject {
 public:
  OuterPlacement(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
    window->resize(outer);
    window->installEventFilter(this);
    watch_.setInterval(kWatchInterval);
    connect(&watch_, &QTimer::timeout, this, &OuterPlacement::Watch);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && !since_show_.isValid()) {
      since_show_.start();
      Apply();
      watch_.start();
    }
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kWatchInterval{20};
  static constexpr int kWatchMilliseconds = 3000;

  QSize Frame() const { return window_->frameGeometry().size() - window_->geometry().size(); }

  // Stops once a frame was seen, the moment is over, or the user has made
  // the window fill the screen.
  void Watch() {
    if (Frame() != frame_) Apply();
    if (!frame_.isNull() || since_show_.elapsed() > kWatchMilliseconds ||
        (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      watch_.stop();
  }

  void Apply() {
    frame_ = Frame();
    window_->resize(outer_ - frame_);
    if (const QScreen* screen = window_->screen()) {
      QRect placed(QPoint(), outer_);
      placed.moveCenter(screen->availableGeometry().center());
      window_->move(placed.topLeft());
    }
  }

  QWidget* window_;
  const QSize outer_;
  QSize frame_;
  QElapsedTimer since_show_;
  QTimer watch_;
};

}  // namespace

void KeepOuterSizeCentred(QWidget* window, QSize outer) { new OuterPlacement(window, outer); }
