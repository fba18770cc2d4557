#include "librarydialogparts.h"

#include <QCoreApplication>

#include <algorithm>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace LibraryDialogParts {

bool isWritableFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isWritable();
}

bool isValidLibraryName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString invalidLibraryNameTitle()
{
    return QCoreApplication::translate("LibraryWindow", "Invalid library name");
}

QString invalidLibraryNameText()
{
    return QCoreApplication::translate("LibraryWindow",
                                       "A library name cannot be empty and cannot contain \"/\", \"\\\", \"..\" or "
                                       "control characters.");
}

QPushButton *findButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setText(QString());
    return button;
}

QProgressBar *busyIndicator(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setMinimum(0);
    bar->setMaximum(0);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

QLabel *imageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

}
