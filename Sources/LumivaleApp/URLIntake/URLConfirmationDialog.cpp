#include "LumivaleApp/URLIntake/URLConfirmationDialog.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include <memory>

namespace lumivale::app {

QString URLConfirmationDialog::keepNumbersWithUnits(const QString& text) {
    QString kept = text;
    for (qsizetype i = 1; i + 1 < kept.size(); ++i)
        if (kept[i] == QLatin1Char(' ') && (kept[i - 1].isDigit() || kept[i + 1].isDigit())) kept[i] = QChar(0x00A0);
    return kept;
}

URLConfirmationDialog::~URLConfirmationDialog() { delete box_; }

void URLConfirmationDialog::ask(const URLCommandIntake::Question& question, std::function<void(bool)> answered) {
    dismiss();
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(question.title),
                                QString::fromStdString(question.title), QMessageBox::NoButton);
    const QString text = keepNumbersWithUnits(QString::fromStdString(question.text));
    box->setInformativeText(text);
    // The message box would wrap the sentence into a narrow column; it gets the width of a short
    // paragraph, or of the sentence when that is shorter.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setMinimumWidth(std::min(informative->fontMetrics().horizontalAdvance(text), 320));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    auto* allow = box->addButton(QString::fromStdString(question.allow), QMessageBox::AcceptRole);
    auto* deny = box->addButton(QString::fromStdString(question.deny), QMessageBox::RejectRole);
    box->setDefaultButton(deny);
    box->setEscapeButton(deny);
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answered));
    const auto answer = [once](bool allowed) {
        if (!*once) return;
        const auto callback = std::move(*once);
        *once = nullptr;
        callback(allowed);
    };
    connect(box, &QMessageBox::finished, box, [box, allow, answer] { answer(box->clickedButton() == allow); });
    // Torn down without an answer (the application quits): a denial.
    connect(box, &QObject::destroyed, this, [answer] { answer(false); });
    box_ = box;
    // Shown, never exec()'d: the event loop keeps running, so the controller, the channel and later
    // URLs go on while the question is shown. (QDialog::open() would make it only window-modal.)
    box->show();
    box->raise();
    box->activateWindow();
}

void URLConfirmationDialog::dismiss() {
    if (box_) box_->reject();
}

} // namespace lumivale::app
