/*
 * Keeps library rows sorted by name and tracks which one is current. Positions in items and in the
 * layout must match, so insertRow changes both, and removal and renaming take a row out of both.
 * Selection goes through setCurrentIndex, which updates the rows' looks and then emits
 * currentIndexChanged with the name.
 */
#include "zimbrellibrarylistwidget.h"

#include "naturalorder.h"
#include "zimbrellibraryitemwidget.h"

#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

ZimbrelLibraryListWidget::ZimbrelLibraryListWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

int ZimbrelLibraryListWidget::sortedPosition(const QString &name) const
{
    int position = 0;
    for (const ZimbrelLibraryItemWidget *row : items) {
        // Stops at the first row that sorts after name, so an equal name goes behind the existing
        // ones: B added to A, B, C lands at 2. This relies on the rows being sorted already.
        if (naturalCollator.compare(name, row->name) < 0)
            break;
        ++position;
    }
    return position;
}

void ZimbrelLibraryListWidget::insertRow(int position, ZimbrelLibraryItemWidget *row)
{
    items.insert(position, row);
    // The cast holds because the constructor installs a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(position, row);
}

void ZimbrelLibraryListWidget::addItem(const QString &name, const QString &path)
{
    auto *row = new ZimbrelLibraryItemWidget(name, path, this);
    connect(row, &ZimbrelLibraryItemWidget::showOptions, this, &ZimbrelLibraryListWidget::showContextMenu);
    insertRow(sortedPosition(name), row);
}

int ZimbrelLibraryListWidget::findText(const QString &text) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i)->name == text)
            return i;
    }
    return -1;
}

void ZimbrelLibraryListWidget::setCurrentIndex(int index)
{
    if (index < 0 || index >= items.size())
        return;
    items.at(index)->select();
    current = index;
    // Deselects every other row instead of just the previous one, so the result does not depend on
    // the old value of current.
    for (int i = 0; i < items.size(); ++i) {
        if (i != index)
            items.at(i)->deselect();
    }
    emit currentIndexChanged(items.at(index)->name);
}

int ZimbrelLibraryListWidget::currentIndex() const
{
    return current;
}

QString ZimbrelLibraryListWidget::currentText() const
{
    if (current < 0 || current >= items.size())
        return {};
    return items.at(current)->name;
}

void ZimbrelLibraryListWidget::removeItem(int index)
{
    if (index < 0 || index >= items.size())
        return;
    // Taken out of the list first, so that setCurrentIndex cannot touch the row about to be
    // deleted. Whichever row goes, the first remaining one becomes current and is announced;
    // removing the last row emits nothing.
    ZimbrelLibraryItemWidget *row = items.takeAt(index);
    layout()->removeWidget(row);
    if (!items.isEmpty())
        setCurrentIndex(0);
    else
        current = -1;
    delete row;
}

void ZimbrelLibraryListWidget::showContextMenu()
{
    if (current < 0 || current >= items.size())
        return;
    ZimbrelLibraryItemWidget *row = items.at(current);
    const QPoint at = row->mapToGlobal(QPoint(row->width() - 8, row->height() / 2));
    QMenu menu;
    menu.addActions(actions());
    menu.exec(at);
}

void ZimbrelLibraryListWidget::renameCurrentLibrary(const QString &newName)
{
    if (current < 0 || current >= items.size())
        return;
    // The row leaves the list before its new place is sought, so it is not compared with itself.
    // Renaming A to D in A, B, C searches B, C and gives position 2. The same widget is put back,
    // so it keeps its highlight, and no signal is sent.
    ZimbrelLibraryItemWidget *row = items.takeAt(current);
    layout()->removeWidget(row);
    row->setName(newName);
    const int position = sortedPosition(newName);
    insertRow(position, row);
    current = position;
}

void ZimbrelLibraryListWidget::mousePressEvent(QMouseEvent *event)
{
    if (items.isEmpty())
        return;
    // childAt returns the innermost widget, such as a row's label, so the loop climbs to the
    // direct child of the list. A press outside the rows matches nothing and changes nothing.
    QWidget *child = childAt(event->position().toPoint());
    while (child && child->parentWidget() != this)
        child = child->parentWidget();
    for (int index = 0; index < items.size(); ++index) {
        if (items.at(index) == child) {
            if (index != current)
                setCurrentIndex(index);
            return;
        }
    }
}
