// SPDX-License-Identifier: MIT
#include "kit/kit.h"

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "core/records/enums.h"
#include "kit/accessible_controls.h"
#include "kit/palette.h"
#include "kit/register_fonts.h"

// Every program that draws with the kit has its controls mended on the
// accessibility bus before its first window.
Q_COREAPP_STARTUP_FUNCTION(installAccessibleControls)

namespace {

// A number by its value: whole values, whether they came as an integer or as a
// floating type, are kept exactly as integers; the rest stay floating.
using Number = std::variant<qint64, quint64, double>;

std::optional<Number> numberOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double: {
        const double real = value.toDouble();
        // NaN and the infinities fail the whole test or the range test.
        if (real == std::trunc(real) && real >= -0x1p63 && real < 0x1p63)
            return qint64(real);
        if (real == std::trunc(real) && real >= 0 && real < 0x1p64)
            return quint64(real);
        return real;
    }
    default:
        return std::nullopt;
    }
}

bool sameNumber(const Number &a, const Number &b)
{
    return std::visit(
        [](auto x, auto y) {
            constexpr bool floatingX = std::is_floating_point_v<decltype(x)>;
            constexpr bool floatingY = std::is_floating_point_v<decltype(y)>;
            if constexpr (floatingX && floatingY)
                return x == y;
            else if constexpr (!floatingX && !floatingY)
                return std::cmp_equal(x, y);
            else
                return false; // a floating value that is left is no whole number
        },
        a, b);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const std::optional<Number> numberA = numberOf(a);
    const std::optional<Number> numberB = numberOf(b);
    if (numberA || numberB)
        return numberA && numberB && sameNumber(*numberA, *numberB);
    // Equal types only, so that no conversion makes text equal a number.
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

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
        if (sameValue(values[i], selection))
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
