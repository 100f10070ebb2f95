// SPDX-License-Identifier: MIT
#include "shell/menu/away_texts.h"

#include <algorithm>

#include "shell/menu/count_texts.h"

namespace AwayTexts {

namespace {

constexpr qsizetype LetThemAllSlideFromGroups = 4;
constexpr double ScreenReservePoints = 400;
constexpr double MostListHeightPoints = 575;
constexpr double NoScreenListHeightPoints = 500;

} // namespace

QString titleCountLine(qsizetype apps)
{
    return CountTexts::appsGot(apps);
}

bool showsLetThemAllSlide(qsizetype groups)
{
    // Four cards or more: 3 shows no button, 4 shows it.
    return groups >= LetThemAllSlideFromGroups;
}

bool isOvernight(const std::optional<AwayWindow> &window, const Calendar &calendar)
{
    return window && !calendar.sameDay(window->start, window->end);
}

QString quietText(qint64 quiet, const std::optional<AwayWindow> &window, const Calendar &calendar)
{
    if (quiet < 1)
        return {};
    return CountTexts::quietApps(quiet, isOvernight(window, calendar));
}

double listHeightCap(std::optional<double> screenVisibleHeight, double firstCardHeight)
{
    // No screen: a fixed 500 points.
    if (!screenVisibleHeight)
        return NoScreenListHeightPoints;
    // A 1000-point screen gives min(600, 575) = 575; a 700-point one gives 300, raised to a first
    // card of 350; a 300-point one gives -100, raised to 0 for an empty card.
    const double cap = std::min(*screenVisibleHeight - ScreenReservePoints, MostListHeightPoints);
    return std::max({cap, firstCardHeight, 0.0});
}

} // namespace AwayTexts
