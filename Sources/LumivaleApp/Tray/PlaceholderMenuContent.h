// A minimal popover content until the full popover exists: the status title and line, one button
// that starts or stops keep-awake, and quit.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumivale::app {

class PlaceholderMenuContent final : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString start;
        QString stop;
        QString quit;
    };

    explicit PlaceholderMenuContent(Texts texts, QWidget* parent = nullptr);

    void setState(const QString& title, const QString& statusLine, bool active);
    QString statusLine() const;

signals:
    void toggleRequested();
    void quitRequested();

private:
    Texts texts_;
    QLabel* title_;
    QLabel* line_;
    QPushButton* toggle_;
};

} // namespace lumivale::app
