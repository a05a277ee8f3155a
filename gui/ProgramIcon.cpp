#include "gui/ProgramIcon.h"

#include "utils/VersionInfoUtils.h"

#include <QApplication>
#include <QFont>
#include <QPainter>

namespace Gui {

namespace {

const QColor Blue(0x1f, 0x5f, 0xa8);

QPixmap DrawIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Blue);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(side * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("K"));
    return pixmap;
}

} // namespace

QIcon ApplicationIcon() {
    const QIcon set = QApplication::windowIcon();
    if (!set.isNull())
        return set;
    QIcon icon;
    for (const int side : {16, 32, 48, 64})
        icon.addPixmap(DrawIcon(side));
    return icon;
}

QPixmap MakerLogo(int width, int height) {
    QPixmap logo(width, height);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, ApplicationIcon().pixmap(height, height));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(height * 3 / 5);
    painter.setFont(font);
    painter.setPen(Blue);
    painter.drawText(QRect(height + height / 4, 0, width - height, height), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(Utils::GetMakerName()));
    return logo;
}

} // namespace Gui
