/*
 * Three widgets over one shared setup model. A button starts an action on the model, the model's
 * phase changes, and the observers in the buttons and the feedback view redraw from it, so a press
 * in one place shows in the others. The feedback view computes a SetupFeedbackModel from the phase
 * and shows only the parts that fit its kind. It creates the details box and the approval prompt
 * on first need and afterwards just hides or shows them.
 */
#include "LumivaleApp/HelperSetup/HelperSetupViews.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolLabel.h"
#include "LumivaleApp/Views/TabOrder.h"
#include "LumivaleController/Async/Detach.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale::app {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Inside a dialog Qt makes push buttons auto-default, so setAutoDefault(false) keeps Enter from
// triggering the secondary buttons. The observer only reports later changes, hence the direct
// refresh() at the end for a button made while an action is already running.
HelperActionButton::HelperActionButton(HelperSetupModel& setup, const Localizer& text, HelperSetupAction action,
                                       bool prominent, bool small, QWidget* parent)
    : QPushButton(parent), setup_(setup), text_(text), action_(action) {
    setText(q(actionTitle(action, text)));
    setAccessibleName(QPushButton::text());
    setDefault(prominent);
    setAutoDefault(prominent);
    if (prominent) {
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    if (small) scaleFont(this, 0.9);
    connect(this, &QPushButton::clicked, this, &HelperActionButton::pressed);
    observation_ = setup_.observe([this] { refresh(); });
    refresh();
}

HelperActionButton::~HelperActionButton() = default;

// The phase belongs to the shared model, so one running action disables each of these buttons,
// whichever of them started it.
void HelperActionButton::refresh() { setEnabled(!setup_.phase().isRunning()); }

// Actions other than uninstall start at once. Uninstall only opens the confirmation here and
// starts from its finished() handler.
void HelperActionButton::pressed() {
    if (action_ != HelperSetupAction::uninstall) {
        async::detach(setup_.perform(action_), async::tasksLogger());
        return;
    }
    // A second press while the question is open is ignored, which keeps confirmation_ pointing at
    // the one box on screen.
    if (confirmation_) return;
    const auto texts = UninstallConfirmation::texts(text_);
    // The button is the box's parent, so deleting the button also closes and deletes an open
    // question.
    confirmation_ = new QMessageBox(QMessageBox::Warning, q(texts.title), q(texts.text), QMessageBox::NoButton, this);
    auto* remove = confirmation_->addButton(q(texts.confirm), QMessageBox::DestructiveRole);
    auto* cancel = confirmation_->addButton(q(texts.cancel), QMessageBox::RejectRole);
    // Enter and Escape both choose cancel, so removing the helper takes a deliberate choice of the
    // other button.
    confirmation_->setDefaultButton(cancel);
    confirmation_->setEscapeButton(cancel);
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    // Delete-on-close destroys the box after this handler, so the clicked button is read first and
    // the pointer cleared before it can dangle. Closing with Escape reports cancel, which differs
    // from remove, and nothing is started.
    connect(confirmation_, &QMessageBox::finished, this, [this, remove] {
        const bool confirmed = confirmation_->clickedButton() == remove;
        confirmation_ = nullptr;
        if (confirmed) async::detach(setup_.perform(HelperSetupAction::uninstall), async::tasksLogger());
    });
    // Without a nested event loop: the answer arrives through finished().
    confirmation_->open();
}

// The texts are fixed at construction and the prompt observes nothing itself; its owner decides
// when it is visible.
HelperApprovalPrompt::HelperApprovalPrompt(HelperSetupModel& setup, const Localizer& text, bool compact,
                                           QWidget* parent)
    : QWidget(parent), setup_(setup) {
    const auto content = approvalPrompt(compact, text);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new SymbolLabel(this);
    title->setBold(true);
    if (compact) title->setFontScale(0.85);
    title->set("hand.raised.fill", q(content.title), NamedColor::orange, NamedColor::orange);
    column->addWidget(title);
    if (content.text) {
        auto* explanation = new QLabel(q(*content.text), this);
        explanation->setWordWrap(true);
        scaleFont(explanation, 0.85);
        mute(explanation);
        column->addWidget(explanation);
    }
    auto* open = new QPushButton(q(content.openButton), this);
    scaleFont(open, 0.9);
    connect(open, &QPushButton::clicked, this, [this] { setup_.openApprovalSettings(); });
    column->addWidget(open, 0, Qt::AlignLeft);
}

// observation_ is assigned at the end although it is declared before the widgets, so no callback
// can reach refresh() while they are still being built. runningText_ starts without a parent and
// gets one when it is added to the running row's layout.
HelperSetupFeedback::HelperSetupFeedback(HelperSetupModel& setup, const Localizer& text, bool compact, QWidget* parent)
    : QWidget(parent), setup_(setup), text_(text), compact_(compact), running_(new QWidget(this)),
      runningText_(new QLabel), result_(new SymbolLabel(this)), message_(new QLabel(this)),
      detailsToggle_(new QToolButton(this)) {
    const double scale = compact ? 0.85 : 1.0;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(8);
    auto* spinner = new QProgressBar(running_);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    runningRow->addWidget(spinner);
    runningRow->addWidget(runningText_, 1);
    runningText_->setWordWrap(true);
    scaleFont(runningText_, scale);
    mute(runningText_);
    column->addWidget(running_);

    result_->setFontScale(scale);
    column->addWidget(result_);

    message_->setWordWrap(true);
    // QLabel would otherwise guess the format and could render a message containing markup as rich
    // text instead of showing it literally.
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mute(message_);
    scaleFont(message_, 0.85);
    column->addWidget(message_);

    detailsToggle_->setAutoRaise(true);
    detailsToggle_->setArrowType(Qt::RightArrow);
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    scaleFont(detailsToggle_, 0.85);
    connect(detailsToggle_, &QToolButton::clicked, this, [this] { setDetailsShown(!showDetails_); });
    column->addWidget(detailsToggle_, 0, Qt::AlignLeft);

    observation_ = setup_.observe([this] { refresh(); });
    refresh();
}

HelperSetupFeedback::~HelperSetupFeedback() = default;

// Called from refresh() only while details_ is null; a second call would leave two boxes in the
// column.
void HelperSetupFeedback::makeDetails() {
    details_ = new QPlainTextEdit(this);
    details_->setReadOnly(true);
    details_->setMaximumHeight(120);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size follows this widget's font, not the system's fixed font: at 10 points the details
    // use 8.5.
    mono.setPointSizeF(font().pointSizeF() * 0.85);
    details_->setFont(mono);
    // Under the toggle, above an approval prompt that may be there already.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(detailsToggle_) + 1, details_);
    orderTabsByLayout(this);
}

// The choice outlives the current phase: refresh() never resets it, so once the details are open,
// a later result with details shows them open too.
void HelperSetupFeedback::setDetailsShown(bool shown) {
    showDetails_ = shown;
    refresh();
}

// Runs even while the whole view is hidden, since the observer doesn't depend on visibility; that
// is how the view reappears when a new phase has something to show.
void HelperSetupFeedback::refresh() {
    const auto& text = text_;
    content_ = SetupFeedbackModel::of(setup_.phase(), setup_.requiresApproval(), compact_, text);
    using Kind = SetupFeedbackModel::Kind;
    running_->setVisible(content_.kind == Kind::running);
    runningText_->setText(q(content_.title));
    // Success and failure share one label, so each branch sets the boldness as well as symbol and
    // colour, or a success after a failure would stay bold.
    const bool result = content_.kind == Kind::succeeded || content_.kind == Kind::failed;
    result_->setVisible(result);
    if (content_.kind == Kind::succeeded) {
        result_->setBold(false);
        result_->set("checkmark.circle.fill", q(content_.title), NamedColor::green, NamedColor::green);
    } else if (content_.kind == Kind::failed) {
        result_->setBold(true);
        result_->set("xmark.octagon.fill", q(content_.title), NamedColor::red, NamedColor::red);
    }
    message_->setVisible(content_.kind == Kind::failed);
    message_->setText(q(content_.message));
    detailsToggle_->setVisible(content_.detail.has_value());
    detailsToggle_->setText(q(text.tr(showDetails_ ? "setup.details.hide" : "setup.details.show")));
    detailsToggle_->setArrowType(showDetails_ ? Qt::DownArrow : Qt::RightArrow);
    // Needs both a detail text and an open toggle. The box is made the first time this holds, and
    // the null checks below cover the time before.
    const bool detailsShown = content_.detail.has_value() && showDetails_;
    if (detailsShown && !details_) makeDetails();
    if (details_) details_->setVisible(detailsShown);
    // Setting the text again would drop the reader's selection and scroll position, so an
    // unchanged detail is left alone.
    if (details_ && content_.detail && details_->toPlainText() != q(*content_.detail))
        details_->setPlainText(q(*content_.detail));
    const bool approval = content_.kind == Kind::approval;
    // Created once and then reused. It goes to the end of the column, which is why makeDetails()
    // inserts by index rather than appending.
    if (approval && !approval_) {
        approval_ = new HelperApprovalPrompt(setup_, text_, compact_, this);
        layout()->addWidget(approval_);
        orderTabsByLayout(this);
    }
    if (approval_) approval_->setVisible(approval);
    // Nothing to show takes no room at all.
    setVisible(content_.kind != Kind::nothing);
}

} // namespace lumivale::app
