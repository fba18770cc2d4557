#ifndef KDSTRINGSIGNALDEBOUNCER_H
#define KDSTRINGSIGNALDEBOUNCER_H

#include <QObject>
#include <QString>
#include <QTimer>

namespace KDToolBox {

// Trailing debouncer for a text: every throttle() restarts the quiet period and
// remembers the text; triggered() carries the last text once the period passes
// without another throttle(). Lives on its owner's thread.
class KDStringSignalDebouncer : public QObject
{
    Q_OBJECT
public:
    explicit KDStringSignalDebouncer(QObject *parent = nullptr);

    void setTimeout(int milliseconds);
    int timeout() const;

public slots:
    void throttle(const QString &text);

signals:
    void triggered(const QString &text);

private:
    QTimer m_timer;
    QString m_text;
};

} // namespace KDToolBox

#endif
