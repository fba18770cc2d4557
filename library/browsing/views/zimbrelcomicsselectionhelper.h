#ifndef ZIMBRELCOMICSSELECTIONHELPER_H
#define ZIMBRELCOMICSSELECTIONHELPER_H

#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

// The selection over the comic model that the two QML views share, with the summary of a
// multiple selection shown by the grid's information panel. Owns its selection model, which
// is replaced with every new model; the model is not owned. GUI thread only.
class ZimbrelComicsSelectionHelper : public QObject
{
    Q_OBJECT
    // Grows with every change of the selection and every new model, so bindings that read
    // it re-evaluate.
    Q_PROPERTY(qulonglong selectionRevision READ selectionRevision NOTIFY selectionChanged)
public:
    explicit ZimbrelComicsSelectionHelper(QObject *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    QItemSelectionModel *selectionModel() const { return m_selectionModel; }
    qulonglong selectionRevision() const { return m_revision; }

    Q_INVOKABLE void selectIndex(int row) const;
    Q_INVOKABLE void selectOnly(int row) const;
    Q_INVOKABLE void deselectIndex(int row) const;
    Q_INVOKABLE bool isSelectedIndex(int row) const;
    Q_INVOKABLE void clear() const;
    Q_INVOKABLE int numItemsSelected() const;
    Q_INVOKABLE int lastSelectedIndex() const;
    Q_INVOKABLE QModelIndex currentIndex() const;
    Q_INVOKABLE void selectAll() const;
    Q_INVOKABLE QModelIndexList selectedIndexes() const;
    Q_INVOKABLE QModelIndexList selectedRows(int column) const;
    Q_INVOKABLE QModelIndexList selectedRows() const { return selectedRows(0); }

    // Counts, pages, size, series and the first three covers of the selected comics, in
    // row order.
    QVariantMap selectedComicsInfo() const;

signals:
    void selectionChanged();

private:
    bool validRow(int row) const;
    void bump();

    QPointer<QItemSelectionModel> m_selectionModel;
    QPointer<QAbstractItemModel> m_model;
    qulonglong m_revision = 0;
};

#endif
