#pragma once

#include <QList>
#include <QModelIndexList>
#include <QStringList>
#include <QListView>
#include <QUrl>

// Icon mode of the directory. It only reports drops of files and the start of a drag;
// the window does the transfers. Entries dragged onto a folder in the view are reported as a
// move.
class RomfsIconView : public QListView
{
    Q_OBJECT

public:
    explicit RomfsIconView(QWidget *parent = nullptr);

signals:
    void urlsDropped(const QList<QUrl> &urls);
    void startDragRequested(const QModelIndexList &indexes, Qt::DropActions supportedActions);
    // Entries of this window dropped onto the folder FOLDER.
    void entriesDropped(const QStringList &paths, const QString &folder);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
