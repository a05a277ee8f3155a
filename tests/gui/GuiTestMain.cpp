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
// otherwise (CTest says so too; this also covers listing the cases, which runs without CTest's environment).
int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(QuietHandler);
    testing::InitGoogleTest(&argc, argv);
    Gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
