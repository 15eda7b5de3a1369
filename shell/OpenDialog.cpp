/*
 * A file-open dialog on Qt's own widgets that also offers the files of the shown folder which Qt's
 * folder model leaves out. A proxy model appends those files as extra rows after the listed ones,
 * and refills them whenever the root path changes. An event filter on the dialog's views chooses
 * such a row when it is activated and copies its name to the name field. Once the dialog is
 * accepted, chosenFile() reads the selected row's native name through a private role, or else
 * falls back on the path the dialog reports. The proxy must be installed before the event filter,
 * which connects to the views' selection.
 */
#include "shell/OpenDialog.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// A row's name as the system knows it; only our rows have one.
constexpr int NativeNameRole = Qt::UserRole + 64;

// Qt's folder model as it is, and after the entries of the folder the dialog shows, the files of
// that folder it leaves out. Their rows have no source: everything the dialog asks of a row is
// answered here for them.
class WithUnlistedFiles final : public QAbstractProxyModel
{
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    void setSourceModel(QAbstractItemModel *source) override;

    bool isUnlisted(const QModelIndex &index) const { return entryOf(index) != nullptr; }
    QString nameOf(const QModelIndex &index) const { return isUnlisted(index) ? entryOf(index)->name : QString(); }

    // A listed row has the same row, column and internal pointer on both sides, so mapping needs
    // no table. One of our rows maps to an invalid index, which is why each method below tests
    // isUnlisted() before it asks the source.
    QModelIndex mapToSource(const QModelIndex &proxy) const override
    {
        if (!proxy.isValid() || isUnlisted(proxy))
            return {};
        return createSourceIndex(proxy.row(), proxy.column(), proxy.internalPointer());
    }
    QModelIndex mapFromSource(const QModelIndex &source) const override
    {
        return source.isValid() ? createIndex(source.row(), source.column(), source.internalPointer()) : QModelIndex();
    }

    // With 5 listed entries and 2 of ours, rows 0 to 4 come from the source, rows 5 and 6 are
    // m_files[0] and m_files[1], and row 7 is invalid. Our indexes carry the address of their
    // Entry as internal pointer, by which entryOf() knows them again.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (row < 0 || column < 0 || isUnlisted(parent))
            return {};
        const QModelIndex sourceParent = mapToSource(parent);
        const int listed = sourceModel()->rowCount(sourceParent);
        if (row < listed)
            return mapFromSource(sourceModel()->index(row, column, sourceParent));
        if (!isFolder(sourceParent) || row - listed >= int(m_files.size()) || column >= columnCount(parent))
            return {};
        return createIndex(row, column, m_files[size_t(row - listed)].get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        // Our rows all sit in one folder, so the parent needs no storing in each entry.
        if (isUnlisted(child))
            return mapFromSource(m_folder);
        return mapFromSource(sourceModel()->parent(mapToSource(child)));
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (isUnlisted(parent))
            return 0;
        const QModelIndex sourceParent = mapToSource(parent);
        return sourceModel()->rowCount(sourceParent) + (isFolder(sourceParent) ? int(m_files.size()) : 0);
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return isUnlisted(parent) ? 0 : sourceModel()->columnCount(mapToSource(parent));
    }
    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        if (isUnlisted(parent))
            return false;
        const QModelIndex sourceParent = mapToSource(parent);
        // A folder whose only files are ours is empty for the source, yet must still count as
        // having children.
        return sourceModel()->hasChildren(sourceParent) || (isFolder(sourceParent) && !m_files.empty());
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !isUnlisted(parent) && sourceModel()->canFetchMore(mapToSource(parent));
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!isUnlisted(parent))
            sourceModel()->fetchMore(mapToSource(parent));
    }
    // The base class looks for the buddy through the source, where our rows have no index: they
    // would get an invalid one back.
    QModelIndex buddy(const QModelIndex &index) const override
    {
        return isUnlisted(index) ? index : QAbstractProxyModel::buddy(index);
    }
    // Columns are numbered as in the source, so the question goes straight there, without an index
    // into a row that may not exist.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return sourceModel()->headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Nothing to rename, delete or drag: the dialog would ask Qt's model to do it.
        if (isUnlisted(index))
            return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return QAbstractProxyModel::flags(index);
    }
    QVariant data(const QModelIndex &index, int role) const override;
    // For our rows the plain model's version is used, since it gathers the values through data();
    // the proxy's would ask the source.
    QMap<int, QVariant> itemData(const QModelIndex &index) const override
    {
        return isUnlisted(index) ? QAbstractItemModel::itemData(index) : QAbstractProxyModel::itemData(index);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        return !isUnlisted(index) && QAbstractProxyModel::setData(index, value, role);
    }

