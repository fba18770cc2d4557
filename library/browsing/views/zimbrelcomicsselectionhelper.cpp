/*
 * Keeps a selection over an item model and answers questions about it by row number. setModel
 * builds a fresh selection model; the selecting methods write to it, and its change signal runs
 * bump, which raises the revision and emits selectionChanged. currentIndex, lastSelectedIndex and
 * selectedComicsInfo read through selectedRows, the last of them adding the rows up into a map.
 * Before a model is set, the selecting methods do nothing and the readers return empty results.
 */
#include "zimbrelcomicsselectionhelper.h"

#include <QLocale>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {
// Comic model roles read by the summary.
constexpr int NumPagesRole = 260;
// Nothing ties these numbers to the model at compile time: if a role moves there, the summary
// still compiles but reads other data.
constexpr int HashRole = 264;
constexpr int ReadColumnRole = 265;
constexpr int CurrentPageRole = 266;
constexpr int HasBeenOpenedRole = 268;
constexpr int CoverPathRole = 269;
constexpr int SeriesRole = 277;

// The comic hash carries the file size after its 40 digest digits.
quint64 sizeFromHash(const QString &hash)
{
    // 40 digits followed by "2048" give 2048; a text of 40 characters or fewer leaves nothing to
    // convert and gives 0.
    return hash.mid(40).toULongLong();
}
}

ZimbrelComicsSelectionHelper::ZimbrelComicsSelectionHelper(QObject *parent)
    : QObject(parent)
{
}

void ZimbrelComicsSelectionHelper::bump()
{
    ++m_revision;
    emit selectionChanged();
}

void ZimbrelComicsSelectionHelper::setModel(QAbstractItemModel *model)
{
    if (!model)
        return;
    m_model = model;
    // Deleting the old selection model also ends both connections made below, as it is the sender
    // of one and the context of the other. Resets of a former model therefore no longer reach
    // bump.
    delete m_selectionModel;
    m_selectionModel = new QItemSelectionModel(model, this);
    connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this, &ZimbrelComicsSelectionHelper::bump);
    // A reset of the model empties the selection without a selectionChanged.
    connect(model, &QAbstractItemModel::modelReset, m_selectionModel, [this] { bump(); });
    // The new selection model starts empty and emits nothing by itself, so listeners are told here
    // that the old selection is gone.
    bump();
}

bool ZimbrelComicsSelectionHelper::validRow(int row) const
{
    return m_model && m_selectionModel && row >= 0 && row < m_model->rowCount();
}

// Adds to what is selected, while selectOnly replaces it. A row out of range changes nothing.
void ZimbrelComicsSelectionHelper::selectIndex(int row) const
{
    if (validRow(row))
        m_selectionModel->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ZimbrelComicsSelectionHelper::selectOnly(int row) const
{
    if (validRow(row))
        m_selectionModel->select(m_model->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ZimbrelComicsSelectionHelper::deselectIndex(int row) const
{
    if (validRow(row))
        m_selectionModel->select(m_model->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

bool ZimbrelComicsSelectionHelper::isSelectedIndex(int row) const
{
    if (!m_model || !m_selectionModel)
        return false;
    return m_selectionModel->isSelected(m_model->index(row, 0));
}

void ZimbrelComicsSelectionHelper::clear() const
{
    if (m_selectionModel)
        m_selectionModel->clear();
}

int ZimbrelComicsSelectionHelper::numItemsSelected() const
{
    return m_selectionModel ? int(m_selectionModel->selectedRows().size()) : 0;
}

// The rows come in the order in which the selection model holds its ranges, so the last one need
// not be the lowest in the list.
int ZimbrelComicsSelectionHelper::lastSelectedIndex() const
{
    const QModelIndexList rows = selectedRows(0);
    return rows.isEmpty() ? -1 : rows.last().row();
}

// Takes the first selected row rather than the selection model's own current index, which select()
// does not move.
QModelIndex ZimbrelComicsSelectionHelper::currentIndex() const
{
    const QModelIndexList rows = selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void ZimbrelComicsSelectionHelper::selectAll() const
{
    if (!m_model || !m_selectionModel)
        return;
    const int count = m_model->rowCount();
    // An empty model has no first or last row to span a range.
    if (count == 0)
        return;
    // One range for the whole list changes the selection in a single step, with one signal instead
    // of one per row.
    m_selectionModel->select(QItemSelection(m_model->index(0, 0), m_model->index(count - 1, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QModelIndexList ZimbrelComicsSelectionHelper::selectedIndexes() const
{
    return m_selectionModel ? m_selectionModel->selectedIndexes() : QModelIndexList();
}

// Qt reports a row here only when all its columns are selected, which is why the selecting methods
// pass the Rows flag.
QModelIndexList ZimbrelComicsSelectionHelper::selectedRows(int column) const
{
    return m_selectionModel ? m_selectionModel->selectedRows(column) : QModelIndexList();
}

QVariantMap ZimbrelComicsSelectionHelper::selectedComicsInfo() const
{
    if (!m_model || !m_selectionModel)
        return {};
    QModelIndexList rows = selectedRows(0);
    // Sorted by row so that the covers collected below are the topmost ones, whatever the order of
    // selecting.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });

    int readCount = 0;
    int inProgressCount = 0;
    qlonglong pageCount = 0;
    int unknownPageCount = 0;
    quint64 bytes = 0;
    QSet<QString> series;
    QVariantList covers;
    for (const QModelIndex &row : std::as_const(rows)) {
        // Read wins over in progress, so a comic is counted in one group at most and the unread
        // remainder cannot fall below zero: 10 selected, 4 read and 3 in progress leave 3 unread.
        const bool read = row.data(ReadColumnRole).toBool();
        if (read)
            ++readCount;
        else if (row.data(HasBeenOpenedRole).toBool() && row.data(CurrentPageRole).toInt() > 0)
            ++inProgressCount;
        // A page count that is missing or below 1 is counted as unknown, so the caller can tell
        // that the total is incomplete.
        bool ok = false;
        const int pages = row.data(NumPagesRole).toInt(&ok);
        if (!ok || pages < 1)
            ++unknownPageCount;
        else
            pageCount += pages;
        bytes += sizeFromHash(row.data(HashRole).toString());
        // Trimmed first, so that a name of blanks is no series and stray spaces do not make two
        // series out of one.
        const QString name = row.data(SeriesRole).toString().trimmed();
        if (!name.isEmpty())
            series.insert(name);
        if (covers.size() < 3)
            covers.append(row.data(CoverPathRole));
    }

    QVariantMap info;
    const int count = int(rows.size());
    info.insert(QStringLiteral("count"), count);
    info.insert(QStringLiteral("readCount"), readCount);
    info.insert(QStringLiteral("inProgressCount"), inProgressCount);
    info.insert(QStringLiteral("unreadCount"), count - readCount - inProgressCount);
    info.insert(QStringLiteral("pageCount"), pageCount);
    info.insert(QStringLiteral("unknownPageCount"), unknownPageCount);
    // The traditional format divides by 1024 but writes kB and MB: 1536 bytes read 1.50 kB in an
    // English locale.
    info.insert(QStringLiteral("size"), QLocale().formattedDataSize(qint64(bytes), 2, QLocale::DataSizeTraditionalFormat));
    info.insert(QStringLiteral("seriesCount"), int(series.size()));
    // The key exists only when the named series come down to exactly one; comics without a series
    // do not prevent that.
    if (series.size() == 1)
        info.insert(QStringLiteral("seriesName"), *series.cbegin());
    info.insert(QStringLiteral("covers"), covers);
    return info;
}
