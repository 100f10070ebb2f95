// SPDX-License-Identifier: MIT
#include "kit/kit.h"

#include <cmath>
#include <optional>

#include <QDir>
#include <QRegularExpression>

#include "core/records/enums.h"
#include "kit/palette.h"
#include "kit/register_fonts.h"

QString Kit::sectionTitle(const QString &title)
{
    return title.toUpper();
}

QString Kit::sensorTagTitle(const QString &sensor)
{
    const std::optional<Sensor> parsed = parseRaw<Sensor>(sensor);
    if (!parsed)
        return {};
    switch (*parsed) {
    case Sensor::mic:
        return tr("MIC");
    case Sensor::camera:
        return tr("CAM");
    case Sensor::network:
        return tr("NET");
    }
    return {};
}

QColor Kit::sensorTagFill(const QString &sensor)
{
    switch (parseRaw<Sensor>(sensor).value_or(Sensor::network)) {
    case Sensor::mic:
        return Palette::orange();
    case Sensor::camera:
        return Palette::violet();
    case Sensor::network:
        return Palette::lavender();
    }
    return Palette::lavender();
}

QColor Kit::sensorTagInk(const QString &sensor)
{
    return parseRaw<Sensor>(sensor) == Sensor::camera ? Palette::paper() : Palette::ink();
}

double Kit::appIconTileBorder(double size)
{
    return size < AppIconLargeSizePoints ? 2 : 3;
}

int Kit::segmentIndex(const QVariantList &values, const QVariant &selection)
{
    if (!selection.isValid())
        return -1;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Equal types and equal values only: "1" does not select the option 1.
        if (values[i].metaType() == selection.metaType() && values[i] == selection)
            return int(i);
    }
    return -1;
}

double Kit::gutterContentWidth(double width, double gutter)
{
    const double content = width - 2 * gutter;
    return std::isnan(content) || content < 0 ? 0 : content;
}

QUrl Kit::symbolSource(const QString &name)
{
    return symbolSource(name, kivimoShareDir(QStringLiteral("icons")));
}

QUrl Kit::symbolSource(const QString &name, const QString &iconsDir)
{
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    if (!plainName.match(name).hasMatch())
        return {};
    return QUrl::fromLocalFile(QDir(iconsDir).filePath(name + QStringLiteral(".svg")));
}
