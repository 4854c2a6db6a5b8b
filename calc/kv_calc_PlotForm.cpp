/*
 * The plot window: curves typed into the expression line go to a TPlotWidget that draws them with
 * the calculator's parser, and a legend list is rebuilt from the widget's curves whenever they
 * change. The legend is rebuilt both directly after each add or remove and through the widget's
 * queued LegendChanged signal. ShowFor is the way in from the main window: it sets the first
 * curve, refreshes the legend, resets or fits the view, places the window once and shows it. Texts
 * drawn into the picture sit in hidden labels so that a language package translates them, and
 * other texts come from the message table. Error boxes, warnings and the save dialog go through
 * the option hooks when these are set.
 */
#include "kv_calc_PlotForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "Calculator.h"
#include "KVXUtils.h"
#include "LanguageFollower.h"
#include "PlotWidget.h"
#include "Preview.h"
#include "WholeFile.h"
#include "WindowTexts.h"

namespace {

// The window's texts besides its captions (placeholder, boxes, picture
// dialog), in the calculator's message table so that a package reaches them.
QString Text(const TCalculator& calc, std::string_view key,
             const std::vector<std::string>& args = {}) {
  return QString::fromStdString(WindowText(calc.MessageTable, key, args));
}

}  // namespace

namespace {

// The hint and the buttons after it: one row where the width allows, else
// the buttons in a second row under the hint, so the window can be narrow.
class TWrapRow : public QLayout {
 public:
  // items_ holds the lead widget at index 0 and the tail layout at index 1, and every method below
  // relies on that order; addChildWidget and addChildLayout attach both to this layout.
  TWrapRow(QWidget* lead, QLayout* tail, int spacing) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
    items_ << new QWidgetItem(lead) << tail;
    addChildWidget(lead);
    addChildLayout(tail);
  }
  // The items are deleted here, including the tail layout.
  ~TWrapRow() override { qDeleteAll(items_); }

  void addItem(QLayoutItem* item) override { items_ << item; }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  // Out of range gives nullptr rather than a failed assertion in takeAt.
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  // The one-row size: for example, a 400-pixel hint, 300 pixels of buttons and a spacing of 6 give
  // 706 wide, as tall as the taller of the two.
  QSize sizeHint() const override {
    if (items_.size() < 2) return {};
    const QSize a = items_[0]->sizeHint(), b = items_[1]->sizeHint();
    return {a.width() + spacing() + b.width(), std::max(a.height(), b.height())};
  }
  // The narrowest width is that of the buttons alone, which puts the hint on its own row above
  // them.
  QSize minimumSize() const override {
    if (items_.size() < 2) return {};
    const int w = items_[1]->minimumSize().width();
    return {w, HeightAt(w)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return HeightAt(width); }
  // One row: the buttons keep their hint width at the right edge and the hint gets the rest. With
  // a width of 800, buttons of 300 and a spacing of 6, the hint is 494 wide and the buttons start
  // 500 from the left. Two rows: the hint spans the full width at its wrapped height, and the
  // buttons fill what is left below it.
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    if (items_.size() < 2) return;
    const int tail = items_[1]->sizeHint().width();
    if (OneRow(r.width())) {
      items_[0]->setGeometry(QRect(r.left(), r.top(), r.width() - spacing() - tail, r.height()));
      items_[1]->setGeometry(QRect(r.right() + 1 - tail, r.top(), tail, r.height()));
    } else {
      const int lead = LeadHeight(r.width());
      items_[0]->setGeometry(QRect(r.left(), r.top(), r.width(), lead));
      const int below = r.top() + lead + spacing();
      items_[1]->setGeometry(QRect(r.left(), below, r.width(), r.bottom() + 1 - below));
    }
  }

 private:
  // The switch point is exactly the one-row hint width: in the example above 706 stays on one row
  // and 705 wraps.
  bool OneRow(int width) const { return width >= sizeHint().width(); }
  int LeadHeight(int width) const {
    return items_[0]->hasHeightForWidth() ? items_[0]->heightForWidth(width)
                                          : items_[0]->sizeHint().height();
  }
  // The height the parent layout asks for at a given width, so the window can grow taller when it
  // narrows.
  int HeightAt(int width) const {
    if (OneRow(width)) return sizeHint().height();
    return LeadHeight(width) + spacing() + items_[1]->sizeHint().height();
  }

