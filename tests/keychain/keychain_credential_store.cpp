// Runs only through with-private-keyring.sh (see tests/CMakeLists.txt): a private session bus with
// its own gnome-keyring-daemon, or with no Secret Service at all. It never reaches the learner's keyring.
#include "keychain/KeychainCredentialStore.h"

#include <QTest>
#include <QUuid>

#define SECRET_API_SUBJECT_TO_CHANGE // secret_service_encode_dbus_secret
#include <libsecret/secret.h>

#include <functional>

using namespace lumaro;

namespace {

QString mode()
{
    return qEnvironmentVariable("LUMARO_TEST_SECRET_SERVICE");
}

// The error an operation threw; nothing when it returned.
std::optional<KeychainCredentialError> errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const KeychainCredentialError& error) {
        return error;
    }
    return std::nullopt;
}

QString newAccount()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Every byte a UTF-8 key can hold: all of ASCII (NUL and controls too: the store takes what it is
// given), every lead and continuation byte of two-byte forms, and each lead of the longer forms.
QString everyByteKey()
{
    QString key;
    for (char32_t c = 0; c < 0x80; ++c)
        key += QChar(c);
    for (char32_t c = 0x80; c < 0x800; ++c)
        key += QChar(c);
    for (int lead = 0; lead < 16; ++lead) // E0 to EF (ED 80 80 is U+D000, below the surrogates)
        key += QChar(char16_t(lead == 0 ? 0x0800 : lead << 12));
    for (char32_t c : {0x10000u, 0x40000u, 0x80000u, 0xC0000u, 0x100000u, 0x10FFFFu})
        key += QString::fromUcs4(&c, 1);
    return key;
}

// The test's own view of the keyring, straight through libsecret.
struct Keyring {
    SecretService* service = nullptr;
    SecretCollection* collection = nullptr;

    Keyring()
    {
        service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                           SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION), nullptr, nullptr);
        if (service)
            collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_LOAD_ITEMS, nullptr, nullptr);
    }
    ~Keyring()
    {
        if (collection)
            g_object_unref(collection);
        if (service)
            g_object_unref(service);
    }

    // Label, schema and account of each item of the default collection whose account is `account`.
    QList<QStringList> itemsOf(const QString& account) const
    {
        QList<QStringList> found;
        GList* items = secret_collection_get_items(collection);
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            GHashTable* attributes = secret_item_get_attributes(item);
            const auto* itemAccount = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
            if (itemAccount && QString::fromUtf8(itemAccount) == account) {
                gchar* label = secret_item_get_label(item);
                found.append({QString::fromUtf8(label),
                              QString::fromUtf8(static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema"))),
                              QString::fromUtf8(itemAccount)});
                g_free(label);
            }
            g_hash_table_unref(attributes);
        }
        g_list_free_full(items, g_object_unref);
        return found;
    }

    bool setLocked(bool locked)
    {
        if (locked) {
            GList objects{collection, nullptr, nullptr};
            return secret_service_lock_sync(service, &objects, nullptr, nullptr, nullptr) == 1;
        }
        // Unlocking through the service would ask for the password in a prompt; gnome-keyring's own
        // interface (the one its password manager uses) takes it directly.
        SecretValue* password = secret_value_new(qgetenv("LUMARO_TEST_KEYRING_PASSWORD").constData(), -1, "text/plain");
        GVariant* encoded = secret_service_encode_dbus_secret(service, password);
        secret_value_unref(password);
        GError* error = nullptr;
        GVariant* reply = g_dbus_proxy_call_sync(
            G_DBUS_PROXY(service), "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface.UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)), encoded),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            qWarning("unlock: %s", error->message);
            g_error_free(error);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }
};

} // namespace

class TestKeychainCredentialStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (mode() != QLatin1String("unlocked") && mode() != QLatin1String("absent"))
            QFAIL("run this test through tests/keychain/with-private-keyring.sh: it must never reach your own keyring");
    }

    void saveLoadReplaceDelete()
    {
        if (mode() != QLatin1String("unlocked"))
            QSKIP("needs the private keyring");
        KeychainCredentialStore store;
        const QString account = newAccount();
        QCOMPARE(store.loadSecret(account), std::nullopt);

        store.saveSecret(QStringLiteral("sk-first"), account);
        QCOMPARE(store.loadSecret(account), QStringLiteral("sk-first"));
        // One item, in the default collection, under the service's schema, named for a person.
        const QStringList expected{QStringLiteral("Lumaro API key (") + account + u')',
                                   QStringLiteral("com.lumaro.ai-providers.v2"), account};
        QCOMPARE(Keyring().itemsOf(account), QList<QStringList>{expected});

        store.saveSecret(QStringLiteral("sk-second"), account);
        QCOMPARE(store.loadSecret(account, false), QStringLiteral("sk-second"));
        QCOMPARE(Keyring().itemsOf(account).size(), 1);

        store.deleteSecret(account);
        QCOMPARE(store.loadSecret(account), std::nullopt);
        QVERIFY(Keyring().itemsOf(account).isEmpty());
        // A missing secret is no error.
        store.deleteSecret(account);
        store.deleteSecret(newAccount());
    }

    void twoAccountsApart()
    {
        if (mode() != QLatin1String("unlocked"))
            QSKIP("needs the private keyring");
        KeychainCredentialStore store;
        const QString first = newAccount();
        const QString second = newAccount();
        store.saveSecret(QStringLiteral("key-of-first"), first);
        store.saveSecret(QStringLiteral("key-of-second"), second);
        QCOMPARE(store.loadSecret(first), QStringLiteral("key-of-first"));
        QCOMPARE(store.loadSecret(second), QStringLiteral("key-of-second"));

        store.deleteSecret(first);
        QCOMPARE(store.loadSecret(first), std::nullopt);
        QCOMPARE(store.loadSecret(second), QStringLiteral("key-of-second"));

        // Another service's schema is another store, even for the same account.
        KeychainCredentialStore other(QStringLiteral("com.lumaro.tests.other-service"));
        QCOMPARE(other.loadSecret(second), std::nullopt);
        other.saveSecret(QStringLiteral("other"), second);
        QCOMPARE(store.loadSecret(second), QStringLiteral("key-of-second"));
        other.deleteSecret(second);
        QCOMPARE(store.loadSecret(second), QStringLiteral("key-of-second"));
        store.deleteSecret(second);
    }

    void keysComeBackByteForByte_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("every byte a key may hold") << everyByteKey();
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("white space kept") << QStringLiteral("  sk-abc \t");
    }

    void keysComeBackByteForByte()
    {
        if (mode() != QLatin1String("unlocked"))
            QSKIP("needs the private keyring");
        QFETCH(QString, key);
        KeychainCredentialStore store;
        const QString account = newAccount();
        store.saveSecret(key, account);
        const std::optional<QString> loaded = store.loadSecret(account);
        QVERIFY(loaded.has_value());
        QCOMPARE(loaded->toUtf8(), key.toUtf8());
        store.deleteSecret(account);
    }

    // An item another program left under our schema whose secret is not text.
    void unreadableItemIsInvalidData()
    {
        if (mode() != QLatin1String("unlocked"))
            QSKIP("needs the private keyring");
        const QString account = newAccount();
        SecretSchema* schema = secret_schema_new("com.lumaro.ai-providers.v2", SECRET_SCHEMA_NONE, "account",
                                                 SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
        const char bytes[] = "\xff\xfe not UTF-8";
        SecretValue* value = secret_value_new(bytes, sizeof bytes - 1, "application/octet-stream");
        GHashTable* attributes = secret_attributes_build(schema, "account", account.toUtf8().constData(), nullptr);
        Keyring keyring;
        SecretItem* item = secret_item_create_sync(keyring.collection, schema, attributes, "foreign", value,
                                                   SECRET_ITEM_CREATE_NONE, nullptr, nullptr);
        g_hash_table_unref(attributes);
        secret_value_unref(value);
        secret_schema_unref(schema);
        QVERIFY(item);
        g_object_unref(item);

        KeychainCredentialStore store;
        QCOMPARE(errorOf([&] { store.loadSecret(account); }), KeychainCredentialError::invalidData());
        QCOMPARE(KeychainCredentialError::invalidData().description(),
                 QStringLiteral("The saved credential data is invalid. Re-enter your API key in Settings."));
        // Saving over it gives a readable key again.
        store.saveSecret(QStringLiteral("sk-fresh"), account);
        QCOMPARE(store.loadSecret(account), QStringLiteral("sk-fresh"));
        store.deleteSecret(account);
        QVERIFY(Keyring().itemsOf(account).isEmpty());
    }

    // A locked keyring is never unlocked behind the learner's back: no prompt, every operation
    // fails, and the key is there again once the learner unlocks it.
    void lockedCollectionIsInteractionNotAllowed()
    {
        if (mode() != QLatin1String("unlocked"))
            QSKIP("needs the private keyring");
        KeychainCredentialStore store;
        const QString account = newAccount();
        store.saveSecret(QStringLiteral("sk-kept"), account);
        Keyring keyring;
        QVERIFY(keyring.setLocked(true));
        const auto unlockAtEnd = qScopeGuard([&] { keyring.setLocked(false); });

        const auto refused = KeychainCredentialError::interactionNotAllowed();
        QCOMPARE(errorOf([&] { store.loadSecret(account); }), refused);
        QCOMPARE(errorOf([&] { store.saveSecret(QStringLiteral("sk-other"), account); }), refused);
        QCOMPARE(errorOf([&] { store.deleteSecret(account); }), refused);
        QCOMPARE(refused.description(), QStringLiteral("Re-enter this provider’s API key in Settings."));

        QVERIFY(keyring.setLocked(false));
        QCOMPARE(store.loadSecret(account), QStringLiteral("sk-kept"));
        store.deleteSecret(account);
    }

    void noSecretService_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("save") << 0;
        QTest::newRow("load") << 1;
        QTest::newRow("delete") << 2;
    }

    // Run twice by ctest: on a bus where nothing owns the Secret Service, and with no bus at all.
    void noSecretService()
    {
        if (mode() != QLatin1String("absent"))
            QSKIP("needs a bus without a Secret Service");
        QFETCH(int, operation);
        KeychainCredentialStore store;
        const QString account = newAccount();
        const std::optional<KeychainCredentialError> error = errorOf([&] {
            if (operation == 0)
                store.saveSecret(QStringLiteral("sk"), account);
            else if (operation == 1)
                store.loadSecret(account);
            else
                store.deleteSecret(account);
        });
        QCOMPARE(error, KeychainCredentialError::unexpectedStatus(KeychainCredentialStore::noSecretService));
        QCOMPARE(error->description(),
                 QStringLiteral("Couldn’t access saved credentials. Re-enter this provider’s API key in Settings."));
    }
};

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "keychain_credential_store.moc"
