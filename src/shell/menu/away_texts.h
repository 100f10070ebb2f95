// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

#include "core/text/away_window.h"
#include "core/text/calendar.h"

// The away window's header, its answer-all button, its quiet footer and the
// height of its card list.
namespace AwayTexts {

// The first line of the title: "1 app got", "3 apps got". The second line
// is always "BUSTED.".
QString titleCountLine(qsizetype apps);
inline const QString TitleSecondLine = QStringLiteral("BUSTED.");

// "Let them all slide" answers every card at once, from four cards on.
bool showsLetThemAllSlide(qsizetype groups);

// The period ran across midnight in the calendar's zone.
bool isOvernight(const std::optional<AwayWindow> &window, const Calendar &calendar);

// "Everyone else behaved. 12 apps stayed quiet all night."; empty when no
// app stayed quiet (the footer is not shown).
QString quietText(qint64 quiet, const std::optional<AwayWindow> &window, const Calendar &calendar);

// The most the card list may take before it scrolls: the screen's visible
// height less 400 points, at most 575, or 500 without a screen. A small screen
// still leaves room for the first card, and never a negative height.
double listHeightCap(std::optional<double> screenVisibleHeight, double firstCardHeight);

} // namespace AwayTexts
