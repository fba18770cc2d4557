/*
 * Renders a template by searching the text for literal markers and replacing them in the string
 * itself, so each call works on what the earlier ones left. Loops have to be expanded before the
 * variables and conditions of their rows are set, because the numbered row names exist only
 * afterwards. A block without its end marker is logged and left in the text, whether or not
 * warnings are enabled.
 */
#include "template.h"

#include "httplog.h"

namespace quentra {

Template::Template(const QString &source, const QString &sourceName)
    : QString(source)
    , m_sourceName(sourceName)
{
}

void Template::enableWarnings(bool enable)
{
    m_warnings = enable;
}

int Template::setVariable(const QString &name, const QString &value)
{
    int count = 0;
    const QString variable = QLatin1Char('{') + name + QLatin1Char('}');
    qsizetype start = indexOf(variable);
    while (start >= 0) {
        replace(start, variable.size(), value);
        ++count;
        // The search goes on behind the inserted value, so a value that contains its own marker,
        // such as "{name}" for name, is left as text and cannot loop forever.
        start = indexOf(variable, start + value.size());
    }
    if (count == 0 && m_warnings) {
        QLOG_WARN() << QStringLiteral("Template: missing variable %1 in %2").arg(variable, m_sourceName);
    }
    return count;
}

int Template::setCondition(const QString &name, bool value)
{
    int count = 0;
    const QString startTag = QStringLiteral("{if %1}").arg(name);
    const QString elseTag = QStringLiteral("{else %1}").arg(name);
    const QString endTag = QStringLiteral("{end %1}").arg(name);
    const QString startTagNot = QStringLiteral("{ifnot %1}").arg(name);

    // Both tags share one "{else}" and one "{end}" form; keepFirst says whether the part before
    // the else is the one to keep. An if with a true value and an ifnot with a false one keep it.
    auto handle = [&](const QString &tag, bool keepFirst) {
        qsizetype start = indexOf(tag);
        while (start >= 0) {
            const qsizetype end = indexOf(endTag, start + tag.size());
            if (end < 0) {
                QLOG_WARN() << QStringLiteral("Template: missing condition end %1 in %2").arg(tag, m_sourceName);
                return;
            }
            ++count;
            qsizetype elsePos = indexOf(elseTag, start + tag.size());
            // An else behind this block's end belongs to a later block of the same name.
            if (elsePos > end)
                elsePos = -1;
            // Stays empty when the condition fails and there is no else part, so the whole block
            // disappears.
            QString kept;
            if (keepFirst) {
                kept = mid(start + tag.size(), (elsePos >= 0 ? elsePos : end) - start - tag.size());
            } else if (elsePos >= 0) {
                kept = mid(elsePos + elseTag.size(), end - elsePos - elseTag.size());
            }
            replace(start, end - start + endTag.size(), kept);
            // The search resumes at the start of the kept text, which may itself contain the tag.
            // Each round removes a start and an end marker, so the loop comes to an end.
            start = indexOf(tag, start);
        }
    };
    handle(startTag, value);
    handle(startTagNot, !value);
    if (count == 0 && m_warnings) {
        QLOG_WARN() << QStringLiteral("Template: missing condition %1 or %2 in %3").arg(startTag, startTagNot, m_sourceName);
    }
    return count;
}

int Template::loop(const QString &name, int repetitions)
{
    int count = 0;
    const QString startTag = QStringLiteral("{loop %1}").arg(name);
    const QString elseTag = QStringLiteral("{else %1}").arg(name);
    const QString endTag = QStringLiteral("{end %1}").arg(name);
    qsizetype start = indexOf(startTag);
    while (start >= 0) {
        const qsizetype end = indexOf(endTag, start + startTag.size());
        if (end < 0) {
            QLOG_WARN() << QStringLiteral("Template: missing loop end %1 in %2").arg(startTag, m_sourceName);
            break;
        }
        ++count;
        qsizetype elsePos = indexOf(elseTag, start + startTag.size());
        if (elsePos > end)
            elsePos = -1;
        QString result;
        // Zero or negative repetitions leave the else part, or nothing.
        if (repetitions < 1) {
            if (elsePos >= 0)
                result = mid(elsePos + elseTag.size(), end - elsePos - elseTag.size());
        } else {
            const QString body = mid(start + startTag.size(), (elsePos >= 0 ? elsePos : end) - start - startTag.size());
            for (int i = 0; i < repetitions; ++i) {
                QString row = body;
                const QString number = QString::number(i);
                // Each row gets its own names, counted from 0: for the loop "row", "{row.title}"
                // becomes "{row0.title}", then "{row1.title}", and "{if row.last}" becomes "{if
                // row0.last}". Nested loops are renamed the same way and are expanded by a later
                // call with the numbered name.
                for (const char *prefix : { "{", "{if ", "{ifnot ", "{else ", "{end ", "{loop " }) {
                    const QString marker = QLatin1String(prefix) + name + QLatin1Char('.');
                    row.replace(marker, QLatin1String(prefix) + name + number + QLatin1Char('.'));
                }
                result += row;
            }
        }
        replace(start, end - start + endTag.size(), result);
        start = indexOf(startTag, start);
    }
    if (count == 0 && m_warnings) {
        QLOG_WARN() << QStringLiteral("Template: missing loop %1 in %2").arg(startTag, m_sourceName);
    }
    return count;
}

} // namespace quentra
