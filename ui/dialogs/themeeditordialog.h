#ifndef THEMEEDITORDIALOG_H
#define THEMEEDITORDIALOG_H

#include "dialogaskers.h"

#include <QDialog>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Edits one theme document: the meta fields in a form, every other value in a tree of
// sections and keys. Each change is announced with the whole document for a live preview;
// storing is the owner's job ("Save and apply"), files are exported and loaded here.
// Works on either program's sections. Not themed; GUI thread only.
class ThemeEditorDialog : public QDialog
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole,
        ColorRole = Qt::UserRole + 1,
        BoolRole = Qt::UserRole + 2,
        NumberRole = Qt::UserRole + 3,
    };

    explicit ThemeEditorDialog(const QJsonObject &params, QWidget *parent = nullptr);

    // Writes id into the document's meta and shows it; emits nothing.
    void setThemeId(const QString &id);
    void setAskers(const DialogAskers &askers);

    QJsonObject document() const { return m_document; }
    // The value row at path, or null.
    QTreeWidgetItem *itemForPath(const QStringList &path) const;
    // What a double-click on the row does.
    void editItem(QTreeWidgetItem *item);

    QTreeWidget *tree;
    QLineEdit *searchField;
    QLabel *idLabel;
    QLineEdit *displayNameEdit;
    QComboBox *variantBox;
    QPushButton *expandButton;
    QPushButton *collapseButton;
    QPushButton *flashButton;
    QPushButton *saveButton;
    QPushButton *exportButton;
    QPushButton *loadButton;
    QPushButton *closeButton;

signals:
    void themeJsonChanged(QJsonObject params);
    void saveToLibraryRequested(QJsonObject json);

private:
    void fillMetaForm();
    void fillTree(QTreeWidgetItem *parent, const QJsonObject &object, const QStringList &path);
    void rebuildTree();
    void writeMeta(const QString &key, const QJsonValue &value);
    void applyColor(QTreeWidgetItem *item, const QColor &color);
    void showSwatch(QTreeWidgetItem *item, const QColor &color);
    void showBool(QTreeWidgetItem *item, bool value);
    void showNumber(QTreeWidgetItem *item, double value);
    void writeAt(QTreeWidgetItem *item, const QJsonValue &value);
    void filter(const QString &text);
    void startFlash();
    void endFlash();
    void exportToFile();
    void loadFromFile();
    void announce();

    QJsonObject m_document;
    DialogAskers m_askers;
    QTreeWidgetItem *m_flashItem = nullptr;
    QJsonValue m_flashValue = QJsonValue::Null;
};

// "backgroundColor" -> "Background color", "HTMLColor" -> "Html color".
QString humanizeThemeKey(const QString &key);
// Creates missing levels; a non-object on the way becomes an object; an empty path does nothing.
void setJsonValueAtPath(QJsonObject &object, const QStringList &path, const QJsonValue &value);
// Undefined when a level is missing.
QJsonValue jsonValueAtPath(const QJsonObject &object, const QStringList &path);
// "#RRGGBB" when opaque, else "#AARRGGBB"; upper-case.
QString themeEditorColorText(const QColor &color);

#endif
