// What a screen reader says in the main window.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolBar>
#include <QToolButton>

#include "HistoryModel.h"
#include "LanguageFollower.h"
#include "MenuItemAccessibility.h"
#include "WindowTexts.h"
#include "kv_calc_MainForm.h"

// Toolbar buttons and the catalog button by their action's caption, renamed
// with it when a language package translates the action; each row
// "expression = result" (the model's accessible text, asked for only when a
// screen reader reads the row, so a long history loads as fast without one);
// each new result once, through a label of no size whose text changes (Qt
// has no announcement event here); menu items by their captions alone.
void TMainForm::SetUpAccessibility() {
  InstallMenuItemAccessibility();
  const auto nameAfter = [this](QWidget* widget, QAction* action) {
    const auto update = [widget, action] {
      widget->setAccessibleName(QString(action->text()).remove('&'));
    };
    update();
    connect(action, &QAction::changed, widget, update);
  };
  for (QAction* a : tbMainTB->actions())
    if (QWidget* button = tbMainTB->widgetForAction(a); button && !a->text().isEmpty())
      nameAfter(button, a);
  nameAfter(btnCatalog, Action("aOpenCatalog"));
  // Without an accessible name of its own, the label's text is its name,
  // and each new text is reported as a changed name.
  lblAnnounce = new QLabel(fldCtrls);
  lblAnnounce->setObjectName("lblAnnounce");
  lblAnnounce->setGeometry(0, 0, 0, 0);
  FollowLanguage(this, [this] {
    const auto text = [this](const char* key) {
      return QString::fromStdString(WindowText(calc_.MessageTable, key));
    };
    tbMainTB->setAccessibleName(text("AccToolbar"));
    ebExpression->setAccessibleName(text("AccExpression"));
    lbList->setAccessibleName(text("AccHistory"));
    lblAnnounce->setAccessibleDescription(text("AccResult"));
  });
}

void TMainForm::AnnounceEntry(const std::string& entry) {
  lblAnnounce->setText(THistoryModel::AccessibleText(entry));
}
