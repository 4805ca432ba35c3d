// The history window's content: the table of finished holds (or a placeholder when there are
// none), the count and the clear button, whose confirmation is a window-modal question opened
// without a nested event loop.
#pragma once

#include "LumivaleApp/Views/ControllerObservation.h"
#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace lumivale::app {

class HistoryView final : public QWidget {
    Q_OBJECT

public:
    HistoryView(ControllerEdits& controller, const Localizer& text, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* countLabel() const { return count_; }
    bool showsPlaceholder() const;
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return confirmation_; }
    void redraw();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToClear();
    QColor cellTextColor(NamedColor color) const;

    ControllerEdits& controller_;
    Localizer text_;
    QStackedWidget* stack_;
    QTableWidget* table_;
    QWidget* placeholder_;
    QLabel* count_;
    QPushButton* clear_;
    QPointer<QMessageBox> confirmation_;
    Observation observation_;
    DeferredRefresh paletteRedraw_{this, [this] { redraw(); }};
};

} // namespace lumivale::app
