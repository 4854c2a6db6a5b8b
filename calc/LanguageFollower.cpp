/*
 * FollowLanguage runs a text-setting callback once, then hangs a filter object on the widget's
 * top-level window so the callback runs again on each LanguageChange event. AnnounceLanguageChange
 * delivers such an event synchronously to one window.
 */
#include "LanguageFollower.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

class TLanguageFollower : public QObject {
 public:
  TLanguageFollower(QWidget* window, QObject* owner, std::function<void()> apply)
      : QObject(owner), window_(window), apply_(std::move(apply)) {
    window_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::LanguageChange) apply_();
    // The event still passes on, since the base filter returns false; the window and any other
    // filters see it too.
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  std::function<void()> apply_;
};

}  // namespace

void FollowLanguage(QWidget* widget, std::function<void()> apply) {
  apply();
  // Owned by the widget, so that it stops with it.
  new TLanguageFollower(widget->window(), widget, std::move(apply));
}

void AnnounceLanguageChange(QWidget* window) {
  QEvent event(QEvent::LanguageChange);
  QCoreApplication::sendEvent(window, &event);
}
