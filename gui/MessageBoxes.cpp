#include "gui/MessageBoxes.h"

#include "gui/Placement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <atomic>

namespace Gui {

namespace {

struct ButtonInfo {
    int answer;
    QMessageBox::StandardButton button;
    const char* objectName;
};

constexpr ButtonInfo Buttons[] = {
    {IDOK, QMessageBox::Ok, "OkButton"},          {IDCANCEL, QMessageBox::Cancel, "CancelButton"},
    {IDRETRY, QMessageBox::Retry, "RetryButton"}, {IDYES, QMessageBox::Yes, "YesButton"},
    {IDNO, QMessageBox::No, "NoButton"},
};

const ButtonInfo& InfoFor(int answer) {
    for (const ButtonInfo& info : Buttons)
        if (info.answer == answer)
            return info;
    return Buttons[0];
}

QMessageBox::Icon IconFor(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The hourglass of a long command would otherwise cover the box; it comes back when the box is gone.
class ArrowWhileShown {
public:
    ArrowWhileShown() : active(QGuiApplication::overrideCursor() != nullptr) {
        if (active)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileShown() {
        if (active)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileShown(const ArrowWhileShown&) = delete;
    ArrowWhileShown& operator=(const ArrowWhileShown&) = delete;

private:
    const bool active;
};

// Qt would let Esc pick No in a Yes/No box and ignore the close box of a box without Cancel; here both
// always end the box without a button, which the presenter answers with IDCANCEL.
class CancelOnEscape : public QObject {
public:
    explicit CancelOnEscape(QDialog& dialog) : dialog(dialog) { dialog.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &dialog)
            return false;
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        if (!escape && event->type() != QEvent::Close)
            return false;
        event->accept();
        dialog.reject();
        return true;
    }

private:
    QDialog& dialog;
};

// The window a box belongs to: the dialog or window the user works in, or the main window when the call
// came while none of the program's windows was active (a timer's or a worker's message).
QWidget* RaisingWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* main = GetMainForm();
    return main && main->isVisible() ? main : nullptr;
}

// Keeps the box centred on the window that raised it, within that window's screen. Qt centres a dialog with
// the size it had before it was shown, and a message box takes its real size only then: its centre would
// sit off by half of what it grew (about 50 pixels to the right and down for a one-line text on X11). Until
// the window manager has framed the box, a position may be taken for its inner corner (the box would sit a
// title bar too low): it is centred once more when it is first shown framed.
class CentreOnRaiser : public QObject {
public:
    CentreOnRaiser(QDialog& dialog, const QWidget* raiser) : dialog(dialog), raiser(raiser) {
        dialog.installEventFilter(this);
        Centre(dialog.sizeHint());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog && event->type() == QEvent::Resize && dialog.isVisible())
            Centre(static_cast<QResizeEvent*>(event)->size());
        if (watched == &dialog && event->type() == QEvent::Show)
            WhenShownFramed(dialog, [centre = QPointer<CentreOnRaiser>(this)] {
                if (centre)
                    centre->Centre(centre->dialog.size());
            });
        return false;
    }

private:
    void Centre(const QSize& size) {
        if (!raiser)
            return;
        QRect box(QPoint(), size.grownBy(FrameMargins(dialog)));
        box.moveCenter(raiser->frameGeometry().center());
        if (const QScreen* screen = raiser->screen()) {
            const QRect area = screen->availableGeometry();
            box.moveLeft(
                std::clamp(box.left(), area.left(), std::max(area.left(), area.right() + 1 - box.width())));
            box.moveTop(
                std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() + 1 - box.height())));
        }
        dialog.move(box.topLeft());
    }

    QDialog& dialog;
    const QWidget* const raiser;
};

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int Show(const std::string& text, MessageKind kind, int buttons) override {
        QWidget* const raiser = RaisingWindow();
        QMessageBox box(raiser);
        box.setObjectName("MessageBox");
        box.setWindowTitle(QString::fromStdString(MessageTitle(kind)));
        box.setIcon(IconFor(kind));
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(text));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        for (const int answer : ButtonsForCode(buttons)) {
            const ButtonInfo& info = InfoFor(answer);
            box.addButton(info.button)->setObjectName(info.objectName);
        }
        const CancelOnEscape cancel(box);
        const CentreOnRaiser centre(box, raiser ? raiser->window() : nullptr);
        const ArrowWhileShown arrow;
        box.exec();
        const QAbstractButton* clicked = box.clickedButton();
        if (clicked)
            for (const ButtonInfo& info : Buttons)
                if (clicked->objectName() == QLatin1String(info.objectName))
                    return info.answer;
        return IDCANCEL;
    }
};

std::atomic<MessageBoxPresenter*> installed{nullptr};
std::atomic<AlertSound*> installedSound{nullptr};

void SoundAlert() {
    if (AlertSound* sound = installedSound.load())
        sound->Play();
    else
        QApplication::beep();
}

} // namespace

std::vector<int> ButtonsForCode(int buttons) {
    switch (buttons) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MapAnswer(int answer) {
    return answer >= IDCANCEL && answer <= IDNO ? answer : IDOK;
}

std::string MessageTitle(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return "Information";
    case MessageKind::Warning:
        return "Warning";
    case MessageKind::Error:
        return "Error";
    }
    return {};
}

MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter) {
    return installed.exchange(presenter);
}

bool PlaysAlertSound(MessageKind kind, int buttons) {
    return kind != MessageKind::Information || ButtonsForCode(buttons).size() > 1;
}

AlertSound* SetAlertSound(AlertSound* sound) {
    return installedSound.exchange(sound);
}

int ShowMessageBox(const std::string& text, MessageKind kind, int buttons) {
    if (PlaysAlertSound(kind, buttons))
        SoundAlert();
    if (MessageBoxPresenter* presenter = installed.load())
        return MapAnswer(presenter->Show(text, kind, buttons));
    QtMessageBoxPresenter qtBoxes;
    return MapAnswer(qtBoxes.Show(text, kind, buttons));
}

int InformationBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, MessageKind::Information, buttons);
}

int WarningBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, MessageKind::Warning, buttons);
}

int ErrorBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, MessageKind::Error, buttons);
}

} // namespace Gui
