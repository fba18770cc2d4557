#ifndef DIALOGASKERS_H
#define DIALOGASKERS_H

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The questions the toolkit's dialogs put to the user, each a replaceable function so
// that tests answer them without a modal window. An empty member falls back to the real
// dialog. Plain value; GUI thread only.
struct DialogAskers {
    enum class MessageKind { Warning, Critical };

    // (parent, caption, start folder, filter) -> chosen path, or "" when cancelled.
    using FileAsker = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    using MessageAsker = std::function<void(QWidget *, MessageKind, const QString &, const QString &)>;
    // (parent, title, label, value, minimum, maximum, step) -> value, or nothing when cancelled.
    using IntAsker = std::function<std::optional<int>(QWidget *, const QString &, const QString &, int, int, int, int)>;
    // (parent, title, label, value, minimum, maximum, decimals, step).
    using DoubleAsker = std::function<std::optional<double>(QWidget *, const QString &, const QString &, double,
                                                            double, double, int, double)>;
    // (parent, title, initial colour, called with every colour tried while open)
    // -> the accepted colour, or nothing when cancelled.
    using ColorAsker = std::function<std::optional<QColor>(QWidget *, const QString &, const QColor &,
                                                           const std::function<void(const QColor &)> &)>;

    FileAsker openFile;
    FileAsker saveFile;
    // An existing folder; the filter is unused.
    FileAsker openDirectory;
    MessageAsker message;
    IntAsker askInt;
    DoubleAsker askDouble;
    ColorAsker askColor;

    // Every member set: the given one, else the real dialog.
    DialogAskers completed() const;
};

#endif
