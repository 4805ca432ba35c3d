/*
 * Checks what a person is told about the helper's setup, and where a symbol label draws its
 * symbol. The model tests hand a phase, the approval and compact flags and a localizer to
 * SetupFeedbackModel::of and look at the content it returns, so they need no widgets. The label
 * test builds a real row of widgets, lets its layout settle and measures it with symbolOffset, the
 * same measure that layoutFaults applies to whole windows.
 */
#include "LayoutCheck.h"
#include "ViewFixture.h"

#include "LumivaleApp/HelperSetup/SetupFeedbackModel.h"
#include "LumivaleApp/Views/SymbolLabel.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace lumivale::app {
namespace {

using testing::english;
using Phase = HelperSetupModel::Phase;
using Kind = SetupFeedbackModel::Kind;

TEST(SetupFeedbackModel, ByPhase) {
    const auto& text = english();
    // This failure and the next differ only in their detail, so a different result for the two can
    // come from nothing but the empty string.
    const auto failed = Phase{Phase::Failed{HelperSetupAction::update, "pkexec refused", "line 1\nline 2"}};
    const auto failedQuietly = Phase{Phase::Failed{HelperSetupAction::update, "pkexec refused", ""}};
    const struct {
        const char* name;
        Phase phase;
        bool requiresApproval, compact;
        Kind kind;
        std::string title;
        std::optional<std::string> detail;
    } cases[] = {
        {"running", Phase{Phase::Running{HelperSetupAction::install}}, false, false, Kind::running,
         text.tr("setup.running.install"), std::nullopt},
        {"succeeded", Phase{Phase::Succeeded{HelperSetupAction::repair}}, false, true, Kind::succeeded,
         text.tr("setup.succeeded.repair"), std::nullopt},
        {"failed with details", failed, false, false, Kind::failed, text.tr("setup.failed.update"), "line 1\nline 2"},
        {"compact: never details", failed, false, true, Kind::failed, text.tr("setup.failed.update"), std::nullopt},
        {"empty detail: no disclosure", failedQuietly, false, false, Kind::failed, text.tr("setup.failed.update"),
         std::nullopt},
        {"awaiting approval", Phase{Phase::AwaitingApproval{HelperSetupAction::install}}, false, false, Kind::approval,
         "", std::nullopt},
        {"cancelled while approval pending", Phase{Phase::Cancelled{HelperSetupAction::install}}, true, false,
         Kind::approval, "", std::nullopt},
        {"cancelled", Phase{Phase::Cancelled{HelperSetupAction::install}}, false, false, Kind::nothing, "",
         std::nullopt},
        {"idle", Phase{}, false, false, Kind::nothing, "", std::nullopt},
        {"idle with approval pending", Phase{}, true, true, Kind::approval, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto content = SetupFeedbackModel::of(c.phase, c.requiresApproval, c.compact, text);
        EXPECT_EQ(content.kind, c.kind) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.detail, c.detail) << c.name;
        // Approval content comes with the approval kind and with no other. A cancelled phase
        // therefore carries it when approval is still required, and none when it is not.
        EXPECT_EQ(content.approval.has_value(), c.kind == Kind::approval) << c.name;
        if (content.approval) {
            // The compact form drops the explaining text but keeps the approval content itself:
            // "idle with approval pending" is the compact row here, the other two approval rows
            // must have the text.
            EXPECT_EQ(content.approval->text.has_value(), !c.compact) << c.name;
        }
    }
    // The message is the failure's own reason, kept apart from the detail, which holds the two
    // lines of output.
    EXPECT_EQ(SetupFeedbackModel::of(failed, false, false, text).message, "pkexec refused");
}

TEST(SetupFeedbackModel, EveryActionHasItsTextsInEveryLanguage) {
    for (const auto code : Localizer::localizations()) {
        const Localizer text{std::string(code), std::string(code), embeddedStringCatalog(code), "UTC"};
        for (const auto action : allHelperSetupActions) {
            // These three phases build their title from the action. The message and the detail are
            // fillers, since only the title is searched for the bracket that marks a key without a
            // text.
            for (const auto& phase : {Phase{Phase::Running{action}}, Phase{Phase::Succeeded{action}},
                                      Phase{Phase::Failed{action, "m", "d"}}})
                EXPECT_EQ(SetupFeedbackModel::of(phase, false, false, text).title.find("\u27E6"), std::string::npos)
                    << code << " " << rawValue(action);
            EXPECT_EQ(actionTitle(action, text).find("\u27E6"), std::string::npos) << code;
        }
    }
}

// The hook-attention row: a symbol label beside a button taller than its text stretches to the
// button's height; the symbol stays on the first line, one line or wrapped.
TEST(SymbolLabel, TheSymbolSitsOnTheFirstLineOfItsTextInAStretchedRow) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new SymbolLabel(&row);
    layout->addWidget(label, 1);
    auto* button = new QToolButton(&row);
    button->setText(QStringLiteral("Repair"));
    // Taller than one line of text, so the row stretches the label and a symbol centred in the
    // whole label would show as an offset.
    button->setFixedHeight(48);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    const auto shortText = QStringLiteral("Claude Code needs attention");
    const auto longText = QStringLiteral("The hooks of Claude Code, Gemini CLI and Qwen Code need attention: one of "
                                         "them runs another copy of the command and another lacks an event");
    // One label goes through the three cases in turn, so the change from a short text to a wrapped
    // one is covered as well as both wrapping widths.
    for (const auto& [text, width] : {std::pair{shortText, 400}, std::pair{longText, 260}, std::pair{longText, 400}}) {
        label->set("exclamationmark.triangle.fill", text, NamedColor::orange);
        // heightForWidth gives -1 where the layout has no height that depends on its width; the
        // size hint then decides.
        row.resize(width, std::max(row.heightForWidth(width), row.sizeHint().height()));
        row.show();
        testing::settleLayouts();
        const auto* textLabel = label->textLabel();
        // Whole lines by integer division: a needed height of 51 px with lines of 17 px gives 3.
        const int lines = textLabel->heightForWidth(textLabel->width()) / textLabel->fontMetrics().height();
        // Guards the cases themselves: if the long text did not wrap, the offset check below would
        // never see a wrapped label.
        EXPECT_EQ(lines > 1, text == longText) << width;
        EXPECT_LE(std::abs(testing::symbolOffset(*label)), 1) << width << " px wide, " << lines << " lines";
    }
}

} // namespace
} // namespace lumivale::app