  QList<QLayoutItem*> items_;
};

// A window to a screen reader, as a dialog or the main window is; a plain
// top-level widget would be read as a filler.
QAccessibleInterface* PlotFormAccessibleFactory(const QString& className, QObject* object) {
  // Only this class gets the Window role; nullptr leaves every other object to Qt's own factories.
  if (className == QLatin1String("TPlotForm"))
    if (auto* form = qobject_cast<TPlotForm*>(object))
      return new QAccessibleWidget(form, QAccessible::Window);
  return nullptr;
}

// "&Kurven:" read as "Kurven".
QString PlainCaption(QString text) {
  // Removes each mnemonic "&" but keeps one of a doubled pair, so "&&" reads as "&"; then a
  // trailing colon goes.
  text.remove(QRegularExpression("&(?!&)"));
  return text.endsWith(':') ? text.chopped(1) : text;
}

}  // namespace

TPlotForm::TPlotForm(TCalculator& calc, TPlotFormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), calc_(calc), options_(std::move(options)) {
  // The factory is installed once per process, when the first plot window is built.
  static const bool accessible = (QAccessible::installFactory(&PlotFormAccessibleFactory), true);
  (void)accessible;
  setObjectName("PlotForm");
  setWindowTitle("Zeichnen");
  resize(780, 540);

  auto* expressionLabel = new QLabel("&Ausdruck:", this);
  expressionLabel->setObjectName("lblPlotExpression");
  ebPlotExpression = new QLineEdit(this);
  ebPlotExpression->setObjectName("ebPlotExpression");
  FollowLanguage(ebPlotExpression,
                 [this] { ebPlotExpression->setPlaceholderText(Text(calc_, "PlotPlaceholder")); });
  expressionLabel->setBuddy(ebPlotExpression);

  // The widget evaluates with the calculator's own parser, and ShowFor passes the separator again
  // because the regional setting can change.
  imgPlot = new TPlotWidget(calc_.pParser, calc_.Regional.DecimalSeparator, this);
  imgPlot->setObjectName("imgPlot");
  // A hint below the plot, not a tooltip: a tooltip would cover the crosshair's values.
  auto* hint =
      new QLabel("Mausrad: zoomen (Strg: nur X, Umschalt: nur Y); ziehen: verschieben", this);
  hint->setObjectName("lblPlotHint");
  hint->setWordWrap(true);

  auto* curvesLabel = new QLabel("&Kurven:", this);
  curvesLabel->setObjectName("lblPlotCurves");
  lbLegend = new QListWidget(this);
  lbLegend->setObjectName("lbLegend");
  lbLegend->setMaximumWidth(180);
  lbLegend->setMinimumWidth(100);
  // A long curve wraps rather than hiding its end behind a scroll bar.
  lbLegend->setWordWrap(true);
  lbLegend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbLegend->installEventFilter(this);
  curvesLabel->setBuddy(lbLegend);

  // What the drawing shows and says, kept in hidden labels so that a
  // language package translates them with the window's other texts.
  const auto text = [this](const char* name, const QString& german) {
    auto* l = new QLabel(german, this);
    l->setObjectName(name);
    l->hide();
    return l;
  };
  // TPlotTexts gives the German defaults; the source below reads the labels at each call, so a
  // translation loaded later shows up without any new registration.
  const TPlotTexts german;
  QLabel* name = text("lblPlotName", german.Name);
  QLabel* description = text("lblPlotDescription", german.Description);
  QLabel* noCurves = text("lblPlotNoCurves", german.NoCurves);
  QLabel* readoutX = text("lblPlotReadoutX", german.ReadoutX);
  QLabel* readoutY = text("lblPlotReadoutY", german.ReadoutY);
  QLabel* noValues = text("lblPlotNoValues", german.NoValues);
  imgPlot->SetTextSource([=] {
    return TPlotTexts{name->text(),     description->text(), noCurves->text(),
                      readoutX->text(), readoutY->text(),    noValues->text()};
  });

  btnPlotRemove = new QPushButton("Kurve &entfernen", this);
  btnPlotRemove->setObjectName("btnPlotRemove");
  btnPlotReset = new QPushButton("Ansicht &zurücksetzen", this);
  btnPlotReset->setObjectName("btnPlotReset");
  btnPlotPng = new QPushButton("Als &PNG speichern...", this);
  btnPlotPng->setObjectName("btnPlotPng");
  btnPlotSvg = new QPushButton("Als &SVG speichern...", this);
  btnPlotSvg->setObjectName("btnPlotSvg");
  btnPlotClose = new QPushButton("Schlie&ßen", this);
  btnPlotClose->setObjectName("btnPlotClose");
  for (QPushButton* b : {btnPlotRemove, btnPlotReset, btnPlotPng, btnPlotSvg, btnPlotClose})
    b->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(expressionLabel);
  top->addWidget(ebPlotExpression, 1);
  lblPlotAngle = new QLabel(this);
  lblPlotAngle->setObjectName("lblPlotAngle");
  top->addWidget(lblPlotAngle);
  ShowAngleUnit();
  auto* legendColumn = new QVBoxLayout;
  legendColumn->addWidget(curvesLabel);
  legendColumn->addWidget(lbLegend, 1);
  legendColumn->addWidget(btnPlotRemove);
  legendColumn->addWidget(btnPlotReset);
  auto* middle = new QHBoxLayout;
  middle->addWidget(imgPlot, 1);
  middle->addLayout(legendColumn);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnPlotPng);
  buttons->addWidget(btnPlotSvg);
  buttons->addWidget(btnPlotClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  // At least 6 pixels, because a style may report a smaller or negative spacing.
  const int spacing = std::max(6, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  layout->addLayout(new TWrapRow(hint, buttons, spacing));

  connect(ebPlotExpression, &QLineEdit::returnPressed, this, [this] { AddExpression(); });
  connect(btnPlotRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(btnPlotReset, &QPushButton::clicked, this, [this] { imgPlot->ResetView(); });
  connect(btnPlotPng, &QPushButton::clicked, this, [this] { SavePng(); });
  connect(btnPlotSvg, &QPushButton::clicked, this, [this] { SaveSvg(); });
  connect(btnPlotClose, &QPushButton::clicked, this, &QWidget::close);
  // Queued: the drawing finds out while it paints.
  connect(imgPlot, &TPlotWidget::LegendChanged, this, &TPlotForm::FillLegend, Qt::QueuedConnection);
  // With no curves the list is empty and Remove starts disabled.
  FillLegend();
}

// Centred over the main window, but whole on its screen: a small screen
// would otherwise leave the buttons below its edge. Its own frame is not
// known before the first showing; the main window's is the guess.
void TPlotForm::PlaceFirstTime() {
  // Set first, so that a window with no screen is not placed again later.
  placed_ = true;
  QWidget* owner = parentWidget();
  QScreen* screen = owner ? owner->screen() : this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QMargins frame;
  if (owner) {
    // The owner's frame margins are measured as the difference between its frame and client
    // rectangles.
    const QRect outer = owner->frameGeometry(), client = owner->geometry();
    frame = {client.left() - outer.left(), client.top() - outer.top(),
             outer.right() - client.right(), outer.bottom() - client.bottom()};
  }
  const QSize room =
      area.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  // The minimum size wins over the screen: for example, a room of 1350 × 689 keeps 780 × 540,
  // while a room of 600 × 400 gives 600 × 400 unless the minimum is larger.
  const QSize size = QSize(780, 540).boundedTo(room).expandedTo(minimumSizeHint());
  QRect target = QRect(QPoint(), size).marginsAdded(frame);
  target.moveCenter(owner ? owner->frameGeometry().center() : area.center());
  // std::max keeps the upper bound at or above the lower one, so a window wider than the screen
  // aligns with its left edge.
  target.moveLeft(std::clamp(target.left(), area.left(),
                             std::max(area.left(), area.right() + 1 - target.width())));
  target.moveTop(std::clamp(target.top(), area.top(),
                            std::max(area.top(), area.bottom() + 1 - target.height())));
  setGeometry(target.marginsRemoved(frame));
}

void TPlotForm::ShowAngleUnit() {
  // The label follows the calculator's current angle mode and is refreshed at each ShowFor.
  const char* key = calc_.AngleInDegrees() ? "AngleDegrees" : "AngleRadians";
  lblPlotAngle->setText(QString::fromStdString(PreviewMessage(calc_.MessageTable, key)));
}

void TPlotForm::ShowFor(const QString& expression) {
  ShowAngleUnit();
  // Taken before show(), so fresh is true both for the first showing and after the window was
  // closed.
  const bool fresh = !isVisible();
  imgPlot->SetDecimalSeparator(calc_.Regional.DecimalSeparator);
  const QString text = expression.trimmed();
  std::optional<TPlotError> error;
  if (!text.isEmpty())
    error = imgPlot->CurveCount() > 0 ? imgPlot->ReplaceCurve(0, text) : imgPlot->AddCurve(text);
  FillLegend();
  // A fresh window starts from the default view; an open one keeps a view the user moved and
  // otherwise fits all curves.
  if (fresh) {
    imgPlot->ResetView();
  } else if (!imgPlot->ViewMoved()) {
    imgPlot->FitValues();
  }
  imgPlot->Invalidate();
  if (!placed_) PlaceFirstTime();
  show();
  raise();
  activateWindow();
  ebPlotExpression->setFocus();
  // The box comes after show and focus so that it opens over the plot window.
  if (error) {
    // Kept for correcting: Enter there adds it once it compiles.
    ebPlotExpression->setText(text);
    ShowCompileError(text, *error);
  }
}

bool TPlotForm::AddExpression() {
  const QString text = ebPlotExpression->text().trimmed();
  if (text.isEmpty()) return false;
  // The limit is checked before compiling, so a full list refuses even an expression that would
  // compile.
  if (imgPlot->CurveCount() >= TPlotWidget::kMaxCurves) {
    Warning(Text(calc_, "PlotTooMany", {std::to_string(TPlotWidget::kMaxCurves)}));
    return false;
  }
  if (auto error = imgPlot->AddCurve(text)) {
    ShowCompileError(text, *error);
    ebPlotExpression->setFocus();
    ebPlotExpression->selectAll();
    return false;
  }
  ebPlotExpression->clear();
  FillLegend();
  // A view the user moved stays where it is; otherwise it fits all curves, the new one included.
  if (!imgPlot->ViewMoved()) imgPlot->FitValues();
  return true;
}

void TPlotForm::RemoveSelected() {
  // currentRow is -1 with nothing chosen; the legend rows match the curve indices.
  const int row = lbLegend->currentRow();
  if (row < 0 || row >= imgPlot->CurveCount()) return;
  imgPlot->RemoveCurve(row);
  FillLegend();
  // The selection moves to the curve that took the removed one's place, or to the last curve; with
  // none left this is row -1, which clears the selection.
  lbLegend->setCurrentRow(std::min(row, lbLegend->count() - 1));
  if (!imgPlot->ViewMoved()) imgPlot->FitValues();
}

void TPlotForm::FillLegend() {
  // The chosen row is kept across the rebuild and restored if it still exists.
  const int row = lbLegend->currentRow();
  // The label from the constructor supplies the translated word appended to curves that have no
  // values.
  const QString noValues = findChild<QLabel*>("lblPlotNoValues")->text();
  lbLegend->clear();
  for (int i = 0; i < imgPlot->CurveCount(); ++i) {
    // A 24 × 12 swatch with a 3-pixel line in the curve's colour serves as the item's icon.
    QPixmap swatch(24, 12);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(QPen(imgPlot->CurveColor(i), 3));
    painter.drawLine(2, 6, 22, 6);
    painter.end();
    // Curves are numbered from 1 as Y1, Y2, …; the tooltip shows the bare expression.
    QString caption = QString("Y%1: %2").arg(i + 1).arg(imgPlot->CurveText(i));
    if (!imgPlot->CurveHasValues(i)) caption += QString(" (%1)").arg(noValues);
    auto* item = new QListWidgetItem(QIcon(swatch), caption);
    item->setToolTip(imgPlot->CurveText(i));
    lbLegend->addItem(item);
  }
  if (row >= 0 && row < lbLegend->count()) lbLegend->setCurrentRow(row);
  btnPlotRemove->setEnabled(imgPlot->CurveCount() > 0);
}

void TPlotForm::NameControls() {
  // The legend's accessible name is its caption with the mnemonic and colon removed.
  lbLegend->setAccessibleName(PlainCaption(findChild<QLabel*>("lblPlotCurves")->text()));
}

bool TPlotForm::event(QEvent* event) {
  // A translated caption changes a label's size, which asks for a new
  // layout: the names that follow captions follow then too.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) NameControls();
  return QWidget::event(event);
}

void TPlotForm::keyPressEvent(QKeyEvent* event) {
  // As a dialog closes; the controls leave Esc to the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TPlotForm::ShowCompileError(const QString& text, const TPlotError& error) {
  // The calculator's own texts for the engine's errors, as its list shows them.
  std::string reason =
      error.Key.empty() ? std::string() : calc_.MessageTable.GetMessageText(error.Key);
  if (reason.empty()) reason = error.Message;
  Error(Text(calc_, "PlotNotDrawable", {text.toStdString(), reason}));
}

bool TPlotForm::SavePng() {
  return Save(Text(calc_, "PlotSavePng"), Text(calc_, "PlotTypePng"), "png", false);
}

bool TPlotForm::SaveSvg() {
  return Save(Text(calc_, "PlotSaveSvg"), Text(calc_, "PlotTypeSvg"), "svg", true);
}

bool TPlotForm::Save(const QString& caption, const QString& filter, const QString& extension,
                     bool svg) {
  // The suggestion sits in the last folder used for saving, or in the current directory before any
  // save.
  const QString suggested = QDir(lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_)
                                .filePath(Text(calc_, "PlotFileName") + "." + extension);
  QString name;
  if (options_.AskSaveFile) {
    name = options_.AskSaveFile(this, caption, filter, suggested);
  } else {
    QFileDialog dialog(this, caption, suggested, filter);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      name = dialog.selectedFiles().first();
  }
  if (name.isEmpty()) return false;
  // Only the dialog sets a default suffix, so a name that comes from the hook without an extension
  // gets one here.
  if (QFileInfo(name).suffix().isEmpty()) name += "." + extension;
  // The folder is remembered as soon as a name is chosen, even if the write then fails.
  lastFolder_ = QFileInfo(name).absolutePath();

  const QByteArray bytes = svg ? imgPlot->ToSvg() : imgPlot->ToPng();
  // Whole or not at all: an existing picture is replaced only by a complete one.
  const WriteOptions write{.tempPrefix = ".kvcalc-plot-", .recoveryFolder = GetTempFolder()};
  // An empty picture from the widget counts as a failed write, so no empty file is created.
  if (bytes.isEmpty() ||
      WriteWholeFile(QFile::encodeName(name).toStdString(),
                     std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                     write) != WriteResult::Written) {
    Error(QString("Datei %1 kann nicht erstellt werden").arg(name));
    return false;
  }
  return true;
}

void TPlotForm::Error(const QString& message) {
  if (options_.ShowError) return options_.ShowError(this, message);
  QMessageBox box(QMessageBox::Critical, Text(calc_, "BoxError"), message, QMessageBox::Ok, this);
  box.exec();
}

void TPlotForm::Warning(const QString& message) {
  if (options_.ShowWarning) return options_.ShowWarning(this, message);
  QMessageBox box(QMessageBox::Warning, Text(calc_, "BoxWarning"), message, QMessageBox::Ok, this);
  box.exec();
}

bool TPlotForm::eventFilter(QObject* watched, QEvent* event) {
  // Delete in the legend removes the chosen curve and is consumed, so the list sees no such key.
  if (watched == lbLegend && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveSelected();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// The icon is drawn on a 22-unit grid scaled to the requested size: grey axes and a blue wave with
// round ends.
QPixmap DrawPlotIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double s = size / 22.0;
  painter.scale(s, s);
  QPen axis(QColor(0x50, 0x50, 0x50), 1.2);
  painter.setPen(axis);
  painter.drawLine(QPointF(2.5, 11.5), QPointF(20.5, 11.5));
  painter.drawLine(QPointF(5.5, 2.5), QPointF(5.5, 20.5));
  QPainterPath wave;
  wave.moveTo(2, 15);
  wave.cubicTo(6, 1, 10, 1, 12, 11.5);
  wave.cubicTo(14, 22, 18, 20, 20.5, 8);
  QPen pen(QColor(0x1f, 0x77, 0xd4), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawPath(wave);
  return pixmap;
}

}  // namespace

// A 22-pixel image and a 44-pixel one at device pixel ratio 2, so a high-density screen gets the
// sharper one at the same logical size.
QIcon PlotToolbarIcon() {
  QIcon icon;
  icon.addPixmap(DrawPlotIcon(22));
  QPixmap large = DrawPlotIcon(44);
  large.setDevicePixelRatio(2);
  icon.addPixmap(large);
  return icon;
}
