#pragma once

#include "app/AppDefinitions.h"

#include <QDialog>

namespace Gui {

class TApplicationSettingsFrame;

// The "Options" dialog of Tools, Options: the application settings frame on the program's options. This
// program has no databases folder, so only the update-check choice is shown. GUI thread only.
class TSettingsForm : public QDialog {
public:
    // Switches the record's databases panel off before the frame reads it.
    TSettingsForm(QWidget* owner, App::ApplicationSettings& settings);

    bool Accepted() const { return result() == QDialog::Accepted; }
    // Every value of the frame, shown or not, into the record.
    void GetSettings(App::ApplicationSettings& settings) const;

private:
    TApplicationSettingsFrame* frame = nullptr;
};

} // namespace Gui
