#pragma once

// What a keyboard and a screen reader meet on a screen: its Tab stops, and the controls the
// accessibility tree offers without a name.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "support/LumaroLanguage.h"
#include "ui/kit/LineBreaks.h"

#include <QLabel>

#include <algorithm>

namespace a11ytest {

// The data rows of a test run in each interface language: a column "language".
inline void addLanguageRows()
{
    QTest::addColumn<lumaro::LumaroLanguage>("language");
    QTest::newRow("en") << lumaro::LumaroLanguage::english;
    QTest::newRow("zh-Hans") << lumaro::LumaroLanguage::chineseSimplified;
    QTest::newRow("ja") << lumaro::LumaroLanguage::japanese;
}

// The widgets Tab visits in `window`, in order.
inline QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    QWidget* w = window;
    for (int i = 0; i < 5000; ++i) {
        w = w->nextInFocusChain();
        if (!w || w == window)
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && w->window() == window)
            stops << w;
    }
    return stops;
}

// Shown labels that wrap their text as Qt alone would: Japanese split inside a phrase, a last line of
// one character. Each names the label and its text.
inline QStringList labelsWrappedWithoutTheKit(QWidget* root)
{
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(root))
            continue;
        const QString text = QString(label->text()).remove(QChar(0x2060));
        if (label->text() != lumaro::withPhraseLineBreaks(text))
            found << QString::fromLatin1(label->metaObject()->className()) + QLatin1Char(' ') + label->objectName()
                    + QStringLiteral(": ") + text;
    }
    return found;
}

// A Tab stop that shows nothing of its own: a scroll container that is not a list.
inline QStringList invisibleTabStops(QWidget* window)
{
    QStringList found;
    for (QWidget* w : tabStops(window)) {
        if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w)
            && !w->inherits("QTextEdit") && !w->inherits("QPlainTextEdit"))
            found << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return found;
}

inline bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Dialog:
        return true;
    default:
        return false;
    }
}

inline void collectUnnamed(QAccessibleInterface* iface, QStringList& found, int depth, int* seen = nullptr)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    if (seen && isInteractive(iface->role()) && !state.disabled)
        ++*seen;
    if (isInteractive(iface->role()) && !state.disabled && iface->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = iface->object();
        found << QStringLiteral("%1 %2 %3")
                     .arg(int(iface->role()))
                     .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"))
                     .arg(object ? object->objectName() : QString());
    }
    // A long list is read the same way row after row: its first rows stand for the rest.
    const int count = std::min(iface->childCount(), 40);
    for (int i = 0; i < count; ++i)
        collectUnnamed(iface->child(i), found, depth + 1, seen);
}

// Interactive elements under `root` (shown, enabled) that a screen reader would read without a name.
// `checked` counts the interactive elements looked at.
inline QStringList unnamedControls(QWidget* root, int* checked = nullptr)
{
    QStringList found;
    collectUnnamed(QAccessible::queryAccessibleInterface(root), found, 0, checked);
    return found;
}

inline void collectButtonNames(QAccessibleInterface* iface, QStringList& names, int depth)
{
    if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible)
        return;
    if (iface->role() == QAccessible::Button && !iface->state().disabled)
        names << iface->text(QAccessible::Name);
    const int count = std::min(iface->childCount(), 40);
    for (int i = 0; i < count; ++i)
        collectButtonNames(iface->child(i), names, depth + 1);
}

// Names that two shown buttons under `root` share: a reader could not tell them apart.
inline QStringList sharedButtonNames(QWidget* root)
{
    QStringList names;
    collectButtonNames(QAccessible::queryAccessibleInterface(root), names, 0);
    QStringList shared;
    for (const QString& name : std::as_const(names)) {
        if (names.count(name) > 1 && !shared.contains(name))
            shared << name;
    }
    return shared;
}

inline void collectFocused(QAccessibleInterface* iface, QStringList& found, int depth)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    if (state.focused) {
        QObject* object = iface->object();
        found << QStringLiteral("%1 %2 \"%3\"")
                     .arg(int(iface->role()))
                     .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"))
                     .arg(iface->text(QAccessible::Name).section(QLatin1Char('\n'), 0, 0));
    }
    const int count = std::min(iface->childCount(), 5000);
    for (int i = 0; i < count; ++i)
        collectFocused(iface->child(i), found, depth + 1);
}

// What the accessibility tree under `root` says has the keyboard (shown objects only): one entry,
// the control or item a screen reader is to read, while the window has the focus. Each names its
// role, class and the first line of its name.
inline QStringList focusedObjects(QWidget* root)
{
    QStringList found;
    collectFocused(QAccessible::queryAccessibleInterface(root), found, 0);
    return found;
}

} // namespace a11ytest
