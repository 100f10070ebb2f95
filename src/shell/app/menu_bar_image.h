// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include "core/records/records.h"

// The tray's picture of the live sensors: the eyes, in the panel's own ink
// while nothing is live, tinted while a sensor is.
// The name the idle eyes have in the icon theme, for trays that draw them in
// the panel's own colours.
inline constexpr char MenuBarSymbolicIconName[] = "io.kivimo.Kivimo-symbolic";

struct MenuBarImage
{
    // "nothing live", "mic live", "camera live" or "mic and camera live".
    QString stateText;
    // What a screen reader and the tooltip say: "Kivimo, mic live".
    QString accessibilityText;
    // None while nothing is live: the image is then a template in templateInk.
    std::optional<QColor> tint;
    // The theme's symbolic eyes while nothing is live, for trays that recolour
    // it; empty while tinted, which must stay as drawn.
    QString iconName;
    // For trays that draw pictures as they are: while nothing is live, the
    // eyes in templateInk ringed by its opposite, so they read on a light
    // panel and a dark one alike.
    QIcon icon;

    bool isTemplate() const { return !tint; }
};

// Side lengths the tray icon is drawn at, for panels of every height.
inline constexpr int MenuBarImageSides[] = {16, 22, 24, 32, 48, 64};

// templateInk stands in for the colours a panel gives a template image.
MenuBarImage menuBarImage(const QList<LiveApp> &live, const QColor &templateInk);

// The eyes drawn in one colour on a transparent square; null when the
// drawing cannot be read.
QImage eyesImage(int side, const QColor &ink);

// The colour that rings eyes drawn in ink: light around dark ink, dark around light.
QColor haloFor(const QColor &ink);
