#pragma once

#include <string>
#include <vector>

// Every message the program shows to the user in a modal box goes through these functions. Callers pass a
// button code (MB_...) and test the answer (ID...), small fixed numbers that do not depend on how the box is
// drawn. GUI thread only: a worker hands its message over with App::Synchronize.
namespace Gui {

// Button codes.
inline constexpr int MB_OK = 0;
inline constexpr int MB_OKCANCEL = 1;
inline constexpr int MB_ABORTRETRYIGNORE = 2; // not offered: shows OK alone
inline constexpr int MB_YESNOCANCEL = 3;
inline constexpr int MB_YESNO = 4;
inline constexpr int MB_RETRYCANCEL = 5;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class MessageKind { Information = 0, Warning = 1, Error = 2 };

// The answers a button code offers, in the order the buttons are shown; unknown codes offer OK alone.
std::vector<int> ButtonsForCode(int buttons);
// What the caller gets for the dialog's answer: IDCANCEL to IDNO pass through, anything else is IDOK.
int MapAnswer(int answer);
// "Information", "Warning" or "Error".
std::string MessageTitle(MessageKind kind);

// Whether a box sounds the desktop's alert before it shows: warnings, errors and questions (a box with more
// than one button) do; a plain information box stays quiet.
bool PlaysAlertSound(MessageKind kind, int buttons);

// The alert a box sounds. The default rings the desktop's bell (QApplication::beep).
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void Play() = 0;
};

// Replaces the alert (tests listen to it this way); null restores the bell. Returns the one it replaced, or
// null when the bell was in place. Not owned.
AlertSound* SetAlertSound(AlertSound* sound);

// Shows one box and returns its answer. Esc and the close box answer IDCANCEL, whatever buttons are shown.
class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int Show(const std::string& text, MessageKind kind, int buttons) = 0;
};

// Replaces the presenter (tests answer boxes this way); null restores the Qt boxes. Returns the one it
// replaced, or null when the Qt boxes were in place. Not owned.
MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter);

// The text may hold line feeds, shown as line breaks. The alert sounds first when the box plays one. The
// box is centred on the window that raised it: the active modal dialog or window, else the main window.
// The result is MapAnswer of the presenter's answer.
int ShowMessageBox(const std::string& text, MessageKind kind, int buttons);
int InformationBox(const std::string& text, int buttons = MB_OK);
int WarningBox(const std::string& text, int buttons = MB_OK);
int ErrorBox(const std::string& text, int buttons = MB_OK);

} // namespace Gui