private:
    // Each entry is allocated on its own because its address identifies its row: it must stay put
    // when the vector that owns it is moved or grows.
    struct Entry
    {
        UnlistedFile file;
        QString name; // in its folder
    };
    // A row kept across a change of the source's layout: one of the source's, or one of ours.
    struct KeptRow
    {
        QPersistentModelIndex proxy;
        QPersistentModelIndex source;
        const Entry *entry;
    };

    // The cast is unchecked: call this only once setSourceModel() has found a QFileSystemModel.
    // Entries exist only after that, so data() may use it for one of our rows.
    QFileSystemModel *files() const { return static_cast<QFileSystemModel *>(sourceModel()); }
    // The index's pointer is compared with our entries and never followed: in a listed row it
    // belongs to Qt's model, and in an old index it may name an entry already dropped. Both give
    // null. The search is linear in the number of our files.
    const Entry *entryOf(const QModelIndex &index) const
    {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        const auto found = std::find_if(m_files.begin(), m_files.end(),
                                        [&](const auto &entry) { return entry.get() == index.internalPointer(); });
        return found == m_files.end() ? nullptr : found->get();
    }
    // The validity test matters: with no folder set, m_folder is an invalid index and would equal
    // the invalid index that stands for the model's root.
    bool isFolder(const QModelIndex &sourceIndex) const { return m_folder.isValid() && sourceIndex == m_folder; }
    QModelIndex indexOf(const Entry *entry, int column) const;
    QList<QPersistentModelIndex> mapParents(const QList<QPersistentModelIndex> &sourceParents) const;
    bool holdsFolder(const QModelIndex &sourceParent, int first, int last) const;
    void showFolder(const QString &path);
    void dropFiles();

    QPersistentModelIndex m_folder; // the source's index of the folder our rows are in
    std::vector<std::unique_ptr<Entry>> m_files;
    // Filled when the source announces a layout change and emptied when the change is done.
    QList<KeptRow> m_keptRows;
    QList<QMetaObject::Connection> m_connections;
};

// Called through setProxyModel() with the dialog's folder model. The connections are kept in a
// list so that a later source does not leave the former one's signals driving this model. Our rows
// go inside the reset, which tells the views to forget everything, so no separate row removal is
// announced.
void WithUnlistedFiles::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    beginResetModel();
    m_files.clear();
    m_folder = QPersistentModelIndex();
    QAbstractProxyModel::setSourceModel(source);
    endResetModel();
    auto *model = qobject_cast<QFileSystemModel *>(source);
    if (!model)
        return;

    // The source's rows keep their numbers here: ours come after them.
    m_connections = {
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    emit dataChanged(mapFromSource(from), mapFromSource(to), roles);
                }),
        connect(model, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged),
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    // Row numbers need no shift. When the source adds a sixth entry at row 5, our
                    // rows at 5 and 6 become 6 and 7, and endInsertRows() moves the persistent
                    // indexes to match.
                    beginInsertRows(mapFromSource(parent), first, last);
                }),
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    // If the shown folder or one above it is going, our rows must leave first,
                    // while the folder's index can still be mapped. Their removal is announced and
                    // finished before this one begins, as two row changes must not overlap.
                    if (holdsFolder(parent, first, last))
                        dropFiles();
                    beginRemoveRows(mapFromSource(parent), first, last);
                }),
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); }),
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex &from, int first, int last, const QModelIndex &to, int row) {
                    // Our rows are dropped before the move for the same reason as before a
                    // removal.
                    if (holdsFolder(from, first, last))
                        dropFiles();
                    beginMoveRows(mapFromSource(from), first, last, mapFromSource(to), row);
                }),
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); }),
        connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    beginInsertColumns(mapFromSource(parent), first, last);
                }),
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); }),
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    beginRemoveColumns(mapFromSource(parent), first, last);
                }),
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); }),
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                [this](const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint) {
                    // Emitted before the list is read: views may take persistent indexes in answer
                    // to this signal, and those have to be kept as well.
                    emit layoutAboutToBeChanged(mapParents(parents), hint);
                    // A sort moves the source's rows; ours stay after them, and stay selected.
                    for (const QModelIndex &kept : persistentIndexList()) {
                        const Entry *entry = entryOf(kept);
                        // For a listed row the source's own persistent index is held, which the
                        // source updates as it sorts. For one of ours the entry is enough, as its
                        // place follows from m_files.
                        m_keptRows.append({kept, entry ? QPersistentModelIndex() : QPersistentModelIndex(mapToSource(kept)),
                                           entry});
                    }
                }),
        connect(model, &QAbstractItemModel::layoutChanged, this,
                [this](const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint) {
                    // A listed row that the sort took from 1 to 4 is found at 4 through its source
                    // index. Our first file in a folder of 5 listed entries is given row 5 again.
                    for (const KeptRow &row : std::as_const(m_keptRows))
                        changePersistentIndex(row.proxy, row.entry ? indexOf(row.entry, row.proxy.column())
                                                                   : mapFromSource(row.source));
                    m_keptRows.clear();
                    emit layoutChanged(mapParents(parents), hint);
                }),
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] {
                    beginResetModel();
                    // The reset covers our rows too, so they are cleared without dropFiles(),
                    // whose row signals do not belong inside a reset.
                    m_files.clear();
                    m_folder = QPersistentModelIndex();
                }),
        connect(model, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); }),
        connect(model, &QFileSystemModel::rootPathChanged, this, &WithUnlistedFiles::showFolder),
    };
    // The model may already have a root path, for which no signal will come: the first fill is
    // made by hand.
    showFolder(model->rootPath());
}

