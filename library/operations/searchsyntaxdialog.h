#ifndef SEARCHSYNTAXDIALOG_H
#define SEARCHSYNTAXDIALOG_H

#include <QDialog>

class QSortFilterProxyModel;
class QTreeView;
class QTreeWidget;

// Explains the search language: a quick guide, a filterable table of every search field
// and copyable example queries. Reads and changes nothing; GUI thread only.
class SearchSyntaxDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SearchSyntaxDialog(QWidget *parent = nullptr);

private:
    QWidget *buildGuideTab();
    QWidget *buildFieldsTab();
    QWidget *buildExamplesTab();
    void showExampleMenu(const QPoint &position);

    QSortFilterProxyModel *m_fieldsProxy = nullptr;
    QTreeView *m_fieldsView = nullptr;
    QTreeWidget *m_examples = nullptr;
};

#endif
