/*
 * Builds the log window as the log view frame stacked above a fixed-height strip holding Clear and
 * Verbose, then attaches the logger to that frame. A click on Verbose goes first to the logger's
 * debug switch and then to the observer. SetVerbose sets the same two things but leaves the
 * observer out. Closing is turned into hiding, followed by a call to the observer.
 */
#include "gui/LogForm.h"

#include "gui/ExceptionGuard.h"
#include "gui/LogViewFrame.h"
#include "gui/LogViewFrameLogStream.h"
#include "gui/Placement.h"
#include "gui/WinParmsMediator.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Gui {

TLogForm::TLogForm(QWidget* owner, LogFormObserver* formObserver, const std::string& settingsFile)
    : QWidget(owner, Qt::Window), observer(formObserver) {
    setObjectName("LogForm");
    setWindowTitle(QStringLiteral("Korvane Log"));
    resize(976, 561);
    PlaceBesideMainForm(this, 0, 0);
    placement = std::make_unique<WinParmsMediator>(this, "Log", settingsFile);
    BuildControls();
    // Runs after BuildControls, which sets logView; the logger's first sink is made over that
    // frame.
    logger = LoggerFactory::CreateLogViewLogger(logView, true);
}

// The logger goes before the placement, and both go before the QWidget destructor deletes the
// child frame that the logger's sink writes into.
TLogForm::~TLogForm() {
    logger.reset();
    placement.reset();
}

void TLogForm::BuildControls() {
    auto* logPanel = new QWidget(this);
    logPanel->setObjectName("LogPanel");
    logView = new TLogViewFrame(this, logPanel, {}, windowTitle().toStdString());

    auto* controlsPanel = new QWidget(this);
    controlsPanel->setObjectName("ControlsPanel");
    controlsPanel->setFixedHeight(52);
    clearLogButton = new QPushButton(QStringLiteral("Clear"), controlsPanel);
    clearLogButton->setObjectName("ClearLogButton");
    verboseLogging = new QCheckBox(QStringLiteral("Verbose"), controlsPanel);
    verboseLogging->setObjectName("VerboseLogging");
    auto* controls = new QHBoxLayout(controlsPanel);
    controls->addWidget(clearLogButton);
    controls->addWidget(verboseLogging);
    controls->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(logPanel, 1);
    layout->addWidget(controlsPanel);

    connect(clearLogButton, &QPushButton::clicked, this, Guarded([this] { logView->Clear(); }));
    // Only the user's clicks reach the observer; SetVerbose does not echo.
    connect(verboseLogging, &QCheckBox::clicked, this, Guarded([this](bool checked) {
                logger->SetDebugEnabled(checked);
                if (observer)
                    observer->OnVerboseLoggingChanged(checked);
            }));
}

void TLogForm::SetVerbose(bool verbose) {
    // setChecked does not emit clicked, so the lambda in BuildControls and the observer stay out
    // of this.
    verboseLogging->setChecked(verbose);
    logger->SetDebugEnabled(verbose);
}

void TLogForm::Initialise() {
    logView->UseFixedFont();
}

void TLogForm::ShowWithoutFocus() {
    // The previous attribute is put back after show(), so later plain show() calls activate the
    // window as before.
    const bool before = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, before);
}

void TLogForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; the observer is told after it is hidden.
    event->ignore();
    hide();
    if (observer)
        RunGuarded([this] { observer->OnLogFormHidden(); });
}

} // namespace Gui
