// SPDX-License-Identifier: MIT
#include "platform/defaults.h"

qint64 Defaults::integer(const QString &key) const
{
    bool ok = false;
    const qint64 v = value(key).toLongLong(&ok);
    return ok ? v : 0;
}

double Defaults::real(const QString &key) const
{
    bool ok = false;
    const double v = value(key).toDouble(&ok);
    return ok ? v : 0.0;
}

bool Defaults::boolean(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return false;
    // INI files hand every value back as text; "true"/"1" are both true there.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"1" || s == u"yes";
    }
    return v.toBool();
}
