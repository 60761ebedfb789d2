#pragma once

#include <QList>
#include <QListView>
#include <QModelIndexList>
#include <QObject>
#include <QStringList>
#include <QTreeView>
#include <QUrl>

// The two views of the directory, a list (RomfsView) and icons (RomfsIconView), are one piece
// over two of the toolkit's views. They only report drops of files and the start of a drag; the
// window does the transfers. Entries dragged onto a folder in the view are reported as a move.

// What a view reports to the window.
class EntryViewEvents : public QObject
{
    Q_OBJECT

signals:
    void urlsDropped(const QList<QUrl> &urls);
    void startDragRequested(const QModelIndexList &indexes, Qt::DropActions supportedActions);
    // Entries dragged out onto a file manager that named the local folder FOLDER for them.
    void entriesDraggedTo(const QModelIndexList &indexes, const QString &folder);
    // Entries of this window dropped onto the folder FOLDER.
    void entriesDropped(const QStringList &paths, const QString &folder);
};

template <class View>
class EntryView : public View
{
public:
    explicit EntryView(QWidget *parent = nullptr);

    EntryViewEvents *events() { return &m_events; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    EntryViewEvents m_events;
};

extern template class EntryView<QTreeView>;
extern template class EntryView<QListView>;

class RomfsView : public EntryView<QTreeView>
{
    Q_OBJECT

public:
    using EntryView::EntryView;
};

class RomfsIconView : public EntryView<QListView>
{
    Q_OBJECT

public:
    using EntryView::EntryView;
};
