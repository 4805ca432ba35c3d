#include "LumivaleApp/Views/ReturnPressesButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace lumivale::app {

namespace {

// On the root, it sees the keys its children left unused on their way up to the window.
class ReturnKeyFilter final : public QObject {
public:
    explicit ReturnKeyFilter(QWidget& root) : QObject(&root), root_(root) { root.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &root_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button == nullptr || !root_.isAncestorOf(button) || !button->isEnabled()) return false;
        if (!key->isAutoRepeat()) button->click();
        key->accept();
        return true;
    }

private:
    QWidget& root_;
};

} // namespace

void pressButtonsOnReturn(QWidget& root) { new ReturnKeyFilter(root); }

} // namespace lumivale::app
