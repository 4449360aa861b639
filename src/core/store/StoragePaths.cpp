/*
 * Resolves relative paths under a storage folder and tells whether a path really stays within it.
 * Paths are first cleaned, then compared by whole components. Checks run from a textual prefix
 * test up to walking the disk for symbolic links and canonical locations. A name check also spots
 * "Credentials" in any case or accent form.
 */
#include "store/StoragePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace lumaro::storagepaths {

QString standardized(const QString& path)
{
    // An empty path stays empty, so the callers' emptiness tests still hold.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path);
}

bool isInside(const QString& path, const QString& folder)
{
    const QString p = standardized(path);
    const QString f = standardized(folder);
    if (f.isEmpty() || p.isEmpty())
        return false;
    const QString prefix = f.endsWith(u'/') ? f : f + u'/';
    // The prefix ends in a slash, so "/lib/bc" is not inside "/lib/b". The size test leaves out
    // the folder itself.
    return p.size() > prefix.size() && p.startsWith(prefix) && !p.startsWith(prefix + QStringLiteral("../"))
        && p != prefix + QStringLiteral("..");
}

std::optional<QString> contained(const QString& relative, const QString& folder)
{
    // An absolute path is refused outright. Escapes are caught after cleaning: "a/../../x" under
    // "/lib" becomes "/x", which fails the containment test.
    if (relative.isEmpty() || relative.startsWith(u'/'))
        return std::nullopt;
    const QString f = standardized(folder);
    const QString resolved = standardized(f + u'/' + relative);
    if (!isInside(resolved, f))
        return std::nullopt;
    return resolved;
}

bool passesThroughSymlink(const QString& path, const QString& base)
{
    const QString b = standardized(base);
    const QString p = standardized(path);
    // A path outside the base counts as passing through a link, so callers refuse it too.
    if (!isInside(p, b))
        return true;
    // For base "/lib" and path "/lib/a/b", this tests "/lib/a" and then "/lib/a/b". The base
    // itself is not tested.
    const QStringList parts = p.mid(b.size() + (b.endsWith(u'/') ? 0 : 1)).split(u'/', Qt::SkipEmptyParts);
    QString current = b;
    for (const QString& part : parts) {
        current += u'/' + part;
        if (QFileInfo(current).isSymLink())
            return true;
    }
    return false;
}

bool staysInside(const QString& path, const QString& root)
{
    const QString r = standardized(QFileInfo(root).absoluteFilePath());
    QString p = standardized(QFileInfo(path).absoluteFilePath());
    if (p != r && !isInside(p, r))
        return false;
    // Climbs from the path to its nearest existing ancestor and compares that ancestor's real
    // location with the root's.
    for (;;) {
        const QFileInfo info(p);
        if (info.exists()) {
            // Resolved only now: the root may have been made (by the writer thread) since the walk began.
            const QString realRoot = QFileInfo(r).canonicalFilePath();
            if (realRoot.isEmpty())
                return false; // the root is missing but something below it exists: a link made it
            const QString real = info.canonicalFilePath();
            return real == realRoot || isInside(real, realRoot);
        }
        if (info.isSymLink())
            return false; // dangling
        if (p == r)
            return true; // nothing exists yet; whatever is made will be made below the root
        p = QFileInfo(p).absolutePath();
    }
}

QString firstComponent(const QString& relativePath)
{
    const QStringList parts = relativePath.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

bool namesCredentials(const QString& name)
{
    // Drop combining marks after canonical decomposition, then compare case-insensitively.
    QString folded;
    // Decomposing first lets the accent of "Crédentials" be dropped, so the name still matches.
    for (const QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            folded.append(c);
    return folded.compare(QStringLiteral("Credentials"), Qt::CaseInsensitive) == 0;
}

} // namespace lumaro::storagepaths
