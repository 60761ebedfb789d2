#include "programidentity.h"

#include <QApplication>
#include <QIcon>

void setProgramNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLASHKEEP_VERSION));
}

void setProgramIdentity()
{
    setProgramNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Flashkeep"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icon.svg")));
    // Ties the window to the installed desktop entry (its icon and name in docks and task bars).
    QApplication::setDesktopFileName(QStringLiteral(FLASHKEEP_APP_ID));
}
