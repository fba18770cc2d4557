/*
 * Asks for a label name and one colour out of a fixed list. The row number ties everything
 * together: the same index selects the translated text, the untranslated name and, through that
 * name, the theme's icon. exec() resets the widgets on each run, so one dialog object can be used
 * again.
 */
#include "addlabeldialog.h"

#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Has to match colorTexts entry for entry: row 4 shows the translation of "cyan" and takes the
// icon stored under "cyan".
const QStringList AddLabelDialog::colorNames = {
    QStringLiteral("red"),    QStringLiteral("orange"), QStringLiteral("yellow"), QStringLiteral("green"),
    QStringLiteral("cyan"),   QStringLiteral("blue"),   QStringLiteral("violet"), QStringLiteral("purple"),
    QStringLiteral("pink"),   QStringLiteral("white"),  QStringLiteral("light"),  QStringLiteral("dark"),
};

namespace {

// The translations of colorNames, so that the translation tools see every name.
const char *const colorTexts[] = {
    QT_TRANSLATE_NOOP("AddLabelDialog", "red"),    QT_TRANSLATE_NOOP("AddLabelDialog", "orange"),
    QT_TRANSLATE_NOOP("AddLabelDialog", "yellow"), QT_TRANSLATE_NOOP("AddLabelDialog", "green"),
    QT_TRANSLATE_NOOP("AddLabelDialog", "cyan"),   QT_TRANSLATE_NOOP("AddLabelDialog", "blue"),
    QT_TRANSLATE_NOOP("AddLabelDialog", "violet"), QT_TRANSLATE_NOOP("AddLabelDialog", "purple"),
    QT_TRANSLATE_NOOP("AddLabelDialog", "pink"),   QT_TRANSLATE_NOOP("AddLabelDialog", "white"),
    QT_TRANSLATE_NOOP("AddLabelDialog", "light"),  QT_TRANSLATE_NOOP("AddLabelDialog", "dark"),
};

}

AddLabelDialog::AddLabelDialog(QWidget *parent)
    : QDialog(parent)
    , nameEdit(new QLineEdit(this))
    , colorList(new QListWidget(this))
    , acceptButton(new QPushButton(tr("accept"), this))
    , cancelButton(new QPushButton(tr("cancel"), this))
{
    for (const char *name : colorTexts)
        colorList->addItem(tr(name));
    colorList->setMinimumHeight(225);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Label name:"), this));
    layout->addWidget(nameEdit);
    layout->addWidget(new QLabel(tr("Choose a color:"), this));
    layout->addWidget(colorList);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    setModal(true);
    setMinimumHeight(340);

    connect(nameEdit, &QLineEdit::textChanged, this, &AddLabelDialog::validateName);
    // Closing a QDialog rejects it, so exec() then returns QDialog::Rejected.
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because restyle() works on the list rows filled in above.
    watchTheme(this);
}

int AddLabelDialog::exec()
{
    nameEdit->clear();
    colorList->clearSelection();
    // Set explicitly because clear() emits no textChanged when the field is already empty, as on
    // the first run, and validateName() would not be called.
    acceptButton->setEnabled(false);
    // Makes sure a row is current, so accepting without touching the list yields row 0.
    colorList->setCurrentRow(0);
    return QDialog::exec();
}

void AddLabelDialog::validateName(const QString &name)
{
    // Nothing is trimmed, so a single space counts as a name.
    acceptButton->setEnabled(!name.isEmpty());
}

void AddLabelDialog::restyle(const Theme &theme)
{
    for (int row = 0; row < colorList->count() && row < colorNames.size(); ++row) {
        // Looked up by the untranslated name, as the item's own text changes with the language. A
        // colour the theme has no icon for keeps the icon it had.
        const auto icon = theme.readingListIcons.labelIcons.constFind(colorNames.at(row));
        if (icon != theme.readingListIcons.labelIcons.constEnd())
            colorList->item(row)->setIcon(*icon);
    }
    colorList->setStyleSheet(QStringLiteral("QListWidget {border : none;}"));
}
