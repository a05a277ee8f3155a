#include "gui/HelpMenuMediator.h"

#include "gui/DesktopOpening.h"
#include "gui/ExceptionGuard.h"
#include "utils/ApplicationUtils.h"
#include "utils/PathUtils.h"

#include <QAction>
#include <QMenu>

namespace Gui {

HelpMenuMediator::HelpMenuMediator(std::string documentPrefix, QMenu* helpMenu, Observer* menuObserver,
                                   Options options)
    : menu(helpMenu), observer(menuObserver), prefix(std::move(documentPrefix)),
      documentFolder(Utils::GetApplicationFolderPath()) {
    if (!menu)
        return;
    menu->clear();
    if (options.manual)
        AddItem("&Manual", Manual);
    if (options.crsManual)
        AddItem("&CRS Manual", CrsManual);
    AddItem("&Release Notes", ReleaseNotes);
    if (options.onlineServices) {
        AddItem("-", Separator);
        AddItem("&Online Services", OnlineServices);
    }
    AddItem("-", Separator);
    AddItem("Check For &Updates", CheckForUpdates);
    AddItem("&About", About);
}

HelpMenuMediator::HelpMenuMediator(std::string documentPrefix, QMenu* helpMenu, Observer* menuObserver)
    : HelpMenuMediator(std::move(documentPrefix), helpMenu, menuObserver, Options()) {}

QAction* HelpMenuMediator::AddItem(const std::string& caption, int tag) {
    if (!menu)
        return nullptr;
    QAction* item = caption == "-" ? menu->addSeparator() : menu->addAction(QString::fromStdString(caption));
    item->setData(tag);
    QObject::connect(item, &QAction::triggered, menu, Guarded([this, item] { OnItemClick(item); }));
    return item;
}

void HelpMenuMediator::OnItemClick(QAction* item) {
    if (!item)
        return;
    switch (item->data().toInt()) {
    case Manual:
        OpenDocument("Manual/" + prefix + "_Manual.pdf");
        break;
    case CrsManual:
        OpenDocument("Manual/CRS_Manual.pdf");
        break;
    case ReleaseNotes:
        OpenDocument(prefix + "_Release.pdf");
        break;
    case OnlineServices:
        if (observer)
            observer->OnOnlineServices();
        break;
    case CheckForUpdates:
        if (observer)
            observer->OnCheckForUpdates();
        break;
    case About:
        if (observer)
            observer->OnAbout();
        break;
    default:
        break;
    }
}

void HelpMenuMediator::OpenDocument(const std::string& relativePath) {
    OpenDocumentOrTell(Utils::CombinePath(documentFolder, relativePath));
}

} // namespace Gui
