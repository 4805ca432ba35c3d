#include "LumivaleApp/Views/CommandBox.h"

#include "LumivaleApp/Views/ButtonSymbol.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace lumivale::app {

CommandBox::CommandBox(QString command, Texts texts, timers::TimerService& timers, QWidget* parent)
    : RoundedFillBox([](const QPalette& around) { return around.color(QPalette::Mid); }, 0.5 * 0.35, 8, parent),
      command_(std::move(command)), texts_(std::move(texts)), text_(new QLabel(this)), button_(new QToolButton(this)),
      feedback_(timers, [this] { refreshButton(); }) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);
    text_->setText(command_);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(text_, 1);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setAccessibleName(texts_.copyCommand);
    connect(button_, &QToolButton::clicked, this, &CommandBox::copy);
    row->addWidget(button_, 0, Qt::AlignTop);
    refreshButton();
}

void CommandBox::copy() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(command_);
    feedback_.pressed();
}

void CommandBox::refreshButton() {
    const bool copied = feedback_.copied();
    button_->setText(copied ? texts_.copied : texts_.copy);
    setButtonSymbol(button_, copied ? "checkmark" : "doc.on.doc");
}

} // namespace lumivale::app
