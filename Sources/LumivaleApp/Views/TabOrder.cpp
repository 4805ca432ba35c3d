#include "LumivaleApp/Views/TabOrder.h"

#include <QLayout>
#include <QScrollArea>

#include <vector>

namespace lumivale::app {

namespace {

void collect(QLayout* layout, std::vector<QWidget*>& widgets);

void collect(QWidget* widget, std::vector<QWidget*>& widgets) {
    if (widget->focusPolicy() & Qt::TabFocus) widgets.push_back(widget);
    if (widget->layout()) collect(widget->layout(), widgets);
    // A scrolling page holds its content outside any layout.
    if (const auto* area = qobject_cast<QScrollArea*>(widget); area != nullptr && area->widget() != nullptr)
        collect(area->widget(), widgets);
}

void collect(QLayout* layout, std::vector<QWidget*>& widgets) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) collect(widget, widgets);
        else if (QLayout* inner = item->layout()) collect(inner, widgets);
    }
}

} // namespace

void orderTabsByLayout(QWidget* root) {
    std::vector<QWidget*> widgets;
    if (root->layout()) collect(root->layout(), widgets);
    for (std::size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

} // namespace lumivale::app
