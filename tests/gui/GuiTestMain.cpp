#include "gui/Application.h"

#include <gtest/gtest.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says on every dialog that it cannot pass size hints on; nothing depends on it.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    defaultHandler(type, context, message);
}

} // namespace

// The widget tests need one application object for the whole run. They run offscreen unless told
// otherwise, on one screen of 800 x 600 whose windows get frames, as the smallest screen an operator's
// laptop has.
int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KORVANE_OFFSCREEN_SCREEN);
    defaultHandler = qInstallMessageHandler(QuietHandler);
    testing::InitGoogleTest(&argc, argv);
    Gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
