/*
 * Exercises LocalEncryptedCredentialStore against a real temporary folder, where each save seals a
 * secret into a per-account file beside a 32-byte master key shared by every account in that
 * folder. The tests check results on disk directly through stat and raw file bytes: permission
 * modes, link counts, inode numbers, sizes and file counts. The damaged, foreign, missing or
 * wrong-length keys and files tested here must surface as KeychainCredentialError::invalidData.
 * The folder and link problems tested here must surface as CredentialFileError. A per-test init
 * wipes the store's folder, so every case starts with no master key.
 */
#include "ai/LocalEncryptedCredentialStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumaro;

namespace {

// Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
// mask, or -1 when stat fails, so a missing path can never match an expected mode such as 0600.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// An unopenable or missing file yields an empty array, so size checks on it read 0 instead of
// failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Truncates before writing so shorter damaged contents fully replace the old bytes; a failed open
// marks the current test failed and returns before writing.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// True only when the call throws a KeychainCredentialError equal to invalidData; returning
// normally or throwing any other type, CredentialFileError included, counts as false.
template <typename F>
bool throwsInvalidData(F&& f)
{
    try {
        f();
    } catch (const KeychainCredentialError& e) {
        return e == KeychainCredentialError::invalidData();
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace

// m_tmp lives as long as the test object, so it is shared by every test function and data row;
// only the Lumaro subtree is reset between them.
class TestCredentialStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // The store root sits two levels below the temporary folder so the mode of the intermediate
    // Lumaro folder it creates can be checked too.
    QString root() const { return m_tmp.path() + QStringLiteral("/Lumaro/Credentials"); }
    QString masterKey() const { return root() + QStringLiteral("/credentials.masterkey"); }

private Q_SLOTS:
    // Runs before each test function and each data row, removing any master key and credentials
    // left by the previous case.
    void init()
    {
        QDir(m_tmp.path() + QStringLiteral("/Lumaro")).removeRecursively();
    }

    void firstSaveCreatesPrivateFolderKeyAndFile()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("sk-secret"), QStringLiteral("ai-provider-A"));
        QCOMPARE(modeOf(root()), 0700);
        // The intermediate folder the store creates on the way to its root must be private as
        // well, not just the root.
        QCOMPARE(modeOf(m_tmp.path() + QStringLiteral("/Lumaro")), 0700);
        QCOMPARE(modeOf(masterKey()), 0600);
        QCOMPARE(readAll(masterKey()).size(), 32);
        const QString file = store.credentialFilePath(QStringLiteral("ai-provider-A"));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(store.loadSecret(QStringLiteral("ai-provider-A")), std::optional<QString>(QStringLiteral("sk-secret")));
        // Nothing of the secret or the account is readable on disk.
        QVERIFY(!readAll(file).contains("sk-secret"));
        // No temporary files are left behind.
        QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void fileNameIsSha256OfAccount()
    {
        LocalEncryptedCredentialStore store(root());
        // Pins the exact on-disk name, so any change in how names are derived would orphan
        // credential files already saved.
        QCOMPARE(QFileInfo(store.credentialFilePath(QStringLiteral("abc"))).fileName(),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.credential"));
        QSet<QString> names;
        // The empty account is included to show it still maps to its own distinct name; five
        // inputs must give five distinct paths.
        for (const char* account : {"a", "b", "ai-provider-1", "ai-provider-2", ""})
            names.insert(store.credentialFilePath(QString::fromLatin1(account)));
        QCOMPARE(names.size(), 5);
        // The same account must map to the same path on every call, or saved secrets could not be
        // found again.
        QCOMPARE(store.credentialFilePath(QStringLiteral("a")), store.credentialFilePath(QStringLiteral("a")));
    }

    void loadingAndDeletingUnknownAccounts()
    {
        LocalEncryptedCredentialStore store(root());
        // With false as the second argument, loading an unknown account returns nullopt and leaves
        // no master key behind; the lost-key case below shows a default load does create one.
        QCOMPARE(store.loadSecret(QStringLiteral("never"), false), std::nullopt);
        QVERIFY(!QFile::exists(masterKey()));
        // Deleting an account that was never saved must return without throwing.
        store.deleteSecret(QStringLiteral("never"));
    }

    void savingTwiceUsesNewNonce()
    {
        LocalEncryptedCredentialStore store(root());
        const QString account = QStringLiteral("acc");
        store.saveSecret(QStringLiteral("same"), account);
        const QByteArray first = readAll(store.credentialFilePath(account));
        store.saveSecret(QStringLiteral("same"), account);
        const QByteArray second = readAll(store.credentialFilePath(account));
        // Two saves of the same secret must produce different file bytes, so identical secrets
        // cannot be spotted by comparing files.
        QVERIFY(first != second);
        QCOMPARE(store.loadSecret(account), std::optional<QString>(QStringLiteral("same")));
        // The secret mixes Japanese text with a character outside the Basic Multilingual Plane,
        // which QString holds as a surrogate pair, and must round-trip unchanged.
        store.saveSecret(QStringLiteral("キー🔑"), account);
        QCOMPARE(store.loadSecret(account), std::optional<QString>(QStringLiteral("キー🔑")));
    }

    void emptySecretIs28Bytes()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QString(), QStringLiteral("empty"));
        // An empty secret gives the fixed 28-byte overhead, so any file shorter than this, such as
        // the 27-byte case below, cannot be a valid sealed file.
        QCOMPARE(readAll(store.credentialFilePath(QStringLiteral("empty"))).size(), 28);
        QCOMPARE(store.loadSecret(QStringLiteral("empty")), std::optional<QString>(QString()));
    }

