// The grouped form the settings tabs are drawn with: a scrolling column of sections, each with an
// optional header, its rows and an optional caption footer, plus the small text styles they share.
#pragma once

#include "LumivaleApp/Settings/SettingsOptions.h"
#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleApp/Views/TextStyle.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string_view>
#include <vector>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

// The text of a key in the application's language.
QString l10n(const Localizer& text, std::string_view key);

// Its rows sit on what the style draws inside the frame (a shade of the window in most styles), which
// the rows' parent takes as its window colour, so that their texts are derived against it.
class SettingsSection final : public QGroupBox {
    Q_OBJECT

public:
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return rows_; }
    // The caption under the rows; empty text hides it.
    void setFooter(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The colour the style draws inside the frame, over the window around the section.
    QColor drawnInside() const;
    void followStyle();

    QWidget* content_;
    QVBoxLayout* rows_;
    QLabel* footer_;
    DeferredRefresh settled_{this, [this] { followStyle(); }};
};

// A scrolling page holding sections one under the other.
class SettingsPage final : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);
    SettingsSection* addSection(const QString& header = {}, const QString& footer = {});
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// A caption (smaller font), wrapping, in a named colour.
QLabel* captionLabel(const QString& text, NamedColor color = NamedColor::secondary, QWidget* parent = nullptr);
// A row with the label on the left and its control pushed to the right.
QHBoxLayout* labelledRow(const QString& label, QWidget* value);

// A combo box listing the options' texts in order, so an option's index is its row.
template <class T> void fillPicker(QComboBox* box, const std::vector<PickerOption<T>>& options) {
    for (const auto& option : options) box->addItem(QString::fromStdString(option.text));
}
// A label with a symbol before the text, in caption size and a named colour.
QWidget* symbolLabel(std::string_view symbol, const QString& text, NamedColor color, QWidget* parent = nullptr);

} // namespace lumivale::app
