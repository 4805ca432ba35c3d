#include "LumivaleApp/Views/SegmentedKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>

namespace lumivale::app {

SegmentedKeys::SegmentedKeys(std::vector<QAbstractButton*> buttons, QObject* parent)
    : QObject(parent), buttons_(std::move(buttons)) {
    for (auto* button : buttons_) button->installEventFilter(this);
    follow();
}

void SegmentedKeys::makeTabStop(QAbstractButton* stop) {
    // The new stop takes the old one's place in the focus chain, wherever the view has put it.
    for (auto* button : buttons_)
        if (button != stop && (button->focusPolicy() & Qt::TabFocus)) QWidget::setTabOrder(button, stop);
    for (auto* button : buttons_) button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void SegmentedKeys::follow() {
    if (buttons_.empty()) return;
    if (std::any_of(buttons_.begin(), buttons_.end(), [](QAbstractButton* button) { return button->hasFocus(); }))
        return;
    const auto picked =
        std::find_if(buttons_.begin(), buttons_.end(), [](QAbstractButton* button) { return button->isChecked(); });
    makeTabStop(picked != buttons_.end() ? *picked : buttons_.front());
}

void SegmentedKeys::moveFocus(QAbstractButton* from, Move move) {
    std::vector<QAbstractButton*> reachable;
    for (auto* button : buttons_)
        if (button == from || (button->isEnabled() && button->isVisibleTo(button->parentWidget())))
            reachable.push_back(button);
    const auto at = std::find(reachable.begin(), reachable.end(), from);
    QAbstractButton* target = nullptr;
    switch (move) {
    case Move::previous:
        target = at == reachable.begin() ? nullptr : *(at - 1);
        break;
    case Move::next:
        target = at + 1 == reachable.end() ? nullptr : *(at + 1);
        break;
    case Move::first:
        target = reachable.front();
        break;
    case Move::last:
        target = reachable.back();
        break;
    }
    if (target == nullptr || target == from) return; // at the row's end the focus stays
    makeTabStop(target);
    target->setFocus(Qt::OtherFocusReason);
}

bool SegmentedKeys::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr) return false;
    if (event->type() == QEvent::FocusIn) {
        makeTabStop(button); // a click on a button also makes it the row's stop
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool reversed = button->layoutDirection() == Qt::RightToLeft;
    switch (key->key()) {
    case Qt::Key_Left:
        moveFocus(button, reversed ? Move::next : Move::previous);
        return true;
    case Qt::Key_Right:
        moveFocus(button, reversed ? Move::previous : Move::next);
        return true;
    case Qt::Key_Up:
        moveFocus(button, Move::previous);
        return true;
    case Qt::Key_Down:
        moveFocus(button, Move::next);
        return true;
    case Qt::Key_Home:
        moveFocus(button, Move::first);
        return true;
    case Qt::Key_End:
        moveFocus(button, Move::last);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!key->isAutoRepeat()) button->click();
        return true;
    default:
        return false; // Space: the button's own press and release
    }
}

} // namespace lumivale::app