QVariant WithUnlistedFiles::data(const QModelIndex &index, int role) const
{
    const Entry *entry = entryOf(index);
    if (!entry)
        return QAbstractProxyModel::data(index, role);
    // As Qt's model shows its own files.
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == QFileSystemModel::FileNameRole)
            return entry->name;
        if (role == QFileSystemModel::FilePathRole)
            return entry->file.name.shown();
        // The name in its native form, which chosenFile() turns back into a file name without
        // going through the displayed text.
        if (role == NativeNameRole)
            return entry->file.name.native();
        if (role == Qt::DecorationRole && files()->iconProvider())
            return files()->iconProvider()->icon(QAbstractFileIconProvider::File);
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return QLocale::system().formattedDataSize(entry->file.size);
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
        break;
    case 2:
        // The type is judged by the extension alone, so showing a row does not open the file.
        if (role == Qt::DisplayRole)
            return QMimeDatabase().mimeTypeForFile(entry->name, QMimeDatabase::MatchExtension).comment();
        break;
    case 3:
        if (role == Qt::DisplayRole)
            return QLocale::system().toString(entry->file.modified, QLocale::ShortFormat);
        break;
    }
    return {};
}

// Our rows are numbered after the listed ones, so the row is worked out from the source's present
// count each time. An entry that is no longer held gives an invalid index.
QModelIndex WithUnlistedFiles::indexOf(const Entry *entry, int column) const
{
    const auto found = std::find_if(m_files.begin(), m_files.end(), [&](const auto &e) { return e.get() == entry; });
    if (found == m_files.end())
        return {};
    const int row = sourceModel()->rowCount(m_folder) + int(found - m_files.begin());
    return createIndex(row, column, const_cast<Entry *>(entry));
}

// An empty list stays empty, which in Qt's layout signals means that the whole model may have
// changed.
QList<QPersistentModelIndex> WithUnlistedFiles::mapParents(const QList<QPersistentModelIndex> &sourceParents) const
{
    QList<QPersistentModelIndex> parents;
    for (const QPersistentModelIndex &parent : sourceParents)
        parents << QPersistentModelIndex(mapFromSource(parent));
    return parents;
}

// Whether the source's rows first..last of sourceParent hold the folder our rows are in.
bool WithUnlistedFiles::holdsFolder(const QModelIndex &sourceParent, int first, int last) const
{
    // Climbs from the folder to the root. With the folder /a/b shown, removing the row of /a is
    // not seen at b, whose parent is /a, but at the next step, where a's parent and row match.
    for (QModelIndex at = m_folder; at.isValid(); at = at.parent()) {
        if (at.parent() == sourceParent && at.row() >= first && at.row() <= last)
            return true;
    }
    return false;
}

