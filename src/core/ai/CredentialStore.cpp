/*
 * Gives the user-facing text for each keychain failure kind; every kind asks the user to re-enter
 * the API key in Settings, and the status code is not shown.
 */
#include "ai/CredentialStore.h"

namespace lumaro {

QString KeychainCredentialError::description() const
{
    switch (m_kind) {
    case Kind::unexpectedStatus:
        return QStringLiteral("Couldn’t access saved credentials. Re-enter this provider’s API key in Settings.");
    case Kind::interactionNotAllowed:
        return QStringLiteral("Re-enter this provider’s API key in Settings.");
    case Kind::invalidData:
        return QStringLiteral("The saved credential data is invalid. Re-enter your API key in Settings.");
    }
    return {};
}

} // namespace lumaro
