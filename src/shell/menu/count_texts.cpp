// SPDX-License-Identifier: MIT
#include "shell/menu/count_texts.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QTranslator>

namespace CountTexts {

namespace {

// Every key is looked up under this one context, so the bundled English forms and any other
// translation must use the same context.
constexpr auto Context = "Kivimo";

// Qt's plural argument is an int, so counts are clamped into its range. A negative count reads as
// 0, and one past the largest int reads as that largest int.
int count(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

QString appsGot(qint64 apps)
{
    return QCoreApplication::translate(Context, "%n app(s) got", nullptr, count(apps));
}

QString quietApps(qint64 apps, bool allNight)
{
    return allNight ? QCoreApplication::translate(Context, "Everyone else behaved. %n app(s) stayed quiet all night.",
                                                  nullptr, count(apps))
                    : QCoreApplication::translate(
                        Context, "Everyone else behaved. %n app(s) stayed quiet the whole time.", nullptr, count(apps));
}

QString busted(qint64 apps, bool overnight)
{
    return overnight ? QCoreApplication::translate(Context, "Busted overnight: %n", nullptr, count(apps))
                     : QCoreApplication::translate(Context, "Busted: %n", nullptr, count(apps));
}

QString explaining(const QString &names, qint64 nameCount)
{
    // The text has no %n. The count only picks the plural form ("has" or "have"), and arg() then
    // puts the joined names in place of %1.
    return QCoreApplication::translate(Context, "%1 has some explaining to do", nullptr, count(nameCount)).arg(names);
}

QString moreTimes(qint64 more)
{
    return QCoreApplication::translate(Context, "%n more time(s)", nullptr, count(more));
}

QString appsTapping(qint64 apps)
{
    return QCoreApplication::translate(Context, "%n app(s) tapping right now", nullptr, count(apps));
}

QString minutesCounting(qint64 minutes)
{
    return QCoreApplication::translate(Context, "%n min and counting", nullptr, count(minutes));
}

QString hoursMinutesCounting(qint64 hours, qint64 minutes)
{
    // There is no plural argument here; both numbers go through arg() as they are, without
    // clamping.
    return QCoreApplication::translate(Context, "%1 hr %2 min and counting").arg(hours).arg(minutes);
}

void installEnglishForms()
{
    QCoreApplication *app = QCoreApplication::instance();
    // A translator already parented to the application under this name makes a second call do
    // nothing. Without an application object there is nowhere to install it.
    if (!app || app->findChild<QTranslator *>(QStringLiteral("kivimoEnglishForms"), Qt::FindDirectChildrenOnly))
        return;
    // The application owns the translator. If loading fails it is deleted, and no child keeps the
    // name, so a later call tries again.
    auto *english = new QTranslator(app);
    english->setObjectName(QStringLiteral("kivimoEnglishForms"));
    // Installed first, so a translation for the user's language, installed
    // later, is asked before it.
    if (english->load(QStringLiteral(":/kivimo/i18n/kivimo_menu_en.qm")))
        QCoreApplication::installTranslator(english);
    else
        delete english;
}

} // namespace CountTexts

namespace {

// Q_COREAPP_STARTUP_FUNCTION runs this wrapper once the application object has been made.
void installEnglishFormsAtStart()
{
    CountTexts::installEnglishForms();
}

} // namespace

// Every program that shows these texts gets their English forms, tests too.
Q_COREAPP_STARTUP_FUNCTION(installEnglishFormsAtStart)