// Replaces our rows by those of the folder at path. The old ones go first, so each early return
// below leaves the model with no extra rows and no folder set.
void WithUnlistedFiles::showFolder(const QString &path)
{
    dropFiles();
    QFileSystemModel *model = files();
    const QModelIndex folder = model->index(path);
    // An invalid index is a path the model does not hold; without QDir::Files the model shows
    // folders only, and our files would be out of place.
    if (!folder.isValid() || !(model->filter() & QDir::Files))
        return;
    // What Qt's model would have shown of them: its name filters (in any case, as it applies
    // them) and its hidden files.
    const QStringList patterns = model->nameFilters();
    // Gathered aside because beginInsertRows() needs the final range before the first row appears.
    std::vector<std::unique_ptr<Entry>> found;
    for (const UnlistedFile &file : unlistedFilesIn(model->filePath(folder))) {
        const QString name = QFileInfo(file.name.shown()).fileName();
        if ((name.startsWith(QLatin1Char('.')) && !(model->filter() & QDir::Hidden))
            || (!patterns.isEmpty() && !QDir::match(patterns, name)))
            continue;
        found.push_back(std::make_unique<Entry>(Entry{file, name}));
    }
    if (found.empty())
        return;
    m_folder = folder;
    const int listed = model->rowCount(folder);
    // With 5 listed entries and 2 found, rows 5 to 6 are announced. m_files is filled only between
    // the two calls, so rowCount() still answers 5 while the views hear of the coming rows and 7
    // when they hear of the finished insertion.
    beginInsertRows(mapFromSource(folder), listed, listed + int(found.size()) - 1);
    m_files = std::move(found);
    endInsertRows();
}

void WithUnlistedFiles::dropFiles()
{
    if (!m_files.empty()) {
        const int listed = sourceModel()->rowCount(m_folder);
        beginRemoveRows(mapFromSource(m_folder), listed, listed + int(m_files.size()) - 1);
        m_files.clear();
        endRemoveRows();
    }
    // Cleared last: while the removal is announced, views may still ask for the parent and the row
    // count, and both answers depend on the folder.
    m_folder = QPersistentModelIndex();
}

// Qt's dialog enters what is activated as a folder unless its model holds it as a file: one of our
// rows would take it to the list of drives. Such a row is chosen here instead, and its name goes
// into the name field when it is selected, as Qt does for its own.
class UnlistedChoice final : public QObject
{
public:
    // The views and the name field are found by the object names Qt gives them. Whatever is not
    // found is left out: without views there is nothing to filter, and without the field no name
    // is written.
    UnlistedChoice(QFileDialog *dialog, WithUnlistedFiles *model)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_model(model)
        , m_nameEdit(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
    {
        for (const char *name : {"listView", "treeView"}) {
            if (auto *view = dialog->findChild<QAbstractItemView *>(QLatin1String(name))) {
                m_views.append({view, view->viewport()});
                // Keys are delivered to the view but mouse events to its viewport, so both are
                // watched.
                view->installEventFilter(this);
                view->viewport()->installEventFilter(this);
            }
        }
        // Both views share one selection.
        if (QItemSelectionModel *selection = m_views.isEmpty() ? nullptr : m_views.first().view->selectionModel())
            connect(selection, &QItemSelectionModel::selectionChanged, this, [this, selection] { showSelected(selection); });
    }

protected:
    // Also sees the views' last events while the dialog destroys them: it compares before it asks.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The index stays invalid unless the event activates a row, and an invalid index is never
        // unlisted: everything else goes on to Qt. Returning true for our row keeps the event from
        // the view, which would otherwise activate it.
        for (const View &view : std::as_const(m_views)) {
            QModelIndex index;
            if (watched == view.view && event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    index = view.view->currentIndex();
            } else if (watched == view.viewport && isActivation(view.view, event)) {
                // The mouse position is relative to the viewport, as indexAt() expects. In the
                // tree any column will do, since all the cells of one of our rows carry the same
                // entry.
                index = view.view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            }
            if (m_model->isUnlisted(index)) {
                choose(view.view, index);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A left double-click always counts. A single click counts on release, and only under a style
    // that activates that way; with Ctrl or Shift held it remains a change of selection.
    static bool isActivation(const QAbstractItemView *view, const QEvent *event)
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
        return event->type() == QEvent::MouseButtonRelease
            && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton
            && static_cast<const QMouseEvent *>(event)->modifiers() == Qt::NoModifier
            && view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, view);
    }

    void choose(QAbstractItemView *view, const QModelIndex &index)
    {
        // Whole rows are selected because selectedRows(), which chosenFile() reads, leaves out
        // partly selected ones. The name is written after this, so it replaces whatever the change
        // of selection put in the field.
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (m_nameEdit)
            m_nameEdit->setText(m_model->nameOf(index));
        static_cast<QDialog *>(m_dialog)->accept(); // Qt's accept(), public in QDialog
    }

    void showSelected(const QItemSelectionModel *selection)
    {
        // While the field has the focus its text is the user's, and a selection that changes
        // meanwhile must not overwrite it.
        if (!m_nameEdit || m_nameEdit->hasFocus())
            return;
        const QModelIndexList rows = selection->selectedRows();
        // With no row or several selected the field is left as it is, and a listed row is left to
        // Qt.
        if (rows.size() == 1 && m_model->isUnlisted(rows.first()))
            m_nameEdit->setText(m_model->nameOf(rows.first()));
    }

    struct View
    {
        QAbstractItemView *view;
        // Stored so that eventFilter() can compare it without calling the view, which may be half
        // destroyed by then.
        QWidget *viewport;
    };

    QFileDialog *m_dialog;
    WithUnlistedFiles *m_model;
    // Becomes null when the dialog destroys the field, which can happen before this object goes.
    QPointer<QLineEdit> m_nameEdit;
    QList<View> m_views;
};
}

