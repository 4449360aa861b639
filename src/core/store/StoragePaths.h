#pragma once

#include <QString>
#include <optional>

// Path rules of the storage folder: lexical standardisation, containment and the symbolic-link
// test that guards every deletion.
namespace lumaro::storagepaths {

// "." and ".." resolved, duplicate and trailing slashes removed; lexical, the disk is not asked.
QString standardized(const QString& path);

// True when `path` lies below `folder` (both standardised here); a folder is not inside itself.
bool isInside(const QString& path, const QString& folder);

// `relative` resolved under `folder`; none when it is empty, absolute, or resolves to the folder
// itself or anywhere outside it.
std::optional<QString> contained(const QString& relative, const QString& folder);

// True when any item from just below `base` down to `path` itself is a symbolic link, so that
// deleting `path` could reach outside the folder the caller checked.
bool passesThroughSymlink(const QString& path, const QString& base);

// True when the real place of `path` (links resolved) is `root`'s real place or lies inside it.
// For a path that does not exist yet, its deepest existing ancestor counts: that is where the
// missing folders would be made. A dangling link on the way counts as leading out.
bool staysInside(const QString& path, const QString& root);

// "/" split, empty parts ignored.
QString firstComponent(const QString& relativePath);
// Compared without regard to case and diacritics, as the backups compare "Credentials".
bool namesCredentials(const QString& name);

} // namespace lumaro::storagepaths
