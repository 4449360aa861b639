#pragma once

#include "support/LumaroLanguage.h"

#include <QLabel>
#include <QPointer>
#include <functional>
#include <optional>

namespace lumaro {

class ProjectStore;

// Tells the learner, in the window they are in, that their changes are not reaching the disk:
// the storage folder can't be written (found at start), or the store's newest save failed. The
// line lies over its window, wraps to show the whole reason, and hides once saving works again.
class SaveFailureLine : public QLabel {
    Q_OBJECT
public:
    enum class Edge { top, bottom };

    // `language` is read whenever the text is composed. The line keeps itself `inset` pixels from
    // `edge` of its parent, centred, at most `maximumWidth` wide.
    SaveFailureLine(ProjectStore* store, std::function<LumaroLanguage()> language, Edge edge, int inset,
        QWidget* parent);

    // Why the storage folder can't be written, for the whole run; empty: it can.
    static void setStorageProblem(const QString& problem);
    static QString storageProblem();
    // The text to show now; none when saving works.
    static std::optional<QString> message(const ProjectStore& store, LumaroLanguage language);

    // Moves the line; the distance from its edge (e.g. above a player bar).
    void setInset(int inset);
    int inset() const { return m_inset; }
    // Recomposes the text (after a change of language).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<ProjectStore> m_store;
    std::function<LumaroLanguage()> m_language;
    Edge m_edge;
    int m_inset;
};

} // namespace lumaro