// A filter written "Sons (*.wav)|*.wav" is cut at the bar to "Sons (*.wav)", from which Qt takes
// the pattern *.wav that showFolder() applies to our rows as well. An empty lastName leaves
// nothing preselected.
OpenDialog::OpenDialog(QWidget *parent, const QString &filter, const QString &lastName)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("OpenDlg"));
    // Qt's own dialog: the same on every desktop.
    setOption(QFileDialog::DontUseNativeDialog);
    // This mode also accepts a name under which Qt finds no file, so the caller cannot take the
    // file's existence for granted.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The filters are written "description|pattern"; the description already holds the pattern.
    // Set before the model below reads it.
    setNameFilter(filter.section(QLatin1Char('|'), 0, 0));
    auto *model = new WithUnlistedFiles(this);
    setProxyModel(model);
    // Built after setProxyModel(), since giving the views a model gives them a new selection too,
    // and the constructor connects to the one it finds.
    new UnlistedChoice(this, model);
    // Qt's completer brings its list up again when the folder typed has been read, but only on a
    // folder model of its own; under a proxy a path typed faster than the folder is read got none.
    auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (auto *folders = qobject_cast<QFileSystemModel *>(model->sourceModel()); folders && edit && edit->completer()) {
        connect(folders, &QFileSystemModel::directoryLoaded, edit, [this, edit](const QString &loaded) {
            QCompleter *completer = edit->completer();
            const QString typed = edit->text();
            // The list is brought up only for someone typing in the field, and left alone if it is
            // already open.
            if (!edit->hasFocus() || typed.isEmpty() || !completer || completer->popup()->isVisible())
                return;
            // With /data shown and "sons/a" typed, the full path is /data/sons/a and its folder
            // /data/sons: the list opens when that folder has loaded, not for any other. Both
            // sides are cleaned so that a trailing slash or a ".." does not hide the match.
            const QString folder = QFileInfo(directory().absoluteFilePath(typed)).path();
            if (QDir::cleanPath(folder) == QDir::cleanPath(loaded))
                completer->complete();
        });
    }
    // Done last, so that the file is looked for in views that already have the filter and the
    // proxy.
    if (!lastName.isEmpty())
        selectFile(lastName);
}

::FileName OpenDialog::chosenFile() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return {};
    // One of our rows, picked in the list, is that very file, even beside a UTF-8 name that reads
    // the same; the dialog takes a selected row before the name field, and so do we.
    if (const auto *view = findChild<QAbstractItemView *>(QStringLiteral("listView"))) {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        // A listed row has no valid value for this role, so it falls through to the dialog's own
        // path below, as a typed name does.
        if (rows.size() == 1 && rows.first().data(NativeNameRole).isValid())
            return FileName::fromNative(rows.first().data(NativeNameRole).toByteArray());
    }
    return FileName::chosen(files.first());
}
