// SPDX-License-Identifier: MIT
#include "network_daemon/counting/host_name.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace {

// Second-to-last labels that, under a two-letter last label, make the registrable part three
// labels long, as in "example.co.uk".
constexpr std::array SecondLevelLabels{u"co", u"com", u"net", u"org", u"gov", u"edu", u"ac", u"ne", u"or", u"go"};

// Counts grapheme clusters rather than UTF-16 units, so a two-letter country suffix written with
// combining or non-ASCII characters still counts as two; e.g. "uk" reaches boundaries at 1 and 2,
// giving 2.
qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// True for an empty string too; any Unicode number counts, not only ASCII digits.
bool isAllNumbersAndDots(const QString &text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint != U'.' && !QChar::isNumber(codePoint))
            return false;
    }
    return true;
}

} // namespace

QString hostName(const FilterFlow &flow)
{
    if (!flow.remoteHostname.isEmpty())
        return registrableDomain(flow.remoteHostname);
    return flow.remoteAddress;
}

QString registrableDomain(const QString &name)
{
    QString host = name.toLower();
    qsizetype start = 0;
    qsizetype end = host.size();
    // Dots at either end are trimmed first, so "example.com." and ".example.com" both give
    // "example.com".
    while (start < end && host.at(start) == u'.')
        ++start;
    while (end > start && host.at(end - 1) == u'.')
        --end;
    host = host.mid(start, end - start);

    // IPv6 literals (with a colon) and dotted numbers such as IPv4 addresses come back as given,
    // only lower-cased.
    if (host.contains(u':') || isAllNumbersAndDots(host))
        return host;

    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (labels.size() < 3)
        return host;

    const QString &last = labels.at(labels.size() - 1);
    const QString &beforeLast = labels.at(labels.size() - 2);
    bool underCountry = false;
    if (perceivedLength(last) == 2) {
        for (const auto label : SecondLevelLabels)
            underCountry = underCountry || beforeLast == QStringView(label);
    }
    return labels.mid(labels.size() - (underCountry ? 3 : 2)).join(u'.');
}
