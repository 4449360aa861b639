/*
 * Maps each store operation to the fixed English sentence that opens its failure message;
 * message() appends the error's own description to it.
 */
#include "store/StoreFileFailure.h"

namespace lumaro {

QString StoreFileFailure::lead(Operation operation)
{
    switch (operation) {
    case Operation::loadProjects:
        return QStringLiteral("Couldn’t load projects. ");
    case Operation::loadUsageRecords:
        return QStringLiteral("Couldn’t load usage records. ");
    case Operation::saveProjects:
        return QStringLiteral("Couldn’t save projects. ");
    case Operation::saveUsageRecords:
        return QStringLiteral("Couldn’t save usage records. ");
    }
    // Reached only for a value outside the four enumerators; the lead is then empty.
    return {};
}

} // namespace lumaro
