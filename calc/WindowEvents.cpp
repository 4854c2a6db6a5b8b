#include "WindowEvents.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

TApplicationEvents::TApplicationEvents(QObject* parent,
                                       std::function<void(QObject*, QKeyEvent*)> onKeyDown)
    : QObject(parent), onKeyDown_(std::move(onKeyDown)) {
  setObjectName("aeCatchEvents");
  qApp->installEventFilter(this);
}

TApplicationEvents::~TApplicationEvents() {
  qApp->removeEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) onKeyDown_(watched, static_cast<QKeyEvent*>(event));
  return false;
}

TDialogCentring::TDialogCentring(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {
  qApp->installEventFilter(this);
}

TDialogCentring::~TDialogCentring() {
  qApp->removeEventFilter(this);
}

bool TDialogCentring::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Paint &&
      type != QEvent::Move && type != QEvent::Resize)
    return false;
  auto* dialog = qobject_cast<QDialog*>(watched);
  if (!dialog || !dialog->isWindow() || !dialog->parentWidget() ||
      dialog->parentWidget()->window() != main_)
    return false;
  if (type == QEvent::Hide) {
    waiting_.remove(dialog);
  } else if (type == QEvent::Show) {
    waiting_.insert(dialog);
    Centre(dialog, Frame(main_));
    // A message box takes its final size in its own show handler, after this.
    QTimer::singleShot(0, dialog, [this, dialog] {
      if (dialog->isVisible()) Centre(dialog, Frame(main_));
    });
    // The frame may come without any event to the dialog, and be reported
    // half updated for a moment: looked at for a while, until the dialog
    // and the main window have kept their frames a few looks in a row.
    auto* look = new QTimer(dialog);
    look->setInterval(kFrameLookMs);
    QObject::connect(
        look, &QTimer::timeout, dialog,
        [this, dialog, look, ticks = 0, steady = 0, last = QMargins()]() mutable {
          const QMargins frame = Frame(dialog);
          steady = !frame.isNull() && frame == last && !Frame(main_).isNull() ? steady + 1 : 0;
          last = frame;
          if (!waiting_.contains(dialog) || steady >= kSteadyLooks || ++ticks > kFrameLooks) {
            waiting_.remove(dialog);
            look->deleteLater();
            return;
          }
          Settle(dialog);
        });
    look->start();
  } else if (waiting_.contains(dialog)) {
    // Seen at a paint, or, where a busy window manager frames the dialog
    // after its last paint, at the move or resize the frame brings.
    Settle(dialog);
  }
  return false;
}

void TDialogCentring::Settle(QWidget* dialog) {
  if (const QMargins frame = Frame(dialog); !frame.isNull()) Centre(dialog, frame);
}

QMargins TDialogCentring::Frame(const QWidget* window) {
  const QRect outer = window->frameGeometry(), client = window->geometry();
  // While the window manager frames a window, its frame may report a size of
  // 1 x 1 for a moment: no frame known yet.
  if (!outer.contains(client)) return {};
  return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
          outer.bottom() - client.bottom()};
}

void TDialogCentring::Centre(QWidget* dialog, const QMargins& frame) {
  QRect target = QRect(QPoint(), dialog->size()).marginsAdded(frame);
  target.moveCenter(main_->frameGeometry().center());
  if (const QScreen* screen = main_->screen()) {
    const QRect area = screen->availableGeometry();
    target.moveLeft(std::clamp(target.left(), area.left(),
                               std::max(area.left(), area.right() + 1 - target.width())));
    target.moveTop(std::clamp(target.top(), area.top(),
                              std::max(area.top(), area.bottom() + 1 - target.height())));
  }
  const QRect client = target.marginsRemoved(frame);
  if (client != dialog->geometry()) dialog->setGeometry(client);
}
