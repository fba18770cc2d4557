#ifndef EDITSHORTCUTITEMDELEGATE_H
#define EDITSHORTCUTITEMDELEGATE_H

#include <QItemDelegate>

// Edits a key-sequence cell with a KeySequenceLineEdit that sees every key, Tab, Return
// and Escape included; the edit ends through the editor's accept button or focus loss.
class EditShortcutItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit EditShortcutItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

public slots:
    void closeShortcutEditor();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};

#endif
