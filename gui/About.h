#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace App {

// What the About box shows besides the version texts.
struct AboutInfo {
    std::string title; // the product name
    // Days since 1899-12-30; below 1 means no build date.
    int buildDate = 0;
};

} // namespace App

namespace Gui {

// The About box of the Help menu: the program's icon and name, its version and build date, links to the
// maker's web site and support address (opened by the desktop), and the legal notice. Enter and Esc close
// it. GUI thread only.
class TAboutBox : public QDialog {
public:
    TAboutBox(QWidget* owner, const App::AboutInfo& info, const std::string& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildHeader(const App::AboutInfo& info);
    QWidget* BuildInfo(const App::AboutInfo& info);
    QWidget* BuildFooter();
    QWidget* BuildButtons();

    QPushButton* OKButton = nullptr;
};

// Shows the box modally over the main window.
void ShowAboutBox(const std::string& caption, const App::AboutInfo& info);

// The maker's web site as the link shows it: its host name.
std::string WebsiteHostName(const std::string& address);

} // namespace Gui
