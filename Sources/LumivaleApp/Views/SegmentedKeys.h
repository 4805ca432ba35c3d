// The keyboard of a row of buttons that offer one choice (the duration presets), as a radio group
// or a toolbar takes it on this desktop: the row is one Tab stop, at the picked button (or the one
// last focused), the arrow keys move the focus along the row, Home and End to its ends, and Space or
// Return picks the focused button. Moving picks nothing: a pick can restart a running session.
#pragma once

#include <QObject>

#include <vector>

class QAbstractButton;

namespace lumivale::app {

class SegmentedKeys final : public QObject {
    Q_OBJECT

public:
    // The buttons in their visual order, leading to trailing; they stay owned by their parent.
    SegmentedKeys(std::vector<QAbstractButton*> buttons, QObject* parent);

    // After the pick changed: unless the focus is in the row, the Tab stop moves to the picked button.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeTabStop(QAbstractButton* stop);
    enum class Move { previous, next, first, last };
    void moveFocus(QAbstractButton* from, Move move);

    std::vector<QAbstractButton*> buttons_;
};

} // namespace lumivale::app
