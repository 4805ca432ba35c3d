#include "LumivaleApp/Popover/SwitchRow.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Views/NamedColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumivale::app {

SwitchRow::SwitchRow(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)), switch_(new QCheckBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    scaleFont(title_, 1.0, QFont::Medium);
    subtitle_->setWordWrap(true);
    scaleFont(subtitle_, 0.85);
    mute(subtitle_);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    switch_->setFocusPolicy(Qt::StrongFocus);
    // The switch alone is the control; the title names it (its buddy, and its accessible name).
    title_->setBuddy(switch_);
    connect(switch_, &QCheckBox::clicked, this, &SwitchRow::toggled);
}

void SwitchRow::set(const QString& title, const QString& subtitle, bool on, bool enabled) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
    switch_->setEnabled(enabled);
    title_->setEnabled(enabled);
    subtitle_->setEnabled(enabled);
    switch_->setAccessibleName(title);
    switch_->setAccessibleDescription(subtitle);
}

bool SwitchRow::isOn() const { return switch_->isChecked(); }

} // namespace lumivale::app
