// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTextDocumentFragment>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

// One element of a window as a screen reader finds it.
struct AccessibleElement
{
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::State state;
    int childCount = 0;
};

inline void collectAccessible(QAccessibleInterface *node, QList<AccessibleElement> &out, int depth = 0)
{
    // A cycle in the tree would be a fault of its own; stop well before.
    if (!node || depth > 64)
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || !child->isValid())
            continue;
        out.append({child->role(), child->text(QAccessible::Name), child->text(QAccessible::Description),
                    child->state(), child->childCount()});
        collectAccessible(child, out, depth + 1);
    }
}

// The elements of the window's tree, depth first, that a reader is shown:
// the invisible ones (hidden items and their content) are left out.
inline QList<AccessibleElement> shownAccessibleElements(QWindow *window)
{
    QList<AccessibleElement> all;
    collectAccessible(QAccessible::queryAccessibleInterface(window), all);
    QList<AccessibleElement> shown;
    for (const AccessibleElement &element : all) {
        if (!element.state.invisible)
            shown.append(element);
    }
    return shown;
}

inline const AccessibleElement *findAccessible(const QList<AccessibleElement> &elements, QAccessible::Role role,
                                               const QString &name)
{
    for (const AccessibleElement &element : elements) {
        if (element.role == role && element.name == name)
            return &element;
    }
    return nullptr;
}

// Names of the shown elements, one a line, for a failure's message.
inline std::string describeAccessible(const QList<AccessibleElement> &elements)
{
    QString text;
    for (const AccessibleElement &element : elements)
        text += QStringLiteral("  role 0x%1 \"%2\"\n").arg(int(element.role), 0, 16).arg(element.name);
    return text.toStdString();
}

// Every text of a table is on the window's tree, as static text with its
// exact words, and every static text there has words.
inline void expectStaticTexts(QWindow *window, const QStringList &texts)
{
    const QList<AccessibleElement> elements = shownAccessibleElements(window);
    for (const QString &text : texts) {
        EXPECT_TRUE(findAccessible(elements, QAccessible::StaticText, text))
            << "no static text \"" << text.toStdString() << "\" among\n"
            << describeAccessible(elements);
    }
    for (const AccessibleElement &element : elements) {
        if (element.role == QAccessible::StaticText) {
            EXPECT_FALSE(element.name.trimmed().isEmpty()) << "a static text without words";
        }
    }
}

// The words a text item shows, its markup left out.
inline QString shownWords(QQuickItem *text)
{
    QString words = text->property("text").toString();
    // Text.RichText is 1, Text.StyledText 2 (AutoText plain words stay).
    if (text->property("textFormat").toInt() == 1 || text->property("textFormat").toInt() == 2)
        words = QTextDocumentFragment::fromHtml(words).toPlainText();
    words = words.simplified();
    // A separator that only joins two texts on screen.
    if (words.startsWith(QStringLiteral("· ")))
        words = words.mid(2);
    return words;
}

// Marked hidden from accessibility (a decorative symbol, or a text whose
// words an enclosing element says).
inline bool hiddenFromReaders(QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached") && child->property("ignored").toBool())
            return true;
    }
    return false;
}

// Every text shown in the window reaches a reader: its words are in the
// name or description of a shown element (its own, or the one it is
// combined into), unless it is hidden from readers or the caller lists it.
inline void expectShownTextsReachAReader(QQuickWindow *window, const QStringList &decorative = {})
{
    const QList<AccessibleElement> elements = shownAccessibleElements(window);
    QStringList skipped;
    for (const QString &text : decorative)
        skipped << text.simplified();
    QStringList heard;
    for (const AccessibleElement &element : elements)
        heard << element.name.simplified() << element.description.simplified();
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible() || qFuzzyIsNull(item->opacity()) || hiddenFromReaders(item))
            return;
        if (item->inherits("QQuickText")) {
            const QString words = shownWords(item);
            if (!words.isEmpty() && !skipped.contains(words)) {
                bool found = false;
                for (const QString &said : heard)
                    found = found || said.contains(words, Qt::CaseInsensitive);
                EXPECT_TRUE(found) << "\"" << words.toStdString() << "\" reaches no reader; the tree holds\n"
                                   << describeAccessible(elements);
            }
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
}
