/*
 * Expands printf-like interface texts in a single left-to-right scan. Arguments are taken in order
 * from an initializer list or a QList, and one template serves both.
 */
#include "support/Format.h"

namespace lumaro {

namespace {

QString argAsText(const FormatArg& arg)
{
    if (const auto* s = std::get_if<QString>(&arg))
        return *s;
    return QString::number(std::get<qint64>(arg));
}

qint64 argAsNumber(const FormatArg& arg)
{
    if (const auto* n = std::get_if<qint64>(&arg))
        return *n;
    bool ok = false;
    // A text that is not a whole number counts as 0 for %d.
    const qint64 v = std::get<QString>(arg).toLongLong(&ok);
    return ok ? v : 0;
}

template <typename Args>
QString formatImpl(QStringView format, const Args& args)
{
    QString out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' as the last character is kept as it stands.
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QStringView rest = format.mid(i + 1);
        if (rest.startsWith(u'%')) {
            out.append(u'%');
            i += 1;
        } else if (rest.startsWith(u'@')) {
            if (next != args.end())
                out.append(argAsText(*next++));
            i += 1;
        } else if (rest.startsWith(u'd')) {
            if (next != args.end())
                out.append(QString::number(argAsNumber(*next++)));
            i += 1;
        } else if (rest.startsWith(u"02d")) {
            if (next != args.end()) {
                const qint64 v = argAsNumber(*next++);
                // Width 2 counts the sign, as printf does.
                QString digits = QString::number(v);
                // Example: 7 gives '07', 12 stays '12', and -5 stays '-5'.
                if (digits.size() < 2)
                    digits.prepend(u'0');
                out.append(digits);
            }
            // The index skips '02d' even when no argument was left, so the specifier vanishes
            // rather than being copied.
            i += 3;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString formatText(QStringView format, std::initializer_list<FormatArg> args)
{
    return formatImpl(format, args);
}

QString formatText(QStringView format, const QList<FormatArg>& args)
{
    return formatImpl(format, args);
}

} // namespace lumaro
