#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/History/HistoryModel.h"
#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SelectionColors.h"
#include "LumivaleApp/Views/SymbolImage.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivale::app {

namespace {
constexpr int minimumWindowWidth = 840;
} // namespace

HistoryView::HistoryView(ControllerEdits& controller, const Localizer& text, QWidget* parent)
    : QWidget(parent), controller_(controller), text_(text) {
    setMinimumSize(minimumWindowWidth, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    stack_ = new QStackedWidget(this);
    table_ = new QTableWidget(0, int(historyColumns().size()), stack_);
    // The rows are read from the keyboard too: the table is a Tab stop whose arrows move a highlighted
    // row, and the Tab goes on to the footer instead of from cell to cell.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setTabKeyNavigation(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setFocusPolicy(Qt::StrongFocus);
    // It fills the window to its edges, above the footer's divider: a frame would only stand against
    // that line. The highlighted row shows the focus, and only while the table has it.
    table_->setFrameShape(QFrame::NoFrame);
    table_->installEventFilter(this);
    table_->setWordWrap(false);
    QStringList titles;
    for (std::size_t i = 0; i < historyColumns().size(); ++i) {
        const auto& column = historyColumns()[i];
        titles << l10n(text_, column.titleKey);
        table_->setColumnWidth(int(i), column.idealWidth);
    }
    table_->setHorizontalHeaderLabels(titles);
    // Each column has its own minimum width; the header knows only one, the smallest of them.
    int smallest = historyColumns().front().minimumWidth;
    for (const auto& column : historyColumns()) smallest = std::min(smallest, column.minimumWidth);
    table_->horizontalHeader()->setMinimumSectionSize(smallest);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int width) {
        if (index < 0 || std::size_t(index) >= historyColumns().size()) return;
        const int minimum = historyColumns()[std::size_t(index)].minimumWidth;
        if (width < minimum) table_->horizontalHeader()->resizeSection(index, minimum);
    });
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack_->addWidget(table_);

    placeholder_ = new QWidget(stack_);
    auto* empty = new QVBoxLayout(placeholder_);
    empty->addStretch(1);
    auto* symbol = new SymbolImage(placeholder_);
    symbol->set("clock", NamedColor::secondary, 40);
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(l10n(text_, "history.empty"), placeholder_);
    scaleFont(title, 1.3, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto* hint = captionLabel(l10n(text_, "history.empty.hint"), NamedColor::secondary, placeholder_);
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    empty->addStretch(1);
    stack_->addWidget(placeholder_);
    layout->addWidget(stack_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    count_ = captionLabel({}, NamedColor::secondary, this);
    footer->addWidget(count_);
    footer->addStretch(1);
    clear_ = new QPushButton(l10n(text_, "history.clear"), this);
    footer->addWidget(clear_);
    layout->addLayout(footer);
    connect(clear_, &QPushButton::clicked, this, &HistoryView::askToClear);

    observation_ = observeFields(controller, {ControllerState::Field::log}, [this] { redraw(); });
    redraw();
}

bool HistoryView::showsPlaceholder() const { return stack_->currentWidget() == placeholder_; }

// The colour of a text in `color` in the table's cells. The rows alternate between two backgrounds:
// it reads on both.
QColor HistoryView::cellTextColor(NamedColor color) const {
    const QPalette palette = table_->palette();
    const QColor text = palette.color(QPalette::Text), base = palette.color(QPalette::Base),
                 alternate = palette.color(QPalette::AlternateBase);
    return textColor(color, text, contrastRatio(text, base) < contrastRatio(text, alternate) ? base : alternate);
}

void HistoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Once the desktop's new palette has reached the table too.
    if (event->type() == QEvent::PaletteChange) paletteRedraw_.schedule();
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::FocusIn && table_->rowCount() > 0)
        table_->selectRow(std::max(table_->currentRow(), 0));
    else if (watched == table_ && event->type() == QEvent::FocusOut) table_->clearSelection();
    return QWidget::eventFilter(watched, event);
}

void HistoryView::redraw() {
    if (const QPalette rowsPalette = withReadableSelection(palette()); table_->palette() != rowsPalette)
        table_->setPalette(rowsPalette);

    const auto rows = historyRows(controller_.log(), text_);
    table_->setRowCount(int(rows.size()));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::array<std::string, 6> cells{row.start,  row.duration,   row.mode,
                                               row.reason, row.minBattery, row.peakThermal};
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
            if (c == 1 || c == 4) item->setFont(mono);
            if (c == 3) {
                item->setForeground(cellTextColor(row.reasonColor));
                item->setToolTip(item->text());
            }
            table_->setItem(int(r), int(c), item);
        }
    }
    // The ideal widths, widened where a cell or a title of this language would not fit.
    int columnsWidth = 0;
    for (std::size_t c = 0; c < historyColumns().size(); ++c) {
        table_->resizeColumnToContents(int(c));
        table_->setColumnWidth(int(c), std::max(historyColumns()[c].idealWidth, table_->columnWidth(int(c)) + 8));
        columnsWidth += table_->columnWidth(int(c));
    }
    // The window holds every column side by side, with room for the scroll bar that many rows bring:
    // widened cells would otherwise push the last column out of sight, behind a sideways scroll bar.
    setMinimumWidth(std::max(minimumWindowWidth, columnsWidth + 2 * table_->frameWidth() +
                                                     table_->verticalScrollBar()->sizeHint().width()));
    stack_->setCurrentWidget(rows.empty() ? placeholder_ : static_cast<QWidget*>(table_));
    count_->setText(QString::fromStdString(historyCountLine(rows.size(), text_)));
    clear_->setEnabled(!rows.empty());
}

void HistoryView::askToClear() {
    if (confirmation_ || controller_.log().entries().empty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, l10n(text_, "history.clear.confirm"),
                                l10n(text_, "history.clear.confirm"), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    auto* destroy = box->addButton(l10n(text_, "history.clear"), QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(l10n(text_, "common.cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, destroy] {
        if (box->clickedButton() == destroy) controller_.clearHistory();
    });
    confirmation_ = box;
    box->open();
}

} // namespace lumivale::app
