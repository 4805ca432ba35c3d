// A row of a title over a wrapping subtitle, with a switch on the trailing edge whose (hidden) label
// is the title. The row is one stop for the keyboard: the switch takes the focus and speaks the
// title.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace lumivale::app {

class SwitchRow final : public QWidget {
    Q_OBJECT

public:
    explicit SwitchRow(QWidget* parent = nullptr);

    void set(const QString& title, const QString& subtitle, bool on, bool enabled);
    bool isOn() const;
    QCheckBox* toggle() const { return switch_; }

signals:
    // Only for the user's own changes, never for set().
    void toggled(bool on);

private:
    QLabel* title_;
    QLabel* subtitle_;
    QCheckBox* switch_;
};

} // namespace lumivale::app
