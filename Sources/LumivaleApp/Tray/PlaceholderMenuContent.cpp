#include "LumivaleApp/Tray/PlaceholderMenuContent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivale::app {

PlaceholderMenuContent::PlaceholderMenuContent(Texts texts, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), title_(new QLabel(this)), line_(new QLabel(this)),
      toggle_(new QPushButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);
    line_->setWordWrap(true);
    line_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title_);
    column->addWidget(line_);
    auto* buttons = new QHBoxLayout;
    auto* quit = new QPushButton(texts_.quit, this);
    buttons->addWidget(toggle_);
    buttons->addStretch();
    buttons->addWidget(quit);
    column->addLayout(buttons);
    setMinimumWidth(300);
    connect(toggle_, &QPushButton::clicked, this, &PlaceholderMenuContent::toggleRequested);
    connect(quit, &QPushButton::clicked, this, &PlaceholderMenuContent::quitRequested);
    setState(QString(), QString(), false);
}

void PlaceholderMenuContent::setState(const QString& title, const QString& statusLine, bool active) {
    title_->setText(title);
    line_->setText(statusLine);
    line_->setVisible(!statusLine.isEmpty());
    toggle_->setText(active ? texts_.stop : texts_.start);
}

QString PlaceholderMenuContent::statusLine() const { return line_->text(); }

} // namespace lumivale::app
