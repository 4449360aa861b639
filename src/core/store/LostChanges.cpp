/*
 * Finds the newest dated change a start kept and words the English notice that later changes were
 * lost; without one, the notice names no time.
 */
#include "store/LostChanges.h"

#include "model/ClipProject.h"
#include "support/Format.h"

namespace lumaro {

LostChanges LostChanges::after(const QList<ClipProject>& projects)
{
    // What came after the newest change the start did take is gone.
    LostChanges lost;
    for (const ClipProject& project : projects)
        if (project.updatedAt.isValid() && (!lost.newest || project.updatedAt > *lost.newest))
            lost.newest = project.updatedAt;
    return lost;
}

QString LostChanges::dateText() const
{
    return newest ? newest->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString LostChanges::message() const
{
    if (!newest)
        return QStringLiteral("Some changes couldn’t be recovered when Lumaro started: the change journal is damaged.");
    return formatText(
        u"Changes made after %@ couldn’t be recovered when Lumaro started: the change journal is damaged.",
        { dateText() });
}

} // namespace lumaro