    void deleteRemovesOnlyTheAccount()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("one"), QStringLiteral("a"));
        store.saveSecret(QStringLiteral("two"), QStringLiteral("b"));
        store.deleteSecret(QStringLiteral("a"));
        QCOMPARE(store.loadSecret(QStringLiteral("a")), std::nullopt);
        QCOMPARE(store.loadSecret(QStringLiteral("b")), std::optional<QString>(QStringLiteral("two")));
        // The master key is shared by all accounts, so deleting one account must leave it in
        // place.
        QVERIFY(QFile::exists(masterKey()));
    }

    void wrongLengthMasterKeyIsInvalidData_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("31") << 31;
        QTest::newRow("33") << 33;
        QTest::newRow("0") << 0;
    }
    void wrongLengthMasterKeyIsInvalidData()
    {
        QFETCH(int, length);
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        // The bad key is written after a save so a credential file exists to be read with it.
        writeAll(masterKey(), QByteArray(length, 'k'));
        QVERIFY(throwsInvalidData([&] { store.loadSecret(QStringLiteral("a")); }));
        // A damaged key blocks new saves as well as reads, even for another account.
        QVERIFY(throwsInvalidData([&] { store.saveSecret(QStringLiteral("w"), QStringLiteral("b")); }));
        // The damaged key is reported, never replaced.
        QCOMPARE(readAll(masterKey()), QByteArray(length, 'k'));
    }

    void lostMasterKeyMakesOldSecretsUnreadable()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("old"), QStringLiteral("a"));
        QVERIFY(QFile::remove(masterKey()));
        QVERIFY(throwsInvalidData([&] { store.loadSecret(QStringLiteral("a")); }));
        // The default load that failed has created a fresh 32-byte key, which then lets a new save
        // and load succeed while the old secret stays lost.
        QCOMPARE(readAll(masterKey()).size(), 32);
        store.saveSecret(QStringLiteral("new"), QStringLiteral("a"));
        QCOMPARE(store.loadSecret(QStringLiteral("a")), std::optional<QString>(QStringLiteral("new")));
    }

    void damagedCredentialFileIsInvalidData_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("27 bytes") << "truncate27";
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("flipped tag") << "flipLast";
        QTest::newRow("empty") << "empty";
        QTest::newRow("huge") << "huge";
    }
    void damagedCredentialFileIsInvalidData()
    {
        QFETCH(QString, damage);
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("secret-value"), QStringLiteral("a"));
        const QString file = store.credentialFilePath(QStringLiteral("a"));
        QByteArray bytes = readAll(file);
        // Damage kinds: cut to 27 bytes, one bit flipped inside the contents, the high bit of the
        // last byte flipped, emptied, or replaced by 2 MiB of filler; each must be reported as
        // invalidData.
        if (damage == QLatin1String("truncate27"))
            bytes = bytes.left(27);
        else if (damage == QLatin1String("flip"))
            bytes[14] = char(bytes[14] ^ 0x01);
        else if (damage == QLatin1String("flipLast"))
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x80);
        else if (damage == QLatin1String("empty"))
            bytes.clear();
        else
            bytes = QByteArray(2 * 1024 * 1024, 'x');
        writeAll(file, bytes);
        QVERIFY(throwsInvalidData([&] { store.loadSecret(QStringLiteral("a")); }));
    }

    void secretSealedWithAnotherKeyIsInvalidData()
    {
        LocalEncryptedCredentialStore first(root());
        // The second store has its own root, so it creates its own master key.
        LocalEncryptedCredentialStore second(m_tmp.path() + QStringLiteral("/Lumaro/Other"));
        first.saveSecret(QStringLiteral("x"), QStringLiteral("a"));
        second.saveSecret(QStringLiteral("y"), QStringLiteral("a"));
        // The destination is removed first because QFile::copy does not overwrite an existing
        // file.
        QVERIFY(QFile::remove(first.credentialFilePath(QStringLiteral("a"))));
        QVERIFY(QFile::copy(second.credentialFilePath(QStringLiteral("a")), first.credentialFilePath(QStringLiteral("a"))));
        // The copied file is well formed but sealed under the other key, so opening it must still
        // fail as invalidData.
        QVERIFY(throwsInvalidData([&] { first.loadSecret(QStringLiteral("a")); }));
    }

    void symbolicLinkInPlaceOfCredentialIsRefused()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        const QString file = store.credentialFilePath(QStringLiteral("b"));
        // A symbolic link at the credential path points at the master key; following it would read
        // the key bytes as a credential, so the store must refuse the link with
        // CredentialFileError.
        QVERIFY(QFile::link(masterKey(), file));
        QVERIFY_THROWS_EXCEPTION(CredentialFileError, store.loadSecret(QStringLiteral("b")));
    }

    void folderPermissionsAreRestored()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        // Opens the folder to others for reading and searching, giving mode 0705.
        QVERIFY(QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));
        store.saveSecret(QStringLiteral("w"), QStringLiteral("a"));
        QCOMPARE(modeOf(root()), 0700);
    }

    // A master key or credential file that became readable by others is made private again
    // when it is read, and still opens.
    void filePermissionsAreRestoredOnRead()
    {
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        const QString credential = store.credentialFilePath(QStringLiteral("a"));
        for (const QString& path : {masterKey(), credential})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        // Reading both files restores them to 0600 while still returning the secret.
        QCOMPARE(store.loadSecret(QStringLiteral("a")), QStringLiteral("v"));
        QCOMPARE(modeOf(masterKey()), 0600);
        QCOMPARE(modeOf(credential), 0600);
    }

    // A master key or credential file with a second link (a backup made with links) that others
    // can read gets a private copy under its own name, on a read and on a tidy: the other name
    // keeps the old file as its owner left it.
    void aFileWithASecondLinkGetsAPrivateCopy_data()
    {
        QTest::addColumn<bool>("theMasterKey");
        QTest::addColumn<bool>("tidied");
        QTest::newRow("master key, read") << true << false;
        QTest::newRow("key file, read") << false << false;
        QTest::newRow("master key, tidied") << true << true;
        QTest::newRow("key file, tidied") << false << true;
    }
    void aFileWithASecondLinkGetsAPrivateCopy()
    {
        QFETCH(bool, theMasterKey);
        QFETCH(bool, tidied);
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        const QString live = theMasterKey ? masterKey() : store.credentialFilePath(QStringLiteral("a"));
        const QString other = m_tmp.path() + QStringLiteral("/backup");
        // The backup lies outside Lumaro, so init does not remove it between data rows, and link
        // would fail if the previous row's file were still there.
        QFile::remove(other);
        QVERIFY(::link(QFile::encodeName(live).constData(), QFile::encodeName(other).constData()) == 0);
        // Both names share one inode, so this chmod makes the live file readable by others too.
        QVERIFY(::chmod(QFile::encodeName(other).constData(), 0644) == 0);
        struct stat before { };
        QVERIFY(::stat(QFile::encodeName(other).constData(), &before) == 0);
        QCOMPARE(before.st_nlink, nlink_t(2));
        const QByteArray contents = readAll(live);

        if (tidied)
            LocalEncryptedCredentialStore::tidyFolder(root());
        QCOMPARE(store.loadSecret(QStringLiteral("a")), QStringLiteral("v"));

        struct stat now { };
        QVERIFY(::stat(QFile::encodeName(live).constData(), &now) == 0);
        QCOMPARE(int(now.st_mode & 07777), 0600);
        QCOMPARE(now.st_nlink, nlink_t(1));
        // A new inode proves the store replaced the file with a private copy; changing the mode of
        // the shared inode would also have changed the backup's mode.
        QVERIFY(now.st_ino != before.st_ino);
        QCOMPARE(readAll(live), contents);
        struct stat kept { };
        QVERIFY(::stat(QFile::encodeName(other).constData(), &kept) == 0);
        // The backup keeps the original inode, its 0644 mode and the same contents, now as its
        // only link.
        QCOMPARE(kept.st_ino, before.st_ino);
        QCOMPARE(int(kept.st_mode & 07777), 0644);
        QCOMPARE(kept.st_nlink, nlink_t(1));
        QCOMPARE(readAll(other), contents);
        // No temporary is left beside it.
        QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void unwritableFolderThrowsFileError()
    {
        // Permission bits do not stop a process running as root, so the failure this test expects
        // could not happen.
        if (::geteuid() == 0)
            QSKIP("root ignores folder permissions");
        LocalEncryptedCredentialStore store(root());
        store.saveSecret(QStringLiteral("v"), QStringLiteral("a"));
        QVERIFY(QFile::setPermissions(root(), QFile::ReadOwner | QFile::ExeOwner));
        // The folder is made 0700 again on every save, so take away the parent instead.
        QFile::setPermissions(m_tmp.path() + QStringLiteral("/Lumaro"), QFile::ReadOwner | QFile::ExeOwner);
        // Creating this new root needs write access to the parent, which the line above took away.
        LocalEncryptedCredentialStore other(m_tmp.path() + QStringLiteral("/Lumaro/New"));
        QVERIFY_THROWS_EXCEPTION(CredentialFileError, other.saveSecret(QStringLiteral("v"), QStringLiteral("a")));
        // Write access is given back so init and the temporary folder's cleanup can remove the
        // tree.
        QFile::setPermissions(m_tmp.path() + QStringLiteral("/Lumaro"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void sharedTemporaryFolderIsRefused()
    {
        // A store rooted directly at the system temporary folder must refuse to save there.
        LocalEncryptedCredentialStore store(QDir::tempPath());
        QVERIFY_THROWS_EXCEPTION(CredentialFileError, store.saveSecret(QStringLiteral("v"), QStringLiteral("a")));
        // Appending a slash tests that the default root lies inside the temporary folder, not just
        // that it shares a prefix with it.
        QVERIFY(!LocalEncryptedCredentialStore::defaultRootDirectory().startsWith(QDir::tempPath() + u'/'));
        QVERIFY(LocalEncryptedCredentialStore::defaultRootDirectory().endsWith(QStringLiteral("/Lumaro/Credentials")));
    }

    void concurrentFirstSavesAgreeOnOneMasterKey()
    {
        // Many stores race to create the master key; every secret must load afterwards.
        for (int round = 0; round < 20; ++round) {
            // Each round starts with no master key so all six threads race to create one.
            QDir(root()).removeRecursively();
            std::vector<std::thread> threads;
            for (int i = 0; i < 6; ++i) {
                // Each thread builds its own store instance, so the only shared state is the
                // folder on disk.
                threads.emplace_back([this, i] {
                    LocalEncryptedCredentialStore store(root());
                    store.saveSecret(QStringLiteral("secret-%1").arg(i), QStringLiteral("acc-%1").arg(i));
                });
            }
            for (auto& t : threads)
                t.join();
            LocalEncryptedCredentialStore store(root());
            for (int i = 0; i < 6; ++i)
                QCOMPARE(store.loadSecret(QStringLiteral("acc-%1").arg(i)),
                         std::optional<QString>(QStringLiteral("secret-%1").arg(i)));
            // Seven entries means one master key and six credentials; a second key file or a
            // leftover temporary would change the count.
            QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden).size(), 7);
        }
    }

    void errorMessages()
    {
        // The texts are shown to users, so they are compared character for character, including
        // the typographic apostrophes.
        QCOMPARE(KeychainCredentialError::unexpectedStatus(-1).description(),
                 QStringLiteral("Couldn’t access saved credentials. Re-enter this provider’s API key in Settings."));
        QCOMPARE(KeychainCredentialError::interactionNotAllowed().description(),
                 QStringLiteral("Re-enter this provider’s API key in Settings."));
        QCOMPARE(KeychainCredentialError::invalidData().description(),
                 QStringLiteral("The saved credential data is invalid. Re-enter your API key in Settings."));
        // Two unexpectedStatus errors with different codes compare unequal, so equality takes the
        // status code into account.
        QVERIFY(!(KeychainCredentialError::unexpectedStatus(1) == KeychainCredentialError::unexpectedStatus(2)));
    }
};

// Gives a main that runs the tests under a QCoreApplication; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
