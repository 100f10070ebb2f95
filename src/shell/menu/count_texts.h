// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The popover's and the away window's texts that hold a count: localizable
// keys whose English wording is the key, with the count as an integer
// argument, so that each language chooses its own plural forms. English
// gets its singular forms from the bundled English translation, installed
// when the application object is made.
namespace CountTexts {

// "1 app got", "3 apps got".
QString appsGot(qint64 apps);
// "Everyone else behaved. 2 apps stayed quiet all night." (or "the whole time").
QString quietApps(qint64 apps, bool allNight);
// "Busted: 2", "Busted overnight: 2".
QString busted(qint64 apps, bool overnight);
// "Recorder has some explaining to do", "Recorder and Mailer have ...":
// `names` already joined, `nameCount` the number of names.
QString explaining(const QString &names, qint64 nameCount);
// "1 more time", "2 more times".
QString moreTimes(qint64 more);
// "1 app tapping right now", "3 apps tapping right now".
QString appsTapping(qint64 apps);
// "5 min and counting"; "1 hr 5 min and counting".
QString minutesCounting(qint64 minutes);
QString hoursMinutesCounting(qint64 hours, qint64 minutes);

// Installs the English plural forms once; the app's start does it by itself.
void installEnglishForms();

} // namespace CountTexts
