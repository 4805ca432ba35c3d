// The confirmation question about a command URL: an application-modal warning dialog shown
// without a nested event loop, with Allow and Deny, Deny being the default button and the Escape
// key. One dialog at a time; closing it any way but Allow answers "deny".
#pragma once

#include "LumivaleApp/URLIntake/URLCommandIntake.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

namespace lumivale::app {

class URLConfirmationDialog final : public QObject {
    Q_OBJECT

public:
    explicit URLConfirmationDialog(QObject* parent = nullptr) : QObject(parent) {}
    ~URLConfirmationDialog() override;

    // `answered` runs once, on the main thread, with true only for Allow.
    void ask(const URLCommandIntake::Question& question, std::function<void(bool allowed)> answered);
    // Closes the shown dialog as denied; nothing when none is shown.
    void dismiss();

    QMessageBox* shown() const { return box_; }

    // The text with no line break between a number and its neighbours, so that "1 hr, 30 min"
    // stays on one line.
    static QString keepNumbersWithUnits(const QString& text);

private:
    QPointer<QMessageBox> box_;
};

} // namespace lumivale::app
