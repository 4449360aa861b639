/*
 * Keeps API keys in the default Secret Service collection through libsecret's blocking calls. Each
 * public method opens a new connection (openDefaultCollection) and builds a schema named after the
 * store's service, with an attribute table holding the account. It then creates, searches or
 * deletes items. GLib objects sit in unique_ptrs with their release functions, so a throw at any
 * step frees them. Every GError is translated by credentialError and thrown as a
 * KeychainCredentialError.
 */
#include "keychain/KeychainCredentialStore.h"

#include <QByteArray>
#include <QStringDecoder>

#include <libsecret/secret.h>

#include <memory>

namespace lumaro {

namespace {

// One deleter per GLib or libsecret type, so each pointer alias below releases its object with the
// right call.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SchemaUnref {
    void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

constexpr const char* kAccountAttribute = "account";

// How an answer of the bus or the service reads as the credential error. While the service is
// being reached, any failure means there is no usable service.
KeychainCredentialError credentialError(const GError* error, bool reachingService)
{
    // A prompt the learner dismissed ends without an error.
    if (!error)
        return KeychainCredentialError::interactionNotAllowed();
    // A locked collection or a cancelled call maps to the same error as a refused prompt, not to a
    // status code.
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return KeychainCredentialError::interactionNotAllowed();
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return KeychainCredentialError::interactionNotAllowed();
    // Bus errors that name a refusal or an absent service get their own status. Any other bus code
    // falls through to the general rule below.
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return KeychainCredentialError::unexpectedStatus(KeychainCredentialStore::accessDenied);
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
            return KeychainCredentialError::unexpectedStatus(KeychainCredentialStore::noSecretService);
        default:
            break;
        }
    }
    return KeychainCredentialError::unexpectedStatus(
        reachingService ? KeychainCredentialStore::noSecretService : KeychainCredentialStore::secretServiceFailed);
}

[[noreturn]] void throwFor(GError* error, bool reachingService = false)
{
    // The error is read by credentialError before the throw unwinds this frame, which frees it. A
    // null error is accepted and yields interactionNotAllowed.
    const ErrorPtr owned(error);
    throw credentialError(error, reachingService);
}

// One conversation with the service: a fresh connection each time, so a keyring locked or
// replaced since the last call is seen as it is now.
struct DefaultCollection {
    ServicePtr service;
    CollectionPtr collection; // null when the learner has no default keyring
};

DefaultCollection openDefaultCollection()
{
    GError* error = nullptr;
    // SECRET_SERVICE_OPEN_SESSION sets up the session through which secrets travel, so the later
    // create and load calls can carry values.
    ServicePtr service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service)
        throwFor(error, true);
    // A null collection with no error means no default alias exists; callers decide what that
    // means for them.
    CollectionPtr collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error)
        throwFor(error, true);
    // Unlocking would show the learner a prompt; like the keychain store elsewhere, fail instead.
    if (collection && secret_collection_get_locked(collection.get()))
        throw KeychainCredentialError::interactionNotAllowed();
    return {std::move(service), std::move(collection)};
}

SchemaPtr schemaFor(const QString& service)
{
    // With SECRET_SCHEMA_NONE the schema name is matched too, so items of another service with the
    // same account are not found.
    return SchemaPtr(secret_schema_new(service.toUtf8().constData(), SECRET_SCHEMA_NONE, kAccountAttribute,
                                       SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

AttributesPtr attributesFor(const QString& account)
{
    // The table frees its keys and values with g_free, so both are inserted as g_strdup copies.
    // The UTF-8 temporary only has to live until g_strdup returns.
    AttributesPtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup(kAccountAttribute), g_strdup(account.toUtf8().constData()));
    return attributes;
}

ItemListPtr itemsOf(const DefaultCollection& keyring, const QString& service, const QString& account,
                    bool loadSecrets)
{
    const SchemaPtr schema = schemaFor(service);
    const AttributesPtr attributes = attributesFor(account);
    // SECRET_SEARCH_ALL returns every match, not just one. With LOAD_SECRETS the values come with
    // the items, so loadSecret can read one without a further call.
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GError* error = nullptr;
    // A null list with no error means no item matched.
    ItemListPtr items(secret_collection_search_sync(keyring.collection.get(), schema.get(), attributes.get(),
                                                    SecretSearchFlags(flags), nullptr, &error));
    if (error)
        throwFor(error);
    return items;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

void KeychainCredentialStore::saveSecret(const QString& secret, const QString& account)
{
    const DefaultCollection keyring = openDefaultCollection();
    // Making a first keyring asks the learner for its password.
    if (!keyring.collection)
        throw KeychainCredentialError::interactionNotAllowed();
    const SchemaPtr schema = schemaFor(m_service);
    const AttributesPtr attributes = attributesFor(account);
    const QByteArray bytes = secret.toUtf8();
    const ValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    // The name the learner sees in the keyring's own manager.
    const QByteArray label = (QStringLiteral("Lumaro API key (") + account + u')').toUtf8();
    GError* error = nullptr;
    // SECRET_ITEM_CREATE_REPLACE overwrites an item with the same schema and account instead of
    // adding a second one.
    const ItemPtr item(secret_item_create_sync(keyring.collection.get(), schema.get(), attributes.get(),
                                               label.constData(), value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr,
                                               &error));
    if (!item)
        throwFor(error);
}

std::optional<QString> KeychainCredentialStore::loadSecret(const QString& account)
{
    const DefaultCollection keyring = openDefaultCollection();
    if (!keyring.collection)
        return std::nullopt;
    const ItemListPtr items = itemsOf(keyring, m_service, account, true);
    // A null list means there is no match, which is reported as no key rather than as an error.
    if (!items)
        return std::nullopt;
    // Only the first item of the list is read.
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item))
        throw KeychainCredentialError::interactionNotAllowed();
    // The value is null when the secret was not delivered. It is treated as bad data rather than
    // as no key.
    const ValuePtr value(secret_item_get_secret(item));
    if (!value)
        throw KeychainCredentialError::invalidData();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Stateless: any invalid UTF-8 sets hasError, which is checked below. A leading byte-order
    // mark is dropped from the text.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        throw KeychainCredentialError::invalidData();
    return text;
}

void KeychainCredentialStore::deleteSecret(const QString& account)
{
    const DefaultCollection keyring = openDefaultCollection();
    // No keyring means nothing is stored, so deleting succeeds.
    if (!keyring.collection)
        return;
    // Every match goes, so no older copy comes back on the next load.
    const ItemListPtr items = itemsOf(keyring, m_service, account, false);
    for (GList* node = items.get(); node; node = node->next) {
        GError* error = nullptr;
        if (secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &error))
            continue;
        // An item removed elsewhere during the loop counts as deleted.
        if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
            g_error_free(error);
            continue;
        }
        // Throwing here frees the error; the rest of the list is released by its own pointer.
        throwFor(error);
    }
}

} // namespace lumaro
