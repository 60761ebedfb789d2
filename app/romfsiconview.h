#pragma once

#include <QList>
#include <QModelIndexList>
#include <QListView>
#include <QUrl>

// Icon mode of the directory. It only reports drops of files and the start of a drag;
// the window does the transfers.
class RomfsIconView : public QListView
{
    Q_OBJECT

public:
    explicit RomfsIconView(QWidget *parent = nullptr);

signals:
    void urlsDropped(const QList<QUrl> &urls);
    void startDragRequested(const QModelIndexList &indexes, Qt::DropActions supportedActions);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
