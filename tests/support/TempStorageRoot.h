#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary home for one test: XDG_DATA_HOME and XDG_CONFIG_HOME point into it while it lives,
// so the default storage root ("<data>/Lumaro") and every settings file stay inside.
class TempStorageRoot {
public:
    TempStorageRoot();
    ~TempStorageRoot();
    TempStorageRoot(const TempStorageRoot&) = delete;
    TempStorageRoot& operator=(const TempStorageRoot&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString base() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    // The storage root the application would use: <data>/Lumaro.
    QString root() const { return dataHome() + QStringLiteral("/Lumaro"); }
    // A scratch folder beside the root for source files and backups.
    QString scratch() const { return m_dir.path() + QStringLiteral("/scratch"); }

    // Writes a file (creating folders); returns its path.
    static QString writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray readFile(const QString& path);
    // Makes `to` a copy of the folder `from`, hidden files too; what was at `to` before goes.
    static void copyFolder(const QString& from, const QString& to);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
    bool m_hadData = false;
    bool m_hadConfig = false;
};
