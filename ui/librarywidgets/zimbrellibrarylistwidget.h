#ifndef ZIMBRELLIBRARYLISTWIDGET_H
#define ZIMBRELLIBRARYLISTWIDGET_H

#include <QList>
#include <QWidget>

class ZimbrelLibraryItemWidget;

// The side bar's list of libraries: rows kept in natural name order with exactly one row
// highlighted as current once any exists. Rows are owned by the list.
class ZimbrelLibraryListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelLibraryListWidget(QWidget *parent = nullptr);

    QList<ZimbrelLibraryItemWidget *> items;

public slots:
    void addItem(const QString &name, const QString &path);
    int findText(const QString &text) const;
    void setCurrentIndex(int index);
    int currentIndex() const;
    QString currentText() const;
    // An index that names no row is ignored.
    void removeItem(int index);
    void showContextMenu();
    void renameCurrentLibrary(const QString &newName);

signals:
    void currentIndexChanged(QString text);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int sortedPosition(const QString &name) const;
    void insertRow(int position, ZimbrelLibraryItemWidget *row);

    int current = -1;
};

#endif
