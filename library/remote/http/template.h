#ifndef QUENTRA_TEMPLATE_H
#define QUENTRA_TEMPLATE_H

#include <QString>

namespace quentra {

// A text rendered in place: variables "{name}", conditions "{if name}" /
// "{ifnot name}" ... "{else name}" ... "{end name}" and loops "{loop name}"
// ... "{end name}". After the calls the text is the page. Each call returns
// how many places it changed.
class Template : public QString
{
public:
    Template(const QString &source, const QString &sourceName);

    const QString &text() const { return *this; }
    const QString &sourceName() const { return m_sourceName; }

    int setVariable(const QString &name, const QString &value);
    int setCondition(const QString &name, bool value);
    int loop(const QString &name, int repetitions);

    // Warnings about markers that are not found; off by default.
    void enableWarnings(bool enable = true);

private:
    QString m_sourceName;
    bool m_warnings = false;
};

} // namespace quentra

#endif
