#include "LumivaleApp/Settings/SettingsForm.h"

#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace lumivale::app {

QString l10n(const Localizer& text, std::string_view key) { return QString::fromStdString(text.tr(key)); }

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QGroupBox(header, parent), content_(new QWidget(this)) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(content_);
    // The rows added to the layout become the content's children, whatever parent they were made with.
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(12, header.isEmpty() ? 10 : 6, 12, 10);
    layout->setSpacing(8);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    layout->addLayout(rows_);
    footer_ = captionLabel({}, NamedColor::secondary, content_);
    footer_->hide();
    layout->addWidget(footer_);
    followStyle();
}

QColor SettingsSection::drawnInside() const {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, 96, 96);
    QImage probe(option.rect.size(), QImage::Format_RGB32);
    probe.fill(palette().color(QPalette::Window));
    QPainter painter(&probe);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    painter.end();
    return probe.pixelColor(
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this).center());
}

void SettingsSection::followStyle() {
    QPalette palette = content_->palette();
    const QColor inside = drawnInside();
    if (palette.color(QPalette::Window) == inside && palette.isBrushSet(QPalette::Active, QPalette::Window)) return;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, inside);
    content_->setPalette(palette);
}

void SettingsSection::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        followStyle();
        settled_.schedule(); // once the desktop's new palette has reached every widget
    }
}

void SettingsSection::setFooter(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

SettingsPage::SettingsPage(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page is no stop for the keyboard: it would take the focus unseen between the tabs and the
    // first control. It scrolls to whatever control the Tab reaches.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(14, 8, 14, 14);
    column_->setSpacing(12);
    column_->addStretch(1);
    setWidget(content);
}

SettingsSection* SettingsPage::addSection(const QString& header, const QString& footer) {
    auto* section = new SettingsSection(header);
    section->setFooter(footer);
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

QLabel* captionLabel(const QString& text, NamedColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    scaleFont(label, 0.88);
    label->setWordWrap(true);
    setTextColor(label, color);
    return label;
}

QWidget* symbolLabel(std::string_view symbol, const QString& text, NamedColor color, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* image = new SymbolImage(row);
    image->setAlignment(Qt::AlignTop);
    image->setContentsMargins(0, 2, 0, 0);
    image->set(std::string(symbol), color, 12);
    layout->addWidget(image, 0, Qt::AlignTop);
    auto* label = captionLabel(text, color, row);
    layout->addWidget(label, 1);
    return row;
}

QHBoxLayout* labelledRow(const QString& label, QWidget* value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

} // namespace lumivale::app
