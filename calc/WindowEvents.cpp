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
  } else if (waiting_.contains(dialog) && !Frame(dialog).isNull()) {
    // Seen at a paint, or, where a busy window manager frames the dialog
    // after its last paint, at the move or resize the frame brings.
    waiting_.remove(dialog);
    Centre(dialog, Frame(dialog));
  }
  return false;
}

QMargins TDialogCentring::Frame(const QWidget* window) {
  const QRect outer = window->frameGeometry(), client = window->geometry();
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
