#include "programidentity.h"

#include <QApplication>
#include <QIcon>

void setProgramIdentity()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Flashkeep"));
    QApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QApplication::setApplicationVersion(QStringLiteral(FLASHKEEP_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icon.svg")));
    // Ties the window to the installed desktop entry (its icon and name in docks and task bars).
    QApplication::setDesktopFileName(QStringLiteral(FLASHKEEP_APP_ID));
}
